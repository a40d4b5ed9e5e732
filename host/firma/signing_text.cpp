/*
 * Formats error messages that carry a code, and converts thumbprints between raw bytes and
 * hexadecimal text, the two forms in which the store names a signature.
 */
#include "signing_text.h"

#include <openssl/crypto.h>

#include <cstdio>

std::string formatSigningError(std::string_view message, unsigned long code) {
    char buffer[96];
    const std::string text(message);
    // The code takes 13 of the 95 usable characters, so a message longer than 82 bytes pushes part
    // of it out instead of overrunning the buffer.
    std::snprintf(buffer, sizeof buffer, "%s (0x%08lX)", text.c_str(),
                  static_cast<unsigned long>(static_cast<uint32_t>(code)));
    return buffer;
}

std::string thumbprintHex(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        // For 0xA0 the high nibble 10 gives 'a' and the low nibble 0 gives '0'.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

std::optional<std::array<uint8_t, 20>> thumbprintBytes(std::string_view alias) {
    std::array<uint8_t, 20> bytes{};
    if (alias.size() != bytes.size() * 2) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = OPENSSL_hexchar2int(static_cast<unsigned char>(alias[2 * i]));
        const int low = OPENSSL_hexchar2int(static_cast<unsigned char>(alias[2 * i + 1]));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return bytes;
}
