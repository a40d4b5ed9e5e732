// The agenda's settings writes against the loopback server and the real offline store: what
// each one sends at once, what it queues and patches without a server, and the direct requests
// that need one.
#include "data/datasources/agenda_remote_datasource.h"

#include "core/errors/error_de_formato.h"
#include "entorno.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Doubles as the storage key: rows seed the agenda under it, read it back from it, and expect it
// first among the keys a queued write lists in refrescar.
const QString kAgendaGuardada = QStringLiteral("/api/admin/agenda");

// Ana with a Monday range at the northern venue and one type; the reminder at a day.
const char* const kAgendaDeAna = R"({"data":{"recordatorioHoras":24,"profesionales":[
    {"id":"p1","nombre":"Ana","avisoMin":15,"consulta":{"duracionMin":30,"precioCents":0},
     "horarios":[{"id":"h1","diaSemana":1,"sedeId":"s1","desde":"08:00","hasta":"12:00"}],
     "servicios":[{"id":"v1","nombre":"Control","duracionMin":20,"precioCents":1500}]}]}})";

// The pattern is anchored at both ends and fixes two digits: a 4 opens the third group, and 8, 9,
// a or b opens the fourth. Upper-case hex does not match. The expression is static, so it is built
// on the first call and reused by the later ones.
bool esUuidVersion4(const std::string& texto) {
    static const QRegularExpression forma(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return forma.match(QString::fromStdString(texto)).hasMatch();
}

// Instructions and link stay unset here, which is why the type rows expect both as explicit nulls
// in the body. The id is the one of the type in kAgendaDeAna, so a change made with this value
// lands on a stored record.
ServicioDeConsulta servicioPorVideollamada() {
    return ServicioDeConsulta{.id = QStringLiteral("v1"),
                              .nombre = QStringLiteral("Videollamada"),
                              .duracionMin = 45,
                              .precioCents = 2500,
                              .modalidad = QStringLiteral("virtual")};
}

class AgendaAjustesTest : public ConUsuario {
protected:
    // Hands back a reference into the agenda it is given, not a copy, so that document has to
    // outlive the result. It reads the first professional by position, which works because the
    // stored agenda holds Ana alone.
    const Json& profesional(const Json& agenda) { return agenda["data"]["profesionales"][0]; }

    AgendaRemoteDataSource fuente{e.api, e.reloj};
};

// One table runs twice. With the server up, a write must arrive with its exact body, queue nothing
// and leave the stored agenda alone. With it down, the same write must add one queued operation
// and show in the stored agenda. The online half has to come first, because it checks that the
// queue is empty.
TEST_F(AgendaAjustesTest, EachWriteGoesAtOnceOrIsQueuedWithItsPatch) {
    struct Caso {
        const char* nombre;
        // Called once in each half, so a row builds its arguments inside the lambda instead of
        // sharing a value that the first run could have changed.
        std::function<QCoro::Task<void>(AgendaRemoteDataSource&)> escribir;
        const char* metodo;
        const char* ruta;
        // Sent at once; null for none.
        Json cuerpo;
        // Decoded as UTF-8 in the comparison because some texts carry « and »; the route is plain
        // ASCII and goes through fromLatin1.
        const char* descripcion;
        // The queued body also carries the new record's client id.
        bool conId;
        // The stored agenda once it is queued.
        std::function<void(const Json& agenda, const std::string& id)> guardada;
    };
    // The order of the rows matters. The queue is not emptied between them, and earlier patches
    // still show after the agenda is written anew: the last row expects the name «Videollamada»
    // although kAgendaDeAna says Control. For the same reason h1 is changed before it is removed,
    // and v1 likewise.
    const Caso casos[] = {
        {"the reminder off",
         [](AgendaRemoteDataSource& f) { return f.guardarRecordatorio(std::nullopt); }, "PUT",
         "/api/admin/agenda/recordatorio", j(R"({"horas":null})"), "El recordatorio de las citas",
         false,
         [](const Json& a, const std::string&) {
             // The value has two names: horas in the request and recordatorioHoras in the stored
             // agenda. Turning it off writes null over the stored 24.
             EXPECT_TRUE(a["data"]["recordatorioHoras"].is_null());
         }},
        {"the notice off",
         [](AgendaRemoteDataSource& f) {
             // The call passes just the id p1, so the "Ana" in the description has to come from
             // the stored agenda.
             return f.guardarAjustes(QStringLiteral("p1"), std::nullopt);
         },
         "PUT", "/api/admin/agenda/profesionales/p1", j(R"({"avisoMin":null})"),
         "Los ajustes de Ana", false,
         [this](const Json& a, const std::string&) {
             EXPECT_TRUE(profesional(a)["avisoMin"].is_null());
         }},
        {"the consultation, instructions untouched",
         [](AgendaRemoteDataSource& f) {
             // The final flag decides, not the text: "Ayunas" is passed with false, so it must
             // reach neither the body nor the stored consultation.
             return f.guardarConsulta(QStringLiteral("p1"), 40, 2000, t("Ayunas"), false);
         },
         "PUT", "/api/admin/agenda/profesionales/p1/consulta",
         j(R"({"duracionMin":40,"precioCents":2000})"), "La consulta de Ana", false,
         [this](const Json& a, const std::string&) {
             EXPECT_EQ(profesional(a)["consulta"], j(R"({"duracionMin":40,"precioCents":2000})"));
         }},
        {"the consultation, instructions cleared",
         [](AgendaRemoteDataSource& f) {
             // With the flag true and no text, indicaciones goes out as an explicit null. The
             // presence of the key is what tells clearing from leaving untouched.
             return f.guardarConsulta(QStringLiteral("p1"), 30, 0, std::nullopt, true);
         },
         "PUT", "/api/admin/agenda/profesionales/p1/consulta",
         j(R"({"duracionMin":30,"precioCents":0,"indicaciones":null})"), "La consulta de Ana",
         false,
         [this](const Json& a, const std::string&) {
             EXPECT_EQ(profesional(a)["consulta"],
                       j(R"({"duracionMin":30,"precioCents":0,"indicaciones":null})"));
         }},
        {"a range without venue",
         [](AgendaRemoteDataSource& f) {
             // The arguments run start, weekday, end, professional, venue. Three of them are plain
             // strings, so swapping two would still compile; the expected body is what pins the
             // order down.
             return f.anadirTramo(QStringLiteral("09:00"), 1, QStringLiteral("13:00"),
                                  QStringLiteral("p1"), std::nullopt);
         },
         "POST", "/api/admin/agenda/horarios",
         j(R"({"profesionalId":"p1","diaSemana":1,"desde":"09:00","hasta":"13:00"})"),
         "Nuevo horario: lunes de 09:00 a 13:00", true,
         [this](const Json& a, const std::string& id) {
             const Json& nuevo = profesional(a)["horarios"].back();
             EXPECT_EQ(nuevo["id"], id);
             // The request leaves sedeId out, yet the patched range must hold it as null. Asking
             // contains first makes an absent key fail the check before it is read.
             EXPECT_TRUE(nuevo.contains("sedeId") && nuevo["sedeId"].is_null());
             EXPECT_EQ(nuevo["desde"], "09:00");
         }},
        {"a range at a venue, on a Sunday",
         [](AgendaRemoteDataSource& f) {
             // Sunday is day 0, so the weekday has to be treated as a value and not as "none
             // given". This row also shows sedeId joining the body once there is a venue.
             return f.anadirTramo(QStringLiteral("10:00"), 0, QStringLiteral("12:00"),
                                  QStringLiteral("p1"), t("s2"));
         },
         "POST", "/api/admin/agenda/horarios",
         j(R"({"profesionalId":"p1","diaSemana":0,"desde":"10:00","hasta":"12:00",
              "sedeId":"s2"})"),
         "Nuevo horario: domingo de 10:00 a 12:00", true,
         [this](const Json& a, const std::string&) {
             EXPECT_EQ(profesional(a)["horarios"].back()["sedeId"], "s2");
         }},
        {"a range changed without venue",
         [](AgendaRemoteDataSource& f) {
             // No venue here means "not changed": sedeId is left out of the body, and the patch
             // replaces the two times while the stored s1 stays.
             return f.cambiarTramo(QStringLiteral("09:30"), QStringLiteral("12:30"),
                                   QStringLiteral("h1"), std::nullopt);
         },
         "PUT", "/api/admin/agenda/horarios/h1", j(R"({"desde":"09:30","hasta":"12:30"})"),
         "Cambio de horario: de 09:30 a 12:30", false,
         [this](const Json& a, const std::string&) {
             const Json& h1 = profesional(a)["horarios"][0];
             EXPECT_EQ(h1["desde"], "09:30");
             EXPECT_EQ(h1["sedeId"], "s1") << "se queda en su sede";
         }},
        {"a range removed",
         [](AgendaRemoteDataSource& f) { return f.quitarTramo(QStringLiteral("h1")); }, "DELETE",
         "/api/admin/agenda/horarios/h1", Json(), "Quitar un horario", false,
         [this](const Json& a, const std::string&) {
             // Searches the list by id instead of expecting it empty, since ranges added by
             // earlier rows may still be in it.
             for (const Json& h : profesional(a)["horarios"]) {
                 EXPECT_NE(h["id"], "h1");
             }
         }},
        {"a type created without instructions or link",
         [](AgendaRemoteDataSource& f) {
             ServicioDeConsulta nuevo = servicioPorVideollamada();
             // A planted id that must not be used: the body sent at once has no id, and the queued
             // one carries a fresh UUID under _id.
             nuevo.id = QStringLiteral("no se lee");
             return f.crearServicio(QStringLiteral("p1"), nuevo);
         },
         "POST", "/api/admin/servicios",
         j(R"({"profesionalId":"p1","nombre":"Videollamada","duracionMin":45,"precioCents":2500,
              "indicaciones":null,"modalidad":"virtual","enlaceVirtual":null})"),
         "Nuevo servicio: «Videollamada»", true,
         [this](const Json& a, const std::string& id) {
             const Json& nuevo = profesional(a)["servicios"].back();
             EXPECT_EQ(nuevo["id"], id);
             // The owner travels in the body to say where the type belongs. In the stored agenda
             // the type already sits under its professional, so the patch must not copy that
             // member.
             EXPECT_FALSE(nuevo.contains("profesionalId"));
             EXPECT_TRUE(nuevo["enlaceVirtual"].is_null());
         }},
        {"a type changed",
         [](AgendaRemoteDataSource& f) { return f.cambiarServicio(servicioPorVideollamada()); }, "PUT",
         "/api/admin/servicios/v1",
         j(R"({"nombre":"Videollamada","duracionMin":45,"precioCents":2500,
              "indicaciones":null,"modalidad":"virtual","enlaceVirtual":null})"),
         "Cambio en el servicio «Videollamada»", false,
         [this](const Json& a, const std::string&) {
             // The stored v1 had no modalidad at all, so the patch has to add members as well as
             // replace the ones already there.
             EXPECT_EQ(profesional(a)["servicios"][0]["modalidad"], "virtual");
         }},
        // Queued behind the change above, whose patch the stored copy already shows.
        {"a type removed, named from the stored copy",
         [](AgendaRemoteDataSource& f) { return f.quitarServicio(QStringLiteral("v1")); }, "DELETE",
         "/api/admin/servicios/v1", Json(), "Quitar el servicio «Videollamada»", false,
         [this](const Json& a, const std::string&) {
             for (const Json& s : profesional(a)["servicios"]) {
                 EXPECT_NE(s["id"], "v1");
             }
         }},
    };

    // At once.
    for (const char* metodo : {"PUT", "POST", "DELETE"}) {
        // Registers the three methods on all seven paths, 21 handlers, so a write with the wrong
        // verb would still be answered. What catches it is the lookup by method and path in the
        // loop below.
        for (const char* ruta :
             {"/api/admin/agenda/recordatorio", "/api/admin/agenda/profesionales/p1",
              "/api/admin/agenda/profesionales/p1/consulta", "/api/admin/agenda/horarios",
              "/api/admin/agenda/horarios/h1", "/api/admin/servicios", "/api/admin/servicios/v1"}) {
            e.server.on(metodo, ruta, Respuesta{.body = R"({"data":{}})"});
        }
    }
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        guardar(kAgendaGuardada, kAgendaDeAna);
        esperar(c.escribir(fuente));
        const std::optional<Peticion> enviada = ultima(c.metodo, c.ruta);
        ASSERT_TRUE(enviada);
        // A DELETE row has a null cuerpo, and then the sent body is not parsed: empty text is not
        // valid JSON and would throw.
        EXPECT_EQ(c.cuerpo.is_null() ? Json() : Json::parse(enviada->body), c.cuerpo);
        // The client id under _id belongs to the queued form of a creation; a write sent at once
        // must not carry it.
        EXPECT_FALSE(enviada->body.find("_id") != std::string::npos);
        EXPECT_TRUE(cola().empty());
        EXPECT_EQ(guardado(kAgendaGuardada), j(kAgendaDeAna)) << "lo enviado no se parchea";
    }

    // Without a server.
    e.server.bajar();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        guardar(kAgendaGuardada, kAgendaDeAna);
        // Operations pile up from row to row in this half, so each row counts from the size it
        // found.
        const std::size_t antes = cola().size();
        esperar(c.escribir(fuente));
        const std::vector<OperacionGuardada> enCola = cola();
        // Has to stop the row on failure, because back() on an empty vector is undefined. The
        // vector is a named local so that op can refer into it.
        ASSERT_EQ(enCola.size(), antes + 1);
        const OperacionGuardada& op = enCola.back();
        EXPECT_EQ(op.descripcion, QString::fromUtf8(c.descripcion));
        EXPECT_EQ(op.ruta, QString::fromLatin1(c.ruta));
        // value(0) gives an empty string when the list is empty, so a missing key shows as a
        // failed comparison and not as an access out of range.
        EXPECT_EQ(op.refrescar.value(0), kAgendaGuardada);
        Json cuerpo = c.cuerpo.is_null() ? Json() : cuerpoEncolado(op);
        std::string id;
        if (c.conId) {
            // A missing _id reads as empty text and fails the UUID check. Once checked it is
            // erased, so the rest of the body can be compared exactly. Rows without conId skip
            // this, and a stray _id would break their equality.
            id = cuerpo.value("_id", "");
            EXPECT_TRUE(esUuidVersion4(id)) << id;
            cuerpo.erase("_id");
        }
        EXPECT_EQ(cuerpo, c.cuerpo);
        // The id taken from the queued body is passed on, so that a creation row can check that
        // the stored record carries the same one.
        c.guardada(guardado(kAgendaGuardada), id);
    }
}

// Follows what the patch does with instructions already stored. With the flag false "Ven en
// ayunas." survives a price change to 2500; with it true the new text replaces it, or null does
// when there is none. Luis has no stored consultation and gets just the two numbers, with no
// indicaciones key.
TEST_F(AgendaAjustesTest, AQueuedConsultationKeepsTheStoredInstructionsItDoesNotTouch) {
    const char* const conIndicaciones = R"({"data":{"profesionales":[
        {"id":"p1","nombre":"Ana","consulta":{"duracionMin":30,"precioCents":0,
         "indicaciones":"Ven en ayunas."}},
        {"id":"p2","nombre":"Luis"}]}})";
    struct Caso {
        const char* nombre;
        const char* profesional;
        std::optional<QString> indicaciones;
        bool tocar;
        const char* consulta;
    };
    const Caso casos[] = {
        {"a price change", "p1", std::nullopt, false,
         R"({"duracionMin":30,"precioCents":2500,"indicaciones":"Ven en ayunas."})"},
        {"new instructions", "p1", t("Trae tus exámenes."), true,
         R"({"duracionMin":30,"precioCents":2500,"indicaciones":"Trae tus exámenes."})"},
        {"instructions emptied", "p1", std::nullopt, true,
         R"({"duracionMin":30,"precioCents":2500,"indicaciones":null})"},
        {"stored without a consultation", "p2", std::nullopt, false,
         R"({"duracionMin":30,"precioCents":2500})"},
    };
    e.server.bajar();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        guardar(kAgendaGuardada, conIndicaciones);
        esperar(fuente.guardarConsulta(QString::fromLatin1(c.profesional), 30, 2500,
                                       c.indicaciones, c.tocar));
        const Json agenda = guardado(kAgendaGuardada);
        for (const Json& p : agenda["data"]["profesionales"]) {
            if (p["id"] == c.profesional) {
                EXPECT_EQ(p["consulta"], j(c.consulta));
                // The pending mark is expected on the professional, beside the consultation and
                // not inside it. The default of false turns a missing mark into a failed check.
                EXPECT_EQ(p.value("pendiente", false), true);
            }
        }
    }
}

// The name in a description comes from the stored agenda. Without one the write is still queued,
// and the name is left empty: «» for the type, and a trailing space after "de" for the settings.
TEST_F(AgendaAjustesTest, ATypeRemovedWithNothingStoredHasNoName) {
    e.server.bajar();
    esperar(fuente.quitarServicio(QStringLiteral("v9")));
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, QStringLiteral("Quitar el servicio «»"));
    esperar(fuente.guardarAjustes(QStringLiteral("p9"), 10));
    EXPECT_EQ(cola()[1].descripcion, QStringLiteral("Los ajustes de "));
}

// Ids are percent-encoded before they join the path. Unencoded, the slash in "h/1?x" would add a
// segment and the question mark would start a query; encoded, the id becomes h%2F1%3Fx. The dots
// of "a/.." stay as they are, harmless once the slash is %2F.
TEST_F(AgendaAjustesTest, IdsGoIntoThePathAsOneSegment) {
    e.server.on("PUT", "/api/admin/agenda/horarios/h%2F1%3Fx", Respuesta{.body = "{}"});
    e.server.on("DELETE", "/api/admin/servicios/a%2F..", Respuesta{.body = "{}"});
    e.server.on("POST", "/api/admin/agenda/profesionales/p%201/calendario",
                Respuesta{.body = "{}"});
    esperar(fuente.cambiarTramo(QStringLiteral("09:00"), QStringLiteral("10:00"),
                                QStringLiteral("h/1?x"), std::nullopt));
    esperar(fuente.quitarServicio(QStringLiteral("a/..")));
    esperar(fuente.encenderCalendario(QStringLiteral("p 1")));
    EXPECT_TRUE(ultima("PUT", "/api/admin/agenda/horarios/h%2F1%3Fx"));
    EXPECT_TRUE(ultima("DELETE", "/api/admin/servicios/a%2F.."));
    EXPECT_TRUE(ultima("POST", "/api/admin/agenda/profesionales/p%201/calendario"));
}

// The online part comes first for a reason: its last good count for p1 is the stored copy that
// answers once the server is down.
TEST_F(AgendaAjustesTest, DirectRequestsReadTheirAnswersAndNeedTheServer) {
    const std::string p1 = "/api/admin/agenda/profesionales/p1";
    struct Calendario {
        const char* respuesta;
        bool listo;
        std::optional<QString> url;
    };
    // Odd answers give "not ready" and do not throw. The text "true" does not count as true, yet
    // the address beside it is still read, so the two members are judged separately.
    for (const Calendario& c :
         {Calendario{"{}", false, std::nullopt},
          Calendario{R"({"data":"sí"})", false, std::nullopt},
          Calendario{R"({"data":{"listo":"true","calendario":"https://c/1.ics"}})", false,
                     t("https://c/1.ics")},
          Calendario{R"({"data":{"listo":true,"calendario":"https://c/1.ics"}})", true,
                     t("https://c/1.ics")}}) {
        SCOPED_TRACE(c.respuesta);
        e.server.on("POST", p1 + "/calendario", Respuesta{.body = c.respuesta});
        const AgendaRemoteDataSource::Calendario leido =
            esperar(fuente.encenderCalendario(QStringLiteral("p1")));
        EXPECT_EQ(leido.listo, c.listo);
        EXPECT_EQ(leido.url, c.url);
    }

    e.server.on("GET", p1 + "/lo-que-se-cae", Respuesta{.body = R"({"data":{"citas":"3"}})"});
    try {
        // This count is strict: "3" as text is an error with its own message, not a zero that
        // would suggest no appointments are affected.
        esperar(fuente.loQueSeCae(QStringLiteral("p1")));
        ADD_FAILURE() << "un texto no es un número";
    } catch (const ErrorDeFormato& error) {
        EXPECT_STREQ(error.what(), "No se pudo verificar cuántas citas se cancelarían.");
    }
    e.server.on("GET", p1 + "/lo-que-se-cae", Respuesta{.body = R"({"data":{"citas":2.7}})"});
    // A fraction is cut, not rounded: 2.7 reads as 2. This answer is also the one that is read
    // again offline further down.
    EXPECT_EQ(esperar(fuente.loQueSeCae(QStringLiteral("p1"))), 2);

    e.server.on("POST", p1 + "/baja", Respuesta{.body = R"({"ok":true})"});
    // An answer without data gives a summary of zeros. The sum is enough to check the three
    // counters here, provided none is negative.
    const ResumenDelBloqueo vacio = esperar(fuente.darDeBaja(QStringLiteral("p1"), 3));
    EXPECT_EQ(Json::parse(ultima("POST", p1 + "/baja")->body), j(R"({"confirmoCitas":3})"));
    EXPECT_EQ(vacio.canceladas + vacio.avisados + vacio.porLlamar, 0);
    e.server.on("POST", "/api/admin/users/para-ficha", Respuesta{.body = "{}"});
    // The spaces around the password must arrive untouched, unlike a name or a search text, which
    // the data source trims.
    esperar(fuente.darCuentaDeMedico(QStringLiteral("p1"), QStringLiteral("ana@x.ec"),
                                     QStringLiteral(" clave1 ")));
    EXPECT_EQ(Json::parse(ultima("POST", "/api/admin/users/para-ficha")->body),
              j(R"({"profesionalId":"p1","email":"ana@x.ec","password":" clave1 "})"));

    e.server.bajar();
    EXPECT_EQ(esperar(fuente.loQueSeCae(QStringLiteral("p1"))), 2) << "de la copia guardada";
    struct Directa {
        const char* nombre;
        std::function<QCoro::Task<void>()> llamar;
    };
    const Directa directas[] = {
        {"apagarCalendario",
         [&] {
             return fuente.apagarCalendario(QStringLiteral("p1"));
         }},
        {"encenderCalendario",
         [&]() -> QCoro::Task<void> {
             // The wrapper drops the result so that calls with different return types fit one
             // signature. It is a coroutine whose captures live in the lambda, so the lambda has
             // to outlive the task; directas holds it until the test ends.
             const auto r = co_await fuente.encenderCalendario(QStringLiteral("p1"));
             Q_UNUSED(r);
         }},
        {"darCuentaDeMedico",
         [&] {
             return fuente.darCuentaDeMedico(QStringLiteral("p1"), QStringLiteral("a@x.ec"),
                                             QStringLiteral("clave123"));
         }},
        {"darDeBaja",
         [&]() -> QCoro::Task<void> {
             const auto r = co_await fuente.darDeBaja(QStringLiteral("p1"), 0);
             Q_UNUSED(r);
         }},
    };
    for (const Directa& d : directas) {
        try {
            esperar(d.llamar());
            ADD_FAILURE() << d.nombre << " no falló";
        } catch (const ApiException& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(kSinConexion)) << d.nombre;
        }
    }
    // Nothing was ever read for p2, so there is no copy to fall back on and the same call that
    // worked for p1 throws.
    EXPECT_THROW(esperar(fuente.loQueSeCae(QStringLiteral("p2"))), ApiException)
        << "sin copia guardada";
    EXPECT_TRUE(cola().empty());
}

}  // namespace
