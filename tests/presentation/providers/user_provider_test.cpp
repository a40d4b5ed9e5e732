// The team holder over the loopback server: the account list and the own-password change.
#include "presentation/providers/user_provider.h"

#include "data/datasources/user_remote_datasource.h"
#include "data/repositories/user_repository_impl.h"

#include "bombear.h"
#include "entorno.h"

#include <gtest/gtest.h>

namespace {

class UserProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A session is stored before any request, so the calls under test start out signed in.
        esperar(e.tokens.saveSession(jwt("u1")));
        QObject::connect(&usuarios, &SessionNotifier::changed,
                         [this] { ocupado.push_back(usuarios.saving()); });
    }

    // The declaration order is the construction order: each of the next three members takes one
    // declared above it. The clock in e is advanced by hand, so the search wait takes no real
    // time.
    Entorno e;
    UserRemoteDataSource remoto{e.api};
    UserRepositoryImpl repositorio{remoto};
    UserProvider usuarios{repositorio, e.reloj};
    // saving() at each notification.
    std::vector<bool> ocupado;
};

TEST_F(UserProviderTest, ChangeOwnPasswordKeepsOnlyATopLevelTokenAndGivesTheRefusalsText) {
    struct Caso {
        const char* nombre;
        int status;
        std::string cuerpo;
        std::optional<QString> error;
        std::optional<QString> token;
    };
    // Only a non-empty token at the top level of an object counts. The rest of the successful
    // bodies still mean the password was changed, so they give no error and no token. With field
    // errors, the currentPassword text wins over both the general message and the newPassword
    // text.
    const Caso casos[] = {
        {"token", 200, R"({"token":"t2"})", std::nullopt, QStringLiteral("t2")},
        {"empty token", 200, R"({"token":""})", std::nullopt, std::nullopt},
        {"token inside data", 200, R"({"data":{"token":"t3"}})", std::nullopt, std::nullopt},
        {"not an object", 200, R"(["t4"])", std::nullopt, std::nullopt},
        {"field errors", 422,
         R"({"message":"Revisa los campos.","errors":{"currentPassword":"No es la actual.",)"
         R"("newPassword":"Muy corta."}})",
         QStringLiteral("No es la actual."), std::nullopt},
        {"message only", 400, R"({"message":"No se pudo cambiar."})",
         QStringLiteral("No se pudo cambiar."), std::nullopt},
    };
    // The same provider serves every row, so the second one also proves that t2 from the first is
    // forgotten.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ocupado.clear();
        e.server.on("POST", "/api/admin/auth/change-password",
                    Respuesta{.status = c.status, .body = c.cuerpo});
        EXPECT_EQ(esperar(usuarios.changeOwnPassword(QStringLiteral("vieja"),
                                                     QStringLiteral("nueva123"))),
                  c.error);
        EXPECT_EQ(usuarios.newToken(), c.token) << "the last change's token only";
        // Exactly two notices, busy and then free, for refusals as much as for successes.
        EXPECT_EQ(ocupado, (std::vector<bool>{true, false}));
    }
}

TEST_F(UserProviderTest, LoadUsersReadsTheFirstPageOrKeepsTheServersMessage) {
    e.server.on(
        "GET", "/api/admin/users",
        Respuesta{.body = R"({"data":[{"id":"a","name":"Ana"},5,{"id":"b","name":"Beto"}]})"});
    EXPECT_EQ(usuarios.loadState(), LoadState::idle);
    esperar(usuarios.loadUsers());
    EXPECT_EQ(usuarios.loadState(), LoadState::ready);
    // The list sent has three entries; the bare 5 is not an object and is skipped instead of
    // failing the load.
    ASSERT_EQ(usuarios.users().size(), 2u);
    EXPECT_EQ(usuarios.users()[1].name, QStringLiteral("Beto"));
    EXPECT_EQ(e.server.peticiones().back().query, "page=1&limit=50");

    e.server.on("GET", "/api/admin/users",
                Respuesta{.status = 500, .body = R"({"message":"El servidor falló."})"});
    // A quiet load still ends in error and gives the server's own message.
    esperar(usuarios.loadUsers(false));
    EXPECT_EQ(usuarios.loadState(), LoadState::error);
    EXPECT_EQ(usuarios.errorText(), QStringLiteral("El servidor falló."));
    EXPECT_EQ(usuarios.users().size(), 2u) << "a failed load keeps the list";
}

TEST_F(UserProviderTest, ThreeKeystrokesWithinTheWaitMakeOneReloadWithTheLastText) {
    e.server.on("GET", "/api/admin/users", Respuesta{.body = R"({"data":[]})"});
    // Keystrokes fall at 0, 150 and 300 ms and the clock stops at 450. Each one restarts the wait,
    // so nothing has been sent yet.
    for (const char* texto : {"a", "an", " ana "}) {
        usuarios.onSearchChanged(QString::fromUtf8(texto));
        e.reloj.advance(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(usuarios.search(), QStringLiteral(" ana ")) << "kept as typed";
    EXPECT_TRUE(e.server.peticiones().empty());
    // Now 400 ms have passed since the last keystroke, enough for the reload to start.
    e.reloj.advance(std::chrono::milliseconds(250));
    // The manual clock only releases the wait; the request itself crosses a real socket and needs
    // events pumped.
    ASSERT_TRUE(bombearHasta([&] { return usuarios.loadState() == LoadState::ready; }, 5000));
    ASSERT_EQ(e.server.peticiones().size(), 1u);
    // The text is trimmed for the query, though search() keeps its spaces.
    EXPECT_EQ(e.server.peticiones()[0].query, "page=1&limit=50&search=ana");

    usuarios.onSearchChanged(QStringLiteral("x"));
    usuarios.dispose();
    e.reloj.advance(std::chrono::milliseconds(1000));
    // A short pump in real time, so that a request wrongly sent would have a chance to show up in
    // the log.
    bombearHasta([] { return false; }, 20);
    EXPECT_EQ(e.server.peticiones().size(), 1u) << "dispose cancels the wait";
}

class UserProviderConListaTest : public UserProviderTest {
protected:
    void SetUp() override {
        UserProviderTest::SetUp();
        e.server.on("GET", "/api/admin/users",
                    Respuesta{.body = R"({"data":[{"id":"a","name":"Ana","role":"owner"},)"
                                      R"({"id":"b","name":"Beto"},{"id":"c","name":"Caro"}]})"});
        // Loaded through the provider itself, so the tests start from Ana, Beto and Caro in that
        // order.
        esperar(usuarios.loadUsers());
        // Drops the setup's own request; tests can then expect an empty log.
        e.server.limpiar();
    }

    std::vector<QString> nombres() const {
        std::vector<QString> n;
        for (const AdminUserDetail& u : usuarios.users()) {
            n.push_back(u.name);
        }
        return n;
    }
};

TEST_F(UserProviderConListaTest, ANewAccountWithoutPasswordSendsNothing) {
    AdminUserDetail nueva;
    nueva.name = QStringLiteral("Dora");
    nueva.email = QStringLiteral("dora@x.ec");
    // A missing password and an empty one are treated alike: refused locally, with no request and
    // without staying busy.
    for (const std::optional<QString>& clave :
         {std::optional<QString>(), std::optional(QString())}) {
        EXPECT_EQ(esperar(usuarios.save(nueva, std::nullopt, clave)),
                  QStringLiteral("Hace falta una contraseña inicial."));
    }
    EXPECT_TRUE(e.server.peticiones().empty());
    EXPECT_FALSE(usuarios.saving());

    e.server.on("POST", "/api/admin/users",
                Respuesta{.body = R"({"data":{"id":"d","name":"Dora","email":"dora@x.ec"}})"});
    EXPECT_EQ(esperar(usuarios.save(nueva, std::nullopt, QStringLiteral("clave1234"))),
              std::nullopt);
    EXPECT_EQ(nombres().front(), QStringLiteral("Dora")) << "a new account comes first";
}

TEST_F(UserProviderConListaTest, TheServerHasTheLastWordOnSavesAndRemovals) {
    e.server.on("PUT", "/api/admin/users/a",
                Respuesta{.status = 403,
                          .body = R"({"message":"Solo un propietario puede cambiar ese rol."})"});
    // Edits a copy. The provider's list must keep the owner role until the server accepts the
    // change, and here it answers 403.
    AdminUserDetail ana = usuarios.users()[0].copyWith({.role = UserRole::agent});
    EXPECT_EQ(esperar(usuarios.save(ana)),
              QStringLiteral("Solo un propietario puede cambiar ese rol."));
    EXPECT_EQ(usuarios.users()[0].role, UserRole::owner) << "the list as it was";

    e.server.on("PUT", "/api/admin/users/b",
                Respuesta{.status = 422,
                          .body = R"({"message":"Revisa.","errors":{"email":"Ya existe.",)"
                                  R"("name":"Muy corto."}})"});
    // For a save, the field messages are joined with a line break in the order received, and the
    // general "Revisa." is left out.
    EXPECT_EQ(esperar(usuarios.save(usuarios.users()[1])),
              QStringLiteral("Ya existe.\nMuy corto."));

    // The 100 ms delay leaves room to look at the list while the request is under way.
    e.server.on("DELETE", "/api/admin/users/b",
                Respuesta{.status = 403,
                          .body = R"({"message":"No puedes eliminar esa cuenta."})",
                          .delay = std::chrono::milliseconds(100)});
    // The task runs up to its first wait as soon as it is called, so Beto is already gone before
    // anything is awaited.
    QCoro::Task<std::optional<QString>> baja = usuarios.del(QStringLiteral("b"), 0, {});
    EXPECT_EQ(nombres(), (std::vector<QString>{QStringLiteral("Ana"), QStringLiteral("Caro")}))
        << "gone at once";
    // Awaiting the task gives the refusal, and by then Beto is back at index 1 and not at the end.
    EXPECT_EQ(esperar(std::move(baja)), QStringLiteral("No puedes eliminar esa cuenta."));
    EXPECT_EQ(nombres(), (std::vector<QString>{QStringLiteral("Ana"), QStringLiteral("Beto"),
                                               QStringLiteral("Caro")}))
        << "back at its place";
    // A refused removal leaves no answer behind.
    EXPECT_EQ(usuarios.ultimaBaja(), std::nullopt);
}

TEST_F(UserProviderConListaTest, ARemovalKeepsItsAnswerAndAFailedQuietReloadShowsTheError) {
    e.server.on("DELETE", "/api/admin/users/c",
                Respuesta{.body = R"({"data":{"canceladas":1,"avisados":1}})"});
    e.server.on("GET", "/api/admin/users",
                Respuesta{.status = 500, .body = R"({"message":"La lista no responde."})"});
    // The removal counts as done: a failure of the reload that follows is not part of its result.
    EXPECT_EQ(esperar(usuarios.del(QStringLiteral("c"), std::nullopt, {})), std::nullopt);
    // Stops here if there is no answer, since the next line dereferences it.
    ASSERT_TRUE(usuarios.ultimaBaja());
    EXPECT_EQ(usuarios.ultimaBaja()->canceladas, 1);
    // The reload may still be running when del returns, so the error state is waited for, up to
    // two seconds.
    EXPECT_TRUE(bombearHasta([&] { return usuarios.loadState() == LoadState::error; }, 2000));
    EXPECT_EQ(usuarios.errorText(), QStringLiteral("La lista no responde."));

    e.server.on("GET", "/api/admin/users/a/baja", Respuesta{.status = 500, .body = "{}"});
    // A failed query gives an empty optional, so the caller can tell "unknown" from an answer with
    // no consequences.
    EXPECT_EQ(esperar(usuarios.consecuenciasDeLaBaja(QStringLiteral("a"))), std::nullopt);
}

}  // namespace
