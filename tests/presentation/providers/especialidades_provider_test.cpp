// The specialities holder against the loopback server and the real offline store.
#include "presentation/providers/especialidades_provider.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Checks how the holder loads its list, runs writes and behaves offline or after disposal. The
// fixture records state and busy flag at each change signal and reads the server's log, so a test
// can compare the exact sequence of both. A write that succeeds is followed by a reload inside the
// same call, so awaiting the write is enough before looking at the list. Writes give back an empty
// optional on success and a text on failure, while a load reports through estado() and error().
const char* const kSinConexion =
    "Sin conexión con el servidor: esto no se guardó. Inténtalo cuando vuelva la conexión.";
// The first entry leaves out `activa` and counts as active, the second is switched off, so
// nombres() gives just Pediatría while the full list has both.
const char* const kDos =
    R"({"data":[{"id":"e1","nombre":"Pediatría"},{"id":"e2","nombre":"Nutrición","activa":false}]})";

class EspecialidadesProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", "/api/admin/especialidades", Respuesta{.body = kDos});
        // Connected before a test acts, so `vistos` holds the changes from the first one on, each
        // as the pair of state and busy flag at that moment.
        QObject::connect(&provider, &SessionNotifier::changed, [this] {
            vistos.push_back({provider.estado(), provider.ocupado()});
        });
    }

    std::vector<std::string> metodos() const {
        std::vector<std::string> v;
        for (const Peticion& p : e.server.peticiones()) {
            v.push_back(p.method + " " + p.path);
        }
        return v;
    }

    QStringList ids() const {
        QStringList v;
        for (const Especialidad& esp : provider.especialidades()) {
            v.append(esp.id);
        }
        return v;
    }

    EspecialidadesRemoteDataSource fuente{e.api};
    EspecialidadesProvider provider{fuente};
    std::vector<std::pair<LoadState, bool>> vistos;
};

TEST_F(EspecialidadesProviderTest, LoadsAndKeepsTheListWhenALoadFails) {
    EXPECT_EQ(provider.estado(), LoadState::idle);
    esperar(provider.load());
    EXPECT_EQ(vistos, (std::vector<std::pair<LoadState, bool>>{{LoadState::loading, false},
                                                               {LoadState::ready, false}}));
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));
    EXPECT_EQ(provider.nombres(), QStringList{QStringLiteral("Pediatría")});

    e.server.on("GET", "/api/admin/especialidades",
                Respuesta{.status = 500, .body = R"({"message":"Algo falló."})"});
    esperar(provider.load(false));
    // The state turns to error, yet both rows of the earlier load remain, so a screen can show the
    // text and the list together.
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("Algo falló."));
    EXPECT_EQ(ids().size(), 2);
    esperar(provider.load());
    EXPECT_EQ(provider.estado(), LoadState::error);
}

TEST_F(EspecialidadesProviderTest, TheLoadStartedLastSetsTheList) {
    // The first answer is slow and holds the list from before; the second is quick.
    e.server.enCola("GET", "/api/admin/especialidades",
                    {Respuesta{.body = R"({"data":[{"id":"viejo"}]})", .delay = 800ms},
                     Respuesta{.body = R"({"data":[{"id":"nuevo"}]})"}});
    QCoro::Task<void> primera = provider.load();
    // The queued answers go out in order of arrival. Waiting until the server has the first
    // request makes sure that it takes the slow one; otherwise the two loads could swap answers
    // and the test would prove nothing.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    QCoro::Task<void> segunda = provider.load(false);
    esperar(segunda);
    EXPECT_EQ(ids(), QStringList{QStringLiteral("nuevo")});
    esperar(primera);
    EXPECT_EQ(ids(), QStringList{QStringLiteral("nuevo")});
    EXPECT_EQ(provider.estado(), LoadState::ready);
}

TEST_F(EspecialidadesProviderTest, WritesRunInTheFrameAndReloadQuietly) {
    e.server.on("PUT", "/api/admin/especialidades/e2", Respuesta{.body = "{}"});
    e.server.on("PUT", "/api/admin/especialidades/e2/profesionales", Respuesta{.body = "{}"});
    e.server.on("POST", "/api/admin/especialidades", Respuesta{.body = R"({"id":"e3"})"});

    EXPECT_EQ(esperar(provider.encender(QStringLiteral("e2"), QStringLiteral("Nutrición"), true)),
              std::nullopt);
    // Busy covers the write and its reload: it goes on while the state is still idle, stays on
    // when the list becomes ready and goes off last. No loading state appears between them, so a
    // write does not blank the list.
    EXPECT_EQ(vistos,
              (std::vector<std::pair<LoadState, bool>>{
                  {LoadState::idle, true}, {LoadState::ready, true}, {LoadState::ready, false}}));
    EXPECT_EQ(metodos(), (std::vector<std::string>{"PUT /api/admin/especialidades/e2",
                                                   "GET /api/admin/especialidades"}));
    EXPECT_EQ(Json::parse(e.server.peticiones()[0].body),
              Json::parse(R"({"nombre":"Nutrición","activa":true})"));

    e.server.limpiar();
    EXPECT_EQ(esperar(provider.renombrar(QStringLiteral("e2"), QStringLiteral("Dietética"))),
              std::nullopt);
    // Renaming sends the name alone. Without `activa` in the body, a rename does not ask the
    // server to switch the speciality on or off.
    EXPECT_EQ(Json::parse(e.server.peticiones()[0].body), Json::parse(R"({"nombre":"Dietética"})"));
    EXPECT_EQ(esperar(provider.asignar(QStringLiteral("e2"), {QStringLiteral("p1")}, {})),
              std::nullopt);
    EXPECT_EQ(esperar(provider.crear(QStringLiteral("Cardiología"))), std::nullopt);
    EXPECT_EQ(metodos(),
              (std::vector<std::string>{
                  "PUT /api/admin/especialidades/e2", "GET /api/admin/especialidades",
                  "PUT /api/admin/especialidades/e2/profesionales", "GET /api/admin/especialidades",
                  "POST /api/admin/especialidades", "GET /api/admin/especialidades"}));
    EXPECT_FALSE(provider.ocupado());
}

TEST_F(EspecialidadesProviderTest, AFailedWriteGivesItsTextAndAFailedReloadDoesNot) {
    e.server.on("POST", "/api/admin/especialidades",
                Respuesta{.status = 422, .body = R"({"message":"Ya existe."})"});
    EXPECT_EQ(esperar(provider.crear(QStringLiteral("Pediatría"))), QStringLiteral("Ya existe."));
    // A refused write changes nothing on the server, so no reload follows it.
    EXPECT_EQ(metodos(), std::vector<std::string>{"POST /api/admin/especialidades"});
    EXPECT_FALSE(provider.ocupado());

    esperar(provider.load());
    e.server.on("PUT", "/api/admin/especialidades/e1", Respuesta{.body = "{}"});
    e.server.on("GET", "/api/admin/especialidades",
                Respuesta{.status = 500, .body = R"({"message":"Algo falló."})"});
    EXPECT_EQ(esperar(provider.encender(QStringLiteral("e1"), QStringLiteral("Pediatría"), false)),
              std::nullopt);
    // The write went through, so its own result carries no text; reporting the reload's failure
    // there would invite the user to repeat a saved change. The failure shows in the state and
    // error text, and both rows stay.
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("Algo falló."));
    EXPECT_EQ(ids().size(), 2);
}

TEST_F(EspecialidadesProviderTest, OfflineSavesShowFromTheStoredCopyAndCreatingFails) {
    // This load comes before the server goes down because the offline change is shown on top of
    // the copy it stores.
    esperar(provider.load());
    e.server.bajar();
    EXPECT_EQ(esperar(provider.encender(QStringLiteral("e1"), QStringLiteral("Pediatría"), false)),
              std::nullopt);
    // Pediatría was the one active entry, so switching it off leaves no names even though the
    // server never got the change.
    EXPECT_EQ(provider.nombres(), QStringList());
    EXPECT_EQ(provider.estado(), LoadState::ready);
    EXPECT_EQ(esperar(provider.crear(QStringLiteral("Cardiología"))),
              QString::fromUtf8(kSinConexion));
    // One entry is the switch-off waiting to be sent; the failed creation left nothing in the
    // queue.
    EXPECT_EQ(cola().size(), 1u);
}

TEST_F(EspecialidadesProviderTest, AfterDisposalLoadDoesNothingAndWritesStillAnswer) {
    // Disposal stops loads before they send anything, but a write still goes to the server and its
    // caller gets the text. No signal is emitted in either case.
    provider.dispose();
    esperar(provider.load());
    EXPECT_EQ(provider.estado(), LoadState::idle);
    EXPECT_TRUE(e.server.peticiones().empty());
    e.server.on("POST", "/api/admin/especialidades",
                Respuesta{.status = 422, .body = R"({"message":"Ya existe."})"});
    EXPECT_EQ(esperar(provider.crear(QStringLiteral("Pediatría"))), QStringLiteral("Ya existe."));
    EXPECT_TRUE(vistos.empty());
}

}  // namespace
