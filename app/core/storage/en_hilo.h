#pragma once

#include "interfaces/secure_storage.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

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

// Runs one blocking store call on a worker thread and waits for it without blocking.
// The arguments are copied into the coroutine frame as named parameters (docs/hacking.md,
// compiler traps).
template <class R, class... Params, class... Args>
QCoro::Task<R> enHilo(R (SecureStorage::*llamada)(Params...), SecureStorage& store, Args... args) {
    QFuture<R> futuro =
        QtConcurrent::run([llamada, &store](Args... a) { return (store.*llamada)(a...); }, args...);
    R resultado = co_await futuro;
    co_return resultado;
}
