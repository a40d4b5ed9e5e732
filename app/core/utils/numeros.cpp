/*
 * Rounds numbers and writes them as text, with separate paths for measures and money. Money in
 * dollars is rounded through Decimal to whole cents held by Dinero, and its texts are built from
 * those cents, so nothing is rounded a second time. Where Decimal cannot hold an amount, the
 * binary product or sum takes over. Measures are rounded from the double itself, by redondear as a
 * number and by conComa as text.
 */
#include "core/utils/numeros.h"

#include "core/utils/lectores.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace {

// Every double's exact decimal expansion has at most 1074 fractional digits.
constexpr int kDecimalesExactos = 1074;

std::string aTexto(double value, std::optional<int> precision) {
    // The longest text is a sign, 309 whole digits, a point and 1074 decimals, 1385 characters, so
    // the buffer suffices. Without a precision, to_chars writes the shortest text that reads back
    // as the same double.
    std::array<char, 1500> buf;
    const auto res = precision ? std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                               std::chars_format::fixed, *precision)
                               : std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                               std::chars_format::fixed);
    return std::string(buf.data(), res.ptr);
}

// Rounds a fixed-point decimal text ("-12.3456") to `decimals` places, halves away from
// zero, and writes exactly that many places.
std::string redondearTexto(const std::string& texto, int decimals) {
    const bool negativo = !texto.empty() && texto.front() == '-';
    const std::string sinSigno = negativo ? texto.substr(1) : texto;
    const auto punto = sinSigno.find('.');
    const std::string entera = sinSigno.substr(0, punto);
    std::string fraccion = punto == std::string::npos ? std::string() : sinSigno.substr(punto + 1);

    const auto lugares = std::size_t(decimals);
    // The first dropped digit decides alone, since halves go away from zero: "12.3456" to 2 places
    // drops "56", sees the 5 and turns 1234 into 1235.
    const bool subir = fraccion.size() > lugares && fraccion[lugares] >= '5';
    fraccion.resize(lugares, '0');

    std::string cifras = entera + fraccion;
    if (subir) {
        auto it = cifras.rbegin();
        for (; it != cifras.rend() && *it == '9'; ++it) {
            *it = '0';
        }
        // All digits were nines: "9.99" to 1 place gives 99, then 00, then 100, and the point goes
        // in as "10.0".
        if (it == cifras.rend()) {
            cifras.insert(cifras.begin(), '1');
        } else {
            ++*it;
        }
    }
    if (lugares > 0) {
        cifras.insert(cifras.size() - lugares, 1, '.');
    }
    return negativo ? "-" + cifras : cifras;
}

}  // namespace

double redondear(double value, int decimals) {
    const double escala = std::pow(10.0, std::max(decimals, 0));
    const double escalado = value * escala;
    // The scaled product can overflow although the value is finite; the value is then returned
    // unrounded.
    if (!std::isfinite(escalado)) {
        return value;
    }
    const double resultado = std::round(escalado) / escala;
    return resultado == 0.0 ? 0.0 : resultado;
}

qint64 truncar(double valor) {
    constexpr double kLimite = 9.0e15;
    // The clamp comes before the cast, which is undefined for a double outside the qint64 range.
    // NaN passes through clamp, so it is tested apart.
    return std::isnan(valor) ? 0 : qint64(std::trunc(std::clamp(valor, -kLimite, kLimite)));
}

namespace {

// Beyond what Decimal holds (past 10^13 dollars, or finer than 36 places) an amount is far from
// any half cent: the binary product rounds it.
double centavosDe(double dolares) {
    try {
        if (const std::optional<Decimal> exacto = Decimal::deDoble(dolares)) {
            return double(exacto->redondeado(2));
        }
    } catch (const NumeroFueraDeRango&) {
    }
    return std::round(dolares * 100.0);
}

}  // namespace

Dinero::Dinero(double dolares) : centavos_(centavosDe(dolares)) {}

Dinero Dinero::deCentavos(qint64 centavos) {
    Dinero dinero;
    // Set directly, without rounding. A double holds whole cents exactly up to 2^53.
    dinero.centavos_ = double(centavos);
    return dinero;
}

double Dinero::enDolares() const {
    const double dolares = centavos_ / 100.0;
    return dolares == 0.0 ? 0.0 : dolares;
}

qint64 Dinero::centavos() const {
    return truncar(centavos_);
}

QString Dinero::texto() const {
    if (!std::isfinite(centavos_)) {
        return QString::fromStdString(aTexto(centavos_, std::nullopt));
    }
    std::string cifras = aTexto(std::fabs(centavos_), 0);
    // Padding to three digits leaves one before the comma: 5 cents go from "5" to "005" to "0,05".
    if (cifras.size() < 3) {
        cifras.insert(0, 3 - cifras.size(), '0');
    }
    cifras.insert(cifras.size() - 2, 1, ',');
    if (centavos_ < 0) {
        cifras.insert(0, 1, '-');
    }
    return QString::fromLatin1(cifras.data(), qsizetype(cifras.size()));
}

SumaDeDinero& SumaDeDinero::sumar(double dolares, qint64 cantidad) {
    // Kept up on every call, even while the exact sum holds, so that total can fall back to it at
    // any point.
    binaria_ += dolares * double(cantidad);
    if (exacta_) {
        try {
            const std::optional<Decimal> monto = Decimal::deDoble(dolares);
            // Once an amount has no exact form the exact sum stays empty for good; resuming it
            // would leave that amount out.
            exacta_ = monto ? *exacta_ + *monto * Decimal(cantidad) : std::optional<Decimal>();
        } catch (const NumeroFueraDeRango&) {
            exacta_.reset();
        }
    }
    return *this;
}

Dinero SumaDeDinero::total() const {
    if (exacta_) {
        try {
            return Dinero::deCentavos(exacta_->redondeado(2));
        } catch (const NumeroFueraDeRango&) {
        }
    }
    return Dinero(binaria_);
}

QString conComa(double value, int decimals) {
    if (!std::isfinite(value)) {
        return QString::fromStdString(aTexto(value, std::nullopt));
    }
    // The exact expansion is written first because to_chars breaks ties to even: asked for 2
    // places, it would write 0.125 as "0.12", not "0.13".
    std::string texto = redondearTexto(aTexto(value, kDecimalesExactos), std::max(decimals, 0));
    // A small negative value can round to "-0.00"; with no digit other than zero left, the sign
    // goes.
    if (texto.front() == '-' && texto.find_first_not_of("-0.") == std::string::npos) {
        texto.erase(0, 1);
    }
    std::replace(texto.begin(), texto.end(), '.', ',');
    return QString::fromLatin1(texto.data(), qsizetype(texto.size()));
}

QString plata(double amount) {
    return u'$' + Dinero(amount).texto();
}

QString dolares(double amount) {
    return amount == std::round(amount) ? u'$' + conComa(amount, 0) : plata(amount);
}

std::optional<double> decimalTecleado(const QString& texto) {
    QString limpio = texto.trimmed();
    // A thousands separator is not understood: "1.234,5" becomes "1.234.5" and is rejected, while
    // "1,234" reads as 1.234.
    limpio.replace(u',', u'.');
    return realLeido(Json(limpio.toStdString()));
}

std::optional<qint64> leerCentavos(const QString& texto) {
    const std::optional<Decimal> numero = Decimal::leer(texto);
    // The sign is tested before rounding, which could turn a tiny negative amount into 0.
    if (!numero || numero->negativo()) {
        return std::nullopt;
    }
    return numero->redondeado(2);
}

QString conPunto(qint64 unidades, int lugares) {
    // The magnitude in unsigned arithmetic, so the lowest qint64 has one too.
    const bool negativo = unidades < 0;
    const quint64 absoluto = negativo ? quint64(0) - quint64(unidades) : quint64(unidades);
    // `lugares` must not exceed 19, as 10^20 no longer fits in 64 bits.
    quint64 escala = 1;
    for (int i = 0; i < lugares; ++i) {
        escala *= 10;
    }
    QString texto = QString::number(absoluto / escala);
    if (lugares > 0) {
        // The remainder loses its leading zeros, so it is padded: (1205, 2) splits into 12 and 5
        // and gives "12.05".
        texto += u'.' + QString::number(absoluto % escala).rightJustified(lugares, u'0');
    }
    return negativo && absoluto != 0 ? u'-' + texto : texto;
}

QString dinero(qint64 centavos) {
    return u'$' + Dinero::deCentavos(centavos).texto();
}

QString centavos(qint64 centavos) {
    // The magnitude in unsigned arithmetic, so the lowest qint64 has one too.
    const bool negativo = centavos < 0;
    const quint64 magnitud =
        negativo ? quint64(0) - static_cast<quint64>(centavos) : static_cast<quint64>(centavos);
    QString texto = negativo ? QStringLiteral("$-") : QStringLiteral("$");
    texto += QString::number(magnitud / 100);
    // 1205 leaves 5, padded to "$12,05"; 1200 leaves nothing and stays "$12".
    if (const quint64 resto = magnitud % 100; resto != 0) {
        texto += u',' + QString::number(resto).rightJustified(2, u'0');
    }
    return texto;
}
