/*
 * Pins the rules for medical certificates worked out on the device: what is still missing before
 * issuing, the date and time of the attention, the profession to print and the JSON view of a
 * certificate. faltaParaCertificar is tested directly on its input struct, and again through the
 * "falta" field of vistaDeCertificado, which gathers stored data, the day's record and, once
 * issued, what was printed. Dates and hours are read as Ecuador's time whatever zone the device is
 * in, so some cases change that zone while they run. Field errors are compared with their full
 * Spanish messages, so a change of wording breaks these tests too.
 */
#include "core/offline/reglas_certificado.h"

#include "apoyo.h"
#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// A rest certificate with nothing missing; the cases below spoil one part of it at a time. The
// 30-day limits are counted from its attention date, 2024-03-01. Designated initializers must
// follow the order in which the struct declares its fields.
DatosParaCertificar reposoCompleto() {
    return {
        .tipo = q("reposo"),
        .ciudad = q("Quito"),
        .contingencia = q("enfermedad_general"),
        .diagnosticos = js(R"([{"codigo": "J03.9", "descripcion": "Amigdalitis aguda"}])"),
        .fechaAtencion = q("2024-03-01"),
        .horaDesde = q("09:30"),
        .horaHasta = q("10:15"),
        .primerNombre = q("Ana"),
        .primerApellido = q("Ruiz"),
        .profesion = q("medico"),
        .registroAcess = q("1234-AB"),
        .reposoDesde = q("2024-03-01"),
        .reposoDias = 3,
        .reposoTipo = q("absoluto"),
    };
}

// Shared by the cases where the rest starts before the attention and the reason is absent or too
// short.
const FieldErrors kJustificar = {
    {q("justificacion"), q("El reposo empieza antes de la atención: explica por qué.")}};

TEST(CertificadoTest, MissingDataBeforeIssuing) {
    // Each case edits a complete certificate and lists every error it should then give, so an
    // extra error fails as much as a missing one.
    const struct {
        const char* caso;
        std::function<void(DatosParaCertificar&)> cambiar;
        FieldErrors falta;
    } casos[] = {
        {"completo", [](DatosParaCertificar&) {}, {}},
        {"una atención no mira el reposo",
         [](DatosParaCertificar& d) {
             // Clears all that only a rest certificate needs. An attention certificate must still
             // come out complete, with no diagnosis either.
             d.tipo = q("atencion");
             d.diagnosticos = Json::array();
             d.reposoDias = std::nullopt;
             d.reposoTipo = d.contingencia = d.reposoDesde = QString();
         },
         {}},
        {"vacío: en el orden de las comprobaciones",
         [](DatosParaCertificar& d) { d = DatosParaCertificar{.tipo = q("reposo")}; },
         {{q("profesion"), q("Falta tu profesión (en «Mis datos para recetas»).")},
          {q("registroAcess"),
           q("Falta tu número de registro del ACESS (en «Mis datos para recetas»).")},
          {q("ciudad"), q("Falta la ciudad donde se emite.")},
          {q("paciente.primerNombre"), q("Falta el primer nombre del paciente.")},
          {q("paciente.primerApellido"), q("Falta el primer apellido del paciente.")},
          {q("diagnosticos"), q("Falta al menos un diagnóstico con su código CIE-10.")},
          {q("reposoDias"), q("Faltan los días de reposo.")},
          {q("reposoTipo"), q("Falta si el reposo es absoluto o relativo.")},
          {q("contingencia"),
           q("Falta el tipo de contingencia (enfermedad general, accidente de trabajo…).")},
          {q("reposoDesde"), q("Falta desde cuándo es el reposo.")}}},
        {"quien no puede dar reposo: «tipo» y no «profesion»",
         [](DatosParaCertificar& d) {
             // The profession is missing as well, yet only "tipo" is reported: filling in the
             // profession would not help someone who may not give rest.
             d.puedeDarReposo = false;
             d.profesion = std::nullopt;
         },
         {{q("tipo"), q("El certificado de reposo lo emiten médicos, odontólogos y obstetrices. "
                        "Tu especialidad puede dar la constancia de atención.")}}},
        {"misma hora de llegada y salida",
         [](DatosParaCertificar& d) { d.horaHasta = q("09:30"); },
         {{q("horaHasta"), q("La hora de salida tiene que ser después de la de llegada.")}}},
        {"un minuto después pasa", [](DatosParaCertificar& d) { d.horaHasta = q("09:31"); }, {}},
        {"salida sin llegada",
         [](DatosParaCertificar& d) { d.horaDesde = q(" "); },
         {{q("horaDesde"), q("Si pones la hora de salida, pon también la de llegada.")}}},
        {"llegada sin salida", [](DatosParaCertificar& d) { d.horaHasta = QString(); }, {}},
        {"diagnóstico sin forma de CIE-10",
         [](DatosParaCertificar& d) {
             // Errors are keyed by position in the list. "J039" fails for lack of the dot, while
             // "A09" has a valid form without one and fails only for its missing description.
             d.diagnosticos = js(R"([{"codigo": "J039", "descripcion": "x"}, {"codigo": "A09"}])");
         },
         {{q("diagnosticos.0"),
           q("El código «J039» no tiene forma de CIE-10 (por ejemplo, J03.9).")},
          {q("diagnosticos.1"), q("Falta la descripción del diagnóstico A09.")}}},
        {"30 días después pasa",
         [](DatosParaCertificar& d) { d.reposoDesde = q("2024-03-31"); },
         {}},
        {"31 días después",
         [](DatosParaCertificar& d) { d.reposoDesde = q("2024-04-01"); },
         {{q("reposoDesde"),
           q("El reposo no puede empezar más de 30 días después de la atención.")}}},
        {"30 días antes pide justificación",
         [](DatosParaCertificar& d) { d.reposoDesde = q("2024-01-31"); }, kJustificar},
        {"una justificación de 9 letras no basta",
         [](DatosParaCertificar& d) {
             // One day before the attention, since 2024 is a leap year. The reason is measured
             // without its outer spaces: 12 characters as typed, 9 once trimmed, which is too few.
             d.reposoDesde = q("2024-02-29");
             d.justificacion = q("  Fiebre ya ");
         },
         kJustificar},
        {"justificado",
         [](DatosParaCertificar& d) {
             // January 31 is exactly 30 days before March 1 (1 + 29), the furthest back a reason
             // can cover. January 30 is refused outright in the next case.
             d.reposoDesde = q("2024-01-31");
             d.justificacion = q("Fiebre desde el lunes");
         },
         {}},
        {"31 días antes",
         [](DatosParaCertificar& d) { d.reposoDesde = q("2024-01-30"); },
         {{q("reposoDesde"),
           q("El reposo no puede empezar más de 30 días antes de la atención.")}}},
    };
    for (const auto& c : casos) {
        // A fresh copy for each case, so that no edit reaches the next one.
        DatosParaCertificar datos = reposoCompleto();
        c.cambiar(datos);
        EXPECT_EQ(faltaParaCertificar(datos), c.falta) << c.caso;
    }

    // An unreadable attention date is an error of the caller and not something the user left
    // blank, so it throws instead of adding a field error.
    DatosParaCertificar sinFecha = reposoCompleto();
    sinFecha.fechaAtencion = q("1 de marzo");
    EXPECT_THROW(faltaParaCertificar(sinFecha), std::invalid_argument);
}

TEST(CertificadoTest, AttentionDateAndTime) {
    // The record mixes numeric and text ids, unreadable dates, and times with and without an
    // offset. A matching appointment gives both date and time; otherwise the creation date gives
    // the day alone, and failing that, the current moment does.
    const Json ficha = js(R"({
        "consultas": [
            {"id": "c1", "citaId": 7, "creadaAt": "2024-03-05T12:00:00Z"},
            {"id": "c2", "citaId": "7", "creadaAt": "2024-03-02T03:30:00.000Z"},
            {"id": "c3"},
            {"id": "c4", "citaId": 8, "creadaAt": "ayer"},
            {"id": "c5", "creadaAt": "2024-03-01T23:30:00"},
            {"id": "c6", "creadaAt": "ayer"},
            {"id": "c7", "citaId": 9, "creadaAt": "2024-03-01T10:00:00Z"},
            {"id": "c8", "creadaAt": "2024-03-31T02:30:00.000"}],
        "citas": [{"id": 7, "inicio": "2024-03-01T14:05:00.000Z"},
                  {"id": 8, "inicio": "2024-03-02T02:00:00Z"},
                  {"id": 9, "inicio": "2024-03-10T02:30:00"}]})");
    // 04:00 UTC on the 10th is still 23:00 on the 9th in Ecuador, five hours behind. That is why
    // the cases that fall back to now expect 2024-03-09.
    const QDateTime ahora = QDateTime::fromString(q("2024-03-10T04:00:00Z"), Qt::ISODate);
    // For c1 the appointment at 14:05 UTC gives 09:05. For c4 the one at 02:00 UTC on March 2
    // gives 21:00 on March 1, and its unreadable creation date does not matter. For c2 the
    // creation at 03:30 UTC on March 2 also falls on March 1.
    const struct {
        const char* consulta;
        const char* fecha;
        std::optional<QString> hora;
        // The device's zone, when the case is about it.
        const char* zona = nullptr;
    } casos[] = {
        {"c1", "2024-03-01", q("09:05")},
        {"c2", "2024-03-01", std::nullopt},  // "7" is not the appointment 7: creation, no time
        {"c3", "2024-03-09", std::nullopt},  // nothing but now
        {"c4", "2024-03-01", q("21:00")},
        {"c5", "2024-03-01", std::nullopt},  // without an offset it is already Ecuador's time
        {"c6", "2024-03-09", std::nullopt},
        {"no-está", "2024-03-09", std::nullopt},
        // Wall times that the device's zone skips for daylight saving still read as Ecuador's.
        {"c7", "2024-03-10", q("02:30"), "America/New_York"},
        {"c8", "2024-03-31", std::nullopt, "Europe/Madrid"},
    };
    for (const auto& c : casos) {
        // Declared inside the loop, so a zone set for one case is gone before the next one starts.
        std::optional<ZonaDelEquipo> zona;
        if (c.zona) {
            zona.emplace(c.zona);
            // Both of Qt's views of the device's zone follow the change.
            const QDateTime enero(QDate(2024, 1, 15), QTime(12, 0));
            // Stops the test if the zone did not take effect; otherwise the daylight saving cases
            // could pass without testing anything.
            ASSERT_EQ(QTimeZone::systemTimeZoneId(), c.zona);
            // Compares offsets on a winter date, well away from the hours that the clock change
            // skips.
            ASSERT_EQ(enero.offsetFromUtc(), QTimeZone(c.zona).offsetFromUtc(enero));
        }
        const AtencionDeLaConsulta atencion = atencionDeLaConsulta(ficha, q(c.consulta), ahora);
        EXPECT_EQ(atencion.fecha, q(c.fecha)) << c.consulta;
        EXPECT_EQ(atencion.hora, c.hora) << c.consulta;
    }
}

TEST(CertificadoTest, PrintedProfession) {
    // Without a profession key the specialty is printed as the profession and its own slot stays
    // empty, so it never appears twice. A key with no printed name, such as "enfermera", goes out
    // as it is.
    const struct {
        std::optional<QString> clave;
        std::optional<QString> especialidad;
        QString profesion;
        std::optional<QString> especialidadImpresa;
    } casos[] = {
        {std::nullopt, q("Psicología"), q("Psicología"), std::nullopt},
        {std::nullopt, std::nullopt, q("Profesional de la salud"), std::nullopt},
        {q("odontologo"), q("Ortodoncia"), q("Odontología"), q("Ortodoncia")},
        {q("obstetriz"), std::nullopt, q("Obstetricia"), std::nullopt},
        {q("enfermera"), q("Pediatría"), q("enfermera"), q("Pediatría")},
    };
    for (const auto& c : casos) {
        const ProfesionImpresa impresa = profesionImpresa(c.clave, c.especialidad);
        EXPECT_EQ(impresa.profesion, c.profesion);
        EXPECT_EQ(impresa.especialidad, c.especialidadImpresa);
    }
}

// Carries more than a certificate shows, such as sex, weight and allergies, so that the draft test
// can prove that these stay out of the view.
const char* const kDia = R"({
    "identificacion": {"primerNombre": "Ana", "primerApellido": "Ruiz"},
    "paciente": {"nombre": "RUIZ ANA", "tipoDocumento": "cedula", "documento": "1710034065",
                 "edad": "30 años", "sexo": "Mujer", "pesoKg": 60},
    "alergias": {"estado": "presenta", "lista": []},
    "puedeRecetar": true,
    "prescriptor": {"nombre": "Dra. Luz Mora", "profesion": "medico", "registro": "1234-AB",
                    "contacto": null, "especialidad": "Pediatría"},
    "establecimiento": {"nombre": "Clínica Vida", "direccion": null}})";

TEST(CertificadoTest, DraftRestView) {
    const Json vista = vistaDeCertificado({
        .datos = js(R"({"ciudad": "Quito", "destinatario": "A quien interese",
                       "horaDesde": "09:30", "reposoDias": 3.0, "reposoDesde": "2024-02-28",
                       "reposoTipo": "absoluto", "contingencia": "enfermedad_general",
                       "diagnosticos": [{"codigo": "J03.9", "descripcion": "Amigdalitis"}]})"),
        .consultaId = q("c1"),
        .estado = q("borrador"),
        .fechaAtencion = q("2024-02-28"),
        .id = q("k-local"),
        .pacienteId = q("p1"),
        .revision = 1,
        .tipo = q("reposo"),
        .dia = js(kDia),
    });
    // The whole view is compared, so a new or lost key fails here. The first day counts as rest: 3
    // days from 2024-02-28 are the 28th, the 29th and March 1, which gives reposoHasta. The
    // profession key "medico" is printed as "Medicina general" and also kept in profesionClave.
    EXPECT_EQ(vista, js(R"({
        "id": "k-local", "pacienteId": "p1", "consultaId": "c1", "tipo": "reposo",
        "estado": "borrador", "revision": 1, "esMio": true, "numero": null, "emitidoAt": null,
        "emitidoAnotadoAt": null, "fechaAtencion": "2024-02-28", "ciudad": "Quito",
        "destinatario": "A quien interese", "horaDesde": "09:30", "horaHasta": null,
        "observaciones": null,
        "diagnosticos": [{"codigo": "J03.9", "descripcion": "Amigdalitis"}],
        "reposoDias": 3, "reposoDesde": "2024-02-28", "reposoHasta": "2024-03-01",
        "reposoTipo": "absoluto", "contingencia": "enfermedad_general", "justificacion": null,
        "paciente": {"nombre": "RUIZ ANA", "tipoDocumento": "cedula", "documento": "1710034065",
                     "edad": "30 años"},
        "prescriptor": {"nombre": "Dra. Luz Mora", "profesion": "Medicina general",
                        "profesionClave": "medico", "especialidad": "Pediatría",
                        "registro": "1234-AB", "contacto": null},
        "establecimiento": {"nombre": "Clínica Vida", "direccion": null},
        "firma": null, "anulado": null, "falta": {}, "sinSubir": true})"));

    // The draft above gives the days as 3.0 and is accepted, but a number written as text is
    // malformed data and throws.
    EXPECT_THROW(vistaDeCertificado({.datos = js(R"({"reposoDias": "3"})"), .tipo = q("reposo")}),
                 std::invalid_argument);
}

TEST(CertificadoTest, AttentionViewDropsTheRest) {
    // The stored data still holds rest fields and a diagnosis, as if the certificate had been a
    // rest one before its type changed.
    const Json vista = vistaDeCertificado({
        .datos = js(R"({"reposoDias": 3, "reposoDesde": "2024-02-28", "reposoTipo": "absoluto",
                       "diagnosticos": [{"codigo": "J03.9"}], "horaHasta": "09:00"})"),
        .estado = q("borrador"),
        .fechaAtencion = q("2024-02-28"),
        .tipo = q("atencion"),
        .dia = js(kDia),
    });
    // The view is const, so the lookup needs the key to exist: the rest fields stay in the view as
    // null and are not left out.
    for (const char* clave : {"reposoDias", "reposoDesde", "reposoHasta", "reposoTipo",
                              "contingencia", "justificacion"}) {
        EXPECT_EQ(vista[clave], nullptr) << clave;
    }
    EXPECT_EQ(vista["diagnosticos"], Json::array());
    // Only horaHasta was stored, so the rule about an end time without a start time reaches the
    // view along with the missing city.
    EXPECT_EQ(vista["falta"], js(R"({
        "ciudad": "Falta la ciudad donde se emite.",
        "horaDesde": "Si pones la hora de salida, pon también la de llegada."})"));
}

TEST(CertificadoTest, IssuerWhoMayNotGiveRest) {
    Json dia = js(kDia);
    dia["puedeRecetar"] = false;
    dia["prescriptor"]["profesion"] = nullptr;
    // Holds dia by reference, so every later edit to dia shows in the next call.
    const auto vista = [&dia](const char* tipo) {
        return vistaDeCertificado({.datos = js(R"({"ciudad": "Quito"})"),
                                   .estado = q("borrador"),
                                   .fechaAtencion = q("2024-02-28"),
                                   .tipo = q(tipo),
                                   .dia = dia});
    };
    // With no profession and no right to give rest, the specialty moves into the profession slot
    // and leaves its own null. Nothing is reported as missing, since for this issuer that is
    // complete.
    EXPECT_EQ(vista("atencion")["prescriptor"]["profesion"], "Pediatría");
    EXPECT_EQ(vista("atencion")["prescriptor"]["especialidad"], nullptr);
    EXPECT_EQ(vista("atencion")["falta"], Json::object());
    // The same choice as in the table of missing data: "tipo" takes the place of "profesion".
    const Json reposo = vista("reposo")["falta"];
    EXPECT_TRUE(reposo.contains("tipo"));
    EXPECT_FALSE(reposo.contains("profesion"));

    // With the specialty gone too, only the generic wording is left to print.
    dia["prescriptor"]["especialidad"] = nullptr;
    EXPECT_EQ(vista("atencion")["prescriptor"]["profesion"], "Profesional de la salud");

    // May give rest but has no profession: nothing printed yet, the draft asks for it.
    dia["puedeRecetar"] = true;
    // The specialty is back but does not stand in for the profession this time, because an issuer
    // who may give rest has to state a real one.
    dia["prescriptor"]["especialidad"] = "Pediatría";
    EXPECT_EQ(vista("atencion")["prescriptor"]["profesion"], nullptr);
    EXPECT_EQ(vista("atencion")["prescriptor"]["especialidad"], "Pediatría");
    EXPECT_TRUE(vista("atencion")["falta"].contains("profesion"));
}

TEST(CertificadoTest, IssuedViewKeepsThePrintedIssuer) {
    // The day's record says "medico" and the printed copy says "Odontología", so the result shows
    // which of them wins.
    const Json vista = vistaDeCertificado({
        .datos = js(R"({"ciudad": "Quito"})"),
        .estado = q("emitido"),
        .fechaAtencion = q("2024-02-28"),
        .tipo = q("atencion"),
        .dia = js(kDia),
        .impreso = js(R"({"prescriptor": {"nombre": "Dra. Luz Mora", "profesion": "Odontología",
                                          "profesionClave": "odontologo"},
                          "paciente": {"nombre": "RUIZ ANA"}})"),
        .numero = q("000012"),
        .emitidoAt = q("2024-02-28T15:00:00.000Z"),
    });
    // The printed prescriber replaces the day's one whole, without taking over its registration or
    // specialty, and the key it was stored with comes out as null.
    EXPECT_EQ(vista["prescriptor"], js(R"({"nombre": "Dra. Luz Mora", "profesion": "Odontología",
                                           "profesionClave": null})"));
    EXPECT_EQ(vista["paciente"], js(R"({"nombre": "RUIZ ANA"})"));
    // The printed copy has no establishment, so this part still comes from the day's record.
    EXPECT_EQ(vista["establecimiento"], js(kDia)["establecimiento"]);
    EXPECT_EQ(vista["falta"], Json::object());
    EXPECT_EQ(vista["numero"], "000012");
}

}  // namespace
