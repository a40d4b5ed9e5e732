#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One-time codes of RFC 6238 (TOTP) as authenticator apps make them: HMAC-SHA1 over 30-second
// steps, 6 digits, the secret shared as RFC 4648 base32.

// `bytes` in base32, upper case, without padding.
std::string enBase32(std::string_view bytes);
// The bytes of a base32 text (either case; blanks and "=" padding ignored); none when it holds
// another character.
std::optional<std::string> deBase32(std::string_view texto);

// The code of `secreto` (its bytes) for the step that holds `segundos` since the epoch.
std::string codigoTotp(std::string_view secreto, std::int64_t segundos, int digitos = 6);

// True when `codigo` (blanks ignored) is the code of that step or of the one before or after,
// as a phone's clock may be some seconds off.
bool codigoTotpValido(std::string_view secreto, std::string_view codigo, std::int64_t segundos);
