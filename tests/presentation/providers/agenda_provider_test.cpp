// The agenda holder against the loopback server and the encrypted offline copy: the month and
// day loads with their request counters, the calendar's opening, the marks, and bookings and
// cancellations online and queued.
#include "presentation/providers/agenda_provider.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr const char* kDia = "/api/admin/agenda/dia";
constexpr const char* kMes = "/api/admin/agenda/mes";

// Builds a day with one professional, one booking from 08:00 to 08:30 and two free slots. The name
// goes into the JSON unescaped, so it must not contain quotes or backslashes.
std::string diaCon(const char* paciente) {
    return std::string(R"({"data":{"agenda":[{"profesional":{"id":"p1","nombre":"Dra. Vera"},)") +
           R"("citas":[{"id":"c0","desde":"08:00","hasta":"08:30","paciente":")" + paciente +
           R"("}],"libres":["09:00","09:30"]}]}})";
}

// For "2025-03-04" and 1 this gives {"data":{"citasPorDia":{"2025-03-04":1}}}, a month with a
// single counted day.
std::string mesCon(const char* dia, int citas) {
    return std::string(R"({"data":{"citasPorDia":{")") + dia + "\":" + std::to_string(citas) +
           "}}}";
}

// Fixes the clock in March 2025 and serves a default answer for the day, the month, the blocks and
// the pending notices, so each test replaces only the routes it is about.
class AgendaProviderTest : public ConUsuario {
protected:
    // This runs after the members are constructed, so the holder already exists by now. That is
    // why the clock is set in a member initializer and not here.
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kDia, Respuesta{.body = diaCon("Luis")});
        e.server.on("GET", kMes, Respuesta{.body = mesCon("2025-03-04", 1)});
        e.server.on("GET", "/api/admin/agenda/bloqueos",
                    Respuesta{.body = R"({"data":[{"id":"b1","desde":"2025-03-10",)"
                                      R"("hasta":"2025-03-12"}]})"});
        e.server.on("GET", "/api/admin/agenda/sin-avisar", Respuesta{.body = R"({"data":[]})"});
    }

    // Only GET requests count. That matters for the blocks, where the same path also takes the
    // POST that creates one.
    std::size_t pedidas(const char* ruta) const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.method == "GET" && p.path == ruta;
        }
        return n;
    }

    // Tuesday 4 March 2025 at 15:00 UTC, before the holder reads the time.
    bool enMarzo_ = (e.reloj.setNow(QDateTime(QDate(2025, 3, 4), QTime(15, 0), Qt::UTC)), true);
    // The order of the members is part of the setup: first the clock, then the source, then the
    // holder that is built from both.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
};

// Checks the month and day taken from the clock at construction, and that moving by months carries
// into the year in both directions.
TEST_F(AgendaProviderTest, StartsOnTheCurrentMonthAndDayAndMovesMonthsAcrossYears) {
    EXPECT_EQ(agenda.mesVisible(), QDate(2025, 3, 1));
    EXPECT_EQ(AgendaProvider::clave(agenda.diaElegido().date()), QStringLiteral("2025-03-04"));
    EXPECT_EQ(agenda.estado(), LoadState::idle);

    // The holder already built keeps its March month, so a second one is created after the clock
    // moves to January.
    e.reloj.setNow(QDateTime(QDate(2025, 1, 15), QTime(15, 0), Qt::UTC));
    AgendaProvider enero{fuente, e.reloj};
    esperar(enero.cambiarMes(-1));
    // One month back from January 2025 is December 2024, and the request below must carry the new
    // year as well.
    EXPECT_EQ(enero.mesVisible(), QDate(2024, 12, 1));
    EXPECT_EQ(ultimaPeticion(e.server, [](const Peticion& p) { return p.path == kMes; })->query,
              "anio=2024&mes=12");
    esperar(enero.cambiarMes(1));
    esperar(enero.cambiarMes(12));
    // From December 2024, one month forward gives January 2025 and twelve more give January 2026.
    EXPECT_EQ(enero.mesVisible(), QDate(2026, 1, 1));
}

// Two month changes overlap here and the replies arrive in the opposite order. The later request
// must win whatever the order, and a change of zero months must act as a reload that keeps what is
// shown.
TEST_F(AgendaProviderTest, OnlyTheNewestMonthCountsAndZeroKeepsTheOverviewWhileItReloads) {
    e.server.on("GET", kMes, [](const Peticion& p) {
        // April is answered after 300 ms and May at once, so the reply to the older request
        // arrives last.
        const bool abril = p.query == "anio=2025&mes=4";
        return Respuesta{.body = mesCon(abril ? "2025-04-01" : "2025-05-01", abril ? 7 : 9),
                         .delay = abril ? 300ms : 0ms};
    });
    // Both tasks start before either is awaited: from March, the first asks for April and the
    // second for May.
    QCoro::Task<void> primero = agenda.cambiarMes(1);
    QCoro::Task<void> segundo = agenda.cambiarMes(1);
    esperar(segundo);
    // Waiting for the older request too is what makes its late reply arrive before the checks;
    // otherwise they would pass without testing it.
    esperar(primero);
    EXPECT_EQ(agenda.mesVisible(), QDate(2025, 5, 1));
    EXPECT_EQ(agenda.resumenDelMes().citasPorDia.value(QStringLiteral("2025-05-01")), 9);
    EXPECT_FALSE(agenda.resumenDelMes().citasPorDia.contains(QStringLiteral("2025-04-01")))
        << "la respuesta tardía del mes anterior no cuenta";

    // The count changes from 9 to 10 and the reply is delayed, so the old value seen during the
    // reload can be told from the new one after it.
    e.server.on("GET", kMes, Respuesta{.body = mesCon("2025-05-01", 10), .delay = 200ms});
    QCoro::Task<void> recarga = agenda.cambiarMes(0);
    EXPECT_EQ(agenda.resumenDelMes().citasPorDia.value(QStringLiteral("2025-05-01")), 9)
        << "con 0 el resumen sigue mientras recarga";
    esperar(recarga);
    EXPECT_EQ(agenda.resumenDelMes().citasPorDia.value(QStringLiteral("2025-05-01")), 10);
    EXPECT_FALSE(agenda.errorDelMes());

    e.server.on("GET", kMes, Respuesta{.status = 500});
    esperar(agenda.cambiarMes(0));
    EXPECT_EQ(agenda.errorDelMes(), QStringLiteral("No se pudo actualizar el mes. Reintenta."));
    // The failed reload sets the error but keeps the last good count of 10.
    EXPECT_EQ(agenda.resumenDelMes().citasPorDia.value(QStringLiteral("2025-05-01")), 10);
}

// Reopening the same day keeps its rows while it loads, whereas opening another clears them, so
// one day's bookings are never shown under another date. A failure on the same day leaves the rows
// as they were.
TEST_F(AgendaProviderTest, OpeningADayEmptiesAnotherDayAtOnceAndAFailureKeepsTheRows) {
    esperar(agenda.abrirDia(agenda.diaElegido()));
    ASSERT_EQ(agenda.dia().size(), 1u);

    e.server.on("GET", kDia, Respuesta{.body = diaCon("Ana"), .delay = 200ms});
    // One hour later is still the same date, so only the date decides whether the rows are
    // cleared, not the exact time.
    QCoro::Task<void> mismo = agenda.abrirDia(agenda.diaElegido().addSecs(3600));
    EXPECT_TRUE(agenda.cargandoDia());
    EXPECT_EQ(agenda.dia().size(), 1u) << "el mismo día sigue a la vista";
    esperar(mismo);
    EXPECT_EQ(agenda.dia()[0].citas[0].paciente, QStringLiteral("Ana"));

    QCoro::Task<void> otro = agenda.abrirDia(agenda.diaElegido().addDays(1));
    // Checked before the task is awaited: the rows go as soon as the day changes, not when the
    // reply comes.
    EXPECT_TRUE(agenda.dia().empty()) << "otro día se vacía al instante";
    EXPECT_TRUE(agenda.cargandoDia());
    esperar(otro);
    EXPECT_EQ(ultimaPeticion(e.server, [](const Peticion& p) { return p.path == kDia; })->query,
              "fecha=2025-03-05");

    e.server.on("GET", kDia, Respuesta{.status = 500});
    // Opens the day already chosen, because a change of day would empty the rows and leave nothing
    // for the failure to keep.
    esperar(agenda.abrirDia(agenda.diaElegido()));
    EXPECT_EQ(agenda.errorDelDia(),
              QStringLiteral("No se pudo actualizar este día. Reintenta antes de apuntar citas."));
    EXPECT_EQ(agenda.dia().size(), 1u) << "las citas de antes se quedan";
    EXPECT_FALSE(agenda.cargandoDia());

    e.server.on("GET", kDia, Respuesta{.body = diaCon("Rosa")});
    esperar(agenda.abrirDia(agenda.diaElegido()));
    // A good load clears the earlier error as well as replacing the rows.
    EXPECT_FALSE(agenda.errorDelDia());
    EXPECT_EQ(agenda.dia()[0].citas[0].paciente, QStringLiteral("Rosa"));
}

// Opening the calendar again does nothing while the last day load was good, unless true is passed.
// After a failed day, opening it asks for everything again.
TEST_F(AgendaProviderTest, TheCalendarOpensOnceAfterAGoodDayAndAgainAfterAFailedOne) {
    esperar(agenda.abrirCalendario());
    EXPECT_EQ(pedidas(kDia), 1u);
    EXPECT_EQ(pedidas(kMes), 1u);
    EXPECT_EQ(agenda.bloqueos().size(), 1u);

    esperar(agenda.abrirCalendario());
    // The total is still that of the first opening, so the second call sent no request for the
    // day.
    EXPECT_EQ(pedidas(kDia), 1u) << "ya estaba abierto";

    esperar(agenda.abrirCalendario(true));
    EXPECT_EQ(pedidas(kDia), 2u);

    e.server.on("GET", kDia, Respuesta{.status = 500});
    e.server.on("GET", "/api/admin/agenda/bloqueos", Respuesta{.status = 500});
    // This failure is what makes the next opening count as needed, though the calendar had already
    // been opened.
    esperar(agenda.abrirDia(agenda.diaElegido()));
    ASSERT_TRUE(agenda.errorDelDia());
    // Forgets the requests so far, so each count below starts from zero; the replaced answers stay
    // in place and the day and the blocks go on failing.
    e.server.limpiar();
    esperar(agenda.abrirCalendario());
    for (const char* ruta :
         {kDia, kMes, "/api/admin/agenda/bloqueos", "/api/admin/agenda/sin-avisar"}) {
        EXPECT_EQ(pedidas(ruta), 1u) << ruta;
    }
    // The block list was loaded with one entry before its route began to fail, and that entry must
    // remain.
    EXPECT_EQ(agenda.bloqueos().size(), 1u) << "un fallo de los bloqueos deja los de antes";
}

// Marking is a toggle, so a second call on the same day undoes the first, and the holder is in
// marking mode only while some day is marked.
TEST_F(AgendaProviderTest, MarkingTwiceLeavesTheDaysAsTheyWere) {
    agenda.alternarMarca(QStringLiteral("2025-03-10"));
    agenda.alternarMarca(QStringLiteral("2025-03-07"));
    EXPECT_TRUE(agenda.marcando());
    // The list follows the order of marking, not the calendar: the 10th comes before the 7th.
    EXPECT_EQ(agenda.diasMarcados(),
              (QStringList{QStringLiteral("2025-03-10"), QStringLiteral("2025-03-07")}));
    agenda.alternarMarca(QStringLiteral("2025-03-10"));
    agenda.alternarMarca(QStringLiteral("2025-03-07"));
    EXPECT_FALSE(agenda.marcando());

    int avisos = 0;
    QObject::connect(&agenda, &SessionNotifier::changed, [&avisos] { ++avisos; });
    agenda.limpiarMarcas();
    EXPECT_EQ(avisos, 0) << "sin marcas no hay nada que avisar";
    agenda.alternarMarca(QStringLiteral("2025-03-10"));
    agenda.limpiarMarcas();
    EXPECT_FALSE(agenda.marcando());
    // One notice for marking and one for clearing; the earlier clear, with nothing marked, added
    // none.
    EXPECT_EQ(avisos, 2);
}

// Having professionals is not enough for hayHorario: one of them needs a time range. A later load
// that is refused sets the error but leaves the lists already loaded.
TEST_F(AgendaProviderTest, HoursExistOnlyWithARange) {
    e.server.on("GET", "/api/admin/agenda",
                Respuesta{.body = R"({"data":{"profesionales":[{"id":"p1","nombre":"Vera"}]}})"});
    esperar(agenda.load());
    ASSERT_EQ(agenda.profesionales().size(), 1u);
    EXPECT_FALSE(agenda.hayHorario());
    e.server.on("GET", "/api/admin/agenda",
                Respuesta{.body = R"({"data":{"profesionales":[{"id":"p1","nombre":"Vera",)"
                                  R"("horarios":[{"id":"h1","diaSemana":2,"desde":"08:00",)"
                                  R"("hasta":"12:00"}]}]}})"});
    esperar(agenda.load(false));
    EXPECT_TRUE(agenda.hayHorario());
    e.server.on("GET", "/api/admin/agenda",
                Respuesta{.status = 403, .body = R"({"message":"Sin permiso."})"});
    esperar(agenda.load());
    EXPECT_EQ(agenda.estado(), LoadState::error);
    EXPECT_EQ(agenda.error(), QStringLiteral("Sin permiso."));
    EXPECT_TRUE(agenda.hayHorario()) << "las listas de antes se quedan";
}

// Takes a booking through acceptance and refusal online, then a cancellation with the server down.
// The opening load matters because it leaves the copy of the day that the offline cancellation
// changes.
TEST_F(AgendaProviderTest, BookingAndCancellingOnlineAndQueued) {
    esperar(agenda.abrirCalendario());
    e.server.on("POST", "/api/admin/agenda/citas", Respuesta{.body = R"({"data":{"id":"c9"}})"});
    const AgendaProvider::NuevaCita cita{.fecha = QDate(2025, 3, 4),
                                         .hora = QStringLiteral("09:00"),
                                         .profesionalId = QStringLiteral("p1"),
                                         .paciente = QStringLiteral("Ana"),
                                         .duracionMin = 30};
    EXPECT_EQ(esperar(agenda.apuntarCita(cita)), std::nullopt);
    EXPECT_FALSE(agenda.enCola());
    EXPECT_FALSE(agenda.guardando());
    // One read from opening the calendar and one from the reload after the booking.
    EXPECT_EQ(pedidas(kDia), 2u) << "el día se recarga";

    e.server.on("POST", "/api/admin/agenda/citas",
                Respuesta{.status = 409, .body = R"({"message":"Esa hora ya está tomada."})"});
    EXPECT_EQ(esperar(agenda.apuntarCita(cita)), QStringLiteral("Esa hora ya está tomada."));
    EXPECT_FALSE(agenda.guardando());

    // From here requests cannot reach the server, so the cancellation is queued and the day comes
    // from the offline copy.
    e.server.bajar();
    EXPECT_EQ(esperar(agenda.cancelarCita(QStringLiteral("c0"), QStringLiteral("08:00"),
                                          QStringLiteral("Luis"))),
              std::nullopt);
    EXPECT_TRUE(agenda.enCola());
    ASSERT_EQ(agenda.dia().size(), 1u);
    // The professional's row stays and only its booking c0 is gone, so the patch removes the
    // booking and not the whole entry.
    EXPECT_TRUE(agenda.dia()[0].citas.empty()) << "el día guardado ya no la tiene";
    EXPECT_FALSE(agenda.errorDelDia());
    // Only the cancellation is queued: the accepted booking was already sent, and the refused one
    // is not kept for a retry.
    ASSERT_EQ(cola().size(), 1u);
}

// A refused block must leave the marks and the calendar as they were, so the user can try again.
// An accepted one clears the marks and reloads, and removing a block reloads only when the server
// agrees.
TEST_F(AgendaProviderTest, OnlyAnAcceptedRunUnmarksTheDaysAndReloadsTheCalendar) {
    constexpr const char* kBloqueos = "/api/admin/agenda/bloqueos";
    agenda.alternarMarca(QStringLiteral("2025-03-10"));
    agenda.alternarMarca(QStringLiteral("2025-03-12"));
    e.server.on("POST", kBloqueos,
                Respuesta{.status = 409, .body = R"({"message":"Hay 2 citas en esos días"})"});
    const AgendaProvider::ResultadoDelBloqueo rechazado =
        esperar(agenda.bloquear(std::nullopt, QStringLiteral("2025-03-10"),
                                QStringLiteral("2025-03-10"), QString(), std::nullopt));
    EXPECT_EQ(rechazado.error, QStringLiteral("Hay 2 citas en esos días"));
    EXPECT_FALSE(rechazado.resumen);
    // The request covered only the 10th, yet both marks survive the refusal.
    EXPECT_EQ(agenda.diasMarcados().size(), 2);
    // The calendar was never opened in this test, so the reads counted from here on come only from
    // accepted changes.
    EXPECT_EQ(pedidas(kDia), 0u);

    e.server.on("POST", kBloqueos, Respuesta{.body = R"({"data":{"canceladas":2}})"});
    const AgendaProvider::ResultadoDelBloqueo aceptado = esperar(agenda.bloquear(
        2, QStringLiteral("2025-03-10"), QStringLiteral("2025-03-10"), QString(), std::nullopt));
    EXPECT_FALSE(aceptado.error);
    ASSERT_TRUE(aceptado.resumen);
    EXPECT_EQ(aceptado.resumen->canceladas, 2);
    // The accepted range was the 10th alone, but the mark on the 12th goes too: acceptance clears
    // the whole selection.
    EXPECT_FALSE(agenda.marcando()) << "también los días de los bloques que faltan";
    EXPECT_EQ(pedidas(kDia), 1u);
    EXPECT_EQ(pedidas(kBloqueos), 1u);
    EXPECT_FALSE(agenda.guardando());

    e.server.on("DELETE", "/api/admin/agenda/bloqueos/b1", Respuesta{.body = "{}"});
    EXPECT_EQ(esperar(agenda.quitarBloqueo(QStringLiteral("b1"))), std::nullopt);
    // The second read of the blocks follows the accepted removal; the first followed the accepted
    // block.
    EXPECT_EQ(pedidas(kBloqueos), 2u);
    e.server.on("DELETE", "/api/admin/agenda/bloqueos/b1",
                Respuesta{.status = 404, .body = R"({"message":"Ya no está."})"});
    EXPECT_EQ(esperar(agenda.quitarBloqueo(QStringLiteral("b1"))), QStringLiteral("Ya no está."));
    // Still two, since the refused removal returned its message without reading the list again.
    EXPECT_EQ(pedidas(kBloqueos), 2u);
}

}  // namespace
