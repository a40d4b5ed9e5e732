#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

// A TCP socket listening on 127.0.0.1 at a free port, with at most `cola` connections waiting
// to be accepted; `fd` is -1 when it could not listen.
struct EscuchaLocal {
    int fd = -1;
    sockaddr_in direccion{};
};

inline EscuchaLocal escucharEnLocal(int cola) {
    EscuchaLocal escucha;
    escucha.direccion.sin_family = AF_INET;
    escucha.direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    socklen_t largo = sizeof escucha.direccion;
    auto* direccion = reinterpret_cast<sockaddr*>(&escucha.direccion);
    if (::bind(fd, direccion, largo) == 0 && ::listen(fd, cola) == 0 &&
        ::getsockname(fd, direccion, &largo) == 0) {
        escucha.fd = fd;
    }
    return escucha;
}
