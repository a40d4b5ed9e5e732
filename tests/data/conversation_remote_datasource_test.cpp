// The inbox's data source against the loopback server, with the real offline store.
#include "data/datasources/conversation_remote_datasource.h"
#include "data/repositories/conversation_repository_impl.h"

#include "core/network/encoding.h"
#include "core/utils/fechas.h"
#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs the inbox's data source, and the repository built on it, against a loopback server whose
// answers each test sets. While the server answers, the tests check how odd JSON is read and
// exactly which query, body and headers leave. Once `e.server.bajar()` has been called, a reply,
// file or state change goes to the offline queue instead, and its patches show in the stored
// detail and the stored inbox list. The signed-in user, the clock and the store come from the
// ConUsuario fixture. The clock moves only when told, so times can be compared exactly.
const char* const kNoSeGuardo =
    "Sin conexión con el servidor: esto no se guardó. Inténtalo cuando vuelva la conexión.";

class ConversationDataSourceTest : public ConUsuario {
protected:
    // Hides the base fixture's version, which turns "nothing stored" into a null Json. Here the
    // two stay apart, so a test can assert that an answer is there before reading into it.
    std::optional<Json> guardado(const QString& clave) {
        return esperar(e.api.leerGuardado(clave));
    }

    // `segundos` before the clock's now, as the server writes times.
    QString hace(qint64 segundos) { return isoUtc(e.reloj.ahora().addSecs(-segundos)); }

    // Stores the detail of `id` as a read of it would.
    void guardarDetalle(const QString& id, const Json& datos) {
        // The key comes from the data source itself, so what is stored here is what `getById`
        // later finds. The "data" wrapper is the shape of a server answer.
        const QString clave = ConversationRemoteDataSource::claveDeDetalle(id);
        esperar(e.api.guardarComo(clave, std::nullopt, Json{{"data", datos}}));
    }

    // The pointers returned point into `peticiones_`, which the next call overwrites, so use one
    // result before asking for another.
    std::vector<const Peticion*> hacia(const std::string& path) {
        peticiones_ = e.server.peticiones();
        std::vector<const Peticion*> encontradas;
        for (const Peticion& p : peticiones_) {
            // The query is a separate field of the request, so requests with different filters to
            // one path all match.
            if (p.path == path) {
                encontradas.push_back(&p);
            }
        }
        return encontradas;
    }

    // `repo` holds no state of its own for the tests: calls through it and through `fuente` reach
    // the same client, queue and store. `fuente` must stay declared first, since members are built
    // in order.
    ConversationRemoteDataSource fuente{e.api, e.reloj};
    ConversationRepositoryImpl repo{fuente};

private:
    std::vector<Peticion> peticiones_;
};

TEST_F(ConversationDataSourceTest, TheInboxSendsOnlyTheGivenFiltersAndReadsItsTotal) {
    // The text entry "x" is dropped and the numeric id 2 is read as the text "2", which leaves two
    // items, while the total stays the server's 57.
    e.server.on("GET", "/api/admin/conversations",
                Respuesta{.body = R"({"data":[{"id":"c1"},"x",{"id":2}],"meta":{"total":57}})"});
    // The third argument, 10 here and 30 in the next call, does not change the request: both
    // queries carry limit=30.
    const PagedResult<Conversation> pagina = esperar(repo.fetchConversations(
        QStringLiteral("whatsapp"), ConversationFilter::mine, 10, 2, QStringLiteral("  ana ")));
    ASSERT_EQ(pagina.items.size(), 2u);
    EXPECT_EQ(pagina.items[1].id, "2");
    EXPECT_EQ(pagina.total, 57);
    esperar(
        repo.fetchConversations(QString(), ConversationFilter::all, 30, 1, QStringLiteral(" ")));
    const auto listas = hacia("/api/admin/conversations");
    ASSERT_EQ(listas.size(), 2u);
    // The whole string is compared, so the order of parameters counts too. The search is trimmed
    // from "  ana " to "ana", and the `mine` filter becomes vista=mias. In the second request the
    // null channel, the blank search and the `all` filter add nothing.
    EXPECT_EQ(listas[0]->query, "page=2&limit=30&channel=whatsapp&search=ana&vista=mias");
    EXPECT_EQ(listas[1]->query, "page=1&limit=30");

    // Without a number total, the entries read.
    e.server.on("GET", "/api/admin/conversations",
                Respuesta{.body = R"({"data":[{"id":"c1"}],"meta":{"total":"9"}})"});
    // The total "9" is text and is not converted, so the one entry read gives 1.
    EXPECT_EQ(esperar(fuente.list(QString(), 1, QString(), std::nullopt)).total, 1);

    e.server.on("GET", "/api/admin/conversations/canales",
                Respuesta{.body = R"({"data":{"canales":[{"channel":"web","sinVer":3},4]}})"});
    // The bare 4 in the list is not a map and is skipped.
    EXPECT_EQ(esperar(fuente.porRed()),
              (std::vector<ConversacionesPorRed>{{QStringLiteral("web"), 3}}));
    e.server.on("GET", "/api/admin/conversations/esperando",
                Respuesta{.body = R"({"data":{"avisar":"true","conversaciones":[{"id":1}],)"
                                  R"("sinRespuesta":{}}})"});
    const ListaDeEspera espera = esperar(fuente.esperando());
    // Only a JSON boolean counts: the text "true" reads as false, so a malformed answer raises no
    // alert.
    EXPECT_FALSE(espera.avisar);
    // An entry with just an id still counts: its name falls back to "Alguien" and its last field
    // to an empty text.
    EXPECT_EQ(espera.conversaciones,
              (std::vector<EnEspera>{{QStringLiteral("1"), QStringLiteral("Alguien"), QString()}}));
    // An object where a list is expected reads as an empty list rather than failing.
    EXPECT_TRUE(espera.sinRespuesta.empty());
    e.server.on("GET", "/api/admin/conversations/stats/summary",
                Respuesta{.body = R"({"data":{"avgLatencyMs":12345,"conversations":"8"}})"});
    const BotStats stats = esperar(repo.fetchStats());
    // 12345 ms is 12.345 s, shown with one decimal and a comma.
    EXPECT_EQ(stats.avgLatencyLabel(), "12,3 s");
    // Unlike the inbox total above, this figure is accepted as text: "8" reads as 8.
    EXPECT_EQ(stats.conversations, 8);
}

TEST_F(ConversationDataSourceTest, AReplyWithoutAServerIsQueuedAndShowsAtOnce) {
    // The slash checks that the id is escaped in the request path (c%2F1) yet still matches the
    // stored "c/1" as it is.
    const QString id = QStringLiteral("c/1");
    guardarDetalle(id, {{"id", "c/1"},
                        {"channel", "telegram"},
                        {"status", "esperando"},
                        {"waitingSince", hace(600).toStdString()},
                        {"messages", Json::array({Json{{"id", "m1"},
                                                       {"role", "user"},
                                                       {"content", "Hola"},
                                                       {"createdAt", hace(600).toStdString()}}})}});
    const QString lista = ConversationRemoteDataSource::claveDeLista();
    // The second entry, c2, is there to show that the patch touches only the conversation replied
    // to.
    esperar(
        e.api.guardarComo(lista, std::nullopt,
                          Json::parse(R"({"data":[{"id":"c/1","status":"esperando","noVisto":true,)"
                                      R"("waitingSince":"2026-01-01T00:00:00Z"},{"id":"c2"}]})")));
    e.server.bajar();

    esperar(fuente.responder(id, QStringLiteral("Buenos días")));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, "Respuesta en una conversación");
    EXPECT_EQ(enCola[0].metodo, "POST");
    EXPECT_EQ(enCola[0].ruta, "/api/admin/conversations/c%2F1/reply");
    // A change without a body would give an empty text here, which does not parse, so the test
    // fails instead of passing by accident.
    const Json cuerpo = Json::parse(enCola[0].cuerpo.value_or(QString()).toStdString());
    EXPECT_EQ(cuerpo["text"], "Buenos días");
    // The body carries the moment the reply was written, so a late upload can still tell when that
    // was.
    EXPECT_EQ(cuerpo["cuando"], isoUtc(e.reloj.ahora()).toStdString());
    // The message id is not the change's: the change has a fresh one.
    EXPECT_NE(QString::fromStdString(cuerpo["id"].get<std::string>()), enCola[0].id);

    // Read twice (each read applies the pending patches again): the reply is there once.
    for (int vez = 0; vez < 2; ++vez) {
        const Conversation leida = esperar(fuente.getById(id));
        ASSERT_EQ(leida.messages.size(), 2u);
        const ChatMessage& ultimo = leida.messages.back();
        EXPECT_EQ(ultimo.role, "agent");
        EXPECT_EQ(ultimo.content, "Buenos días");
        EXPECT_TRUE(ultimo.pendiente);
        // The message shown locally bears the id sent in the body, so both sides name the same
        // message.
        EXPECT_EQ(ultimo.id.toStdString(), cuerpo["id"]);
        // Replying takes the conversation out of "esperando": it passes to a person and its
        // waiting time is cleared.
        EXPECT_EQ(leida.status, ConversationStatus::human);
        EXPECT_FALSE(leida.waitingSince);
    }
    const std::optional<Json> inbox = guardado(lista);
    ASSERT_TRUE(inbox);
    const Json& entrada = (*inbox)["data"][0];
    EXPECT_EQ(entrada["lastMessage"], "Buenos días");
    EXPECT_EQ(entrada["lastMessageAt"], cuerpo["cuando"]);
    EXPECT_EQ(entrada["status"], "human");
    // The patch writes a null rather than removing the key. Indexing a const Json with a missing
    // key is not allowed, so these lines rely on the keys being there.
    EXPECT_TRUE(entrada["waitingSince"].is_null());
    // "u1" is the `sub` claim of the token the fixture signed in with.
    EXPECT_EQ(entrada["assignedTo"], "u1");
    EXPECT_EQ(entrada["noVisto"], false);
    EXPECT_EQ(entrada["pendiente"], true);
    EXPECT_FALSE((*inbox)["data"][1].contains("pendiente"));
}

TEST_F(ConversationDataSourceTest, AReplyAboutToBeQueuedKeepsToTheChannelsWindow) {
    // Builds a detail whose client last wrote `ultimoDelCliente` seconds ago. The agent's message
    // of a minute ago is in every detail, and must not count as the client's. `personaHasta` is in
    // seconds from now, negative for a deadline already past.
    const auto detalle = [this](const char* canal, std::optional<qint64> ultimoDelCliente,
                                std::optional<qint64> personaHasta = std::nullopt) {
        Json mensajes =
            Json::array({Json{{"role", "agent"}, {"createdAt", hace(60).toStdString()}}});
        if (ultimoDelCliente) {
            mensajes.push_back(
                {{"role", "user"}, {"createdAt", hace(*ultimoDelCliente).toStdString()}});
            // A client message with an unreadable date comes last, so the check has to pass over
            // it and use the dated one.
            mensajes.push_back({{"role", "user"}, {"createdAt", "no es una fecha"}});
        }
        Json datos = {{"channel", canal}, {"messages", mensajes}};
        if (personaHasta) {
            // `hace` subtracts, so the sign is turned: 3600 gives an hour from now and -3600 an
            // hour ago.
            datos["personaHasta"] = hace(-*personaHasta).toStdString();
        }
        return datos;
    };
    // A full day is 86400 s. This is 86160 s, with 4 minutes left, and the next is 86040 s, with 6
    // left. The first is refused and the second accepted, so the limit falls a few minutes short
    // of 24 hours.
    constexpr qint64 k23h56 = 23 * 3600 + 56 * 60;
    constexpr qint64 k23h54 = 23 * 3600 + 54 * 60;

    // With the server answering no check runs: the server decides.
    e.server.on("POST", "/api/admin/conversations/en-linea/reply", Respuesta{.body = "{}"});
    // Ten days is far outside the WhatsApp window, yet the reply is sent, because the server is
    // up.
    guardarDetalle(QStringLiteral("en-linea"), detalle("whatsapp", 10 * 86400));
    esperar(fuente.responder(QStringLiteral("en-linea"), QStringLiteral("Hola")));
    EXPECT_EQ(hacia("/api/admin/conversations/en-linea/reply").size(), 1u);
    EXPECT_TRUE(cola().empty());
    e.server.bajar();

    // A null `rechazo` means the reply must be queued. Without a stored detail there is nothing to
    // judge by, so that reply is queued too. On Messenger and Instagram a `personaHasta` still
    // ahead allows a reply after three days; with none, or one already past, 23 h 56 min is
    // refused. Telegram has no limit here.
    const struct {
        const char* caso;
        std::optional<Json> datos;
        const char* rechazo;
    } casos[] = {
        {"WhatsApp a 23 h 56 min", detalle("whatsapp", k23h56),
         ConversationRemoteDataSource::kFueraDe24Horas},
        {"WhatsApp a 23 h 54 min", detalle("whatsapp", k23h54), nullptr},
        {"WhatsApp sin mensaje del cliente", detalle("whatsapp", std::nullopt),
         ConversationRemoteDataSource::kFueraDe24Horas},
        {"WhatsApp sin detalle guardado", std::nullopt, nullptr},
        {"Messenger a 23 h 56 min", detalle("facebook", k23h56),
         ConversationRemoteDataSource::kFueraDe7Dias},
        {"Messenger con plazo de persona por delante", detalle("facebook", 3 * 86400, 3600),
         nullptr},
        {"Instagram con plazo ya pasado", detalle("instagram", k23h56, -3600),
         ConversationRemoteDataSource::kFueraDe7Dias},
        {"Telegram a los 10 días", detalle("telegram", 10 * 86400), nullptr},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Each case gets an id of its own, so the case without a stored detail cannot find one
        // left by another.
        const QString id = QStringLiteral("c%1").arg(++n);
        if (c.datos) {
            guardarDetalle(id, *c.datos);
        }
        // The queue is not emptied between cases, so only its growth is checked.
        const std::size_t antes = cola().size();
        if (c.rechazo) {
            const ApiException error = falloDe(fuente.responder(id, QStringLiteral("Hola")));
            EXPECT_EQ(error.message(), QString::fromUtf8(c.rechazo));
            // The server is down, so this 400 is made locally by the window check, and differs
            // from the error for a lost connection.
            EXPECT_EQ(error.statusCode(), 400);
            EXPECT_EQ(error.type(), ApiErrorType::unknown);
            EXPECT_EQ(cola().size(), antes);
            // A file is held to the same window.
            const ApiException archivo = falloDe(fuente.enviarArchivo(
                id, QByteArrayLiteral("x"), QStringLiteral("image/png"), QStringLiteral("a.png")));
            EXPECT_EQ(archivo.message(), QString::fromUtf8(c.rechazo));
            EXPECT_EQ(cola().size(), antes);
        } else {
            esperar(fuente.responder(id, QStringLiteral("Hola")));
            EXPECT_EQ(cola().size(), antes + 1);
        }
    }
}

TEST_F(ConversationDataSourceTest, AFileGoesAsRawBytesWithItsQueryInOrder) {
    e.server.on("POST", "/api/admin/conversations/c1/archivos", Respuesta{.body = "{}"});
    // The length is given because the bytes include a zero: without it the array would end after
    // "\x89PNG", at 4 bytes instead of 6.
    const QByteArray bytes("\x89PNG\0\1", 6);
    esperar(fuente.enviarArchivo(QStringLiteral("c1"), bytes, QStringLiteral("image/jpeg"),
                                 QStringLiteral("foto de mayo ñ.jpg"), QStringLiteral(" mira ")));
    // A caption of blanks is left out of the query altogether, and the final `true` adds voz=1.
    esperar(repo.enviarArchivo(QStringLiteral("c1"), bytes, QStringLiteral("audio/mp4"),
                               QStringLiteral("nota.m4a"), QStringLiteral("  "), true));
    const auto envios = hacia("/api/admin/conversations/c1/archivos");
    ASSERT_EQ(envios.size(), 2u);
    // The id in the query must equal the request's idempotency key, so both name the same upload.
    const auto idDe = [](const Peticion& p) {
        return p.header("Idempotency-Key").value_or("");
    };
    // Form encoding: spaces become "+" and "ñ" its two UTF-8 bytes, %C3%B1.
    EXPECT_EQ(envios[0]->query,
              "filename=foto+de+mayo+%C3%B1.jpg&texto=mira&id=" + idDe(*envios[0]));
    EXPECT_EQ(envios[1]->query, "filename=nota.m4a&voz=1&id=" + idDe(*envios[1]));
    EXPECT_EQ(envios[0]->body, bytes.toStdString());
    EXPECT_EQ(envios[0]->header("Content-Type"), "image/jpeg");

    // Queued: the kept path also carries "cuando", and the message shows the clip and the name.
    guardarDetalle(QStringLiteral("c1"), {{"id", "c1"}, {"channel", "web"}});
    e.server.bajar();
    esperar(fuente.enviarArchivo(QStringLiteral("c1"), bytes, QStringLiteral("audio/mp4"),
                                 QStringLiteral("nota.m4a"), std::nullopt, true));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    const QString cuando = codificarFormulario(isoUtc(e.reloj.ahora()));
    // Here the id is the queued change's own, whereas a text reply carries a separate message id
    // in its body.
    EXPECT_EQ(enCola[0].ruta, "/api/admin/conversations/c1/archivos?filename=nota.m4a&voz=1&id=" +
                                  enCola[0].id + "&cuando=" + cuando);
    EXPECT_EQ(enCola[0].descripcion, "Archivo «nota.m4a» en una conversación");
    EXPECT_EQ(enCola[0].tipoArchivo, "audio/mp4");
    const std::optional<Json> inbox = guardado(ConversationRemoteDataSource::claveDeDetalle("c1"));
    ASSERT_TRUE(inbox);
    EXPECT_EQ((*inbox)["data"]["messages"].back()["content"], "📎 nota.m4a");
}

TEST_F(ConversationDataSourceTest, StateChangesPatchTheStoredConversationAndItsEntry) {
    guardarDetalle(
        QStringLiteral("c1"),
        {{"id", "c1"}, {"status", "esperando"}, {"waitingSince", hace(60).toStdString()}});
    // "Eva" is stored so that the end of the test can see the name cleared.
    esperar(e.api.guardarComo(ConversationRemoteDataSource::claveDeLista(), std::nullopt,
                              Json::parse(R"({"data":[{"id":"c1","assignedToName":"Eva"}]})")));
    e.server.bajar();

    esperar(repo.take(QStringLiteral("c1")));
    Conversation leida = esperar(fuente.getById(QStringLiteral("c1")));
    EXPECT_EQ(leida.status, ConversationStatus::human);
    EXPECT_EQ(leida.assignedTo, "u1");
    esperar(repo.release(QStringLiteral("c1")));
    // With no state given, the change asks for "bot", as the queued body below shows.
    esperar(fuente.cambiarEstado(QStringLiteral("c1")));
    leida = esperar(fuente.getById(QStringLiteral("c1")));
    // The three pending changes apply in the order they were made, so the last one decides the
    // state.
    EXPECT_EQ(leida.status, ConversationStatus::bot);
    EXPECT_FALSE(leida.assignedTo);
    EXPECT_FALSE(leida.waitingSince);

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 3u);
    EXPECT_EQ(enCola[0].descripcion, "Tomar una conversación");
    EXPECT_EQ(enCola[1].ruta, "/api/admin/conversations/c1/soltar");
    EXPECT_EQ(enCola[2].metodo, "PATCH");
    EXPECT_EQ(enCola[2].cuerpo, R"({"status":"bot"})");
    // A state change affects both the detail and the list, so both stored answers are named, the
    // list with its query.
    EXPECT_EQ(enCola[2].refrescar,
              (QStringList{"/api/admin/conversations/c1", "/api/admin/conversations?todos=1"}));
    const std::optional<Json> inbox = guardado(ConversationRemoteDataSource::claveDeLista());
    ASSERT_TRUE(inbox);
    // Clearing only the id would leave the old name on the entry.
    EXPECT_TRUE((*inbox)["data"][0]["assignedToName"].is_null());
    EXPECT_EQ((*inbox)["data"][0]["status"], "bot");
}

TEST_F(ConversationDataSourceTest, TheGreetingAndTheSeenMarkAreNeverQueued) {
    e.server.bajar();
    // Both calls fail with the connection message instead of being kept for later, unlike a reply.
    for (const bool saludo : {true, false}) {
        SCOPED_TRACE(saludo ? "saludo" : "visto");
        const ApiException error = saludo ? falloDe(fuente.saludar(QStringLiteral("c1")))
                                          : falloDe(fuente.marcarVisto(QStringLiteral("c1")));
        EXPECT_EQ(error.message(), QString::fromUtf8(kNoSeGuardo));
        EXPECT_TRUE(cola().empty());
    }

    // A support visit is read-only: a reply is refused before it leaves and nothing is queued.
    e.api.setTokenDeSoporte(QStringLiteral("visita"));
    // The server is still down and c1 has no stored detail, so an ordinary reply would be queued
    // here. The visit check therefore has to come before the queueing.
    const ApiException visita =
        falloDe(fuente.responder(QStringLiteral("c1"), QStringLiteral("Hola")));
    EXPECT_EQ(visita.message(), QString::fromUtf8(ApiClient::kSoloLecturaEnVisita));
    // Back to the ordinary session before TearDown runs its upload through the same client.
    e.api.setTokenDeSoporte(std::nullopt);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
