/*
 * Drives the supervisor network of the demo server through its requests, checking a change by
 * reading it back. Two fixtures load the sample data and sign in, one as a supervisor and one as
 * the operator; their `con` adds the route prefix and the token. Steps within a test build on one
 * another, so their order matters, and the ids, names and amounts expected are those of the sample
 * data.
 */
#include "servidor_demo_prueba.h"

namespace {

// The supervisor's hand-overs over the seeded network, each followed by the reads that show it.
class RedDemoTest : public ServidorDemoTest {
protected:
    // The base is set up first and the sample loaded before signing in; the token is kept for
    // `con`.
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("red@marvessa.ec");
    }

    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/supervisor/" + ruta, cuerpo, token_);
    }
    Json cesion(const std::string& id) {
        // The body is kept in a variable because a loop straight over `con(...).cuerpo["data"]`
        // would refer into a temporary already gone before C++23.
        const Json leidas = con("GET", "cesiones").cuerpo;
        for (const Json& c : leidas["data"]) {
            if (c.value("id", "") == id) {
                return c;
            }
        }
        // Null for an id not listed, so a comparison with an expected hand-over fails.
        return nullptr;
    }
    // Keeps the order of the month, on which the check of the last name relies.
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
    // Stops here on failure, since the id read next is used by what follows.
    ASSERT_EQ(ofrecida.status, 200);
    const std::string id = ofrecida.cuerpo["data"]["id"];
    EXPECT_EQ(cesion(id), Json({{"id", id},
                                {"empresa", "Bisutería Luna"},
                                {"estado", "pendiente"},
                                {"sentido", "hecha"},
                                {"deNombre", "Andrés Molina"},
                                {"aNombre", "vero@red.ec"}}));
    // Another receiver makes no difference: one waiting offer blocks the business.
    EXPECT_EQ(
        con("POST", "cesiones", {{"tenantId", "bisuteria-luna"}, {"correo", "otro@red.ec"}}).status,
        409);
    EXPECT_EQ(con("POST", "cesiones", {{"tenantId", "ajena"}, {"correo", "vero@red.ec"}}).status,
              404);
    // The e-mail is checked before the business, so this gives 422 and not the 409 for the offer
    // already waiting.
    const Recibida sinArroba =
        con("POST", "cesiones", {{"tenantId", "bisuteria-luna"}, {"correo", "vero"}});
    EXPECT_EQ(sinArroba.status, 422);
    EXPECT_EQ(sinArroba.cuerpo["errors"]["correo"], "Ese correo no es válido.");

    // The giver takes its offer back; only the receiver answers one made to them.
    EXPECT_EQ(con("POST", "cesiones/ces-1/aceptar").status, 403);
    // The refused acceptance left the offer waiting, so taking it back still works, once.
    EXPECT_EQ(con("POST", "cesiones/ces-1/retirar").status, 200);
    EXPECT_EQ(cesion("ces-1")["estado"], "retirada");
    EXPECT_EQ(con("POST", "cesiones/ces-1/retirar").status, 409);

    // The mirror case: this one was received, so it can be accepted but not taken back.
    EXPECT_EQ(con("POST", "cesiones/ces-2/retirar").status, 403);
    EXPECT_EQ(con("POST", "cesiones/ces-2/aceptar").status, 200);
    EXPECT_EQ(cesion("ces-2")["estado"], "aceptada");
    EXPECT_EQ(empresas().back(), "Recepción Demo");
    // Already accepted, so the state answers 409 although the receiver is the right side.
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

namespace {

// The operator's side of the network: accounts, temporary passwords, a line paid and a month
// closed, each shown by the next read.
class SupervisoresDeLaDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("plataforma@marvessa.ec");
    }

    // `ruta` brings its own slash or query; empty, it is the list itself.
    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/admin/supervisores" + ruta, cuerpo, token_);
    }
    Json supervisor(const std::string& id) {
        const Json supervisores = con("GET", "").cuerpo;
        for (const Json& s : supervisores["data"]) {
            if (s.value("id", "") == id) {
                return s;
            }
        }
        return nullptr;
    }
    // The month `meses` away from today, in the server's format: -1 is the month the sample's
    // lines are served in. Worked out at run time, so the test does not age; it expects the
    // server's clock to be in the same month.
    static std::string mes(int meses) {
        return QDate::currentDate()
            .addMonths(meses)
            .toString(QStringLiteral("yyyy-MM"))
            .toStdString();
    }

    QByteArray token_;
};

TEST_F(SupervisoresDeLaDemoTest, AnAccountMadeOrChangedShowsOnTheNextRead) {
    const Recibida nuevo = con("POST", "",
                               {{"nombre", "Lucía Paredes"},
                                {"email", "lucia@red.ec"},
                                {"telefono", nullptr},
                                {"patrocinadorId", "sup-2"}});
    // The id and password are read from this body, so a failure ends the test.
    ASSERT_EQ(nuevo.status, 200);
    EXPECT_EQ(nuevo.cuerpo["password"].get<std::string>().size(), 10u);
    const std::string id = nuevo.cuerpo["data"]["id"];
    EXPECT_EQ(supervisor(id)["patrocinadorNombre"], "Verónica Aguirre");
    // The sample's count was 0, and the new account raised it by one.
    EXPECT_EQ(supervisor("sup-2")["invitados"], 1);
    // Phone and inviter may be left out, so the repeated e-mail is what gives the 422.
    EXPECT_EQ(con("POST", "", {{"nombre", "Otra"}, {"email", "lucia@red.ec"}}).status, 422);
    EXPECT_EQ(
        con("POST", "", {{"nombre", "Otra"}, {"email", "sin-arroba"}}).cuerpo["errors"]["email"],
        "Ese correo no es válido.");

    ASSERT_EQ(con("PUT", "/sup-3",
                  {{"nombre", "Ramiro C."},
                   {"telefono", nullptr},
                   {"patrocinadorId", "usr-demo-7"},
                   {"activo", true}})
                  .status,
              200);
    const Json cambiado = supervisor("sup-3");
    EXPECT_EQ(cambiado["nombre"], "Ramiro C.");
    EXPECT_EQ(cambiado["activo"], true);
    EXPECT_EQ(cambiado["patrocinadorNombre"], "Andrés Molina");
    // The change does not carry the e-mail, which has to survive it.
    EXPECT_EQ(cambiado["email"], "ramiro.cevallos@correo.ec");
    EXPECT_EQ(con("PUT", "/sup-3", {{"nombre", "R"}, {"patrocinadorId", "sup-3"}}).status, 422);

    const Recibida clave = con("POST", "/sup-3/contrasena");
    // Here the password is under `data`; when an account is created it is at the top level.
    EXPECT_EQ(clave.cuerpo["data"]["password"].get<std::string>().size(), 10u);
    EXPECT_EQ(con("POST", "/nadie/contrasena").status, 404);
}

TEST_F(SupervisoresDeLaDemoTest, ALinePaidAndAMonthClosedShowOnTheNextRead) {
    const QString ruta = QString::fromStdString("/comisiones?periodo=" + mes(-1));
    const Json abierto = con("GET", ruta).cuerpo["data"];
    EXPECT_EQ(abierto["cerrado"], false);
    EXPECT_EQ(abierto["lineas"].size(), 4u);
    EXPECT_EQ(abierto["totalCents"], 1232);
    // Closed by age alone: it lies before the sample's month and no closure was recorded.
    EXPECT_EQ(con("GET", QString::fromStdString("/comisiones?periodo=" + mes(-2)))
                  .cuerpo["data"]["cerrado"],
              true);
    EXPECT_EQ(con("GET", QString::fromStdString("/comisiones?periodo=" + mes(0)))
                  .cuerpo["data"]["cerrado"],
              false);

    // Read before paying, so the check is on the difference, 680 for com-1. It has to be at least
    // 680, because the server stops at zero.
    const long long debido = supervisor("usr-demo-7")["pendienteCents"];
    // A null reference is accepted.
    ASSERT_EQ(con("POST", "/comisiones/com-1/pagar", {{"referencia", nullptr}}).status, 200);
    // Expects com-1 to be the first line.
    EXPECT_EQ(con("GET", ruta).cuerpo["data"]["lineas"][0]["estado"], "pagada");
    EXPECT_EQ(supervisor("usr-demo-7")["pendienteCents"], debido - 680);
    EXPECT_EQ(con("POST", "/comisiones/com-1/pagar", {{"referencia", "X"}}).status, 409);
    EXPECT_EQ(con("POST", "/comisiones/nada/pagar", {{"referencia", "X"}}).status, 404);

    // Today's month is refused; the one before it closes once, and the next read shows it closed.
    EXPECT_EQ(con("POST", "/cierres", {{"periodo", mes(0)}}).status, 409);
    ASSERT_EQ(con("POST", "/cierres", {{"periodo", mes(-1)}}).status, 200);
    EXPECT_EQ(con("GET", ruta).cuerpo["data"]["cerrado"], true);
    EXPECT_EQ(con("POST", "/cierres", {{"periodo", mes(-1)}}).status, 409);
}

}  // namespace
