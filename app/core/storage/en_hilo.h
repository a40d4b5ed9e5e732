#pragma once

#include "core/utils/presencia.h"
#include "interfaces/secure_storage.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>
#include <vector>

// A failure of the system's secure store (locked, missing, failed); what() is the Spanish
// message for the user.
class ErrorDeAlmacenSeguro : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline void exigir(const SecureStorageResult& result) {
    if (!result.ok()) {
        throw ErrorDeAlmacenSeguro(result.message.toStdString());
    }
}

// The store calls of one owner still running on worker threads. They use a store that the
// owner only holds by reference, so the owner waits for them before it goes: keep this its
// last member. A coroutine of the owner that waits on one of them does not go on once the
// owner has gone (see enHilo). UI thread only.
class TrabajosEnHilo {
public:
    TrabajosEnHilo() = default;
    ~TrabajosEnHilo() {
        for (QFuture<void>& futuro : enCurso_) {
            futuro.waitForFinished();
        }
    }
    TrabajosEnHilo(const TrabajosEnHilo&) = delete;
    TrabajosEnHilo& operator=(const TrabajosEnHilo&) = delete;

    void agregar(QFuture<void> futuro) {
        std::erase_if(enCurso_, [](const QFuture<void>& f) { return f.isFinished(); });
        enCurso_.push_back(std::move(futuro));
    }

    Presencia::Testigo testigo() const { return dueno_.testigo(); }

private:
    std::vector<QFuture<void>> enCurso_;
    Presencia dueno_;
};

// Runs one blocking store call on a worker thread and waits for it without blocking; the call
// is one of `trabajos`. The arguments are copied into the coroutine frame as named parameters
// (docs/hacking.md, compiler traps). Throws OperacionAbandonada when the owner of `trabajos`
// went while the call ran: its coroutine would go on with the next store call on a store
// that may be gone as well.
template <class R, class... Params, class... Args>
QCoro::Task<R> enHilo(R (SecureStorage::*llamada)(Params...), SecureStorage& store,
                      TrabajosEnHilo& trabajos, Args... args) {
    const Presencia::Testigo dueno = trabajos.testigo();
    QFuture<R> futuro =
        QtConcurrent::run([llamada, &store](Args... a) { return (store.*llamada)(a...); }, args...);
    trabajos.agregar(QFuture<void>(futuro));
    R resultado = co_await futuro;
    dueno.exigir();
    co_return resultado;
}
