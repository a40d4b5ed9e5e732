#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

// The claims of an access token (its second "."-separated part, base64url JSON), when they
// are a JSON object. The token's signature is the server's business, not checked here.
std::optional<Json> reclamosDelToken(const QString& token);
