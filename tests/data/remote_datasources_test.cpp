/*
 * Checks how the session, second-factor, client and account data sources read answers of uneven
 * shape and what they send. Each test registers an answer on the test server, waits for the call
 * with esperar and compares the result, and for some writes also the recorded request. A session
 * for u1 is saved before each test, so the calls run as a signed-in user. The tables register a
 * new answer for the same route on each pass, so the registration must come before the call it
 * serves.
 */
#include "data/datasources/auth_remote_datasource.h"
#include "data/datasources/client_remote_datasource.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "data/datasources/user_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

namespace {

class RemoteDataSourcesTest : public ::testing::Test {
protected:
    // Without this saved session the requests would carry no bearer token, which the support test
    // compares with this same jwt.
    void SetUp() override { esperar(e.tokens.saveSession(jwt("u1"))); }

    // Returns the body of the first request to the path, whatever its method, so a second call to
    // the same route is not seen through it. An empty body gives a null Json. If nothing matches,
    // the test is marked as failed but goes on with a null value.
    Json cuerpoDe(const std::string& path) const {
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == path) {
                return p.body.empty() ? Json() : Json::parse(p.body);
            }
        }
        ADD_FAILURE() << "no request to " << path;
        return {};
    }

    Entorno e;
};

TEST_F(RemoteDataSourcesTest, MeReadsTheUserFromUserOrDataOrTheAnswerItself) {
    AuthRemoteDataSource auth(e.api, e.reloj);
    struct Caso {
        const char* cuerpo;
        const char* nombre;
    };
    // The first candidate that is an object wins: user, then data, then the whole answer. A text
    // in user or a list in data is passed over, and an answer that is no object at all gives the
    // default name "Usuario".
    const Caso casos[] = {
        {R"({"user":{"name":"Desde user"},"data":{"name":"Desde data"}})", "Desde user"},
        {R"({"user":"x","data":{"name":"Desde data"}})", "Desde data"},
        {R"({"name":"La respuesta","data":[1]})", "La respuesta"},
        {R"(["no es un objeto"])", "Usuario"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cuerpo);
        e.server.on("GET", "/api/admin/auth/me", Respuesta{.body = c.cuerpo});
        EXPECT_EQ(esperar(auth.me()).name, QString::fromUtf8(c.nombre));
    }
}

TEST_F(RemoteDataSourcesTest, ActivatingTheSecondFactorGivesTheCodesAsTextsAndTheTopLevelToken) {
    SegundoFactorRemoteDataSource segundo(e.api);
    e.server.on("POST", "/api/admin/auth/2fa/activar",
                Respuesta{.body = R"({"data":{"codigosDeRespaldo":["ab-12",345]},"token":"t2"})"});
    // The code is trimmed before it is sent, so " 123456 " arrives as "123456". In the answer, the
    // numeric backup code 345 becomes a text.
    const ActivacionSegundoFactor a = esperar(segundo.activar(QStringLiteral(" 123456 ")));
    EXPECT_EQ(a.codigos, (QStringList{QStringLiteral("ab-12"), QStringLiteral("345")}));
    EXPECT_EQ(a.token, QStringLiteral("t2"));
    EXPECT_EQ(cuerpoDe("/api/admin/auth/2fa/activar"), Json::parse(R"({"codigo":"123456"})"));

    e.server.on("POST", "/api/admin/auth/2fa/activar",
                Respuesta{.body = R"({"data":{"token":"t3"}})"});
    // This answer has no list of codes, which gives an empty list rather than an error.
    const ActivacionSegundoFactor b = esperar(segundo.activar(QStringLiteral("1")));
    EXPECT_TRUE(b.codigos.isEmpty());
    EXPECT_EQ(b.token, QString()) << "a token inside data is not the replacement";
}

TEST_F(RemoteDataSourcesTest, TheSecondFactorStateReadsOnlyWhatDataHolds) {
    SegundoFactorRemoteDataSource segundo(e.api);
    struct Caso {
        const char* cuerpo;
        bool activado;
        int respaldos;
    };
    // The fields count only inside data, so the first row reads as switched off with 0 codes. The
    // fraction 7.9 is cut to 7, not rounded to 8, and texts such as "true" and "3" fall back to
    // false and 0.
    const Caso casos[] = {
        {R"({"activado":true,"respaldosQueQuedan":8})", false, 0},
        {R"({"data":{"activado":true,"respaldosQueQuedan":7.9}})", true, 7},
        {R"({"data":{"activado":"true","respaldosQueQuedan":"3"}})", false, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cuerpo);
        e.server.on("GET", "/api/admin/auth/2fa", Respuesta{.body = c.cuerpo});
        const EstadoSegundoFactor estado = esperar(segundo.estado());
        EXPECT_EQ(estado.activado, c.activado);
        EXPECT_EQ(estado.respaldosQueQuedan, c.respaldos);
    }
}

TEST_F(RemoteDataSourcesTest, SettingUpAndSwitchingOffSendTheirBodiesAndReadTheirAnswers) {
    SegundoFactorRemoteDataSource segundo(e.api);
    e.server.on("POST", "/api/admin/auth/2fa/empezar",
                Respuesta{.body = R"({"data":{"secreto":"JBSW","url":"otpauth://totp/x"}})"});
    const InicioSegundoFactor inicio = esperar(segundo.empezar());
    EXPECT_EQ(inicio.secreto, QStringLiteral("JBSW"));
    EXPECT_EQ(inicio.url, QStringLiteral("otpauth://totp/x"));

    e.server.on("POST", "/api/admin/auth/2fa/apagar", Respuesta{.body = R"({"token":"t4"})"});
    // Unlike the activation code, the password goes exactly as typed, because spaces at its ends
    // can be part of it.
    EXPECT_EQ(esperar(segundo.apagar(QStringLiteral(" mi clave "))), QStringLiteral("t4"));
    EXPECT_EQ(cuerpoDe("/api/admin/auth/2fa/apagar"), Json::parse(R"({"password":" mi clave "})"));
    // An answer that is a bare JSON text has no token to read and gives an empty one, without
    // failing.
    e.server.on("POST", "/api/admin/auth/2fa/apagar", Respuesta{.body = R"("hecho")"});
    EXPECT_EQ(esperar(segundo.apagar(QStringLiteral("x"))), QString());
}

TEST_F(RemoteDataSourcesTest, OpeningAClientEncodesItsIdAsOneSegment) {
    ClientRemoteDataSource clientes(e.api);
    e.server.on("POST", "/api/admin/tenants/a%2Fb%20c/soporte",
                Respuesta{.body = R"({"data":{"tenantName":"Clínica Sur","token":"s1"}})"});
    // The id "a/b c" becomes a%2Fb%20c. A raw slash would change the route, and the answer
    // registered above would not be found.
    const AccesoDeSoporte acceso = esperar(clientes.entrarEnCliente(QStringLiteral("a/b c")));
    EXPECT_EQ(acceso.tenantName, QStringLiteral("Clínica Sur"));
    EXPECT_EQ(acceso.token, QStringLiteral("s1"));
    // The request is authorised by the user's own session; the token s1 comes only with its
    // answer.
    EXPECT_EQ(e.server.peticiones().back().header("Authorization"),
              "Bearer " + jwt("u1").toStdString());

    e.server.on("POST", "/api/admin/tenants/t2/soporte", Respuesta{.body = R"({"data":"s2"})"});
    // When data is a text, it is not taken for the token: both fields stay empty, so a caller must
    // check for that.
    const AccesoDeSoporte vacio = esperar(clientes.entrarEnCliente(QStringLiteral("t2")));
    EXPECT_EQ(vacio.token, QString());
    EXPECT_EQ(vacio.tenantName, QString());
}

TEST_F(RemoteDataSourcesTest, TheAccountListCountsTheMetaTotalOrTheAccountsRead) {
    UserRemoteDataSource cuentas(e.api);
    struct Caso {
        const char* cuerpo;
        std::size_t leidas;
        int total;
    };
    // The total comes from meta when it is a number, cut to whole (9.7 gives 9), even if no
    // account could be read. Otherwise it is the number of accounts read: the second row skips "x"
    // and ignores the text "73", which leaves 2.
    const Caso casos[] = {
        {R"({"data":[{"id":"a"},{"id":"b"}],"meta":{"total":73}})", 2, 73},
        {R"({"data":[{"id":"a"},"x",{"id":"b"}],"meta":{"total":"73"}})", 2, 2},
        {R"({"data":[{"id":"a"}]})", 1, 1},
        {R"({"data":{"id":"a"},"meta":{"total":9.7}})", 0, 9},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cuerpo);
        e.server.on("GET", "/api/admin/users", Respuesta{.body = c.cuerpo});
        const PagedResult<AdminUserDetail> pagina = esperar(cuentas.list());
        EXPECT_EQ(pagina.items.size(), c.leidas);
        EXPECT_EQ(pagina.total, c.total);
    }
}

}  // namespace
