// The agenda's entities and data source against the loopback server, with the real offline
// store.
#include "data/datasources/agenda_remote_datasource.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shows which members forgive a wrong type and which throw. The rules differ from one entity to
// another, so a shared reading helper cannot be swapped without checking these cases. The fixed
// instant keeps the entities that take a current time independent of the real clock.
TEST(AgendaEntities, TolerantReadsAndTheStrictRules) {
    const QDateTime ahora = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

    // A null activo counts as active, and just an explicit false turns it off. The missing
    // consultation falls back to 30 minutes at no price.
    const ProfesionalAgenda sinNada = ProfesionalAgenda::fromJson(j(R"({"activo":null})"));
    EXPECT_EQ(sinNada.consulta.duracionMin, 30);
    EXPECT_EQ(sinNada.consulta.enDolares(), QStringLiteral("0,00"));
    EXPECT_TRUE(sinNada.activo);
    EXPECT_FALSE(ProfesionalAgenda::fromJson(j(R"({"activo":false})")).activo);
    EXPECT_FALSE(ProfesionalAgenda::fromJson(j(R"({"tieneCuenta":"true"})")).tieneCuenta);
    // A number with a fraction is cut, 7.9 to 7, while a number written as text is not parsed and
    // gives 0.
    EXPECT_EQ(ProfesionalAgenda::fromJson(j(R"({"separacionMin":7.9})")).separacionMin, 7);
    EXPECT_EQ(ProfesionalAgenda::fromJson(j(R"({"separacionMin":"10"})")).separacionMin, 0);
    // Cents become text with a decimal comma and two digits: 2500 gives 25,00, and 5 gives 0,05,
    // where the padding zero matters.
    EXPECT_EQ(ConsultaDe::fromJson(j(R"({"precioCents":2500})")).enDolares(),
              QStringLiteral("25,00"));
    EXPECT_EQ(ConsultaDe::fromJson(j(R"({"precioCents":5})")).enDolares(), QStringLiteral("0,05"));
    EXPECT_EQ(ConsultaDe::fromJson(j(R"({"indicaciones":"Ven en ayunas."})")).indicaciones,
              t("Ven en ayunas."));
    // Text made of spaces reads as no instructions, the same as a missing member, so callers have
    // one empty case to handle.
    EXPECT_FALSE(ConsultaDe::fromJson(j(R"({"indicaciones":"  "})")).indicaciones);
    EXPECT_FALSE(sinNada.consulta.indicaciones);
    // The ranges are out of order on purpose. delDia(2) has to pick the two of day 2 and sort them
    // by start, so 09:00 comes before the 15:00 listed first.
    const ProfesionalAgenda conHorario =
        ProfesionalAgenda::fromJson(j(R"({"especialidades":["Pediatría","Nutrición"],"horarios":[
              {"diaSemana":2,"desde":"15:00"},{"diaSemana":1,"desde":"08:00"},
              {"diaSemana":2,"desde":"09:00"}]})"));
    EXPECT_EQ(conHorario.especialidadesEnLinea(), QStringLiteral("Pediatría · Nutrición"));
    ASSERT_EQ(conHorario.delDia(2).size(), 2u);
    EXPECT_EQ(conHorario.delDia(2)[0].desde, QStringLiteral("09:00"));

    EXPECT_FALSE(ServicioDeConsulta::fromJson(j(R"({"indicaciones":"   "})")).indicaciones);
    // Blank text is forgiven but another type is not: a number or a list in these optional texts
    // throws.
    EXPECT_THROW(ServicioDeConsulta::fromJson(j(R"({"indicaciones":5})")), ErrorDeFormato);
    EXPECT_THROW(ServicioDeConsulta::fromJson(j(R"({"enlaceVirtual":[]})")), ErrorDeFormato);
    // The comparison is case-sensitive: "Virtual" is not recognised and falls back to presencial.
    EXPECT_EQ(ServicioDeConsulta::fromJson(j(R"({"modalidad":"Virtual"})")).modalidad,
              QStringLiteral("presencial"));

    // Without a professional the id and name are empty, but the appointments are still read. An
    // empty videollamada and a null pagina both mean there is none.
    const DiaDeAgenda sinProfesional =
        DiaDeAgenda::fromJson(j(R"({"citas":[{"id":"c1","videollamada":"","pagina":null}]})"));
    EXPECT_EQ(sinProfesional.id, QString());
    EXPECT_EQ(sinProfesional.nombre, QString());
    ASSERT_EQ(sinProfesional.citas.size(), 1u);
    EXPECT_FALSE(sinProfesional.citas[0].videollamada);
    EXPECT_FALSE(sinProfesional.citas[0].pagina);
    EXPECT_THROW(CitaDelDia::fromJson(j(R"({"videollamada":5})")), ErrorDeFormato);
    // Inside a page the number is strict about its type yet lenient about fractions: "7" as text
    // throws, 7.8 becomes 7.
    EXPECT_THROW(CitaDelDia::fromJson(j(R"({"pagina":{"numero":"7"}})")), ErrorDeFormato);
    EXPECT_EQ(CitaDelDia::fromJson(j(R"({"pagina":{"numero":7.8}})")).pagina->numero, 7);

    // In the list of weekdays the text "2" is dropped and 3.5 is cut to 3. In the counts a text
    // value keeps its date with 0; the default of -1 would reveal a date that had been left out.
    const MesDeAgenda mes = MesDeAgenda::fromJson(
        j(R"({"diasQueAtiende":[1,"2",3.5],"citasPorDia":{"2025-03-04":2,"2025-03-05":"3"}})"));
    EXPECT_EQ(mes.diasQueAtiende, (std::vector<int>{1, 3}));
    EXPECT_EQ(mes.citasPorDia.value(QStringLiteral("2025-03-04")), 2);
    EXPECT_EQ(mes.citasPorDia.value(QStringLiteral("2025-03-05"), -1), 0);

    // These counters work the other way round from separacionMin: the text "3" is parsed to 3, and
    // the fraction 2.5 gives 0 instead of being cut.
    const FichaDelPaciente ficha = FichaDelPaciente::fromJson(
        j(R"({"resumen":{"vino":"3","noVino":2.5},"proxima":{"cuando":"mañana 10:00"}})"), ahora);
    EXPECT_EQ(ficha.vino, 3);
    EXPECT_EQ(ficha.noVino, 0);
    EXPECT_EQ(ficha.proxima, QStringLiteral("mañana 10:00"));
    EXPECT_FALSE(FichaDelPaciente::fromJson(j("{}"), ahora).proxima);

    const VisitaDelHistorial falto = VisitaDelHistorial::fromJson(j(R"({"estado":"no_vino"})"));
    EXPECT_TRUE(falto.falto());
    EXPECT_FALSE(falto.vino());
    // The totals of the history are strict, so the text "3" that the patient's file accepts throws
    // here.
    EXPECT_THROW(ResumenDelHistorial::fromJson(j(R"({"cumplidas":"3"})")), ErrorDeFormato);

    // A missing end falls back to the given current time, in local time. The start is compared in
    // UTC, so the result does not depend on the time zone of the machine.
    const CitaSiguiente siguiente =
        CitaSiguiente::fromJson(j(R"({"inicio":"2025-03-04T14:30:00Z"})"), ahora);
    EXPECT_EQ(siguiente.fin, ahora.toLocalTime());
    EXPECT_EQ(siguiente.inicio.toUTC(), QDateTime(QDate(2025, 3, 4), QTime(14, 30), Qt::UTC));

    // Coordinates are accepted as text or as numbers, "-0.18" and -78.5 alike. The number 1 is not
    // a true principal, and a missing zone becomes America/Guayaquil.
    const Sede sede = Sede::fromJson(j(R"({"latitud":"-0.18","longitud":-78.5,"principal":1})"));
    EXPECT_EQ(sede.zonaHoraria, QStringLiteral("America/Guayaquil"));
    EXPECT_DOUBLE_EQ(*sede.latitud, -0.18);
    EXPECT_FALSE(sede.principal);

    struct CasoDeResumen {
        const char* json;
        qint64 canceladas, avisados, porLlamar;
    };
    // The second row packs in the odd cases: 1.9 is cut to 1, "1" as text gives 0, and
    // hayQueLlamar as an object in place of a list counts nobody.
    const CasoDeResumen resumenes[] = {
        {R"({"canceladas":2,"avisados":0,"hayQueLlamar":[{"id":"c1"},{"id":"c2"}]})", 2, 0, 2},
        {R"({"canceladas":1.9,"avisados":"1","hayQueLlamar":{"id":"c1"}})", 1, 0, 0},
        {R"({"canceladas":null,"hayQueLlamar":[]})", 0, 0, 0},
        {"{}", 0, 0, 0},
    };
    for (const CasoDeResumen& c : resumenes) {
        SCOPED_TRACE(c.json);
        const ResumenDelBloqueo r = ResumenDelBloqueo::fromJson(j(c.json));
        EXPECT_EQ(r.canceladas, c.canceladas);
        EXPECT_EQ(r.avisados, c.avisados);
        EXPECT_EQ(r.porLlamar, c.porLlamar);
    }
}

// Unreadable input is returned or defaulted, not thrown. Adding minutes wraps at midnight: 23:40
// is minute 1420, plus 30 is 1450, less the 1440 of a day is 10, so 00:10. A bare "9" is taken as
// nine o'clock.
TEST(AgendaTexts, DatesAndTimesOfTheDescriptions) {
    EXPECT_EQ(AgendaRemoteDataSource::fechaLegible(QStringLiteral("2025-03-04")),
              QStringLiteral("martes 4 de marzo"));
    EXPECT_EQ(AgendaRemoteDataSource::fechaLegible(QStringLiteral("mañana")),
              QStringLiteral("mañana"));
    EXPECT_EQ(AgendaRemoteDataSource::sumarMinutos(QStringLiteral("23:40"), 30),
              QStringLiteral("00:10"));
    EXPECT_EQ(AgendaRemoteDataSource::sumarMinutos(QStringLiteral("09:30"), 45),
              QStringLiteral("10:15"));
    EXPECT_EQ(AgendaRemoteDataSource::sumarMinutos(QStringLiteral("9"), 5),
              QStringLiteral("09:05"));
    // The month has no leading zero because this key has to equal the one under which the month's
    // answer is stored; "mes=03" would point at another entry. A date that cannot be read gives
    // zeros.
    EXPECT_EQ(AgendaRemoteDataSource::claveDeMesDe(QStringLiteral("2025-03-04")),
              QStringLiteral("/api/admin/agenda/mes?anio=2025&mes=3"));
    EXPECT_EQ(AgendaRemoteDataSource::claveDeMesDe(QStringLiteral("x")),
              QStringLiteral("/api/admin/agenda/mes?anio=0&mes=0"));
}

// The guardado and ultima declared here hide the inherited ones of the same name. Tests that need
// the lookup by method and path therefore write ConUsuario::ultima in full.
class AgendaDataSourceTest : public ConUsuario {
protected:
    // Returns an optional, so a key with nothing stored can be told apart from a stored document.
    std::optional<Json> guardado(const QString& clave) {
        return esperar(e.api.leerGuardado(clave));
    }

    // Searches from the newest request back, by path alone. The list is copied into a member so
    // that the pointer outlives the call; the next call replaces that copy and leaves earlier
    // pointers dangling. With no match the result is null.
    const Peticion* ultima(const std::string& path) {
        peticiones_ = e.server.peticiones();
        for (auto it = peticiones_.rbegin(); it != peticiones_.rend(); ++it) {
            if (it->path == path) {
                return &*it;
            }
        }
        return nullptr;
    }

    // A stored Tuesday, 4 March 2025, of one professional, and its month.
    void guardarDiaYMes() {
        // The free slots are picked for the bookings to come: 09:15 to 10:15 surround one of 45
        // minutes, and 23:30 and 23:45 lie either side of one at 23:40. The month's count of 1
        // matches the single appointment c0.
        esperar(e.api.guardarComo(
            QStringLiteral("/api/admin/agenda/dia"), Json{{"fecha", "2025-03-04"}},
            j(R"({"data":{"agenda":[{"profesional":{"id":"p1","nombre":"Dra. Vera"},
                  "citas":[{"id":"c0","desde":"08:00","hasta":"08:30","paciente":"Luis"}],
                  "libres":["09:15","09:30","09:45","10:00","10:15","23:30","23:45"]}]}})")));
        esperar(e.api.guardarComo(QStringLiteral("/api/admin/agenda/mes"),
                                  Json{{"anio", 2025}, {"mes", 3}},
                                  j(R"({"data":{"citasPorDia":{"2025-03-04":1}}})")));
    }

    // The contact is three spaces, so a booking made with this helper also tests that a blank
    // contact is left out of the body.
    AgendaRemoteDataSource::NuevaCita cita(const char* hora, qint64 minutos,
                                           const char* profesional = "p1") {
        return {.profesionalId = QString::fromLatin1(profesional),
                .fecha = QStringLiteral("2025-03-04"),
                .hora = QString::fromLatin1(hora),
                .duracionMin = minutos,
                .paciente = QStringLiteral("Ana"),
                .contacto = QStringLiteral("   ")};
    }

    AgendaRemoteDataSource fuente{e.api, e.reloj};

private:
    std::vector<Peticion> peticiones_;
};

// Besides the queries, this covers answers of unexpected shape: bare lists, wrong elements and
// envelopes that are not objects mostly read as empty, while a total of the wrong type throws.
TEST_F(AgendaDataSourceTest, ReadsSendTheirQueriesAndAreStoredUnderTheirKeys) {
    e.server.on("GET", "/api/admin/agenda/mes",
                Respuesta{.body = R"({"data":{"citasPorDia":{"2025-03-04":2}}})"});
    EXPECT_EQ(esperar(fuente.mes(2025, 3)).citasPorDia.value(QStringLiteral("2025-03-04")), 2);
    EXPECT_EQ(ultima("/api/admin/agenda/mes")->query, "anio=2025&mes=3");
    EXPECT_TRUE(guardado(QStringLiteral("/api/admin/agenda/mes?anio=2025&mes=3")));

    e.server.on("GET", "/api/admin/agenda/dia",
                Respuesta{.body = R"({"data":{"agenda":[{"profesional":{"id":"p1"}},3]}})"});
    // The 3 in the list is not an object and is skipped, so one day remains and the read does not
    // fail.
    EXPECT_EQ(esperar(fuente.dia(QStringLiteral("2025-03-04"))).size(), 1u);
    EXPECT_TRUE(guardado(QStringLiteral("/api/admin/agenda/dia?fecha=2025-03-04")));
    EXPECT_EQ(AgendaRemoteDataSource::claveDeDia(QStringLiteral("2025-03-04")),
              QStringLiteral("/api/admin/agenda/dia?fecha=2025-03-04"));

    e.server.on("GET", "/api/admin/pacientes", Respuesta{.body = R"([{"id":"x1"},"no"])"});
    // A search of spaces sends no query at all, and " Ana " is trimmed before it is sent. The text
    // "no" among the patients is skipped.
    EXPECT_EQ(esperar(fuente.pacientes(QStringLiteral("  "))).size(), 1u);
    EXPECT_EQ(ultima("/api/admin/pacientes")->query, "");
    esperar(fuente.pacientes(QStringLiteral(" Ana ")));
    EXPECT_EQ(ultima("/api/admin/pacientes")->query, "buscar=Ana");
    e.server.on("GET", "/api/admin/agenda/contactos", Respuesta{.body = "[]"});
    // Unlike the patients' search, this one sends buscar even when it is empty.
    esperar(fuente.conocidos(QStringLiteral("  ")));
    EXPECT_EQ(ultima("/api/admin/agenda/contactos")->query, "buscar=");

    // Bare lists, and the envelopes that are not objects.
    e.server.on("GET", "/api/admin/agenda/bloqueos",
                Respuesta{.body = R"([{"id":"b1","desde":"2025-03-04","hasta":"2025-03-04"}])"});
    const std::vector<DiaBloqueado> bloqueos = esperar(fuente.bloqueos());
    ASSERT_EQ(bloqueos.size(), 1u);
    EXPECT_TRUE(bloqueos[0].unSoloDia());
    e.server.on("GET", "/api/admin/agenda/zonas",
                Respuesta{.body = R"({"data":["America/Guayaquil","Pacific/Galapagos"]})"});
    EXPECT_EQ(esperar(fuente.zonas()), (QStringList{QStringLiteral("America/Guayaquil"),
                                                    QStringLiteral("Pacific/Galapagos")}));
    e.server.on("GET", "/api/admin/agenda", Respuesta{.body = R"({"data":[{"id":"p1"}]})"});
    // Here data is a list where an object is expected. The result is an empty agenda without a
    // reminder, not an error.
    const AgendaListada listada = esperar(fuente.listar());
    EXPECT_TRUE(listada.profesionales.empty());
    EXPECT_FALSE(listada.recordatorioHoras);
    e.server.on("GET", "/api/admin/agenda/siguientes", Respuesta{.body = "{}"});
    const CitasSiguientes siguientes = esperar(fuente.siguientes());
    // With no data in the answer the current time is taken from the injected clock, which keeps
    // the check exact.
    EXPECT_EQ(siguientes.ahora, e.reloj.ahora().toLocalTime());
    EXPECT_TRUE(siguientes.citas.empty());

    e.server.on("GET", "/api/admin/agenda/historial",
                Respuesta{.body = R"({"data":[{"id":"v1","estado":"cumplida"}]})"});
    // The blank search is left out of the query, while filter and page are sent. Without meta the
    // totals are 0 and there are no more pages.
    const PaginaDelHistorial pagina =
        esperar(fuente.historial(QStringLiteral("   "), QStringLiteral("todas"), 2));
    EXPECT_EQ(ultima("/api/admin/agenda/historial")->query, "estado=todas&pagina=2");
    ASSERT_EQ(pagina.visitas.size(), 1u);
    EXPECT_TRUE(pagina.visitas[0].vino());
    EXPECT_EQ(pagina.resumen.cumplidas, 0);
    EXPECT_FALSE(pagina.hayMas);

    // A strict rule broken is not the server's failure.
    e.server.on("GET", "/api/admin/agenda/historial",
                Respuesta{.body = R"({"data":[],"meta":{"totales":{"canceladas":"2"}}})"});
    // The caller gets the format error itself and not an ApiException, so a malformed answer does
    // not look like a lost connection.
    EXPECT_THROW(esperar(fuente.historial(std::nullopt, QStringLiteral("todas"), 1)),
                 ErrorDeFormato);
}

// Three bookings are queued one after another, and the reads in between are answered from the
// stored copies with the patches applied. The counts build on each other, so the order of the
// bookings matters.
TEST_F(AgendaDataSourceTest, ABookingAndACancellationOfflineShowInTheStoredDayAndMonth) {
    guardarDiaYMes();
    e.server.bajar();

    const CitaApuntada apuntada = esperar(fuente.apuntarCita(cita("09:30", 45)));
    EXPECT_TRUE(apuntada.enCola);
    ASSERT_TRUE(apuntada.id);
    std::vector<DiaDeAgenda> dia = esperar(fuente.dia(QStringLiteral("2025-03-04")));
    ASSERT_EQ(dia.size(), 1u);
    ASSERT_EQ(dia[0].citas.size(), 2u);
    // Refers into dia, which is assigned again further down; it must not be used after that.
    const CitaDelDia& nueva = dia[0].citas[1];
    EXPECT_EQ(nueva.id, *apuntada.id);
    EXPECT_EQ(nueva.desde, QStringLiteral("09:30"));
    EXPECT_EQ(nueva.hasta, QStringLiteral("10:15"));
    EXPECT_TRUE(nueva.pendiente);
    // The slots from 09:30 up to but not including 10:15 disappear: 09:30, 09:45 and 10:00. The
    // slot at 10:15 stays because the end of a booking is free again.
    EXPECT_EQ(dia[0].libres, (QStringList{QStringLiteral("09:15"), QStringLiteral("10:15"),
                                          QStringLiteral("23:30"), QStringLiteral("23:45")}));
    EXPECT_EQ(esperar(fuente.mes(2025, 3)).citasPorDia.value(QStringLiteral("2025-03-04")), 2);

    // One that ends past midnight takes the rest of the day.
    esperar(fuente.apuntarCita(cita("23:40", 30)));
    dia = esperar(fuente.dia(QStringLiteral("2025-03-04")));
    EXPECT_EQ(dia[0].citas.back().hasta, QStringLiteral("00:10"));
    // The end, 00:10, sorts before the start, 23:40, so a plain comparison of times would remove
    // nothing. 23:45 must go, and 23:30 stays because it begins before the booking.
    EXPECT_EQ(dia[0].libres, (QStringList{QStringLiteral("09:15"), QStringLiteral("10:15"),
                                          QStringLiteral("23:30")}));

    // A professional the stored day does not hold: only the month counts it.
    esperar(fuente.apuntarCita(cita("11:00", 30, "p9")));
    // The day still shows three appointments, c0 and the first two bookings. The month goes from
    // its stored 1 to 4, as it counts the booking for p9 too.
    EXPECT_EQ(esperar(fuente.dia(QStringLiteral("2025-03-04")))[0].citas.size(), 3u);
    EXPECT_EQ(esperar(fuente.mes(2025, 3)).citasPorDia.value(QStringLiteral("2025-03-04")), 4);

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Cita de Ana, martes 4 de marzo a las 09:30"));
    const Json cuerpo = Json::parse(enCola[0].cuerpo->toStdString());
    EXPECT_FALSE(cuerpo.contains("contacto")) << "un contacto en blanco no se manda";
    EXPECT_FALSE(cuerpo.contains("conversationId"));
    // The id returned to the caller, the one shown in the patched day and the one in the queued
    // body are the same, so the later upload refers to the appointment already on screen.
    EXPECT_EQ(cuerpo["id"], apuntada.id->toStdString());
}

// Taking the count from 1 to 0 must remove the date's entry, not leave a 0, hence the check with
// contains.
TEST_F(AgendaDataSourceTest, CancellingTheOnlyAppointmentDropsTheDayFromTheMonth) {
    guardarDiaYMes();
    e.server.bajar();
    EXPECT_TRUE(esperar(fuente.cancelarCita(QStringLiteral("c0"), QStringLiteral("2025-03-04"),
                                            QStringLiteral("09:30"), QStringLiteral("Ana"))));
    EXPECT_TRUE(esperar(fuente.dia(QStringLiteral("2025-03-04")))[0].citas.empty());
    EXPECT_FALSE(esperar(fuente.mes(2025, 3)).citasPorDia.contains(QStringLiteral("2025-03-04")));
    ASSERT_EQ(cola().size(), 1u);
    // The name and time come from the arguments, not from the stored appointment: c0 is Luis at
    // 08:00, yet the text says Ana at 09:30. The removal itself goes by id.
    EXPECT_EQ(cola()[0].descripcion,
              QStringLiteral("Cancelar la cita de Ana, martes 4 de marzo, a las 09:30"));
}

TEST_F(AgendaDataSourceTest, PatientsAndVenuesMadeOfflineShowAtOnce) {
    e.server.bajar();
    // The id is made on the client, and 36 characters is the length of a UUID with its hyphens. It
    // is used right away to open the file of the new patient.
    const QString id = esperar(fuente.crearPaciente(QStringLiteral("Ana Vera"),
                                                    QStringLiteral("1710034065"), std::nullopt));
    ASSERT_EQ(id.size(), 36);
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Ficha de Ana Vera (cédula 1710034065)"));
    std::vector<std::pair<QString, QString>> parches;
    // Reduces each patch to its key and type so that the whole list, order included, can be
    // compared in one go.
    for (const ParcheGuardado& p : enCola[0].parches) {
        parches.emplace_back(p.clave, p.tipo);
    }
    const QString alta = QStringLiteral("pacientes.lista.alta");
    EXPECT_EQ(
        parches,
        (std::vector<std::pair<QString, QString>>{
            {QStringLiteral("/api/admin/pacientes"), alta},
            {QStringLiteral("/api/admin/pacientes?todos=1"), alta},
            {QStringLiteral("/api/admin/agenda/contactos?todos=1"), alta},
            {QStringLiteral("/api/admin/pacientes/") + id, QStringLiteral("respuesta.nueva")}}));
    // This file was never fetched. It can be opened because the respuesta.nueva patch supplies an
    // answer where none was stored.
    const FichaDelPaciente ficha = esperar(fuente.fichaDelPaciente(id));
    EXPECT_EQ(ficha.nombre, QStringLiteral("Ana Vera"));
    EXPECT_TRUE(ficha.citas.empty());
    EXPECT_EQ(ficha.vino, 0);

    // With no venues stored, the first one created becomes the main one and gets the default zone.
    const Sede primera = esperar(
        fuente.crearSede(QStringLiteral("Matriz"), std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(primera.principal);
    EXPECT_EQ(primera.zonaHoraria, QStringLiteral("America/Guayaquil"));
    // A later copy whose first venue is in the islands: the next one takes that zone.
    esperar(e.api.guardarComo(QStringLiteral("/api/admin/sedes"), std::nullopt,
                              j(R"({"data":[{"id":"s1","nombre":"Isla",
                                    "zonaHoraria":"Pacific/Galapagos"}]})")));
    // Now a venue is already stored, so the new one is not the main one and takes its zone,
    // Pacific/Galapagos, from the first in the list.
    const Sede segunda = esperar(
        fuente.crearSede(QStringLiteral("Sucursal"), std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(segunda.principal);
    EXPECT_EQ(segunda.zonaHoraria, QStringLiteral("Pacific/Galapagos"));
    const auto sedes = esperar(fuente.sedes());
    // The copy just written holds s1 alone, yet three venues come back: the queued Matriz has to
    // show on top of a copy stored after it was made, followed by Sucursal.
    ASSERT_EQ(sedes.size(), 3u);
    EXPECT_EQ(sedes[2].nombre, QStringLiteral("Sucursal"));
    // Index 2 because the patient and Matriz were queued before it. The id returned to the caller
    // must be the one that waits in the body.
    EXPECT_EQ(Json::parse(cola()[2].cuerpo->toStdString())["_id"], segunda.id.toStdString());

    // What needs the server fails and queues nothing.
    const std::size_t antes = cola().size();
    struct Caso {
        const char* nombre;
        std::function<QCoro::Task<void>()> llamar;
    };
    const Caso casos[] = {
        {"crearProfesional",
         [&]() -> QCoro::Task<void> {
             // The result is thrown away so that three calls with different return types share one
             // signature.
             const Json r = co_await fuente.crearProfesional(QStringLiteral("Dr. Paz"), {});
             Q_UNUSED(r);
         }},
        {"chatDeWhatsApp",
         [&]() -> QCoro::Task<void> {
             const QString r = co_await fuente.chatDeWhatsApp(id);
             Q_UNUSED(r);
         }},
        {"puntoDeUnEnlace",
         [&]() -> QCoro::Task<void> {
             const auto r = co_await fuente.puntoDeUnEnlace(QStringLiteral("https://maps.app/x"));
             Q_UNUSED(r);
         }},
    };
    for (const Caso& caso : casos) {
        try {
            esperar(caso.llamar());
            ADD_FAILURE() << caso.nombre << " no falló";
        } catch (const ApiException& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(kSinConexion)) << caso.nombre;
        }
    }
    // A failure must leave no trace in the queue; otherwise the request would go out later
    // although the user was told it failed.
    EXPECT_EQ(cola().size(), antes);
}

// The same venue is stored in two places, inside the agenda and in the list of venues, so a change
// has to patch both or the two screens would disagree.
TEST_F(AgendaDataSourceTest, FileAndVenueChangesOfflinePatchBothStoredLists) {
    esperar(e.api.guardarComo(
        QStringLiteral("/api/admin/agenda"), std::nullopt,
        j(R"({"data":{"profesionales":[{"id":"p1","nombre":"Vera","updatedAt":"t1"}],
              "sedes":[{"id":"s1","nombre":"Matriz"}]}})")));
    esperar(e.api.guardarComo(
        QStringLiteral("/api/admin/sedes"), std::nullopt,
        j(R"({"data":[{"id":"s1","nombre":"Matriz","direccion":"Av. Amazonas","tramos":4}]})")));
    e.server.bajar();

    // The spaces around the name must be gone both from the patched agenda and from the
    // description.
    esperar(fuente.guardarFicha(QStringLiteral("p1"), QStringLiteral("  Dra. Vera "),
                                {QStringLiteral("Pediatría")}));
    const Sede cambiada =
        esperar(fuente.cambiarSede(QStringLiteral("s1"), QStringLiteral("Centro"), std::nullopt,
                                   -0.18, -78.5, QStringLiteral("Pacific/Galapagos")));
    EXPECT_EQ(cambiada.nombre, QStringLiteral("Centro"));
    // The change replaces the whole venue: an address that is not given clears the stored "Av.
    // Amazonas" instead of keeping it.
    EXPECT_FALSE(cambiada.direccion) << "el cuerpo manda la dirección vacía";
    EXPECT_EQ(cambiada.zonaHoraria, QStringLiteral("Pacific/Galapagos"));
    const AgendaListada agenda = esperar(fuente.listar());
    ASSERT_EQ(agenda.profesionales.size(), 1u);
    EXPECT_EQ(agenda.profesionales[0].nombre, QStringLiteral("Dra. Vera"));
    EXPECT_EQ(agenda.profesionales[0].especialidades, QStringList{QStringLiteral("Pediatría")});
    ASSERT_EQ(agenda.sedes.size(), 1u);
    EXPECT_EQ(agenda.sedes[0].zonaHoraria, QStringLiteral("Pacific/Galapagos"));

    esperar(fuente.quitarSede(QStringLiteral("s1")));
    EXPECT_TRUE(esperar(fuente.sedes()).empty());
    EXPECT_TRUE(esperar(fuente.listar()).sedes.empty());
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("La ficha de Dra. Vera"));
    // The queued body carries in _base the updatedAt of the stored record, "t1", the state the
    // edit started from.
    EXPECT_EQ(Json::parse(enCola[0].cuerpo->toStdString())["_base"], "t1");
    EXPECT_EQ(enCola[1].descripcion, QStringLiteral("Cambio en la sede «Centro»"));
    // The removal is named after the venue as already changed: Centro, not the Matriz written at
    // the start.
    EXPECT_EQ(enCola[2].descripcion, QStringLiteral("Quitar la sede «Centro»"));
}

// Three steps that depend on their order: a mark sent at once, two history pages read online so
// that they are stored, and then marks made offline against those pages.
TEST_F(AgendaDataSourceTest, AttendanceGoesAtOnceOrShowsInTheStoredHistoryPagesOfAllVisits) {
    e.server.on("PATCH", "/api/admin/agenda/citas/v%2F1/asistencia",
                Respuesta{.body = R"({"data":{}})"});
    // The previous state and the name are not sent: the body is just vino. They serve the queued
    // form, for moving the totals and for the description.
    esperar(fuente.marcarAsistencia(QStringLiteral("v/1"), QStringLiteral("reservada"),
                                    QStringLiteral("Ana"), true));
    const Peticion* enviada = ultima("/api/admin/agenda/citas/v%2F1/asistencia");
    ASSERT_NE(enviada, nullptr);
    EXPECT_EQ(enviada->method, "PATCH");
    EXPECT_EQ(Json::parse(enviada->body), j(R"({"vino":true})"));
    EXPECT_TRUE(cola().empty());

    // Pages read online are stored: the first of all visits, and one of a filter.
    e.server.on("GET", "/api/admin/agenda/historial", [](const Peticion& p) {
        return Respuesta{.body = p.query == "estado=todas&pagina=1"
                                     ? R"({"data":[{"id":"v1","paciente":"Ana","estado":"cumplida"},
                                          {"id":"v2","estado":"reservada"}],
                                          "meta":{"hayMas":true,"totales":
                                          {"cumplidas":4,"no_vinieron":1,"sin_marcar":2}}})"
                                     : R"({"data":[{"id":"v1","estado":"cumplida"}],
                                          "meta":{"totales":{"cumplidas":4}}})"};
    });
    const QString todas = QStringLiteral("todas");
    const QString vinieron = QStringLiteral("cumplida");
    // These reads are made for their side effect: they fill the stored copies and so have to run
    // before the server goes down.
    esperar(fuente.historial(std::nullopt, todas, 1));
    esperar(fuente.historial(std::nullopt, vinieron, 1));
    e.server.bajar();

    struct Caso {
        const char* nombre;
        const char* id;
        std::optional<QString> antes;
        std::optional<QString> paciente;
        bool vino;
        const char* descripcion;
        // Of v1 and v2 on the stored first page, and its totals afterwards.
        const char* estados[2];
        qint64 cumplidas, noVinieron, sinMarcar;
    };
    // The rows add up, starting from totals of 4, 1 and 2. The first moves v1 from came to missed:
    // 3, 2, 2. The second moves v2 from unmarked to came: 4, 2, 1. The third marks an unknown
    // visit without a previous state and changes neither page nor totals.
    const Caso casos[] = {
        {"de vino a no vino",
         "v1",
         t("cumplida"),
         t("Ana"),
         false,
         "Marcar que Ana no vino",
         {"no_vino", "reservada"},
         3,
         2,
         2},
        {"sin apuntar a vino, sin nombre",
         "v2",
         t("reservada"),
         std::nullopt,
         true,
         "Marcar que vino",
         {"no_vino", "cumplida"},
         4,
         2,
         1},
        {"una que ya no está en la página",
         "v9",
         std::nullopt,
         std::nullopt,
         false,
         "Marcar que no vino",
         {"no_vino", "cumplida"},
         4,
         2,
         1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        esperar(fuente.marcarAsistencia(QString::fromLatin1(c.id), c.antes, c.paciente, c.vino));
        const PaginaDelHistorial pagina = esperar(fuente.historial(std::nullopt, todas, 1));
        ASSERT_EQ(pagina.visitas.size(), 2u);
        EXPECT_EQ(pagina.visitas[0].estado, QString::fromLatin1(c.estados[0]));
        EXPECT_EQ(pagina.visitas[1].estado, QString::fromLatin1(c.estados[1]));
        EXPECT_EQ(pagina.resumen.cumplidas, c.cumplidas);
        EXPECT_EQ(pagina.resumen.noVinieron, c.noVinieron);
        EXPECT_EQ(pagina.resumen.sinMarcar, c.sinMarcar);
        EXPECT_TRUE(pagina.hayMas);
        EXPECT_EQ(cola().back().descripcion, QString::fromUtf8(c.descripcion));
        EXPECT_EQ(cuerpoEncolado(cola().back()), Json({{"vino", c.vino}}));
    }
    const PaginaDelHistorial filtrada = esperar(fuente.historial(std::nullopt, vinieron, 1));
    // v1 was marked as missed, yet in the filtered page it keeps its old state, because the
    // patches are made just for the pages of all visits.
    EXPECT_EQ(filtrada.visitas[0].estado, vinieron) << "otro filtro espera a la subida";

    const OperacionGuardada primera = cola().front();
    QStringList claves;
    // Patches are prepared for pages 1 to 5 although just the first is stored here; the client
    // does not need to know which page holds the visit.
    for (int n = 1; n <= 5; ++n) {
        claves << QStringLiteral("/api/admin/agenda/historial?estado=todas&pagina=%1").arg(n);
    }
    QStringList parcheadas;
    for (const ParcheGuardado& p : primera.parches) {
        parcheadas << p.clave;
        EXPECT_EQ(p.tipo, QStringLiteral("historial.asistencia"));
        EXPECT_EQ(p.datos, j(R"({"id":"v1","estado":"no_vino","antes":"cumplida"})"));
    }
    EXPECT_EQ(parcheadas, claves);
    EXPECT_EQ(primera.refrescar, claves);
    // An unknown previous state is kept in the patch as null, which is why that mark lowers no
    // counter.
    EXPECT_EQ(cola()[2].parches[0].datos["antes"], nullptr);
}

// The totals are repeated on every page, so a mark has to move them on pages that do not hold the
// visit too, or paging through the history would show contradictory numbers.
TEST_F(AgendaDataSourceTest, AQueuedMarkMovesTheTotalsOfEveryStoredPageOfAllVisits) {
    const QString historial = QStringLiteral("/api/admin/agenda/historial");
    // Only number 3 holds the visit v7; the others hold one that must stay as it is.
    const auto pagina = [](int n, const char* totales) {
        const std::string visita = n == 3 ? R"({"id":"v7","paciente":"Ana","estado":"cumplida"})"
                                          : R"({"id":"otra","estado":"cumplida"})";
        return Json::parse(R"({"data":[)" + visita + R"(],"meta":{"totales":)" + totales + "}}");
    };
    for (int n = 1; n <= 5; ++n) {
        // Page 5 is the edge case: its count of came is already 0 and it has no no_vinieron
        // member.
        esperar(e.api.guardarComo(historial, Json{{"estado", "todas"}, {"pagina", n}},
                                  pagina(n, n == 5 ? R"({"cumplidas":0})"
                                                   : R"({"cumplidas":4,"no_vinieron":1})")));
    }
    // Passing 3 puts v7 on this page as well, so its unchanged state shows that the filter, not
    // the absence of the visit, keeps the patch away.
    esperar(e.api.guardarComo(historial, Json{{"estado", "sin_marcar"}, {"pagina", 1}},
                              pagina(3, R"({"cumplidas":4})")));
    e.server.bajar();
    esperar(fuente.marcarAsistencia(QStringLiteral("v7"), QStringLiteral("cumplida"),
                                    QStringLiteral("Ana"), false));

    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const Json guardada =
            guardado(ApiClient::claveDe(historial, Json{{"estado", "todas"}, {"pagina", n}}))
                .value_or(Json());
        const Json& visita = guardada["data"][0];
        EXPECT_EQ(visita["estado"], n == 3 ? "no_vino" : "cumplida");
        // The pending mark goes on the visit that changed; a page that had just its totals moved
        // shows no visit as pending.
        EXPECT_EQ(visita.contains("pendiente"), n == 3);
        // A counter already at 0 is never lowered.
        EXPECT_EQ(guardada["meta"]["totales"],
                  n == 5 ? j(R"({"cumplidas":0,"no_vinieron":1})")
                         : j(R"({"cumplidas":3,"no_vinieron":2})"));
    }
    const Json otroFiltro =
        guardado(ApiClient::claveDe(historial, Json{{"estado", "sin_marcar"}, {"pagina", 1}}))
            .value_or(Json());
    EXPECT_EQ(otroFiltro["data"][0]["estado"], "cumplida");
    EXPECT_EQ(otroFiltro["meta"]["totales"]["cumplidas"], 4);
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, QStringLiteral("Marcar que Ana no vino"));
    EXPECT_EQ(cuerpoEncolado(cola()[0]), j(R"({"vino":false})"));
}

TEST_F(AgendaDataSourceTest, APointNeedsBothNumbersAndIdsGoAsOneSegment) {
    e.server.on("POST", "/api/admin/agenda/sede/desde-enlace",
                Respuesta{.body = R"({"data":{"latitud":"-0.18"}})"});
    // With a latitude and no longitude there is no point at all; half a point is not passed on.
    // The link is trimmed before it is sent.
    EXPECT_FALSE(esperar(fuente.puntoDeUnEnlace(QStringLiteral(" https://maps.app/x "))));
    EXPECT_EQ(Json::parse(ultima("/api/admin/agenda/sede/desde-enlace")->body)["enlace"],
              "https://maps.app/x");
    e.server.on("POST", "/api/admin/agenda/sede/desde-enlace",
                Respuesta{.body = R"({"data":{"latitud":"-0.18","longitud":-78.5}})"});
    const std::optional<PuntoEnElMapa> punto =
        esperar(fuente.puntoDeUnEnlace(QStringLiteral("https://maps.app/x")));
    // Stops the test before the dereference below, which is undefined on an empty optional. The
    // latitude is text here and the longitude a number, and both are accepted.
    ASSERT_TRUE(punto);
    EXPECT_DOUBLE_EQ(punto->longitud, -78.5);

    e.server.on("GET", "/api/admin/pacientes/a%2Fb",
                Respuesta{.body = R"({"data":{"nombre":"X"}})"});
    EXPECT_EQ(esperar(fuente.fichaDelPaciente(QStringLiteral("a/b"))).nombre, QStringLiteral("X"));
}

// Blocking days can cancel appointments, and the answer says how many patients are left to call.
// These requests therefore fail without a server instead of waiting in the queue.
TEST_F(AgendaDataSourceTest, DaysOffGoAtOnceWithTheirMembersInOrderAndAreNeverQueued) {
    e.server.on("POST", "/api/admin/agenda/bloqueos",
                Respuesta{.body = R"({"data":{"canceladas":2,"avisados":1,)"
                                  R"("hayQueLlamar":[{"id":"c1"}]}})"});
    const ResumenDelBloqueo resumen =
        esperar(fuente.bloquear(3, QStringLiteral("2025-03-03"), QStringLiteral("2025-03-05"),
                                QStringLiteral("  Vacaciones "), QStringLiteral("p/1")));
    EXPECT_EQ(resumen.canceladas, 2);
    EXPECT_EQ(resumen.porLlamar, 1);
    // Compared as raw text, since comparing parsed objects would not show the order of the
    // members. The reason is trimmed, and the id p/1 stays unescaped because it travels in the
    // body and not in the path.
    EXPECT_EQ(ConUsuario::ultima("POST", "/api/admin/agenda/bloqueos")->body,
              R"({"profesionalId":"p/1","desde":"2025-03-03","hasta":"2025-03-05",)"
              R"("motivo":"Vacaciones","confirmoCitas":3})");

    e.server.on("POST", "/api/admin/agenda/bloqueos", Respuesta{.body = R"({"data":[1]})"});
    const ResumenDelBloqueo vacio =
        esperar(fuente.bloquear(std::nullopt, QStringLiteral("2025-03-07"),
                                QStringLiteral("2025-03-07"), QStringLiteral("   "), std::nullopt));
    EXPECT_EQ(vacio.canceladas, 0);
    // The absent members are treated differently: no professional is sent as an explicit null,
    // while a blank reason and a missing confirmation are left out.
    EXPECT_EQ(ConUsuario::ultima("POST", "/api/admin/agenda/bloqueos")->body,
              R"({"profesionalId":null,"desde":"2025-03-07","hasta":"2025-03-07"})");

    e.server.on("DELETE", "/api/admin/agenda/bloqueos/b%2F1", Respuesta{.body = "{}"});
    esperar(fuente.quitarBloqueo(QStringLiteral("b/1")));
    EXPECT_TRUE(ConUsuario::ultima("DELETE", "/api/admin/agenda/bloqueos/b%2F1"));

    e.server.bajar();
    // The error has to reach the caller, and the final check of the queue shows that neither
    // request was kept for later.
    EXPECT_THROW(esperar(fuente.bloquear(std::nullopt, QStringLiteral("2025-03-07"),
                                         QStringLiteral("2025-03-07"), QString(), std::nullopt)),
                 ApiException);
    EXPECT_THROW(esperar(fuente.quitarBloqueo(QStringLiteral("b1"))), ApiException);
    EXPECT_TRUE(cola().empty());
}

TEST_F(AgendaDataSourceTest, APhonedPatientLeavesTheStoredListOnceQueued) {
    e.server.on("POST", "/api/admin/agenda/citas/c%2F1/avisado", Respuesta{.body = "{}"});
    esperar(fuente.marcarAvisado(QStringLiteral("c/1"), QStringLiteral("Ana")));
    const std::optional<Peticion> enviada =
        ConUsuario::ultima("POST", "/api/admin/agenda/citas/c%2F1/avisado");
    ASSERT_TRUE(enviada);
    // The request has no body at all, not even an empty object; the id in the path says
    // everything.
    EXPECT_EQ(enviada->body, "");
    EXPECT_TRUE(cola().empty());

    // c1 is listed twice, so the patch has to remove all the entries with that id and not stop at
    // the first.
    guardar(QStringLiteral("/api/admin/agenda/sin-avisar"),
            R"({"data":[{"id":"c1","paciente":"Ana"},{"id":"c2","paciente":"Luis"},)"
            R"({"id":"c1","paciente":"Ana"}]})");
    e.server.bajar();
    esperar(fuente.marcarAvisado(QStringLiteral("c1"), QStringLiteral("Ana")));
    // An id that is not in the list is queued all the same and leaves the list unchanged. Without
    // a name the description ends before "a".
    esperar(fuente.marcarAvisado(QStringLiteral("c9"), std::nullopt));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 2u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Marcar que ya se le avisó a Ana"));
    EXPECT_EQ(enCola[0].ruta, QStringLiteral("/api/admin/agenda/citas/c1/avisado"));
    EXPECT_EQ(enCola[0].refrescar, QStringList{QStringLiteral("/api/admin/agenda/sin-avisar")});
    EXPECT_EQ(enCola[1].descripcion, QStringLiteral("Marcar que ya se le avisó"));
    // Compares the whole stored document, so both copies of c1 must be gone and Luis must stay
    // exactly as he was, with no pending mark.
    EXPECT_EQ(guardado(QStringLiteral("/api/admin/agenda/sin-avisar")),
              std::optional(j(R"({"data":[{"id":"c2","paciente":"Luis"}]})")));
}

}  // namespace
