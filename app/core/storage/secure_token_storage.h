#pragma once

#include "core/storage/en_hilo.h"
#include "core/utils/cadena.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

class SecureStorage;

// Keeps the signed-in user's tokens in the system's secure store. Operations run one
// after another in call order; the access token is cached after its first read. The
// store is called on a worker thread, so the UI never waits on the keyring.
class SecureTokenStorage {
public:
    static constexpr const char* kAccessToken = "auth.access_token";
    static constexpr const char* kRefreshToken = "auth.refresh_token";

    explicit SecureTokenStorage(SecureStorage& store);

    QCoro::Task<std::optional<QString>> readAccessToken();
    // An empty or missing refresh token deletes the one an earlier session left.
    QCoro::Task<void> saveSession(QString token, std::optional<QString> refreshToken = {});
    QCoro::Task<void> clear();
    // Clears both tokens only while the stored access token is still `token`.
    QCoro::Task<bool> clearIfAccessToken(QString token);

private:
    QCoro::Task<std::optional<QString>> leer();
    QCoro::Task<void> guardar(QString token, std::optional<QString> refresh);
    QCoro::Task<void> borrar();
    QCoro::Task<bool> borrarSiEs(QString token);

    SecureStorage& store_;
    std::optional<QString> token_;
    bool cargado_ = false;
    CadenaSerial cadena_;
    TrabajosEnHilo trabajos_;
};
