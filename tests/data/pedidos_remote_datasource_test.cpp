// The direct-sales orders' money texts and data source, against the loopback server.
#include "data/datasources/pedidos_remote_datasource.h"

#include "core/errors/error_de_formato.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The list and the creation share this path and differ only in the method.
constexpr const char* kRutaPedidos = "/api/admin/venta-directa/pedidos";

TEST(DineroDePedidoTest, TypedAmountsBecomeWholeCentsOrNone) {
    // One comma or point may separate the cents, followed by one or two digits: "1,5" is 150, and
    // "15," is refused. "1.234" is refused too, as three digits could be thousands. The whole part
    // takes up to seven digits, so 999999999 cents is the largest amount and the eight digits of
    // "12345678" are too many. Spaces are trimmed at the ends but not allowed inside.
    const struct {
        const char* texto;
        std::optional<qint64> centavos;
    } casos[] = {
        {"", std::nullopt},
        {" 15 ", 1500},
        {"15,", std::nullopt},
        {"1.234", std::nullopt},
        {"1,5", 150},
        {"0.05", 5},
        {"7", 700},
        {"12345678", std::nullopt},
        {"-3", std::nullopt},
        {"9999999,99", 999999999},
        {"1 5", std::nullopt},
        {"1.000,50", std::nullopt},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(centavosPedido(QString::fromUtf8(c.texto)), c.centavos) << c.texto;
    }
}

TEST(DineroDePedidoTest, CentsShowAsDollarsWithTwoDecimalsAndAPoint) {
    // Fractions of a cent are cut towards zero, so -1250.9 shows as -12.50 and not -12.51. The
    // minus goes after the dollar sign and must survive when the whole part is 0, as in -5. A null
    // or a text shows as zero, even "1250".
    const struct {
        Json valor;
        const char* texto;
    } casos[] = {
        {0, "$0.00"},       {5, "$0.05"},   {123456, "$1234.56"}, {nullptr, "$0.00"},
        {1250.9, "$12.50"}, {-5, "$-0.05"}, {"1250", "$0.00"},    {-1250.9, "$-12.50"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(dineroPedido(c.valor), QString::fromUtf8(c.texto)) << c.valor.dump();
    }
}

TEST(DineroDePedidoTest, StatesKeepTheirOrderAndAnUnknownOneShowsItself) {
    // An ASSERT because front() and back() below need a list that is not empty.
    ASSERT_EQ(estadosDePedido().size(), 8u);
    EXPECT_EQ(estadosDePedido().front().first, "borrador");
    EXPECT_EQ(estadosDePedido().back().first, "cancelado");
    // The text shown can differ from the state's own name, so the two must not be used
    // interchangeably.
    EXPECT_EQ(etiquetaDePedido("confirmado"), "Pendiente de pago");
    // A state that is not in the list is returned as it came instead of as an empty label.
    EXPECT_EQ(etiquetaDePedido("devuelto"), "devuelto");
}

class PedidosDataSourceTest : public ConUsuario {
protected:
    PedidosRemoteDataSource fuente{e.api};
};

TEST_F(PedidosDataSourceTest, TheListSendsAllThreeParametersThroughTheEncoders) {
    e.server.on("GET", kRutaPedidos, Respuesta{.body = R"({"data":[],"siguiente":true})"});
    const Json sinFiltro = esperar(fuente.listar("todos", 0, ""));
    // listar returns the whole answer and not just "data", so the caller can still see
    // "siguiente".
    EXPECT_EQ(sinFiltro.dump(), R"({"data":[],"siguiente":true})");
    esperar(fuente.listar("pagado", 2, "Ana & José?"));
    const std::vector<Peticion> enviadas = e.server.peticiones();
    ASSERT_EQ(enviadas.size(), 2u);
    EXPECT_EQ(enviadas[0].query, "pagina=0&estado=todos&q=");
    EXPECT_EQ(enviadas[1].query, "pagina=2&estado=pagado&q=Ana+%26+Jos%C3%A9%3F");
}

TEST_F(PedidosDataSourceTest, AMalformedCatalogueIsEmptyAndSkipsWhatIsNoObject) {
    // In the last case 7 and "x" are dropped, and {"id":2} stays although it has neither name nor
    // price: 2 of 4. A "data" that is not a list gives an empty catalogue instead of an error.
    const struct {
        const char* respuesta;
        size_t productos;
    } casos[] = {
        {R"({})", 0},
        {R"({"data":{"id":"p1"}})", 0},
        {R"({"data":[{"id":"p1","nombre":"A","precio":8.9},7,"x",{"id":2}]})", 2},
    };
    for (const auto& c : casos) {
        e.server.on("GET", "/api/admin/venta-directa/pedidos/catalogo",
                    Respuesta{.body = c.respuesta});
        EXPECT_EQ(esperar(fuente.catalogo()).size(), c.productos) << c.respuesta;
    }
}

TEST_F(PedidosDataSourceTest, IdsGoAsOneSegmentAndEachWriteUsesItsVerb) {
    e.server.on("GET", "/api/admin/venta-directa/pedidos/a%2F1",
                Respuesta{.body = R"({"data":{"id":"a/1","numero":7}})"});
    e.server.on("PUT", "/api/admin/venta-directa/pedidos/a%2F1", Respuesta{.body = "{}"});
    e.server.on("POST", "/api/admin/venta-directa/pedidos/a%2F1/comprobantes",
                Respuesta{.body = "{}"});
    e.server.on("GET", "/api/admin/venta-directa/pedidos/a%2F1/comprobantes/f%3F2",
                Respuesta{.body = "PNG", .contentType = "image/png"});
    e.server.on("POST", kRutaPedidos, Respuesta{.body = R"({"data":{"id":42}})"});

    // detalle returns the object under "data", where the number 7 is still a JSON number;
    // comoTexto turns it into text.
    EXPECT_EQ(comoTexto(esperar(fuente.detalle("a/1")), "numero"), "7");
    esperar(fuente.guardar("a/1", Json{{"version", 3}}));
    esperar(fuente.subir("a/1", QByteArray("\x89PNG"), "image/png"));
    // The photo's bytes come back as they were sent, without being read as JSON.
    EXPECT_EQ(esperar(fuente.foto("a/1", "f?2")), QByteArray("PNG"));
    EXPECT_EQ(comoTexto(esperar(fuente.crear(Json{{"solicitudId", "s"}})), "id"), "42");

    const std::vector<Peticion> enviadas = e.server.peticiones();
    // The indexes below depend on the order of the calls: detail, save, upload, photo and
    // creation.
    ASSERT_EQ(enviadas.size(), 5u);
    EXPECT_EQ(enviadas[1].method, "PUT");
    EXPECT_EQ(enviadas[1].body, R"({"version":3})");
    EXPECT_EQ(enviadas[2].body, "\x89PNG");
    EXPECT_EQ(enviadas[2].header("Content-Type").value_or(""), "image/png");
    EXPECT_EQ(enviadas[4].body, R"({"solicitudId":"s"})");
    for (const Peticion& p : enviadas) {
        // None of these requests carries the header, neither the reads nor the writes.
        EXPECT_FALSE(p.header("Idempotency-Key")) << p.method << " " << p.path;
    }
}

TEST_F(PedidosDataSourceTest, AnOrderAnswerWithoutAnObjectUnderDataFails) {
    // Unlike the catalogue, an order cannot be taken as empty: with "data" missing, a list or a
    // text, both the detail and the creation fail.
    for (const char* respuesta : {R"({})", R"({"data":[1]})", R"({"data":"x"})"}) {
        e.server.on("GET", "/api/admin/venta-directa/pedidos/1", Respuesta{.body = respuesta});
        e.server.on("POST", kRutaPedidos, Respuesta{.body = respuesta});
        EXPECT_THROW(esperar(fuente.detalle("1")), ErrorDeFormato) << respuesta;
        EXPECT_THROW(esperar(fuente.crear(Json::object())), ErrorDeFormato) << respuesta;
    }
}

TEST_F(PedidosDataSourceTest, WritesAreNeverQueuedWithoutAServer) {
    e.server.bajar();
    // The write fails with ApiException at once, and the empty queue shows that it will not be
    // sent when the server returns.
    EXPECT_THROW(esperar(fuente.guardar("1", Json{{"version", 1}})), ApiException);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
