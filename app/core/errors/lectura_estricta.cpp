/*
 * Reads JSON numbers strictly: an absent or null member gives nothing, while a value of another
 * type throws ErrorDeFormato with the key in its text.
 */
#include "core/errors/lectura_estricta.h"

#include "core/utils/lectores.h"

#include <string>

void noEs(const char* que, std::string_view clave) {
    throw ErrorDeFormato(std::string(clave) + " no es " + que);
}

std::optional<double> realEstricto(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    if (valor.is_null()) {
        return std::nullopt;
    }
    if (!valor.is_number()) {
        noEs("un número", clave);
    }
    return valor.get<double>();
}

std::optional<qint64> numeroEstricto(const Json& json, std::string_view clave) {
    // Called for its checks, including the throw; the double is dropped and the integer is taken
    // from the JSON value itself. The test is on the optional, so a stored 0 goes on.
    if (!realEstricto(json, clave)) {
        return std::nullopt;
    }
    return numeroTruncado(miembro(json, clave));
}
