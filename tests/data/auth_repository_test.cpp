/*
 * Runs the authentication repository against a test server that gives canned replies, and checks
 * both what it returns and what is left in token storage. The fixture joins the server, the remote
 * data source, the repository and the storage, so a call travels the whole path to an HTTP request
 * and back. Most tests store a session, set the reply for a route, run one operation and then
 * compare tokens and recorded requests. Tests about overlapping operations delay the reply and
 * wait for the request to arrive before changing the session, which fixes the order of events.
 */
#include "data/datasources/auth_remote_datasource.h"
#include "data/repositories/auth_repository_impl.h"

#include "entorno.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Expected word for word both when a logout overtakes a login and when pending operations are
// cancelled.
const QString kSesionCambio = QStringLiteral("La sesión cambió. Vuelve a entrar.");
const char* kAcceso = SecureTokenStorage::kAccessToken;
const char* kRefresco = SecureTokenStorage::kRefreshToken;

class AuthRepositoryTest : public ::testing::Test {
protected:
    // Declaration order matters: remote is built from e, and repo from remote and e.tokens.
    // Members are destroyed in reverse, so nothing outlives what it was built from.
    Entorno e;
    AuthRemoteDataSource remote{e.api, e.reloj};
    AuthRepositoryImpl repo{remote, e.tokens};
    const QString token = jwt("u1");

    // Loops call this again for each case, because the case before may have removed or replaced
    // the tokens.
    void conSesion() { esperar(e.tokens.saveSession(token, QStringLiteral("r1"))); }
    // Returns copies of the recorded requests whose path matches exactly, whatever their method.
    // The result is empty when there are none, so indexing it needs a size check or at().
    std::vector<Peticion> peticionesA(const std::string& path) const {
        std::vector<Peticion> hechas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == path) {
                hechas.push_back(p);
            }
        }
        return hechas;
    }
};

TEST_F(AuthRepositoryTest, LoginStoresBothTokensAndSendsNoStoredToken) {
    // With an older token already stored, the missing Authorization header below shows that login
    // leaves it out, not that there was none to send.
    esperar(e.tokens.saveSession(QStringLiteral("de-antes")));
    e.server.on("POST", "/api/admin/auth/login",
                Respuesta{.body = R"({"token":"t2","refreshToken":"r2","mustChangePassword":true,)"
                                  R"("user":{"id":"u1","email":"ana@ejemplo.ec"}})"});

    const AuthSession s = esperar(repo.login(
        QStringLiteral(" "), QStringLiteral(" Ana@Ejemplo.EC "), QStringLiteral(" pw "), true));
    EXPECT_EQ(s.token, QStringLiteral("t2"));
    EXPECT_EQ(s.user.id, QStringLiteral("u1"));
    EXPECT_TRUE(s.mustChangePassword);
    EXPECT_EQ(e.guardado(kAcceso), QStringLiteral("t2"));
    EXPECT_EQ(e.guardado(kRefresco), QStringLiteral("r2"));

    const Peticion p = peticionesA("/api/admin/auth/login").at(0);
    EXPECT_EQ(p.header("Authorization"), std::nullopt);
    EXPECT_EQ(Json::parse(p.body),
              Json::parse(R"({"email":"ana@ejemplo.ec","password":" pw ","recordar":true})"));
}

TEST_F(AuthRepositoryTest, ASignInAnswerWithoutTokenFailsAndStoresNothing) {
    e.server.on("POST", "/api/admin/auth/login",
                Respuesta{.body = R"({"refreshToken":"r2","user":{"id":"u1"}})"});
    const ApiException fallo =
        falloDe(repo.login({}, QStringLiteral("a@b.ec"), QStringLiteral("pw"), false));
    EXPECT_EQ(fallo.message(), QStringLiteral("El servidor no devolvió un token de acceso."));
    EXPECT_EQ(fallo.type(), ApiErrorType::unknown);
    // The server did reply, but the error comes from the body lacking a token, so it carries no
    // HTTP status.
    EXPECT_EQ(fallo.statusCode(), std::nullopt);
    EXPECT_EQ(e.guardado(kAcceso), std::nullopt);
    EXPECT_EQ(e.guardado(kRefresco), std::nullopt);
}

TEST_F(AuthRepositoryTest, ASignOutDuringASignInLeavesNoTokenStored) {
    e.server.on("POST", "/api/admin/auth/login",
                Respuesta{.body = R"({"token":"tarde","refreshToken":"r"})", .delay = 300ms});
    auto entrada = repo.login({}, QStringLiteral("a@b.ec"), QStringLiteral("pw"), false);
    // Ensures the logout happens while the login reply is being held back; otherwise it could run
    // before the login was even sent.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    esperar(repo.logout());

    EXPECT_EQ(falloDe(std::move(entrada)).message(), kSesionCambio);
    EXPECT_EQ(esperar(e.tokens.readAccessToken()), std::nullopt);
    EXPECT_EQ(e.guardado(kAcceso), std::nullopt);
    EXPECT_TRUE(peticionesA("/api/admin/auth/logout").empty())
        << "without a stored token nothing is signed out on the server";
}

TEST_F(AuthRepositoryTest, ARestoreRefusedEndsSignedOutAndAServerErrorKeepsTheTokens) {
    struct Caso {
        int status;
        bool conservaTokens;
    };
    // A 401 or 403 ends in an empty result with both tokens gone, while a 500 raises an error and
    // keeps them, so a server failure does not sign the user out.
    for (const Caso c : {Caso{401, false}, Caso{403, false}, Caso{500, true}}) {
        SCOPED_TRACE(c.status);
        conSesion();
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.status = c.status, .body = R"({"message":"No."})"});
        if (c.conservaTokens) {
            EXPECT_EQ(falloDe(repo.restoreSession()).statusCode(), c.status);
            EXPECT_EQ(e.guardado(kAcceso), token);
            EXPECT_EQ(e.guardado(kRefresco), QStringLiteral("r1"));
        } else {
            EXPECT_EQ(esperar(repo.restoreSession()), std::nullopt);
            EXPECT_EQ(e.guardado(kAcceso), std::nullopt);
            EXPECT_EQ(e.guardado(kRefresco), std::nullopt);
        }
    }
}

TEST_F(AuthRepositoryTest, ARestoreGivesTheStoredTokenWithTheServersUser) {
    conSesion();
    e.server.on("GET", "/api/admin/auth/me",
                Respuesta{.body = R"({"data":{"id":"u1","name":"Ana","role":"owner"}})"});
    const std::optional<AuthSession> s = esperar(repo.restoreSession());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->token, token);
    EXPECT_EQ(s->user.name, QStringLiteral("Ana"));
    EXPECT_FALSE(s->mustChangePassword);
    EXPECT_EQ(e.server.peticiones().at(0).header("Authorization"), "Bearer " + token.toStdString());

    esperar(repo.logout());
    EXPECT_EQ(esperar(repo.restoreSession()), std::nullopt) << "nothing stored";
}

TEST_F(AuthRepositoryTest, ARefusedRestoreLeavesATokenThatReplacedItMeanwhile) {
    conSesion();
    e.server.on("GET", "/api/admin/auth/me", Respuesta{.status = 401, .delay = 300ms});
    auto restauracion = repo.restoreSession();
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    // The pending 401 answers the old token. The restore still yields no session, but it must not
    // erase "nuevo", which was stored after the request left.
    esperar(e.tokens.saveSession(QStringLiteral("nuevo")));
    EXPECT_EQ(esperar(restauracion), std::nullopt);
    EXPECT_EQ(e.guardado(kAcceso), QStringLiteral("nuevo"));
}

TEST_F(AuthRepositoryTest, LogoutClearsTheTokensAndSignsTheOldOneOutIgnoringFailures) {
    conSesion();
    e.server.on("POST", "/api/admin/auth/logout", Respuesta{.status = 500});
    esperar(repo.logout());
    EXPECT_EQ(e.guardado(kAcceso), std::nullopt);
    EXPECT_EQ(e.guardado(kRefresco), std::nullopt);
    const auto salidas = peticionesA("/api/admin/auth/logout");
    ASSERT_EQ(salidas.size(), 1u);
    // The request carries the old token although storage ends up empty, so logout has to read the
    // token before clearing it.
    EXPECT_EQ(salidas[0].header("Authorization"), "Bearer " + token.toStdString());
}

TEST_F(AuthRepositoryTest, ClosingAllSessionsStoresOnlyAReplacementToken) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        // Access token expected afterwards. The jwt("u1") cases rely on that call giving the same
        // string as the fixture's token.
        std::optional<QString> acceso;
    };
    const Caso casos[] = {
        {"token nuevo", Respuesta{.body = R"({"token":"reemplazo"})"}, QStringLiteral("reemplazo")},
        {"sin token", Respuesta{.body = R"({"ok":true})"}, jwt("u1")},
        {"no es un objeto", Respuesta{.body = R"(["reemplazo"])"}, jwt("u1")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        conSesion();
        e.server.on("POST", "/api/admin/auth/cerrar-sesiones", c.respuesta);
        esperar(repo.cerrarTodasLasSesiones());
        EXPECT_EQ(e.guardado(kAcceso), c.acceso);
    }

    conSesion();
    // The body offers a token, but with status 500 it must not be stored.
    e.server.on("POST", "/api/admin/auth/cerrar-sesiones",
                Respuesta{.status = 500, .body = R"({"token":"reemplazo"})"});
    EXPECT_EQ(falloDe(repo.cerrarTodasLasSesiones()).statusCode(), 500);
    EXPECT_EQ(e.guardado(kAcceso), token);

    e.server.on("POST", "/api/admin/auth/cerrar-sesiones",
                Respuesta{.body = R"({"token":"reemplazo"})", .delay = 300ms});
    // Earlier calls have already reached the server, so they are cleared first; otherwise the wait
    // for one request could end before the new one arrives.
    e.server.limpiar();
    auto cierre = repo.cerrarTodasLasSesiones();
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    // Unlike a logout, cancelling makes the pending call fail but leaves the stored token in
    // place, and the late "reemplazo" is not saved.
    repo.cancelarOperacionesPendientes();
    EXPECT_EQ(falloDe(std::move(cierre)).message(), kSesionCambio);
    EXPECT_EQ(e.guardado(kAcceso), token);
}

}  // namespace
