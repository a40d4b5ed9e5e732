// The appointment-request holder against the loopback server, its watch on a clock moved by
// hand, and its notices caught by a recorder.
#include "presentation/providers/cita_provider.h"

#include "con_sesion.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/cita_remote_datasource.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// One recorded notice. The defaulted comparison lets whole vectors be checked at once, order
// included.
struct Aviso {
    int numero;
    QString titulo;
    QString cuerpo;
    bool operator==(const Aviso&) const = default;
};

// Both expected numbers equal 2100000 plus a base-31 sum of the character codes. For "abc" that is
// 97*961 + 98*31 + 99 = 96354, giving 2196354; for "7" it is 55, giving 2100055.
TEST(CitaProviderTexts, NoticeNumbersAndWaitingTimes) {
    EXPECT_EQ(CitaProvider::numeroDeAviso(QStringLiteral("abc")), 2196354);
    EXPECT_EQ(CitaProvider::numeroDeAviso(QStringLiteral("7")), 2100055);
    // Hours are rounded down: 125 minutes gives 2 and 1439 gives 23. From 1440 on the text
    // switches to whole days, with a singular for one day and a plural for two.
    const std::pair<qint64, const char*> esperas[] = {{60, "1 hora"},
                                                      {125, "2 horas"},
                                                      {1439, "23 horas"},
                                                      {1440, "más de 1 día"},
                                                      {2880, "más de 2 días"}};
    for (const auto& [minutos, texto] : esperas) {
        EXPECT_EQ(CitaProvider::cuantoEspera(minutos), QString::fromUtf8(texto)) << minutos;
    }
}

// The list and the summary are separate endpoints, so a test can make them disagree and see which
// one the provider used.
class CitaProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        pendientes(R"([{"id":"s0","paciente":"Luis"}])", 1, 0);
        e.server.on("GET", "/api/admin/citas",
                    Respuesta{.body = R"({"data":[{"id":"s0","paciente":"Luis"}]})"});
    }

    // The requests are pasted in as raw JSON, so the argument must be a complete array. The total
    // and the age in minutes are given apart from it and need not match its length.
    void pendientes(const std::string& solicitudes, int total, int minutos) {
        e.server.on("GET", "/api/admin/citas/pendientes",
                    Respuesta{.body = R"({"data":{"solicitudes":)" + solicitudes +
                                      R"(,"pendientes":)" + std::to_string(total) +
                                      R"(,"masAntiguaMinutos":)" + std::to_string(minutos) + "}}"});
    }

    // Compares the path without its query, so list reads count under whatever filter, while the
    // summary's longer path is not mistaken for the list.
    std::size_t veces(const std::string& path) const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.method == "GET" && p.path == path;
        }
        return n;
    }
    std::size_t resumenes() const { return veces("/api/admin/citas/pendientes"); }
    std::size_t listas() const { return veces("/api/admin/citas"); }

    // One pass of the watch, awaited.
    void pasada() { esperar(provider.vigilar()); }

    // Notices about single requests and the reminder about old ones reach the same recorder; the
    // reserved number is what tells them apart.
    std::vector<Aviso> deSolicitudes() const {
        std::vector<Aviso> v;
        for (const Aviso& a : avisos) {
            if (a.numero != CitaProvider::kAvisoDeLasViejas) {
                v.push_back(a);
            }
        }
        return v;
    }
    std::vector<Aviso> recordatorios() const {
        std::vector<Aviso> v;
        for (const Aviso& a : avisos) {
            if (a.numero == CitaProvider::kAvisoDeLasViejas) {
                v.push_back(a);
            }
        }
        return v;
    }

    CitaRemoteDataSource fuente{e.api, e.reloj};
    AgendaRemoteDataSource agenda{e.api, e.reloj};
    // Must come before the provider, whose callback writes here. Members are destroyed in reverse
    // order, so the vector outlives the provider.
    std::vector<Aviso> avisos;
    // Stands in for the notification service. Its arguments arrive as body, number, title, an
    // order different from the fields of Aviso.
    CitaProvider provider{fuente, agenda, e.reloj,
                          [this](QString cuerpo, int numero, QString titulo,
                                 std::function<bool()> sigue) -> QCoro::Task<void> {
                              // The predicate says whether the notice is still wanted, and it must
                              // hold at the moment of delivery.
                              EXPECT_TRUE(sigue());
                              avisos.push_back({numero, titulo, cuerpo});
                              // Nothing is awaited here; the co_return is what makes the lambda a
                              // coroutine able to return a task.
                              co_return;
                          }};
};

TEST_F(CitaProviderTest, TheWatchAnnouncesEachNewRequestOnceUntilItLeavesAndComesBack) {
    // Setting a session key starts the watch, whose first pass only notes what is already pending.
    provider.cambiarSesion(QStringLiteral("srv:u1"));
    ASSERT_TRUE(hasta([&] { return provider.pendientes() == 1; }));
    EXPECT_TRUE(avisos.empty()) << "la primera pasada no avisa";

    // The four entries cover the naming fallbacks: s0 is already known, abc has a patient name, s2
    // has only the name from its channel, and 7 has none.
    const std::string cuatro =
        R"([{"id":"s0","paciente":"Luis"},{"id":"abc","paciente":"Ana"},
            {"id":"s2","nombreEnElCanal":"Rosa","especialidad":"Cardiología","preferencia":"mañanas"},
            {"id":"7"}])";
    pendientes(cuatro, 4, 0);
    // The pass is started by the clock and not by the test, so there is no task to await and the
    // result has to be polled.
    e.reloj.advance(CitaProvider::kCadaVigilancia);
    ASSERT_TRUE(hasta([&] { return provider.pendientes() == 4 && avisos.size() == 3; }));
    // The title takes the patient, then the channel name, then "Alguien". The body joins
    // speciality and preference, and is empty when neither was sent.
    EXPECT_EQ(deSolicitudes(),
              (std::vector<Aviso>{{2196354, QStringLiteral("Ana pide cita"), QString()},
                                  {CitaProvider::numeroDeAviso(QStringLiteral("s2")),
                                   QStringLiteral("Rosa pide cita"),
                                   QStringLiteral("Cardiología · prefiere mañanas")},
                                  {2100055, QStringLiteral("Alguien pide cita"), QString()}}));
    pasada();
    EXPECT_EQ(avisos.size(), 3u) << "mientras sigue entre las primeras no se repite";

    // Three requests leave while s0 stays. This pass must run in between, because it is what makes
    // the provider forget them.
    pendientes(R"([{"id":"s0"}])", 1, 0);
    pasada();
    pendientes(cuatro, 4, 0);
    pasada();
    // Three earlier notices plus three repeated ones. s0 never left, so it adds none.
    ASSERT_EQ(avisos.size(), 6u) << "volvieron: se avisan otra vez";

    // The same key keeps everything; none stops the watch and drops the count.
    const std::size_t antes = resumenes();
    provider.cambiarSesion(QStringLiteral("srv:u1"));
    // Gives a read that might have been scheduled the chance to run before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(resumenes(), antes);
    // Counting starts here, so the single expected notification is the one for ending the session.
    int cambios = 0;
    QObject::connect(&provider, &SessionNotifier::changed, [&] { ++cambios; });
    provider.cambiarSesion(std::nullopt);
    EXPECT_EQ(provider.pendientes(), 0);
    EXPECT_EQ(cambios, 1);
    // Three full periods pass without a read, which shows that the watch has stopped and not
    // merely that its count was reset.
    e.reloj.advance(3 * CitaProvider::kCadaVigilancia);
    QCoreApplication::processEvents();
    EXPECT_EQ(resumenes(), antes);
}

TEST_F(CitaProviderTest, OldRequestsAreRemindedAtMostHourly) {
    provider.cambiarSesion(QStringLiteral("srv:u1"));
    ASSERT_TRUE(hasta([&] { return provider.pendientes() == 1; }));
    // One minute short of the threshold; the next summary, at exactly 60, brings the reminder.
    pendientes(R"([{"id":"s0"}])", 1, 59);
    pasada();
    EXPECT_TRUE(recordatorios().empty());

    pendientes(R"([{"id":"s0"}])", 1, 60);
    pasada();
    ASSERT_EQ(recordatorios().size(), 1u);
    EXPECT_EQ(recordatorios()[0].titulo, QStringLiteral("Una petición de cita sin atender"));
    EXPECT_EQ(recordatorios()[0].cuerpo,
              QStringLiteral("La más antigua lleva 1 hora esperando una respuesta."));

    // Half an hour later: nothing; an hour after the reminder: the next one.
    pendientes(R"([{"id":"s0"}])", 3, 1440);
    // The limit runs on the injected clock: 1800 seconds after the reminder is too early, and a
    // second 1800 makes exactly the hour that is enough.
    e.reloj.setNow(e.reloj.ahora().addSecs(1800));
    pasada();
    EXPECT_EQ(recordatorios().size(), 1u);
    e.reloj.setNow(e.reloj.ahora().addSecs(1800));
    pasada();
    ASSERT_EQ(recordatorios().size(), 2u);
    // The number in the title comes from the summary's total of 3, though its list holds a single
    // request.
    EXPECT_EQ(recordatorios()[1].titulo, QStringLiteral("3 peticiones de cita sin atender"));
    EXPECT_EQ(recordatorios()[1].cuerpo,
              QStringLiteral("La más antigua lleva más de 1 día esperando una respuesta."));
    pendientes(R"([{"id":"s0"}])", 3, 2880);
    // Another full hour is needed, or the limit would hide the text for two days.
    e.reloj.setNow(e.reloj.ahora().addSecs(3600));
    pasada();
    ASSERT_EQ(recordatorios().size(), 3u);
    EXPECT_EQ(recordatorios()[2].cuerpo,
              QStringLiteral("La más antigua lleva más de 2 días esperando una respuesta."));
}

// Several screens may ask for the refresh at once, so starts and stops are counted and one stop
// after two starts keeps it running.
TEST_F(CitaProviderTest, TheSilentRefreshIsCountedAndWaitsForALoadedIdleList) {
    provider.empezarAMirar();
    provider.empezarAMirar();
    provider.dejarDeMirar();
    EXPECT_TRUE(provider.refrescando());
    // Before the first load a tick reads nothing.
    e.reloj.advance(CitaProvider::kCadaRefresco);
    QCoreApplication::processEvents();
    EXPECT_EQ(listas(), 0u);

    // This is the first list read, so the tick below brings the count to 2.
    esperar(provider.load());
    EXPECT_EQ(provider.estado(), LoadState::ready);
    EXPECT_EQ(provider.pendientes(), 1);
    EXPECT_EQ(resumenes(), 0u) << "con el filtro nueva la cuenta sale de la lista";
    e.reloj.advance(CitaProvider::kCadaRefresco);
    ASSERT_TRUE(hasta([&] { return listas() == 2; }));

    // Not while a write runs.
    e.server.on("PATCH", "/api/admin/citas/s0", Respuesta{.body = "{}", .delay = 300ms});
    // Started but not awaited. The task runs up to its first suspension at once, so the saving
    // flag is already up, and the 300 ms answer keeps the write open during the checks.
    QCoro::Task<std::optional<QString>> marcando =
        provider.marcar(QStringLiteral("s0"), QStringLiteral("atendida"));
    EXPECT_TRUE(provider.guardando());
    const std::size_t antes = listas();
    // A refresh during a write could bring back the list from before the change, so it is skipped.
    provider.refrescarEnSilencio();
    EXPECT_EQ(listas(), antes);
    EXPECT_EQ(esperar(marcando), std::nullopt);
    EXPECT_FALSE(provider.guardando());

    provider.dejarDeMirar();
    EXPECT_FALSE(provider.refrescando());
    // One stop too many leaves the refresh off and does no harm.
    provider.dejarDeMirar();
    EXPECT_FALSE(provider.refrescando());
}

TEST_F(CitaProviderTest, OnlyTheNewestLoadCountsAndOtherFiltersReadTheSummary) {
    // The answer depends on the filter in the query: the default one is slow and gives one entry,
    // another is immediate and gives two. The older load therefore finishes last.
    e.server.on("GET", "/api/admin/citas", [](const Peticion& p) {
        const bool vieja = p.query == "estado=nueva";
        return Respuesta{.body = vieja ? R"({"data":[{"id":"vieja"}]})"
                                       : R"({"data":[{"id":"a1"},{"id":"a2"}]})",
                         .delay = vieja ? 300ms : 0ms};
    });
    pendientes(R"([{"id":"s0"}])", 5, 0);
    QCoro::Task<void> vieja = provider.load();
    // Changing the filter starts a load of its own without returning a task, which is why the
    // ready state is polled below.
    provider.cambiarFiltro(QStringLiteral("atendida"));
    // Waits for the late answer, so the checks run after it had its chance to overwrite the newer
    // list.
    esperar(vieja);
    ASSERT_TRUE(hasta([&] { return provider.estado() == LoadState::ready; }));
    ASSERT_EQ(provider.solicitudes().size(), 2u);
    EXPECT_EQ(provider.solicitudes()[0].id, QStringLiteral("a1"));
    // The summary says 5 while the list holds 2, so the number shows which source was used.
    EXPECT_EQ(provider.pendientes(), 5) << "la cuenta sale del resumen";
    EXPECT_EQ(resumenes(), 1u);
}

// A 409 alone does not mean the slot is taken: an error under "hora" does, while the same status
// with an error under "paciente" is an ordinary refusal.
TEST_F(CitaProviderTest, ATakenSlotIsToldApartFromOtherRefusals) {
    e.server.on(
        "POST", "/api/admin/citas/s0/agendar",
        Respuesta{.status = 409,
                  .body = R"({"message":"Ya no está libre.","errors":{"hora":"ocupada"}})"});
    const QDateTime inicio = e.reloj.ahora();
    CitaProvider::Agendada r =
        esperar(provider.agendar(QStringLiteral("s0"), inicio, QString(), QStringLiteral("p1")));
    EXPECT_TRUE(r.ocupada);
    EXPECT_EQ(r.error, QStringLiteral("Ya no está libre."));
    EXPECT_FALSE(r.hecha);
    EXPECT_FALSE(provider.guardando());
    EXPECT_FALSE(provider.error()) << "el rechazo no queda en el estado";

    e.server.on(
        "POST", "/api/admin/citas/s0/agendar",
        Respuesta{.status = 409,
                  .body = R"({"message":"Esa persona ya tiene cita.","errors":{"paciente":"x"}})"});
    // The message is still passed on, so the caller can show it, but without the flag for a taken
    // slot.
    r = esperar(provider.agendar(QStringLiteral("s0"), inicio, QString(), QStringLiteral("p1")));
    EXPECT_FALSE(r.ocupada);
    EXPECT_EQ(r.error, QStringLiteral("Esa persona ya tiene cita."));

    e.server.on("PATCH", "/api/admin/citas/s0",
                Respuesta{.status = 422, .body = R"({"message":"Ya estaba cerrada."})"});
    // Marking behaves differently from scheduling: the refusal is both returned and kept in
    // error().
    EXPECT_EQ(esperar(provider.marcar(QStringLiteral("s0"), QStringLiteral("descartada"))),
              QStringLiteral("Ya estaba cerrada."));
    EXPECT_EQ(provider.error(), QStringLiteral("Ya estaba cerrada."));
}

}  // namespace
