#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The message, a blank and the 32-bit code in upper-case hexadecimal: "... (0x000000A0)".
std::string formatSigningError(std::string_view message, unsigned long code);

// Two lower-case hexadecimal characters per byte, high nibble first.
std::string thumbprintHex(const std::vector<uint8_t>& bytes);

// The 20 bytes of a SHA-1 thumbprint written as exactly 40 hexadecimal characters of either
// case; anything else gives nothing.
std::optional<std::array<uint8_t, 20>> thumbprintBytes(std::string_view alias);
