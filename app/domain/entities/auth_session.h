#pragma once

#include "domain/entities/admin_user.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Who is signed in. A session rebuilt from a stored token or opened for a support visit holds
// only the token and the user.
struct AuthSession {
    // Sent as the bearer token.
    QString token{};
    // Kept for the token store; never sent.
    std::optional<QString> refreshToken{};
    AdminUser user{};
    // Local time; informative only.
    std::optional<QDateTime> expiresAt{};
    // The account entered with a temporary password and must choose its own.
    bool mustChangePassword = false;

    bool operator==(const AuthSession&) const = default;
};
