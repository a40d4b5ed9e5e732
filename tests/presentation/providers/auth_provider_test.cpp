/*
 * Drives AuthProvider against a fake server: sign-in, restoring a stored token, support visits,
 * sign-out hooks and replaced tokens. The first group of tests keeps its secrets in memory; the
 * second uses the real keyring and skips itself unless MARVESSA_KEYRING is set. An online sign-in
 * finishes before its offline entry is written, so tests that need the entry wait for it with
 * hasta() before going on. Where something must happen in the middle of an operation, the task is
 * started first and awaited later.
 */
#include "presentation/providers/auth_provider.h"

#include "secure_storage/secret_service_storage.h"

#include "con_sesion.h"

#include <QCoro/QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;
using con_sesion::unico;
using con_sesion::usuarioJson;

const QString kExpirada = QStringLiteral("Tu sesión expiró. Vuelve a iniciar sesión.");
const QString kSinEntrada = QStringLiteral(
    "Sin conexión solo entra una cuenta que ya entró en este aparato en los últimos 7 días.");

using AuthProviderTest = ConSesion<MemorySecureStorage>;

TEST_F(AuthProviderTest, APasswordSignInRemembersThePasswordAndStartsThePreload) {
    const QString email = correo();
    aceptarLogin(email, "u1");
    // Records status and loading flag at each notification, so the order of the transitions can be
    // checked and not only the final state.
    std::vector<std::pair<AuthStatus, bool>> avisos;
    QObject::connect(&auth, &AuthProvider::changed,
                     [&] { avisos.emplace_back(auth.status(), auth.isLoading()); });

    EXPECT_TRUE(entrar(email));
    EXPECT_EQ(auth.status(), AuthStatus::authenticated);
    EXPECT_FALSE(auth.entroSinConexion());
    EXPECT_EQ(auth.session()->token, jwt("u1"));
    EXPECT_EQ(avisos.front(), std::make_pair(AuthStatus::unauthenticated, true));
    EXPECT_EQ(avisos.back(), std::make_pair(AuthStatus::authenticated, false));
    EXPECT_EQ(arranques, (std::vector<AreasDePrecarga>{
                             {.conversaciones = true, .configuracion = true, .loDemas = true}}));

    // The entry is written after the sign-in has returned, hence the wait.
    ASSERT_TRUE(hasta([&] { return llave(email).has_value(); }));
    EXPECT_EQ(llave(email)->cuenta, QStringLiteral("u1"));
    // Opening the entry with the password gives back the token of the online sign-in, which shows
    // that both were stored together.
    const ResultadoDeEntrada r = esperar(entrada.entrar(email, QStringLiteral("secreta"), nullptr));
    EXPECT_EQ(r.token, jwt("u1"));
}

TEST_F(AuthProviderTest, ASecondFactorRequestShowsNoErrorUntilACodeWasTyped) {
    e.server.on(
        "POST", "/api/admin/auth/login",
        Respuesta{.status = 401,
                  .body = R"({"message":"Código incorrecto.","necesitaSegundoFactor":true})"});
    // The server sends the same message every time. It must stay hidden for an empty or blank
    // code, where the user has only just been asked for one, and appear once a real code was
    // typed.
    for (const char* codigo : {"", "  ", "123456"}) {
        SCOPED_TRACE(codigo);
        EXPECT_FALSE(esperar(auth.login(QString::fromLatin1(codigo), QStringLiteral("a@b.ec"),
                                        QStringLiteral("pw"), false)));
        EXPECT_TRUE(auth.necesitaSegundoFactor());
        EXPECT_FALSE(auth.isLoading());
        EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
        const bool conCodigo = !QString::fromLatin1(codigo).trimmed().isEmpty();
        EXPECT_EQ(auth.errorMessage(),
                  conCodigo ? std::optional<QString>(QStringLiteral("Código incorrecto."))
                            : std::nullopt);
    }
}

TEST_F(AuthProviderTest, ANewerSignInMakesTheOlderOneGiveFalseWithoutTouchingState) {
    // The first answer is held for 400 ms, so it arrives after the second sign-in has finished.
    e.server.enCola("POST", "/api/admin/auth/login",
                    {Respuesta{.body = R"({"token":"primero"})", .delay = 400ms},
                     Respuesta{.body = R"({"token":"segundo"})"}});
    auto primera = auth.login({}, QStringLiteral("a@b.ec"), QStringLiteral("pw"), false);
    // Makes sure the older sign-in takes the delayed answer from the queue before the newer one
    // sends its request.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    auto segunda = auth.login({}, QStringLiteral("a@b.ec"), QStringLiteral("pw"), false);
    EXPECT_TRUE(esperar(segunda));
    EXPECT_FALSE(esperar(primera));
    EXPECT_EQ(auth.session()->token, QStringLiteral("segundo"));
    EXPECT_EQ(auth.status(), AuthStatus::authenticated);
    // The late "primero" must not reach the token storage either, or the next start would restore
    // the wrong session.
    EXPECT_EQ(esperar(e.tokens.readAccessToken()), QStringLiteral("segundo"));
}

TEST_F(AuthProviderTest, AtStartAStoredTokenIsRestoredOrRefused) {
    struct Caso {
        int status;
        AuthStatus estado;
        std::optional<QString> mensaje;
    };
    // A 403 and a 401 both end without a session, but only the 401 explains itself to the user.
    // The body is the same valid user in the three cases, so the status alone decides.
    const Caso casos[] = {
        {200, AuthStatus::authenticated, std::nullopt},
        {403, AuthStatus::unauthenticated, std::nullopt},
        {401, AuthStatus::unauthenticated, kExpirada},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.status);
        // Saved again for each case, so that a refusal in one cannot leave the next without a
        // token to check.
        esperar(e.tokens.saveSession(jwt("u1")));
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.status = c.status,
                              .body = R"({"user":)" + usuarioJson("u1", "a@b.ec", "owner") + "}"});
        auto comprobacion = auth.checkSession();
        // The status changes before the first suspension, so it can be read while the request is
        // still on its way.
        EXPECT_EQ(auth.status(), AuthStatus::checking);
        esperar(comprobacion);
        EXPECT_EQ(auth.status(), c.estado);
        EXPECT_EQ(auth.errorMessage(), c.mensaje);
        EXPECT_EQ(auth.session().has_value(), c.status == 200);
    }
}

TEST_F(AuthProviderTest, ASupportVisitActsAsTheClientsUserAndGoesBackToTheOwnAccount) {
    const std::string propio = usuarioJson("su1", "root@plataforma.ec", "superadmin");
    // The visited user has a second factor pending, yet debeActivarSegundoFactor() must be false
    // during the visit.
    const std::string visitado = R"({"id":"v1","name":"Dueña","role":"owner",)"
                                 R"("segundoFactorPendiente":true})";
    // Answers by bearer token: the support token gets the visited user, and any other gets the own
    // account.
    e.server.on("GET", "/api/admin/auth/me", [propio, visitado](const Peticion& p) {
        const bool visita = p.header("Authorization") == std::string("Bearer soporte-1");
        return Respuesta{.body = R"({"data":)" + (visita ? visitado : propio) + "}"};
    });
    e.server.on("POST", "/api/admin/tenants/t-9/soporte",
                Respuesta{.body = R"({"data":{"tenantName":"Clínica Sur","token":"soporte-1"}})"});
    esperar(e.tokens.saveSession(jwt("su1")));
    esperar(auth.checkSession());
    ASSERT_EQ(auth.status(), AuthStatus::authenticated);
    // Counted after the own session has started its preload, to show that the visit adds none.
    const std::size_t arrancadas = arranques.size();

    // An empty result means the visit was opened; otherwise the result is the text to show.
    EXPECT_EQ(esperar(auth.entrarEnCliente(QStringLiteral("t-9"))), std::nullopt);
    EXPECT_EQ(auth.clienteEnVisita(), QStringLiteral("Clínica Sur"));
    EXPECT_EQ(auth.user()->id, QStringLiteral("v1"));
    EXPECT_EQ(auth.session()->token, QStringLiteral("soporte-1"));
    EXPECT_FALSE(auth.debeActivarSegundoFactor());
    EXPECT_EQ(auth.entradaSinConexionActiva(), std::nullopt);
    EXPECT_FALSE(esperar(auth.puedeVolverSinConexion()));
    EXPECT_EQ(arranques.size(), arrancadas) << "no preload during a visit";
    EXPECT_EQ(esperar(auth.entrarEnCliente(QStringLiteral("t-9"))),
              QStringLiteral("Vuelve a tu cuenta antes de abrir otra visita."));

    // A visit request refused with 401 ends the visit, never the own session.
    e.server.on("GET", "/api/admin/conversations", Respuesta{.status = 401});
    EXPECT_THROW(esperar(e.api.get(QStringLiteral("/api/admin/conversations"))), ApiException);
    EXPECT_EQ(auth.clienteEnVisita(), std::nullopt);
    EXPECT_EQ(auth.user()->id, QStringLiteral("su1"));
    EXPECT_EQ(auth.status(), AuthStatus::authenticated);
    // The stored token is still the own one, so the account survives the end of the visit.
    EXPECT_EQ(esperar(e.tokens.readAccessToken()), jwt("su1"));

    EXPECT_EQ(esperar(auth.entrarEnCliente(QStringLiteral("t-9"))), std::nullopt);
    // Takes effect without being awaited: the own user is back and the client has no support token
    // by the next lines.
    auth.salirDelCliente();
    EXPECT_EQ(auth.user()->id, QStringLiteral("su1"));
    EXPECT_EQ(e.api.tokenDeSoporte(), std::nullopt);

    e.server.on(
        "POST", "/api/admin/tenants/t-9/soporte",
        Respuesta{.status = 403, .body = R"({"message":"Ese cliente no admite visitas."})"});
    // A refused visit returns the server's message, leaves the own account in place and clears the
    // flag that says a visit is being opened.
    EXPECT_EQ(esperar(auth.entrarEnCliente(QStringLiteral("t-9"))),
              QStringLiteral("Ese cliente no admite visitas."));
    EXPECT_EQ(auth.user()->id, QStringLiteral("su1"));
    EXPECT_FALSE(auth.abriendoVisita());
}

TEST_F(AuthProviderTest, ADisposedHolderDropsLateResultsAndLetsGoOfTheClient) {
    esperar(e.tokens.saveSession(jwt("u1")));
    e.server.on("GET", "/api/admin/auth/me",
                Respuesta{.body = R"({"user":)" + usuarioJson("u1", "a@b.ec", "owner") + "}",
                          .delay = 300ms});
    auto comprobacion = auth.checkSession();
    int avisos = 0;
    // Connected after the check has begun, so the change to checking is not counted and the
    // expected number is zero.
    QObject::connect(&auth, &AuthProvider::changed, [&] { ++avisos; });
    // The answer is delayed by 300 ms, so it comes back to an object that is already disposed.
    auth.dispose();
    esperar(comprobacion);
    EXPECT_EQ(avisos, 0);
    // Stays as it was at disposal, because the late answer is dropped and not applied.
    EXPECT_EQ(auth.status(), AuthStatus::checking);
    EXPECT_EQ(paradas, 1) << "the preload stops";
    // The client must not keep callbacks into a disposed holder, or a later 401 would call into
    // it.
    EXPECT_FALSE(e.api.onSessionExpired);
    EXPECT_FALSE(e.api.onSoporteExpirado);
}

// Stays suspended until the object's name changes, which gives the tests a hook that does not
// finish by itself.
QCoro::Task<void> colgado(QObject* nuncaAvisa) {
    co_await qCoro(nuncaAvisa, &QObject::objectNameChanged);
}

QCoro::Task<void> fallido() {
    throw std::runtime_error("gancho roto");
    // Never reached, but its presence makes the function a coroutine: the exception is kept in the
    // task and appears when it is awaited, instead of leaving the call directly.
    co_return;
}

// Hooks run one after another in the order they were registered. One that throws is passed over,
// one that hangs is cut at three seconds of the manual clock, and a removed one is not called.
TEST_F(AuthProviderTest, AHookThatHangsIsCutAfterThreeSecondsAndSignOutStillCompletes) {
    esperar(e.tokens.saveSession(jwt("u1")));
    e.server.on("GET", "/api/admin/auth/me",
                Respuesta{.body = R"({"user":)" + usuarioJson("u1", "a@b.ec", "owner") + "}"});
    esperar(auth.checkSession());
    QObject nuncaAvisa;
    std::vector<std::string> orden;
    auth.alCerrarSesion([&] {
        orden.push_back("falla");
        return fallido();
    });
    auth.alCerrarSesion([&] {
        orden.push_back("cuelga");
        return colgado(&nuncaAvisa);
    });
    const auto quitado = auth.alCerrarSesion([&]() -> QCoro::Task<void> {
        orden.push_back("quitado");
        return fallido();
    });
    auth.alCerrarSesion([&]() -> QCoro::Task<void> {
        orden.push_back("último");
        return fallido();
    });
    auth.quitarAlCerrarSesion(quitado);

    auto salida = auth.logout();
    // The condition is never true, so this just runs the event loop for 200 ms of real time.
    // Sign-out has to reach the hanging hook and start its time limit before the manual clock is
    // advanced.
    hasta([] { return false; }, 200);
    // One millisecond short of the limit: sign-out is still waiting, the last hook has not run and
    // the session is still open.
    e.reloj.advance(2999ms);
    hasta([] { return false; }, 200);
    EXPECT_FALSE(salida.isReady());
    EXPECT_EQ(orden, (std::vector<std::string>{"falla", "cuelga"}));
    EXPECT_EQ(auth.status(), AuthStatus::authenticated);

    e.reloj.advance(1ms);
    esperar(salida);
    EXPECT_EQ(orden, (std::vector<std::string>{"falla", "cuelga", "último"}));
    EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
    EXPECT_EQ(esperar(e.tokens.readAccessToken()), std::nullopt);
    // Lets the suspended coroutine finish while the object it waits on still exists.
    nuncaAvisa.setObjectName(QStringLiteral("fin"));
}

TEST_F(AuthProviderTest, NewTokensAfterAPasswordOrSecondFactorChangeReplaceTheSessionToken) {
    const QString email = correo();
    aceptarLogin(email, "u1");
    ASSERT_TRUE(entrar(email));
    // Waits for the entry of the sign-in itself, so its late write cannot be mixed up with the
    // renewal made by the password change.
    ASSERT_TRUE(hasta([&] { return llave(email).has_value(); }));

    // The second argument is the token the change began with. It does not match the current
    // session, so the new token is ignored; the next call passes the current one and is applied.
    esperar(auth.segundoFactorCambiado(QStringLiteral("t-2fa"), QStringLiteral("otro-token")));
    EXPECT_EQ(auth.session()->token, jwt("u1")) << "a change begun in another session";
    esperar(auth.segundoFactorCambiado(QStringLiteral("t-2fa"), jwt("u1")));
    EXPECT_EQ(auth.session()->token, QStringLiteral("t-2fa"));
    EXPECT_EQ(esperar(e.tokens.readAccessToken()), QStringLiteral("t-2fa"));

    // Brings a new token and the new password, which must also open the offline entry afterwards.
    esperar(auth.contrasenaTemporalCambiada(jwt("u1"), QStringLiteral("nueva")));
    EXPECT_EQ(auth.session()->token, jwt("u1"));
    EXPECT_FALSE(auth.session()->mustChangePassword);
    // Chained behind the renewal the change started.
    EXPECT_EQ(esperar(entrada.entrar(email, QStringLiteral("nueva"), nullptr)).tipo,
              TipoDeEntrada::ok);
}

// Offline login entries in the real keyring.
class AuthProviderSinConexionTest : public ConSesion<SecretServiceStorage> {
protected:
    void SetUp() override {
        // Skipping here also keeps the test body from running, so the user's own keyring is not
        // touched without the variable.
        if (!qEnvironmentVariableIsSet("MARVESSA_KEYRING")) {
            GTEST_SKIP() << "MARVESSA_KEYRING no está definido: hace falta un gnome-keyring de "
                            "prueba en una sesión D-Bus propia (scripts/test lo prepara)";
        }
        email = correo();
        // A random subject for each test, so entries left in the keyring by one test do not answer
        // for another.
        sub = "u-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
        // The key under which the offline copy is read: for subject "u-ab" it is "t1_u-ab".
        usuario = QStringLiteral("t1_") + QString::fromStdString(sub);
    }

    // An online sign-in that leaves an offline entry and the "me" answer in the copy.
    void entrarConConexion() {
        aceptarLogin(email, sub);
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(entrar(email));
        esperar(e.api.get(QStringLiteral("/api/admin/auth/me")));
        ASSERT_TRUE(hasta([&] { return llave(email).has_value(); }));
    }

    QString email;
    std::string sub;
    QString usuario;
};

// A 401 or a 500 is an answer from the server and its message is shown. A 502, 503, 504 or a
// time-out counts as no server, and the stored entry is tried instead.
TEST_F(AuthProviderSinConexionTest, TheOfflineEntryServesOnlyWhenTheServerCannotBeReached) {
    entrarConConexion();
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        bool sinServidor;
    };
    const Caso casos[] = {
        {"401", Respuesta{.status = 401, .body = R"({"message":"Clave incorrecta."})"}, false},
        {"500", Respuesta{.status = 500, .body = R"({"message":"Falla interna."})"}, false},
        {"502", Respuesta{.status = 502}, true},
        {"503", Respuesta{.status = 503}, true},
        {"504", Respuesta{.status = 504}, true},
        {"tiempo agotado", Respuesta{.body = "{}", .delay = 4000ms}, true},
    };
    // The cases share the entry made at the start, so it has to survive the 401 and the 500 for
    // the later ones to get in.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("POST", "/api/admin/auth/login", c.respuesta);
        // The user request gets the same answer, so an offline sign-in cannot lean on a working
        // endpoint.
        e.server.on("GET", "/api/admin/auth/me", c.respuesta);
        const bool entro = entrar(email);
        EXPECT_EQ(entro, c.sinServidor);
        EXPECT_EQ(auth.entroSinConexion(), c.sinServidor);
        EXPECT_FALSE(auth.isLoading());
        if (c.sinServidor) {
            EXPECT_EQ(auth.status(), AuthStatus::authenticated);
            EXPECT_EQ(auth.user()->email, email);
            // The offline session reuses the token kept from the online sign-in.
            EXPECT_EQ(auth.session()->token, jwt(sub));
        } else {
            EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
            EXPECT_EQ(auth.errorMessage(),
                      QString::fromStdString(
                          Json::parse(c.respuesta.body)["message"].get<std::string>()));
        }
    }

    e.server.bajar();
    // A leading space and capitals must still find the entry, so the address is normalised before
    // the search.
    EXPECT_TRUE(entrar(QStringLiteral(" ") + email.toUpper()));
    EXPECT_TRUE(auth.entroSinConexion());
    // With the server down, a wrong password shows the message of the entry, not the one of the
    // connection.
    EXPECT_FALSE(entrar(email, QStringLiteral("otra")));
    EXPECT_EQ(auth.errorMessage(),
              (ResultadoDeEntrada{TipoDeEntrada::equivocada, {}, 4}.mensaje()));
}

TEST_F(AuthProviderSinConexionTest, WithoutAnEntryTheMessageIsTheClientsThenTheEntrys) {
    e.server.bajar();
    EXPECT_FALSE(entrar(email));
    // Taken from the client itself, so the test follows any change to that text; the entry's
    // explanation comes after it, separated by a blank line.
    const QString red =
        ApiException::fromTransport(TransportFailure(TransportFailure::Kind::connectionError))
            .message();
    EXPECT_EQ(auth.errorMessage(), red + QStringLiteral("\n\n") + kSinEntrada);
    EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
    EXPECT_EQ(esperar(e.tokens.readAccessToken()), std::nullopt);
}

TEST_F(AuthProviderSinConexionTest, ASessionOpenedOfflineThatTheServerRefusesAsksForThePassword) {
    entrarConConexion();
    e.server.bajar();
    ASSERT_TRUE(entrar(email));

    e.server.subir();
    // Any request can bring the refusal: this 401 answers an ordinary read made with the token of
    // the offline session.
    e.server.on("GET", "/api/admin/faqs", Respuesta{.status = 401});
    EXPECT_THROW(esperar(e.api.get(QStringLiteral("/api/admin/faqs"))), ApiException);
    EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
    // Not the usual expiry text, because the session was opened offline and there may be work
    // waiting to be uploaded.
    EXPECT_EQ(auth.errorMessage(),
              QStringLiteral("Volvió la conexión. Entra con tu contraseña para seguir: lo que "
                             "hiciste sin conexión se sube al entrar."));
    // The entry is removed after the failed request has returned, so its absence has to be waited
    // for.
    EXPECT_TRUE(hasta([&] { return !llave(email).has_value(); }))
        << "the expired user's offline entries are forgotten";
}

TEST_F(AuthProviderSinConexionTest, A401ToAnOlderTokenLeavesTheEntryOfTheNewerSignIn) {
    const auto aceptarCon = [&](const QString& token) {
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + token.toStdString() + R"(","user":)" +
                                      usuarioJson(sub, email, "owner") + "}"});
        e.server.on("GET", "/api/admin/auth/me",
                    Respuesta{.body = R"({"user":)" + usuarioJson(sub, email, "owner") + "}"});
    };
    // Same subject with a different claim, so the two tokens differ while belonging to one user.
    const QString viejo = jwt(sub, {{"sesion", 1}});
    const QString nuevo = jwt(sub, {{"sesion", 2}});
    // Waits until the entry holds this very token; its mere existence would not tell the two
    // sign-ins apart.
    const auto entradaCon = [&](const QString& token) {
        return hasta([&] {
            const std::optional<LlaveDeEntrada> l = llave(email);
            return l && l->token == token;
        });
    };
    aceptarCon(viejo);
    ASSERT_TRUE(entrar(email));
    esperar(e.api.get(QStringLiteral("/api/admin/auth/me")));
    ASSERT_TRUE(entradaCon(viejo));

    // A read of the first session is refused once the account has signed in again.
    e.server.on("GET", "/api/admin/faqs", Respuesta{.status = 401, .delay = 500ms});
    // Forgets the requests of the first sign-in, so the count of one awaited below is the slow
    // read.
    e.server.limpiar();
    auto tardia = e.api.get(QStringLiteral("/api/admin/faqs"));
    // The read must have left with the old token before the account signs in again.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    aceptarCon(nuevo);
    ASSERT_TRUE(entrar(email));
    ASSERT_TRUE(entradaCon(nuevo));
    EXPECT_THROW(esperar(tardia), ApiException);
    // Time for a mistaken removal of the entry to happen, since removals finish after the request
    // that causes them.
    QTest::qWait(200);

    EXPECT_EQ(auth.status(), AuthStatus::authenticated);
    EXPECT_EQ(esperar(e.tokens.readAccessToken()), nuevo);
    EXPECT_TRUE(entradaCon(nuevo));
    // With the server down, getting in again after signing out is possible only through the entry,
    // which proves that it still works and does not merely exist.
    e.server.bajar();
    esperar(auth.logout());
    EXPECT_TRUE(entrar(email)) << auth.errorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(auth.entroSinConexion());
}

// By default the entry and the copied answers outlive the session, so the user can come back
// offline; passing true removes both.
TEST_F(AuthProviderSinConexionTest, SignOutKeepsTheEntryAndCopyUnlessAskedToWipeThem) {
    entrarConConexion();
    const QString me = QStringLiteral("/api/admin/auth/me");
    esperar(auth.logout());
    EXPECT_TRUE(llave(email));
    EXPECT_TRUE(esperar(e.sinConexion.leer(usuario, me)));

    // The first sign-out closed the session, so a new one is needed before trying the wipe.
    ASSERT_TRUE(entrar(email));
    esperar(auth.logout(true));
    EXPECT_FALSE(llave(email));
    EXPECT_FALSE(esperar(e.sinConexion.leer(usuario, me)));
}

}  // namespace
