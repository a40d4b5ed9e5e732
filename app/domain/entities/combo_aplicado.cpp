/*
 * Reads the combos applied to a sale; entries that are no objects are skipped, and unreadable
 * figures become one time and a saving of 0.
 */
#include "domain/entities/combo_aplicado.h"

#include "core/utils/lectores.h"

ComboAplicado ComboAplicado::fromJson(const Json& json) {
    return {comoTexto(json, "nombre"), numeroTruncado(miembro(json, "veces"), 1),
            numero(json, "ahorro", 0)};
}

std::vector<ComboAplicado> ComboAplicado::listaDe(const Json& json, std::string_view clave) {
    std::vector<ComboAplicado> r;
    for (const Json& e : lista(json, clave)) {
        if (e.is_object()) {
            r.push_back(fromJson(e));
        }
    }
    return r;
}
