// The agenda holder's settings writes against the loopback server and the encrypted offline
// copy: the busy flag around the write and its reload, what a failure says, and the calendar
// feed and removal with their own frames.
#include "presentation/providers/agenda_provider.h"

#include "core/errors/error_de_formato.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;

constexpr const char* kLaAgenda = "/api/admin/agenda";
constexpr const char* kRecordatorio = "/api/admin/agenda/recordatorio";

class AgendaAjustesProviderTest : public ConUsuario {
protected:
    // The base setup runs first, since the route is added on top of what it prepares. The starting
    // agenda has a 24-hour reminder and one professional without hours, which later tests rely on
    // to see a change.
    void SetUp() override {
        ConUsuario::SetUp();
        servirAgenda(R"({"data":{"recordatorioHoras":24,"profesionales":[{"id":"p1",)"
                     R"("nombre":"Ana"}]}})");
    }

    // Replaces the answer for later reads, so a test can load one agenda and have the reload bring
    // another.
    void servirAgenda(const char* respuesta) {
        e.server.on("GET", kLaAgenda, Respuesta{.body = respuesta});
    }

    // Adds one for each GET of exactly this path; writes and longer paths below it do not count.
    // Tests use the total to tell whether a write was followed by a reload.
    std::size_t lecturas() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.method == "GET" && p.path == kLaAgenda;
        }
        return n;
    }

    // Declared before agenda because agenda is built with it: members are constructed in this
    // order and destroyed in reverse.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    AgendaProvider agenda{fuente, e.reloj};
};

// Follows the busy flag through a good write and its reload, then checks that refused writes
// return an error, clear the flag and leave the agenda unread.
TEST_F(AgendaAjustesProviderTest, AWriteIsBusyUntilItsReloadEndsAndAFailureIsNotReloaded) {
    esperar(agenda.load());
    // The 200 ms delay keeps the write in flight long enough to see the busy flag before it ends.
    e.server.on("PUT", kRecordatorio, Respuesta{.body = "{}", .delay = 200ms});
    // Changed after the first load, so the missing reminder can only reach the holder through the
    // reload.
    servirAgenda(R"({"data":{"recordatorioHoras":null,"profesionales":[]}})");
    QCoro::Task<std::optional<QString>> escritura = agenda.cambiarRecordatorio(std::nullopt);
    // The task runs up to its first suspension when it is called, so the flag is already up before
    // anything waits for it.
    EXPECT_TRUE(agenda.guardando());
    EXPECT_EQ(esperar(std::move(escritura)), std::nullopt);
    EXPECT_FALSE(agenda.guardando());
    // Two reads: the explicit load and the one made after the write.
    EXPECT_EQ(lecturas(), 2u);
    EXPECT_FALSE(agenda.recordatorioHoras());
    EXPECT_EQ(agenda.estado(), LoadState::ready);

    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        const char* error;
    };
    // A null error means that the server gave no message; some text must still be returned, but
    // its wording is not checked.
    const Caso casos[] = {
        {"refused by the server", Respuesta{.status = 422, .body = R"({"message":"Muy tarde."})"},
         "Muy tarde."},
        {"a refusal without a message", Respuesta{.status = 500, .body = "{}"}, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("PUT", kRecordatorio, c.respuesta);
        // Counted anew in each case, because the reads of the earlier steps are still in the
        // server's list.
        const std::size_t antes = lecturas();
        const std::optional<QString> error = esperar(agenda.cambiarRecordatorio(12));
        ASSERT_TRUE(error);
        if (c.error) {
            EXPECT_EQ(*error, QString::fromUtf8(c.error));
        }
        EXPECT_EQ(lecturas(), antes) << "tras un fallo no se recarga";
        EXPECT_FALSE(agenda.guardando());
    }
}

// The write and its reload report separately: the call returns no error because the change was
// accepted, while the failed reload shows in estado and error.
TEST_F(AgendaAjustesProviderTest, AReloadThatFailsAfterAGoodWriteLeavesTheAgendaInError) {
    esperar(agenda.load());
    e.server.on("PUT", "/api/admin/agenda/horarios/h1", Respuesta{.body = "{}"});
    e.server.on("GET", kLaAgenda,
                Respuesta{.status = 500, .body = R"({"message":"Se cayó la agenda."})"});
    EXPECT_EQ(esperar(agenda.cambiarTramo(QStringLiteral("09:00"), QStringLiteral("13:00"),
                                          QStringLiteral("h1"), std::nullopt)),
              std::nullopt);
    EXPECT_EQ(agenda.estado(), LoadState::error);
    EXPECT_EQ(agenda.error(), QStringLiteral("Se cayó la agenda."));
    EXPECT_FALSE(agenda.guardando());
}

// With the server down, a write is put in the queue and counts as done, and the reload is answered
// from the offline copy with the change already applied.
TEST_F(AgendaAjustesProviderTest, AQueuedWriteSucceedsAndTheReloadShowsItsPatch) {
    esperar(agenda.load());
    // Confirms the starting value, so that the empty reminder below is the effect of the queued
    // write.
    ASSERT_EQ(agenda.recordatorioHoras(), 24);
    e.server.bajar();
    EXPECT_EQ(esperar(agenda.cambiarRecordatorio(std::nullopt)), std::nullopt);
    EXPECT_FALSE(agenda.recordatorioHoras());
    EXPECT_EQ(esperar(agenda.anadirTramo(QStringLiteral("09:00"), 1, QStringLiteral("13:00"),
                                         QStringLiteral("p1"), std::nullopt)),
              std::nullopt);
    // The professional was loaded without hours, so this can only be true through the range added
    // while offline.
    EXPECT_TRUE(agenda.hayHorario());
    // One queue entry per write: the reminder and the new range.
    ASSERT_EQ(cola().size(), 2u);
}

// These calls return their own result structs in place of a bare error. The calendar feed raises
// the busy flag and reloads; the removal leaves the flag alone.
TEST_F(AgendaAjustesProviderTest, TheCalendarFeedAndTheRemovalGiveTheirOwnResults) {
    const std::string calendario = "/api/admin/agenda/profesionales/p1/calendario";
    e.server.on("POST", calendario, Respuesta{.body = R"({"ok":true})", .delay = 100ms});
    QCoro::Task<AgendaProvider::CalendarioEncendido> encender =
        agenda.encenderCalendario(QStringLiteral("p1"));
    EXPECT_TRUE(agenda.guardando());
    const AgendaProvider::CalendarioEncendido sinDatos = esperar(std::move(encender));
    // A successful reply without data is neither an error nor a ready feed: all three fields stay
    // unset.
    EXPECT_FALSE(sinDatos.error);
    EXPECT_FALSE(sinDatos.listo);
    EXPECT_FALSE(sinDatos.url);
    EXPECT_FALSE(agenda.guardando());
    // This test never calls load, so the single read is the reload that follows turning the feed
    // on.
    EXPECT_EQ(lecturas(), 1u);

    e.server.on("POST", calendario,
                Respuesta{.body = R"({"data":{"listo":true,"calendario":"https://c/a.ics"}})"});
    const AgendaProvider::CalendarioEncendido listo =
        esperar(agenda.encenderCalendario(QStringLiteral("p1")));
    EXPECT_TRUE(listo.listo);
    EXPECT_EQ(listo.url, QStringLiteral("https://c/a.ics"));
    e.server.on("POST", calendario,
                Respuesta{.status = 409, .body = R"({"message":"Ya está encendido."})"});
    const AgendaProvider::CalendarioEncendido fallido =
        esperar(agenda.encenderCalendario(QStringLiteral("p1")));
    EXPECT_EQ(fallido.error, QStringLiteral("Ya está encendido."));
    EXPECT_FALSE(fallido.listo);

    const std::string baja = "/api/admin/agenda/profesionales/p1/baja";
    e.server.on("POST", baja, Respuesta{.body = "{}", .delay = 100ms});
    QCoro::Task<AgendaProvider::BajaDelProfesional> darDeBaja =
        agenda.darDeBaja(QStringLiteral("p1"), 0);
    // The reply is held for 100 ms, so the request is still under way when the flag is read.
    EXPECT_FALSE(agenda.guardando()) << "la baja no ocupa la agenda";
    const AgendaProvider::BajaDelProfesional hecha = esperar(std::move(darDeBaja));
    EXPECT_FALSE(hecha.error);
    ASSERT_TRUE(hecha.resumen);
    // An empty reply still gives a summary, with its counts at zero, so callers can tell it from a
    // refusal, which has none.
    EXPECT_EQ(hecha.resumen->canceladas + hecha.resumen->avisados + hecha.resumen->porLlamar, 0);
    e.server.on("POST", baja,
                Respuesta{.body = R"({"data":{"canceladas":2,"avisados":1,"hayQueLlamar":[{"id":"c1"}]}})"});
    // porLlamar is the length of the hayQueLlamar list: one entry gives 1.
    EXPECT_EQ(esperar(agenda.darDeBaja(QStringLiteral("p1"), 2)).resumen->porLlamar, 1);
    e.server.on("POST", baja, Respuesta{.status = 422, .body = R"({"message":"Tiene citas."})"});
    const AgendaProvider::BajaDelProfesional negada =
        esperar(agenda.darDeBaja(QStringLiteral("p1"), 0));
    EXPECT_EQ(negada.error, QStringLiteral("Tiene citas."));
    EXPECT_FALSE(negada.resumen);

    e.server.on("GET", "/api/admin/agenda/profesionales/p1/lo-que-se-cae",
                Respuesta{.body = R"({"data":{}})"});
    // A reply lacking the expected fields is thrown from the awaited task, unlike the refusals
    // above, which come back inside the result.
    EXPECT_THROW(esperar(agenda.loQueSeCae(QStringLiteral("p1"))), ErrorDeFormato);
}

// The name is returned only when there are at least two venues and the id is among them. A single
// venue gives none even if its id matches, and neither an unknown id nor a missing one falls back
// to another venue.
TEST_F(AgendaAjustesProviderTest, AVenueIsNamedOnlyAmongTwoOrMore) {
    struct Caso {
        const char* sedes;
        std::optional<QString> id;
        std::optional<QString> nombre;
    };
    const Caso casos[] = {
        {R"([{"id":"s1","nombre":"Norte"}])", t("s1"), std::nullopt},
        {R"([{"id":"s1","nombre":"Norte"},{"id":"s2","nombre":"Sur"}])", t("s2"), t("Sur")},
        {R"([{"id":"s1","nombre":"Norte"},{"id":"s2","nombre":"Sur"}])", t("s9"), std::nullopt},
        {R"([{"id":"s1","nombre":"Norte"},{"id":"s2","nombre":"Sur"}])", std::nullopt,
         std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sedes);
        const std::string respuesta =
            std::string(R"({"data":{"profesionales":[],"sedes":)") + c.sedes + "}}";
        e.server.on("GET", kLaAgenda, Respuesta{.body = respuesta});
        // The same holder is loaded for each case, so each list of venues has to replace the one
        // before it.
        esperar(agenda.load(false));
        EXPECT_EQ(agenda.nombreDeSede(c.id), c.nombre);
    }
}

}  // namespace
