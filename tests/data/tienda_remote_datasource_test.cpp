// The register through the shop's sales data source, against the loopback server and the real
// offline store: reading it, selling online and queued, and the online-only operations.
#include "data/datasources/tienda_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The path of the register's data. Its stored copies use it as their key, with the device added as
// a query when there is one.
constexpr const char* kCajaRuta = "/api/admin/tienda/caja";
constexpr const char* kVentasRuta = "/api/admin/tienda/caja/ventas";

// The initializer is positional, so it depends on the field order of LineaVentaCaja. The product
// id doubles as the name, the variant and the other optional stay empty, and both closing amounts
// take the same price.
LineaVentaCaja lineaVendida(const char* producto, qint64 cantidad, double precio) {
    return {QString::fromUtf8(producto),
            std::nullopt,
            QString::fromUtf8(producto),
            std::nullopt,
            cantidad,
            precio,
            precio};
}

// The id matters beyond the record: it is sent as the Idempotency-Key and becomes the id of the
// queued operation, so different sales in one test need different ids.
VentaNueva ventaDeCaja(const char* id, std::vector<LineaVentaCaja> lineas) {
    VentaNueva v;
    v.id = QString::fromUtf8(id);
    v.lineas = std::move(lineas);
    v.formaPago = QStringLiteral("efectivo");
    return v;
}

// Returns the keys in the order the object holds them, which lets a test pin the order of a
// request body as well as its contents.
std::vector<std::string> clavesDe(const Json& objeto) {
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : objeto.items()) {
        claves.push_back(clave);
    }
    return claves;
}

// Sales made through fuente take one of two routes: straight to the server, or into the queue with
// the stored register adjusted to match. The tests follow a sale along both, from the request body
// or queued operation to the totals and the set-aside stock in the copy, and on to the later
// upload. Register copies are kept per device, so the key given by claveDeCaja must use the same
// device as the sale.
class TiendaCajaTest : public ConUsuario {
protected:
    TiendaRemoteDataSource fuente{e.api};
};

TEST_F(TiendaCajaTest, LaCajaSeGuardaPorAparatoYLaVentaEnLineaLlevaSuCuerpo) {
    e.server.on(
        "GET", kCajaRuta,
        Respuesta{.body = R"({"data":{"tienda":{"nombre":"Dulce"},"productos":[{"id":"p1"}]}})"});
    // Without a device the request has no query and the copy sits under the bare path. With d1
    // both gain ?aparato=d1, so the two registers are stored side by side and do not overwrite
    // each other.
    EXPECT_EQ(esperar(fuente.caja(std::nullopt)).nombre, "Dulce");
    EXPECT_EQ(ultima("GET", kCajaRuta)->query, "");
    EXPECT_EQ(TiendaRemoteDataSource::claveDeCaja(std::nullopt), kCajaRuta);
    EXPECT_TRUE(guardado(kCajaRuta).is_object());

    EXPECT_EQ(esperar(fuente.caja(u"d1"_qs)).productos.size(), 1u);
    EXPECT_EQ(ultima("GET", kCajaRuta)->query, "aparato=d1");
    EXPECT_EQ(TiendaRemoteDataSource::claveDeCaja(u"d1"_qs), "/api/admin/tienda/caja?aparato=d1");
    EXPECT_TRUE(guardado(u"/api/admin/tienda/caja?aparato=d1"_qs).is_object());

    e.server.on("POST", kVentasRuta,
                Respuesta{.body = R"({"data":{"id":"s1","numero":41,"total":9}})"});
    VentaNueva v = ventaDeCaja("s1", {lineaVendida("p1", 3, 3)});
    v.cupon = u"PROMO"_qs;
    const VentaHecha hecha = esperar(fuente.vender(v, u"d1"_qs));
    EXPECT_FALSE(hecha.enCola);
    EXPECT_EQ(hecha.venta.numero, 41);
    const Peticion enviada = *ultima("POST", kVentasRuta);
    EXPECT_EQ(enviada.header("Idempotency-Key"), "s1");
    const Json cuerpo = Json::parse(enviada.body);
    // The exact list also shows what an online sale leaves out: there is no socia key while none
    // is set, and the lines below carry no price.
    EXPECT_EQ(clavesDe(cuerpo),
              (std::vector<std::string>{"id", "aparato", "lineas", "formaPago", "recibido", "cupon",
                                        "descuentoManual", "cliente"}));
    EXPECT_EQ(cuerpo["cupon"], "PROMO");
    EXPECT_EQ(cuerpo["lineas"].dump(), R"([{"productoId":"p1","varianteId":null,"cantidad":3}])");

    // A second sale needs its own id because the id is the idempotency key. The socia key appears
    // in the body once it has a value.
    v.id = u"s2"_qs;
    v.socia = u"593990000001"_qs;
    esperar(fuente.vender(v, u"d1"_qs));
    EXPECT_EQ(Json::parse(ultima("POST", kVentasRuta)->body)["socia"], "593990000001");
    EXPECT_TRUE(cola().empty());
}

TEST_F(TiendaCajaTest, LaVentaSinConexionBajaLoApartadoYSeSubeConSuClave) {
    // Asks for this device's real identifier; the seeded copy has to sit under the key built from
    // it, or the sale would not find the stock to lower.
    const std::optional<QString> aparato = esperar(fuente.aparato());
    ASSERT_TRUE(aparato);
    const QString clave = TiendaRemoteDataSource::claveDeCaja(aparato);
    // Stock set aside before the sale: 2 of p1 and 5 of p2, plus one earlier sale that must end up
    // behind the new one.
    guardar(clave, R"({"data":{"apartados":[{"productoId":"p1","cantidad":2},
                                             {"productoId":"p2","cantidad":5}],
                                "hoy":{"ventas":[{"id":"vieja","total":1}]}}})");
    e.server.bajar();

    // Three units at 3 and one at 3.35 make 12.35, so the 20 received leave 7.65 in change.
    VentaNueva v = ventaDeCaja("s1", {lineaVendida("p1", 3, 3), lineaVendida("p2", 1, 3.35)});
    // Names the lines whose stock is tracked, as product and variant with "-" for no variant. p2
    // is left out on purpose.
    v.clavesConStock = {u"p1:-"_qs};
    v.recibido = 20;
    v.cupon = u"PROMO"_qs;
    const VentaHecha hecha = esperar(fuente.vender(v, aparato));
    EXPECT_TRUE(hecha.enCola);
    // The number is 0 while the sale waits, as the server is the one that assigns it.
    EXPECT_EQ(hecha.venta.numero, 0);
    EXPECT_TRUE(hecha.venta.pendiente);
    EXPECT_EQ(hecha.venta.total, 12.35);
    EXPECT_EQ(hecha.venta.vuelto, 7.65);

    ASSERT_EQ(cola().size(), 1u);
    const OperacionGuardada op = cola()[0];
    EXPECT_EQ(op.id, "s1");
    EXPECT_EQ(op.descripcion, "Venta de $12.35 en la caja");
    const Json encolado = cuerpoEncolado(op);
    // The coupon is dropped from an offline sale: the total above has no reduction and the queued
    // value is null. Unlike the online body, this one carries prices, the time of the sale and an
    // offline mark.
    EXPECT_TRUE(encolado["cupon"].is_null());
    EXPECT_EQ(encolado["lineas"][1]["precio"], 3.35);
    EXPECT_EQ(encolado["sinConexion"], true);
    EXPECT_TRUE(encolado["cuando"].is_string());
    EXPECT_TRUE(encolado["combos"].is_array());

    const tienda::Caja guardada = esperar(fuente.caja(aparato));
    ASSERT_EQ(guardada.ventas.size(), 2u);
    EXPECT_EQ(guardada.ventas[0].id, "s1");
    EXPECT_TRUE(guardada.ventas[0].pendiente);
    // Selling 3 with 2 set aside stops at 0 instead of going to -1. p2 keeps its 5 although one
    // was sold, because its key was not among those with tracked stock.
    EXPECT_EQ(guardada.apartado(u"p1"_qs, std::nullopt), 0);
    EXPECT_EQ(guardada.apartado(u"p2"_qs, std::nullopt), 5);

    e.server.subir();
    // Both routes must answer before the queue is uploaded: the sale is posted first, under its
    // original id as key, and then the register is read again for the same device.
    e.server.on("POST", kVentasRuta, Respuesta{.body = R"({"data":{"id":"s1","numero":7}})"});
    e.server.on("GET", kCajaRuta, Respuesta{.body = R"({"data":{}})"});
    esperar(e.api.subirLaCola());
    EXPECT_TRUE(cola().empty());
    EXPECT_EQ(ultima("POST", kVentasRuta)->header("Idempotency-Key"), "s1");
    EXPECT_EQ(ultima("GET", kCajaRuta)->query, "aparato=" + aparato->toStdString());
}

TEST_F(TiendaCajaTest, CifrasYNotasDeLaVentaEncolada) {
    struct Caso {
        double precio;
        std::optional<DescuentoManual> descuento;
        const char* descripcion;
        std::optional<QString> nota;
    };
    // Amounts drop their decimals when whole and show two otherwise: 12 gives $12, 12.5 gives
    // $12.50. Ten percent off 20 leaves 18 and 2.5 percent leaves 19.50. A percentage is repeated
    // in the note; a fixed amount is not.
    const std::vector<Caso> casos = {
        {12.5, std::nullopt, "Venta de $12.50 en la caja", std::nullopt},
        {12, std::nullopt, "Venta de $12 en la caja", std::nullopt},
        {20, DescuentoManual{u"porcentaje"_qs, 10}, "Venta de $18 en la caja", u"A mano: 10 %"_qs},
        {20, DescuentoManual{u"porcentaje"_qs, 2.5}, "Venta de $19.50 en la caja",
         u"A mano: 2.50 %"_qs},
        {20, DescuentoManual{u"monto"_qs, 5}, "Venta de $15 en la caja", u"A mano"_qs},
    };
    e.server.bajar();
    int n = 0;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.descripcion);
        // The counter gives each sale its own id. The temporary string lasts until the call ends,
        // by which time the id has been copied.
        VentaNueva v =
            ventaDeCaja(std::to_string(++n).c_str(), {lineaVendida("p", 1, caso.precio)});
        v.descuentoManual = caso.descuento;
        const VentaHecha hecha = esperar(fuente.vender(v, u"d1"_qs));
        EXPECT_EQ(hecha.venta.descuentoNota, caso.nota);
        // No money received was recorded, so there is no change to report: the value is absent,
        // not 0.
        EXPECT_FALSE(hecha.venta.vuelto);
        EXPECT_EQ(cola().back().descripcion, caso.descripcion);
    }
}

TEST_F(TiendaCajaTest, LaRevisionDelCobroRigeCadaVezQueLaVentaSeEncola) {
    // The check hands back its refusal as a value and does not throw; vender turns it into the
    // failure its caller sees. It captures nothing, so no captured state has to outlive the
    // coroutine.
    const auto rechazo = []() -> QCoro::Task<std::optional<ApiException>> {
        co_return ApiException(u"No hay unidades apartadas"_qs, std::nullopt,
                               ApiErrorType::unknown);
    };
    e.server.bajar();
    const VentaNueva v = ventaDeCaja("s1", {lineaVendida("p", 1, 2)});
    // Offline, the sale would have to be queued, so the check runs first and its refusal leaves
    // the queue empty.
    EXPECT_EQ(falloDe(fuente.vender(v, u"d1"_qs, rechazo)).message(), "No hay unidades apartadas");
    EXPECT_TRUE(cola().empty());

    // With the server back but an earlier change still waiting, the sale is queued behind it.
    esperar(fuente.vender(ventaDeCaja("antes", {lineaVendida("p", 1, 2)}), u"d1"_qs));
    e.server.subir();
    // The delay holds back the upload of the earlier sale, so the queue is still occupied when s2
    // is made even though the server is reachable again.
    e.server.on("POST", kVentasRuta,
                Respuesta{.body = R"({"data":{}})", .delay = std::chrono::milliseconds(300)});
    EXPECT_EQ(
        falloDe(fuente.vender(ventaDeCaja("s2", {lineaVendida("p", 1, 2)}), u"d1"_qs, rechazo))
            .message(),
        "No hay unidades apartadas");
    // The earlier sale may or may not have been uploaded by now, so the test looks for s2 and does
    // not count the queue.
    for (const OperacionGuardada& op : cola()) {
        EXPECT_NE(op.id, "s2");
    }
}

TEST_F(TiendaCajaTest, ReciboAnulacionYApartados) {
    e.server.on("POST", "/api/admin/tienda/caja/ventas/a%2Fb/recibo",
                Respuesta{.body = R"({"data":{"enviado":true}})"});
    // The receipt travels as the raw PDF bytes, not wrapped in JSON. An answer without a number
    // gives an empty string.
    EXPECT_EQ(esperar(fuente.mandarRecibo(u"a/b"_qs, "%PDF-1.4")), "");
    const Peticion recibo = *ultima("POST", "/api/admin/tienda/caja/ventas/a%2Fb/recibo");
    EXPECT_EQ(recibo.header("Content-Type"), "application/pdf");
    EXPECT_EQ(recibo.body, "%PDF-1.4");
    e.server.on("POST", "/api/admin/tienda/caja/ventas/s1/recibo",
                Respuesta{.body = R"({"data":{"numero":593991234567}})"});
    // The number arrives as a JSON number too large for 32 bits and must come out as text with
    // every digit intact.
    EXPECT_EQ(esperar(fuente.mandarRecibo(u"s1"_qs, "%PDF")), "593991234567");

    e.server.on("POST", "/api/admin/tienda/caja/ventas/s1/anular",
                Respuesta{.body = R"({"data":{"id":"s1","estado":"cancelado","motivo":"error"}})"});
    const VentaCaja anulada = esperar(fuente.anular(u"s1"_qs, u"error"_qs));
    EXPECT_TRUE(anulada.anulada());
    EXPECT_EQ(ultima("POST", "/api/admin/tienda/caja/ventas/s1/anular")->body,
              R"({"motivo":"error"})");

    e.server.on("POST", "/api/admin/tienda/caja/apartar",
                Respuesta{.body = R"({"data":{"apartados":[{"productoId":"p1","cantidad":0},
                                                            {"productoId":"p2","cantidad":4}]}})"});
    // The line is built by position with the quantity first, while the JSON below writes it last.
    // Entries with a quantity of 0 in the answer are kept, so two come back.
    const std::vector<ApartadoCaja> apartados =
        esperar(fuente.apartar(u"d1"_qs, {{4, u"p2"_qs, std::nullopt}}));
    ASSERT_EQ(apartados.size(), 2u);
    EXPECT_EQ(apartados[0].cantidad, 0);
    EXPECT_EQ(ultima("POST", "/api/admin/tienda/caja/apartar")->body,
              R"({"aparato":"d1","lineas":[{"productoId":"p2","varianteId":null,"cantidad":4}]})");

    // Voiding, sending a receipt, setting stock aside and returning it all depend on the server:
    // offline each is refused with the same message, and none is left in the queue.
    e.server.bajar();
    EXPECT_EQ(falloDe(fuente.anular(u"s1"_qs, u"x"_qs)).message(), kSinConexion);
    EXPECT_EQ(falloDe(fuente.mandarRecibo(u"s1"_qs, "%PDF")).message(), kSinConexion);
    EXPECT_EQ(falloDe(fuente.apartar(u"d1"_qs, {})).message(), kSinConexion);
    EXPECT_EQ(falloDe(fuente.devolver(u"d1"_qs)).message(), kSinConexion);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
