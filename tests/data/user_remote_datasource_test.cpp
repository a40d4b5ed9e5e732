// The team accounts' requests as the loopback server receives them: the list's query, the
// removal's body, the ids as one path segment, and the previews and answers read.
#include "data/datasources/user_remote_datasource.h"

#include "core/offline/claves_seguras.h"

#include "entorno.h"
#include "fallo.h"
#include "vistazo.h"

#include <gtest/gtest.h>

namespace {

// Signs u1 in before each test and drives the data source against the loopback server, so that
// every check reads what was really sent instead of a mocked call.
class CuentasDelEquipoTest : public ::testing::Test {
protected:
    // esperar holds SetUp until the session is stored; a test body that started earlier could send
    // its first request without a token.
    void SetUp() override { esperar(e.tokens.saveSession(jwt("u1"))); }

    // Gives the newest request in the server's log. It must be called after the awaited call under
    // test, since it reads whatever arrived last.
    Peticion ultima() const {
        const std::vector<Peticion> todas = e.server.peticiones();
        EXPECT_FALSE(todas.empty());
        // EXPECT does not stop the function, and back() on an empty vector is undefined, so an
        // empty log gives a blank Peticion and the failure above is still reported.
        return todas.empty() ? Peticion{} : todas.back();
    }

    // Declared before cuentas because members are built in order of declaration and cuentas takes
    // e.api.
    Entorno e;
    UserRemoteDataSource cuentas{e.api};
};

TEST_F(CuentasDelEquipoTest, TheListSendsATrimmedSearchOnlyWhenThereIsOne) {
    // The answer has no meta on purpose: the total has to come from the three accounts in data.
    e.server.on("GET", "/api/admin/users",
                Respuesta{.body = R"({"data":[{"id":"a"},{"id":"b"},{"id":"c"}]})"});
    const struct {
        std::optional<QString> busqueda;
        const char* consulta;
    } casos[] = {{std::nullopt, "page=1&limit=50"},
                 {QStringLiteral("   "), "page=1&limit=50"},
                 {QStringLiteral(" ana "), "page=1&limit=50&search=ana"}};
    // Three blanks trim to nothing and drop the parameter altogether, as if no search had been
    // given; " ana " loses its outer blanks and goes as search=ana.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.consulta);
        const PagedResult<AdminUserDetail> pagina = esperar(cuentas.list(c.busqueda));
        EXPECT_EQ(ultima().query, c.consulta);
        EXPECT_EQ(pagina.total, 3) << "no meta: the accounts read";
    }
}

// An absent count and a count of 0 are different messages: std::nullopt leaves confirmoCitas out,
// while 0 is sent as 0. transferirA is sent even when empty.
TEST_F(CuentasDelEquipoTest, TheRemovalSendsTheAcceptedCountOnlyWhenThereWasAPreview) {
    // The list to call mixes one proper entry with a bare 5. The 5 is skipped, which leaves one
    // entry, and its null contacto reads as no value.
    e.server.on("DELETE", "/api/admin/users/d1",
                Respuesta{.body = R"({"data":{"canceladas":3,"avisados":2,"hayQueLlamar":[)"
                                  R"({"paciente":"Rosa","contacto":null,"cuando":"lunes"},5]}})"});
    const struct {
        const char* nombre;
        std::optional<int> confirmo;
        Traspasos traspasos;
        const char* cuerpo;
    } casos[] = {
        {"preview failed", std::nullopt, {}, R"({"transferirA":[]})"},
        {"preview of 0", 0, {}, R"({"confirmoCitas":0,"transferirA":[]})"},
        {"hand-overs in the order chosen",
         2,
         {{QStringLiteral("esp-3"), QStringLiteral("u2")},
          {QStringLiteral("esp-1"), QStringLiteral("u5")}},
         R"({"confirmoCitas":2,"transferirA":[{"especialidadId":"esp-3","profesionalId":"u2"},)"
         R"({"especialidadId":"esp-1","profesionalId":"u5"}]})"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const ResumenDeLaBaja resumen =
            esperar(cuentas.del(QStringLiteral("d1"), c.confirmo, c.traspasos));
        // Array order counts in this comparison, so esp-3 has to stay ahead of esp-1 as chosen.
        EXPECT_EQ(Json::parse(ultima().body), Json::parse(c.cuerpo));
        EXPECT_EQ(resumen.canceladas, 3);
        // ASSERT, since the next line indexes the first entry.
        ASSERT_EQ(resumen.hayQueLlamar.size(), 1u);
        EXPECT_EQ(resumen.hayQueLlamar[0].contacto, std::nullopt);
    }
}

TEST_F(CuentasDelEquipoTest, AnIdGoesIntoEveryPathAsOneEncodedSegment) {
    // Both characters would change the URL if sent raw: the slash would add a segment and the
    // question mark would begin a query. Encoded they become %2F and %3F.
    const QString id = QStringLiteral("a/b?c");
    const std::string base = "/api/admin/users/a%2Fb%3Fc";
    e.server.on("GET", base + "/baja",
                Respuesta{.body = R"({"data":{"citasFuturas":2.9,"hayQueLlamar":"1",)"
                                  R"("especialidadesSolas":[{"id":"esp-3","nombre":"Dentista"}],)"
                                  R"("equipo":[]}})"});
    e.server.on("DELETE", base, Respuesta{.body = "{}"});
    e.server.on("PUT", base, Respuesta{.body = R"({"data":{"id":"a/b?c","name":"Ana"}})"});
    e.server.on("POST", base + "/cerrar-sesiones", Respuesta{.body = "{}"});
    e.server.on("POST", base + "/password", Respuesta{.body = "{}"});

    const BajaPrevista prevista = esperar(cuentas.consecuenciasDeLaBaja(id));
    EXPECT_EQ(prevista.citasFuturas, 2) << "a fraction truncated";
    EXPECT_EQ(prevista.hayQueLlamar, 0) << "a text is no number";
    // esp-3 would be left without a professional, but equipo is empty, so there is no hand-over to
    // ask for.
    EXPECT_FALSE(prevista.hayQueTraspasar()) << "nobody to hand it to";
    esperar(cuentas.del(id, std::nullopt, {}));
    AdminUserDetail cuenta;
    cuenta.id = id;
    cuenta.name = QStringLiteral("Ana");
    EXPECT_EQ(esperar(cuentas.update(cuenta)).name, QStringLiteral("Ana"));
    esperar(cuentas.cerrarSesiones(id));
    esperar(cuentas.resetPassword(id, QStringLiteral(" clave 123 ")));
    EXPECT_EQ(Json::parse(ultima().body), (Json{{"password", " clave 123 "}})) << "as typed";
    // The whole log is compared, in order, so an extra, missing or repeated request fails as
    // surely as a badly encoded path.
    std::vector<std::string> rutas;
    for (const Peticion& p : e.server.peticiones()) {
        rutas.push_back(p.method + " " + p.path);
    }
    EXPECT_EQ(rutas, (std::vector<std::string>{"GET " + base + "/baja", "DELETE " + base,
                                               "PUT " + base, "POST " + base + "/cerrar-sesiones",
                                               "POST " + base + "/password"}));
}

// Builds on the shared fixture that supplies e and the lookups of requests, queue and store used
// below; the base is constructed first, so e.api exists when cuentas is.
class ClaveDeCuentaTest : public ConUsuario {
protected:
    UserRemoteDataSource cuentas{e.api};
};

TEST_F(ClaveDeCuentaTest, InitialAndResetPasswordsGoOnlyIntoTheRequestBody) {
    // A value distinctive enough that finding it anywhere outside the request body means the
    // password got there.
    const QString canario = QStringLiteral("CANARIO-9e2c71x");
    // Started before the first request so that both failures happen while it is alive; the
    // optional lets the test end it at a chosen point.
    std::optional<AvisosDeQt> registro(std::in_place, true);
    e.server.on("POST", "/api/admin/users",
                Respuesta{.status = 422, .body = R"({"message":"Revisa los datos marcados."})"});
    AdminUserDetail nueva;
    nueva.name = QStringLiteral("Dora");
    nueva.email = QStringLiteral("dora@x.ec");
    const ApiException rechazo = falloDe(cuentas.create(nueva, canario));
    const std::optional<Peticion> alta = ultima("POST", "/api/admin/users");
    ASSERT_TRUE(alta);
    // Proves that the password did travel. Without this the absence checks below would pass even
    // if it had been dropped.
    EXPECT_NE(alta->body.find(canario.toStdString()), std::string::npos);
    // The second failure is of another kind: the first was an answer of 422, this one has no
    // server to answer.
    e.server.bajar();
    const ApiException sinServidor = falloDe(cuentas.resetPassword(QStringLiteral("d"), canario));
    // Read before reset(), which destroys the collector.
    const QStringList registrados = registro->con(canario);
    registro.reset();

    for (const ApiException& fallo : {rechazo, sinServidor}) {
        EXPECT_FALSE(fallo.message().contains(canario));
    }
    EXPECT_EQ(registrados, QStringList());
    EXPECT_TRUE(cola().empty()) << "team writes are never queued";
    // Looks for the prefix alone, so a cut-off copy of the password would be found too.
    EXPECT_EQ(enElAlmacen(QStringLiteral("CANARIO")), std::vector<std::string>());
}

}  // namespace
