// Writes that wait in the offline queue, and the upload of that queue.
#include "cliente_con_copia.h"
#include "conexion_directa.h"
#include "core/network/encoding.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Serves both as the PUT route and as the key under which the local copy of the record is stored
// and read, so the two must stay the same text.
const QString kRegistro =
    QStringLiteral("/api/admin/pacientes/0b5e0c1e-53d8-4a59-9b0e-7f6b1c2d3e4f");
const QString kConsulta =
    QStringLiteral("/api/admin/historia/consultas/1c6f1d2f-64e9-4b6a-8c1f-8a7c2d3e4f50");

// The id of a change is fixed once it is built, and the write calls consume the change. Tests that
// compare keys or rows therefore read `id()` before moving it.
CambioSinConexion cambio(const char* descripcion, OpcionesDelCambio opciones = {}) {
    return CambioSinConexion(QString::fromUtf8(descripcion), std::move(opciones));
}

// Yields an empty optional when the body does not parse. An empty optional is unequal to any Json,
// so a comparison against an expected body fails instead of throwing.
std::optional<Json> cuerpoDe(const Peticion& p) {
    return parsear(QByteArray::fromStdString(p.body));
}

// Turns requests into "METHOD path" strings in the order given, for example "PUT /api/admin/a".
// One vector comparison then checks which requests arrived, how many there were and in what order.
std::vector<std::string> rutas(const std::vector<Peticion>& peticiones) {
    std::vector<std::string> r;
    for (const Peticion& p : peticiones) {
        r.push_back(p.method + " " + p.path);
    }
    return r;
}

using EscribirOEncolar = ClienteConCopia;

// Follows one rule through three sends: the id of the change goes out as "Idempotency-Key" when
// written online, on a replay that fails and on the replay that succeeds. If a replay made a new
// key, a server that had already applied the write could apply it twice.
TEST_F(EscribirOEncolar, TheChangeIdIsTheIdempotencyKeyOnlineAndOnEveryReplay) {
    server.on("POST", "/api/admin/cosas",
              Respuesta{.status = 201, .body = R"({"data":{"id":"s"}})"});
    CambioSinConexion enLinea = cambio("Crear una cosa");
    const QString idEnLinea = enLinea.id();
    const ApiClient::Resultado directo =
        esperar(api().escribirOEncolar(std::move(enLinea), QStringLiteral("POST"),
                                       QStringLiteral("/api/admin/cosas"), Json{{"n", 1}}));
    EXPECT_FALSE(directo.enCola);
    EXPECT_EQ(directo.datos, Json::parse(R"({"data":{"id":"s"}})"));
    ASSERT_EQ(server.peticiones().size(), 1u);
    EXPECT_EQ(server.peticiones()[0].header("Idempotency-Key"), idEnLinea.toStdString());
    EXPECT_TRUE(cola().empty());

    // `respuestaLocal` is what the caller gets while the server is away, so the call below returns
    // {"data":{"id":"local"}} even though nothing has been sent.
    CambioSinConexion despues =
        cambio("Crear otra cosa", {.respuestaLocal = Json::parse(R"({"data":{"id":"local"}})")});
    const QString id = despues.id();
    EXPECT_EQ(encolarSinServidor(std::move(despues), "POST", QStringLiteral("/api/admin/cosas"),
                                 Json{{"n", 2}}),
              Json::parse(R"({"data":{"id":"local"}})"));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].id, id);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Crear otra cosa"));
    EXPECT_EQ(enCola[0].creada, kInicio);

    server.subir();
    // The online POST from above must not count: the two requests expected at the end are the
    // replay answered 503 and the one answered 201.
    server.limpiar();
    // A 503 says nothing about the change itself, so the row has to stay for the next upload. The
    // 201 registered afterwards replaces this answer for the same route and lets the row go.
    server.on("POST", "/api/admin/cosas", Respuesta{.status = 503});
    esperar(api().subirLaCola());
    EXPECT_EQ(cola().size(), 1u);
    server.on("POST", "/api/admin/cosas", Respuesta{.status = 201, .body = "{}"});
    esperar(api().subirLaCola());
    EXPECT_TRUE(cola().empty());

    const auto peticiones = server.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    for (const Peticion& p : peticiones) {
        EXPECT_EQ(p.header("Idempotency-Key"), id.toStdString());
        EXPECT_EQ(cuerpoDe(p), Json({{"n", 2}}));
    }
    EXPECT_FALSE(copia().subiendo());
}

// Sending the second write directly would let it overtake the first. While a row waits, a new
// write joins the end of the queue, its caller gets the local answer, and the queue is uploaded in
// order.
TEST_F(EscribirOEncolar, WithChangesWaitingAWriteIsQueuedEvenWhileTheServerAnswers) {
    CambioSinConexion primero = cambio("Primero");
    const QString idPrimero = primero.id();
    encolarSinServidor(std::move(primero), "PUT", kRegistro, Json{{"n", 1}});
    // The waiting change must be found again after the reopening, because the next write decides
    // by it whether to go to the network or behind the queue.
    reabrir();
    server.subir();
    // The delay gives the later POST time to overtake this PUT if the two were ever sent side by
    // side.
    server.on("PUT", kRegistro.toStdString(), Respuesta{.body = "{}", .delay = 100ms});
    server.on("POST", "/api/admin/notas", Respuesta{.body = "{}"});

    CambioSinConexion segundo = cambio("Segundo", {.respuestaLocal = Json{{"data", "local"}}});
    const QString idSegundo = segundo.id();
    const ApiClient::Resultado r = esperar(api().escribirOEncolar(
        std::move(segundo), QStringLiteral("POST"), QStringLiteral("/api/admin/notas")));
    EXPECT_TRUE(r.enCola);
    EXPECT_EQ(r.datos, Json({{"data", "local"}}));

    // The upload started at once and keeps the user's order.
    ASSERT_TRUE(server.esperarPeticiones(2));
    const auto peticiones = server.peticiones();
    EXPECT_EQ(rutas(peticiones), (std::vector<std::string>{"PUT " + kRegistro.toStdString(),
                                                           "POST /api/admin/notas"}));
    EXPECT_EQ(peticiones[0].header("Idempotency-Key"), idPrimero.toStdString());
    EXPECT_EQ(peticiones[1].header("Idempotency-Key"), idSegundo.toStdString());
    // Waits until uploading is over before the queue is checked. The request count staying at 2
    // shows that this extra call did not send a change a second time.
    esperar(api().subirLaCola());
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(server.peticiones().size(), 2u);
}

// A route that honours "Idempotency-Key" as a careful server does: the first request with a
// key is applied and answered after `espera`; a repeated key gets that first answer again and
// changes nothing. Gives the bodies applied, in order.
std::function<std::vector<Json>()> idempotente(FakeServer& server, const std::string& metodo,
                                               const std::string& ruta,
                                               std::chrono::milliseconds espera) {
    // Held by a shared_ptr because both the route handler and the returned reader outlive this
    // call. Both take the mutex, so a reader copies the list of applied bodies between two
    // requests and not in the middle of one.
    struct Estado {
        std::mutex mutex;
        std::map<std::string, Respuesta> vistas;
        std::vector<Json> aplicados;
    };
    auto estado = std::make_shared<Estado>();
    server.on(metodo, ruta, [estado, espera](const Peticion& p) {
        const std::lock_guard lock(estado->mutex);
        // Requests without the header share the empty key, so the second of them would be treated
        // as a repeat of the first.
        const std::string clave = p.header("Idempotency-Key").value_or("");
        if (const auto vista = estado->vistas.find(clave); vista != estado->vistas.end()) {
            return vista->second;
        }
        estado->aplicados.push_back(cuerpoDe(p).value_or(Json()));
        // The delay is stored along with the answer, so a repeated key waits `espera` again before
        // it gets its reply.
        const Respuesta respuesta{.body = R"({"data":{}})", .delay = espera};
        estado->vistas.emplace(clave, respuesta);
        return respuesta;
    });
    return [estado] {
        const std::lock_guard lock(estado->mutex);
        return estado->aplicados;
    };
}

// The row is merged while its first text is already travelling. If the merged text went out under
// the old key, this server would give back its first answer and never apply {"n":2}. Finding both
// bodies applied, in order, shows that the second text travelled under another key.
TEST_F(EscribirOEncolar, AnEditMergedIntoAChangeOnItsWayReachesAServerThatHonoursTheKey) {
    encolarSinServidor(cambio("Nota", {.fundir = true}), "PUT", kRegistro, Json{{"n", 1}});
    reabrir();
    // Answered before the server is back: nothing may reach it without its route.
    const auto aplicados = idempotente(server, "PUT", kRegistro.toStdString(), 300ms);
    server.subir();
    // Left unawaited on purpose: the next line waits until the PUT has reached the server, and its
    // 300 ms answer leaves room for the second edit to arrive in between.
    auto subida = api().subirLaCola();
    ASSERT_TRUE(server.esperarPeticiones(1));
    // The user edits again while the first text is on its way.
    const ApiClient::Resultado r = esperar(api().escribirOEncolar(
        cambio("Nota", {.fundir = true}), QStringLiteral("PUT"), kRegistro, Json{{"n", 2}}));
    EXPECT_TRUE(r.enCola);
    // One row and not two: the edit replaced the text of the waiting change instead of queueing
    // behind it.
    EXPECT_EQ(cola().size(), 1u);
    esperar(subida);
    // The first upload may already have sent the merged text in a further pass. This second call
    // makes the final state the same either way, so the checks do not depend on timing.
    esperar(api().subirLaCola());
    EXPECT_EQ(aplicados(), (std::vector<Json>{Json{{"n", 1}}, Json{{"n", 2}}}));
    EXPECT_TRUE(cola().empty());
}

// An upload belongs to the user who started it. After the first answer it has to notice that the
// token or the session is no longer the same and stop, leaving the second change in the queue of
// u1. Otherwise changes of u1 would be sent with the token of u2.
TEST_F(EscribirOEncolar, AnUploadStopsWhenItsUserOrSessionChanges) {
    const QString otro = QStringLiteral("/api/admin/pacientes/otro");
    const struct {
        const char* nombre;
        // Signing in again bumps the session; a token swapped under the client does not.
        bool nuevaSesion;
    } casos[] = {{"otra sesión", true}, {"otro token", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The previous case ends signed in as u2, so each round has to sign u1 in again before
        // queueing.
        esperar(tokens.saveSession(jwtDePrueba("u1")));
        encolarSinServidor(cambio("Primero", {.refrescar = {kRegistro}}), "PUT", kRegistro,
                           Json{{"n", 1}});
        encolarSinServidor(cambio("Segundo", {.refrescar = {otro}}), "PUT", otro, Json{{"n", 2}});
        server.subir();
        server.limpiar();
        server.on("PUT", kRegistro.toStdString(), Respuesta{.body = "{}", .delay = 300ms});
        server.on("PUT", otro.toStdString(), Respuesta{.body = "{}"});
        // Stands ready for the reload that the first change asks for in `refrescar`. If that
        // reload ran after the switch, the body of u2 would land in the copy of u1, where the
        // check below looks for it.
        server.on("GET", kRegistro.toStdString(), Respuesta{.body = R"({"de":"u2"})"});
        auto subida = api().subirLaCola();
        ASSERT_TRUE(server.esperarPeticiones(1));
        // A signs out and B signs in while A's first change is on its way.
        esperar(tokens.saveSession(jwtDePrueba("u2")));
        if (c.nuevaSesion) {
            api().invalidarPeticionesDeSesion();
        }
        esperar(subida);

        const std::vector<Peticion> llegadas = server.peticiones();
        ASSERT_EQ(llegadas.size(), 1u) << rutas(llegadas).back();
        EXPECT_EQ(llegadas[0].header("Authorization"), "Bearer " + jwtDePrueba("u1").toStdString());
        // A's second change waits for A; nothing of B's reached A's copy.
        const std::vector<OperacionGuardada> deA = cola();
        ASSERT_EQ(deA.size(), 1u);
        EXPECT_EQ(deA[0].ruta, otro);
        EXPECT_FALSE(esperar(copia().leer(kUsuario, kRegistro)).has_value());
        // Empties the queue for the next case, which expects exactly one row left after its own
        // upload.
        esperar(copia().quitar(kUsuario, deA[0].id));
    }
}

// Two writes are started together and the second waits for the first to finish. If the user
// changes meanwhile, the second may neither be sent under the new token nor be stored in the queue
// of either user. It ends as cancelled, whether the server still answers or has gone down.
TEST_F(EscribirOEncolar, AWriteWaitingItsTurnWhenItsUserSignsOutGoesNowhere) {
    const QString deB = QStringLiteral("t1_u2");
    const std::string tokenDeA = "Bearer " + jwtDePrueba("u1").toStdString();
    const struct {
        const char* nombre;
        bool servidorCae;
    } casos[] = {{"con servidor", false}, {"sin servidor", true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        esperar(tokens.saveSession(jwtDePrueba("u1")));
        server.subir();
        server.limpiar();
        server.on("PUT", "/api/admin/a", Respuesta{.body = "{}", .delay = 400ms});
        server.on("POST", "/api/admin/b", Respuesta{.body = "{}"});
        auto primera = api().escribirOEncolar(cambio("Primera de A"), QStringLiteral("PUT"),
                                              QStringLiteral("/api/admin/a"), Json{{"a", 1}});
        // Started without awaiting the first. The 400 ms answer to the PUT keeps this one waiting
        // its turn while the session changes below.
        auto segunda = api().escribirOEncolar(cambio("Segunda de A"), QStringLiteral("POST"),
                                              QStringLiteral("/api/admin/b"), Json{{"b", 1}});
        ASSERT_TRUE(server.esperarPeticiones(1));
        // A signs out and B signs in while A's first write hangs on the server.
        api().invalidarPeticionesDeSesion();
        esperar(tokens.saveSession(jwtDePrueba("u2")));
        api().invalidarPeticionesDeSesion();
        if (c.servidorCae) {
            server.bajar();
        }
        // The outcome of the first write is left open: it had already gone out, so it may be
        // answered, queued or end in an exception. What matters is that it finishes, because the
        // second is waiting for it.
        try {
            esperar(std::move(primera));
        } catch (const ApiException&) {
        }
        const ApiException e = fallo(std::move(segunda));
        EXPECT_EQ(e.type(), ApiErrorType::cancelled);
        EXPECT_EQ(e.message(), QStringLiteral("La sesión cambió."));

        const std::vector<Peticion> llegadas = server.peticiones();
        EXPECT_EQ(rutas(llegadas), std::vector<std::string>{"PUT /api/admin/a"});
        for (const Peticion& p : llegadas) {
            EXPECT_EQ(p.header("Authorization"), tokenDeA);
        }
        EXPECT_TRUE(esperar(copia().cola(deB)).empty());
        // The first one, which went out under A's token, may wait in A's own queue.
        for (const OperacionGuardada& fila : cola()) {
            EXPECT_EQ(fila.descripcion, QStringLiteral("Primera de A"));
            esperar(copia().quitar(kUsuario, fila.id));
        }
    }
    esperar(tokens.saveSession(jwtDePrueba("u1")));
}

// The order in the queue has to be the order in which the user wrote, not the order in which the
// writes failed. A needs its timeout to fail, while B would be refused with 503 at once, yet A
// must come first in the queue.
TEST_F(EscribirOEncolar, AWriteThatTimesOutStaysAheadOfALaterOneRefusedAtOnce) {
    // The answer to A takes 2 s, so of these two times only the 300 ms one can run out during the
    // test; 15 s would outlast the delay.
    ApiClient lento(copia(), tokens, reloj, server.baseUrl(), ApiClient::Tiempos{15s, 300ms});
    server.on("PUT", "/api/admin/a", Respuesta{.body = "{}", .delay = 2s});
    server.on("POST", "/api/admin/b", Respuesta{.status = 503});
    CambioSinConexion a = cambio("A");
    CambioSinConexion b = cambio("B");
    const QStringList ids = {a.id(), b.id()};
    auto escrituraA = lento.escribirOEncolar(std::move(a), QStringLiteral("PUT"),
                                             QStringLiteral("/api/admin/a"), Json{{"a", 1}});
    ASSERT_TRUE(server.esperarPeticiones(1));
    // Awaited before A on purpose: if B were queued without regard for A, it would already hold
    // the first place when A timed out.
    const ApiClient::Resultado deB = esperar(lento.escribirOEncolar(
        std::move(b), QStringLiteral("POST"), QStringLiteral("/api/admin/b"), Json{{"b", 1}}));
    EXPECT_TRUE(deB.enCola);
    EXPECT_TRUE(esperar(escrituraA).enCola);
    QStringList enCola;
    for (const OperacionGuardada& fila : cola()) {
        enCola << fila.id;
    }
    EXPECT_EQ(enCola, ids);

    server.on("PUT", "/api/admin/a", Respuesta{.body = "{}"});
    server.on("POST", "/api/admin/b", Respuesta{.body = "{}"});
    esperar(lento.subirLaCola());
    EXPECT_TRUE(cola().empty());
    const std::vector<std::string> llegadas = rutas(server.peticiones());
    // Guards the `end() - 2` below. Only the last two requests are compared, because the earlier
    // attempts that failed are on the list as well.
    ASSERT_GE(llegadas.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(llegadas.end() - 2, llegadas.end()),
              (std::vector<std::string>{"PUT /api/admin/a", "POST /api/admin/b"}));
}

// The store reads its key from the keyring when first opened, and here that first opening fails.
// Writing, queueing a file, saving a file to the copy and reading the queue must each report this
// as an ApiException with the keyring's own message, so callers need just one kind of handler.
TEST_F(EscribirOEncolar, AKeyringLockedAtTheFirstOpenReachesTheCallerAsApiException) {
    llaves.setStatus(SecureStorageStatus::locked);
    server.bajar();
    const ApiException escrito =
        fallo(api().escribirOEncolar(cambio("Nota"), QStringLiteral("POST"),
                                     QStringLiteral("/api/admin/notas"), Json{{"n", 1}}));
    const ApiException archivoEnCola = fallo(api().escribirArchivoOEncolar(
        "PDF", cambio("Archivo"), QStringLiteral("/api/admin/adjuntos"),
        QStringLiteral("application/pdf")));
    const ApiException guardado =
        fallo(api().guardarArchivoEnCopia(QStringLiteral("documento/d"), "PDF"));
    const ApiException leida = fallo(api().colaPropia());
    llaves.setStatus(SecureStorageStatus::ok);
    for (const ApiException* e : {&escrito, &archivoEnCola, &guardado, &leida}) {
        EXPECT_EQ(e->message(), SecureStorageResult::locked().message);
        EXPECT_EQ(e->type(), ApiErrorType::unknown);
    }
}

// Destroys client and store while the store is blocked in the middle of writing a queued file. The
// row and its file must be saved together or not at all: a row without its file could not be
// uploaded, and a file without its row would stay behind with nothing to send it.
TEST_F(EscribirOEncolar, ClientAndStoreGoneWhileAFileIsWrittenForTheQueue) {
    // Makes the store open its database first, so the direct connection below joins an existing
    // file with the same key.
    esperar(copia().cola(kUsuario));
    BaseSqlite otra = conexionDirecta(rutaDeLaCopia(), claveDeLaCopia());
    // BEGIN IMMEDIATE takes SQLite's write lock straight away, so the store can write nothing
    // until this connection commits.
    otra.ejecutar("BEGIN IMMEDIATE");
    server.bajar();
    CambioSinConexion archivo = cambio("Archivo");
    const QString id = archivo.id();
    auto escritura = api().escribirArchivoOEncolar("PDF", std::move(archivo),
                                                   QStringLiteral("/api/admin/adjuntos"),
                                                   QStringLiteral("application/pdf"));
    // The file now waits on the store's worker for the lock held here.
    QTest::qWait(200);
    // The lock is released from a second thread because this one is busy inside `destruir()`. The
    // 300 ms let the destruction begin while the write is still blocked. The catch is needed
    // because an exception leaving a std::thread ends the program, and the join below keeps `otra`
    // alive until the thread is done.
    std::thread soltar([&otra] {
        std::this_thread::sleep_for(300ms);
        try {
            otra.ejecutar("COMMIT");
        } catch (const ErrorDelAlmacen&) {
        }
    });
    destruir();
    soltar.join();
    // Stays false when the write ends in an exception, which is an accepted outcome here.
    bool enCola = false;
    try {
        enCola = esperar(std::move(escritura)).enCola;
    } catch (const ApiException&) {
    }

    // After a restart the change and its file are there together, or neither is; a change
    // said to be queued is there.
    reabrir();
    const std::vector<OperacionGuardada> quedan = cola();
    const std::optional<ArchivoGuardado> blob =
        esperar(api().leerArchivoGuardado(QStringLiteral("subida/") + id));
    // The blob tells which of the two accepted outcomes happened, and the queue must agree with
    // it: one row if the file is there, none if it is not.
    EXPECT_EQ(quedan.size(), blob ? 1u : 0u);
    // Holds in one direction only: being told "queued" requires the file to be there, but the file
    // may have been saved although the caller got an exception.
    EXPECT_TRUE(!enCola || blob);
    if (blob) {
        EXPECT_EQ(quedan[0].archivo, QStringLiteral("subida/") + id);
        EXPECT_EQ(blob->datos, QByteArray("PDF"));
    }
}

// A check before queueing that lets the event loop run for `espera` and refuses nothing.
QCoro::Task<std::optional<ApiException>> sinRechazoTras(std::chrono::milliseconds espera) {
    // The timer lives in the coroutine's frame, so it survives the suspension below. `espera` is
    // taken by value for the same reason.
    QTimer pausa;
    pausa.setSingleShot(true);
    pausa.start(espera);
    co_await qCoro(pausa).waitForTimeout();
    co_return std::nullopt;
}

TEST_F(EscribirOEncolar, AClientGoneDuringTheCheckBeforeQueueingQueuesNothing) {
    // A separate client, so it can be destroyed halfway through its own call while the fixture
    // keeps the store open for checking the queue afterwards.
    auto otro = std::make_unique<ApiClient>(copia(), tokens, reloj, server.baseUrl());
    // The 0 ms timer puts off the destruction until the event loop runs, so the client is not
    // deleted inside its own call to this function. The check then lasts 50 ms, by which time the
    // client is gone, and it refuses nothing; the write must still end as not saved. The lambda is
    // not a coroutine itself, so the pause does not depend on its captures.
    CambioSinConexion revisado = cambio("Revisado", {.antesDeEncolar = [&otro] {
                                            QTimer::singleShot(0, [&otro] { otro.reset(); });
                                            return sinRechazoTras(50ms);
                                        }});
    server.bajar();
    const ApiException e = fallo(otro->escribirOEncolar(std::move(revisado), QStringLiteral("POST"),
                                                        QStringLiteral("/api/admin/consultas")));
    EXPECT_EQ(e.message(), ApiException::sinConexionNoGuardado().message());
    EXPECT_TRUE(cola().empty());
}

// Covers two refusals that come before queueing: the change's own check, whose exception must
// arrive with status and field errors intact, and a device that cannot store anything, which has
// one message for writes and another for files.
TEST_F(EscribirOEncolar, WhatRefusesAWriteBeforeItIsQueuedReachesTheCallerAsApiException) {
    CambioSinConexion revisado =
        cambio("Con revisión", {.antesDeEncolar = []() -> QCoro::Task<std::optional<ApiException>> {
                   co_return ApiException(QStringLiteral("Falta el diagnóstico."), 400,
                                          ApiErrorType::server,
                                          FieldErrors{{QStringLiteral("diagnosticos.0"),
                                                       QStringLiteral("Falta el diagnóstico.")}});
               }});
    server.bajar();
    const ApiException rechazo = fallo(api().escribirOEncolar(
        std::move(revisado), QStringLiteral("POST"), QStringLiteral("/api/admin/consultas")));
    EXPECT_EQ(rechazo.statusCode(), 400);
    EXPECT_EQ(rechazo.firstError(), QStringLiteral("Falta el diagnóstico."));
    EXPECT_TRUE(cola().empty());

    // From here on there is nowhere to queue. With the server still down, the write can be neither
    // sent nor kept, and the caller has to be told so instead of getting a local answer.
    sinCarpeta();
    const ApiException sinCambios = fallo(api().escribirOEncolar(
        cambio("Sin aparato"), QStringLiteral("POST"), QStringLiteral("/api/admin/consultas")));
    const ApiException sinArchivos = fallo(api().escribirArchivoOEncolar(
        "PDF", cambio("Sin aparato"), QStringLiteral("/api/admin/documentos"),
        QStringLiteral("application/pdf")));
    const std::pair<const ApiException&, const char*> casos[] = {
        {sinCambios, "Este aparato no guarda cambios sin conexión."},
        {sinArchivos, "Este aparato no guarda archivos sin conexión."},
    };
    for (const auto& [e, mensaje] : casos) {
        SCOPED_TRACE(mensaje);
        EXPECT_EQ(e.type(), ApiErrorType::unknown);
        // No status code, because the refusal comes from the device and not from an HTTP answer.
        EXPECT_EQ(e.statusCode(), std::nullopt);
        EXPECT_EQ(e.message(), QString::fromUtf8(mensaje));
    }
}

// Behind a waiting change a write goes straight to the queue: an id the network would drop
// from the path is refused there too, rather than failing at every upload.
TEST_F(EscribirOEncolar, AnIdTheNetworkWouldDropIsNeverQueued) {
    // This waiting change is what sends the next write down the queue path, where no request is
    // made that could refuse the id.
    encolarSinServidor(cambio("Antes"), "POST", QStringLiteral("/api/admin/cosas"));
    // Building the path with such an id raises nothing; the refusal comes from `escribirOEncolar`,
    // which quotes the offending segment in its message.
    const QString ruta =
        Ruta("/api/admin/comprobantes").segmento(u".a").segmento(u"numerar").texto();
    const ApiException e = fallo(
        api().escribirOEncolar(cambio("Numerar"), QStringLiteral("POST"), ruta, Json::object()));
    EXPECT_EQ(e.message(),
              QStringLiteral("El identificador «.a» no se puede enviar: la red lo quitaría de la "
                             "dirección."));
    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, QStringLiteral("Antes"));
}

// Joining the running upload would not be enough for a caller whose change was queued after that
// upload read its rows. The call has to lead to another full pass, and several calls made
// meanwhile must not send anything twice.
TEST_F(EscribirOEncolar, ACallDuringAnUploadGetsACompleteUploadThatStartsAfterIt) {
    encolarSinServidor(cambio("Primero"), "PUT", kRegistro, Json{{"n", 1}});
    reabrir();
    server.subir();
    server.on("PUT", kRegistro.toStdString(), Respuesta{.body = "{}", .delay = 300ms});
    server.on("POST", "/api/admin/notas", Respuesta{.body = "{}"});
    auto primera = api().subirLaCola();
    ASSERT_TRUE(server.esperarPeticiones(1));
    // Not in the queue the running upload read.
    esperar(
        copia().encolar(kUsuario, operacionGuardada(QStringLiteral("n2"), QStringLiteral("POST"),
                                                    QStringLiteral("/api/admin/notas"))));
    // Awaiting this one alone must be enough for "n2" to have been sent. The third call is made
    // during the same upload, and the total of 2 requests shows that it repeated nothing.
    auto segunda = api().subirLaCola();
    auto tercera = api().subirLaCola();
    esperar(segunda);
    EXPECT_EQ(
        rutas(server.peticiones()),
        (std::vector<std::string>{"PUT " + kRegistro.toStdString(), "POST /api/admin/notas"}));
    EXPECT_TRUE(cola().empty());
    esperar(primera);
    esperar(tercera);
    EXPECT_EQ(server.peticiones().size(), 2u);
    EXPECT_FALSE(copia().subiendo());
}

// The edge cases of the upload, each on a fresh store: the changes are queued while the
// server is down, the program restarts, and the server comes back.
struct Borde {
    // Becomes part of the test's name in GoogleTest, so it must be unique within `kBordes` and
    // made of ASCII letters and digits.
    const char* nombre;
    std::function<void(ClienteConCopia&)> probar;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of `Borde`. Without
// it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Borde& borde, std::ostream* os) {
    *os << borde.nombre;
}

class SubidaDeLaCola : public ClienteConCopia, public ::testing::WithParamInterface<Borde> {};

TEST_P(SubidaDeLaCola, Borde) {
    // The case receives the fixture itself, so it can reach just the public members. A failed
    // ASSERT inside a case or helper returns from that function alone, which also has to return
    // void.
    GetParam().probar(*this);
}

// Sends as soon as the server is back, so a case has to register its routes before calling this.
void subir(ClienteConCopia& t) {
    t.reabrir();
    t.server.subir();
    esperar(t.api().subirLaCola());
}

// Rejected changes stay in the queue with their reason, so a row found here may be pending or
// rejected. An empty result means that the change has left the queue.
std::optional<OperacionGuardada> filaDe(ClienteConCopia& t, const QString& id) {
    for (const OperacionGuardada& fila : esperar(t.copia().cola(ClienteConCopia::kUsuario))) {
        if (fila.id == id) {
            return fila;
        }
    }
    return std::nullopt;
}

// Two edits of one record queued with its stamp; the first is answered with `respuesta`.
void dosEdicionesDeUnRegistro(ClienteConCopia& t, const char* respuesta,
                              std::optional<std::string> baseDeLaSegunda) {
    // Puts the record in the local copy with the stamp "t0". `donde` then tells each change where
    // to find it: under this key, inside "data".
    esperar(
        t.api().guardarComo(kRegistro, {}, Json::parse(R"({"data":{"id":"p","updatedAt":"t0"}})")));
    const DondeEsta donde{.clave = kRegistro, .camino = QStringLiteral("data")};
    t.encolarSinServidor(cambio("Primera", {.base = donde}), "PUT", kRegistro, Json{{"n", 1}});
    t.encolarSinServidor(cambio("Segunda", {.base = donde}), "PUT", kRegistro, Json{{"n", 2}});
    // Both rows carry "t0", because the second edit was made before the first had been answered.
    for (const OperacionGuardada& fila : esperar(t.copia().cola(ClienteConCopia::kUsuario))) {
        EXPECT_EQ(miembro(*parsear(fila.cuerpo->toUtf8()), "_base"), "t0");
    }
    t.server.on("PUT", kRegistro.toStdString(), Respuesta{.body = respuesta});
    subir(t);
    const auto peticiones = t.server.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_EQ(cuerpoDe(peticiones[0]), Json({{"n", 1}, {"_base", "t0"}}));
    // The second edit has to build on what the first one produced. If the server answered with
    // "t1", the body becomes {"n":2,"_base":"t1"}. If it gave no stamp, "_base" is left out, since
    // sending the old "t0" would look like a conflict with the user's own first edit.
    Json segunda = {{"n", 2}};
    if (baseDeLaSegunda) {
        segunda["_base"] = *baseDeLaSegunda;
    }
    EXPECT_EQ(cuerpoDe(peticiones[1]), segunda);
}

// A first change that the server answers with `status` and `respuesta`, and a second one.
void unoQueFallaYOtro(ClienteConCopia& t, Respuesta respuesta, bool seDetiene,
                      std::optional<QString> motivo) {
    CambioSinConexion a = cambio("A");
    const QString idA = a.id();
    t.encolarSinServidor(std::move(a), "POST", QStringLiteral("/api/admin/a"), Json{{"a", 1}});
    t.encolarSinServidor(cambio("B"), "POST", QStringLiteral("/api/admin/b"), Json{{"b", 1}});
    t.server.on("POST", "/api/admin/a", std::move(respuesta));
    t.server.on("POST", "/api/admin/b", Respuesta{.body = "{}"});
    subir(t);
    // `seDetiene` separates the two kinds of failure. A passing one stops the upload with A still
    // pending and B unsent, so the order is kept. A final one marks A as rejected with a reason
    // and goes on to B.
    const std::vector<std::string> esperadas =
        seDetiene ? std::vector<std::string>{"POST /api/admin/a"}
                  : std::vector<std::string>{"POST /api/admin/a", "POST /api/admin/b"};
    EXPECT_EQ(rutas(t.server.peticiones()), esperadas);
    const std::optional<OperacionGuardada> filaA = filaDe(t, idA);
    ASSERT_TRUE(filaA);
    EXPECT_EQ(filaA->pendiente(), seDetiene);
    EXPECT_EQ(filaA->motivo, motivo);
    // A rejected row is kept so the user can see it: stopping leaves A and B, rejecting leaves A
    // alone.
    EXPECT_EQ(t.cola().size(), seDetiene ? 2u : 1u);
}

// A record on a server that checks revisions and honours "Idempotency-Key": a PUT that
// carries the record's revision is applied and answered with the next one, any other is
// refused with 409; a key seen before gets its first answer again at once, its body unread.
// The first request with a new key is answered late (after the client gave up on it), or lost
// on the way when `perdida`.
class RegistroConRevisiones {
public:
    RegistroConRevisiones(FakeServer& server, const QString& ruta, bool perdida) {
        // The handler captures a copy of the shared_ptr and not `this`, so the route stays usable
        // after this object is gone.
        auto estado = estado_;
        estado->perdida = perdida;
        server.on("PUT", ruta.toStdString(), [estado](const Peticion& p) {
            const std::lock_guard lock(estado->mutex);
            const std::string clave = p.header("Idempotency-Key").value_or("");
            if (const auto vista = estado->vistas.find(clave); vista != estado->vistas.end()) {
                return vista->second;
            }
            // Reached only by keys not seen before, so a repeated key does not use up the special
            // treatment of the first request.
            const bool primera = std::exchange(estado->primera, false);
            // A lost request is neither applied nor remembered. When its key comes again it counts
            // as new and is applied then.
            if (primera && estado->perdida) {
                return Respuesta{.body = "{}", .delay = 1500ms};
            }
            const Json cuerpo = cuerpoDe(p).value_or(Json::object());
            Respuesta respuesta{.status = 409, .body = R"({"message":"Otro cambió el registro."})"};
            // A body without a revision counts as -1, which cannot match because the record starts
            // at 1 and only goes up. With the record at 1, a body with revision 1 is applied and
            // answered with 2; a second body still carrying 1 gets the 409.
            if (cuerpo.value("revision", qint64(-1)) == estado->revision) {
                estado->aplicados.push_back(cuerpo);
                ++estado->revision;
                respuesta =
                    Respuesta{.body = Json{{"data", {{"revision", estado->revision}}}}.dump()};
            }
            // Stored before the delay is added, so a repeat of the first key is answered at once
            // while the original answer takes 1500 ms.
            estado->vistas.emplace(clave, respuesta);
            if (primera) {
                respuesta.delay = 1500ms;
            }
            return respuesta;
        });
    }

    std::vector<Json> aplicados() const {
        const std::lock_guard lock(estado_->mutex);
        return estado_->aplicados;
    }

private:
    struct Estado {
        std::mutex mutex;
        qint64 revision = 1;
        bool primera = true;
        bool perdida = false;
        std::map<std::string, Respuesta> vistas;
        std::vector<Json> aplicados;
    };
    std::shared_ptr<Estado> estado_ = std::make_shared<Estado>();
};

// Where the first of two edits of one record was when its request went unanswered, and the
// second edit was merged into its row.
enum class PrimeraSinRespuesta { fundidaEnCamino, fundidaDespues, enLinea, perdida };

// The server applied the first edit (or never got it) and its answer never came; the second,
// merged edit still carries the revision both were made on. It must not come back as a
// conflict: the first goes again under its own key and the merged text takes the revision it
// answers.
void fundidaTrasUnEnvioSinRespuesta(ClienteConCopia& t, PrimeraSinRespuesta primera) {
    const RegistroConRevisiones registro(t.server, kRegistro,
                                         primera == PrimeraSinRespuesta::perdida);
    // Gives up after 300 ms, well before the 1500 ms of the first answer, so the client cannot
    // tell whether its edit was applied.
    ApiClient lento(t.copia(), t.tokens, t.reloj, t.server.baseUrl(),
                    ApiClient::Tiempos{15s, 300ms});
    const Json primeraEdicion = {{"n", 1}, {"revision", 1}};
    const Json segundaEdicion = {{"n", 2}, {"revision", 1}};
    const auto editar = [&](const Json& cuerpo) {
        return esperar(lento.escribirOEncolar(cambio("Nota", {.fundir = true}),
                                              QStringLiteral("PUT"), kRegistro, cuerpo));
    };
    // The first write goes straight to the server, times out and is queued by the client itself.
    // The other variants begin with a row queued while the server was away.
    if (primera == PrimeraSinRespuesta::enLinea) {
        EXPECT_TRUE(editar(primeraEdicion).enCola);
    } else {
        t.encolarSinServidor(cambio("Nota", {.fundir = true}), "PUT", kRegistro, primeraEdicion);
        t.server.subir();
        auto subida = lento.subirLaCola();
        // The one variant where the second edit arrives before the first request has timed out. In
        // the others it is made afterwards, below.
        if (primera == PrimeraSinRespuesta::fundidaEnCamino) {
            ASSERT_TRUE(t.server.esperarPeticiones(1));
            EXPECT_TRUE(editar(segundaEdicion).enCola);
        }
        esperar(subida);
    }
    if (primera != PrimeraSinRespuesta::fundidaEnCamino) {
        EXPECT_TRUE(editar(segundaEdicion).enCola);
    }
    esperar(lento.subirLaCola());
    // Repeating the first edit under its own key brings back revision 2, or applies the edit now
    // if it had been lost. The merged text, written on revision 1, must then go out with revision
    // 2. Sent with its own 1 it would get a 409 caused by the user's own earlier edit.
    EXPECT_EQ(registro.aplicados(),
              (std::vector<Json>{primeraEdicion, Json{{"n", 2}, {"revision", 2}}}));
    EXPECT_TRUE(t.cola().empty());
}

const Borde kBordes[] = {
    {"MergesDuringTheUploadCauseAnotherPassUpToThree",
     [](ClienteConCopia& t) {
         CambioSinConexion nota = cambio("Nota", {.fundir = true});
         const QString id = nota.id();
         t.encolarSinServidor(std::move(nota), "PUT", kRegistro, Json{{"n", 1}});
         t.reabrir();
         t.server.subir();
         t.server.on("PUT", kRegistro.toStdString(), Respuesta{.body = "{}", .delay = 300ms});
         auto subida = t.api().subirLaCola();
         // Each round waits for request n - 1 to arrive and merges text n while it is being
         // answered. Passes one to three send 1, 2 and 3; the merge of 4 falls into the third pass
         // and has to wait for another upload. The limit keeps constant editing from holding an
         // upload open forever.
         for (int n = 2; n <= 4; ++n) {
             ASSERT_TRUE(t.server.esperarPeticiones(std::size_t(n - 1)));
             const OperacionGuardada otra =
                 operacionGuardada(QStringLiteral("fundida-%1").arg(n), QStringLiteral("PUT"),
                                   kRegistro, QString::fromStdString(Json{{"n", n}}.dump()));
             // The merge returns the id of the row already waiting, not that of the new operation:
             // the row keeps its identity even though its key changes.
             EXPECT_EQ(esperar(t.copia().encolar(ClienteConCopia::kUsuario, otra, true)), id);
         }
         esperar(subida);
         const auto peticiones = t.server.peticiones();
         ASSERT_EQ(peticiones.size(), 3u);
         // Each merge gives the change a new key: a server that saw the old one would answer
         // the merged text with its first answer.
         EXPECT_EQ(peticiones[0].header("Idempotency-Key"), id.toStdString());
         std::set<std::string> claves;
         for (int n = 1; n <= 3; ++n) {
             claves.insert(peticiones[n - 1].header("Idempotency-Key").value_or(""));
             EXPECT_EQ(cuerpoDe(peticiones[n - 1]), Json({{"n", n}}));
         }
         EXPECT_EQ(claves.size(), 3u);
         const std::vector<OperacionGuardada> quedan = t.cola();
         ASSERT_EQ(quedan.size(), 1u);
         // Reaching the limit is no failure: the change stays pending with its latest text.
         EXPECT_TRUE(quedan[0].pendiente());
         EXPECT_EQ(parsear(quedan[0].cuerpo->toUtf8()), Json({{"n", 4}}));
     }},
    {"AnEditMergedWhileTheFirstIsOnItsWayAndUnansweredIsNoConflict",
     [](ClienteConCopia& t) {
         fundidaTrasUnEnvioSinRespuesta(t, PrimeraSinRespuesta::fundidaEnCamino);
     }},
    {"AnEditMergedAfterTheFirstWentUnansweredIsNoConflict",
     [](ClienteConCopia& t) {
         fundidaTrasUnEnvioSinRespuesta(t, PrimeraSinRespuesta::fundidaDespues);
     }},
    {"AnEditMergedIntoAnOnlineWriteThatTimedOutIsNoConflict",
     [](ClienteConCopia& t) {
         fundidaTrasUnEnvioSinRespuesta(t, PrimeraSinRespuesta::enLinea);
     }},
    {"AnEditMergedAfterTheFirstWasLostGoesAfterIt",
     [](ClienteConCopia& t) {
         fundidaTrasUnEnvioSinRespuesta(t, PrimeraSinRespuesta::perdida);
     }},
    {"AFinalizarGoesWithTheRevisionTheServerGaveToTheEdit",
     [](ClienteConCopia& t) {
         t.encolarSinServidor(cambio("Editar"), "PUT", kConsulta,
                              Json{{"revision", 4}, {"motivo", "Dolor"}});
         // Both changes were made on revision 4. The edit is answered with 5, so the second must
         // leave with 5, as its own 4 would be out of date by then.
         t.encolarSinServidor(cambio("Finalizar"), "POST", kConsulta + QStringLiteral("/finalizar"),
                              Json{{"revision", 4}});
         t.server.on("PUT", kConsulta.toStdString(),
                     Respuesta{.body = R"({"data":{"revision":5}})"});
         t.server.on("POST", kConsulta.toStdString() + "/finalizar",
                     Respuesta{.body = R"({"data":{"revision":6}})"});
         subir(t);
         const auto peticiones = t.server.peticiones();
         ASSERT_EQ(peticiones.size(), 2u);
         EXPECT_EQ(cuerpoDe(peticiones[0]), Json({{"revision", 4}, {"motivo", "Dolor"}}));
         EXPECT_EQ(cuerpoDe(peticiones[1]), Json({{"revision", 5}}));
         // The client remembers that 4 became 5 for this path. A revision it has not seen
         // replaced, such as 3, comes back as it was given.
         EXPECT_EQ(t.api().revisionVigente(kConsulta, 4), 5);
         EXPECT_EQ(t.api().revisionVigente(kConsulta, 3), 3);
         EXPECT_TRUE(t.cola().empty());
     }},
    {"ASecondEditGoesWithoutBaseWhenTheFirstCameBackWithoutUpdatedAt",
     [](ClienteConCopia& t) {
         dosEdicionesDeUnRegistro(t, R"({"data":{"id":"p"}})", std::nullopt);
     }},
    {"ASecondEditGoesWithTheTimeTheFirstCameBackWith",
     [](ClienteConCopia& t) {
         dosEdicionesDeUnRegistro(t, R"({"data":{"id":"p","updatedAt":"t1"}})", "t1");
     }},
    {"A409WithRetryAfterStopsAndKeepsTheChange",
     [](ClienteConCopia& t) {
         // Retry-After turns the 409 into "not yet": the change is kept without a reason and the
         // one behind it is not sent. Without that header, as in the next case, the same status is
         // a final refusal.
         unoQueFallaYOtro(t, Respuesta{.status = 409, .headers = {{"Retry-After", "5"}}}, true,
                          std::nullopt);
     }},
    {"A409WithoutRetryAfterRejectsWithTheServersMessage",
     [](ClienteConCopia& t) {
         unoQueFallaYOtro(t, Respuesta{.status = 409, .body = R"({"message":"Otro lo cambió."})"},
                          false, QStringLiteral("Otro lo cambió."));
     }},
    {"A409WithoutMessageRejectsAsAConflict",
     [](ClienteConCopia& t) {
         // With an empty body there is no message from the server to show, so the client's own
         // text for a conflict becomes the reason.
         unoQueFallaYOtro(t, Respuesta{.status = 409, .body = ""}, false,
                          QStringLiteral("El registro ya existe o está en conflicto."));
     }},
    {"TheServerMissingOrBusyStopsTheUpload",
     [](ClienteConCopia& t) {
         unoQueFallaYOtro(t, Respuesta{.status = 429}, true, std::nullopt);
     }},
    {"A422OnTheSecondOfThreeRejectsItAndStillSendsTheThird",
     [](ClienteConCopia& t) {
         QStringList ids;
         for (const char* n : {"a", "b", "c"}) {
             const QString ruta = QStringLiteral("/api/admin/%1").arg(QLatin1String(n));
             // Each change asks for its own list to be reloaded, which makes it visible below
             // whose reloads were made and when.
             CambioSinConexion c =
                 cambio(n, {.refrescar = {QStringLiteral("/api/admin/lista-") + QLatin1String(n)}});
             ids << c.id();
             t.encolarSinServidor(std::move(c), "POST", ruta, Json{{"n", n}});
             t.server.on("GET", "/api/admin/lista-" + std::string(n),
                         Respuesta{.body = R"({"data":["nueva"]})"});
         }
         t.server.on("POST", "/api/admin/a", Respuesta{.body = "{}"});
         t.server.on("POST", "/api/admin/b", Respuesta{.status = 422, .body = "{}"});
         t.server.on("POST", "/api/admin/c", Respuesta{.body = "{}"});
         subir(t);
         // The reloads come after the last upload, so they show the result of the whole queue. The
         // list of the rejected change is reloaded too, which replaces whatever the copy showed
         // for it with the server's data.
         EXPECT_EQ(rutas(t.server.peticiones()),
                   (std::vector<std::string>{"POST /api/admin/a", "POST /api/admin/b",
                                             "POST /api/admin/c", "GET /api/admin/lista-a",
                                             "GET /api/admin/lista-b", "GET /api/admin/lista-c"}));
         const std::vector<OperacionGuardada> quedan = t.cola();
         ASSERT_EQ(quedan.size(), 1u);
         EXPECT_EQ(quedan[0].id, ids[1]);
         EXPECT_FALSE(quedan[0].pendiente());
         EXPECT_EQ(quedan[0].motivo, QStringLiteral("Revisa los campos del formulario."));
         // The reloads are stored under the path itself.
         EXPECT_EQ(esperar(t.api().leerGuardado(QStringLiteral("/api/admin/lista-b"))),
                   Json::parse(R"({"data":["nueva"]})"));
     }},
    {"UploadedFilesEndUnderTheirDocumentOrTheirChange",
     [](ClienteConCopia& t) {
         const QString documento = QStringLiteral("2d7a1e3f-75fa-4c7b-9d20-9b8d3e4f5a61");
         const QString conId = QStringLiteral("/api/admin/documentos?id=") + documento;
         // Three ways to name the file once it is uploaded: a UUID in the `id` parameter gives the
         // key "documento/" plus that UUID, while an `id` that is no UUID, or none at all, falls
         // back to "subido/" plus the id of the change.
         const struct {
             QString ruta;
             QByteArray bytes;
         } archivos[] = {{conId, "PDF-1"},
                         {QStringLiteral("/api/admin/documentos?id=no-es-uuid"), "PDF-2"},
                         {QStringLiteral("/api/admin/adjuntos"), "PDF-3"}};
         QStringList ids;
         t.server.bajar();
         for (const auto& a : archivos) {
             CambioSinConexion c = cambio("Archivo", {.respuestaLocal = Json{{"ok", true}}});
             ids << c.id();
             const ApiClient::Resultado r = esperar(t.api().escribirArchivoOEncolar(
                 a.bytes, std::move(c), a.ruta, QStringLiteral("application/pdf"),
                 {.nombre = QStringLiteral("a.pdf")}));
             EXPECT_TRUE(r.enCola);
             EXPECT_EQ(r.datos, Json({{"ok", true}}));
         }
         t.server.on("POST", "/api/admin/documentos", Respuesta{.body = "{}"});
         t.server.on("POST", "/api/admin/adjuntos", Respuesta{.body = "{}"});
         subir(t);
         const auto peticiones = t.server.peticiones();
         ASSERT_EQ(peticiones.size(), 3u);
         // "subido/" and "subida/" differ by one letter: "subida/" holds a file that still waits,
         // "subido/" one already sent without a document id of its own.
         const QString claves[] = {QStringLiteral("documento/") + documento,
                                   QStringLiteral("subido/") + ids[1],
                                   QStringLiteral("subido/") + ids[2]};
         for (int i = 0; i < 3; ++i) {
             SCOPED_TRACE(i);
             EXPECT_EQ(peticiones[i].body, archivos[i].bytes.toStdString());
             EXPECT_EQ(peticiones[i].header("Content-Type"), "application/pdf");
             EXPECT_EQ(peticiones[i].header("Idempotency-Key"), ids[i].toStdString());
             const std::optional<ArchivoGuardado> guardado =
                 esperar(t.api().leerArchivoGuardado(claves[i]));
             ASSERT_TRUE(guardado);
             EXPECT_EQ(guardado->datos, archivos[i].bytes);
             // The waiting copy must be gone after the upload, or the same bytes would stay on the
             // device under two keys.
             EXPECT_FALSE(esperar(t.api().leerArchivoGuardado(QStringLiteral("subida/") + ids[i])));
         }
         EXPECT_TRUE(t.cola().empty());
     }},
    {"AQueuedFileWhoseBlobIsGoneIsRejected",
     [](ClienteConCopia& t) {
         t.server.bajar();
         CambioSinConexion c = cambio("Archivo");
         const QString id = c.id();
         esperar(t.api().escribirArchivoOEncolar("PDF", std::move(c),
                                                 QStringLiteral("/api/admin/adjuntos"),
                                                 QStringLiteral("application/pdf")));
         // Removes the file but leaves its row, so the upload finds a change with nothing to send.
         // It has to reject it with a reason, and without any request, instead of posting an empty
         // body.
         esperar(t.api().borrarArchivoDeCopia(QStringLiteral("subida/") + id));
         subir(t);
         EXPECT_TRUE(t.server.peticiones().empty());
         const std::optional<OperacionGuardada> fila = filaDe(t, id);
         ASSERT_TRUE(fila);
         EXPECT_EQ(fila->motivo,
                   QStringLiteral("El archivo ya no está en este aparato: vuelve a subirlo."));
     }},
    {"DuringASupportVisitNothingIsQueued",
     [](ClienteConCopia& t) {
         t.api().setTokenDeSoporte(QStringLiteral("visita"));
         // With the server down, the 403 below can only come from the client itself.
         t.server.bajar();
         const ApiException e = t.fallo(t.api().escribirOEncolar(
             cambio("Visita"), QStringLiteral("POST"), QStringLiteral("/api/admin/cosas")));
         // Refused as a write of the visit before the missing server counts.
         EXPECT_EQ(e.statusCode(), 403);
         EXPECT_EQ(e.message(), QString::fromUtf8(ApiClient::kSoloLecturaEnVisita));
         t.api().setTokenDeSoporte(std::nullopt);
         EXPECT_TRUE(t.cola().empty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Bordes, SubidaDeLaCola, ::testing::ValuesIn(kBordes),
                         [](const ::testing::TestParamInfo<Borde>& info) {
                             return std::string(info.param.nombre);
                         });

}  // namespace
