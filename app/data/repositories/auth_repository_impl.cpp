/*
 * Runs the session operations as coroutines over the remote source and the token store. login,
 * restoreSession and logout each raise generacion_ and remember the new value; comparing it again
 * after a wait tells them whether a later operation has taken over. cerrarTodasLasSesiones only
 * reads the counter, so it displaces nobody but can itself be displaced. guardarToken,
 * olvidarToken and usuarioActual do not look at it.
 */
#include "data/repositories/auth_repository_impl.h"

#include "core/errors/api_exception.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/registro.h"
#include "data/datasources/auth_remote_datasource.h"
#include "data/models/login_request.h"

#include <exception>

namespace {

ApiException sesionCambiada() {
    return ApiException(QStringLiteral("La sesión cambió. Vuelve a entrar."), std::nullopt,
                        ApiErrorType::unknown);
}

}  // namespace

QCoro::Task<AuthSession> AuthRepositoryImpl::login(QString codigo, QString email, QString password,
                                                   bool recordar) {
    // Raising the counter first makes an operation still waiting drop its result. With 4 before,
    // this login holds 5; a logout during the wait makes it 6, and the comparison below fails.
    const int g = ++generacion_;
    const LoginRequest request{email, password, recordar, codigo};
    const AuthSession session = co_await remote_.login(request);
    if (generacion_ != g) {
        throw sesionCambiada();
    }
    if (session.token.isEmpty()) {
        throw ApiException(QStringLiteral("El servidor no devolvió un token de acceso."),
                           std::nullopt, ApiErrorType::unknown);
    }
    co_await tokens_.saveSession(session.token, session.refreshToken);
    // The write is a wait too: a logout begun during it raises the counter, and the caller must
    // not be given a session that has ended.
    if (generacion_ != g) {
        throw sesionCambiada();
    }
    co_return session;
}

QCoro::Task<std::optional<AuthSession>> AuthRepositoryImpl::restoreSession() {
    const int g = ++generacion_;
    const std::optional<QString> token = co_await tokens_.readAccessToken();
    if (generacion_ != g) {
        throw sesionCambiada();
    }
    if (!token || token->isEmpty()) {
        co_return std::nullopt;
    }
    try {
        const AdminUser user = co_await remote_.me();
        if (generacion_ != g) {
            throw sesionCambiada();
        }
        AuthSession session;
        session.token = *token;
        session.user = user;
        session.mustChangePassword = false;
        co_return session;
    } catch (const ApiException& e) {
        // Other failures do not prove the token bad, so it stays stored and the error goes to the
        // caller. sesionCambiada has no status code, which also differs from 401 and 403, so it
        // passes through here as well.
        if (e.statusCode() != 401 && e.statusCode() != 403) {
            throw;
        }
    }
    // Refused (401/403); outside the handler, where co_await may not appear.
    if (generacion_ == g) {
        const bool borrados = co_await tokens_.clearIfAccessToken(*token);
        Q_UNUSED(borrados);
    }
    co_return std::nullopt;
}

QCoro::Task<void> AuthRepositoryImpl::logout() {
    const int g = ++generacion_;
    // Both start now; the store runs them in this order, so the read sees the old token.
    auto lectura = tokens_.readAccessToken();
    auto borrado = tokens_.clear();
    std::optional<QString> token;
    std::exception_ptr fallo;
    try {
        std::optional<QString> leido = co_await lectura;
        token = std::move(leido);
    } catch (...) {
        // A failed read is held back so that the clear is still awaited; it is thrown again only
        // after that.
        fallo = std::current_exception();
    }
    co_await borrado;
    if (fallo) {
        std::rethrow_exception(fallo);
    }
    if (generacion_ != g || !token || token->isEmpty()) {
        co_return;
    }
    try {
        const QString viejo = *token;
        co_await remote_.logout(viejo);
    } catch (const ApiException& e) {
        // The stored tokens are already cleared by now, so an ApiException from the server is only
        // logged and the sign-out counts as done.
        qCWarning(lcSession).noquote() << "Logout remoto falló (se ignora):" << e.toString();
    }
}

QCoro::Task<void> AuthRepositoryImpl::cerrarTodasLasSesiones() {
    const int g = generacion_;
    const std::optional<QString> token = co_await remote_.cerrarTodasLasSesiones();
    if (generacion_ != g) {
        throw sesionCambiada();
    }
    if (token && !token->isEmpty()) {
        const QString nuevo = *token;
        co_await tokens_.saveSession(nuevo, std::nullopt);
    }
}

QCoro::Task<void> AuthRepositoryImpl::guardarToken(QString token) {
    return tokens_.saveSession(std::move(token), std::nullopt);
}

QCoro::Task<void> AuthRepositoryImpl::olvidarToken(QString token) {
    const bool borrados = co_await tokens_.clearIfAccessToken(token);
    Q_UNUSED(borrados);
}

QCoro::Task<AdminUser> AuthRepositoryImpl::usuarioActual() {
    return remote_.me();
}
