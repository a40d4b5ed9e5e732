// The reminders' holder against the loopback server and the real offline store: loading, the
// one action at a time, the reload after every action and the disposed holder.
#include "presentation/providers/recordatorios_provider.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kLosRecordatorios = "/api/admin/agenda/recordatorios";

// Only r2 is already reminded, so two are still open: r1 and r3. The tests use the positions too:
// r1 is 0, r2 is 1 and r3 is 2.
const char* const kTresRecordatorios =
    R"({"data":[{"id":"r1","paciente":"Ana","canal":"telegram"},)"
    R"({"id":"r2","paciente":"Luis","telefono":"593991234567","yaAvisado":true},)"
    R"({"id":"r3","paciente":"Eva","canal":"whatsapp","ventana":true}]})";

class RecordatoriosProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kLosRecordatorios, Respuesta{.body = kTresRecordatorios});
        // Each notice records the load state together with the id of the action in progress, which
        // is how the tests see a reload that never passes through loading.
        QObject::connect(&provider, &SessionNotifier::changed,
                         [this] { vistos.push_back({provider.estado(), provider.haciendo()}); });
    }

    // Reads of the list only. A load adds one, and so does the reload after an action, so the
    // difference between two calls tells how many reloads took place.
    std::size_t lecturas() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            // The conditional takes the whole && expression as its condition, so 1 is added only
            // when method and path both match.
            n += p.method == "GET" && p.path == kLosRecordatorios ? 1 : 0;
        }
        return n;
    }

    // Counts any POST whatever its path, so a send or a mark that should have been refused would
    // show up here.
    std::size_t envios() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.method == "POST" ? 1 : 0;
        }
        return n;
    }

    // The provider is built from this source, so the source comes first.
    RecordatoriosRemoteDataSource fuente{e.api};
    RecordatoriosProvider provider{fuente};
    std::vector<std::pair<LoadState, std::optional<QString>>> vistos;
};

TEST_F(RecordatoriosProviderTest, LoadsAndCountsThoseNotDoneAndAFailureKeepsTheList) {
    EXPECT_EQ(provider.estado(), LoadState::idle);
    EXPECT_EQ(provider.sinRecordar(), 0);
    esperar(provider.load());
    // One notice when the load starts and one when it ends, both with no action in progress.
    EXPECT_EQ(vistos, (std::vector<std::pair<LoadState, std::optional<QString>>>{
                          {LoadState::loading, std::nullopt}, {LoadState::ready, std::nullopt}}));
    ASSERT_EQ(provider.pendientes().size(), 3u);
    EXPECT_EQ(provider.pendientes()[1].id, QStringLiteral("r2"));
    // r1 and r3; r2 came already reminded.
    EXPECT_EQ(provider.sinRecordar(), 2);

    e.server.on("GET", kLosRecordatorios,
                Respuesta{.status = 500, .body = R"({"message":"La agenda no responde."})"});
    vistos.clear();
    // Loading without the spinner gives a single notice, the final one, and a failure still keeps
    // the three reminders already read.
    esperar(provider.load(false));
    EXPECT_EQ(vistos.size(), 1u) << "sin pasar por cargando";
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("La agenda no responde."));
    EXPECT_EQ(provider.pendientes().size(), 3u);
}

TEST_F(RecordatoriosProviderTest, OneActionAtATimeEachFollowedByAQuietReload) {
    esperar(provider.load());
    // The delay holds the first send open while the other two actions are tried.
    e.server.on("POST", "/api/admin/agenda/recordatorios/r1/enviar",
                Respuesta{.body = R"({"data":{}})", .delay = 300ms});
    vistos.clear();
    // The task runs up to its first wait before this call returns, so the action in progress can
    // be checked on the next line without waiting.
    QCoro::Task<std::optional<QString>> envio = provider.enviar(QStringLiteral("r1"));
    EXPECT_EQ(provider.haciendo(), QStringLiteral("r1"));
    // The limit is one action for the whole list, not one for each reminder: r3 is refused
    // although r1 is the one being sent.
    EXPECT_EQ(esperar(provider.marcarAMano(QStringLiteral("r3"))),
              QStringLiteral("Espera a que termine el envío en curso."));
    EXPECT_EQ(esperar(provider.enviar(QStringLiteral("r3"))),
              QStringLiteral("Espera a que termine el envío en curso."));
    EXPECT_EQ(esperar(std::move(envio)), std::nullopt);
    EXPECT_EQ(envios(), 1u) << "las que esperaban no mandaron nada";
    // The first load and the reload after the send. The two refused actions did not reload.
    EXPECT_EQ(lecturas(), 2u);
    EXPECT_FALSE(provider.haciendo());
    ASSERT_FALSE(vistos.empty());
    // The state stays ready from the first notice, which already names r1, to the last one, which
    // no longer names any.
    EXPECT_EQ(vistos.front(), (std::pair{LoadState::ready, std::optional(QStringLiteral("r1"))}));
    EXPECT_EQ(vistos.back(), (std::pair{LoadState::ready, std::optional<QString>()}));
    for (const auto& [estado, haciendo] : vistos) {
        EXPECT_NE(estado, LoadState::loading);
    }

    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        std::optional<QString> error;
    };
    // A refusal by the server and an accepted mark must both free the holder and reload once; only
    // the text returned differs.
    const Caso casos[] = {
        {"a refusal", Respuesta{.status = 409, .body = R"({"message":"Ya se envió."})"},
         QStringLiteral("Ya se envió.")},
        {"accepted", Respuesta{.body = R"({"data":{}})"}, std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("POST", "/api/admin/agenda/recordatorios/r3/a-mano", c.respuesta);
        const std::size_t antes = lecturas();
        EXPECT_EQ(esperar(provider.marcarAMano(QStringLiteral("r3"))), c.error);
        EXPECT_EQ(lecturas(), antes + 1) << "recarga también tras un fallo";
        EXPECT_FALSE(provider.haciendo());
    }
}

TEST_F(RecordatoriosProviderTest, OfflineActionsCountAsDoneAndShowInTheList) {
    esperar(provider.load());
    // From here on nothing reaches the server, so the list shown has to combine the reminders
    // loaded above with the actions saved for later.
    e.server.bajar();
    EXPECT_EQ(esperar(provider.enviar(QStringLiteral("r1"))), std::nullopt);
    // Offline, a send shows as being sent, while a mark by hand shows as done at once.
    EXPECT_TRUE(provider.pendientes()[0].enviando());
    EXPECT_EQ(esperar(provider.marcarAMano(QStringLiteral("r3"))), std::nullopt);
    EXPECT_TRUE(provider.pendientes()[2].yaAMano);
    // It was 2 before, r1 and r3; the two offline actions bring it down to 1 and not to 0.
    EXPECT_EQ(provider.sinRecordar(), 1);
    // r8 is not in the list, and its mark is saved all the same.
    EXPECT_EQ(esperar(provider.marcarAMano(QStringLiteral("r8"))), std::nullopt);
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    // The description of a send never names the patient. The one of a mark does when the reminder
    // is in the list, as r3 is Eva, and leaves the name out for r8.
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Recordatorio al paciente"));
    EXPECT_EQ(enCola[1].descripcion, QStringLiteral("Recordatorio de Eva mandado a mano"));
    EXPECT_EQ(enCola[2].descripcion, QStringLiteral("Recordatorio mandado a mano"));
}

TEST_F(RecordatoriosProviderTest, ADisposedHolderRefusesActionsAndTakesNoLateAnswer) {
    // The delay keeps the answer on its way until after the disposal.
    e.server.on("GET", kLosRecordatorios, Respuesta{.body = kTresRecordatorios, .delay = 200ms});
    QCoro::Task<void> carga = provider.load();
    provider.dispose();
    int avisos = 0;
    // Connected once the load has started, so its opening notice is not counted and the total must
    // stay at 0.
    QObject::connect(&provider, &SessionNotifier::changed, [&] { ++avisos; });
    esperar(std::move(carga));
    // The answer did arrive with three reminders, but a disposed holder drops it.
    EXPECT_TRUE(provider.pendientes().empty());
    EXPECT_EQ(esperar(provider.enviar(QStringLiteral("r1"))), QStringLiteral("La sesión cambió."));
    EXPECT_EQ(esperar(provider.marcarAMano(QStringLiteral("r1"))),
              QStringLiteral("La sesión cambió."));
    esperar(provider.load());
    // Only the read that began before the disposal; the load asked for afterwards sends no
    // request.
    EXPECT_EQ(lecturas(), 1u);
    EXPECT_EQ(envios(), 0u);
    EXPECT_EQ(avisos, 0);
}

}  // namespace
