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
    static const QRegularExpression entero(QStringLiteral("^[+-]?[0-9]+$"));
    const QString texto = textoDeValor(valor).trimmed();
    if (!entero.match(texto).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 numero = texto.toLongLong(&ok);
    return ok ? std::optional<qint64>(numero) : std::nullopt;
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
    const std::optional<QDateTime> fecha = leerInstanteIso(textoDeValor(valor), kDesfaseEcuador);
    return fecha ? std::optional<QDateTime>(fecha->toLocalTime()) : std::nullopt;
}

qint64 numeroTruncado(const Json& valor, qint64 def) {
    if (valor.is_number_integer()) {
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
    if (datos.is_object()) {
        return datos;
    }
    return respuesta.is_object() ? respuesta : Json::object();
}
