#include "servidor_demo_prueba.h"

namespace {

// The shop's stock and variant writes, each followed by the read that shows it.
class TiendaDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("tienda@marvessa.ec");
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
    EXPECT_EQ(producto("bl-p-8")["stock"], 34);
    const Recibida movido = con("POST", "productos/bl-p-8/movimientos",
                                {{"tipo", "entrada"},
                                 {"varianteId", "bl-p-8-v4"},
                                 {"cantidad", 5},
                                 {"costoUnitario", 4.5}});
    ASSERT_EQ(movido.status, 200);
    EXPECT_EQ(movido.cuerpo["data"]["stock"], 39);
    const Json leido = producto("bl-p-8");
    EXPECT_EQ(leido["stock"], 39);
    EXPECT_EQ(leido["variantes"][3]["stock"], 5);
    const Json historial = con("GET", "productos/bl-p-8/movimientos").cuerpo["data"];
    ASSERT_EQ(historial.size(), 5u);
    EXPECT_EQ(historial[0]["tipo"], "entrada");
    EXPECT_EQ(historial[0]["cantidad"], 5);
    EXPECT_EQ(historial[0]["variante"], "Dorado / 16 cm");
    EXPECT_EQ(historial[0]["stockDespues"], 5);

    // A product without axes, counted; more out than there is is refused.
    const Recibida contado =
        con("POST", "productos/bl-p-1/movimientos", {{"tipo", "ajuste"}, {"contado", 0}});
    EXPECT_EQ(contado.cuerpo["data"]["stock"], 0);
    EXPECT_EQ(con("GET", "productos/bl-p-1/movimientos").cuerpo["data"][0]["cantidad"], -12);
    EXPECT_EQ(
        con("POST", "productos/bl-p-1/movimientos", {{"tipo", "salida"}, {"cantidad", 1}}).status,
        409);
}

TEST_F(TiendaDemoTest, SavingTheAxesKeepsTheStockOfTheCombinationsThatStay) {
    const Json cuerpo = {
        {"ejes", {{{"nombre", "Talla"}, {"valores", {"6", "10"}}}}},
        {"variantes",
         {{{"valores", {"6"}}, {"precio", 24}, {"codigo", nullptr}, {"stockMinimo", nullptr}},
          {{"valores", {"10"}},
           {"precio", nullptr},
           {"codigo", "AN-007-10"},
           {"stockMinimo", 2}}}}};
    const Recibida guardado = con("PUT", "productos/bl-p-7/variantes", cuerpo);
    ASSERT_EQ(guardado.status, 200);
    const Json leido = producto("bl-p-7");
    EXPECT_EQ(leido["ejes"][0]["valores"], Json({"6", "10"}));
    EXPECT_EQ(leido["variantes"][0]["id"], "bl-p-7-v1");
    EXPECT_EQ(leido["variantes"][0]["stock"], 8);
    EXPECT_EQ(leido["variantes"][0]["precio"], 24);
    EXPECT_EQ(leido["variantes"][1]["codigo"], "AN-007-10");
    EXPECT_EQ(leido["variantes"][1]["stock"], 0);
    // 7 and 8 stop counting: only size 6's 8.
    EXPECT_EQ(leido["stock"], 8);

    const Recibida quitadas = con("PUT", "productos/bl-p-7/variantes",
                                  {{"ejes", Json::array()}, {"variantes", Json::array()}});
    ASSERT_EQ(quitadas.status, 200);
    EXPECT_TRUE(producto("bl-p-7")["variantes"].empty());
}

TEST_F(TiendaDemoTest, AVariantAddedChangedNamedAndRemovedShowsInTheProduct) {
    // bl-p-1 holds 12 of its own: the first variant asks where they go.
    const Json dorado = {{"nombre", "Dorado"}, {"precio", nullptr},
                         {"costo", nullptr},   {"precioMayorista", nullptr},
                         {"codigo", nullptr},  {"stockMinimo", nullptr}};
    const Recibida pregunta = con("POST", "productos/bl-p-1/variantes", dorado);
    EXPECT_EQ(pregunta.status, 409);
    EXPECT_EQ(pregunta.cuerpo["errors"]["stockDelProducto"], "12");
    Json conDestino = dorado;
    conDestino["stockDelProducto"] = "mover";
    const Recibida creada = con("POST", "productos/bl-p-1/variantes", conDestino);
    ASSERT_EQ(creada.status, 200);
    Json leido = producto("bl-p-1");
    ASSERT_EQ(leido["variantes"].size(), 1u);
    EXPECT_EQ(leido["variantes"][0]["valores"], Json({"Dorado"}));
    EXPECT_EQ(leido["stock"], 12);
    const std::string id = leido["variantes"][0]["id"].get<std::string>();

    ASSERT_EQ(con("PUT", QString::fromStdString("productos/bl-p-1/variantes/" + id),
                  {{"nombre", "Oro"}, {"precio", 9.5}})
                  .status,
              200);
    ASSERT_EQ(con("PUT", "productos/bl-p-1/opcion", {{"nombre", "Tono"}}).status, 200);
    leido = producto("bl-p-1");
    EXPECT_EQ(leido["variantes"][0]["valores"], Json({"Oro"}));
    EXPECT_EQ(leido["variantes"][0]["precio"], 9.5);
    EXPECT_EQ(leido["ejes"][0]["nombre"], "Tono");

    ASSERT_EQ(con("DELETE", QString::fromStdString("productos/bl-p-1/variantes/" + id)).status,
              200);
    leido = producto("bl-p-1");
    EXPECT_FALSE(leido["variantes"][0]["activo"].get<bool>());
    EXPECT_EQ(leido["stock"], 0);
}

}  // namespace
