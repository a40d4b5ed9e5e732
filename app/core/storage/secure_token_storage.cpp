/*
 * Stores the access and refresh tokens and answers reads of the access token from memory once it
 * is known. The public methods queue a private coroutine on cadena_, so no two of those steps
 * interleave. The steps share token_ and cargado_, and rely on that queue for their consistency.
 */
#include "secure_token_storage.h"

#include "core/storage/en_hilo.h"

SecureTokenStorage::SecureTokenStorage(SecureStorage& store) : store_(store) {}

QCoro::Task<std::optional<QString>> SecureTokenStorage::readAccessToken() {
    return cadena_.encadenar([this] { return leer(); });
}

// The chained steps are member coroutines (docs/hacking.md, compiler traps).
QCoro::Task<void> SecureTokenStorage::saveSession(QString token,
                                                  std::optional<QString> refreshToken) {
    return cadena_.encadenar([this, token = std::move(token), refresh = std::move(refreshToken)] {
        return guardar(token, refresh);
    });
}

QCoro::Task<void> SecureTokenStorage::clear() {
    return cadena_.encadenar([this] { return borrar(); });
}

QCoro::Task<bool> SecureTokenStorage::clearIfAccessToken(QString token) {
    return cadena_.encadenar([this, token = std::move(token)] { return borrarSiEs(token); });
}

QCoro::Task<void> SecureTokenStorage::guardar(QString token, std::optional<QString> refresh) {
    // Dropped before the first write: if a step below throws, the cache stays invalid and the next
    // read asks the store what it really holds.
    cargado_ = false;
    exigir(co_await enHilo(&SecureStorage::write, store_, trabajos_,
                           QString::fromLatin1(kAccessToken), token));
    if (refresh && !refresh->isEmpty()) {
        exigir(co_await enHilo(&SecureStorage::write, store_, trabajos_,
                               QString::fromLatin1(kRefreshToken), *refresh));
    } else {
        exigir(co_await enHilo(&SecureStorage::remove, store_, trabajos_,
                               QString::fromLatin1(kRefreshToken)));
    }
    token_ = token;
    cargado_ = true;
}

QCoro::Task<bool> SecureTokenStorage::borrarSiEs(QString token) {
    // Calls leer and borrar directly, as this already runs as a chained step; the public methods
    // would queue behind it.
    const std::optional<QString> actual = co_await leer();
    // A missing token also differs from `token`, so nothing is removed then.
    if (actual != token) {
        co_return false;
    }
    co_await borrar();
    co_return true;
}

QCoro::Task<std::optional<QString>> SecureTokenStorage::leer() {
    // A copy: QCoro's return_value moves from any non-const lvalue it is given.
    if (cargado_) {
        co_return std::optional<QString>(token_);
    }
    const auto answer =
        co_await enHilo(&SecureStorage::read, store_, trabajos_, QString::fromLatin1(kAccessToken));
    exigir(answer);
    token_ = answer.value;
    // Set after exigir, so a failed read is not cached. An empty token_ with cargado_ true means
    // the store is known to hold none.
    cargado_ = true;
    co_return std::optional<QString>(token_);
}

QCoro::Task<void> SecureTokenStorage::borrar() {
    cargado_ = false;
    exigir(co_await enHilo(&SecureStorage::remove, store_, trabajos_,
                           QString::fromLatin1(kAccessToken)));
    exigir(co_await enHilo(&SecureStorage::remove, store_, trabajos_,
                           QString::fromLatin1(kRefreshToken)));
    token_.reset();
    cargado_ = true;
}
