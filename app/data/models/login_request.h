#pragma once

#include "core/utils/json.h"

#include <QString>

// The body of a password sign-in.
struct LoginRequest {
    QString email{};
    QString password{};
    // Keep the session open on this device.
    bool recordar = false;
    // The second-factor or backup code; may be empty.
    QString codigo{};

    // The e-mail trimmed and lower-cased, the password exactly as typed, and the code trimmed,
    // only when something is left of it.
    Json toJson() const;
};
