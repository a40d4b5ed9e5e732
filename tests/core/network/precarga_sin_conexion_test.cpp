// The background preload of the offline copy, watched through the loopback server's log.
#include "core/network/precarga_sin_conexion.h"

#include "cliente_con_copia.h"
#include "registro_de_peticiones.h"

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// `cuantas` conversations "c0", "c1", ... at the given version.
std::string conversaciones(int cuantas, const std::string& version) {
    // Each id repeats its position in the list, so a test can reach c123 as data[123] and knows
    // that a batch from index 350 starts with c350.
    Json data = Json::array();
    for (int i = 0; i < cuantas; ++i) {
        data.push_back({{"id", "c" + std::to_string(i)}, {"version", version}});
    }
    return Json{{"data", data}}.dump();
}

// Answers "copias" with one copy per requested id, at `version`.
FakeServer::Manejador copias(std::string version) {
    // The version is captured by value because the handler runs long after this call has returned.
    // Registering a new handler with another version is how a test makes the server move on.
    return [version](const Peticion& p) {
        // Decoded before the split, so commas that travel as %2C still separate the ids.
        const QString query = QUrl::fromPercentEncoding(QByteArray::fromStdString(p.query));
        Json lista = Json::array();
        // Takes what follows the first "=", so "ids=c1,c2" gives c1 and c2, and answers them in
        // the order asked. With no "=" the index is -1 and the whole query is split.
        for (const QString& id : query.mid(query.indexOf(u'=') + 1).split(u',')) {
            lista.push_back({{"version", version},
                             {"conversacion", {{"id", id.toStdString()}, {"nombre", "Ana"}}}});
        }
        return Respuesta{.body = Json{{"data", {{"copias", lista}}}}.dump()};
    };
}

// Order matters, since the role test compares the whole log. The menu comes last here, and the
// attachment requests built from its options follow this block. Other tests use only the size, 6.
const std::vector<std::string> kConfiguracion = {
    "GET /api/admin/faqs/export", "GET /api/admin/settings",  "GET /api/admin/automations",
    "GET /api/admin/status",      "GET /api/admin/productos", "GET /api/admin/menu"};

// These eight follow the menu attachments and precede kResto in the owner's pass. A pass with only
// the shop area asks for the profile and then these.
const std::vector<std::string> kTienda = {
    "GET /api/admin/tienda/ajustes",       "GET /api/admin/tienda/pedidos",
    "GET /api/admin/productos/categorias", "GET /api/admin/tienda/descuentos",
    "GET /api/admin/tienda/clientes",      "GET /api/admin/tienda/cuentas",
    "GET /api/admin/tienda/catalogos",     "GET /api/admin/tienda/catalogos/datos"};

// The tail of a pass with `loDemas`. Its first entry also serves as a marker: if it is not in the
// log, the pass ended before reaching this block.
const std::vector<std::string> kResto = {"GET /api/admin/conversations/stats/summary",
                                         "GET /api/admin/conversations/esperando",
                                         "GET /api/admin/settings/pausa",
                                         "GET /api/admin/users?page=1&limit=50",
                                         "GET /api/admin/channels",
                                         "GET /api/admin/listas",
                                         "GET /api/admin/listas/sugerencias",
                                         "GET /api/admin/campanas",
                                         "GET /api/admin/billing",
                                         "GET /api/admin/billing/movimientos",
                                         "GET /api/admin/billing/comprobantes",
                                         "GET /api/admin/automations/queue",
                                         "GET /api/admin/privacidad/borrados",
                                         "GET /api/admin/agentes/estado",
                                         "GET /api/admin/agentes/revision",
                                         "GET /api/admin/venta-directa/pedidos/catalogo",
                                         "GET /api/admin/venta-directa/prospectos"};

// Joins the parts in the order given, which becomes the expected request order.
std::vector<std::string> unidas(std::initializer_list<std::vector<std::string>> partes) {
    std::vector<std::string> todo;
    for (const auto& parte : partes) {
        todo.insert(todo.end(), parte.begin(), parte.end());
    }
    return todo;
}

class PrecargaTest : public ClienteConCopia {
public:
    // Works on the client, store and clock of the base fixture, so moving `reloj` moves the
    // preload's idea of time too.
    PrecargaSinConexion precarga{api(), copia(), reloj};

    // The store learns that the server is missing (a busy answer), while it listens again.
    void sinServidor() {
        // A 503 answer is enough to mark the server as missing. Because it still listens, a
        // request sent by mistake would show up in the log instead of failing unseen. The
        // exception is expected; the store's state is what gets checked.
        server.on("GET", "/api/admin/ocupado", Respuesta{.status = 503});
        try {
            esperar(api().get(QStringLiteral("/api/admin/ocupado")));
        } catch (const ApiException&) {
        }
        ASSERT_TRUE(copia().sinServidor());
    }

    // What the shop owner's pass below is answered with.
    void unaTienda() {
        // Holds one usable entry among unusable ones: c1 has text for both fields, c2 has a
        // numeric version and the last has a numeric id. Only c1 may be asked for as a copy.
        server.on("GET", "/api/admin/conversations",
                  Respuesta{.body = R"({"data":[{"id":"c1","version":"v1"},)"
                                    R"({"id":"c2","version":3},{"id":7,"version":"v1"}]})"});
        server.on("GET", "/api/admin/conversations/copias", copias("v1"));
        // Only m1 leads to an attachments request: m2 has a count of zero and m3 has no count at
        // all.
        server.on("GET", "/api/admin/menu",
                  Respuesta{.body = R"({"data":{"options":[{"id":"m1","attachmentCount":2},)"
                                    R"({"id":"m2","attachmentCount":0},{"id":"m3"}]}})"});
    }

    void TearDown() override {
        // Closed before the base teardown, because the preload still uses the client and store
        // that the base fixture provides.
        precarga.cerrar();
        ClienteConCopia::TearDown();
    }
};

TEST_F(PrecargaTest, NoRequestAtAllWhileTheServerIsMissingOrDuringAVisit) {
    unaTienda();
    precarga.arrancar({.agenda = true,
                       .historiaClinica = true,
                       .conversaciones = true,
                       .configuracion = true,
                       .loDemas = true,
                       .plataforma = true,
                       .tienda = true});
    esperar(precarga.correr());
    // Proves that this setup does send requests when nothing stands in the way; otherwise the
    // empty logs expected below would mean nothing.
    ASSERT_FALSE(registro(server).empty());
    precarga.parar();

    const struct {
        const char* caso;
        std::function<void(PrecargaTest&)> preparar;
    } casos[] = {
        {"el almacén sabe que no hay servidor",
         [](PrecargaTest& t) {
             t.sinServidor();
         }},
        {"visita de soporte",
         [](PrecargaTest& t) {
             t.api().setTokenDeSoporte(QStringLiteral("visita"));
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Runs before the log is cleared, so the request that provokes the 503 is not counted
        // against the preload.
        c.preparar(*this);
        server.limpiar();
        // Forgotten stamps: every 6-hour list would be due.
        precarga.parar();
        esperar(precarga.correr());
        EXPECT_EQ(registro(server), std::vector<std::string>{});
        // Both states are undone whichever case ran, so the next one starts with no support token
        // and a server known to be there. The probe may leave a line in the log, which the next
        // round clears.
        api().setTokenDeSoporte(std::nullopt);
        esperar(api().probarServidor());
        ASSERT_FALSE(copia().sinServidor());
    }
}

TEST_F(PrecargaTest, EachRoleAndProfileGetsTheListsItsScreensRead) {
    unaTienda();
    // A bare array, without the "data" wrapper. The numeric id 2 is skipped, and "t/2" must be
    // escaped to t%2F2 so that its slash does not split the path.
    server.on("GET", "/api/admin/tenants",
              Respuesta{.body = R"([{"id":"t1"},{"id":2},{"id":"t/2"}])"});

    const struct {
        const char* usuario;
        // As the session holder gives them for that user.
        AreasDePrecarga areas;
        // Exact order, first to last. For 6 May 2024 the near window runs from 7 days before to 14
        // days after, and the months from February to August, three each way. The later windows
        // cover 6 February to 6 August in blocks of 31 days counting both ends, with 28 left for
        // the last. History page 1 comes early and pages 2 to 5 after those windows.
        std::vector<std::string> peticiones;
    } casos[] = {
        {"médico de un consultorio con historia clínica, el 6 de mayo de 2024",
         {.agenda = true, .historiaClinica = true},
         {"GET /api/admin/auth/me",
          "GET /api/admin/agenda",
          "GET /api/admin/agenda/dias?desde=2024-04-29&hasta=2024-05-20",
          "GET /api/admin/agenda/mes?anio=2024&mes=2",
          "GET /api/admin/agenda/mes?anio=2024&mes=3",
          "GET /api/admin/agenda/mes?anio=2024&mes=4",
          "GET /api/admin/agenda/mes?anio=2024&mes=5",
          "GET /api/admin/agenda/mes?anio=2024&mes=6",
          "GET /api/admin/agenda/mes?anio=2024&mes=7",
          "GET /api/admin/agenda/mes?anio=2024&mes=8",
          "GET /api/admin/pacientes?todos=1",
          "GET /api/admin/agenda/contactos?todos=1",
          "GET /api/admin/citas?estado=nueva",
          "GET /api/admin/citas/pendientes",
          "GET /api/admin/agenda/recordatorios?horas=24",
          "GET /api/admin/agenda/sin-avisar",
          "GET /api/admin/agenda/proximas",
          "GET /api/admin/agenda/siguientes",
          "GET /api/admin/agenda/historial?estado=todas&pagina=1",
          "GET /api/admin/historia/pacientes?todos=1",
          "GET /api/admin/historia/mis-datos-de-receta",
          "GET /api/admin/historia/documentos/recientes",
          "GET /api/admin/agenda/dias?desde=2024-02-06&hasta=2024-03-07",
          "GET /api/admin/agenda/dias?desde=2024-03-08&hasta=2024-04-07",
          "GET /api/admin/agenda/dias?desde=2024-04-08&hasta=2024-05-08",
          "GET /api/admin/agenda/dias?desde=2024-05-09&hasta=2024-06-08",
          "GET /api/admin/agenda/dias?desde=2024-06-09&hasta=2024-07-09",
          "GET /api/admin/agenda/dias?desde=2024-07-10&hasta=2024-08-06",
          "GET /api/admin/agenda/historial?estado=todas&pagina=2",
          "GET /api/admin/agenda/historial?estado=todas&pagina=3",
          "GET /api/admin/agenda/historial?estado=todas&pagina=4",
          "GET /api/admin/agenda/historial?estado=todas&pagina=5",
          "GET /api/admin/especialidades",
          "GET /api/admin/agenda/bloqueos",
          "GET /api/admin/agenda/sede",
          "GET /api/admin/sedes",
          "GET /api/admin/agenda/zonas",
          "GET /api/admin/historia/cie10?todos=1"}},
        {"superadministrador (lista de negocios sin \"data\")",
         {.plataforma = true},
         {"GET /api/admin/auth/me", "GET /api/admin/tenants", "GET /api/admin/precios",
          "GET /api/admin/precios/personalizados", "GET /api/admin/precios/ia",
          "GET /api/admin/plataforma/incidencias", "GET /api/admin/supervisores",
          "GET /api/supervisor/resumen", "GET /api/supervisor/cesiones",
          "GET /api/admin/tenants/t1/propietarios", "GET /api/admin/tenants/t%2F2/propietarios"}},
        {"dueño de una tienda",
         {.conversaciones = true, .configuracion = true, .loDemas = true, .tienda = true},
         unidas({{"GET /api/admin/auth/me", "GET /api/admin/conversations?todos=1",
                  // Only ids and versions that are texts: c2's version is a number.
                  "GET /api/admin/conversations/copias?ids=c1"},
                 kConfiguracion,
                 {"GET /api/admin/menu/options/m1/attachments"},
                 kTienda,
                 kResto})},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.usuario);
        server.limpiar();
        // Stops the previous role's schedule and forgets its six-hour stamps, so each role starts
        // as if nothing had been read.
        precarga.parar();
        precarga.arrancar(c.areas);
        esperar(precarga.correr());
        // Compares order and count as well as content, so starting and then running must add up to
        // a single pass: a second one would repeat the profile request.
        EXPECT_EQ(registro(server), c.peticiones);
    }
}

TEST_F(PrecargaTest, ChangedConversationsAreCopiedFiftyARequestAndFourHundredAPass) {
    server.on("GET", "/api/admin/conversations", Respuesta{.body = conversaciones(450, "v1")});
    server.on("GET", "/api/admin/conversations/copias", copias("v1"));
    // Set directly, without `arrancar`, so the passes in this test are the ones it runs itself.
    precarga.areas.conversaciones = true;

    // Reads the log anew on each call and returns one id list per copies request. Clear the log
    // between passes, or the batches of the earlier pass are returned again.
    const auto lotes = [this] {
        std::vector<std::vector<std::string>> ids;
        for (const std::string& linea : registro(server)) {
            const std::string prefijo = "GET /api/admin/conversations/copias?ids=";
            if (linea.rfind(prefijo, 0) == 0) {
                const QStringList partes =
                    QString::fromStdString(linea.substr(prefijo.size())).split(u',');
                ids.emplace_back();
                for (const QString& id : partes) {
                    ids.back().push_back(id.toStdString());
                }
            }
        }
        return ids;
    };
    const auto esperados = [](int desde, int hasta) {
        std::vector<std::string> ids;
        for (int i = desde; i < hasta; ++i) {
            ids.push_back("c" + std::to_string(i));
        }
        return ids;
    };

    esperar(precarga.correr());
    const auto primera = lotes();
    // 450 conversations are new, but a pass stops at 400, and 400 / 50 gives 8 batches.
    ASSERT_EQ(primera.size(), 8u);
    for (std::size_t i = 0; i < primera.size(); ++i) {
        // Batch 0 holds c0 to c49 and batch 7 holds c350 to c399, so list order is kept.
        EXPECT_EQ(primera[i], esperados(int(i) * 50, int(i) * 50 + 50)) << "lote " << i;
    }
    // c399 is the last one copied in this pass. It can be read under the address of the single
    // conversation, wrapped in "data" and without the version that came beside it.
    const std::optional<Json> guardada =
        esperar(api().leerGuardado(QStringLiteral("/api/admin/conversations/c399")));
    EXPECT_EQ(guardada, Json::parse(R"({"data":{"id":"c399","nombre":"Ana"}})"));
    const std::optional<Json> versiones = esperar(
        api().leerGuardado(QString::fromLatin1(PrecargaSinConexion::kVersionesDeConversaciones)));
    ASSERT_TRUE(versiones);
    // Only copied conversations get a version on record. The 50 left out have none, which is why
    // the next pass still sees them as changed.
    EXPECT_EQ(versiones->size(), 400u);

    server.limpiar();
    esperar(precarga.correr());
    // The second pass takes up c400 to c449 and repeats none of the first 400.
    EXPECT_EQ(lotes(), (std::vector<std::vector<std::string>>{esperados(400, 450)}));

    // Nothing changed: no copies. Then one conversation moves on, and only it is fetched.
    server.limpiar();
    esperar(precarga.correr());
    EXPECT_TRUE(lotes().empty());
    Json lista = Json::parse(conversaciones(450, "v1"));
    // Position 123 is c123, the one conversation whose version now differs from the recorded "v1".
    lista["data"][123]["version"] = "v2";
    server.on("GET", "/api/admin/conversations", Respuesta{.body = lista.dump()});
    server.on("GET", "/api/admin/conversations/copias", copias("v2"));
    server.limpiar();
    esperar(precarga.correr());
    EXPECT_EQ(lotes(), (std::vector<std::vector<std::string>>{{"c123"}}));
}

TEST_F(PrecargaTest, ABatchThatFindsNoServerEndsTheCopiesAndKeepsTheVersionsSoFar) {
    // 120 conversations make batches of 50, 50 and 20.
    server.on("GET", "/api/admin/conversations", Respuesta{.body = conversaciones(120, "v1")});
    std::atomic<int> lote = 0;
    const FakeServer::Manejador bien = copias("v1");
    server.on("GET", "/api/admin/conversations/copias", [&lote, bien](const Peticion& p) {
        // The second batch finds the server busy, which counts as missing.
        return ++lote == 2 ? Respuesta{.status = 503} : bien(p);
    });
    precarga.areas.conversaciones = true;

    esperar(precarga.correr());
    // Two calls, not three: after the 503 the batch with c100 to c119 is never asked for.
    EXPECT_EQ(lote, 2);
    const std::optional<Json> versiones = esperar(
        api().leerGuardado(QString::fromLatin1(PrecargaSinConexion::kVersionesDeConversaciones)));
    ASSERT_TRUE(versiones);
    // The first batch's versions are kept although the pass was cut short, so c0 to c49 need no
    // second copy while the other 70 stay pending.
    EXPECT_EQ(versiones->size(), 50u);
}

TEST_F(PrecargaTest, ASecondRunDuringAPassJoinsItAndStartsNothing) {
    // The delay holds the first pass at its opening request, so the second call surely arrives
    // while that pass is under way.
    server.on("GET", "/api/admin/auth/me", Respuesta{.body = "{}", .delay = 200ms});
    precarga.areas.tienda = true;
    auto primera = precarga.correr();
    auto segunda = precarga.correr();
    // The second call is awaited first on purpose. If it returned without waiting for the pass,
    // the log would still lack some of the 1 + 8 requests.
    esperar(segunda);
    // The joined pass had ended when the second call returned.
    EXPECT_EQ(registro(server).size(), 1u + kTienda.size());
    esperar(primera);
    // A second pass of its own would have asked for the profile again.
    EXPECT_EQ(veces(server, "GET /api/admin/auth/me"), 1u);
}

TEST_F(PrecargaTest, APassEndsWithTheSessionItBeganInAndStoresNothingMore) {
    server.on("GET", "/api/admin/auth/me", Respuesta{.body = "{}", .delay = 300ms});
    precarga.areas.tienda = true;
    auto pasada = precarga.correr();
    // Waits until the request has reached the server, so the session changes with the answer still
    // pending and not before the pass has begun.
    ASSERT_TRUE(server.esperarPeticiones(1));
    // Signing out (or in) moves the client to another session while the pass waits.
    api().invalidarPeticionesDeSesion();
    esperar(std::move(pasada));
    // None of the shop lists follow: the pass ends once its session is gone.
    EXPECT_EQ(registro(server), std::vector<std::string>{"GET /api/admin/auth/me"});
    // The answer to the request already sent is dropped too, so data from the old session does not
    // enter the copy.
    EXPECT_FALSE(esperar(api().leerGuardado(QStringLiteral("/api/admin/auth/me"))));
}

TEST_F(PrecargaTest, SlowListsComeEverySixHoursAndAgainAfterAStop) {
    unaTienda();
    const std::string canales = "GET /api/admin/channels";
    const std::string adjuntos = "GET /api/admin/menu/options/m1/attachments";
    const std::string yo = "GET /api/admin/auth/me";
    precarga.arrancar({.configuracion = true, .loDemas = true});
    esperar(precarga.correr());
    EXPECT_EQ(veces(server, yo), 1u);
    EXPECT_EQ(veces(server, canales), 1u);
    EXPECT_EQ(veces(server, adjuntos), 1u);

    // Every 30 minutes a pass; the slow lists only once 6 hours passed (exactly 6 is enough).
    for (int media = 1; media <= 12; ++media) {
        // Each step fires one tick. After 11 steps 5.5 hours have passed and the slow lists still
        // count once; the 12th reaches exactly 6 hours and they are read again.
        reloj.advance(30min);
        // Joins the pass the tick started.
        esperar(precarga.correr());
        SCOPED_TRACE(media);
        // One profile request per pass: the first plus one per tick. It also shows that `correr`
        // joined the tick's pass, since a separate one would add two per step.
        EXPECT_EQ(veces(server, yo), std::size_t(media + 1));
        EXPECT_EQ(veces(server, canales), media < 12 ? 1u : 2u);
        EXPECT_EQ(veces(server, adjuntos), media < 12 ? 1u : 2u);
    }

    // A stop forgets the stamps: the next start reads them all again, and no tick follows it.
    precarga.parar();
    reloj.advance(30min);
    // Still 1 + 12: the half hour after the stop brought no pass.
    EXPECT_EQ(veces(server, yo), 13u);
    precarga.arrancar({.configuracion = true, .loDemas = true});
    esperar(precarga.correr());
    // Read for the third time only half an hour after the second, because the stop cleared the
    // stamps.
    EXPECT_EQ(veces(server, canales), 3u);
    EXPECT_EQ(veces(server, adjuntos), 3u);
}

TEST_F(PrecargaTest, ListsCutShortByAMissingServerAreReadAgainAtTheNextPass) {
    unaTienda();
    // Both options have attachments to fetch. The count of 1.5 shows that a number above zero is
    // enough, whole or not.
    server.on("GET", "/api/admin/menu",
              Respuesta{.body = R"({"data":{"options":[{"id":"m1","attachmentCount":1},)"
                                R"({"id":"m2","attachmentCount":1.5}]}})"});
    server.on("GET", "/api/admin/menu/options/m1/attachments", Respuesta{.status = 503});
    precarga.areas.configuracion = true;
    precarga.areas.loDemas = true;

    esperar(precarga.correr());
    // A busy server counts as missing: every loop stops at its next item.
    EXPECT_EQ(registro(server).size(), 1u + kConfiguracion.size() + 1u);
    // The failure at m1 stops the attachments loop before m2, and the pass goes no further to the
    // remaining lists.
    EXPECT_EQ(veces(server, "GET /api/admin/menu/options/m2/attachments"), 0u);
    EXPECT_EQ(veces(server, kResto.front()), 0u);

    // Back again (a probe answered): the next pass does the skipped work again.
    server.on("GET", "/api/admin/menu/options/m1/attachments", Respuesta{.body = "[]"});
    // The probe is what clears the missing state; until then a pass would send nothing.
    esperar(api().probarServidor());
    ASSERT_FALSE(copia().sinServidor());
    server.limpiar();
    esperar(precarga.correr());
    // Asked again at once, without a six-hour wait, because the failed attempt did not count as a
    // read.
    EXPECT_EQ(veces(server, "GET /api/admin/menu/options/m1/attachments"), 1u);
    EXPECT_EQ(veces(server, "GET /api/admin/menu/options/m2/attachments"), 1u);
    // Profile, 6 settings lists, 2 attachment requests and the 17 remaining lists: 26 in all.
    EXPECT_EQ(registro(server).size(), 1u + kConfiguracion.size() + 2u + kResto.size());

    server.limpiar();
    esperar(precarga.correr());
    // The slow work has now been completed and is not yet due, so only the profile and the 6
    // settings lists are repeated.
    EXPECT_EQ(registro(server).size(), 1u + kConfiguracion.size());
}

}  // namespace
