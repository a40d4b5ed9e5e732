/*
 * Reads numbers and dates that may arrive as JSON values of different types. Each reader tests the
 * type first, and texts must match a whole pattern before Qt converts them, so trailing characters
 * reject the text. JSON numbers are truncated by numeroTruncado, which enteroLeido shares.
 */
#include "core/utils/lectores.h"

#include "core/utils/fechas.h"
#include "core/utils/numeros.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>

std::optional<qint64> enteroLeido(const Json& valor) {
    if (valor.is_number()) {
        return numeroTruncado(valor);
    }
    if (!valor.is_string()) {
        return std::nullopt;
    }
    static const QRegularExpression entero(
        QStringLiteral("^([+-]?)(?:0x([0-9A-Fa-f]+)|([0-9]+))$"));
    const QRegularExpressionMatch partes = entero.match(textoDeValor(valor).trimmed());
    if (!partes.hasMatch()) {
        return std::nullopt;
    }
    // One of groups 2 and 3 holds the digits: "-0x1A" gives "-" and "1A", read in base 16 as 26
    // and then negated.
    const bool hexadecimal = partes.capturedLength(2) > 0;
    const QString cifras = partes.captured(hexadecimal ? 2 : 3);
    bool ok = false;
    // The magnitude alone, so that the one value past INT64_MAX that fits (the minimum) is read
    // too; toULongLong fails past 64 bits.
    const std::uint64_t magnitud = cifras.toULongLong(&ok, hexadecimal ? 16 : 10);
    if (!ok) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMaximo = std::uint64_t(INT64_MAX);
    if (partes.captured(1) == u"-") {
        if (magnitud > kMaximo + 1) {
            return std::nullopt;
        }
        // The minimum is returned directly because its magnitude, 9223372036854775808, does not
        // fit in a qint64 to be negated.
        return magnitud == kMaximo + 1 ? INT64_MIN : -qint64(magnitud);
    }
    return magnitud > kMaximo ? std::nullopt : std::optional<qint64>(qint64(magnitud));
}

std::optional<double> realLeido(const Json& valor) {
    if (valor.is_number()) {
        const double numero = valor.get<double>();
        return std::isfinite(numero) ? std::optional<double>(numero) : std::nullopt;
    }
    if (!valor.is_string()) {
        return std::nullopt;
    }
    static const QRegularExpression real(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString texto = textoDeValor(valor).trimmed();
    if (!real.match(texto).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double numero = texto.toDouble(&ok);
    return ok && std::isfinite(numero) ? std::optional<double>(numero) : std::nullopt;
}

std::optional<QDateTime> fechaLeida(const Json& valor) {
    if (!valor.is_string()) {
        return std::nullopt;
    }
    return leerInstanteLocal(textoDeValor(valor));
}

qint64 numeroTruncado(const Json& valor, qint64 def) {
    if (valor.is_number_integer()) {
        // Unsigned values past INT64_MAX are capped there; floats stop earlier, at truncar's
        // limit.
        return valor.is_number_unsigned()
                   ? qint64(std::min<std::uint64_t>(valor.get<std::uint64_t>(), INT64_MAX))
                   : valor.get<qint64>();
    }
    if (valor.is_number_float()) {
        return truncar(valor.get<double>());
    }
    return def;
}

Json desenvuelto(const Json& respuesta) {
    const Json& datos = miembro(respuesta, "data");
    // A "data" that is a list or null does not count, and the whole answer is returned. The result
    // is a copy, independent of `respuesta`.
    if (datos.is_object()) {
        return datos;
    }
    return respuesta.is_object() ? respuesta : Json::object();
}
