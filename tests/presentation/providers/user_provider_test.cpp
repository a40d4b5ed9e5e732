// The team holder over the loopback server: the account list and the own-password change.
#include "presentation/providers/user_provider.h"

#include "data/datasources/user_remote_datasource.h"
#include "data/repositories/user_repository_impl.h"

#include "entorno.h"

#include <gtest/gtest.h>

namespace {

class UserProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        esperar(e.tokens.saveSession(jwt("u1")));
        QObject::connect(&usuarios, &SessionNotifier::changed,
                         [this] { ocupado.push_back(usuarios.saving()); });
    }

    Entorno e;
    UserRemoteDataSource remoto{e.api};
    UserRepositoryImpl repositorio{remoto};
    UserProvider usuarios{repositorio};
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
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ocupado.clear();
        e.server.on("POST", "/api/admin/auth/change-password",
                    Respuesta{.status = c.status, .body = c.cuerpo});
        EXPECT_EQ(esperar(usuarios.changeOwnPassword(QStringLiteral("vieja"),
                                                     QStringLiteral("nueva123"))),
                  c.error);
        EXPECT_EQ(usuarios.newToken(), c.token) << "the last change's token only";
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
    ASSERT_EQ(usuarios.users().size(), 2u);
    EXPECT_EQ(usuarios.users()[1].name, QStringLiteral("Beto"));
    EXPECT_EQ(e.server.peticiones().back().query, "page=1&limit=50");

    e.server.on("GET", "/api/admin/users",
                Respuesta{.status = 500, .body = R"({"message":"El servidor falló."})"});
    esperar(usuarios.loadUsers(false));
    EXPECT_EQ(usuarios.loadState(), LoadState::error);
    EXPECT_EQ(usuarios.errorText(), QStringLiteral("El servidor falló."));
    EXPECT_EQ(usuarios.users().size(), 2u) << "a failed load keeps the list";
}

}  // namespace
