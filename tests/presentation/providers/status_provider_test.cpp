// The scheduled statuses' session holder against the loopback server and the real store.
#include "presentation/providers/status_provider.h"

#include "entorno.h"
#include "registro_de_peticiones.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Reading the board and marking a reminder done are separate routes, so a test can script and log
// them apart.
constexpr const char* kRutaDelTablero = "/api/admin/status";
constexpr const char* kRutaDeHecho = "/api/admin/status/reminders/r1/done";

// A board with one status of that title and the reminders r1, r2, ... for it.
std::string tableroDeEstados(const std::string& titulo, int recordatorios = 0) {
    // Starting from an explicit array makes a board without reminders carry [] instead of null.
    Json pendientes = Json::array();
    for (int i = 1; i <= recordatorios; ++i) {
        pendientes.push_back({{"id", "r" + std::to_string(i)}, {"postId", "p1"}});
    }
    // The extra braces around the status make "data" an array holding one object.
    return Json{{"data", {{{"id", "p1"}, {"title", titulo}}}},
                {"meta", {{"pending", pendientes}, {"targets", {"whatsapp"}}}}}
        .dump();
}

// The condition is never true, so events are pumped for the full time. This lets a late answer
// arrive and be handled, which a plain sleep would not.
void esperarUnRato(int ms) {
    bombearHasta([] { return false; }, ms);
}

class StatusProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        // Takes a snapshot at the moment of each notification. Comparing the whole list later
        // checks the order and number of notices, not just the final state.
        QObject::connect(&provider, &SessionNotifier::changed, [this] {
            avisos.push_back({provider.state(), provider.guardando(), titulos()});
        });
    }

    struct Aviso {
        LoadState estado;
        bool guardando;
        QStringList titulos;
        // Memberwise equality is what lets the tests compare whole vectors of notices.
        bool operator==(const Aviso&) const = default;
    };

    QStringList titulos() const {
        QStringList lista;
        for (const StatusPost& post : provider.posts()) {
            lista << post.title;
        }
        return lista;
    }

    QStringList recordatorios() const {
        QStringList ids;
        for (const StatusReminder& recordatorio : provider.pending()) {
            ids << recordatorio.id;
        }
        return ids;
    }

    // Gives false when ten seconds pass without reaching ready, so callers wrap it in ASSERT_TRUE
    // to stop there.
    bool listo() {
        return bombearHasta([this] { return provider.state() == LoadState::ready; }, 10000);
    }

    // Declared before provider, which is constructed from it.
    StatusRemoteDataSource fuente{e.api};
    StatusProvider provider{fuente};
    std::vector<Aviso> avisos;
};

TEST_F(StatusProviderTest, SwitchingBusinessWhileTheOldAnswerIsLateShowsOnlyTheNewBoard) {
    // Two answers are queued for the same route: the first request gets A's board after 400 ms,
    // the second gets B's without that delay, so they come back in the opposite order.
    e.server.enCola(
        "GET", kRutaDelTablero,
        {Respuesta{.body = tableroDeEstados("De A"), .delay = std::chrono::milliseconds(400)},
         Respuesta{.body = tableroDeEstados("De B")}});
    provider.cambiarSesion(QStringLiteral("srv:a"));
    // A's request must have reached the server before the switch; otherwise B's could take the
    // slow answer and the test would prove nothing.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    provider.cambiarSesion(QStringLiteral("srv:b"));
    ASSERT_TRUE(listo());
    EXPECT_EQ(titulos(), QStringList{"De B"});

    // A's answer comes back afterwards and changes nothing.
    esperarUnRato(800);
    EXPECT_EQ(titulos(), QStringList{"De B"});
    EXPECT_EQ(provider.sessionKey(), QStringLiteral("srv:b"));
    // One request per key: the late answer triggers no further load.
    EXPECT_EQ(registro(e.server).size(), 2u);
    // Each switch gives idle and then loading, both with an empty list, so A's titles never show.
    // Only B's answer adds a ready notice; A's adds none.
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::idle, false, {}},
                                          {LoadState::loading, false, {}},
                                          {LoadState::idle, false, {}},
                                          {LoadState::loading, false, {}},
                                          {LoadState::ready, false, {"De B"}}}));
}

TEST_F(StatusProviderTest, TheSameKeyDoesNothingAndNoKeyEmptiesTheBoardWithoutLoading) {
    // The first call counts even without a key.
    provider.cambiarSesion(std::nullopt);
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::idle, false, {}}}));

    e.server.on("GET", kRutaDelTablero, Respuesta{.body = tableroDeEstados("Promo", 1)});
    provider.cambiarSesion(QStringLiteral("srv:a"));
    ASSERT_TRUE(listo());
    EXPECT_EQ(recordatorios(), QStringList{"r1"});
    EXPECT_EQ(provider.targets(), QStringList{"whatsapp"});

    e.server.limpiar();
    avisos.clear();
    // Of these three calls only the middle one changes the key. The first repeats srv:a and the
    // last repeats "no key", hence the single idle notice expected below.
    provider.cambiarSesion(QStringLiteral("srv:a"));
    provider.cambiarSesion(std::nullopt);
    provider.cambiarSesion(std::nullopt);
    esperarUnRato(100);
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::idle, false, {}}}));
    EXPECT_EQ(provider.board(), StatusBoard{});
    EXPECT_TRUE(e.server.peticiones().empty());
}

TEST_F(StatusProviderTest, ADisposedHolderDropsTheAnswerUnderWayAndLoadsNothingMore) {
    e.server.on(
        "GET", kRutaDelTablero,
        Respuesta{.body = tableroDeEstados("Promo"), .delay = std::chrono::milliseconds(300)});
    provider.cambiarSesion(QStringLiteral("srv:a"));
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    // Cleared just before dispose(), so the final check on avisos also covers dispose() itself,
    // which must not notify.
    avisos.clear();
    provider.dispose();
    // Longer than the 300 ms delay, so the answer has had time to come back and be dropped.
    esperarUnRato(700);
    EXPECT_TRUE(provider.posts().empty());
    EXPECT_EQ(provider.sessionKey(), std::nullopt);

    e.server.limpiar();
    // Both kinds of load must finish at once without a request; a disposed holder still returns a
    // task that can be awaited.
    esperar(provider.load());
    esperar(provider.load(false));
    provider.cambiarSesion(QStringLiteral("srv:b"));
    esperarUnRato(100);
    EXPECT_TRUE(e.server.peticiones().empty());
    EXPECT_TRUE(avisos.empty());
}

TEST_F(StatusProviderTest, AWriteIsBusyThenReloadsQuietlyAndReportsOnlyItsOwnFailure) {
    e.server.on("GET", kRutaDelTablero, Respuesta{.body = tableroDeEstados("Promo", 2)});
    esperar(provider.load());
    e.server.limpiar();
    avisos.clear();

    e.server.on("POST", kRutaDeHecho, Respuesta{.body = "{}"});
    e.server.on("GET", kRutaDelTablero, Respuesta{.body = tableroDeEstados("Promo", 0)});
    EXPECT_EQ(esperar(provider.markDone(QStringLiteral("r1"))), std::nullopt);
    // The order matters: the board is read again only after the write has been accepted.
    EXPECT_EQ(registro(e.server),
              (std::vector<std::string>{"POST /api/admin/status/reminders/r1/done",
                                        "GET /api/admin/status"}));
    EXPECT_TRUE(recordatorios().isEmpty());
    // The state stays ready throughout, with no loading notice, which is what makes the reload
    // quiet. guardando holds until the reload has ended and drops with the last notice.
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::ready, true, {"Promo"}},
                                          {LoadState::ready, true, {"Promo"}},
                                          {LoadState::ready, false, {"Promo"}}}));

    // Refused: its message, and nothing is reloaded.
    e.server.limpiar();
    e.server.on("DELETE", "/api/admin/status/p1",
                Respuesta{.status = 422, .body = R"({"message":"Ese estado ya no existe."})"});
    // The result is the error text, and an empty optional means success. A refusal leaves the
    // list, and releases guardando all the same.
    EXPECT_EQ(esperar(provider.remove(QStringLiteral("p1"))),
              QStringLiteral("Ese estado ya no existe."));
    EXPECT_EQ(registro(e.server), std::vector<std::string>{"DELETE /api/admin/status/p1"});
    EXPECT_EQ(titulos(), QStringList{"Promo"});
    EXPECT_FALSE(provider.guardando());

    // Done, then the silent reload fails: the write is reported as done and the state tells it.
    e.server.on("DELETE", "/api/admin/status/p1", Respuesta{.body = "{}"});
    e.server.on("GET", kRutaDelTablero, Respuesta{.status = 500, .body = R"({"message":"Caído"})"});
    EXPECT_EQ(esperar(provider.remove(QStringLiteral("p1"))), std::nullopt);
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("Caído"));
    // The failed reload keeps the previous titles, so p1 is still listed although its deletion
    // succeeded.
    EXPECT_EQ(titulos(), QStringList{"Promo"});
    EXPECT_FALSE(provider.guardando());

    // A board that cannot be read is a failure of the holder's own wording.
    e.server.on("GET", kRutaDelTablero, Respuesta{.body = R"({"data":[{"weekdays":"1"}]})"});
    esperar(provider.load());
    EXPECT_EQ(provider.error(), QStringLiteral("No se pudieron cargar los estados."));
}

TEST_F(StatusProviderTest, OfflineTheReminderLeavesAtOnceAndTheUploadFailsWithTheClientsMessage) {
    e.server.on("GET", kRutaDelTablero, Respuesta{.body = tableroDeEstados("Promo", 2)});
    esperar(provider.load());
    // From here requests find no server, while the board loaded above stays in memory.
    e.server.bajar();

    // Reported as success: the action waits in the queue and r1 leaves the pending list right
    // away, without a reload.
    EXPECT_EQ(esperar(provider.markDone(QStringLiteral("r1"))), std::nullopt);
    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(recordatorios(), QStringList{"r2"});
    ASSERT_EQ(cola().size(), 1u);

    StatusUpload nuevo{.bytes = "png",
                       .mediaType = "image/png",
                       .frequency = "once",
                       .targets = {"whatsapp"},
                       .title = "Nuevo"};
    // An upload is not queued. It fails with the offline message, and the queue keeps just the
    // markDone entry.
    EXPECT_EQ(esperar(provider.create(nuevo)), QString::fromUtf8(kSinConexion));
    EXPECT_FALSE(provider.guardando());
    EXPECT_EQ(cola().size(), 1u);
}

}  // namespace
