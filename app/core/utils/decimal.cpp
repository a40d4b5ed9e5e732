/*
 * Does exact decimal arithmetic on a 128-bit integer and a count of places. Typed text, doubles,
 * products and sums end in normalizado, which drops trailing zeros of the fraction and applies the
 * 36-digit limits, so equal numbers are stored alike. Steps before that can outgrow the limits,
 * and there the overflow-checked operations throw NumeroFueraDeRango instead of wrapping.
 * redondeado is the way out, to a whole count of some unit.
 */
#include "core/utils/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// An __int128 reaches about 1.7 * 10^38, so values below 10^36 can be doubled, as redondeado does
// with a remainder, without overflowing.
constexpr int kCifrasDelDecimal = 36;

const char* const kDemasiadasCifras = "El número tiene demasiadas cifras.";
const char* const kDemasiadoGrande = "El número es demasiado grande.";

// n stays at 36 or less in the calls here; from 39 on the power would not fit in an __int128.
constexpr __int128 diezA(int n) {
    __int128 potencia = 1;
    for (int i = 0; i < n; ++i) {
        potencia *= 10;
    }
    return potencia;
}

constexpr __int128 kTopeDelDecimal = diezA(kCifrasDelDecimal);

__int128 magnitud(__int128 valor) {
    return valor < 0 ? -valor : valor;
}

__int128 multiplicado(__int128 a, __int128 b, const char* siNoCabe) {
    __int128 producto = 0;
    if (__builtin_mul_overflow(a, b, &producto)) {
        throw NumeroFueraDeRango(siNoCabe);
    }
    return producto;
}

bool esCifra(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

Decimal::Decimal(qint64 unidades, int lugares) {
    Q_ASSERT(lugares >= 0 && lugares <= kCifrasDelDecimal);
    *this = normalizado(unidades, lugares);
}

Decimal Decimal::normalizado(__int128 unidades, qint64 lugares) {
    // Zeros go before the limits are tested, so only digits that count are judged: 1500 with 3
    // places becomes 15 with 1. A zero skips the loop, however many places it has.
    while (lugares > 0 && unidades != 0 && unidades % 10 == 0) {
        unidades /= 10;
        --lugares;
    }
    if (unidades == 0) {
        return Decimal();
    }
    // Negative places come from exponents and from whole numbers whose zeros leer removed: "2e3"
    // arrives as 2 with -3 places and leaves as 2000 with none. The range is tested first because
    // diezA takes no more than 36.
    if (lugares < 0) {
        if (lugares < -kCifrasDelDecimal) {
            throw NumeroFueraDeRango(kDemasiadoGrande);
        }
        unidades = multiplicado(unidades, diezA(int(-lugares)), kDemasiadoGrande);
        lugares = 0;
    }
    if (magnitud(unidades) >= kTopeDelDecimal) {
        throw NumeroFueraDeRango(lugares == 0 ? kDemasiadoGrande : kDemasiadasCifras);
    }
    if (lugares > kCifrasDelDecimal) {
        throw NumeroFueraDeRango(kDemasiadasCifras);
    }
    Decimal d;
    d.unidades_ = unidades;
    d.lugares_ = int(lugares);
    return d;
}

// Takes the sign, the digits with their point and the exponent in one pass, and a character left
// over makes the text no number. The first "." or "," is the decimal point, never a thousands
// separator: "1.000" is one, and "1.000,5" gives none.
std::optional<Decimal> Decimal::leer(QStringView texto) {
    const QStringView t = texto.trimmed();
    qsizetype i = 0;
    bool menos = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        menos = t[i] == u'-';
        ++i;
    }
    // The digits without leading zeros, how many of them follow the point, and whether any
    // digit was seen at all.
    QString cifras;
    qint64 decimales = 0;
    bool punto = false;
    bool conCifras = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (esCifra(c)) {
            conCifras = true;
            // Zeros after the point count as places even when the next test leaves them out of
            // cifras: "0.05" gives "5" with 2 places.
            decimales += punto ? 1 : 0;
            if (!cifras.isEmpty() || c != u'0') {
                cifras += c;
            }
        } else if ((c == u'.' || c == u',') && !punto) {
            punto = true;
        } else {
            break;
        }
    }
    if (!conCifras) {
        return std::nullopt;
    }
    qint64 exponente = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool exponenteNegativo = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
            exponenteNegativo = t[i] == u'-';
            ++i;
        }
        const qsizetype inicio = i;
        for (; i < t.size() && esCifra(t[i]); ++i) {
            // Far beyond any limit already; held there so that it cannot overflow.
            exponente = std::min<qint64>(exponente * 10 + (t[i].unicode() - u'0'), 1'000'000);
        }
        if (i == inicio) {
            return std::nullopt;
        }
        exponente = exponenteNegativo ? -exponente : exponente;
    }
    if (i != t.size()) {
        return std::nullopt;
    }
    // "1.50e1" has cifras "150", 2 decimals and exponent 1, so 1 place; dropping its last zero
    // leaves "15" with 0 places, which is 15.
    qint64 lugares = decimales - exponente;
    while (!cifras.isEmpty() && cifras.back() == u'0') {
        cifras.chop(1);
        --lugares;
    }
    if (cifras.isEmpty()) {
        return Decimal();
    }
    // Tested before the digits are added up, since a longer run could overflow the __int128. With
    // no places left the number is too large; otherwise it is written too finely.
    if (cifras.size() > kCifrasDelDecimal) {
        throw NumeroFueraDeRango(lugares <= 0 ? kDemasiadoGrande : kDemasiadasCifras);
    }
    __int128 unidades = 0;
    for (const QChar c : cifras) {
        unidades = unidades * 10 + (c.unicode() - u'0');
    }
    return normalizado(menos ? -unidades : unidades, lugares);
}

std::optional<Decimal> Decimal::deDoble(double valor) {
    if (!std::isfinite(valor)) {
        return std::nullopt;
    }
    // The shortest form of a double needs at most 24 characters, so the buffer holds it and only
    // the end pointer is used. It may carry an exponent, which leer reads; a finite value such as
    // 1e300 still throws there.
    std::array<char, 32> texto;
    const auto fin = std::to_chars(texto.data(), texto.data() + texto.size(), valor).ptr;
    return leer(QString::fromLatin1(texto.data(), qsizetype(fin - texto.data())));
}

Decimal Decimal::operator*(const Decimal& otro) const {
    // Places add up under multiplication: 1.5 * 0.25 is 15 * 25 = 375 with 1 + 2 = 3 places,
    // 0.375.
    const int lugares = lugares_ + otro.lugares_;
    return normalizado(
        multiplicado(unidades_, otro.unidades_, lugares > 0 ? kDemasiadasCifras : kDemasiadoGrande),
        lugares);
}

Decimal Decimal::operator+(const Decimal& otro) const {
    // Both numbers are brought to the finer place before adding: 1.5 + 0.25 becomes 150 + 25 = 175
    // with 2 places.
    const int lugares = std::max(lugares_, otro.lugares_);
    const __int128 a = multiplicado(unidades_, diezA(lugares - lugares_), kDemasiadasCifras);
    const __int128 b =
        multiplicado(otro.unidades_, diezA(lugares - otro.lugares_), kDemasiadasCifras);
    __int128 suma = 0;
    if (__builtin_add_overflow(a, b, &suma)) {
        throw NumeroFueraDeRango(kDemasiadoGrande);
    }
    return normalizado(suma, lugares);
}

qint64 Decimal::redondeado(int lugares) const {
    Q_ASSERT(lugares >= 0 && lugares <= kCifrasDelDecimal);
    __int128 cuenta = 0;
    if (lugares >= lugares_) {
        cuenta = multiplicado(unidades_, diezA(lugares - lugares_), kDemasiadoGrande);
    } else {
        const __int128 divisor = diezA(lugares_ - lugares);
        cuenta = unidades_ / divisor;
        // Division truncates towards zero, so a remainder of half or more moves the count one away
        // from zero: -25 with 1 place gives -2 and remainder -5, hence -3. The sign comes from
        // unidades_ because cuenta may be 0, as for -0.5.
        if (2 * magnitud(unidades_ % divisor) >= divisor) {
            cuenta += unidades_ < 0 ? -1 : 1;
        }
    }
    // Tested while still in 128 bits, as the conversion to qint64 would cut a larger count.
    if (magnitud(cuenta) > kCuentaMaxima) {
        throw NumeroFueraDeRango(kDemasiadoGrande);
    }
    return qint64(cuenta);
}
