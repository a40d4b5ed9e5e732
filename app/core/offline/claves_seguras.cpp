/*
 * Keeps each user's database key in the secure store: every operation names the entry, awaits the
 * store call on a worker thread and passes the answer to `exigir` before finishing.
 */
#include "core/offline/claves_seguras.h"

#include "core/storage/en_hilo.h"

QString ClavesSeguras::nombre(const QString& usuario) {
    return u"sin_conexion."_qs + usuario;
}

// Every argument of a store call is a named local: see enHilo.
QCoro::Task<std::optional<QString>> ClavesSeguras::leer(QString usuario) {
    const QString entrada = nombre(usuario);
    const auto respuesta = co_await enHilo(&SecureStorage::read, store_, trabajos_, entrada);
    exigir(respuesta);
    co_return std::optional<QString>(respuesta.value);
}

// Both strings are taken by value, so the coroutine keeps its own copies while it is suspended.
QCoro::Task<void> ClavesSeguras::guardar(QString usuario, QString clave) {
    const QString entrada = nombre(usuario);
    const auto respuesta =
        co_await enHilo(&SecureStorage::write, store_, trabajos_, entrada, clave);
    exigir(respuesta);
}

QCoro::Task<void> ClavesSeguras::borrar(QString usuario) {
    const QString entrada = nombre(usuario);
    const auto respuesta = co_await enHilo(&SecureStorage::remove, store_, trabajos_, entrada);
    exigir(respuesta);
}
