/*
 * Reads the operator's price list, tariffs and AI use from JSON, and names the company sizes.
 * Amounts go through enteroDelPrecio, while caps go through topeDe, which keeps a missing number
 * apart from 0.
 */
#include "domain/entities/precios.h"

#include "core/utils/lectores.h"

namespace {

qint64 enteroDelPrecio(const Json& json, std::string_view clave) {
    return numeroTruncado(miembro(json, clave));
}

// The difference matters because no cap and a cap of 0 are opposites. A fraction below 1, such as
// 0.9, is truncated to 0 and so reads as no AI.
std::optional<qint64> topeDe(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    return valor.is_number() ? std::optional<qint64>(numeroTruncado(valor)) : std::nullopt;
}

}  // namespace

// The match is exact, including case, so a new size shows its raw key until it is added here.
QString nombreDelTamano(const QString& tamano) {
    if (tamano == u"pequena") {
        return QStringLiteral("Pequeña empresa");
    }
    if (tamano == u"mediana") {
        return QStringLiteral("Mediana empresa");
    }
    if (tamano == u"grande") {
        return QStringLiteral("Gran empresa");
    }
    return tamano;
}

Precio Precio::fromJson(const Json& json) {
    Precio p;
    p.key = comoTexto(json, "key");
    p.cents = enteroDelPrecio(json, "cents");
    p.label = comoTexto(json, "label");
    // An item without a kind keeps "canal", so esCanal() is true for it; with the key "base" it
    // also counts as the base plan.
    p.kind = comoTexto(json, "kind", p.kind);
    return p;
}

TarifaMeta TarifaMeta::fromJson(const Json& json) {
    // Designated initializers must follow the order of declaration, so reordering the struct's
    // fields means reordering them here.
    return {.category = comoTexto(json, "category"),
            .micros = enteroDelPrecio(json, "micros"),
            .label = comoTexto(json, "label")};
}

PrecioPersonalizado PrecioPersonalizado::fromJson(const Json& json) {
    return {.tamano = comoTexto(json, "tamano"),
            .key = comoTexto(json, "key"),
            .cents = enteroDelPrecio(json, "cents")};
}

EmpresasPorTamano EmpresasPorTamano::fromJson(const Json& json) {
    return {.tamano = comoTexto(json, "tamano"), .cuantas = enteroDelPrecio(json, "cuantas")};
}

TopeIA TopeIA::fromJson(const Json& json) {
    return {.tamano = comoTexto(json, "tamano"), .micros = topeDe(json, "micros")};
}

ConsumoIAEmpresa ConsumoIAEmpresa::fromJson(const Json& json) {
    return {.nombre = comoTexto(json, "nombre"),
            .llamadas = enteroDelPrecio(json, "llamadas"),
            .gastadoMicros = enteroDelPrecio(json, "gastadoMicros"),
            .topeMicros = topeDe(json, "topeMicros")};
}
