// The customer areas' and campaigns' records and data source, against the loopback server.
#include "data/datasources/campanas_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kRutaDeAreas = "/api/admin/listas";
constexpr const char* kRutaDeCampanas = "/api/admin/campanas";
constexpr const char* kRutaDeSugerencias = "/api/admin/listas/sugerencias";
// The area id is fixed to a1 here, so a test that reads contacts through this route has to ask for
// area a1.
constexpr const char* kRutaDeContactos = "/api/admin/listas/a1/contactos";

TEST(CampanasLecturaTest, FieldsReadNumbersAsTextAndTruncateOnlyRealNumbers) {
    const struct {
        const char* caso;
        const char* json;
        AreaDeClientes area;
    } areas[] = {
        {"a numeric id, a real count",
         R"({"id":7,"nombre":"Mayoristas","cuantos":3.9})",
         {.id = "7", .nombre = "Mayoristas", .cuantos = 3, .alcanzables = 0}},
        {"toward zero",
         R"({"id":"a1","cuantos":-2.7,"alcanzables":12})",
         {.id = "a1", .cuantos = -2, .alcanzables = 12}},
        {"texts, booleans and nulls are no count",
         R"({"id":null,"nombre":null,"cuantos":"3","alcanzables":true})",
         {}},
        {"a real id keeps its decimals", R"({"id":2.5,"nombre":8})", {.id = "2.5", .nombre = "8"}},
    };
    // Whole records are compared, so a field that a row leaves out must parse to its default. The
    // first row omits alcanzables and expects 0. Counts are cut toward zero: 3.9 gives 3, and -2.7
    // gives -2 where rounding down would give -3. An id or name sent as a number becomes its text,
    // decimals included, so 2.5 reads as "2.5".
    for (const auto& c : areas) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(AreaDeClientes::fromJson(j(c.json)), c.area);
    }

    // The same rules hold for a suggestion: the number 12 becomes the id "12", and 4.0, a real
    // with nothing to cut, becomes 4.
    const Sugerido sugerido = Sugerido::fromJson(
        j(R"({"conversationId":12,"nombre":"Ana","canal":"tiktok","diasDistintos":4.0})"));
    EXPECT_EQ(
        sugerido,
        (Sugerido{.conversationId = "12", .nombre = "Ana", .canal = "tiktok", .diasDistintos = 4}));

    // With no estado in the JSON the campaign counts as a draft, and the text "5" is no count, so
    // enviados stays 0 instead of being converted.
    const Campana borrador = Campana::fromJson(j(R"({"id":"c1","enviados":"5"})"));
    EXPECT_EQ(borrador.estado, "borrador");
    EXPECT_EQ(borrador.enviados, 0);
    EXPECT_FALSE(borrador.saliendo());
    // An explicit null must fall back to the draft state just as a missing key does.
    EXPECT_EQ(Campana::fromJson(j(R"({"estado":null})")).estado, "borrador");
    // Of the states tried here, "enviando" is the one that makes saliendo() true. The pending 7.5
    // is cut to 7 like the other counts.
    const Campana saliendo = Campana::fromJson(
        j(R"({"estado":"enviando","enviados":3,"pendientes":7.5,"fallados":1,"saltados":2})"));
    EXPECT_TRUE(saliendo.saliendo());
    EXPECT_EQ(saliendo.pendientes, 7);
    EXPECT_EQ(saliendo.fallados, 1);
    EXPECT_EQ(saliendo.saltados, 2);
    // These states are kept as the server sent them and must not read as sending. The state is
    // streamed into the check because the loop has no trace to say which one failed.
    for (const char* estado : {"enviada", "detenida", "pausada"}) {
        const Campana otra = Campana::fromJson(Json{{"estado", estado}});
        EXPECT_EQ(otra.estado, QString::fromLatin1(estado));
        EXPECT_FALSE(otra.saliendo()) << estado;
    }
}

// Both flags take the JSON literal true and nothing else. The second row would fail if fromJson
// converted loosely, since the text "true" and the number 1 must both give false, as null and a
// missing key do.
TEST(CampanasLecturaTest, MembersAreReachableOnlyWhenJsonSaysTrue) {
    const struct {
        const char* json;
        bool alcanzable;
        bool pidioBaja;
    } casos[] = {
        {R"({"alcanzable":true,"pidioBaja":true})", true, true},
        {R"({"alcanzable":"true","pidioBaja":1})", false, false},
        {R"({"alcanzable":null})", false, false},
        {R"({})", false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.json);
        const ContactoDeArea contacto = ContactoDeArea::fromJson(j(c.json));
        EXPECT_EQ(contacto.alcanzable, c.alcanzable);
        EXPECT_EQ(contacto.pidioBaja, c.pidioBaja);
    }
    // A channel name outside the usual ones is kept as it came, and a record without the two flags
    // is neither reachable nor opted out.
    EXPECT_EQ(ContactoDeArea::fromJson(
                  j(R"({"conversationId":5,"nombre":"Luis","canal":"messenger-viejo"})")),
              (ContactoDeArea{.conversationId = "5",
                              .nombre = "Luis",
                              .canal = "messenger-viejo",
                              .alcanzable = false,
                              .pidioBaja = false}));
}

TEST(CampanasLecturaTest, AnEstimateReadsItsMapsInOrderAndItsCostInDollars) {
    // The telegram count is the text "3", so its key must stay in the map with 0 and not vanish.
    // The scalar fields are missing altogether and must read as 0.
    const CalculoDeCampana ejemplo = CalculoDeCampana::fromJson(j(
        R"({"porCanal":{"whatsapp":12,"telegram":"3"},"fueraDeAlcance":{"instagram":4,"facebook":2}})"));
    EXPECT_EQ(ejemplo.alcanzables, 0);
    // The expected pairs follow the order of the JSON, whatsapp before telegram, which is not
    // alphabetical.
    EXPECT_EQ(ejemplo.porCanal, (PersonasPorCanal{{"whatsapp", 12}, {"telegram", 0}}));
    EXPECT_EQ(ejemplo.fueraDeAlcance, (PersonasPorCanal{{"instagram", 4}, {"facebook", 2}}));
    // sinAlcance() adds up the people of fueraDeAlcance: 4 on instagram and 2 on facebook give 6.
    EXPECT_EQ(ejemplo.sinAlcance(), 6);
    EXPECT_EQ(ejemplo.costeCents, 0);
    EXPECT_EQ(ejemplo.enDolares(), "0,00");

    // Here the maps have the wrong shape, a list and a text. Both read as empty without failing,
    // so sinAlcance() is 0, while the fields beside them still read: 8.7 gives 8 and bajas gives
    // 2.
    const CalculoDeCampana completo = CalculoDeCampana::fromJson(j(
        R"({"alcanzables":8.7,"porCanal":[1],"fueraDeAlcance":"x","bajas":2,"costeCents":1234})"));
    EXPECT_EQ(completo.alcanzables, 8);
    EXPECT_TRUE(completo.porCanal.empty());
    EXPECT_EQ(completo.sinAlcance(), 0);
    EXPECT_EQ(completo.bajas, 2);

    // Cents become text with a decimal comma, two decimals and no thousands separator. So 5 needs
    // its padding zero to give "0,05", and 100000 gives "1000,00".
    const struct {
        qint64 centavos;
        const char* dolares;
    } costes[] = {{1234, "12,34"}, {5, "0,05"}, {0, "0,00"}, {100000, "1000,00"}};
    for (const auto& c : costes) {
        CalculoDeCampana calculo;
        calculo.costeCents = c.centavos;
        EXPECT_EQ(calculo.enDolares(), c.dolares);
    }
}

class CampanasDataSourceTest : public ConUsuario {
protected:
    // The three list reads' answer.
    void listasResponden(const std::string& cuerpo) {
        // One body answers all four list routes, so a single row of a table exercises four
        // parsers.
        for (const char* ruta :
             {kRutaDeAreas, kRutaDeCampanas, kRutaDeSugerencias, kRutaDeContactos}) {
            e.server.on("GET", ruta, Respuesta{.body = cuerpo});
        }
    }

    // GoogleTest builds a new fixture for each test, so no data source is carried from one test to
    // the next.
    CampanasRemoteDataSource fuente{e.api};
};

TEST_F(CampanasDataSourceTest, ListsKeepTheObjectsUnderDataAndReadAnythingElseAsEmpty) {
    const struct {
        const char* caso;
        const char* cuerpo;
        std::vector<QString> ids;
    } casos[] = {
        {"objects in order", R"({"data":[{"id":"b"},{"id":2}]})", {"b", "2"}},
        {"what is not an object is skipped",
         R"({"data":[1,"x",{"id":"a"},null,[{"id":"z"}]]})",
         {"a"}},
        {"data is an object", R"({"data":{"id":"a"}})", {}},
        {"no data", R"({"items":[{"id":"a"}]})", {}},
        {"data is null", R"({"data":null})", {}},
        {"the answer is a list", R"([{"id":"a"}])", {}},
    };
    // Areas and campaigns are compared by id, which also checks their order. Suggestions and
    // contacts are compared by number alone, because these bodies carry id and not the
    // conversationId that those records read.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        listasResponden(c.cuerpo);
        std::vector<QString> areas;
        for (const AreaDeClientes& area : esperar(fuente.areas())) {
            areas.push_back(area.id);
        }
        std::vector<QString> campanas;
        for (const Campana& campana : esperar(fuente.campanas())) {
            campanas.push_back(campana.id);
        }
        EXPECT_EQ(areas, c.ids);
        EXPECT_EQ(campanas, c.ids);
        EXPECT_EQ(esperar(fuente.sugerencias()).size(), c.ids.size());
        EXPECT_EQ(esperar(fuente.contactos(QStringLiteral("a1"))).size(), c.ids.size());
    }
}

TEST_F(CampanasDataSourceTest, ReadsAreKeptForReadingWithoutAServer) {
    e.server.on("GET", kRutaDeAreas,
                Respuesta{.body = R"({"data":[{"id":"a1","nombre":"Clientes habituales"}]})"});
    e.server.on("GET", kRutaDeCampanas, Respuesta{.body = R"({"data":[{"id":"c1"}]})"});
    e.server.on("GET", kRutaDeSugerencias,
                Respuesta{.body = R"({"data":[{"conversationId":"v1","diasDistintos":3}]})"});
    // These reads, made while the server is up, are what the later ones fall back on, so they have
    // to come before bajar().
    const std::vector<AreaDeClientes> areas = esperar(fuente.areas());
    const std::vector<Campana> campanas = esperar(fuente.campanas());
    const std::vector<Sugerido> sugerencias = esperar(fuente.sugerencias());
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].nombre, "Clientes habituales");
    ASSERT_EQ(sugerencias.size(), 1u);
    EXPECT_EQ(sugerencias[0].diasDistintos, 3);
    // Reading must not write: every request the server has seen up to here has to be a GET.
    for (const Peticion& p : e.server.peticiones()) {
        EXPECT_EQ(p.method, "GET") << p.path;
    }

    // From here no answer can come from the server, so equal results must come from what was kept.
    // Whole records are compared, so a field lost in keeping them would show.
    e.server.bajar();
    EXPECT_EQ(esperar(fuente.areas()), areas);
    EXPECT_EQ(esperar(fuente.campanas()), campanas);
    EXPECT_EQ(esperar(fuente.sugerencias()), sugerencias);
}

TEST_F(CampanasDataSourceTest, AddingPostsTheConversationIdsAndReadsTheCountOnlyAsANumber) {
    const std::string ruta = "/api/admin/listas/a1/contactos";
    const struct {
        const char* caso;
        const char* respuesta;
        qint64 agregados;
    } casos[] = {
        {"the count", R"({"data":{"agregados":2}})", 2},
        {"a real count", R"({"data":{"agregados":2.9}})", 2},
        {"a text count", R"({"data":{"agregados":"2"}})", 0},
        {"no count", R"({"data":{}})", 0},
        {"data is a list", R"({"data":[{"agregados":2}]})", 0},
        {"no data", R"({"agregados":2})", 0},
    };
    // The count is read at data.agregados. There 2.9 is cut to 2, while the text "2", a missing
    // key, a list under data or a count outside data all give 0, and the call still succeeds.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        e.server.on("POST", ruta, Respuesta{.body = c.respuesta});
        // The second id holds a space on purpose: in the JSON body it travels as it is, unlike an
        // id in the path, which is percent-encoded.
        EXPECT_EQ(esperar(fuente.agregar(QStringLiteral("a1"),
                                         {QStringLiteral("c1"), QStringLiteral("c 2")})),
                  c.agregados);
        const std::optional<Peticion> enviada = ultima("POST", ruta);
        // The assertion ends the test when no request was recorded, so the optional is not
        // dereferenced empty on the next line.
        ASSERT_TRUE(enviada);
        EXPECT_EQ(enviada->body, R"({"conversationIds":["c1","c 2"]})");
    }
}

// The slash and question mark of "a/b?c" must leave as %2F and %3F. Unescaped, the first would add
// a path segment and the second would start a query, which is why the query is checked to be
// empty.
TEST_F(CampanasDataSourceTest, AnAreaIdStaysOneSegmentOfThePath) {
    e.server.on("POST", "/api/admin/listas/a%2Fb%3Fc/contactos",
                Respuesta{.body = R"({"data":{"agregados":1}})"});
    EXPECT_EQ(esperar(fuente.agregar(QStringLiteral("a/b?c"), {QStringLiteral("c1")})), 1);
    const Peticion enviada = e.server.peticiones().back();
    EXPECT_EQ(enviada.path, "/api/admin/listas/a%2Fb%3Fc/contactos");
    EXPECT_EQ(enviada.query, "");
}

TEST_F(CampanasDataSourceTest, AddingWithoutAServerFailsAndQueuesNothing) {
    e.server.bajar();
    const ApiException fallo =
        falloDe(fuente.agregar(QStringLiteral("a1"), {QStringLiteral("c1")}));
    // With no connection the message is the app's own fixed sentence, while the refusal further
    // down must show the sentence the server sent.
    EXPECT_EQ(fallo.message(), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());

    e.server.subir();
    e.server.on("POST", "/api/admin/listas/a1/contactos",
                Respuesta{.status = 409, .body = R"({"message":"El área ya no existe."})"});
    EXPECT_EQ(falloDe(fuente.agregar(QStringLiteral("a1"), {QStringLiteral("c1")})).message(),
              "El área ya no existe.");
    // A refusal by the server must leave nothing to retry either, so the queue is checked again
    // after the 409.
    EXPECT_TRUE(cola().empty());
}

TEST_F(CampanasDataSourceTest, WritesSendTheirBodiesWithEachIdAsOneSegmentAndAreNeverQueued) {
    const QString area = QStringLiteral("a/b?c");
    const QString campana = QStringLiteral("c 1#");
    const QStringList dos{QStringLiteral("v1"), QStringLiteral("v2")};
    const struct {
        const char* caso;
        // Each row holds a function that makes the task, not the task itself, because the table is
        // run twice: once with the server up and once with it down. The functions capture the ids
        // above by reference, and those outlive both loops.
        std::function<QCoro::Task<void>()> escribir;
        std::string metodo;
        std::string ruta;
        std::string cuerpo;
    } casos[] = {
        {"crearArea", [&] { return fuente.crearArea(QStringLiteral("Mayoristas ñ")); }, "POST",
         "/api/admin/listas", R"({"nombre":"Mayoristas ñ"})"},
        {"borrarArea", [&] { return fuente.borrarArea(area); }, "DELETE",
         "/api/admin/listas/a%2Fb%3Fc", ""},
        {"quitar", [&] { return fuente.quitar(area, dos); }, "DELETE",
         "/api/admin/listas/a%2Fb%3Fc/contactos", R"({"conversationIds":["v1","v2"]})"},
        {"enviar", [&] { return fuente.enviar(campana, 12); }, "POST",
         "/api/admin/campanas/c%201%23/enviar", R"({"confirmoAlcance":12})"},
        {"detener", [&] { return fuente.detener(campana); }, "POST",
         "/api/admin/campanas/c%201%23/detener", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Earlier requests are cleared so that the count of one below proves that each write sends
        // a single request.
        e.server.limpiar();
        e.server.on(c.metodo, c.ruta, Respuesta{.body = R"({"data":{}})"});
        esperar(c.escribir());
        ASSERT_EQ(e.server.peticiones().size(), 1u);
        const Peticion enviada = e.server.peticiones().front();
        EXPECT_EQ(enviada.method, c.metodo);
        EXPECT_EQ(enviada.path, c.ruta);
        EXPECT_EQ(enviada.query, "");
        // The body is compared as text, so key order counts. The writes without data, such as
        // borrarArea and detener, must send an empty body and not "{}".
        EXPECT_EQ(enviada.body, c.cuerpo);
        EXPECT_FALSE(enviada.header("Idempotency-Key"));
    }

    // In the second pass every write must fail with the no-connection sentence. The queue is
    // checked once after the loop, which covers all the rows.
    e.server.bajar();
    for (const auto& c : casos) {
        EXPECT_EQ(falloDe(c.escribir()).message(), QString::fromUtf8(kSinConexion)) << c.caso;
    }
    EXPECT_TRUE(cola().empty());
}

TEST_F(CampanasDataSourceTest, TheEstimateAndTheCreationReadOnlyAnObjectUnderData) {
    // The ids are out of alphabetical order, so the bodies checked at the end also prove that the
    // list is sent as given and not sorted.
    const QStringList areas{QStringLiteral("a2"), QStringLiteral("a1")};
    const struct {
        const char* respuesta;
        qint64 alcanzables;
        QString id;
    } casos[] = {
        {R"({"data":{"alcanzables":9,"id":42}})", 9, "42"},
        {R"({"data":{"id":null}})", 0, ""},
        {R"({"data":[{"alcanzables":9,"id":"c1"}]})", 0, ""},
        {R"({"alcanzables":9,"id":"c1"})", 0, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.respuesta);
        // Both routes get the same body, so each row checks the estimate's count and the new
        // campaign's id together. An id of 42 gives "42"; a null id, or data that is no object,
        // gives an empty id and no error.
        e.server.on("POST", "/api/admin/campanas/calculo", Respuesta{.body = c.respuesta});
        e.server.on("POST", kRutaDeCampanas, Respuesta{.body = c.respuesta});
        EXPECT_EQ(esperar(fuente.calcular(areas)).alcanzables, c.alcanzables);
        EXPECT_EQ(esperar(fuente.crear(areas, QStringLiteral("Hola, 20% menos"),
                                       QStringLiteral("Promo"))),
                  c.id);
    }
    EXPECT_EQ(ultima("POST", "/api/admin/campanas/calculo")->body, R"({"listaIds":["a2","a1"]})");
    // crear() takes the areas, the message and then the name, but the body puts nombre first and
    // listaIds last.
    EXPECT_EQ(ultima("POST", kRutaDeCampanas)->body,
              R"({"nombre":"Promo","mensaje":"Hola, 20% menos","listaIds":["a2","a1"]})");
}

TEST_F(CampanasDataSourceTest, TheFileGoesUpAsItsRawBytesWithItsNameFormEncoded) {
    const std::string ruta = "/api/admin/campanas/c%2F1/archivo";
    e.server.on("POST", ruta, Respuesta{.body = "{}"});
    // The length is given because the third byte is zero: without it QByteArray would stop there
    // and keep 2 bytes. The 10 are ff, d8, 00, a space, the four letters of foto, and the line
    // end.
    const QByteArray bytes("\xff\xd8\x00 foto\r\n", 10);
    esperar(fuente.subirArchivo(QStringLiteral("c/1"), bytes, QStringLiteral("image/jpeg"),
                                QStringLiteral("foto de mayo ñ.jpg")));
    const std::optional<Peticion> enviada = ultima("POST", ruta);
    ASSERT_TRUE(enviada);
    // Form encoding turns each space into "+" and the ñ into its two UTF-8 bytes, %C3%B1. The id
    // in the path is percent-encoded instead, so c/1 is c%2F1.
    EXPECT_EQ(enviada->query, "filename=foto+de+mayo+%C3%B1.jpg");
    EXPECT_EQ(enviada->body, bytes.toStdString());
    EXPECT_EQ(enviada->header("Content-Type"), "image/jpeg");
    // Ten is the length of the array itself, so nothing was cut at the zero byte and no wrapping
    // was added around the file.
    EXPECT_EQ(enviada->header("Content-Length"), "10");
    EXPECT_FALSE(enviada->header("Idempotency-Key"));
}

}  // namespace
