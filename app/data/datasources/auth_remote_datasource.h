#pragma once

#include "data/models/login_request.h"
#include "domain/entities/admin_user.h"
#include "domain/entities/auth_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ApiClient;
class Clock;

// The server calls of signing in and out under "/api/admin/auth/". Failures arrive as
// ApiException.
class AuthRemoteDataSource {
public:
    // `reloj` dates the sign-in answer, from which the session's expiry counts.
    AuthRemoteDataSource(ApiClient& api, const Clock& reloj) : api_(api), reloj_(reloj) {}

    // Sent without the stored token.
    QCoro::Task<AuthSession> login(LoginRequest request);
    // The own user (or the visited business's during a support visit); answered from the
    // offline copy when the server cannot be reached.
    QCoro::Task<AdminUser> me();
    // Signs out `token` on the server; the answer is ignored.
    QCoro::Task<void> logout(QString token);
    // Closes the account's other sessions; the replacement token for this device, if any.
    QCoro::Task<std::optional<QString>> cerrarTodasLasSesiones();

private:
    ApiClient& api_;
    const Clock& reloj_;
};
