/*
 * Reads the server's two answers about removing an account: the forecast before it and the summary
 * after it. Counts go through enteroDeLaBaja, and lists are walked element by element, where an
 * entry that is not an object is skipped and shortens the list instead of becoming a blank record.
 */
#include "domain/entities/baja_de_cuenta.h"

#include "core/utils/lectores.h"

namespace {

// A number truncated toward zero; 0 for anything that is not a number.
int enteroDeLaBaja(const Json& json, std::string_view clave) {
    return int(numeroTruncado(miembro(json, clave)));
}

// Keeps the server's order: two objects with a null between them give two entries.
std::vector<Companero> companerosDe(const Json& json, std::string_view clave) {
    std::vector<Companero> companeros;
    for (const Json& c : lista(json, clave)) {
        if (c.is_object()) {
            companeros.push_back(Companero::fromJson(c));
        }
    }
    return companeros;
}

}  // namespace

Companero Companero::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"), .nombre = comoTexto(json, "nombre")};
}

BajaPrevista BajaPrevista::fromJson(const Json& dato) {
    return {.citasFuturas = enteroDeLaBaja(dato, "citasFuturas"),
            .hayQueLlamar = enteroDeLaBaja(dato, "hayQueLlamar"),
            .especialidadesSolas = companerosDe(dato, "especialidadesSolas"),
            .equipo = companerosDe(dato, "equipo")};
}

PacienteSinAvisar PacienteSinAvisar::fromJson(const Json& json) {
    return {.paciente = comoTexto(json, "paciente"),
            .contacto = comoTextoOpcional(json, "contacto"),
            .cuando = comoTexto(json, "cuando")};
}

ResumenDeLaBaja ResumenDeLaBaja::fromJson(const Json& dato) {
    ResumenDeLaBaja resumen{.canceladas = enteroDeLaBaja(dato, "canceladas"),
                            .avisados = enteroDeLaBaja(dato, "avisados")};
    // The key holds a list of patients here, while in the forecast the same key is a plain count
    // read by enteroDeLaBaja.
    for (const Json& p : lista(dato, "hayQueLlamar")) {
        if (p.is_object()) {
            resumen.hayQueLlamar.push_back(PacienteSinAvisar::fromJson(p));
        }
    }
    return resumen;
}
