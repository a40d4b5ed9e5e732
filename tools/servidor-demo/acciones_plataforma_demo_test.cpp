#include "servidor_demo_prueba.h"

#include <algorithm>

namespace {

// The operator's writes on the price list over the seeded data, each followed by the read that
// shows it.
class PlataformaDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("plataforma@marvessa.ec");
    }

    Recibida poner(const QString& ruta, const Json& cuerpo) {
        return enviar("PUT", "/api/admin/precios/" + ruta, cuerpo, token_);
    }
    Json leer(const QString& ruta) {
        const Recibida recibida = enviar("GET", "/api/admin/" + ruta, nullptr, token_);
        EXPECT_EQ(recibida.status, 200) << ruta.toStdString();
        return recibida.cuerpo["data"];
    }
    static Json conClave(const Json& items, const char* clave, const std::string& valor) {
        for (const Json& item : items) {
            if (item.value(clave, "") == valor) {
                return item;
            }
        }
        return nullptr;
    }

    QByteArray token_;
};

TEST_F(PlataformaDemoTest, APriceATariffAndACustomPriceShowOnTheNextRead) {
    EXPECT_EQ(poner("instagram", {{"cents", 725}}).status, 200);
    EXPECT_EQ(conClave(leer("precios")["precios"], "key", "instagram")["cents"], 725);
    EXPECT_EQ(poner("tarifas/marketing", {{"micros", 12345}}).status, 200);
    EXPECT_EQ(conClave(leer("precios")["tarifas"], "category", "marketing")["micros"], 12345);
    EXPECT_EQ(poner("no-existe", {{"cents", 1}}).status, 404);
    EXPECT_EQ(poner("instagram", {{"cents", -1}}).status, 400);
    EXPECT_EQ(poner("instagram", {{"cents", "7"}}).status, 400);

    EXPECT_EQ(poner("personalizados/grande/equipo", {{"cents", 900}}).status, 200);
    EXPECT_EQ(poner("personalizados/mediana/base", {{"cents", nullptr}}).status, 200);
    const Json propios = leer("precios/personalizados")["precios"];
    EXPECT_EQ(propios.size(), 3u);
    const Json nuevo = {{"tamano", "grande"}, {"key", "equipo"}, {"cents", 900}};
    EXPECT_NE(std::find(propios.begin(), propios.end(), nuevo), propios.end());
    for (const Json& p : propios) {
        EXPECT_FALSE(p["tamano"] == "mediana" && p["key"] == "base") << p.dump();
    }
    EXPECT_EQ(poner("personalizados/enorme/base", {{"cents", 1}}).status, 400);
}

TEST_F(PlataformaDemoTest, AnAICapChangesTheSizeAndItsCompanies) {
    EXPECT_EQ(poner("ia/topes/mediana", {{"micros", 3000000}}).status, 200);
    Json ia = leer("precios/ia");
    EXPECT_EQ(conClave(ia["topes"], "tamano", "mediana")["micros"], 3000000);
    EXPECT_EQ(conClave(ia["empresas"], "nombre", "Distribuidora Andina")["topeMicros"], 3000000);
    EXPECT_EQ(conClave(ia["empresas"], "nombre", "Bisutería Luna")["topeMicros"], 10000000);

    EXPECT_EQ(poner("ia/topes/pequena", {{"micros", nullptr}}).status, 200);
    ia = leer("precios/ia");
    EXPECT_TRUE(conClave(ia["topes"], "tamano", "pequena")["micros"].is_null());
    EXPECT_TRUE(conClave(ia["empresas"], "nombre", "Consultorio Demo")["topeMicros"].is_null());
}

}  // namespace
