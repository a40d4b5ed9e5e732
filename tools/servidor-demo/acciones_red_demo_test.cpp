#include "servidor_demo_prueba.h"

namespace {

// The supervisor's hand-overs over the seeded network, each followed by the reads that show it.
class RedDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("red@marvessa.ec");
    }

    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/supervisor/" + ruta, cuerpo, token_);
    }
    Json cesion(const std::string& id) {
        const Json leidas = con("GET", "cesiones").cuerpo;
        for (const Json& c : leidas["data"]) {
            if (c.value("id", "") == id) {
                return c;
            }
        }
        return nullptr;
    }
    std::vector<std::string> empresas() {
        std::vector<std::string> nombres;
        const Json resumen = con("GET", "resumen").cuerpo;
        for (const Json& e : resumen["data"]["empresas"]) {
            nombres.push_back(e.value("nombre", ""));
        }
        return nombres;
    }

    QByteArray token_;
};

TEST_F(RedDemoTest, AHandOverOfferedAnsweredOrTakenBackShowsOnTheNextRead) {
    const Recibida ofrecida =
        con("POST", "cesiones", {{"tenantId", "bisuteria-luna"}, {"correo", "vero@red.ec"}});
    ASSERT_EQ(ofrecida.status, 200);
    const std::string id = ofrecida.cuerpo["data"]["id"];
    EXPECT_EQ(cesion(id), Json({{"id", id},
                                {"empresa", "Bisutería Luna"},
                                {"estado", "pendiente"},
                                {"sentido", "hecha"},
                                {"deNombre", "Andrés Molina"},
                                {"aNombre", "vero@red.ec"}}));
    EXPECT_EQ(
        con("POST", "cesiones", {{"tenantId", "bisuteria-luna"}, {"correo", "otro@red.ec"}}).status,
        409);
    EXPECT_EQ(con("POST", "cesiones", {{"tenantId", "ajena"}, {"correo", "vero@red.ec"}}).status,
              404);
    const Recibida sinArroba =
        con("POST", "cesiones", {{"tenantId", "bisuteria-luna"}, {"correo", "vero"}});
    EXPECT_EQ(sinArroba.status, 422);
    EXPECT_EQ(sinArroba.cuerpo["errors"]["correo"], "Ese correo no es válido.");

    // The giver takes its offer back; only the receiver answers one made to them.
    EXPECT_EQ(con("POST", "cesiones/ces-1/aceptar").status, 403);
    EXPECT_EQ(con("POST", "cesiones/ces-1/retirar").status, 200);
    EXPECT_EQ(cesion("ces-1")["estado"], "retirada");
    EXPECT_EQ(con("POST", "cesiones/ces-1/retirar").status, 409);

    EXPECT_EQ(con("POST", "cesiones/ces-2/retirar").status, 403);
    EXPECT_EQ(con("POST", "cesiones/ces-2/aceptar").status, 200);
    EXPECT_EQ(cesion("ces-2")["estado"], "aceptada");
    EXPECT_EQ(empresas().back(), "Recepción Demo");
    EXPECT_EQ(con("POST", "cesiones/ces-2/rechazar").status, 409);
    EXPECT_EQ(con("POST", "cesiones/nada/rechazar").status, 404);
}

TEST_F(RedDemoTest, TheSimulationAndTheClosedMonthsAreServed) {
    const Recibida simulada =
        con("POST", "simular", {{"directas", {3000}}, {"equipo", Json::array()}});
    EXPECT_EQ(simulada.status, 200);
    EXPECT_EQ(simulada.cuerpo["data"]["totalCents"], 888);
    const Recibida comisiones = con("GET", "comisiones");
    EXPECT_EQ(comisiones.status, 200);
    EXPECT_EQ(comisiones.cuerpo["data"].size(), 3u);
}

}  // namespace
