#pragma once

#include "core/utils/json.h"
#include "domain/entities/auth_session.h"

#include <QDateTime>

// The JSON form of AuthSession: the sign-in answer.
class AuthSessionModel {
public:
    AuthSessionModel() = delete;

    // `leidoEn` is the moment the answer was read; the expiry counts "expiresIn" seconds from
    // it. The token is the first of "token", "accessToken", "access_token"; the user is
    // "user", else "data", when it is an object, else the default user.
    static AuthSession fromJson(const Json& json, const QDateTime& leidoEn);
};
