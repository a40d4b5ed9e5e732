#pragma once

#include "domain/entities/admin_user.h"
#include "domain/entities/auth_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class AuthRemoteDataSource;
class SecureTokenStorage;

// Sign-in, restore and sign-out with the token store. A counter of session operations keeps
// a result that arrives for an older operation from being stored or given: such a step fails
// with "La sesión cambió. Vuelve a entrar.". Failures are ApiException, or the token store's
// ErrorDeAlmacenSeguro. UI thread only.
class AuthRepositoryImpl {
public:
    AuthRepositoryImpl(AuthRemoteDataSource& remote, SecureTokenStorage& tokens)
        : remote_(remote), tokens_(tokens) {}

    // Stores the answer's tokens; fails when the answer has no access token.
    QCoro::Task<AuthSession> login(QString codigo, QString email, QString password, bool recordar);
    // The stored token with the server's user; none without a token or when the server
    // refuses it (401/403, which also clears it unless a newer token replaced it).
    QCoro::Task<std::optional<AuthSession>> restoreSession();
    // Clears the stored tokens, then signs the old token out on the server, best effort.
    QCoro::Task<void> logout();
    // Stores the replacement token, if the server sent one.
    QCoro::Task<void> cerrarTodasLasSesiones();
    // Every login, restore or close-all still waiting drops its result.
    void cancelarOperacionesPendientes() { ++generacion_; }
    // As the access token, with no refresh token.
    QCoro::Task<void> guardarToken(QString token);
    // Clears the stored tokens only while `token` is still the stored access token.
    QCoro::Task<void> olvidarToken(QString token);
    QCoro::Task<AdminUser> usuarioActual();

private:
    AuthRemoteDataSource& remote_;
    SecureTokenStorage& tokens_;
    int generacion_ = 0;
};
