#include "servidor_demo_prueba.h"

namespace {

// The shop's stock and variant writes of the direct-sales account, each followed by the read
// that shows it.
class TiendaDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("ventas@marvessa.ec");
    }

    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/admin/" + ruta, cuerpo, token_);
    }
    Json producto(const std::string& id) {
        const Recibida lista = con("GET", "productos");
        EXPECT_EQ(lista.status, 200);
        for (const Json& p : lista.cuerpo["data"]) {
            if (p.value("id", "") == id) {
                return p;
            }
        }
        return nullptr;
    }

    QByteArray token_;
};

TEST_F(TiendaDemoTest, AMovementChangesTheStockAndComesFirstInTheHistory) {
    EXPECT_EQ(producto("da-p-7")["stock"], 34);
    const Recibida movido = con(
        "POST", "productos/da-p-7/movimientos",
        {{"tipo", "entrada"}, {"varianteId", "da-v-74"}, {"cantidad", 5}, {"costoUnitario", 1.5}});
    ASSERT_EQ(movido.status, 200);
    EXPECT_EQ(movido.cuerpo["data"]["stock"], 39);
    const Json leido = producto("da-p-7");
    EXPECT_EQ(leido["stock"], 39);
    EXPECT_EQ(leido["variantes"][3]["stock"], 5);
    const Json historial = con("GET", "productos/da-p-7/movimientos").cuerpo["data"];
    ASSERT_EQ(historial.size(), 5u);
    EXPECT_EQ(historial[0]["tipo"], "entrada");
    EXPECT_EQ(historial[0]["cantidad"], 5);
    EXPECT_EQ(historial[0]["variante"], "Azul / S");
    EXPECT_EQ(historial[0]["stockDespues"], 5);

    // A product without axes, counted; more out than there is is refused.
    const Recibida contado =
        con("POST", "productos/da-p-1/movimientos", {{"tipo", "ajuste"}, {"contado", 0}});
    EXPECT_EQ(contado.cuerpo["data"]["stock"], 0);
    EXPECT_EQ(con("GET", "productos/da-p-1/movimientos").cuerpo["data"][0]["cantidad"], -140);
    EXPECT_EQ(
        con("POST", "productos/da-p-1/movimientos", {{"tipo", "salida"}, {"cantidad", 1}}).status,
        409);
}

TEST_F(TiendaDemoTest, SavingTheAxesKeepsTheStockOfTheCombinationsThatStay) {
    const Json cuerpo = {{"ejes", {{{"nombre", "Aroma"}, {"valores", {"Lavanda", "Menta"}}}}},
                         {"variantes",
                          {{{"valores", {"Lavanda"}},
                            {"precio", 2.8},
                            {"codigo", nullptr},
                            {"stockMinimo", nullptr}},
                           {{"valores", {"Menta"}},
                            {"precio", nullptr},
                            {"codigo", "JT-MEN"},
                            {"stockMinimo", 2}}}}};
    const Recibida guardado = con("PUT", "productos/da-p-6/variantes", cuerpo);
    ASSERT_EQ(guardado.status, 200);
    const Json leido = producto("da-p-6");
    EXPECT_EQ(leido["ejes"][0]["valores"], Json({"Lavanda", "Menta"}));
    EXPECT_EQ(leido["variantes"][0]["id"], "da-v-61");
    EXPECT_EQ(leido["variantes"][0]["stock"], 18);
    EXPECT_EQ(leido["variantes"][0]["precio"], 2.8);
    EXPECT_EQ(leido["variantes"][1]["codigo"], "JT-MEN");
    EXPECT_EQ(leido["variantes"][1]["stock"], 0);
    // Coco and Avena stop counting: only Lavanda's 18.
    EXPECT_EQ(leido["stock"], 18);

    const Recibida quitadas = con("PUT", "productos/da-p-6/variantes",
                                  {{"ejes", Json::array()}, {"variantes", Json::array()}});
    ASSERT_EQ(quitadas.status, 200);
    EXPECT_TRUE(producto("da-p-6")["variantes"].empty());
}

TEST_F(TiendaDemoTest, AVariantAddedChangedNamedAndRemovedShowsInTheProduct) {
    // da-p-1 holds 140 of its own: the first variant asks where they go.
    const Json dorado = {{"nombre", "Dorado"}, {"precio", nullptr},
                         {"costo", nullptr},   {"precioMayorista", nullptr},
                         {"codigo", nullptr},  {"stockMinimo", nullptr}};
    const Recibida pregunta = con("POST", "productos/da-p-1/variantes", dorado);
    EXPECT_EQ(pregunta.status, 409);
    EXPECT_EQ(pregunta.cuerpo["errors"]["stockDelProducto"], "140");
    Json conDestino = dorado;
    conDestino["stockDelProducto"] = "mover";
    const Recibida creada = con("POST", "productos/da-p-1/variantes", conDestino);
    ASSERT_EQ(creada.status, 200);
    Json leido = producto("da-p-1");
    ASSERT_EQ(leido["variantes"].size(), 1u);
    EXPECT_EQ(leido["variantes"][0]["valores"], Json({"Dorado"}));
    EXPECT_EQ(leido["stock"], 140);
    const std::string id = leido["variantes"][0]["id"].get<std::string>();

    ASSERT_EQ(con("PUT", QString::fromStdString("productos/da-p-1/variantes/" + id),
                  {{"nombre", "Oro"}, {"precio", 9.5}})
                  .status,
              200);
    ASSERT_EQ(con("PUT", "productos/da-p-1/opcion", {{"nombre", "Tono"}}).status, 200);
    leido = producto("da-p-1");
    EXPECT_EQ(leido["variantes"][0]["valores"], Json({"Oro"}));
    EXPECT_EQ(leido["variantes"][0]["precio"], 9.5);
    EXPECT_EQ(leido["ejes"][0]["nombre"], "Tono");

    ASSERT_EQ(con("DELETE", QString::fromStdString("productos/da-p-1/variantes/" + id)).status,
              200);
    leido = producto("da-p-1");
    EXPECT_FALSE(leido["variantes"][0]["activo"].get<bool>());
    EXPECT_EQ(leido["stock"], 0);
}

}  // namespace
