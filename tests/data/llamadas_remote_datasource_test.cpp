// The WhatsApp calls' records and data source, against the loopback server.
#include "data/datasources/llamadas_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Each row gives an answer and what must be read from it. A numeric id becomes its text, 7 giving
// "7"; esMia is true only for the JSON true, so "true" and 1 both give false. The state is kept as
// it came, even when unknown.
TEST(LlamadasModelTest, CallsAreReadByTheirTypes) {
    const struct {
        const char* json;
        const char* id;
        const char* estado;
        bool esMia;
        bool sonando;
        // True for each state in the table other than sonando, conectando and en_curso. A missing
        // state, read as "", and "Sonando" with its capital both count as ended, so the comparison
        // is exact.
        bool terminada;
    } casos[] = {
        {R"({"id":7,"estado":"sonando","esMia":true})", "7", "sonando", true, true, false},
        {R"({"id":"c1","esMia":"true"})", "c1", "", false, false, true},
        {R"({"estado":"conectando","esMia":1})", "", "conectando", false, false, false},
        {R"({"estado":"en_curso"})", "", "en_curso", false, false, false},
        {R"({"estado":"colgada"})", "", "colgada", false, false, true},
        {R"({"estado":"Sonando"})", "", "Sonando", false, false, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.json);
        const LlamadaEntrante llamada = LlamadaEntrante::fromJson(j(c.json));
        EXPECT_EQ(llamada.id, QString::fromUtf8(c.id));
        EXPECT_EQ(llamada.estado, QString::fromUtf8(c.estado));
        EXPECT_EQ(llamada.esMia, c.esMia);
        EXPECT_EQ(llamada.sonando(), c.sonando);
        EXPECT_EQ(llamada.terminada(), c.terminada);
    }

    // The phone comes as a number too large for 32 bits and must keep all its digits as text, with
    // no exponent or rounding.
    const LlamadaEntrante datos = LlamadaEntrante::fromJson(
        j(R"({"nombre":null,"telefono":593991234567,"conversationId":"k1","sdp":"v=0",
              "atendidaPor":"Ana"})"));
    // A null name is read as no name at all, while a missing id or state in the table above is
    // read as an empty text.
    EXPECT_FALSE(datos.nombre);
    EXPECT_EQ(datos.telefono, t("593991234567"));
    EXPECT_EQ(datos.conversationId, t("k1"));
    EXPECT_EQ(datos.sdp, t("v=0"));
    EXPECT_EQ(datos.atendidaPor, t("Ana"));
}

// The parser has to accept whatever shape it is given: each part that cannot be used falls back to
// its own default and the rest is still read. For example, {"dia":2.9,"desde":"08:30"} becomes day
// 2 from 08:30 to the default 18:00.
TEST(LlamadasModelTest, SettingsTakeTheirDefaultsAndNeverFailOnAShape) {
    struct Tramo {
        // Day 1 is Monday and is also the default. Both 0 and 6 are valid days and come through as
        // given, so 0 must not be taken for a missing value.
        qint64 dia;
        const char* desde;
        const char* hasta;
    };
    const struct {
        const char* caso;
        const char* json;
        // The expected ranges in the order of the answer. In the row with mixed entries, six go in
        // and only the two objects come out, 6 before 0: skipped entries leave no gap and nothing
        // is sorted.
        std::vector<Tramo> horario;
        const char* zona;
        const char* metaEstado;
    } casos[] = {
        {"nothing given", "{}", {}, "America/Guayaquil", "pendiente"},
        {"nulls",
         R"({"horario":null,"zona":null,"metaEstado":null})",
         {},
         "America/Guayaquil",
         "pendiente"},
        {"a range without keys",
         R"({"horario":[{}]})",
         {{1, "09:00", "18:00"}},
         "America/Guayaquil",
         "pendiente"},
        {"a fractional day is cut",
         R"({"horario":[{"dia":2.9,"desde":"08:30"}]})",
         {{2, "08:30", "18:00"}},
         "America/Guayaquil",
         "pendiente"},
        {"a day that is no number is Monday",
         R"({"horario":[{"dia":"3","hasta":"12:00"}]})",
         {{1, "09:00", "12:00"}},
         "America/Guayaquil",
         "pendiente"},
        {"entries that are no objects are skipped",
         R"({"horario":[0,"x",null,[],{"dia":6},{"dia":0}],"zona":"America/Lima"})",
         {{6, "09:00", "18:00"}, {0, "09:00", "18:00"}},
         "America/Lima",
         "pendiente"},
        {"a schedule that is no list",
         R"({"horario":{"dia":1},"metaEstado":"sin_whatsapp"})",
         {},
         "America/Guayaquil",
         "sin_whatsapp"},
        {"a schedule that is a text",
         R"({"horario":"lunes","metaEstado":"aplicado"})",
         {},
         "America/Guayaquil",
         "aplicado"},
        {"an unknown state is pending",
         R"({"metaEstado":"APLICADO"})",
         {},
         "America/Guayaquil",
         "pendiente"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const AjustesLlamadas ajustes = AjustesLlamadas::fromJson(j(c.json));
        // Stops the test on a different size, because the loop below indexes the parsed list by
        // the expected length and could read past its end.
        ASSERT_EQ(ajustes.horario.size(), c.horario.size());
        for (std::size_t i = 0; i < c.horario.size(); ++i) {
            EXPECT_EQ(ajustes.horario[i].dia, c.horario[i].dia);
            EXPECT_EQ(ajustes.horario[i].desde, QString::fromUtf8(c.horario[i].desde));
            EXPECT_EQ(ajustes.horario[i].hasta, QString::fromUtf8(c.horario[i].hasta));
        }
        EXPECT_EQ(ajustes.zona, QString::fromUtf8(c.zona));
        EXPECT_EQ(ajustes.metaEstado, QString::fromUtf8(c.metaEstado));
    }

    // The flags are true only for the JSON true; a reason that is no text is its text form.
    const AjustesLlamadas banderas =
        AjustesLlamadas::fromJson(j(R"({"activo":"true","puedeCambiar":true,"puedeContestar":1,
              "avisosConAppCerrada":true,"metaEstado":"error","metaError":131000})"));
    // The text "true" does not switch the calls on, and the number 1 below does not allow
    // answering: a flag of the wrong type is read as false.
    EXPECT_FALSE(banderas.activo);
    EXPECT_TRUE(banderas.puedeCambiar);
    EXPECT_FALSE(banderas.puedeContestar);
    EXPECT_TRUE(banderas.avisosConAppCerrada);
    EXPECT_EQ(banderas.metaEstado, "error");
    EXPECT_EQ(banderas.metaError, t("131000"));
    // With no reason given there is no value, rather than an empty text.
    EXPECT_FALSE(AjustesLlamadas::fromJson(j("{}")).metaError);
}

// Puts the calls' data source on the fixture's client, so that its requests reach e.server and can
// be read back there.
class LlamadasDataSourceTest : public ConUsuario {
protected:
    // The raw body of the last request of that method to that path.
    std::string cuerpoEnviado(const std::string& method, const std::string& path) const {
        // A missing request is reported here and gives an empty body. The report matters for an
        // operation that sends no body: comparing with "" alone would also pass if the request had
        // never been made. It is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        const std::optional<Peticion> p = ultima(method, path);
        EXPECT_TRUE(p) << method << " " << path;
        return p ? p->body : std::string();
    }

    // The base class is built before this member, so e.api already exists when it is used here.
    LlamadasRemoteDataSource fuente{e.api};
};

// Only a list under "data" is read, and only its objects are kept. A bare list at the top level
// gives nothing, and so does a single object under "data". The call "b" has no state and is still
// returned, so the list is not filtered by what is ringing.
TEST_F(LlamadasDataSourceTest, TheRingingListKeepsTheObjectsOfADataList) {
    const std::string ruta = "/api/admin/llamadas/activas";
    const struct {
        const char* respuesta;
        std::vector<const char*> ids;
    } casos[] = {
        {R"({"data":[{"id":"a","estado":"sonando"},1,"x",null,{"id":"b"}]})", {"a", "b"}},
        {R"({"data":{"id":"a"}})", {}},
        {R"({"data":"a"})", {}},
        {R"({})", {}},
        {R"([{"id":"a"}])", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.respuesta);
        // The path is the same in each round, so the answer has to be set again before the call.
        e.server.on("GET", ruta, Respuesta{.body = c.respuesta});
        const std::vector<LlamadaEntrante> llamadas = esperar(fuente.activas());
        ASSERT_EQ(llamadas.size(), c.ids.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            EXPECT_EQ(llamadas[i].id, QString::fromUtf8(c.ids[i]));
        }
    }
}

// Runs the operations one after another, then compares the whole list of requests with the
// expected one, in order. An extra request, such as reading the settings again after saving them,
// would fail it just as a wrong path would.
TEST_F(LlamadasDataSourceTest, EachOperationGoesToItsPathWithItsMethod) {
    // The id as one segment.
    const QString id = QStringLiteral("wa/1 ñ?");
    // The slash becomes %2F, the space %20, the ñ its two UTF-8 bytes %C3%B1 and the question mark
    // %3F. Left as they are, the slash would split the id into two segments and the question mark
    // would start a query.
    const std::string llamada = "/api/admin/llamadas/wa%2F1%20%C3%B1%3F";
    const std::string ajustes = "/api/admin/llamadas/ajustes";
    const std::string telefonos = "/api/admin/llamadas/dispositivos";
    // The answer carries a range on day 3, while the first save below sends none. Finding that
    // range in the result shows that it is read from the answer and not from what was sent.
    const char* const conAjustes =
        R"({"data":{"activo":true,"horario":[{"dia":3}],"metaEstado":"aplicado"}})";
    e.server.on("GET", "/api/admin/llamadas/activas", Respuesta{.body = R"({"data":[]})"});
    e.server.on("GET", llamada,
                Respuesta{.body = R"({"data":{"id":"wa/1 ñ?","estado":"en_curso"}})"});
    for (const char* accion : {"/contestar", "/rechazar", "/colgar"}) {
        e.server.on("POST", llamada + accion, Respuesta{.body = R"({"ok":true})"});
    }
    e.server.on("GET", ajustes, Respuesta{.body = conAjustes});
    e.server.on("PUT", ajustes, Respuesta{.body = conAjustes});
    e.server.on("POST", telefonos, Respuesta{.body = "{}"});
    e.server.on("DELETE", telefonos, Respuesta{.body = "{}"});

    esperar(fuente.activas());
    EXPECT_EQ(esperar(fuente.detalle(id)).estado, "en_curso");
    // The session text contains a line break as \r\n, which must reach the server intact through
    // the JSON escaping.
    esperar(fuente.contestar(id, QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0")));
    esperar(fuente.rechazar(id));
    esperar(fuente.colgar(id));
    EXPECT_EQ(esperar(fuente.ajustes()).metaEstado, "aplicado");
    const AjustesLlamadas guardados =
        esperar(fuente.guardar(true, {}, QStringLiteral("America/Guayaquil")));
    ASSERT_EQ(guardados.horario.size(), 1u);
    EXPECT_EQ(guardados.horario[0].dia, 3);
    esperar(fuente.registrarTelefono(QStringLiteral("tok-1")));
    esperar(fuente.olvidarTelefono(QStringLiteral("tok-1")));

    std::vector<std::pair<std::string, std::string>> pedidas;
    for (const Peticion& p : e.server.peticiones()) {
        pedidas.emplace_back(p.method, p.path);
        // None of these operations may carry the key, the writes included.
        EXPECT_FALSE(p.header("Idempotency-Key")) << p.path;
    }
    const std::vector<std::pair<std::string, std::string>> esperadas = {
        {"GET", "/api/admin/llamadas/activas"},
        {"GET", llamada},
        {"POST", llamada + "/contestar"},
        {"POST", llamada + "/rechazar"},
        {"POST", llamada + "/colgar"},
        {"GET", ajustes},
        {"PUT", ajustes},
        {"POST", telefonos},
        {"DELETE", telefonos},
    };
    EXPECT_EQ(pedidas, esperadas);

    // Compared as parsed JSON, so the way the line break is escaped does not matter. The bodies
    // below are compared as raw text, where the order of the keys and the absence of spaces count
    // too.
    EXPECT_EQ(Json::parse(cuerpoEnviado("POST", llamada + "/contestar")),
              j(R"({"sdp":"v=0\r\no=- 1 1 IN IP4 0.0.0.0"})"));
    // Rejecting sends no body at all, not even an empty object.
    EXPECT_EQ(cuerpoEnviado("POST", llamada + "/rechazar"), "");
    // An empty schedule is sent as an empty list and not left out.
    EXPECT_EQ(cuerpoEnviado("PUT", ajustes),
              R"({"activo":true,"horario":[],"zona":"America/Guayaquil"})");
    // No key was given, so "clave" is absent instead of null or empty. The DELETE below also names
    // its device in the body, not in the path.
    EXPECT_EQ(cuerpoEnviado("POST", telefonos), R"({"token":"tok-1"})");
    EXPECT_EQ(cuerpoEnviado("DELETE", telefonos), R"({"token":"tok-1"})");

    // Ranges go in their order, each with its keys in order; a given key goes after the token.
    esperar(fuente.guardar(
        false, {TramoLlamadas{.dia = 5, .desde = QStringLiteral("14:00")}, TramoLlamadas{.dia = 1}},
        QStringLiteral("America/Lima")));
    // There are now two PUT requests to this path, and the helper takes the last. Day 5 stays
    // ahead of day 1, and the hours not given are filled with 09:00 and 18:00.
    EXPECT_EQ(cuerpoEnviado("PUT", ajustes),
              R"({"activo":false,"horario":[{"dia":5,"desde":"14:00","hasta":"18:00"},)"
              R"({"dia":1,"desde":"09:00","hasta":"18:00"}],"zona":"America/Lima"})");
    esperar(fuente.registrarTelefono(QStringLiteral("tok-2"), QStringLiteral("k")));
    EXPECT_EQ(cuerpoEnviado("POST", telefonos), R"({"token":"tok-2","clave":"k"})");
}

// The three answers are valid JSON with success status but have no object under "data": a list
// there, the call at the top level, and a bare list. None of them may throw or be half read.
TEST_F(LlamadasDataSourceTest, AnAnswerWithoutADataObjectReadsAsDefaults) {
    const std::string llamada = "/api/admin/llamadas/c1";
    const std::string ajustes = "/api/admin/llamadas/ajustes";
    for (const char* respuesta : {R"({"data":[{"id":"c1","estado":"sonando"}]})",
                                  R"({"id":"c1","estado":"sonando"})", R"(["c1"])"}) {
        SCOPED_TRACE(respuesta);
        e.server.on("GET", llamada, Respuesta{.body = respuesta});
        e.server.on("PUT", ajustes, Respuesta{.body = respuesta});
        const LlamadaEntrante leida = esperar(fuente.detalle(QStringLiteral("c1")));
        // The id asked for is not copied into the result. Together with the empty state, which
        // counts as ended, an unreadable answer never looks like a call still ringing.
        EXPECT_EQ(leida.id, "");
        EXPECT_TRUE(leida.terminada());
        const AjustesLlamadas guardados =
            esperar(fuente.guardar(true, {TramoLlamadas{}}, QStringLiteral("America/Lima")));
        // The save sent true, one range and America/Lima, yet the result holds the defaults: it
        // reflects only the answer, not the values sent.
        EXPECT_FALSE(guardados.activo);
        EXPECT_TRUE(guardados.horario.empty());
        EXPECT_EQ(guardados.zona, "America/Guayaquil");
    }
}

// The server's text is found under "message" in the first answer and under "error" in the second,
// and both reach the caller word for word with their status code.
TEST_F(LlamadasDataSourceTest, TheServersRefusalsComeThroughUnchanged) {
    e.server.on("GET", "/api/admin/llamadas/activas",
                Respuesta{.status = 403, .body = R"({"message":"No puedes ver las llamadas."})"});
    const ApiException lista = falloDe(fuente.activas());
    EXPECT_EQ(lista.statusCode(), 403);
    EXPECT_EQ(lista.message(), "No puedes ver las llamadas.");

    e.server.on("POST", "/api/admin/llamadas/c1/contestar",
                Respuesta{.status = 409, .body = R"({"error":"Ya la contestó Ana."})"});
    const ApiException contestar =
        falloDe(fuente.contestar(QStringLiteral("c1"), QStringLiteral("v=0")));
    EXPECT_EQ(contestar.statusCode(), 409);
    EXPECT_EQ(contestar.message(), "Ya la contestó Ana.");
}

// Both reads succeed first, so there is an answer that could have been kept. Only then is the
// server taken down, and the reads must fail instead of showing a call that may be over.
TEST_F(LlamadasDataSourceTest, WithoutAServerNothingIsAnsweredFromTheCopyOrQueued) {
    const QString ruta = QStringLiteral("/api/admin/llamadas/activas");
    e.server.on("GET", ruta.toStdString(),
                Respuesta{.body = R"({"data":[{"id":"c1","estado":"sonando"}]})"});
    e.server.on("GET", "/api/admin/llamadas/ajustes",
                Respuesta{.body = R"({"data":{"activo":true}})"});
    // If these reads failed, the failures further down would prove nothing, so the test stops
    // here.
    ASSERT_EQ(esperar(fuente.activas()).size(), 1u);
    ASSERT_TRUE(esperar(fuente.ajustes()).activo);

    e.server.bajar();
    // Twice: the second read finds the server already known to be missing.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        const ApiException fallo = falloDe(fuente.activas());
        EXPECT_EQ(fallo.type(), ApiErrorType::network);
        EXPECT_EQ(fallo.message(),
                  "No se pudo conectar con el servidor. Revisa tu conexión o la URL de la API.");
        EXPECT_EQ(falloDe(fuente.ajustes()).type(), ApiErrorType::network);
    }
    // Nothing is stored under the path of the ringing list, even though it was read successfully
    // before the server went down.
    EXPECT_TRUE(guardado(ruta).is_null());

    // The three writes fail at once with the no-connection message, so the caller learns that they
    // were not done.
    EXPECT_EQ(falloDe(fuente.rechazar(QStringLiteral("c1"))).message(),
              QString::fromUtf8(kSinConexion));
    EXPECT_EQ(falloDe(fuente.guardar(true, {}, QStringLiteral("America/Guayaquil"))).message(),
              QString::fromUtf8(kSinConexion));
    EXPECT_EQ(falloDe(fuente.registrarTelefono(QStringLiteral("tok-1"))).message(),
              QString::fromUtf8(kSinConexion));
    // Checked after the three failed writes: none of them may be left waiting to be sent when the
    // server returns.
    EXPECT_TRUE(cola().empty());
}

}  // namespace
