#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

// Under MARVESSA_MEDIR_INICIO (scripts/bench-inicio), one line "<step> <wall-clock ns> <CPU ns
// of the process>" on the standard error at each step of the start. Header-only: the host and
// app.so each mark their own steps.
inline void marcarMomentoDeInicio(const char* paso) {
    static const bool medir = std::getenv("MARVESSA_MEDIR_INICIO") != nullptr;
    if (!medir) {
        return;
    }
    timespec ahora{};
    timespec cpu{};
    clock_gettime(CLOCK_REALTIME, &ahora);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "%s %lld %lld\n", paso,
                 static_cast<long long>(ahora.tv_sec) * 1000000000LL + ahora.tv_nsec,
                 static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
    std::fflush(stderr);
}
