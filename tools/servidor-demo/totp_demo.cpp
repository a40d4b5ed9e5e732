/*
 * Computes and checks time-based one-time codes and converts their secrets to and from Base32. The
 * code functions take the secret as raw bytes, so a Base32 secret has to go through deBase32
 * first. Nothing is stored between calls, and the time is passed in by the caller.
 */
#include "totp_demo.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <array>
#include <cctype>

namespace {

// A character's position is its five-bit value: A is 0, Z is 25, 2 is 26 and 7 is 31.
constexpr std::string_view kAlfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::int64_t kPaso = 30;

std::string sinBlancos(std::string_view texto) {
    std::string limpio;
    for (const char c : texto) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            limpio += c;
        }
    }
    return limpio;
}

}  // namespace

std::string enBase32(std::string_view bytes) {
    std::string texto;
    std::uint32_t acumulado = 0;
    int bits = 0;
    for (const char c : bytes) {
        acumulado = (acumulado << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            texto += kAlfabeto[(acumulado >> bits) & 31];
        }
    }
    // Leftover bits are filled with zeros on the right, and no "=" is added. The byte 0x66 gives
    // 01100 (M) and then 110, filled to 11000 (Y): "MY".
    if (bits > 0) {
        texto += kAlfabeto[(acumulado << (5 - bits)) & 31];
    }
    return texto;
}

std::optional<std::string> deBase32(std::string_view texto) {
    std::string bytes;
    std::uint32_t acumulado = 0;
    int bits = 0;
    for (const char c : texto) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '=') {
            continue;
        }
        const auto valor =
            kAlfabeto.find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        if (valor == std::string_view::npos) {
            return std::nullopt;
        }
        acumulado = (acumulado << 5) | static_cast<std::uint32_t>(valor);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acumulado >> bits) & 0xff);
        }
    }
    // Fewer than eight leftover bits are dropped as filling: "MY" holds ten bits, which give 0x66
    // and two spare.
    return bytes;
}

std::string codigoTotp(std::string_view secreto, std::int64_t segundos, int digitos) {
    std::int64_t paso = segundos / kPaso;
    // Division rounds towards zero, so negative times are moved down: second -1 belongs to step
    // -1, not 0.
    if (segundos < 0 && segundos % kPaso != 0) {
        --paso;
    }
    std::array<char, 8> contador{};
    // The counter is hashed as eight bytes with the highest first, so it is filled from the end.
    for (int i = 7; i >= 0; --i) {
        contador[std::size_t(i)] = static_cast<char>(paso & 0xff);
        paso >>= 8;
    }
    const QByteArray firma = QMessageAuthenticationCode::hash(
        QByteArray(contador.data(), qsizetype(contador.size())),
        QByteArray(secreto.data(), qsizetype(secreto.size())), QCryptographicHash::Sha1);
    // Dynamic truncation (RFC 4226, 5.3).
    const int desde = firma.at(firma.size() - 1) & 0x0f;
    // The offset is at most 15, so the four bytes stay within SHA-1's 20; the 0x7f mask keeps the
    // number below 2^31.
    const std::uint32_t numero =
        (std::uint32_t(static_cast<unsigned char>(firma.at(desde)) & 0x7f) << 24) |
        (std::uint32_t(static_cast<unsigned char>(firma.at(desde + 1))) << 16) |
        (std::uint32_t(static_cast<unsigned char>(firma.at(desde + 2))) << 8) |
        std::uint32_t(static_cast<unsigned char>(firma.at(desde + 3)));
    // digitos must be 1 to 9, as 10^9 is the largest power of ten that fits. With six digits
    // 12000345 leaves 345, padded to "000345".
    std::uint32_t modulo = 1;
    for (int i = 0; i < digitos; ++i) {
        modulo *= 10;
    }
    std::string codigo = std::to_string(numero % modulo);
    return std::string(std::size_t(digitos) - codigo.size(), '0') + codigo;
}

bool codigoTotpValido(std::string_view secreto, std::string_view codigo, std::int64_t segundos) {
    const std::string escrito = sinBlancos(codigo);
    if (escrito.size() != 6) {
        return false;
    }
    // The steps before and after also count, which allows for clocks up to 30 seconds apart.
    for (const std::int64_t desvio : {std::int64_t(0), -kPaso, kPaso}) {
        if (codigoTotp(secreto, segundos + desvio) == escrito) {
            return true;
        }
    }
    return false;
}
