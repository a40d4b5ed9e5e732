/*
 * These tables check both ends of signing in: the answer read into an AuthSession, and the
 * LoginRequest written as JSON. The reader receives the moment of reading as an argument, so
 * expiry times can be compared exactly instead of against a running clock.
 */
#include "data/models/auth_session_model.h"
#include "data/models/login_request.h"
#include "domain/entities/auth_session.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

// Kept in UTC so that the instant is the same in whatever zone the tests run.
const QDateTime kLeido(QDate(2025, 3, 4), QTime(15, 30), QTimeZone::utc());

// Expected expiry in local time, as the model returns it: 60 seconds gives 15:31 UTC, expressed
// locally.
std::optional<QDateTime> dentroDe(qint64 segundos) {
    return kLeido.toLocalTime().addSecs(segundos);
}

TEST(AuthSessionModelTest, FromJsonReadsEveryFieldWithItsDefault) {
    struct Caso {
        const char* nombre;
        const char* json;
        AuthSession esperada;
    };
    const AdminUser ana{.id = "u1", .name = "Ana", .role = "owner"};
    // The first token key that is not null wins. A user that is present but no object blocks the
    // fallback to data, so that row stays empty. Seconds are cut towards zero, 59.9 to 59 and -1.5
    // to -1; as text they must be a whole number, so "3600" counts and "3600.0" does not.
    const Caso casos[] = {
        {"only access_token, expiresIn as text",
         R"({"access_token":"t","expiresIn":"3600"})",
         {.token = "t", .expiresAt = dentroDe(3600)}},
        {"empty answer", "{}", AuthSession{}},
        {"token before accessToken before access_token",
         R"({"token":"a","accessToken":"b","access_token":"c"})",
         {.token = "a"}},
        {"null token falls through",
         R"({"token":null,"accessToken":"b","access_token":"c"})",
         {.token = "b"}},
        {"numeric token takes its text form", R"({"token":123})", {.token = "123"}},
        {"refresh token", R"({"refreshToken":"r"})", {.refreshToken = "r"}},
        {"user object", R"({"user":{"id":"u1","name":"Ana","role":"owner"}})", {.user = ana}},
        {"data when user is missing",
         R"({"data":{"id":"u1","name":"Ana","role":"owner"}})",
         {.user = ana}},
        {"user that is no object", R"({"user":"u1","data":{"id":"u1"}})", AuthSession{}},
        {"expiresIn integer", R"({"expiresIn":60})", {.expiresAt = dentroDe(60)}},
        {"expiresIn 59.9 truncates", R"({"expiresIn":59.9})", {.expiresAt = dentroDe(59)}},
        {"expiresIn negative float", R"({"expiresIn":-1.5})", {.expiresAt = dentroDe(-1)}},
        {"expiresIn text with decimals", R"({"expiresIn":"3600.0"})", AuthSession{}},
        {"expiresIn not a number", R"({"expiresIn":"pronto"})", AuthSession{}},
        {"expiresIn bool", R"({"expiresIn":true})", AuthSession{}},
        {"expiresIn too large", R"({"expiresIn":1e300})", AuthSession{}},
        {"mustChangePassword true", R"({"mustChangePassword":true})", {.mustChangePassword = true}},
        {"mustChangePassword as text", R"({"mustChangePassword":"true"})", AuthSession{}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const AuthSession s = AuthSessionModel::fromJson(Json::parse(c.json), kLeido);
        EXPECT_EQ(s, c.esperada);
        if (s.expiresAt) {
            // Equality of dates compares instants alone, so a UTC expiry would pass the check
            // above.
            EXPECT_EQ(s.expiresAt->timeSpec(), Qt::LocalTime);
        }
    }
}

// The email is trimmed and lowercased, but the password keeps its spaces, which may belong to it.
// The code loses its outer spaces and keeps the inner one; a blank code leaves its key out.
TEST(LoginRequestTest, ToJson) {
    struct Caso {
        LoginRequest request;
        const char* json;
    };
    const Caso casos[] = {
        {{.email = "  Ana@Clinica.EC ",
          .password = " Clave 1 ",
          .recordar = true,
          .codigo = " 123 456 "},
         R"({"email":"ana@clinica.ec","password":" Clave 1 ","recordar":true,"codigo":"123 456"})"},
        {{.email = "a@x.ec", .password = "p", .codigo = " \t "},
         R"({"email":"a@x.ec","password":"p","recordar":false})"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(c.request.toJson().dump(), c.json);
    }
}

}  // namespace
