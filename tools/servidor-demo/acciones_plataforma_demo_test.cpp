/*
 * Checks the operator's routes for prices, AI caps, businesses and incidents by writing through
 * the server and reading the result back. The fixture loads the sample data and logs in once per
 * test, and its helpers send the token with each request. Accepted writes are confirmed on the
 * next read, and refused ones by their status: 400 or 422 for a body that is not taken, 404 for an
 * unknown target and 409 for a duplicate. The names, ids and amounts expected come from the sample
 * data or from the test's own earlier writes.
 */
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

    // Sends below the prices path only; writes to businesses, supervisors and incidents spell out
    // their own path.
    Recibida poner(const QString& ruta, const Json& cuerpo) {
        return enviar("PUT", "/api/admin/precios/" + ruta, cuerpo, token_);
    }
    Json leer(const QString& ruta) {
        const Recibida recibida = enviar("GET", "/api/admin/" + ruta, nullptr, token_);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
        // used in a function that returns one.
        EXPECT_EQ(recibida.status, 200) << ruta.toStdString();
        return recibida.cuerpo["data"];
    }
    // Gives a copy of the first item that matches, or null when none does, so a missing item shows
    // up as a failed comparison in the test.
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
    // The body is valid and only the item is unknown, hence 404. The two requests after it name a
    // real item but carry a negative number and a text, hence 400.
    EXPECT_EQ(poner("no-existe", {{"cents", 1}}).status, 404);
    EXPECT_EQ(poner("instagram", {{"cents", -1}}).status, 400);
    EXPECT_EQ(poner("instagram", {{"cents", "7"}}).status, 400);

    EXPECT_EQ(poner("personalizados/grande/equipo", {{"cents", 900}}).status, 200);
    // A null amount takes the custom price back, so this pair must be gone from the list read
    // next.
    EXPECT_EQ(poner("personalizados/mediana/base", {{"cents", nullptr}}).status, 200);
    const Json propios = leer("precios/personalizados")["precios"];
    EXPECT_EQ(propios.size(), 3u);
    const Json nuevo = {{"tamano", "grande"}, {"key", "equipo"}, {"cents", 900}};
    // The search compares whole items, so the size, the key and the amount must all be right in
    // the same entry.
    EXPECT_NE(std::find(propios.begin(), propios.end(), nuevo), propios.end());
    for (const Json& p : propios) {
        EXPECT_FALSE(p["tamano"] == "mediana" && p["key"] == "base") << p.dump();
    }
    // The size is refused before any list is touched, so this is a 400 and not a 404.
    EXPECT_EQ(poner("personalizados/enorme/base", {{"cents", 1}}).status, 400);
}

// One write has to show in two lists of the AI document: the cap of the size, and the cap copied
// to the companies of that size.
TEST_F(PlataformaDemoTest, AnAICapChangesTheSizeAndItsCompanies) {
    EXPECT_EQ(poner("ia/topes/mediana", {{"micros", 3000000}}).status, 200);
    Json ia = leer("precios/ia");
    EXPECT_EQ(conClave(ia["topes"], "tamano", "mediana")["micros"], 3000000);
    EXPECT_EQ(conClave(ia["empresas"], "nombre", "Distribuidora Andina")["topeMicros"], 3000000);
    // This company is of another size, so its cap of 10000000 must come through the write to
    // mediana unchanged.
    EXPECT_EQ(conClave(ia["empresas"], "nombre", "Bisutería Luna")["topeMicros"], 10000000);

    EXPECT_EQ(poner("ia/topes/pequena", {{"micros", nullptr}}).status, 200);
    ia = leer("precios/ia");
    // Removing a cap leaves null in its place, for the size and for its company alike.
    EXPECT_TRUE(conClave(ia["topes"], "tamano", "pequena")["micros"].is_null());
    EXPECT_TRUE(conClave(ia["empresas"], "nombre", "Consultorio Demo")["topeMicros"].is_null());
}

TEST_F(PlataformaDemoTest, ABusinessSettingsShowOnTheNextReadOfTheTenants) {
    // Reads the whole tenant list again on each call, so r below is a snapshot that must be
    // renewed after further writes.
    const auto negocio = [&](const std::string& id) {
        return conClave(leer("tenants"), "id", id);
    };
    const auto en = [&](const QString& ruta, const Json& cuerpo) {
        return enviar("PUT", "/api/admin/" + ruta, cuerpo, token_).status;
    };
    EXPECT_EQ(en("tenants/recepcion-demo/perfil", {{"perfil", "tienda"}}), 200);
    EXPECT_EQ(en("tenants/recepcion-demo/plan", {{"plan", "suspendido"}}), 200);
    EXPECT_EQ(en("tenants/recepcion-demo/modo-de-pago", {{"mode", "plataforma"}}), 200);
    EXPECT_EQ(en("tenants/recepcion-demo/facturacion", {{"activa", false}}), 200);
    // This route lies under the prices path but changes the tenants document, which is why the new
    // size is checked on the business.
    EXPECT_EQ(en("precios/empresas/recepcion-demo/tamano", {{"tamano", "grande"}}), 200);
    EXPECT_EQ(en("tenants/recepcion-demo/canales/instagram", {{"unlocked", true}}), 200);
    EXPECT_EQ(en("supervisores/empresas/recepcion-demo", {{"supervisorId", nullptr}}), 200);
    EXPECT_EQ(en("tenants/recepcion-demo/regalo-plazas",
                 {{"seats", 5}, {"until", "2030-03-05T05:00:00.000Z"}}),
              200);
    Json r = negocio("recepcion-demo");
    EXPECT_EQ(r["perfil"], "tienda");
    EXPECT_EQ(r["planStatus"], "suspendido");
    EXPECT_EQ(r["billingMode"], "plataforma");
    EXPECT_EQ(r["facturacion"], false);
    EXPECT_EQ(r["tamano"], "grande");
    EXPECT_NE(
        std::find(r["unlockedChannels"].begin(), r["unlockedChannels"].end(), Json("instagram")),
        r["unlockedChannels"].end());
    EXPECT_TRUE(r["supervisorId"].is_null());
    EXPECT_EQ(r["giftedUsers"], 5);
    EXPECT_EQ(r["giftUntil"], "2030-03-05T05:00:00.000Z");
    EXPECT_EQ(r["giftActive"], true);
    // The 4 seats the business already holds plus the 5 gifted, less the 2 in use, leave 7 free.
    // The user left out of the count is not among those 2.
    EXPECT_EQ(r["freeSeats"], 4 + 5 - 2);

    EXPECT_EQ(en("tenants/recepcion-demo/canales/instagram", {{"unlocked", false}}), 200);
    // Zero seats with a null end withdraws the gift; the key until is still required.
    EXPECT_EQ(en("tenants/recepcion-demo/regalo-plazas", {{"seats", 0}, {"until", nullptr}}), 200);
    r = negocio("recepcion-demo");
    EXPECT_EQ(
        std::find(r["unlockedChannels"].begin(), r["unlockedChannels"].end(), Json("instagram")),
        r["unlockedChannels"].end());
    EXPECT_EQ(r["giftedUsers"], 0);
    EXPECT_FALSE(r["giftActive"].get<bool>());

    // What a business does not take changes nothing.
    EXPECT_EQ(en("tenants/recepcion-demo/plan", {{"plan", "gratis"}}), 400);
    // One above the limit of 200 seats.
    EXPECT_EQ(en("tenants/recepcion-demo/regalo-plazas", {{"seats", 201}, {"until", nullptr}}),
              400);
    EXPECT_EQ(en("supervisores/empresas/recepcion-demo", {{"supervisorId", "nadie"}}), 400);
    // The profile is a valid one, so the 404 can only come from the business.
    EXPECT_EQ(en("tenants/no-existe/perfil", {{"perfil", "general"}}), 404);
    // The value written earlier in this test is still there after the refused plan.
    EXPECT_EQ(negocio("recepcion-demo")["planStatus"], "suspendido");
}

TEST_F(PlataformaDemoTest, AnOwnerGetsANewTemporaryPasswordOnlyForAnOwnerOfThatBusiness) {
    const Recibida nueva = enviar("POST", "/api/admin/tenants/consultorio-demo/contrasena",
                                  {{"userId", "usr-demo-1"}}, token_);
    ASSERT_EQ(nueva.status, 200);
    EXPECT_EQ(nueva.cuerpo["data"]["email"], "demo@marvessa.ec");
    EXPECT_EQ(nueva.cuerpo["data"]["password"].get<std::string>().size(), 12u);
    // The same account that has just worked is unknown under another business, because owners are
    // looked up in the list of the business named in the path.
    EXPECT_EQ(enviar("POST", "/api/admin/tenants/bisuteria-luna/contrasena",
                     {{"userId", "usr-demo-1"}}, token_)
                  .status,
              404);
}

TEST_F(PlataformaDemoTest, ANewBusinessShowsOnTheNextReadAndItsPasswordOnlyInTheAnswer) {
    const Json cuerpo = {{"name", "Heladería Polo Sur"},
                         {"contactEmail", "hola@polosur.ec"},
                         {"slug", "heladeria-polo-sur"},
                         {"perfil", "tienda"}};
    const Recibida creado = enviar("POST", "/api/admin/tenants", cuerpo, token_);
    ASSERT_EQ(creado.status, 201);
    EXPECT_EQ(creado.cuerpo["data"]["initialPassword"].get<std::string>().size(), 12u);
    const Json negocio = conClave(leer("tenants"), "slug", "heladeria-polo-sur");
    EXPECT_EQ(negocio["perfil"], "tienda");
    // The password was in the answer to the creation but must not have reached the stored list.
    EXPECT_FALSE(negocio.contains("initialPassword"));
    // Sending the same body again finds the slug taken.
    EXPECT_EQ(enviar("POST", "/api/admin/tenants", cuerpo, token_).status, 409);
    // The name and the email pass, so the 422 comes from the slug, which has a capital letter and
    // a space.
    EXPECT_EQ(enviar("POST", "/api/admin/tenants",
                     {{"name", "Otra"}, {"contactEmail", "a@b.ec"}, {"slug", "A b"}}, token_)
                  .status,
              422);
}

TEST_F(PlataformaDemoTest, AnInvestigationEndsAtOnceAndAnIncidentCloses) {
    const Recibida pedida =
        enviar("POST", "/api/admin/plataforma/incidencias", Json::object(), token_);
    ASSERT_EQ(pedida.status, 200);
    const std::string id = pedida.cuerpo["data"]["id"].get<std::string>();
    // The investigation date is already set on the first read, with no waiting, because the
    // incident is created as investigated.
    EXPECT_FALSE(
        leer(QString::fromStdString("plataforma/incidencias/" + id))["investigadaAt"].is_null());
    // Closes an incident of the sample data, not the one just created, so the list read below must
    // show both writes side by side.
    ASSERT_EQ(
        enviar("POST", "/api/admin/plataforma/incidencias/inc-14/cerrar", Json::object(), token_)
            .status,
        200);
    const Json lista = leer("plataforma/incidencias")["incidencias"];
    EXPECT_EQ(conClave(lista, "id", "inc-14")["estado"], "cerrada");
    EXPECT_EQ(conClave(lista, "id", id)["origen"], "manual");
}

}  // namespace
