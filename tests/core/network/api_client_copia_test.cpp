// Reads answered from the offline copy, and the copy operations of the own user.
#include "cliente_con_copia.h"

#include <QTest>

namespace {

using namespace std::chrono_literals;

const QString kCosas = QStringLiteral("/api/admin/cosas");
const Json kLista = Json::parse(R"({"data":[{"id":"a1","nombre":"Uno"}]})");

// Compared whole with the exception's message, so a change of wording in the client has to be made
// here too.
const QString kPasaronSieteDias = QStringLiteral(
    "Pasaron más de 7 días sin conectarte. Conéctate para volver a ver los datos guardados.");
// The message for paths whose answers are not kept at all. kNuncaAbierta is the one for a path
// that could have a copy but has none.
const QString kNoConecta =
    QStringLiteral("No se pudo conectar con el servidor. Revisa tu conexión o la URL de la API.");

using CopiaSinConexion = ClienteConCopia;

// One online read fills the copy, then the server goes down and just the fake clock moves. Both
// ways of reaching the copy are checked at each moment: get, which fails with a message, and
// leerGuardado, which gives nullopt.
TEST_F(CopiaSinConexion, TheCopyIsHiddenAfterSevenDaysOrWhenTheClockWentBackAnHour) {
    server.on("GET", kCosas.toStdString(), Respuesta{.body = kLista.dump()});
    EXPECT_EQ(esperar(api().get(kCosas)), kLista);
    ASSERT_EQ(esperar(api().leerGuardado(kCosas)), kLista);
    server.bajar();

    // The week is inclusive: 7 * 24h is 604800 s and still visible, 604801 s is not. Going back,
    // 3540 s is tolerated and 3660 s is not. The row of 59 minutes comes after a hidden one and is
    // visible again, so hiding a copy must not delete it.
    const struct {
        const char* cuando;
        std::chrono::seconds desplazamiento;
        bool visible;
    } casos[] = {
        {"6 días 23 horas después", 6 * 24h + 23h, true},
        {"7 días justos después", 7 * 24h, true},
        {"7 días y 1 segundo después", 7 * 24h + 1s, false},
        {"59 minutos antes", -59min, true},
        {"61 minutos antes", -61min, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cuando);
        // Counted from kInicio in each row, so the offsets do not add up.
        reloj.setNow(kInicio.addSecs(c.desplazamiento.count()));
        if (c.visible) {
            EXPECT_EQ(esperar(api().get(kCosas)), kLista);
            EXPECT_EQ(esperar(api().leerGuardado(kCosas)), kLista);
        } else {
            const ApiException e = fallo(api().get(kCosas));
            EXPECT_EQ(e.type(), ApiErrorType::network);
            // No HTTP answer arrived, so there is no status to report.
            EXPECT_EQ(e.statusCode(), std::nullopt);
            EXPECT_EQ(e.message(), kPasaronSieteDias);
            EXPECT_EQ(esperar(api().leerGuardado(kCosas)), std::nullopt);
        }
    }

    // Back within both limits, so the failure below comes from the path having no copy and not
    // from the clock.
    reloj.setNow(kInicio);
    const ApiException e = fallo(api().get(QStringLiteral("/api/admin/nunca-abierta")));
    EXPECT_EQ(e.type(), ApiErrorType::network);
    EXPECT_EQ(e.message(), kNuncaAbierta);
}

// The table is walked twice: with the server up, to fill the copy, and with it down, to see what
// each read gives back.
TEST_F(CopiaSinConexion, WhatIsKeptAndWhatAReadWithoutServerGives) {
    const struct {
        const char* path;
        std::optional<Json> query;
        // A bare string or number is valid JSON but leaves no copy: the rows with "hola" and 12
        // end as never opened, while the object and the array are given back.
        std::string body;
        // Decides whether the online answer is kept. The row with false here and true offline
        // shows that asking for the copy later does not bring it back.
        bool guardarConServidor;
        bool guardarSinServidor;
        // The copy an offline read gives, or the message it fails with.
        std::optional<Json> copia;
        // Looked at just in the rows without copia; the others leave it empty.
        QString error;
    } casos[] = {
        {"/api/admin/cosas", {}, kLista.dump(), true, true, kLista, {}},
        {"/api/admin/cosas", Json{{"b", 2}, {"a", 1}}, R"([1,2])", true, true, Json{1, 2}, {}},
        // The offline fallback does not look at "guardar".
        {"/api/admin/otras", {}, kLista.dump(), true, false, kLista, {}},
        {"/api/admin/solo-en-vivo", {}, kLista.dump(), false, true, {}, kNuncaAbierta},
        {"/api/admin/texto", {}, R"("hola")", true, true, {}, kNuncaAbierta},
        {"/api/admin/numero", {}, "12", true, true, {}, kNuncaAbierta},
        {"/api/admin/llamadas/activas", {}, kLista.dump(), true, true, {}, kNoConecta},
        {"/api/admin/agenda/dias", {}, kLista.dump(), true, true, {}, kNoConecta},
    };
    for (const auto& c : casos) {
        // Set again before each read because the first two rows share a path and differ in the
        // query. Their answers must end as two separate copies.
        server.on("GET", c.path, Respuesta{.body = c.body});
        esperar(api().get(QString::fromLatin1(c.path),
                          {.guardar = c.guardarConServidor, .queryParameters = c.query}));
    }
    // The query was given as b, a and is found as "a=1&b=2": the key sorts the members, so the
    // order in which a caller writes them does not matter.
    const std::optional<RegistroGuardado> conConsulta =
        esperar(copia().leer(kUsuario, QStringLiteral("/api/admin/cosas?a=1&b=2")));
    ASSERT_TRUE(conConsulta);
    EXPECT_EQ(conConsulta->datos, Json({1, 2}));

    server.bajar();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.path);
        auto lectura = api().get(QString::fromLatin1(c.path),
                                 {.guardar = c.guardarSinServidor, .queryParameters = c.query});
        if (c.copia) {
            EXPECT_EQ(esperar(lectura), *c.copia);
        } else {
            EXPECT_EQ(fallo(std::move(lectura)).message(), c.error);
        }
    }
}

// Once the server counts as missing, a read is answered from the copy without asking for its own
// path, and a small request to auth/me finds out whether the server is back.
TEST_F(CopiaSinConexion, WhileTheServerIsMissingReadsComeFromTheCopyAndProbeEveryTenSeconds) {
    server.on("GET", kCosas.toStdString(), Respuesta{.body = kLista.dump()});
    esperar(api().get(kCosas));
    // The server answers again, but "busy" still counts as missing.
    server.on("GET", kCosas.toStdString(), Respuesta{.status = 503});
    // The probe has to fail too. Any other answer would mark the server as present, and the next
    // reads would go to kCosas again.
    server.on("GET", "/api/admin/auth/me", Respuesta{.status = 503});
    // This read does reach the server. Its 503 makes the client fall back to the copy and sets the
    // flag checked next.
    EXPECT_EQ(esperar(api().get(kCosas)), kLista);
    ASSERT_TRUE(copia().sinServidor());
    // Drops the requests seen so far, so that the counts below are of probes alone.
    server.limpiar();

    EXPECT_EQ(esperar(api().get(kCosas)), kLista);
    // The read does not wait for its probe, so the test must. Probes are expected at 0 s and 10 s,
    // and none at 9 s.
    ASSERT_TRUE(server.esperarPeticiones(1));
    reloj.setNow(kInicio.addSecs(9));
    EXPECT_EQ(esperar(api().get(kCosas)), kLista);
    reloj.setNow(kInicio.addSecs(10));
    EXPECT_EQ(esperar(api().get(kCosas)), kLista);
    ASSERT_TRUE(server.esperarPeticiones(2));
    // Real time, not the fake clock: it gives an unwanted third probe the chance to arrive before
    // the count.
    QTest::qWait(200);

    const auto peticiones = server.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    for (const auto& p : peticiones) {
        EXPECT_EQ(p.path, "/api/admin/auth/me");
    }
    // "guardar" false always asks the server.
    EXPECT_EQ(esperar(api().get(kCosas, {.guardar = false})), kLista);
    // The last request is for the path itself and not a probe. The value was still kLista because
    // the 503 led back to the copy.
    EXPECT_EQ(server.peticiones().back().path, kCosas.toStdString());
}

// Answering a clinical file from the copy puts a POST in the own queue, to be sent when the server
// returns. Repeated reads within the window add no further notice.
TEST_F(CopiaSinConexion, AClinicalFileOpenedWithoutServerIsReportedOncePerTenMinutes) {
    const QString ficha = QStringLiteral(
        "/api/admin/historia/pacientes/"
        "0b5e0c1e-53d8-4a59-9b0e-7f6b1c2d3e4f");
    // Both paths are read online first, since without a copy there would be nothing to open
    // offline.
    server.on("GET", ficha.toStdString(), Respuesta{.body = R"({"data":{"id":"p"}})"});
    server.on("GET", ficha.toStdString() + "/consultas", Respuesta{.body = R"({"data":[]})"});
    esperar(api().get(ficha));
    esperar(api().get(ficha + QStringLiteral("/consultas")));
    server.bajar();

    esperar(api().get(ficha));
    esperar(api().get(ficha));
    // 599 s after the first read, one second short of the window.
    reloj.setNow(kInicio.addSecs(9 * 60 + 59));
    esperar(api().get(ficha));
    std::vector<OperacionGuardada> avisos = esperar(api().colaPropia());
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].metodo, QStringLiteral("POST"));
    EXPECT_EQ(avisos[0].ruta, ficha + QStringLiteral("/vista-sin-conexion"));
    EXPECT_EQ(avisos[0].descripcion,
              QStringLiteral("Aviso de que se abrió una ficha clínica sin conexión"));
    // The time is that of the first offline read, not of the later ones. Parsing before comparing
    // leaves spacing and member order out of it.
    EXPECT_EQ(parsear(avisos[0].cuerpo.value_or(QString()).toUtf8()),
              Json::parse(R"({"cuando":"2024-05-06T09:00:00.000Z"})"));
    EXPECT_TRUE(avisos[0].pendiente());
    // The notice alters no stored answer, so it carries no patches and nothing to refresh.
    EXPECT_TRUE(avisos[0].parches.empty());
    EXPECT_TRUE(avisos[0].refrescar.isEmpty());

    // At 600 s exactly the window is over and a second notice is queued.
    reloj.setNow(kInicio.addSecs(10 * 60));
    esperar(api().get(ficha));
    avisos = esperar(api().colaPropia());
    ASSERT_EQ(avisos.size(), 2u);
    EXPECT_NE(avisos[1].id, avisos[0].id);

    // Reads below a clinical file are not the file.
    esperar(api().get(ficha + QStringLiteral("/consultas")));
    EXPECT_EQ(esperar(api().colaPropia()).size(), 2u);
}

// Signing out returns unused reserved numbers to the server and forgets the copy, but has to leave
// the queue and the numbers its pending changes still need.
TEST_F(CopiaSinConexion, SigningOutGivesBackTheReservedNumbersNoPendingChangeUses) {
    const QString receta = QStringLiteral(
        "/api/admin/historia/recetas/"
        "6a1f3b2c-1d4e-4f5a-8b6c-7d8e9f0a1b2c/emitir");
    const QString certificado = QStringLiteral(
        "/api/admin/historia/certificados/"
        "7b2f3b2c-1d4e-4f5a-8b6c-7d8e9f0a1b2c/emitir");
    // Reserved numbers are kept as JSON arrays in two separate metadata values, one for each kind
    // of document.
    esperar(api().ponerMetaDeCopia(QStringLiteral("apartados"), QStringLiteral("[5,6,7]")));
    esperar(
        api().ponerMetaDeCopia(QStringLiteral("apartados_certificados"), QStringLiteral("[1,2]")));
    esperar(api().guardarComo(kCosas, {}, kLista));
    // Read before signing out, because both release requests must name this device.
    const std::optional<QString> aparato = esperar(api().dispositivo());
    ASSERT_TRUE(aparato);

    // A pending change holds its number through "apartado" in the body. With 6 held, [5,6,7] gives
    // back 5 and 7 and keeps [6].
    esperar(
        copia().encolar(kUsuario, operacionGuardada(QStringLiteral("r6"), QStringLiteral("POST"),
                                                    receta, QStringLiteral(R"({"apartado":6})"))));
    esperar(copia().encolar(
        kUsuario, operacionGuardada(QStringLiteral("c2"), QStringLiteral("POST"), certificado,
                                    QStringLiteral(R"({"apartado":2})"))));
    // A refused change no longer holds its number.
    esperar(copia().rechazar(kUsuario, QStringLiteral("c2"), QStringLiteral("No.")));

    server.on("POST", "/api/admin/historia/recetas/liberar", Respuesta{.body = "{}"});
    // One release succeeds and the other fails, so a failure must neither stop the sign-out nor
    // lose numbers.
    server.on("POST", "/api/admin/historia/certificados/liberar", Respuesta{.status = 500});
    esperar(api().olvidarCopiaLocal());

    const auto peticiones = server.peticiones();
    ASSERT_EQ(peticiones.size(), 2u);
    EXPECT_EQ(peticiones[0].path, "/api/admin/historia/recetas/liberar");
    EXPECT_EQ(Json::parse(peticiones[0].body),
              Json({{"dispositivo", aparato->toStdString()}, {"secuenciales", {5, 7}}}));
    EXPECT_EQ(peticiones[1].path, "/api/admin/historia/certificados/liberar");
    // Number 2 is released together with 1 because its change was refused before.
    EXPECT_EQ(Json::parse(peticiones[1].body),
              Json({{"dispositivo", aparato->toStdString()}, {"secuenciales", {1, 2}}}));

    // A failed release keeps the numbers; the copy is forgotten either way, the queue is not.
    EXPECT_EQ(esperar(api().metaDeCopia(QStringLiteral("apartados"))), QStringLiteral("[6]"));
    EXPECT_EQ(esperar(api().metaDeCopia(QStringLiteral("apartados_certificados"))),
              QStringLiteral("[1,2]"));
    EXPECT_EQ(esperar(api().leerGuardado(kCosas)), std::nullopt);
    // The pending r6 and the refused c2: colaPropia lists refused changes as well.
    EXPECT_EQ(esperar(api().colaPropia()).size(), 2u);
}

// Three stages: the own session stores things, a support visit must neither see nor change them,
// and back in the own session all of it is still there.
TEST_F(CopiaSinConexion, TheCopyOperationsActForTheOwnUserOnly) {
    esperar(api().guardarComo(kCosas, Json{{"pagina", 2}}, kLista));
    esperar(api().guardarArchivoEnCopia(QStringLiteral("documento/d1"), "PDF",
                                        QStringLiteral("a.pdf"),
                                        QStringLiteral("application/pdf")));
    EXPECT_EQ(esperar(api().leerGuardado(kCosas + QStringLiteral("?pagina=2"))), kLista);
    const std::optional<ArchivoGuardado> archivo =
        esperar(api().leerArchivoGuardado(QStringLiteral("documento/d1")));
    ASSERT_TRUE(archivo);
    EXPECT_EQ(archivo->datos, QByteArray("PDF"));
    EXPECT_EQ(archivo->tipo, QStringLiteral("application/pdf"));
    // Maps each file's key to its size in bytes, here the three of "PDF".
    EXPECT_EQ(esperar(api().archivosEnCopia()), (QMap<QString, qint64>{{"documento/d1", 3}}));
    esperar(copia().encolar(
        kUsuario, operacionGuardada(QStringLiteral("x"), QStringLiteral("POST"), kCosas)));

    api().setTokenDeSoporte(QStringLiteral("visita"));
    EXPECT_EQ(esperar(api().leerGuardado(kCosas + QStringLiteral("?pagina=2"))), std::nullopt);
    EXPECT_EQ(esperar(api().leerArchivoGuardado(QStringLiteral("documento/d1"))), std::nullopt);
    EXPECT_TRUE(esperar(api().archivosEnCopia()).isEmpty());
    EXPECT_TRUE(esperar(api().colaPropia()).empty());
    EXPECT_EQ(esperar(api().dispositivo()), std::nullopt);
    // During a visit the write and the delete below end without an error and without effect, so
    // their outcome is checked after the visit.
    esperar(api().guardarComo(QStringLiteral("/api/admin/visita"), {}, kLista));
    esperar(api().borrarArchivoDeCopia(QStringLiteral("documento/d1")));

    api().setTokenDeSoporte(std::nullopt);
    // Looked up under the own user's key, where the visit's answer would have landed had it been
    // stored.
    EXPECT_EQ(esperar(copia().leer(kUsuario, QStringLiteral("/api/admin/visita"))), std::nullopt);
    EXPECT_TRUE(esperar(api().leerArchivoGuardado(QStringLiteral("documento/d1"))));
    EXPECT_EQ(esperar(api().colaPropia()).size(), 1u);
}

}  // namespace
