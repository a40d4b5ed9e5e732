/*
 * Fills 16 bytes from OpenSSL's generator, marks them as a version 4 UUID and spells them in
 * hexadecimal.
 */
#include "core/utils/ids.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

QString nuevoId() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), int(b.size())) != 1) {
        // Never fall back to a weaker generator: these ids also name devices.
        throw std::runtime_error("RAND_bytes failed");
    }
    // Byte 6 gets the high digit 4, and byte 8 the top bits 10: 0xFF becomes 0xBF.
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;

    static constexpr char kHex[] = "0123456789abcdef";
    QString id;
    id.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += u'-';
        }
        id += QLatin1Char(kHex[b[i] >> 4]);
        id += QLatin1Char(kHex[b[i] & 0x0F]);
    }
    return id;
}
