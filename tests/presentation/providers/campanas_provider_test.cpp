// The customer-areas and campaigns holder against the loopback server and the real store.
#include "presentation/providers/campanas_provider.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// Answers are registered per HTTP method and path, so a path can serve two verbs: kGetCampanas
// also takes the POST that creates a campaign, and kPostContactos also takes the GET for an area's
// members. The ids inside the paths bind the tests: adding has to use area "a1", and a created
// campaign has to come back as "c9".
constexpr const char* kGetAreas = "/api/admin/listas";
constexpr const char* kGetCampanas = "/api/admin/campanas";
constexpr const char* kGetSugerencias = "/api/admin/listas/sugerencias";
constexpr const char* kPostContactos = "/api/admin/listas/a1/contactos";
constexpr const char* kPostCalculo = "/api/admin/campanas/calculo";
constexpr const char* kPostArchivo = "/api/admin/campanas/c9/archivo";
constexpr const char* kPostEnviar = "/api/admin/campanas/c9/enviar";

// Fixture that puts the holder, over its real data source, in front of the loopback server and
// records what a listener would see. Tests script the server, run a holder call to its end with
// esperar(), then compare three things: the holder's getters, the requests the server logged, and
// the notices gathered in avisos.
class CampanasProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        // The getters are read inside the signal, so a notice holds what a widget would read at
        // that moment. A holder that notified before updating its fields would record the old pair
        // and fail the tests that compare notices.
        QObject::connect(&provider, &SessionNotifier::changed, [this] {
            avisos.push_back({provider.estado(), provider.guardando()});
        });
    }

    struct Aviso {
        LoadState estado;
        bool guardando;
        // Lets EXPECT_EQ compare whole vectors of notices, so a missing, extra or reordered notice
        // fails as well as a wrong one.
        bool operator==(const Aviso&) const = default;
    };

    // Registers the answer for a GET; a later call for the same path replaces the earlier one.
    // Tests use that to let everything succeed first and then break a single list.
    void responder(const char* ruta, const std::string& cuerpo, int status = 200) {
        e.server.on("GET", ruta, Respuesta{.status = status, .body = cuerpo});
    }

    // Areas "a1", "a2", ... with these reachable counts, one campaign and one suggestion.
    void todoResponde(const std::vector<int>& alcanzables, const std::string& campana = "c1",
                      const std::string& sugerido = "v1") {
        // Starts as an explicit array so that an empty vector still sends "data":[] and not null.
        Json areas = Json::array();
        for (std::size_t i = 0; i < alcanzables.size(); ++i) {
            // Ids count from 1 while the index counts from 0: {3, 0, 5} gives a1 with 3, a2 with 0
            // and a3 with 5.
            areas.push_back({{"id", "a" + std::to_string(i + 1)},
                             {"nombre", "Área"},
                             {"alcanzables", alcanzables[i]}});
        }
        responder(kGetAreas, Json{{"data", areas}}.dump());
        // The braces nest as key and value, then object, then array, so this sends
        // {"data":[{"id":"c1"}]}. One pair fewer would change the shape from a list to a single
        // object.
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
        // The query string is kept apart from the path, so an upload shows here without its file
        // name; tests that care read query from peticiones() themselves.
        std::vector<std::string> lineas;
        for (const Peticion& p : e.server.peticiones()) {
            lineas.push_back(p.method + " " + p.path);
        }
        return lineas;
    }

    // Declared before the holder because the holder is constructed from it, and it needs e.api
    // from the base class in turn.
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
    // An area with no reachable customers still belongs to the list: the total is 3 + 0 + 5 = 8
    // over three ids.
    todoResponde({3, 0, 5});
    esperar(provider.load());
    EXPECT_EQ(provider.estado(), LoadState::ready);
    EXPECT_EQ(provider.alcanzablesEnTotal(), 8);
    EXPECT_EQ(idsDeAreas(), (std::vector<QString>{"a1", "a2", "a3"}));
    ASSERT_EQ(provider.campanas().size(), 1u);
    ASSERT_EQ(provider.sugerencias().size(), 1u);
    EXPECT_EQ(provider.sugerencias()[0].conversationId, "v1");
    // The vector fixes the order as well as the set of requests; the tests on failures rely on
    // this order to tell which lists were already replaced.
    EXPECT_EQ(pedidos(),
              (std::vector<std::string>{"GET /api/admin/listas", "GET /api/admin/campanas",
                                        "GET /api/admin/listas/sugerencias"}));
    // Three answers but only two notices: the lists are not announced one by one, and a listener
    // hears once that loading began and once that it ended.
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::loading, false}, {LoadState::ready, false}}));

    // A copy taken before a reload stays as it was.
    const std::vector<AreaDeClientes> antes = provider.areas();
    // The second load brings one area with a reach of 1, so the total falls from 8 to 1. A sum
    // that piled up across loads would give 9.
    todoResponde({1});
    esperar(provider.load());
    EXPECT_EQ(antes.size(), 3u);
    EXPECT_EQ(provider.alcanzablesEnTotal(), 1);
}

TEST_F(CampanasProviderTest, FailingSuggestionsAloneStillEndReadyWithoutThem) {
    todoResponde({2});
    esperar(provider.load());
    // The first load has to bring a suggestion, otherwise the empty list checked below would prove
    // nothing about clearing the old one.
    ASSERT_EQ(provider.sugerencias().size(), 1u);

    // Suggestions are optional to a load: their failure sets neither the error text nor the error
    // state, and the old ones are emptied, not kept.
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

    // Both the campaign and the suggestion get new ids, so the checks can tell kept data (c1, v1)
    // from data read by the second load (c2, v2).
    todoResponde({1, 1}, "c2", "v2");
    responder(kGetCampanas, R"({"message":"No se pudo leer las campañas."})", 500);
    esperar(provider.load());
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("No se pudo leer las campañas."));
    // Each list is stored as soon as it is read, so a failure half way leaves a mix: two areas
    // from this load beside the campaign and suggestion of the one before.
    EXPECT_EQ(idsDeAreas(), (std::vector<QString>{"a1", "a2"}));
    ASSERT_EQ(provider.campanas().size(), 1u);
    EXPECT_EQ(provider.campanas()[0].id, "c1");
    ASSERT_EQ(provider.sugerencias().size(), 1u);
    EXPECT_EQ(provider.sugerencias()[0].conversationId, "v1") << "not read after the failure";
    EXPECT_EQ(pedidos().back(), "GET /api/admin/campanas");

    // The areas failing: nothing else is read, and a spinner clears the last error first.
    e.server.limpiar();
    // Drops the notices of the two earlier loads so that the comparison below covers this load
    // alone.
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
    // Passing false leaves out the loading state, so a reload in the background doesn't replace
    // lists on screen with a spinner.
    esperar(provider.load(false));
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("Caído"));
    // The areas come first, so their failure happens before anything is replaced, and the total
    // stays at 4.
    EXPECT_EQ(provider.alcanzablesEnTotal(), 4) << "the lists stay as they were";

    todoResponde({6});
    esperar(provider.load(false));
    EXPECT_EQ(provider.estado(), LoadState::ready);
    EXPECT_EQ(provider.alcanzablesEnTotal(), 6);
    // One notice for each quiet load, with no loading state between them.
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::error, false}, {LoadState::ready, false}}));
}

TEST_F(CampanasProviderTest, AddingSendsTheIdsThenReloadsQuietly) {
    todoResponde({1});
    esperar(provider.load());
    // limpiar() empties the request log but keeps the registered answers. Without it the three
    // GETs of the first load would stand in front of the POST expected below.
    e.server.limpiar();
    avisos.clear();

    // Changes what the reload will find, so that a total of 1 + 2 = 3 shows the reload had
    // finished by the time agregar() returned.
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
    // The first notice is the write starting and the second is the quiet reload finishing while
    // the holder is still busy. Only the third frees it, so a button tied to guardando() stays
    // disabled until the new lists are in.
    EXPECT_EQ(avisos,
              (std::vector<Aviso>{
                  {LoadState::ready, true}, {LoadState::ready, true}, {LoadState::ready, false}}));
}

TEST_F(CampanasProviderTest, AddingTellsWhyItFailedAndNeverStaysBusy) {
    todoResponde({1});
    esperar(provider.load());
    e.server.limpiar();

    // A refused write returns the server's own message as the result of the call; nullopt stands
    // for success.
    e.server.on("POST", kPostContactos,
                Respuesta{.status = 422, .body = R"({"message":"La conversación ya está."})"});
    EXPECT_EQ(esperar(provider.agregar(QStringLiteral("a1"), {QStringLiteral("v1")})),
              QStringLiteral("La conversación ya está."));
    EXPECT_FALSE(provider.guardando());
    EXPECT_EQ(pedidos(), std::vector<std::string>{"POST /api/admin/listas/a1/contactos"})
        << "a refused write reloads nothing";

    // Saved, then the reload fails: no text, and the state tells it.
    e.server.on("POST", kPostContactos, Respuesta{.body = "{}"});
    // The result speaks of the write alone. The contact was saved, so reporting an error here
    // would invite the user to add it twice; the failed reload shows through estado() instead.
    responder(kGetAreas, R"({"message":"Caído"})", 500);
    EXPECT_EQ(esperar(provider.agregar(QStringLiteral("a1"), {QStringLiteral("v1")})),
              std::nullopt);
    EXPECT_EQ(provider.estado(), LoadState::error);
    EXPECT_FALSE(provider.guardando());

    // Without a server the write is not kept for later.
    e.server.bajar();
    EXPECT_EQ(esperar(provider.agregar(QStringLiteral("a1"), {QStringLiteral("v1")})),
              QString::fromUtf8(kSinConexion));
    // Checks the base fixture's queue for pending writes, which would hold an entry had the write
    // been put aside to be sent later.
    EXPECT_TRUE(cola().empty());
    EXPECT_FALSE(provider.guardando());
}

TEST_F(CampanasProviderTest, AnOlderLoadThatAnswersLastLeavesTheNewerOnesLists) {
    // Supplies the campaigns and suggestions for both loads; the areas come from the queue set up
    // next.
    todoResponde({});
    // Queued answers are handed out in request order: the first request waits 400 ms for "vieja",
    // the second gets "nueva" at once. That makes the older load finish last.
    e.server.enCola(
        "GET", kGetAreas,
        {Respuesta{.body = R"({"data":[{"id":"vieja"}]})", .delay = std::chrono::milliseconds(400)},
         Respuesta{.body = R"({"data":[{"id":"nueva"}]})"}});
    QCoro::Task<void> primera = provider.load();
    // The first request must have reached the server before the second load starts, or the two
    // could swap answers.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    esperar(provider.load(false));
    EXPECT_EQ(idsDeAreas(), std::vector<QString>{"nueva"});
    // Lets the late answer arrive before checking again. The newer load has already stored
    // "nueva", and the outdated one must end without touching the lists or the state.
    esperar(std::move(primera));
    EXPECT_EQ(idsDeAreas(), std::vector<QString>{"nueva"});
    EXPECT_EQ(provider.estado(), LoadState::ready);
}

TEST_F(CampanasProviderTest, ADisposedHolderLoadsNothingAndALoadUnderWayStops) {
    todoResponde({2});
    // The delay keeps the first request open long enough for dispose() to fall in the middle of
    // the load.
    e.server.on("GET", kGetAreas,
                Respuesta{.body = R"({"data":[{"id":"a1","alcanzables":2}]})",
                          .delay = std::chrono::milliseconds(300)});
    QCoro::Task<void> carga = provider.load();
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    provider.dispose();
    // The task still has to finish after dispose(); what it gives up is its effect. The area in
    // the answer isn't stored, and the campaigns and suggestions aren't asked for.
    esperar(std::move(carga));
    EXPECT_TRUE(provider.areas().empty());
    EXPECT_EQ(pedidos(), std::vector<std::string>{"GET /api/admin/listas"});

    e.server.limpiar();
    // Both kinds of load return without a request once the holder is disposed.
    esperar(provider.load());
    esperar(provider.load(false));
    EXPECT_TRUE(e.server.peticiones().empty());
    EXPECT_TRUE(provider.areas().empty());
}

TEST_F(CampanasProviderTest, EachWriteIsSentThenReloadsQuietlyAndARefusalKeepsTheLists) {
    // One row for each write. escribir is a callable and not a task because each row runs it
    // twice, once accepted and once refused. pedido serves both as the expected log line and as
    // the source of the route to register.
    const struct {
        const char* caso;
        std::function<QCoro::Task<std::optional<QString>>()> escribir;
        std::string pedido;
    } casos[] = {
        {"crearArea", [this] { return provider.crearArea(QStringLiteral("Mayoristas")); },
         "POST /api/admin/listas"},
        {"borrarArea", [this] { return provider.borrarArea(QStringLiteral("a1")); },
         "DELETE /api/admin/listas/a1"},
        {"quitar", [this] { return provider.quitar(QStringLiteral("a1"), {QStringLiteral("v1")}); },
         "DELETE /api/admin/listas/a1/contactos"},
        {"detener", [this] { return provider.detener(QStringLiteral("c1")); },
         "POST /api/admin/campanas/c1/detener"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Splits at the first space: "DELETE /api/admin/listas/a1" gives "DELETE" and, from
        // position 7 on, the path.
        const std::string metodo = c.pedido.substr(0, c.pedido.find(' '));
        const std::string ruta = c.pedido.substr(metodo.size() + 1);
        // The rows share one holder, so each starts with a full load that brings the total back to
        // 1; otherwise the 3 checked below could be left over from the previous row.
        todoResponde({1});
        esperar(provider.load());
        e.server.limpiar();
        avisos.clear();

        todoResponde({1, 2});
        // For crearArea this is the same path the areas are read from. The POST answer doesn't
        // disturb the GET, since the method is part of the key.
        e.server.on(metodo, ruta, Respuesta{.body = "{}"});
        EXPECT_EQ(esperar(c.escribir()), std::nullopt);
        EXPECT_EQ(pedidos(), (std::vector<std::string>{c.pedido, "GET /api/admin/listas",
                                                       "GET /api/admin/campanas",
                                                       "GET /api/admin/listas/sugerencias"}));
        EXPECT_EQ(provider.alcanzablesEnTotal(), 3);
        EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::ready, true},
                                              {LoadState::ready, true},
                                              {LoadState::ready, false}}));

        // The second round refuses the same write. Only the write itself may show in the log,
        // because a refusal changes nothing on the server that would need reading again.
        e.server.limpiar();
        e.server.on(metodo, ruta,
                    Respuesta{.status = 422, .body = R"({"message":"Ese nombre ya existe."})"});
        EXPECT_EQ(esperar(c.escribir()), QStringLiteral("Ese nombre ya existe."));
        EXPECT_FALSE(provider.guardando());
        EXPECT_EQ(pedidos(), std::vector<std::string>{c.pedido});
    }
}

TEST_F(CampanasProviderTest, MembersAndEstimatesTouchNoStateAndAFailureGivesNothing) {
    e.server.on("GET", kPostContactos,
                Respuesta{.body = R"({"data":[{"conversationId":"v1","alcanzable":true}]})"});
    e.server.on("POST", kPostCalculo, Respuesta{.body = R"({"data":{"alcanzables":4}})"});
    // Members go straight to the caller and are not stored in the holder, which is why the checks
    // at the end find no notice and an idle state.
    const std::vector<ContactoDeArea> contactos = esperar(provider.contactos(QStringLiteral("a1")));
    ASSERT_EQ(contactos.size(), 1u);
    EXPECT_TRUE(contactos[0].alcanzable);
    const RespuestaDeCalculo calculo = esperar(provider.calcular({QStringLiteral("a1")}));
    EXPECT_FALSE(calculo.superada);
    ASSERT_TRUE(calculo.calculo);
    EXPECT_EQ(calculo.calculo->alcanzables, 4);

    e.server.on("GET", kPostContactos, Respuesta{.status = 500, .body = R"({"message":"x"})"});
    e.server.on("POST", kPostCalculo, Respuesta{.status = 500, .body = R"({"message":"x"})"});
    EXPECT_TRUE(esperar(provider.contactos(QStringLiteral("a1"))).empty());
    const RespuestaDeCalculo fallido = esperar(provider.calcular({QStringLiteral("a1")}));
    // A failed estimate isn't an outdated one: superada stays false and calculo is empty. The
    // caller may drop an outdated answer but has to show that this one brought no number.
    EXPECT_FALSE(fallido.superada);
    EXPECT_FALSE(fallido.calculo);
    EXPECT_TRUE(avisos.empty());
    EXPECT_EQ(provider.estado(), LoadState::idle);
}

TEST_F(CampanasProviderTest, OnlyTheEstimateForTheLatestSelectionCounts) {
    // The first selection is answered after 400 ms with 1 and the second at once with 2, so the
    // answers arrive in the reverse order of the requests.
    e.server.enCola("POST", kPostCalculo,
                    {Respuesta{.body = R"({"data":{"alcanzables":1}})",
                               .delay = std::chrono::milliseconds(400)},
                     Respuesta{.body = R"({"data":{"alcanzables":2}})"}});
    QCoro::Task<RespuestaDeCalculo> primera = provider.calcular({QStringLiteral("a1")});
    // Makes sure the delayed answer goes to the first selection before the second one is sent.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    const RespuestaDeCalculo segunda =
        esperar(provider.calcular({QStringLiteral("a1"), QStringLiteral("a2")}));
    ASSERT_TRUE(segunda.calculo);
    EXPECT_EQ(segunda.calculo->alcanzables, 2);
    EXPECT_TRUE(esperar(std::move(primera)).superada) << "its answer came last";

    // Unticking everything answers at once, asks nothing, and outdates what is on its way.
    e.server.limpiar();
    e.server.on("POST", kPostCalculo,
                Respuesta{.body = R"({"data":{"alcanzables":3}})",
                          .delay = std::chrono::milliseconds(300)});
    QCoro::Task<RespuestaDeCalculo> enCamino = provider.calcular({QStringLiteral("a1")});
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    // An empty selection counts as the latest one too. It returns no estimate without a request,
    // and the one still on its way for "a1" becomes outdated.
    const RespuestaDeCalculo ninguna = esperar(provider.calcular({}));
    EXPECT_FALSE(ninguna.superada);
    EXPECT_FALSE(ninguna.calculo);
    EXPECT_TRUE(esperar(std::move(enCamino)).superada);
    // The single request is the one for "a1"; the empty selection added none.
    EXPECT_EQ(e.server.peticiones().size(), 1u);
}

// Adds a server on which each step of a launch succeeds: create, upload, send, then the three
// reads of the reload. Tests replace the answer of the step they want to fail.
class CampanasLanzarTest : public CampanasProviderTest {
protected:
    void SetUp() override {
        CampanasProviderTest::SetUp();
        // The id returned here must match the one in kPostArchivo and kPostEnviar, because the
        // holder builds the next two paths from it.
        e.server.on("POST", kGetCampanas, Respuesta{.body = R"({"data":{"id":"c9"}})"});
        e.server.on("POST", kPostArchivo, Respuesta{.body = "{}"});
        e.server.on("POST", kPostEnviar, Respuesta{.body = "{}"});
        todoResponde({5});
    }

    CampanaALanzar campana(std::optional<ArchivoDeCampana> archivo) const {
        CampanaALanzar nueva;
        nueva.nombre = QStringLiteral("Promo");
        nueva.mensaje = QStringLiteral("20% menos esta semana");
        // Out of order on purpose, so that the request body shows the ids are sent as given and
        // not sorted.
        nueva.areaIds = {QStringLiteral("a2"), QStringLiteral("a1")};
        nueva.archivo = std::move(archivo);
        // Equals the reach of the one area the fixture serves. It travels only with the sending
        // step, not with the creation.
        nueva.confirmoAlcance = 5;
        return nueva;
    }

    // The length is given explicitly, and the escape ends at the P because that is no hexadecimal
    // digit, so the array holds exactly four bytes. The first is outside ASCII, which would expose
    // an upload that passed through a text conversion.
    const ArchivoDeCampana foto{.bytes = QByteArray("\x89PNG", 4),
                                .mime = QStringLiteral("image/png"),
                                .nombre = QStringLiteral("oferta.png")};
    // A launch ends with these three reads whether it succeeded or failed after contacting the
    // server, so tests append them to the steps they expect.
    const std::vector<std::string> recarga{"GET /api/admin/listas", "GET /api/admin/campanas",
                                           "GET /api/admin/listas/sugerencias"};
};

TEST_F(CampanasLanzarTest, CreatesUploadsAndSendsInTurnThenReloads) {
    const ResultadoDeLanzamiento hecho = esperar(provider.lanzar(campana(foto)));
    EXPECT_EQ(hecho.error, std::nullopt);
    std::vector<std::string> esperados{"POST /api/admin/campanas",
                                       "POST " + std::string(kPostArchivo),
                                       "POST " + std::string(kPostEnviar)};
    esperados.insert(esperados.end(), recarga.begin(), recarga.end());
    EXPECT_EQ(pedidos(), esperados);
    const std::vector<Peticion> enviadas = e.server.peticiones();
    EXPECT_EQ(enviadas[0].body,
              R"({"nombre":"Promo","mensaje":"20% menos esta semana","listaIds":["a2","a1"]})");
    // The body is the raw file with its own content type, not a form; the name travels in the
    // query.
    EXPECT_EQ(enviadas[1].body, foto.bytes.toStdString());
    EXPECT_EQ(enviadas[1].query, "filename=oferta.png");
    EXPECT_EQ(enviadas[1].header("Content-Type"), "image/png");
    EXPECT_EQ(enviadas[2].body, R"({"confirmoAlcance":5})");
    EXPECT_FALSE(provider.guardando());
    // The first notice says idle because nothing has been loaded in this test: being busy is
    // independent of the load state, which only the final reload moves to ready.
    EXPECT_EQ(avisos.front(), (Aviso{LoadState::idle, true}));
    EXPECT_EQ(avisos.back(), (Aviso{LoadState::ready, false}));

    // Without a file nothing is uploaded.
    e.server.limpiar();
    // With no earlier progress passed, a launch starts from the beginning, so the campaign is
    // created again even though the same holder has just launched one.
    EXPECT_EQ(esperar(provider.lanzar(campana(std::nullopt))).error, std::nullopt);
    esperados = {"POST /api/admin/campanas", "POST " + std::string(kPostEnviar)};
    esperados.insert(esperados.end(), recarga.begin(), recarga.end());
    EXPECT_EQ(pedidos(), esperados);
}

TEST_F(CampanasLanzarTest, ARetryGoesOnWithTheSameCampaignFromTheStepThatFailed) {
    e.server.on("POST", kPostArchivo,
                Respuesta{.status = 413, .body = R"({"message":"El archivo es muy grande."})"});
    // The listed campaign carries no state of its own, and the holder then reads it as "borrador",
    // as checked after the refused upload.
    responder(kGetCampanas, R"({"data":[{"id":"c9","nombre":"Promo"}]})");
    const ResultadoDeLanzamiento rechazado = esperar(provider.lanzar(campana(foto)));
    EXPECT_EQ(rechazado.error, QStringLiteral("El archivo es muy grande."));
    // The result carries the progress made as well as the error. The caller hands it back on a
    // retry so that finished steps aren't repeated.
    EXPECT_EQ(rechazado.hecho.campanaId, "c9");
    std::vector<std::string> esperados{"POST /api/admin/campanas",
                                       "POST " + std::string(kPostArchivo)};
    esperados.insert(esperados.end(), recarga.begin(), recarga.end());
    // The reload runs after the failure too, which is how the campaign already created gets into
    // the list.
    EXPECT_EQ(pedidos(), esperados) << "nothing is sent after a refused upload";
    ASSERT_EQ(provider.campanas().size(), 1u);
    EXPECT_EQ(provider.campanas()[0].estado, "borrador");
    EXPECT_FALSE(provider.guardando());

    // Again with a smaller file: the upload, then the sending fails.
    e.server.limpiar();
    const ArchivoDeCampana otra{.bytes = QByteArray("jpg"),
                                .mime = QStringLiteral("image/jpeg"),
                                .nombre = QStringLiteral("oferta.jpg")};
    e.server.on("POST", kPostArchivo, Respuesta{.body = "{}"});
    e.server.on("POST", kPostEnviar,
                Respuesta{.status = 402, .body = R"({"message":"Saldo insuficiente."})"});
    const ResultadoDeLanzamiento sinSaldo =
        esperar(provider.lanzar(campana(otra), rechazado.hecho));
    EXPECT_EQ(sinSaldo.error, QStringLiteral("Saldo insuficiente."));
    esperados = {"POST " + std::string(kPostArchivo), "POST " + std::string(kPostEnviar)};
    esperados.insert(esperados.end(), recarga.begin(), recarga.end());
    EXPECT_EQ(pedidos(), esperados) << "nothing created again";
    // The retry uploads the file given to this call, not the one refused before.
    EXPECT_EQ(e.server.peticiones()[0].body, "jpg");

    // The file is up: only the sending is left.
    e.server.limpiar();
    e.server.on("POST", kPostEnviar, Respuesta{.body = "{}"});
    // Now the progress covers the upload as well. Over the three calls the campaign is created
    // once, the file is sent twice and the sending is tried twice.
    EXPECT_EQ(esperar(provider.lanzar(campana(otra), sinSaldo.hecho)).error, std::nullopt);
    esperados = {"POST " + std::string(kPostEnviar)};
    esperados.insert(esperados.end(), recarga.begin(), recarga.end());
    EXPECT_EQ(pedidos(), esperados);
}

TEST_F(CampanasLanzarTest, NoAreaOrNoCampaignIdStartsNothing) {
    CampanaALanzar sinAreas = campana(foto);
    sinAreas.areaIds.clear();
    // Checked before anything starts: no request, no notice and no busy state.
    EXPECT_EQ(esperar(provider.lanzar(sinAreas)).error, QStringLiteral("Marca al menos un área."));
    EXPECT_TRUE(e.server.peticiones().empty());
    EXPECT_TRUE(avisos.empty());

    // The creation succeeds but its answer has no id, so the upload and sending paths can't be
    // built. The launch stops with its own general text, since the server sent no message, and
    // still reloads.
    e.server.on("POST", kGetCampanas, Respuesta{.body = R"({"data":{}})"});
    const ResultadoDeLanzamiento sinId = esperar(provider.lanzar(campana(foto)));
    EXPECT_EQ(sinId.error, QStringLiteral("No se pudo lanzar la campaña."));
    EXPECT_TRUE(sinId.hecho.campanaId.isEmpty());
    std::vector<std::string> esperados{"POST /api/admin/campanas"};
    esperados.insert(esperados.end(), recarga.begin(), recarga.end());
    EXPECT_EQ(pedidos(), esperados);
    EXPECT_FALSE(provider.guardando());
}

}  // namespace
