/*
 * Runs ApiClient against a fake HTTP server and checks what reaches the server, what the caller
 * gets, and what happens to the session. The fixture saves a token and builds clients with the
 * time-outs a test asks for. A test sets the server's answers, starts a request, and either awaits
 * its value or takes the ApiException it fails with. Afterwards it looks at the state the pieces
 * share: the flag for a missing server, the stored token and the count of expired sessions. The
 * static helpers for base addresses and keys are tested without a server.
 */
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"
#include "escucha_local.h"
#include "esperar.h"
#include "fake_server.h"
#include "fallo.h"
#include "memory_secure_storage.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A token whose claims give the offline user key "<tenant>_<sub>".
QString jwt(const std::string& sub, const std::string& tenant = "t1") {
    // Only the claims are built; the parts around them are fixed text and nothing is signed. That
    // is enough here because the client reads the claims without checking a signature.
    const Json claims = {{"sub", sub}, {"tenantId", tenant}};
    // JWT parts use the URL alphabet of Base64 without "=" at the end.
    const QByteArray carga =
        QByteArray::fromStdString(claims.dump())
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("e30.") + QString::fromLatin1(carga) + QStringLiteral(".firma");
}

// Holds a signed-in session, an offline copy in a temporary folder and a server for each test.
// Members are declared in order of dependence: tokens refers to store, sinConexion to seguras and
// reloj, and client to most of them, so client must stay below these to be destroyed before them.
class ApiClientTest : public ::testing::Test {
protected:
    // Runs after the members are built, so token already has its value. Without this the requests
    // would go out with no session.
    void SetUp() override { esperar(tokens.saveSession(token)); }

    // Each call replaces the client of the fixture, so a reference from an earlier call is no
    // longer valid.
    ApiClient& cliente(ApiClient::Tiempos tiempos = {}) {
        client = std::make_unique<ApiClient>(sinConexion, tokens, reloj, server.baseUrl(), tiempos);
        // Counts the calls instead of setting a flag, so that a session expired twice can be told
        // from one expired once.
        client->onSessionExpired = [this] {
            ++expiradas;
        };
        return *client;
    }

    ApiException fallo(QCoro::Task<Json> task) { return falloDe(std::move(task)); }

    FakeServer server;
    MemorySecureStorage store;
    SecureTokenStorage tokens{store};
    QTemporaryDir carpeta;
    // A second store, so that what seguras keeps does not mix with the session in store.
    MemorySecureStorage llaves;
    ClavesSeguras seguras{llaves};
    // Real time here, so the tests below that depend on time use short delays instead of moving a
    // clock.
    SystemClock reloj;
    // The folder is given through a function that returns an optional path; here it has one each
    // time.
    SinConexion sinConexion{[this] { return std::optional<QString>(carpeta.path()); }, seguras,
                            reloj};
    std::unique_ptr<ApiClient> client;
    QString token = jwt("u1");
    int expiradas = 0;
};

TEST_F(ApiClientTest, StatusesBelow400SucceedAndTheRestFailByTheErrorModel) {
    struct Caso {
        int status;
        bool exito;
        // Dereferenced for each failing row, so such a row must fill it in.
        std::optional<ApiErrorType> tipo;
        // Whether the status counts as no server at all. Of these, just 503 does; a 500 is an
        // answer from a working server.
        bool inalcanzable;
    };
    const Caso casos[] = {
        {200, true, {}, false},
        {399, true, {}, false},
        {400, false, ApiErrorType::server, false},
        {403, false, ApiErrorType::unauthorized, false},
        {500, false, ApiErrorType::server, false},
        {503, false, ApiErrorType::server, true},
    };
    ApiClient& api = cliente();
    // Answers of this path are never kept, so a missing server is not covered by a copy.
    const QString path = QStringLiteral("/api/admin/llamadas/cosa");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.status);
        server.on("GET", path.toStdString(),
                  Respuesta{.status = c.status, .body = R"({"data":{"n":1}})"});
        // Puts the flag back to present, so that each row shows the effect of its own status and
        // not that of the row before.
        sinConexion.hayServidor(QStringLiteral("t1_u1"));
        if (c.exito) {
            const Json body = esperar(api.get(path));
            EXPECT_EQ(body, Json::parse(R"({"data":{"n":1}})"));
        } else {
            EXPECT_EQ(fallo(api.get(path)).type(), *c.tipo);
        }
        EXPECT_EQ(sinConexion.sinServidor(), c.inalcanzable);
    }
    const auto peticion = server.peticiones().back();
    EXPECT_EQ(peticion.header("Authorization"), "Bearer " + token.toStdString());
}

// Separates two effects of an answer: clearing the missing-server flag, which any answer does, and
// noting the last contact, which takes an answer to the current session of a known offline user.
TEST_F(ApiClientTest, AnyAnswerSaysTheServerIsBackOnlyTheSessionsOwnNotesTheContact) {
    const QString path = QStringLiteral("/api/admin/llamadas/cosa");
    const QString lenta = QStringLiteral("/api/admin/lenta");
    server.on("GET", path.toStdString(), Respuesta{.body = "{}"});
    // The delay leaves time to end the session while the answer is still on its way.
    server.on("GET", lenta.toStdString(), Respuesta{.body = "{}", .delay = 150ms});
    server.on("GET", "/health", Respuesta{.body = "{}"});
    server.on("POST", "/api/admin/auth/login", Respuesta{.status = 401});
    // Each request ends in an answer; what it gives does not matter here.
    const auto contestada = [](QCoro::Task<Json>&& pedida) {
        try {
            esperar(std::move(pedida));
        } catch (const ApiException&) {
        }
    };
    struct Caso {
        const char* nombre;
        std::function<void(ApiClient&)> pedir;
        // Whether ultimaConexion has a value once the request is over.
        bool anota;
    };
    const Caso casos[] = {
        {"the session's own read", [&](ApiClient& a) { contestada(a.get(path)); }, true},
        {"a refused sign-in",
         [&](ApiClient& a) {
             contestada(a.post(QStringLiteral("/api/admin/auth/login"),
                               {.data = Json::object(), .requiresAuth = false}));
         },
         false},
        {"the health check while signed out",
         [&](ApiClient& a) {
             // With no session there is no user to note the contact for. The token is saved again
             // afterwards because the later rows expect to be signed in.
             esperar(tokens.clear());
             EXPECT_TRUE(esperar(a.hayServidor()));
             esperar(tokens.saveSession(token));
         },
         false},
        {"a token that names no offline user",
         [&](ApiClient& a) {
             // The request still goes out with this token, but no user key can be taken from it.
             esperar(tokens.saveSession(QStringLiteral("opaco")));
             contestada(a.get(path));
             esperar(tokens.saveSession(token));
         },
         false},
        {"a read of an ended session",
         [&](ApiClient& a) {
             // Forgets earlier requests, so that the wait two lines down is for this read.
             server.limpiar();
             QCoro::Task<Json> vieja = a.get(lenta);
             // The read must have been sent before the session is invalidated. Otherwise it would
             // be cancelled unsent, and no answer would show that the server is back.
             ASSERT_TRUE(server.esperarPeticiones(1));
             a.invalidarPeticionesDeSesion();
             contestada(std::move(vieja));
         },
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ApiClient& api = cliente();
        // Both starting conditions are set anew: no contact noted, which the first row would leave
        // behind, and the server taken as missing.
        esperar(sinConexion.olvidar(QStringLiteral("t1_u1")));
        sinConexion.noHayServidor();
        ASSERT_TRUE(sinConexion.sinServidor());
        c.pedir(api);
        EXPECT_FALSE(sinConexion.sinServidor());
        EXPECT_EQ(sinConexion.ultimaConexion().has_value(), c.anota);
    }
}

// A 503 and a server that is down must read the same to whoever was saving: nothing was stored. A
// read that fails gets the general connection message instead.
TEST_F(ApiClientTest, AWriteThatFindsNoServerSaysNothingWasSaved) {
    ApiClient& api = cliente();
    // An answer with a status, yet the error below is of type network, as if nobody had answered.
    server.on("POST", "/api/admin/cosa", Respuesta{.status = 503});
    const ApiException e =
        fallo(api.post(QStringLiteral("/api/admin/cosa"), {.data = Json{{"a", 1}}}));
    EXPECT_EQ(e.type(), ApiErrorType::network);
    EXPECT_EQ(e.message(), QStringLiteral("Sin conexión con el servidor: esto no se guardó. "
                                          "Inténtalo cuando vuelva la conexión."));
    // From here on the connection itself fails.
    server.bajar();
    EXPECT_EQ(fallo(api.put(QStringLiteral("/api/admin/cosa"), Json::object())).message(),
              e.message());
    // A path whose answers are not kept, so no copy can stand in for the server.
    EXPECT_EQ(fallo(api.get(QStringLiteral("/api/admin/llamadas/cosa"))).message(),
              QStringLiteral(
                  "No se pudo conectar con el servidor. Revisa tu conexión o la URL de la API."));
    EXPECT_TRUE(sinConexion.sinServidor());
    EXPECT_FALSE(esperar(api.hayServidor()));
}

// The first 401 clears the token and reports the expiry. The second belongs to a session that has
// already ended, so it fails its own request and nothing more.
TEST_F(ApiClientTest, TwoConcurrent401sExpireTheSessionOnce) {
    ApiClient& api = cliente();
    server.on("GET", "/api/admin/a", Respuesta{.status = 401, .delay = 50ms});
    // A task starts when it is created, and the delay of 50 ms keeps both requests under way
    // before either is awaited.
    auto uno = api.get(QStringLiteral("/api/admin/a"));
    auto dos = api.get(QStringLiteral("/api/admin/a"));
    EXPECT_EQ(fallo(std::move(uno)).type(), ApiErrorType::unauthorized);
    EXPECT_EQ(fallo(std::move(dos)).type(), ApiErrorType::unauthorized);
    EXPECT_EQ(expiradas, 1);
    EXPECT_EQ(esperar(tokens.readAccessToken()), std::nullopt);
}

// A 401 ends the session just when it answers a request of that session. Two that do not are
// tried: one sent before the session was invalidated, and one that brought its own token.
TEST_F(ApiClientTest, A401OfAnOlderGenerationOrWithoutAuthenticationChangesNothing) {
    ApiClient& api = cliente();
    server.on("GET", "/api/admin/a", Respuesta{.status = 401, .delay = 150ms});
    auto vieja = api.get(QStringLiteral("/api/admin/a"));
    // Once the request is out, invalidating cannot stop it from being sent, so its 401 really
    // comes back late.
    ASSERT_TRUE(server.esperarPeticiones(1));
    api.invalidarPeticionesDeSesion();
    fallo(std::move(vieja));

    server.on("POST", "/api/admin/auth/logout", Respuesta{.status = 401});
    // With requiresAuth false the given token is still sent, but the 401 says nothing about the
    // stored session.
    fallo(api.post(QStringLiteral("/api/admin/auth/logout"),
                   {.requiresAuth = false, .accessToken = QStringLiteral("otro")}));
    const auto peticiones = server.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_EQ(peticiones[1].method, "POST");
    EXPECT_EQ(peticiones[1].header("Authorization"), "Bearer otro");

    EXPECT_EQ(expiradas, 0);
    EXPECT_EQ(esperar(tokens.readAccessToken()), token);
}

// A store whose reads wait until the test lets them go.
class StoreRetenido final : public SecureStorage {
public:
    explicit StoreRetenido(SecureStorage& real) : real_(real) {}
    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override {
        // Blocks the calling thread, and one release lets one read through. The token therefore
        // has to be read off the test's thread, or get() would not return to the test that does
        // the release.
        paso.acquire();
        return real_.read(key);
    }
    SecureStorageResult write(const QString& k, const QString& v) override {
        return real_.write(k, v);
    }
    SecureStorageResult remove(const QString& k) override { return real_.remove(k); }
    SecureStorageAnswer<QStringList> keys() override { return real_.keys(); }
    // Starts at zero, so the first read waits. Public because the test does the release.
    QSemaphore paso;

private:
    // Not owned: the wrapped store must outlive this one.
    SecureStorage& real_;
};

TEST_F(ApiClientTest, ARequestWhoseSessionChangedWhileReadingTheTokenIsCancelled) {
    StoreRetenido retenido(store);
    // A new token storage over the held store. The fixture's own would not go through retenido.
    SecureTokenStorage frio(retenido);
    ApiClient api(sinConexion, frio, reloj, server.baseUrl());
    auto peticion = api.get(QStringLiteral("/api/admin/a"));
    api.invalidarPeticionesDeSesion();  // while the token is still being read
    retenido.paso.release();
    const ApiException e = fallo(std::move(peticion));
    // Cancelled, not unauthorized: the request belongs to a session that is gone, and its token
    // must not be sent for the next one.
    EXPECT_EQ(e.type(), ApiErrorType::cancelled);
    EXPECT_TRUE(server.peticiones().empty());
}

// The task outlives its client. When the token read ends, the coroutine has to notice that the
// client is gone before using it.
TEST_F(ApiClientTest, ARequestWhoseClientWentAwayWhileReadingTheTokenSendsNothing) {
    StoreRetenido retenido(store);
    SecureTokenStorage frio(retenido);
    auto api = std::make_unique<ApiClient>(sinConexion, frio, reloj, server.baseUrl());
    auto peticion = api->get(QStringLiteral("/api/admin/a"));
    api.reset();  // while the token is still being read
    retenido.paso.release();
    EXPECT_EQ(fallo(std::move(peticion)).type(), ApiErrorType::cancelled);
    EXPECT_TRUE(server.peticiones().empty());
}

// During a visit a 401 concerns the visit's token alone: that token is dropped and its callback
// runs once, while the own session stays as it was.
TEST_F(ApiClientTest, ASupportVisitTokenReplacesTheOwnAndIts401EndsTheVisit) {
    ApiClient& api = cliente();
    int finDeVisita = 0;
    api.onSoporteExpirado = [&] {
        ++finDeVisita;
    };
    api.setTokenDeSoporte(QStringLiteral("visita"));
    server.on("GET", "/api/admin/a", Respuesta{.status = 401});
    fallo(api.get(QStringLiteral("/api/admin/a")));
    EXPECT_EQ(server.peticiones().back().header("Authorization"), "Bearer visita");
    EXPECT_EQ(finDeVisita, 1);
    EXPECT_EQ(api.tokenDeSoporte(), std::nullopt);
    EXPECT_EQ(expiradas, 0);
    EXPECT_EQ(esperar(tokens.readAccessToken()), token);
}

TEST_F(ApiClientTest, ASupportVisitOnlyReads) {
    ApiClient& api = cliente();
    api.setTokenDeSoporte(QStringLiteral("visita"));
    server.on("GET", "/api/admin/a", Respuesta{.body = "{}"});
    esperar(api.get(QStringLiteral("/api/admin/a")));
    // The one request that may reach the server during the visit; the same count is checked again
    // after the writes.
    ASSERT_EQ(server.peticiones().size(), 1u);

    const QString ruta = QStringLiteral("/api/admin/a");
    // Kept as functions because a task starts as soon as it is created. This way each write runs
    // in its turn of the loop.
    const std::function<QCoro::Task<Json>()> escrituras[] = {
        [&] { return api.post(ruta); },
        [&] { return api.put(ruta, Json::object()); },
        [&] { return api.patch(ruta, Json::object()); },
        [&] { return api.del(ruta); },
    };
    for (const auto& escribir : escrituras) {
        const ApiException e = fallo(escribir());
        // The 403 is made by the client. The unchanged request count below shows that the server
        // was not asked.
        EXPECT_EQ(e.statusCode(), 403);
        EXPECT_EQ(e.message(), QString::fromUtf8(ApiClient::kSoloLecturaEnVisita));
    }
    EXPECT_EQ(server.peticiones().size(), 1u);

    // Back in the own account, writes go out again with the own token.
    api.setTokenDeSoporte(std::nullopt);
    server.on("POST", "/api/admin/a", Respuesta{.body = "{}"});
    esperar(api.post(ruta));
    EXPECT_EQ(server.peticiones().back().header("Authorization"), "Bearer " + token.toStdString());
}

TEST_F(ApiClientTest, TimeoutsAreTimeoutsAndACancelIsACancel) {
    // Both limits are far below the 2 s the server takes to answer.
    ApiClient& api = cliente({.conexion = 300ms, .recepcion = 300ms});
    server.on("GET", "/api/admin/llamadas/lento", Respuesta{.body = "{}", .delay = 2s});
    EXPECT_EQ(fallo(api.get(QStringLiteral("/api/admin/llamadas/lento"))).message(),
              QStringLiteral("El servidor tardó demasiado en responder."));

    // Passed by address, so it has to live until the request has ended.
    Cancelacion cancelacion;
    auto cancelada =
        api.get(QStringLiteral("/api/admin/llamadas/lento"), {.cancelacion = &cancelacion});
    // 50 ms is well before the 300 ms time-out, so the cancel is what ends the request.
    QTimer::singleShot(50, &cancelacion, &Cancelacion::cancelar);
    const ApiException e = fallo(std::move(cancelada));
    EXPECT_EQ(e.type(), ApiErrorType::cancelled);
    EXPECT_EQ(e.message(), QStringLiteral("Petición cancelada."));
}

// The receive time-out must measure silence, not the length of the upload. Bytes still moving keep
// the request alive, and a stalled body ends it.
TEST_F(ApiClientTest, AnUploadSlowerThanTheReceiveTimeOutGoesOnWhileItMoves) {
    ApiClient& api = cliente({.conexion = 1s, .recepcion = 2s});
    const QString path = QStringLiteral("/api/admin/llamadas/archivo");
    server.on("POST", path.toStdString(), Respuesta{.body = R"({"ok":true})"});
    // About 6 MB/s: the 24 MiB take some four seconds, twice the receive time-out. What the
    // kernel holds once the client has written it all drains well within the time-out.
    server.leerCuerposDespacio(256 * 1024, 40ms);
    const QByteArray archivo(24 * 1024 * 1024, 'x');
    const Json respuesta =
        esperar(api.postBytes(path, archivo, QStringLiteral("application/octet-stream")), 20000);
    EXPECT_EQ(respuesta, Json::parse(R"({"ok":true})"));
    ASSERT_EQ(server.peticiones().size(), 1u);
    EXPECT_EQ(server.peticiones()[0].body.size(), std::size_t(archivo.size()));
    // A long upload must not leave the server marked as missing either.
    EXPECT_FALSE(sinConexion.sinServidor());

    // An upload that stops moving still ends, as a write the server may not have got.
    server.leerCuerposDespacio(64 * 1024, 10s);
    // Hides the fixture's clock of the same name. The limit of 8000 ms lies between the 2 s
    // time-out and the 10 s pause, so it tells which of them ended the request.
    QElapsedTimer reloj;
    reloj.start();
    const ApiException e = fallo(api.postBytes(path, archivo, QStringLiteral("text/x-prueba")));
    EXPECT_EQ(e.message(), ApiException::sinConexionNoGuardado().message());
    // Well before the server would read on.
    EXPECT_LT(reloj.elapsed(), 8000);
}

TEST_F(ApiClientTest, TheWaitForTheAnswerStartsOnceTheKernelHasSentTheBody) {
    // About 650 KB/s, and the server's socket takes little. Once Qt has handed the last byte
    // to the socket, the kernel still holds most of the body: over a second of reading, more
    // than two receive time-outs, during which the server is busy and not silent.
    ApiClient& api = cliente({.conexion = 1s, .recepcion = 500ms});
    const QString path = QStringLiteral("/api/admin/llamadas/adjunto");
    const QString tipo = QStringLiteral("application/octet-stream");
    server.on("POST", path.toStdString(), Respuesta{.body = R"({"ok":true})"});
    // 1 MiB in pieces of 32 KiB is 32 reads of 50 ms, about 1.6 s or three times the receive
    // time-out.
    server.leerCuerposDespacio(32 * 1024, 50ms);
    const QByteArray archivo(1024 * 1024, 'x');
    EXPECT_EQ(esperar(api.postBytes(path, archivo, tipo), 20000), Json::parse(R"({"ok":true})"));
    EXPECT_FALSE(sinConexion.sinServidor());

    // The queue uploads a file the same way.
    server.bajar();
    // With the server down the file goes to the queue instead of failing.
    const ApiClient::Resultado encolado = esperar(api.escribirArchivoOEncolar(
        archivo, CambioSinConexion(QStringLiteral("Adjunto")), path, tipo));
    EXPECT_TRUE(encolado.enCola);
    server.subir();
    // The server is back, so the queued file is sent and leaves the queue.
    esperar(api.subirLaCola(), 20000);
    EXPECT_TRUE(esperar(api.colaPropia()).empty());
    EXPECT_FALSE(sinConexion.sinServidor());
    const std::vector<Peticion> peticiones = server.peticiones();
    // The direct upload and the queued one. Both bodies must arrive whole.
    ASSERT_EQ(peticiones.size(), 2u);
    for (const Peticion& p : peticiones) {
        EXPECT_EQ(p.body.size(), std::size_t(archivo.size()));
    }
}

// The connection time-out may not start while a request is still queued inside Qt, or the later
// ones would fail against a healthy server.
TEST_F(ApiClientTest, TimeWaitingForAFreeConnectionIsNotConnecting) {
    // Qt opens six connections per host; the rest of the requests wait for one of them.
    ApiClient& api = cliente({.conexion = 1s, .recepcion = 5s});
    const QString path = QStringLiteral("/api/admin/llamadas/lenta");
    server.on("GET", path.toStdString(), Respuesta{.body = "{}", .delay = 700ms});
    // All tasks are started before the first is awaited, which makes them compete for the
    // connections. 24 requests by six are four rounds of 700 ms: the last round begins after about
    // 2.1 s, past the 1 s for connecting, and ends near 2.8 s, within the 5 s for receiving.
    std::vector<QCoro::Task<Json>> tareas;
    for (int i = 0; i < 24; ++i) {
        tareas.push_back(api.get(path));
    }
    for (QCoro::Task<Json>& tarea : tareas) {
        EXPECT_EQ(esperar(std::move(tarea), 20000), Json::object());
    }
    EXPECT_EQ(server.peticiones().size(), 24u);
    EXPECT_FALSE(sinConexion.sinServidor());
}

TEST_F(ApiClientTest, AnAnswerIsReadByItsContentType) {
    ApiClient& api = cliente();
    const QString path = QStringLiteral("/api/admin/llamadas/tipo");
    // The header decides, not the look of the body: "123" stays a string as text/plain and becomes
    // a number as application/json. Parameters after the type are ignored, and a "+json" type is
    // parsed as JSON.
    const struct {
        const char* tipo;
        const char* cuerpo;
        Json esperado;
    } casos[] = {
        {"text/plain", "123", "123"},
        {"text/plain; charset=utf-8", R"({"a":1})", R"({"a":1})"},
        {"application/json", "123", 123},
        {"application/problem+json", R"({"a":1})", Json{{"a", 1}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        server.on("GET", path.toStdString(), Respuesta{.body = c.cuerpo, .contentType = c.tipo});
        EXPECT_EQ(esperar(api.get(path)), c.esperado);
    }
}

// A Cancelacion may outlive its request, so cancelling late must not touch a reply that has
// finished or been deleted.
TEST_F(ApiClientTest, ACancelAfterTheAnswerChangesNothing) {
    ApiClient& api = cliente();
    const QString path = QStringLiteral("/api/admin/llamadas/rapida");
    server.on("GET", path.toStdString(), Respuesta{.body = "{}"});
    Cancelacion cancelacion;
    EXPECT_EQ(esperar(api.get(path, {.cancelacion = &cancelacion})), Json::object());
    // The reply may still wait for its deferred delete.
    cancelacion.cancelar();
    // Lets the event loop carry out the deferred delete, so the second cancel comes when the reply
    // is gone.
    QTest::qWait(20);
    cancelacion.cancelar();
    // The client still works after both late cancels.
    EXPECT_EQ(esperar(api.get(path)), Json::object());
}

TEST_F(ApiClientTest, AConnectionThatIsNeverAcceptedTimesOut) {
    // A listening socket whose accept queue is full drops new connection attempts.
    const EscuchaLocal escucha = escucharEnLocal(0);
    ASSERT_GE(escucha.fd, 0);
    const int fd = escucha.fd;
    sockaddr_in addr = escucha.direccion;
    std::vector<int> llenan;
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, so connect returns at once even when the queue is already full and the
        // attempt stays pending.
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Kept open until the end, because closing them early could give up their places in the
        // queue.
        llenan.push_back(c);
    }
    // Gives the kernel time to settle these connections before the client tries its own.
    QTest::qWait(100);
    // The receive limit is much longer, so the 400 ms for connecting run out first.
    ApiClient api(sinConexion, tokens, reloj,
                  QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ntohs(addr.sin_port))),
                  {.conexion = 400ms, .recepcion = 10s});
    const ApiException e = fallo(api.get(QStringLiteral("/api/admin/llamadas/a")));
    EXPECT_EQ(e.type(), ApiErrorType::timeout);
    for (int c : llenan) {
        ::close(c);
    }
    ::close(fd);
}

// The body is JSON cut short under a successful status. The server did answer, so it must not be
// marked as missing.
TEST_F(ApiClientTest, AMalformedAnswerHasItsOwnMessage) {
    ApiClient& api = cliente();
    server.on("GET", "/api/admin/roto", Respuesta{.body = "{\"data\":"});
    const ApiException e = fallo(api.get(QStringLiteral("/api/admin/roto")));
    EXPECT_EQ(e.message(),
              QStringLiteral("El servidor respondió con datos que no se pueden leer."));
    EXPECT_FALSE(sinConexion.sinServidor());
}

// The access token travels in a header of each signed-in request, so neither a redirect nor an odd
// path may carry a request to another origin.
TEST_F(ApiClientTest, TheTokenNeverLeavesTheBaseOrigin) {
    ApiClient& api = cliente();
    // A second server that records what reaches it; its different port makes it another origin.
    FakeServer otro;
    otro.on("GET", "/robado", Respuesta{.body = "{}"});
    server.on(
        "GET", "/api/admin/salto",
        Respuesta{.status = 302,
                  .headers = {{"Location", otro.baseUrl().toString().toStdString() + "/robado"}}});
    // Whether the redirect ends in a value or an error is left open; what counts is that the other
    // server received nothing.
    try {
        esperar(api.get(QStringLiteral("/api/admin/salto")));
    } catch (const ApiException&) {
    }
    EXPECT_TRUE(otro.peticiones().empty());

    // Paths that would reach another resource or host are refused before sending.
    for (const char* path :
         {"/api/admin/%2E%2E/x", "//otro.host/x", "api/admin/x", "/api/admin/../x"}) {
        SCOPED_TRACE(path);
        // Clears the requests of the round before, so the empty list below speaks of this path
        // alone.
        server.limpiar();
        fallo(api.get(QString::fromLatin1(path)));
        EXPECT_TRUE(server.peticiones().empty());
    }
}

// Qt's network stack drops a path segment of a dot and one more character on sending (".a"
// would reach "comprobantes//numerar"), and QUrl decodes "%2E" first: such an id is refused
// before anything leaves, and every other id reaches the server exactly as Ruta built it.
TEST_F(ApiClientTest, AnIdTheNetworkWouldDropIsRefusedAndEveryOtherArrivesAsBuilt) {
    const struct {
        // UTF-16, because the number of units after the dot matters. ".ñ" has one and is refused,
        // while the emoji takes two and passes. ".%" and ".@" pass as well: they arrive as ".%25"
        // and ".%40", with more than one character after the dot.
        const char16_t* id;
        const char* llega;  // nullptr: refused
    } casos[] = {
        {u".a", nullptr},
        {u".ñ", nullptr},
        {u". ", nullptr},
        {u".€", nullptr},
        {u".-", nullptr},
        {u".", nullptr},
        {u"..", nullptr},
        {u"..ñ", "/api/admin/comprobantes/..%C3%B1/numerar"},
        {u".%", "/api/admin/comprobantes/.%25/numerar"},
        {u"a.", "/api/admin/comprobantes/a./numerar"},
        {u".ab", "/api/admin/comprobantes/.ab/numerar"},
        {u"...", "/api/admin/comprobantes/.../numerar"},
        {u".@", "/api/admin/comprobantes/.%40/numerar"},
        {u".😀", "/api/admin/comprobantes/.%F0%9F%98%80/numerar"},
        {u"001-002-000000123", "/api/admin/comprobantes/001-002-000000123/numerar"},
    };
    ApiClient& api = cliente();
    for (const auto& c : casos) {
        const QString id = QString::fromUtf16(c.id);
        SCOPED_TRACE(id.toStdString());
        server.limpiar();
        // Ruta escapes each segment. The fixed "numerar" after the id would show a dropped segment
        // as an empty one.
        const QString ruta =
            Ruta("/api/admin/comprobantes").segmento(id).segmento(u"numerar").texto();
        if (c.llega == nullptr) {
            const ApiException e = fallo(api.post(ruta));
            // Refused before sending, so there is no status.
            EXPECT_EQ(e.statusCode(), std::nullopt);
            if (id != u"." && id != u"..") {  // these two keep the older sentence
                EXPECT_EQ(e.message(), QStringLiteral("El identificador «") + id +
                                           QStringLiteral("» no se puede enviar: la red lo "
                                                          "quitaría de la dirección."));
            }
            EXPECT_TRUE(server.peticiones().empty());
            continue;
        }
        // Registered under the escaped path and compared again below, so an id altered on the way
        // would show up.
        server.on("POST", c.llega, Respuesta{.body = "{}"});
        EXPECT_EQ(esperar(api.post(ruta)), Json::object());
        const std::vector<Peticion> peticiones = server.peticiones();
        ASSERT_EQ(peticiones.size(), 1u);
        EXPECT_EQ(peticiones[0].path, c.llega);
    }
}

TEST(ApiClientBase, OnlyHttpsOrLoopbackHttpIsAccepted) {
    const std::pair<const char*, bool> casos[] = {
        {"https://panel.example.ec", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:3000", true},
        {"http://[::1]:3000", true},
        {"http://panel.example.ec", false},
        {"http://10.0.0.2", false},
        {"ftp://panel.example.ec", false},
        {"https://user:pw@panel.example.ec", false},
        {"", false},
    };
    for (const auto& [base, admitida] : casos) {
        EXPECT_EQ(ApiClient::baseAdmitida(QUrl(QString::fromLatin1(base))), admitida) << base;
    }
}

// This key names a stored answer, so two spellings of the same query have to give the same text.
TEST(ApiClientClave, QueryMembersAreSortedAndNullsLeftOut) {
    const QString p = QStringLiteral("/api/admin/x");
    EXPECT_EQ(ApiClient::claveDe(p), p);
    EXPECT_EQ(ApiClient::claveDe(p, Json::object()), p);
    // Sorting turns b, a into "a=x y&b=2". The space is not escaped, and the null c disappears.
    EXPECT_EQ(ApiClient::claveDe(p, Json{{"b", 2}, {"a", "x y"}, {"c", nullptr}}),
              QStringLiteral("/api/admin/x?a=x y&b=2"));
    // A query of nulls alone still leaves the "?", so its key differs from that of the bare path
    // or an empty object.
    EXPECT_EQ(ApiClient::claveDe(p, Json{{"c", nullptr}}), p + QStringLiteral("?"));
}

TEST_F(ApiClientTest, IdPropioReadsTheSubjectClaim) {
    ApiClient& api = cliente();
    EXPECT_EQ(esperar(api.idPropio()), QStringLiteral("u1"));
    // Without dots there is no claims part to read, so the answer is nullopt and not an error.
    esperar(tokens.saveSession(QStringLiteral("sin-punto")));
    EXPECT_EQ(esperar(api.idPropio()), std::nullopt);
    // A slash in the subject is refused, so such a token has no offline user key.
    EXPECT_EQ(SinConexion::usuarioDelToken(jwt("u/1")), std::nullopt);
    // The tenant "t1" and the subject "u1" joined by an underscore, the key used with sinConexion
    // in the tests above.
    EXPECT_EQ(SinConexion::usuarioDelToken(token), QStringLiteral("t1_u1"));
}

}  // namespace
