// The monthly payments' data source against the loopback server and the real store.
#include "data/datasources/pagos_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The helpers register an answer, make the call and look at the newest request. Registering a
// route again replaces its answer, which several tests rely on to change it halfway.
class PagosDataSourceTest : public ConUsuario {
protected:
    PagosRemoteDataSource pagos{e.api};

    void responder(const char* metodo, const char* ruta, const char* cuerpo) {
        e.server.on(metodo, ruta, Respuesta{.body = cuerpo});
    }
    PaginaDePagos historialDe(const char* cuerpo) {
        responder("GET", "/api/pagos", cuerpo);
        return esperar(pagos.historial(0, QStringLiteral("todos")));
    }
    // Returns a copy, so a request kept by a test does not change when more are sent.
    Peticion ultima() const { return e.server.peticiones().back(); }
};

TEST_F(PagosDataSourceTest, HistoryReadsEachPaymentWithItsDefaults) {
    // The first payment leaves out the optional fields and the second fills them all, so defaults
    // and values are checked in one reading.
    const PaginaDePagos pagina = historialDe(
        R"({"data":[{"id":7,"empresa":"Luna","periodo":"2026-03-15","totalCents":3900.9,)"
        R"("estado":"pendiente","metodo":"efectivo"},{"id":"p2","empresa":"Sol",)"
        R"("periodo":"2026-02","totalCents":2900,"estado":"rechazado","metodo":"otro",)"
        R"("referencia":"R-1","motivo":"Borrosa","presentado":"Ana","revisado":"Leo",)"
        R"("vigenteHasta":"2026-03-31","fotos":2}],"siguiente":"true"})");
    // Fields not named here keep the struct's defaults, so the comparison also checks what the
    // answer left out. The numeric id becomes "7", the period "2026-03-15" is cut to its month,
    // and 3900.9 cents lose their fraction.
    EXPECT_EQ(pagina.pagos, (std::vector<PagoRegistrado>{{.id = "7",
                                                          .empresa = "Luna",
                                                          .periodo = "2026-03",
                                                          .totalCents = 3900,
                                                          .estado = "pendiente",
                                                          .metodo = "efectivo"},
                                                         {.id = "p2",
                                                          .empresa = "Sol",
                                                          .periodo = "2026-02",
                                                          .totalCents = 2900,
                                                          .estado = "rechazado",
                                                          .metodo = "otro",
                                                          .referencia = "R-1",
                                                          .motivo = "Borrosa",
                                                          .presentado = "Ana",
                                                          .revisado = "Leo",
                                                          .vigenteHasta = "2026-03-31",
                                                          .fotos = 2}}));
    // Only a JSON true announces another page. The text "true" and a missing field both mean there
    // is none.
    EXPECT_FALSE(pagina.siguiente);
    EXPECT_FALSE(historialDe(R"({"data":[]})").siguiente);
    EXPECT_TRUE(historialDe(R"({"data":[],"siguiente":true})").siguiente);

    responder("GET", "/api/pagos", R"({"data":[]})");
    esperar(pagos.historial(3, QStringLiteral("en revisión")));
    // The page goes as it was given, and the state uses the form encoding: + for the space and two
    // UTF-8 bytes for ó.
    EXPECT_EQ(ultima().query, "pagina=3&estado=en+revisi%C3%B3n");
}

TEST_F(PagosDataSourceTest, AnswersOfAnotherShapeFailWithAFormatError) {
    // The methods return different types, so each call is wrapped in a coroutine that awaits it
    // and drops the result. The lambdas live in this array until the test ends, which matters
    // because a coroutine made from a lambda reads its captures from the lambda object while it
    // runs.
    const struct {
        const char* ruta;
        const char* cuerpo;
        std::function<QCoro::Task<void>()> llamada;
    } casos[] = {
        {"/api/pagos", R"({"data":{}})",
         [this]() -> QCoro::Task<void> {
             co_await pagos.historial(0, QStringLiteral("todos"));
         }},
        {"/api/pagos", R"({"data":[1]})",
         [this]() -> QCoro::Task<void> {
             // An element that is no object fails the whole page; it is not skipped.
             co_await pagos.historial(0, QStringLiteral("todos"));
         }},
        {"/api/pagos", R"({"data":[{"periodo":"2026-3","totalCents":1}]})",
         [this]() -> QCoro::Task<void> {
             // The month needs its two digits: "2026-3" is refused, while a longer "2026-03-15" is
             // accepted and cut.
             co_await pagos.historial(0, QStringLiteral("todos"));
         }},
        {"/api/pagos", R"({"data":[{"periodo":"2026-03","totalCents":"1"}]})",
         [this]() -> QCoro::Task<void> {
             // An amount given as text is refused instead of being converted or taken as 0.
             co_await pagos.historial(0, QStringLiteral("todos"));
         }},
        {"/api/pagos/empresas", R"({"data":null,"periodo":"2026-03"})",
         [this]() -> QCoro::Task<void> {
             // A null list is an error and not a list without companies.
             co_await pagos.empresas(QString());
         }},
        {"/api/pagos/empresas/t1/plan", R"({"data":{"totalCents":"2900"}})",
         [this]() -> QCoro::Task<void> {
             co_await pagos.mensualidad(QStringLiteral("t1"));
         }},
        {"/api/pagos/empresas/t1/plan", R"({"data":[]})",
         [this]() -> QCoro::Task<void> {
             co_await pagos.mensualidad(QStringLiteral("t1"));
         }},
        {"/api/pagos/p1/fotos", R"({"data":{}})",
         [this]() -> QCoro::Task<void> {
             co_await pagos.fotos(QStringLiteral("p1"));
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.cuerpo);
        responder("GET", caso.ruta, caso.cuerpo);
        // esperar drives the coroutine to its end, and an exception thrown inside comes out here.
        EXPECT_THROW(esperar(caso.llamada()), ErrorDeFormato);
    }
    responder("POST", "/api/pagos", R"({"data":"p1"})");
    // Creating a payment expects an object with the id under "data", so the bare text "p1" is not
    // taken as that id.
    EXPECT_THROW(esperar(pagos.crear("t1", "2026-03", 1, "efectivo", "")), ErrorDeFormato);
}

TEST_F(PagosDataSourceTest, CompaniesFeeAndPhotosAreReadFromTheirPaths) {
    responder("GET", "/api/pagos/empresas",
              R"({"data":[{"id":5,"nombre":"Luna"},{"id":"t2"}],"periodo":"2026-03"})");
    const EmpresasParaPago leidas = esperar(pagos.empresas(QString()));
    // The numeric id becomes text, and the second company, which has no name, gets an empty one
    // instead of failing.
    EXPECT_EQ(leidas.empresas,
              (std::vector<EmpresaParaPago>{{.id = "5", .nombre = "Luna"}, {.id = "t2"}}));
    EXPECT_EQ(leidas.periodo, "2026-03");
    // An empty search still sends the parameter.
    EXPECT_EQ(ultima().query, "q=");

    responder("GET", "/api/pagos/empresas/t%2F1/plan", R"({"data":{"totalCents":2900.7}})");
    // The fraction is cut, not rounded: 2900.7 gives 2900. The / in the id goes as %2F, or it
    // would split the route in two segments.
    EXPECT_EQ(esperar(pagos.mensualidad(QStringLiteral("t/1"))), 2900);

    // A bare ? would start the query, so it has to go as %3F.
    responder("GET", "/api/pagos/p%3F1/fotos", R"({"data":[]})");
    const std::size_t antes = e.server.peticiones().size();
    EXPECT_TRUE(esperar(pagos.fotos(QStringLiteral("p?1"))).empty());
    // Exactly one request more: the list itself. With no photos in it nothing else is asked for.
    EXPECT_EQ(e.server.peticiones().size(), antes + 1);

    // The ids are deliberately not in alphabetical order, to show that the photos keep the order
    // of the list.
    responder("GET", "/api/pagos/p1/fotos", R"({"data":[{"id":"f2"},{"id":"f/1"}]})");
    e.server.on("GET", "/api/pagos/p1/fotos/f2",
                Respuesta{.body = "dos", .contentType = "image/png"});
    e.server.on("GET", "/api/pagos/p1/fotos/f%2F1",
                Respuesta{.body = "uno", .contentType = "image/png"});
    EXPECT_EQ(esperar(pagos.fotos(QStringLiteral("p1"))), (std::vector<QByteArray>{"dos", "uno"}));
    const std::vector<Peticion> log = e.server.peticiones();
    // The log shows the list first and then one request for each photo, in the same order as the
    // result.
    EXPECT_EQ(log[log.size() - 2].path, "/api/pagos/p1/fotos/f2");
    EXPECT_EQ(log.back().path, "/api/pagos/p1/fotos/f%2F1");

    // Only this photo's answer changes; f2 still works. One photo that fails makes the whole call
    // fail, and no partial list is returned.
    e.server.on("GET", "/api/pagos/p1/fotos/f%2F1", Respuesta{.status = 500, .body = "{}"});
    EXPECT_THROW(esperar(pagos.fotos(QStringLiteral("p1"))), ApiException);
}

TEST_F(PagosDataSourceTest, WritesSendTheirBodiesWithEachIdAsOneSegment) {
    responder("POST", "/api/pagos", R"({"data":{"id":41}})");
    // The server's numeric id 41 is returned as text.
    EXPECT_EQ(esperar(pagos.crear("t/1", "2026-03", 1250, "transferencia", "")), "41");
    // In the body the id goes as it is, "t/1"; the encoding is only for paths. The empty reference
    // is sent as an empty text, not left out.
    EXPECT_EQ(Json::parse(ultima().body),
              j(R"({"tenantId":"t/1","periodo":"2026-03","totalCents":1250,)"
                R"("metodo":"transferencia","referencia":""})"));

    responder("POST", "/api/pagos/p%231/fotos", "{}");
    esperar(pagos.foto(QStringLiteral("p#1"), QByteArray("\x89PNG", 4)));
    EXPECT_EQ(ultima().body, std::string("\x89PNG", 4));
    // foto receives only the bytes, and they go with a generic type even though these begin like a
    // PNG.
    EXPECT_EQ(ultima().header("Content-Type"), "application/octet-stream");

    // A null cuerpo means that the call must send no body at all. The lambdas return the data
    // source's own tasks, so no wrapping coroutine is needed.
    const struct {
        const char* ruta;
        std::function<QCoro::Task<void>()> llamada;
        const char* cuerpo;
    } casos[] = {
        {"/api/pagos/p%2F1/enviar", [this] { return pagos.enviar(QStringLiteral("p/1")); },
         nullptr},
        {"/api/pagos/p1/aprobar", [this] { return pagos.aprobar(QStringLiteral("p1")); }, nullptr},
        {"/api/pagos/p1/rechazar", [this] { return pagos.rechazar(QStringLiteral("p1"), ""); },
         R"({"motivo":""})"},
        {"/api/pagos/p1/anular",
         [this] { return pagos.anular(QStringLiteral("p1"), QStringLiteral("Doble")); },
         R"({"motivo":"Doble"})"},
        {"/api/pagos/pruebas/gratis",
         [this] { return pagos.prueba(QStringLiteral("t1"), 30, QStringLiteral("Feria")); },
         R"({"tenantId":"t1","dias":30,"motivo":"Feria"})"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ruta);
        responder("POST", caso.ruta, "{}");
        esperar(caso.llamada());
        const Peticion enviada = ultima();
        EXPECT_EQ(enviada.method, "POST");
        EXPECT_EQ(enviada.path, caso.ruta);
        if (caso.cuerpo) {
            EXPECT_EQ(Json::parse(enviada.body), j(caso.cuerpo));
        } else {
            // Empty means zero bytes here, not "{}" or "null".
            EXPECT_EQ(enviada.body, "");
        }
    }

    e.server.bajar();
    EXPECT_EQ(falloDe(pagos.enviar(QStringLiteral("p1"))).message(),
              QString::fromUtf8(kSinConexion));
    // A payment step that could not be sent is not kept for later; the caller gets the error and
    // has to try again.
    EXPECT_TRUE(cola().empty());
}

}  // namespace
