/*
 * Pins which fields a consultation, its patient and its psychology section still lack, and how a
 * diagnosis code is normalised before its form is checked. Most cases start from a complete
 * record, apply a small JSON patch through con() and compare the errors that result. The order of
 * the errors is part of what is tested, and clavesDe keeps it when only the keys matter. The
 * psychology rules are tested alone at the end, and earlier as part of a consultation, where a
 * mental state exam can replace the physical one.
 */
#include "core/offline/reglas_consulta.h"

#include "core/psicologia/psicologia.h"

#include <gtest/gtest.h>

namespace {

// Keeps the order in which the errors are stored, so comparing the lists also checks the order of
// the checks.
QStringList clavesDe(const FieldErrors& falta) {
    QStringList claves;
    for (const auto& [clave, mensaje] : falta) {
        claves << clave;
    }
    return claves;
}

// Nothing is missing here, so each error in a patched case comes from its patch alone.
const Json kConsultaCompleta = Json::parse(R"({
    "motivo": "Dolor de garganta",
    "enfermedadActual": "Tres días de odinofagia",
    "signos": {"presionArterial": "120/80", "frecuenciaCardiaca": 80,
               "frecuenciaRespiratoria": 16, "temperatura": 38.2, "peso": 70, "talla": 170},
    "exploracion": "Amígdalas hiperémicas",
    "diagnosticosCie": [{"codigo": "J03.9", "descripcion": "Amigdalitis aguda"}],
    "plan": "Paracetamol"
})");

const Json kPacienteCompleto = Json::parse(R"({
    "primerNombre": "Ana", "primerApellido": "Vera", "segundoApellido": "Mora",
    "fechaNacimiento": "1990-01-02", "sexo": "mujer", "etnia": "mestiza",
    "alergiasEstado": "no_presenta"
})");

// Follows JSON merge patch: null removes a key, objects merge field by field, and lists are
// replaced whole. So {"signos": {"talla": "  "}} blanks the height and keeps the other five signs.
// The base is copied first and stays complete for the next case.
Json con(const Json& base, const char* cambio) {
    Json resultado = base;
    resultado.merge_patch(Json::parse(cambio));
    return resultado;
}

TEST(ReglasConsultaTest, NormalizarCie10) {
    // Spaces go, letters turn to upper case, and the dot lands after the third character: "j 03 9"
    // becomes "J03.9". A filler X or a dot with nothing after it is dropped. A code that is too
    // long or too short is not rejected here, only returned.
    const std::pair<const char*, const char*> casos[] = {
        {"j 03 9", "J03.9"}, {"A09X", "A09"},        {"A09.X", "A09"},
        {"R51", "R51"},      {"J03.912", "J03.912"}, {"\tk35.8 ", "K35.8"},
        {"j03.", "J03"},     {"a0", "A0"},           {"", ""},
    };
    for (const auto& [entrada, esperado] : casos) {
        EXPECT_EQ(normalizarCie10(QString::fromUtf8(entrada)), QString::fromUtf8(esperado))
            << entrada;
    }
}

TEST(ReglasConsultaTest, EmptyConsultationListsEverythingInCheckOrder) {
    // A section with only a reason for the visit already asks for consent, but does not count as a
    // mental state exam, so "exploracion" is still listed.
    const Json psicologia = Json::parse(R"({"psicologia": {"motivoPsicologico": "x"}})");
    const FieldErrors falta = faltaEnLaConsulta(psicologia);
    EXPECT_EQ(clavesDe(falta), (QStringList{"motivo", "enfermedadActual", "signos", "exploracion",
                                            "diagnosticos", "plan", "psicologia.consentimiento"}));
    EXPECT_EQ(
        falta.value(u"signos"),
        u"Faltan signos vitales (presión arterial, frecuencia cardiaca, frecuencia "
        u"respiratoria, temperatura, peso, talla): anótalos o explica por qué no se tomaron.");
    EXPECT_TRUE(faltaEnLaConsulta(kConsultaCompleta).empty());
}

TEST(ReglasConsultaTest, ConsultationCases) {
    struct Caso {
        const char* nombre;
        const char* cambio;
        FieldErrors esperado;
    };
    // A blank text counts as missing, and signs that are not a map count as all six missing. A
    // diagnosis that is not an object is reported as an empty code, even when its text is a valid
    // one. Messages quote the normalised code, so "a09x" shows as A09.
    const Caso casos[] = {
        {"signos explicados", R"({"signos": null, "signosIncompletos": "Paciente agitado"})", {}},
        {"solo falta la talla",
         R"({"signos": {"talla": "  "}})",
         {{"signos", "Faltan signos vitales (talla): anótalos o explica por qué no se tomaron."}}},
        {"signos que no son mapa",
         R"({"signos": "normales", "signosIncompletos": " "})",
         {{"signos",
           "Faltan signos vitales (presión arterial, frecuencia cardiaca, frecuencia "
           "respiratoria, temperatura, peso, talla): anótalos o explica por qué no se "
           "tomaron."}}},
        {"examen mental en lugar del físico",
         R"({"exploracion": "", "psicologia": {"afecto": "eutímico", "consentimiento": "verbal"}})",
         {}},
        {"sección de psicología sin consentimiento",
         R"({"psicologia": {"juicio": "conservado"}})",
         {{"psicologia.consentimiento",
           "Falta registrar el consentimiento informado (Ley Orgánica de Salud Mental, art. 12): "
           "verbal, escrito o que ya consta."}}},
        {"psicología sin examen mental",
         R"({"exploracion": null, "psicologia": {"afecto": " "}})",
         {{"exploracion", "Falta el examen físico."},
          {"psicologia.consentimiento",
           "Falta registrar el consentimiento informado (Ley Orgánica de Salud Mental, art. 12): "
           "verbal, escrito o que ya consta."}}},
        {"código normalizado",
         R"({"diagnosticosCie": [{"codigo": " j 03 9", "descripcion": "x"}]})",
         {}},
        {"diagnósticos por elemento",
         R"({"diagnosticosCie": ["J03.9", {"codigo": "J03.912", "descripcion": "x"},
                                 {"codigo": "a09x", "descripcion": "  "}]})",
         {{"diagnosticos.0", "El código «(vacío)» no tiene forma de CIE-10 (por ejemplo, J03.9)."},
          {"diagnosticos.1", "El código «J03.912» no tiene forma de CIE-10 (por ejemplo, J03.9)."},
          {"diagnosticos.2", "Falta la descripción del diagnóstico A09."}}},
        {"lista de diagnósticos vacía",
         R"({"diagnosticosCie": [], "plan": " "})",
         {{"diagnosticos", "Falta al menos un diagnóstico CIE-10, presuntivo o definitivo."},
          {"plan", "Falta el plan de tratamiento."}}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(faltaEnLaConsulta(con(kConsultaCompleta, caso.cambio)), caso.esperado);
    }
}

TEST(ReglasConsultaTest, PatientCases) {
    const FieldErrors todo = faltaEnElPaciente(Json::object());
    EXPECT_EQ(clavesDe(todo),
              (QStringList{"paciente.primerNombre", "paciente.primerApellido",
                           "paciente.segundoApellido", "paciente.fechaNacimiento", "paciente.sexo",
                           "paciente.etnia", "paciente.alergias"}));
    // Anything that is not a map is treated as an empty patient, with the same errors and no
    // exception.
    EXPECT_EQ(faltaEnElPaciente(Json("no es mapa")), todo);

    struct Caso {
        const char* nombre;
        const char* cambio;
        QStringList claves;
    };
    // Only the boolean true excuses a missing second surname; the text "true" does not. Allergies
    // marked "desconocido" count as unanswered.
    const Caso casos[] = {
        {"completo", "{}", {}},
        {"sin segundo apellido, marcado",
         R"({"segundoApellido": "", "sinSegundoApellido": true})",
         {}},
        {"marca que no es true",
         R"({"segundoApellido": " ", "sinSegundoApellido": "true"})",
         {"paciente.segundoApellido"}},
        {"alergias desconocidas", R"({"alergiasEstado": "desconocido"})", {"paciente.alergias"}},
        {"nombre en blanco y sexo ausente",
         R"({"sexo": null, "primerNombre": "  "})",
         {"paciente.primerNombre", "paciente.sexo"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(clavesDe(faltaEnElPaciente(con(kPacienteCompleto, caso.cambio))), caso.claves);
    }
    EXPECT_EQ(faltaEnElPaciente(con(kPacienteCompleto, R"({"segundoApellido": null})"))
                  .value(u"paciente.segundoApellido"),
              u"Falta el segundo apellido del paciente (o marca que no tiene).");
}

TEST(PsicologiaTest, MentalStateAndConsent) {
    EXPECT_FALSE(tieneExamenMental(Json()));
    // A blank finding is no finding, and "motivo" is not part of the exam.
    EXPECT_FALSE(tieneExamenMental(Json::parse(R"({"afecto": "  ", "motivo": "x"})")));
    EXPECT_TRUE(tieneExamenMental(Json::parse(R"({"percepcion": "sin alteraciones"})")));

    // No section, an empty one or one that is not an object asks for nothing: consent is needed
    // only once something has been written.
    EXPECT_TRUE(faltaEnPsicologia(Json()).empty());
    EXPECT_TRUE(faltaEnPsicologia(Json::object()).empty());
    EXPECT_TRUE(faltaEnPsicologia(Json::array({1})).empty());
    EXPECT_TRUE(faltaEnPsicologia(Json::parse(R"({"consentimiento": "escrito"})")).empty());
    // A blank consent is the same as none.
    EXPECT_EQ(clavesDe(faltaEnPsicologia(Json::parse(R"({"consentimiento": " ", "afecto": "x"})"))),
              QStringList{"psicologia.consentimiento"});
}

}  // namespace
