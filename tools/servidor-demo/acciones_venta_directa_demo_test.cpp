/*
 * Drives the direct-sales routes through the demo server as a signed-in panel user and checks each
 * write by reading it back. The fixture loads the sample data and signs in, con sends a request
 * with that token, and cambio builds the body of a save from an order already read. The expected
 * prices, ids and list positions come from the sample data, so changing that data can break these
 * tests.
 */
#include "servidor_demo_prueba.h"

namespace {

// The panel's writes on the direct-sales orders, over the seeded data, each followed by the
// read that shows it.
class VentaDirectaDemoDatosTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("ventas@marvessa.ec");
    }

    // A null cuerpo is the default, which lets the GET calls leave it out.
    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/admin/venta-directa/" + ruta, cuerpo, token_);
    }

    // The version is copied from the order passed in, so a test must read the order again after
    // each save, or the next one is refused with 409.
    static Json cambio(const Json& pedido, const std::string& estado) {
        return {{"version", pedido["version"]},
                {"estado", estado},
                {"envioCents", 250},
                {"transportista", "Servientrega"},
                {"guia", "G-1"},
                {"seguimientoUrl", ""},
                {"nota", "Llamar antes"},
                {"metodoPago", "deposito"},
                {"referenciaPago", "R-9"}};
    }

    QByteArray token_;
};

TEST_F(VentaDirectaDemoDatosTest, ANewOrderTakesTheCataloguePricesAndShowsFirstInTheList) {
    // The extra braces around the line make "lineas" an array with one object, the shape
    // crearPedido demands.
    const Json cuerpo = {{"solicitudId", "s-1"},
                         {"nombre", "Rosa"},
                         {"ciudad", "Ambato"},
                         {"direccion", "Centro"},
                         {"lineas", {{{"productoId", "da-p-1"}, {"cantidad", 2}}}}};
    const Recibida creado = con("POST", "pedidos", cuerpo);
    ASSERT_EQ(creado.status, 200);
    const std::string id = creado.cuerpo["data"]["id"];
    // Two units at 890 cents each, the price checked on the stored line below.
    EXPECT_EQ(creado.cuerpo["data"]["subtotal_cents"], 1780);
    // The same body carries the same solicitudId, so the answer must be the first order and not a
    // second one.
    EXPECT_EQ(con("POST", "pedidos", cuerpo).cuerpo["data"]["id"], id);
    const Json lista = con("GET", "pedidos").cuerpo["data"];
    EXPECT_EQ(lista[0]["id"], id);
    EXPECT_EQ(lista[0]["estado"], "pendiente");
    const Json pedido = con("GET", QString::fromStdString("pedidos/" + id)).cuerpo["data"];
    EXPECT_EQ(pedido["lineas"][0]["precioCents"], 890);
    EXPECT_EQ(pedido["numero"], creado.cuerpo["data"]["numero"]);
}

TEST_F(VentaDirectaDemoDatosTest, ASaveMovesTheOrderAndAPaidOneKeepsItsAmount) {
    Json pedido = con("GET", "pedidos/da-v-2").cuerpo["data"];
    ASSERT_EQ(con("PUT", "pedidos/da-v-2", cambio(pedido, "pagado")).status, 200);
    pedido = con("GET", "pedidos/da-v-2").cuerpo["data"];
    EXPECT_EQ(pedido["estado"], "pagado");
    EXPECT_EQ(pedido["envio_cents"], 250);
    EXPECT_EQ(pedido["metodo_pago"], "deposito");
    EXPECT_FALSE(pedido["pago_confirmado_at"].is_null());
    EXPECT_EQ(pedido["historial"].back()["detalle"]["estado"], "pagado");
    // da-v-2 is the second row of the sample list, and a save updates its row in place.
    EXPECT_EQ(con("GET", "pedidos").cuerpo["data"][1]["estado"], "pagado");

    Json otra = cambio(pedido, "preparando");
    // 999 differs from the 250 saved with the payment, so the read below shows whether the amount
    // stayed fixed. The save itself still succeeds, as the new shipping cost is ignored and not
    // refused.
    otra["envioCents"] = 999;
    ASSERT_EQ(con("PUT", "pedidos/da-v-2", otra).status, 200);
    EXPECT_EQ(con("GET", "pedidos/da-v-2").cuerpo["data"]["envio_cents"], 250);
    // The version read before the last save is refused.
    EXPECT_EQ(con("PUT", "pedidos/da-v-2", cambio(pedido, "enviado")).status, 409);
}

TEST_F(VentaDirectaDemoDatosTest, AProofIsKeptAndServedBackAndTheTemplateLoadsOnce) {
    // f-da-1 comes with the sample data and was not uploaded, so this goes through the second
    // lookup of leerComprobante.
    const auto [estado, tipo, muestra] =
        pedir("GET", "/api/admin/venta-directa/pedidos/da-v-2/comprobantes/f-da-1", token_);
    EXPECT_EQ(estado, 200);
    EXPECT_TRUE(muestra.startsWith("\x89PNG"));

    // Four escaped bytes plus "jpeg" make the 8 given as the length. The handler checks the
    // declared type and not the content, so this is enough for a photo.
    const QByteArray foto("\xFF\xD8\xFF\xE0jpeg", 8);
    const Recibida subida = subirBytes("/api/admin/venta-directa/pedidos/da-v-1/comprobantes", foto,
                                       "image/jpeg", token_);
    ASSERT_EQ(subida.status, 200);
    const Json pedido = con("GET", "pedidos/da-v-1").cuerpo["data"];
    // da-v-1 starts without proofs, so the only entry is the one just uploaded, and its generated
    // id has to be read from the order.
    ASSERT_EQ(pedido["comprobantes"].size(), 1u);
    const std::string archivo = pedido["comprobantes"][0]["id"];
    const auto [otroEstado, otroTipo, bytes] = pedir(
        "GET",
        QString::fromStdString("/api/admin/venta-directa/pedidos/da-v-1/comprobantes/" + archivo),
        token_);
    EXPECT_EQ(otroEstado, 200);
    EXPECT_EQ(bytes, foto);

    EXPECT_EQ(con("POST", "plantillas/marca").cuerpo["data"]["productos"], 16);
    // The first call left the marker, so the same request now reports nothing loaded.
    EXPECT_EQ(con("POST", "plantillas/marca").cuerpo["data"]["productos"], 0);
}

}  // namespace
