/*
 * Checks the prescription rules: what is missing before issuing, how ages, dates and professions
 * are worked out, and what the draft and issued views contain. The missing-data cases start from
 * one complete prescription and change it, so the errors expected come from that change. The later
 * tests chain the rules: datosDelDia gathers patient, prescriber and venue for one day from JSON
 * records, and vistaDeReceta combines such a result with a draft or with printed data. The record
 * texts kFicha and kPrescriptor are parsed again at each use, so a test can alter its own result
 * without touching another's.
 */
#include "core/offline/reglas_receta.h"

#include "apoyo.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Has a value for each field that a medicine is checked for, and carries no "antimicrobiano" mark.
// Rows that expect a single missing field rely on this, so a field removed here would show up in
// their messages.
const Json kParacetamol = js(R"({
    "dci": "Paracetamol", "concentracion": "500 mg", "forma": "tableta", "via": "oral",
    "cantidad": 10, "unidad": "tabletas", "dosis": "1 tableta", "frecuencia": "cada 8 horas",
    "duracion": "3 días"})");

// The baseline must yield no errors at all: the "completa" row asserts it, and the other rows list
// only what their own change causes. Each call builds a new value, so callers may modify it
// freely.
DatosParaEmitir recetaCompleta() {
    return {
        .ciudad = q("Quito"),
        .diagnosticos = js(R"([{"codigo": "J03.9", "descripcion": "Amigdalitis aguda"}])"),
        .medicamentos = Json::array({kParacetamol}),
        .profesion = q("medico"),
        .registroAcess = q("1234-AB"),
        .signosAlarma = q("Fiebre de más de tres días"),
        .vigenciaDias = 5,
    };
}

// Takes the map by value, so kParacetamol stays as it is while the caller gets a changed copy.
Json conCampo(Json mapa, const char* clave, Json valor) {
    mapa[clave] = std::move(valor);
    return mapa;
}

TEST(RecetaTest, CodeHasTheIcd10FormAsTyped) {
    // The accepted form is a capital letter, two digits and optionally a point with one or two
    // characters, the last of which may be a letter (Z00.0A). Nothing is trimmed or corrected
    // here. The row with a final newline matters because a pattern ending in $ can match just
    // before one.
    const std::pair<const char*, bool> casos[] = {
        {"J03.9", true},    {"A09", true},     {"B20.01", true},   {"Z00.0A", true},
        {"j03.9", false},   {"J3.9", false},   {"J03.", false},    {"J039", false},
        {"J03.912", false}, {" J03.9", false}, {"J03.9\n", false}, {"", false},
    };
    for (const auto& [codigo, forma] : casos) {
        EXPECT_EQ(tieneFormaCie10(q(codigo)), forma) << codigo;
    }
}

TEST(RecetaTest, MissingDataBeforeIssuing) {
    const QString kNoEsCie = q("» no tiene forma de CIE-10 (por ejemplo, J03.9).");
    // `cambiar` receives a fresh complete prescription and `falta` is the whole expected result,
    // not a sample of it. An extra error fails the row as much as a missing one, and {} means that
    // the prescription can be issued.
    const struct {
        const char* caso;
        std::function<void(DatosParaEmitir&)> cambiar;
        FieldErrors falta;
    } casos[] = {
        {"completa", [](DatosParaEmitir&) {}, {}},
        {"vacía: los mensajes de la norma en su orden",
         [](DatosParaEmitir& d) { d = DatosParaEmitir{}; },
         {{q("profesion"), q("Falta tu profesión (en «Mis datos para recetas»).")},
          {q("registroAcess"),
           q("Falta tu número de registro del ACESS (en «Mis datos para recetas»).")},
          {q("ciudad"), q("Falta la ciudad donde se emite.")},
          {q("diagnosticos"), q("Falta al menos un diagnóstico con su código CIE-10.")},
          {q("medicamentos"), q("Falta al menos un medicamento.")},
          {q("vigenciaDias"), q("Falta la vigencia: cuántos días vale la receta.")},
          {q("signosAlarma"),
           q("Faltan los signos de alarma: cuándo volver o ir a emergencias.")}}},
        {"blancos cuentan como vacío",
         [](DatosParaEmitir& d) {
             // Spaces and a tab must give the same messages as fields that were never filled in.
             d.profesion = q(" ");
             d.ciudad = q("  ");
             d.registroAcess = q("\t");
         },
         {{q("profesion"), q("Falta tu profesión (en «Mis datos para recetas»).")},
          {q("registroAcess"),
           q("Falta tu número de registro del ACESS (en «Mis datos para recetas»).")},
          {q("ciudad"), q("Falta la ciudad donde se emite.")}}},
        {"diagnósticos por índice, sin normalizar el código",
         [](DatosParaEmitir& d) {
             // The entry that is not a map is left out before numbering, so the indexes in the
             // errors are not those of this list: the one without a code is 1, not 2, and the one
             // with a blank description is 2, not 3. " B20.01 " passes because it is trimmed
             // first, yet J039 is not turned into J03.9.
             d.diagnosticos = js(R"([{"codigo": "J039", "descripcion": "Amigdalitis"},
                                    "no es un mapa",
                                    {"descripcion": "Sin código"},
                                    {"codigo": "J03.9", "descripcion": " "},
                                    {"codigo": " B20.01 ", "descripcion": "VIH"}])");
         },
         {{q("diagnosticos.0"), q("El código «J039") + kNoEsCie},
          {q("diagnosticos.1"), q("El código «(vacío)") + kNoEsCie},
          {q("diagnosticos.2"), q("Falta la descripción del diagnóstico J03.9.")}}},
        {"un psicotrópico no se examina más",
         [](DatosParaEmitir& d) { d.medicamentos = js(R"([{"dci": "Diazepam 10 mg"}])"); },
         {{q("medicamentos.0"), q("«Diazepam 10 mg» es psicotrópico o estupefaciente: va en el "
                                  "recetario especial del ACESS, no en esta receta.")}}},
        {"anfetamina es una palabra aparte de dexanfetamina",
         [](DatosParaEmitir& d) {
             // The first medicine is fine, so the errors start at index 1. The name is quoted as
             // typed, which is why "Anfetamina " keeps its final space inside the quotation marks.
             d.medicamentos =
                 Json::array({kParacetamol, conCampo(kParacetamol, "dci", "Anfetamina "),
                              conCampo(kParacetamol, "dci", "dexanfetamina")});
         },
         {{q("medicamentos.1"), q("«Anfetamina » es psicotrópico o estupefaciente: va en el "
                                  "recetario especial del ACESS, no en esta receta.")},
          {q("medicamentos.2"), q("«dexanfetamina» es psicotrópico o estupefaciente: va en el "
                                  "recetario especial del ACESS, no en esta receta.")}}},
        {"campos del medicamento en el orden de la tabla",
         [](DatosParaEmitir& d) {
             // The key counts from 0 and the sentence from 1, so "medicamentos.1" speaks of
             // "medicamento 2". The quantity 1 is valid and therefore absent from the list, while
             // the blank "via" counts as missing.
             d.medicamentos = Json::array({kParacetamol, js(R"({"cantidad": 1, "via": " "})")});
         },
         {{q("medicamentos.1"),
           q("Al medicamento 2 le falta el nombre genérico (DCI), la concentración, la forma "
             "farmacéutica, la vía, la unidad (tabletas, frascos…), la dosis, la frecuencia, "
             "la duración.")}}},
        {"el nombre va entre paréntesis",
         [](DatosParaEmitir& d) {
             // Here the generic name is known, so the sentence can identify the medicine with it.
             // In the row above the name itself is missing and the parentheses disappear.
             d.medicamentos = Json::array({conCampo(kParacetamol, "forma", "")});
         },
         {{q("medicamentos.0"), q("Al medicamento 1 (Paracetamol) le falta la forma "
                                  "farmacéutica.")}}},
        {"un antimicrobiano no necesita vigencia",
         [](DatosParaEmitir& d) {
             // The name is matched by one of its words, so a combination with another substance
             // still counts as an antimicrobial.
             d.medicamentos =
                 Json::array({conCampo(kParacetamol, "dci", "Amoxicilina + ácido clavulánico")});
             // Without an antimicrobial this value would give the "vigenciaDias" error, as in the
             // last row.
             d.vigenciaDias = std::nullopt;
         },
         {}},
        {"marcado a mano como antimicrobiano",
         [](DatosParaEmitir& d) {
             // The name stays Paracetamol, so only the mark can lift the need for a validity
             // period.
             d.medicamentos = Json::array({conCampo(kParacetamol, "antimicrobiano", true)});
             d.vigenciaDias = 0;
         },
         {}},
        {"vigencia 0 es ninguna",
         [](DatosParaEmitir& d) { d.vigenciaDias = 0; },
         {{q("vigenciaDias"), q("Falta la vigencia: cuántos días vale la receta.")}}},
    };
    for (const auto& c : casos) {
        // Built anew inside the loop so that the change made by one row does not carry over to the
        // next.
        DatosParaEmitir datos = recetaCompleta();
        c.cambiar(datos);
        EXPECT_EQ(faltaParaEmitir(datos), c.falta) << c.caso;
    }
}

TEST(RecetaTest, QuantityMustBeANumberOfAtLeastOne) {
    // The quantity must be a JSON number: the text "2" is refused although it reads as one.
    // Fractions are allowed from 1 upwards, so 1.5 passes and 0.5 does not.
    const std::pair<Json, bool> casos[] = {
        {0, false}, {"2", false}, {nullptr, false}, {0.5, false},
        {1, true},  {1.5, true},  {30, true},
    };
    for (const auto& [cantidad, pasa] : casos) {
        DatosParaEmitir datos = recetaCompleta();
        Json medicamento = kParacetamol;
        // In this table null stands for an absent key, not for a stored null, so the field is
        // removed from the copy.
        if (cantidad.is_null()) {
            medicamento.erase("cantidad");
        } else {
            medicamento["cantidad"] = cantidad;
        }
        datos.medicamentos = Json::array({medicamento});
        const FieldErrors falta = faltaParaEmitir(datos);
        EXPECT_EQ(falta.empty(), pasa) << cantidad;
        // Rows that pass have no error to look up. For the others the message must name the
        // quantity and nothing else, which shows that the bad value did not disturb the remaining
        // fields.
        if (!pasa) {
            EXPECT_EQ(falta.value(u"medicamentos.0"),
                      q("Al medicamento 1 (Paracetamol) le falta la cantidad."))
                << cantidad;
        }
    }
}

TEST(RecetaTest, AntimicrobialByWholeWords) {
    // Capitals make no difference, and "+" and "/" separate words just as spaces do. The plural
    // "amoxicilinas" is refused because a word has to match whole, not merely begin with a known
    // name.
    const std::pair<const char*, bool> casos[] = {
        {"Amoxicilina 500 mg", true},
        {"AMOXICILINA+clavulánico", true},
        {"Nitrofurantoína", true},
        {"trimetoprim/sulfa", true},
        {"amoxicilinas", false},
        {"Paracetamol", false},
        {"", false},
    };
    for (const auto& [texto, es] : casos) {
        EXPECT_EQ(esAntimicrobiano(q(texto)), es) << texto;
    }
    // One antimicrobial anywhere in the list is enough, even with spaces around its name.
    EXPECT_TRUE(llevaAntimicrobiano(js(R"([{"dci": "Paracetamol"}, {"dci": " Cefalexina "}])")));
    // The mark decides by itself when the name is unknown, but only as the boolean true; the text
    // "true" in the next check is ignored.
    EXPECT_TRUE(llevaAntimicrobiano(js(R"([{"dci": "X", "antimicrobiano": true}])")));
    EXPECT_FALSE(llevaAntimicrobiano(js(R"([{"dci": "X", "antimicrobiano": "true"}])")));
}

TEST(RecetaTest, AgeForThePrescription) {
    // Only completed months count: from 2020-05-31 to 2024-05-30 the last one falls a day short,
    // leaving 47, or 3 years and 11 months. Likewise 31 January to 29 February is still 29 days.
    // Below one month the age is given in days, zero months are not mentioned, and 2019-01-01
    // gives "5 años" without its four further months. Exactly 1800 months is the last accepted
    // age.
    const struct {
        const char* nacimiento;
        const char* dia;
        std::optional<QString> edad;
    } casos[] = {
        {"2020-05-31", "2024-05-30", q("3 años 11 meses")},
        {"2020-05-31", "2024-05-31", q("4 años")},
        {"2024-05-01", "2024-05-21", q("20 días")},
        {"2024-05-01", "2024-05-02", q("1 día")},
        {"2024-05-20", "2024-05-20", q("0 días")},
        {"2024-01-31", "2024-02-29", q("29 días")},
        {"2023-06-15", "2024-05-20", q("11 meses")},
        {"2024-04-20", "2024-05-20", q("1 mes")},
        {"2023-04-15", "2024-05-20", q("1 año 1 mes")},
        {"2023-05-20", "2024-05-20", q("1 año")},
        {"2019-01-01", "2024-05-20", q("5 años")},
        {"1874-01-01", "2024-01-01", q("150 años")},
        {"1873-12-01", "2024-01-01", std::nullopt},  // more than 1800 months
        {"2024-05-21", "2024-05-20", std::nullopt},  // born after the day
        {"2024-5-1", "2024-05-20", std::nullopt},
        {"", "2024-05-20", std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(edadParaReceta(q(c.nacimiento), q(c.dia)), c.edad) << c.nacimiento;
    }
}

TEST(RecetaTest, ProfessionFromSpecialities) {
    // Dentistry and obstetrics win over another speciality whatever their place in the list. After
    // them a medical speciality wins over general medicine, so Medicina general with Cardiología
    // gives the specialist. Nutrición beside a general entry does not make one, and alone or with
    // Fisioterapia it yields no profession.
    const struct {
        QStringList especialidades;
        std::optional<QString> profesion;
    } casos[] = {
        {{q("Odontología"), q("Pediatría")}, q("odontologo")},
        {{q("Pediatría"), q("Obstetricia")}, q("obstetriz")},
        {{q("Psicología clínica")}, std::nullopt},
        {{q("Nutrición"), q(" "), q("Fisioterapia")}, std::nullopt},
        {{}, std::nullopt},
        {{q("Medicina familiar")}, q("medico")},
        {{q("Médico general"), q("General"), q("Nutrición")}, q("medico")},
        {{q("Cardiología")}, q("medico_especialista")},
        {{q("Medicina general"), q("Cardiología")}, q("medico_especialista")},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(profesionDeEspecialidades(c.especialidades), c.profesion)
            << c.especialidades.join(u',').toStdString();
    }
}

TEST(RecetaTest, DatesInEcuador) {
    // Mainland Ecuador is five hours behind UTC, so 04:59:59Z is still 23:59:59 of the day before,
    // here a leap day. One second later the local date changes.
    EXPECT_EQ(hoyEnEcuador(QDateTime::fromString(q("2024-03-01T04:59:59Z"), Qt::ISODate)),
              q("2024-02-29"));
    EXPECT_EQ(hoyEnEcuador(QDateTime::fromString(q("2024-03-01T05:00:00Z"), Qt::ISODate)),
              q("2024-03-01"));
    // Two days after 28 February 2024 is 1 March because the 29th lies between them. The negative
    // count below crosses the same leap day backwards.
    EXPECT_EQ(sumarDias(q("2024-02-28"), 2), q("2024-03-01"));
    EXPECT_EQ(sumarDias(q("2024-03-01"), -30), q("2024-01-31"));
    EXPECT_EQ(sumarDias(q("2023-12-31"), 1), q("2024-01-01"));
    // The first text has the right shape but names a day that does not exist; the others have the
    // wrong shape. All must throw, unlike edadParaReceta, which answers nullopt to a malformed
    // birth date.
    for (const char* malo : {"2024-02-30", "01/03/2024", "2024-3-1", ""}) {
        EXPECT_THROW(sumarDias(q(malo), 1), std::invalid_argument) << malo;
    }
}

// Consultation c1 has a blank speciality and no venue, which forces the fallbacks, while c2 has
// both. The allergies are out of order on purpose for the sort: one is inactive, several have no
// "activa" key and still count as active, and one has no severity.
const char* const kFicha = R"({
    "paciente": {"id": "p1", "primerNombre": " Ana ", "segundoNombre": "María",
                 "primerApellido": "Ruiz", "segundoApellido": "Pérez", "cedula": " 1710034065 ",
                 "fechaNacimiento": "2020-05-31", "sexo": "mujer", "alergiasEstado": "presenta",
                 "etnia": "mestiza"},
    "consultas": [
        {"id": "c1", "especialidad": " ", "sede": null},
        {"id": "c2", "especialidad": "Dermatología",
         "sede": {"nombre": "Centro", "direccion": "Calle Bolívar 3"}}],
    "alergias": [
        {"sustancia": " Polen ", "gravedad": "leve", "creadaAt": "2024-01-02"},
        {"sustancia": "Penicilina", "gravedad": "grave", "creadaAt": "2024-03-01"},
        {"sustancia": "Látex", "gravedad": "grave", "activa": false},
        {"sustancia": "Ibuprofeno", "gravedad": "grave", "creadaAt": "2024-02-01"},
        {"sustancia": "Mariscos", "activa": true, "creadaAt": "2023-12-01"}]})";

// With two venues, none can be chosen when the consultation names none. "puedeRecetar" is absent,
// which counts as true, and the blank registration number has to come out as null.
const char* const kPrescriptor = R"({
    "nombre": " Dra. Luz Mora ", "profesion": "medico",
    "especialidades": ["Medicina general", " Pediatría ", ""],
    "registroAcess": " ", "contactoReceta": "0991234567", "consultorio": "",
    "sedes": [{"nombre": "Norte", "direccion": "Av. Amazonas"},
              {"nombre": "Sur", "direccion": "Av. Maldonado"}]})";

TEST(RecetaTest, DayData) {
    // The speciality falls back to the prescriber's list, where Medicina general is passed over
    // because the profession is already "medico", leaving Pediatría.
    const Json dia = datosDelDia({.consultaId = q("c1"),
                                  .negocio = q(" Clínica Vida "),
                                  .ficha = js(kFicha),
                                  .dia = q("2024-05-30"),
                                  .prescriptor = js(kPrescriptor),
                                  .pesoKg = 15.5});
    // The delimiter j is needed because the text contains (grave)", whose parenthesis and
    // quotation mark would end a plain raw string. Severe allergies come first and then the rest,
    // each group by date: Ibuprofeno (February) precedes Penicilina (March), and Mariscos
    // (December) precedes Polen (January).
    Json esperado = js(R"j({
        "identificacion": null,
        "paciente": {"nombre": "RUIZ PÉREZ ANA MARÍA", "tipoDocumento": "cedula",
                     "documento": "1710034065", "edad": "3 años 11 meses", "sexo": "Mujer",
                     "pesoKg": 15.5},
        "alergias": {"estado": "presenta",
                     "lista": ["Ibuprofeno (grave)", "Penicilina (grave)", "Mariscos", "Polen"]},
        "puedeRecetar": true,
        "prescriptor": {"nombre": "Dra. Luz Mora", "profesion": "medico", "registro": null,
                        "contacto": "0991234567", "especialidad": "Pediatría"},
        "establecimiento": {"nombre": "Clínica Vida", "direccion": null}})j");
    // The identification is the patient record exactly as stored, with the spaces around " Ana ",
    // whereas "paciente" holds the trimmed and capitalised text for printing.
    esperado["identificacion"] = js(kFicha)["paciente"];
    EXPECT_EQ(dia, esperado);

    // The consultation's own speciality and venue; the venue's name because there are several.
    const Json otra = datosDelDia({.consultaId = q("c2"),
                                   .negocio = q("Clínica Vida"),
                                   .ficha = js(kFicha),
                                   .dia = q("2024-05-31"),
                                   .prescriptor = js(kPrescriptor)});
    EXPECT_EQ(otra["prescriptor"]["especialidad"], "Dermatología");
    EXPECT_EQ(otra["establecimiento"]["direccion"], "Centro · Calle Bolívar 3");
    // One day later than in the first call the birthday is reached, so 3 years and 11 months
    // become 4 years.
    EXPECT_EQ(otra["paciente"]["edad"], "4 años");
    // A weight that was not given appears as null.
    EXPECT_EQ(otra["paciente"]["pesoKg"], nullptr);
}

TEST(RecetaTest, DayDataFallbacks) {
    // Nearly every source is absent or unusable here: the consultation is not in the record, the
    // business name is blank, the birth date is no date and the allergies are not a list. None of
    // this may throw; each field takes its neutral value.
    const Json dia = datosDelDia({
        .consultaId = q("no-está"),
        .negocio = q(" "),
        .ficha = js(R"({"paciente": {"nombre": " juan tapia ", "tipoDocumento": "pasaporte",
                                    "sexo": "otro", "fechaNacimiento": "mañana"},
                       "alergias": "no es lista"})"),
        .dia = q("2024-05-30"),
        .prescriptor = js(R"({"puedeRecetar": false, "especialidades": ["Psicología"],
                             "sedes": [{"nombre": "Única", "direccion": " Av. 6 de Diciembre "}]})"),
    });
    // The single "nombre" is used because the separate name parts are missing. A sex without a
    // translation passes through as written, and an age that cannot be computed is an empty text,
    // not null.
    EXPECT_EQ(dia["paciente"], js(R"({"nombre": "JUAN TAPIA", "tipoDocumento": "pasaporte",
                                      "documento": "", "edad": "", "sexo": "otro",
                                      "pesoKg": null})"));
    EXPECT_EQ(dia["alergias"], js(R"({"estado": "desconocido", "lista": []})"));
    EXPECT_EQ(dia["puedeRecetar"], false);
    // No profession: the speciality shown is the first one at all.
    EXPECT_EQ(dia["prescriptor"], js(R"({"nombre": "", "profesion": null, "registro": null,
                                         "contacto": null, "especialidad": "Psicología"})"));
    // With a single venue its address is used even though the consultation is unknown, and without
    // the venue's name, which only helps to tell several apart.
    EXPECT_EQ(dia["establecimiento"],
              js(R"({"nombre": "Consultorio", "direccion": "Av. 6 de Diciembre"})"));
    EXPECT_EQ(datosDelDia({.ficha = Json(), .prescriptor = Json()})["identificacion"],
              Json::object());
}

TEST(RecetaTest, MedicinesAsIssued) {
    // The incoming "controlado" and "cantidadLetras" are overwritten, so a caller cannot set them.
    // The mark "antimicrobiano" is kept when true and otherwise worked out from the name. The
    // words use the whole part of the quantity, so 2.9 reads "dos", and the name keeps its spaces.
    const Json emitidos = medicamentosParaEmitir(js(R"([
        {"dci": " Amoxicilina ", "cantidad": 21, "controlado": true, "cantidadLetras": "x"},
        {"dci": "Paracetamol", "cantidad": 2.9, "antimicrobiano": true},
        {"dci": "Loratadina", "cantidad": 1000}])"));
    EXPECT_EQ(emitidos, js(R"([
        {"dci": " Amoxicilina ", "cantidad": 21, "controlado": false,
         "cantidadLetras": "veintiuno", "antimicrobiano": true},
        {"dci": "Paracetamol", "cantidad": 2.9, "antimicrobiano": true, "controlado": false,
         "cantidadLetras": "dos"},
        {"dci": "Loratadina", "cantidad": 1000, "antimicrobiano": false, "controlado": false,
         "cantidadLetras": "mil"}])"));
    // A quantity in text cannot be put into words, so the call throws rather than issue a medicine
    // without them.
    EXPECT_THROW(medicamentosParaEmitir(js(R"([{"dci": "X", "cantidad": "2"}])")),
                 std::invalid_argument);
}

// Complete under the consultation-form rules, so the patient adds nothing to `falta`.
const char* const kIdentificacionCompleta = R"({
    "primerNombre": "Ana", "primerApellido": "Ruiz", "segundoApellido": "Pérez",
    "fechaNacimiento": "2020-05-31", "sexo": "mujer", "etnia": "mestiza",
    "alergiasEstado": "no_presenta"})";

TEST(RecetaTest, DraftViewCarriesWhatIsMissing) {
    Json dia = datosDelDia({.consultaId = q("c1"),
                            .negocio = q("Clínica Vida"),
                            .ficha = js(kFicha),
                            .dia = q("2024-05-30"),
                            .prescriptor = js(kPrescriptor)});
    // Only the identification is replaced. The printed "paciente" card is a separate entry and
    // still comes from kFicha, as the comparison further down expects.
    dia["identificacion"] = js(kIdentificacionCompleta);
    const Json vista = vistaDeReceta({
        .consultaId = q("c1"),
        .estado = q("borrador"),
        .id = q("r-local-1"),
        .pacienteId = q("p1"),
        .datos = js(R"({"ciudad": "Quito", "pesoKg": 15.5, "indicaciones": "Reposo",
                       "medicamentos": [{"dci": "Amoxicilina", "cantidad": 0}],
                       "signosAlarma": "Fiebre alta", "vigenciaDias": null})"),
        .revision = 1,
        .dia = dia,
    });
    // The null validity is not in "falta" because Amoxicilina is an antimicrobial and needs none.
    // The quantity 0 is listed among the medicine's missing fields, and the registration number is
    // missing because kPrescriptor has it blank. "profesion" holds the readable text and
    // "profesionClave" the key.
    Json esperado = js(R"({
        "id": "r-local-1", "pacienteId": "p1", "consultaId": "c1", "estado": "borrador",
        "revision": 1, "esMia": true, "numero": null, "emitidaAt": null,
        "emitidaAnotadaAt": null, "ciudad": "Quito", "pesoKg": 15.5, "diagnosticos": [],
        "medicamentos": [{"dci": "Amoxicilina", "cantidad": 0}], "indicaciones": "Reposo",
        "signosAlarma": "Fiebre alta", "vigenciaDias": null, "validaHasta": null,
        "paciente": null, "alergias": null,
        "prescriptor": {"nombre": "Dra. Luz Mora", "profesion": "Medicina general",
                        "profesionClave": "medico", "especialidad": "Pediatría",
                        "registro": null, "contacto": "0991234567"},
        "establecimiento": null, "firma": null, "anulada": null,
        "falta": {
            "registroAcess": "Falta tu número de registro del ACESS (en «Mis datos para recetas»).",
            "diagnosticos": "Falta al menos un diagnóstico con su código CIE-10.",
            "medicamentos.0": "Al medicamento 1 (Amoxicilina) le falta la concentración, la forma farmacéutica, la vía, la cantidad, la unidad (tabletas, frascos…), la dosis, la frecuencia, la duración."},
        "sinSubir": true})");
    // The nulls written above for these three sections are placeholders; the view must carry them
    // over from the day's data unchanged.
    esperado["paciente"] = dia["paciente"];
    esperado["alergias"] = dia["alergias"];
    esperado["establecimiento"] = dia["establecimiento"];
    EXPECT_EQ(vista, esperado);

    // A value of the wrong type is an error of the caller and throws; it is not reported to the
    // user as missing data.
    EXPECT_THROW(
        vistaDeReceta({.estado = q("borrador"), .datos = js(R"({"ciudad": 12})"), .dia = dia}),
        std::invalid_argument);
    EXPECT_THROW(
        vistaDeReceta(
            {.estado = q("borrador"), .datos = js(R"({"vigenciaDias": "5"})"), .dia = dia}),
        std::invalid_argument);
}

TEST(RecetaTest, IssuedViewKeepsThePrintedData) {
    const Json impreso = js(R"({
        "prescriptor": {"nombre": "Dra. Luz Mora", "profesion": "Medicina general",
                        "profesionClave": "medico", "registro": "1234-AB"},
        "paciente": {"nombre": "RUIZ ANA"}, "validaHasta": "2024-06-02"})");
    // The prescriber differs from the printed one on purpose, so the checks can tell which source
    // the view used.
    const Json dia = js(R"({"identificacion": {}, "alergias": {"estado": "presenta", "lista": []},
                            "prescriptor": {"nombre": "Otro", "profesion": "odontologo"},
                            "establecimiento": {"nombre": "Consultorio", "direccion": null}})");
    const Json vista = vistaDeReceta({.consultaId = q("c1"),
                                      .estado = q("emitida"),
                                      .id = q("r1"),
                                      .pacienteId = q("p1"),
                                      .datos = js(R"({"ciudad": "Quito"})"),
                                      .revision = 3,
                                      .dia = dia,
                                      .impreso = impreso,
                                      .numero = q("000042"),
                                      .emitidaAt = q("2024-05-30T15:00:00.000Z")});
    // The printed prescriber wins over the day's. "profesionClave" is null in an issued view even
    // though the printed data holds "medico".
    EXPECT_EQ(vista["prescriptor"], js(R"({"nombre": "Dra. Luz Mora", "profesion":
                                           "Medicina general", "profesionClave": null,
                                           "registro": "1234-AB"})"));
    // Nothing is reported as missing once issued, although these data have no diagnoses or
    // medicines.
    EXPECT_EQ(vista["falta"], Json::object());
    EXPECT_EQ(vista["paciente"], impreso["paciente"]);
    // The printed data has neither allergies nor venue, so both sections fall back to the day's
    // data.
    EXPECT_EQ(vista["alergias"], dia["alergias"]);
    EXPECT_EQ(vista["establecimiento"], dia["establecimiento"]);
    EXPECT_EQ(vista["validaHasta"], "2024-06-02");
    EXPECT_EQ(vista["numero"], "000042");
    EXPECT_EQ(vista["emitidaAt"], "2024-05-30T15:00:00.000Z");
    // A printed prescriber that is not a map must throw instead of producing a half-filled view.
    EXPECT_THROW(vistaDeReceta({.datos = Json::object(), .impreso = js(R"({"prescriptor": 1})")}),
                 std::invalid_argument);
}

}  // namespace
