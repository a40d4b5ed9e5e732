/*
 * Reads members of the shop's JSON objects by key, giving none, a default or an empty list where
 * the type does not fit.
 */
#include "domain/entities/lectura_tienda.h"

#include "core/utils/lectores.h"

namespace tienda {

std::optional<double> decimalOpcional(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    // A 0 that was sent stays 0, distinct from none.
    return valor.is_number() ? std::optional<double>(valor.get<double>()) : std::nullopt;
}

std::optional<qint64> enteroOpcional(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    return valor.is_number() ? std::optional<qint64>(numeroTruncado(valor)) : std::nullopt;
}

qint64 enteroO(const Json& json, std::string_view clave, qint64 def) {
    return numeroTruncado(miembro(json, clave), def);
}

bool soloTrue(const Json& json, std::string_view clave) {
    // Compares whole JSON values, so the number 1 and the text "true" are both false here.
    return miembro(json, clave) == Json(true);
}

bool salvoFalse(const Json& json, std::string_view clave) {
    // Null and 0 differ from JSON false, so both count as true.
    return miembro(json, clave) != Json(false);
}

QStringList textosDe(const Json& json, std::string_view clave) {
    QStringList textos;
    for (const Json& item : lista(json, clave)) {
        textos.append(textoDeValor(item));
    }
    return textos;
}

}  // namespace tienda
