#include "core/psicologia/psicologia.h"

#include <algorithm>
#include <string_view>

namespace {

bool lleno(const Json& seccion, std::string_view clave) {
    return !comoTexto(seccion, clave).trimmed().isEmpty();
}

}  // namespace

bool tieneExamenMental(const Json& seccion) {
    static constexpr std::string_view kExamenMental[] = {
        "apariencia", "conciencia", "atencion", "lenguaje", "percepcion", "afecto", "juicio",
    };
    return seccion.is_object() &&
           std::any_of(std::begin(kExamenMental), std::end(kExamenMental),
                       [&](std::string_view clave) { return lleno(seccion, clave); });
}

FieldErrors faltaEnPsicologia(const Json& seccion) {
    FieldErrors falta;
    if (seccion.is_object() && !seccion.empty() && !lleno(seccion, "consentimiento")) {
        falta.insert(QStringLiteral("psicologia.consentimiento"),
                     QStringLiteral("Falta registrar el consentimiento informado (Ley Orgánica de "
                                    "Salud Mental, art. 12): verbal, escrito o que ya consta."));
    }
    return falta;
}
