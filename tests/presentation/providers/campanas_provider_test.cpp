// The customer-areas and campaigns holder against the loopback server and the real store.
#include "presentation/providers/campanas_provider.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kGetAreas = "/api/admin/listas";
constexpr const char* kGetCampanas = "/api/admin/campanas";
constexpr const char* kGetSugerencias = "/api/admin/listas/sugerencias";
constexpr const char* kPostContactos = "/api/admin/listas/a1/contactos";

class CampanasProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        QObject::connect(&provider, &SessionNotifier::changed, [this] {
            avisos.push_back({provider.estado(), provider.guardando()});
        });
    }

    struct Aviso {
        LoadState estado;
        bool guardando;
        bool operator==(const Aviso&) const = default;
    };

    void responder(const char* ruta, const std::string& cuerpo, int status = 200) {
        e.server.on("GET", ruta, Respuesta{.status = status, .body = cuerpo});
    }

    // Areas "a1", "a2", ... with these reachable counts, one campaign and one suggestion.
    void todoResponde(const std::vector<int>& alcanzables, const std::string& campana = "c1",
                      const std::string& sugerido = "v1") {
        Json areas = Json::array();
        for (std::size_t i = 0; i < alcanzables.size(); ++i) {
            areas.push_back({{"id", "a" + std::to_string(i + 1)},
                             {"nombre", "Área"},
                             {"alcanzables", alcanzables[i]}});
        }
        responder(kGetAreas, Json{{"data", areas}}.dump());
        responder(kGetCampanas, Json{{"data", {{{"id", campana}}}}}.dump());
        responder(kGetSugerencias, Json{{"data", {{{"conversationId", sugerido}}}}}.dump());
    }

    std::vector<QString> idsDeAreas() const {
        std::vector<QString> ids;
        for (const AreaDeClientes& area : provider.areas()) {
            ids.push_back(area.id);
        }
        return ids;
    }

    // The method and path of every request since the last limpiar().
    std::vector<std::string> pedidos() const {
        std::vector<std::string> lineas;
        for (const Peticion& p : e.server.peticiones()) {
            lineas.push_back(p.method + " " + p.path);
        }
        return lineas;
    }

    CampanasRemoteDataSource fuente{e.api};
    CampanasProvider provider{fuente};
    std::vector<Aviso> avisos;
};

TEST_F(CampanasProviderTest, AFreshHolderIsIdleAndEmpty) {
    EXPECT_EQ(provider.estado(), LoadState::idle);
    EXPECT_EQ(provider.error(), std::nullopt);
    EXPECT_FALSE(provider.guardando());
    EXPECT_TRUE(provider.areas().empty());
    EXPECT_TRUE(provider.campanas().empty());
    EXPECT_TRUE(provider.sugerencias().empty());
    EXPECT_EQ(provider.alcanzablesEnTotal(), 0);
    EXPECT_TRUE(e.server.peticiones().empty()) << "nothing loads at creation";
}

TEST_F(CampanasProviderTest, ALoadReadsTheThreeListsInTurnAndAddsUpTheReach) {
    todoResponde({3, 0, 5});
    esperar(provider.load());
    EXPECT_EQ(provider.estado(), LoadState::ready);
    EXPECT_EQ(provider.alcanzablesEnTotal(), 8);
    EXPECT_EQ(idsDeAreas(), (std::vector<QString>{"a1", "a2", "a3"}));
    ASSERT_EQ(provider.campanas().size(), 1u);
    ASSERT_EQ(provider.sugerencias().size(), 1u);
    EXPECT_EQ(provider.sugerencias()[0].conversationId, "v1");
    EXPECT_EQ(pedidos(),
              (std::vector<std::string>{"GET /api/admin/listas", "GET /api/admin/campanas",
                                        "GET /api/admin/listas/sugerencias"}));
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::loading, false}, {LoadState::ready, false}}));

    // A copy taken before a reload stays as it was.
    const std::vector<AreaDeClientes> antes = provider.areas();
    todoResponde({1});
    esperar(provider.load());
    EXPECT_EQ(antes.size(), 3u);
    EXPECT_EQ(provider.alcanzablesEnTotal(), 1);
}

TEST_F(CampanasProviderTest, FailingSuggestionsAloneStillEndReadyWithoutThem) {
    todoResponde({2});
    esperar(provider.load());
    ASSERT_EQ(provider.sugerencias().size(), 1u);

    responder(kGetSugerencias, R"({"message":"Caído"})", 500);
    esperar(provider.load());
    EXPECT_EQ(provider.estado(), LoadState::ready);
    EXPECT_EQ(provider.error(), std::nullopt);
    EXPECT_TRUE(provider.sugerencias().empty());
    EXPECT_EQ(provider.campanas().size(), 1u);
}

TEST_F(CampanasProviderTest, FailingCampaignsEndInErrorWithTheNewAreasKept) {
    todoResponde({2}, "c1", "v1");
    esperar(provider.load());

    todoResponde({1, 1}, "c2", "v2");
    responder(kGetCampanas, R"({"message":"No se pudo leer las campañas."})", 500);
    esperar(provider.load());
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("No se pudo leer las campañas."));
    EXPECT_EQ(idsDeAreas(), (std::vector<QString>{"a1", "a2"}));
    ASSERT_EQ(provider.campanas().size(), 1u);
    EXPECT_EQ(provider.campanas()[0].id, "c1");
    ASSERT_EQ(provider.sugerencias().size(), 1u);
    EXPECT_EQ(provider.sugerencias()[0].conversationId, "v1") << "not read after the failure";
    EXPECT_EQ(pedidos().back(), "GET /api/admin/campanas");

    // The areas failing: nothing else is read, and a spinner clears the last error first.
    e.server.limpiar();
    avisos.clear();
    responder(kGetAreas, R"({"message":"Sin permiso."})", 403);
    esperar(provider.load());
    EXPECT_EQ(provider.error(), QStringLiteral("Sin permiso."));
    EXPECT_EQ(pedidos(), std::vector<std::string>{"GET /api/admin/listas"});
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::loading, false}, {LoadState::error, false}}));
}

TEST_F(CampanasProviderTest, AQuietReloadMovesStraightBetweenReadyAndError) {
    todoResponde({4});
    esperar(provider.load());
    avisos.clear();

    responder(kGetAreas, R"({"message":"Caído"})", 500);
    esperar(provider.load(false));
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("Caído"));
    EXPECT_EQ(provider.alcanzablesEnTotal(), 4) << "the lists stay as they were";

    todoResponde({6});
    esperar(provider.load(false));
    EXPECT_EQ(provider.estado(), LoadState::ready);
    EXPECT_EQ(provider.alcanzablesEnTotal(), 6);
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::error, false}, {LoadState::ready, false}}));
}

TEST_F(CampanasProviderTest, AddingSendsTheIdsThenReloadsQuietly) {
    todoResponde({1});
    esperar(provider.load());
    e.server.limpiar();
    avisos.clear();

    todoResponde({1, 2});
    e.server.on("POST", kPostContactos, Respuesta{.body = R"({"data":{"agregados":1}})"});
    EXPECT_EQ(esperar(provider.agregar(QStringLiteral("a1"), {QStringLiteral("v1")})),
              std::nullopt);
    EXPECT_EQ(pedidos(), (std::vector<std::string>{
                             "POST /api/admin/listas/a1/contactos", "GET /api/admin/listas",
                             "GET /api/admin/campanas", "GET /api/admin/listas/sugerencias"}));
    EXPECT_EQ(e.server.peticiones().front().body, R"({"conversationIds":["v1"]})");
    EXPECT_EQ(provider.alcanzablesEnTotal(), 3);
    EXPECT_FALSE(provider.guardando());
    EXPECT_EQ(avisos,
              (std::vector<Aviso>{
                  {LoadState::ready, true}, {LoadState::ready, true}, {LoadState::ready, false}}));
}

TEST_F(CampanasProviderTest, AddingTellsWhyItFailedAndNeverStaysBusy) {
    todoResponde({1});
    esperar(provider.load());
    e.server.limpiar();

    e.server.on("POST", kPostContactos,
                Respuesta{.status = 422, .body = R"({"message":"La conversación ya está."})"});
    EXPECT_EQ(esperar(provider.agregar(QStringLiteral("a1"), {QStringLiteral("v1")})),
              QStringLiteral("La conversación ya está."));
    EXPECT_FALSE(provider.guardando());
    EXPECT_EQ(pedidos(), std::vector<std::string>{"POST /api/admin/listas/a1/contactos"})
        << "a refused write reloads nothing";

    // Saved, then the reload fails: no text, and the state tells it.
    e.server.on("POST", kPostContactos, Respuesta{.body = "{}"});
    responder(kGetAreas, R"({"message":"Caído"})", 500);
    EXPECT_EQ(esperar(provider.agregar(QStringLiteral("a1"), {QStringLiteral("v1")})),
              std::nullopt);
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_FALSE(provider.guardando());

    // Without a server the write is not kept for later.
    e.server.bajar();
    EXPECT_EQ(esperar(provider.agregar(QStringLiteral("a1"), {QStringLiteral("v1")})),
              QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
    EXPECT_FALSE(provider.guardando());
}

TEST_F(CampanasProviderTest, AnOlderLoadThatAnswersLastLeavesTheNewerOnesLists) {
    todoResponde({});
    e.server.enCola(
        "GET", kGetAreas,
        {Respuesta{.body = R"({"data":[{"id":"vieja"}]})", .delay = std::chrono::milliseconds(400)},
         Respuesta{.body = R"({"data":[{"id":"nueva"}]})"}});
    QCoro::Task<void> primera = provider.load();
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    esperar(provider.load(false));
    EXPECT_EQ(idsDeAreas(), std::vector<QString>{"nueva"});
    esperar(std::move(primera));
    EXPECT_EQ(idsDeAreas(), std::vector<QString>{"nueva"});
    EXPECT_EQ(provider.estado(), LoadState::ready);
}

TEST_F(CampanasProviderTest, ADisposedHolderLoadsNothingAndALoadUnderWayStops) {
    todoResponde({2});
    e.server.on("GET", kGetAreas,
                Respuesta{.body = R"({"data":[{"id":"a1","alcanzables":2}]})",
                          .delay = std::chrono::milliseconds(300)});
    QCoro::Task<void> carga = provider.load();
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    provider.dispose();
    esperar(std::move(carga));
    EXPECT_TRUE(provider.areas().empty());
    EXPECT_EQ(pedidos(), std::vector<std::string>{"GET /api/admin/listas"});

    e.server.limpiar();
    esperar(provider.load());
    esperar(provider.load(false));
    EXPECT_TRUE(e.server.peticiones().empty());
    EXPECT_TRUE(provider.areas().empty());
}

}  // namespace
