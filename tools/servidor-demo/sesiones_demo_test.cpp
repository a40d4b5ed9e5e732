// The demo's sessions: signed tokens that the panel reads as it reads the service's, that a
// restarted demo still takes, and a sample account for every role and business profile.
#include "servidor_demo_prueba.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Reads the payload without checking the signature, so the tests can look at claims whatever the
// key. A token without three parts, or with a payload that does not decode, gives null; broken
// JSON gives a discarded value.
Json cargaDe(const QByteArray& token) {
    const QList<QByteArray> partes = token.split('.');
    if (partes.size() != 3) {
        return nullptr;
    }
    const auto bytes = QByteArray::fromBase64Encoding(
        partes[1], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return bytes ? Json::parse(bytes.decoded.toStdString(), nullptr, false) : Json();
}

// Follows tokens through their whole life: claims, tampering, wrong kind, restart, logout and a
// change of key. The steps build on each other, since the restart reuses the token issued at the
// beginning.
TEST_F(ServidorDemoTest, TokensAreSignedJwtsThatARestartedDemoStillTakes) {
    const QByteArray token = entrar();
    const Json carga = cargaDe(token);
    ASSERT_TRUE(carga.is_object()) << token.data();
    EXPECT_EQ(carga.at("sub"), "usr-demo-1");
    EXPECT_EQ(carga.at("tenantId"), "consultorio-demo");
    EXPECT_GT(carga.at("exp").get<std::int64_t>(), QDateTime::currentSecsSinceEpoch());
    const QByteArray plataforma = entrar("plataforma@marvessa.ec");
    EXPECT_FALSE(cargaDe(plataforma).contains("tenantId"));

    // Its signature holds: another subject, or another key, is refused.
    QList<QByteArray> partes = token.split('.');
    // Only the payload is swapped; header and signature stay as issued, so the signature no longer
    // matches the text it covers.
    Json otra = carga;
    otra["sub"] = "usr-demo-2";
    partes[1] = QByteArray::fromStdString(otra.dump())
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me", nullptr, partes.join('.')).status, 401);
    const Recibida sesion = enviar("POST", "/api/admin/auth/login",
                                   {{"email", "demo@marvessa.ec"}, {"password", "demo1234"}});
    const QByteArray refresco = QByteArray::fromStdString(sesion.cuerpo.at("refreshToken"));
    // The refresh token is well formed and names the same account, so the 401 that follows comes
    // from its kind and not from a damaged token.
    EXPECT_EQ(cargaDe(refresco).at("sub"), "usr-demo-1");
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me", nullptr, refresco).status, 401)
        << "a refresh token is no access token";

    // The key stays in a file of the owner's only, beside the data folder, never inside it.
    const QString clave = raiz_.filePath(QStringLiteral("datos-estado/clave-de-sesiones"));
    struct stat estado {};
    ASSERT_EQ(::stat(QFile::encodeName(clave).constData(), &estado), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(estado.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFileInfo::exists(raiz_.filePath(QStringLiteral("datos/clave-de-sesiones"))));

    const QString datos = raiz_.filePath(QStringLiteral("datos"));
    const quint16 puerto = puerto_;
    detener();
    // Same data folder and same port, but a new process state: the token can only be accepted if
    // the key was read back from its file.
    iniciar({QStringLiteral("--datos"), datos}, puerto);
    EXPECT_EQ(puerto_, puerto);
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me", nullptr, token).status, 200);
    EXPECT_EQ(enviar("POST", "/api/admin/auth/logout", nullptr, token).status, 200);
    // The token's signature and end still hold here; the logout alone turns the earlier 200 into a
    // 401.
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me", nullptr, token).status, 401);

    // Another key (another demo's) refuses the old tokens.
    detener();
    // The demo has to be stopped first, because it reads the key only at start; the next start
    // then finds no file and makes a new key.
    ASSERT_TRUE(QFile::remove(clave));
    iniciar({QStringLiteral("--datos"), datos});
    // This token was never logged out, so its refusal shows the effect of the new key.
    EXPECT_EQ(enviar("GET", "/api/admin/auth/me", nullptr, plataforma).status, 401);
}

// Signs in with each row and compares what the server says of the user with the row. A new sample
// account needs a row here, and a new role or profile also changes the totals at the end.
TEST_F(ServidorDemoTest, ThereIsASampleAccountForEveryRoleAndBusinessProfile) {
    const struct {
        const char* correo;
        const char* clave;
        const char* rol;
        const char* perfil;
        const char* negocio;
    } cuentas[] = {
        {"demo@marvessa.ec", "demo1234", "owner", "medicina", "Consultorio Demo"},
        {"cambio@marvessa.ec", "temporal1", "owner", "general", "Recepción Demo"},
        {"tienda@marvessa.ec", "demo1234", "owner", "tienda", "Bisutería Luna"},
        {"ventas@marvessa.ec", "demo1234", "owner", "venta_directa", "Distribuidora Andina"},
        {"flota@marvessa.ec", "demo1234", "owner", "flotas", "Transportes del Valle"},
        {"plataforma@marvessa.ec", "demo1234", "superadmin", "general", ""},
        {"red@marvessa.ec", "demo1234", "supervisor", "general", ""},
        {"admin@marvessa.ec", "demo1234", "admin", "medicina", "Consultorio Demo"},
        {"agente@marvessa.ec", "demo1234", "agent", "medicina", "Consultorio Demo"},
        {"medico@marvessa.ec", "demo1234", "medico", "medicina", "Consultorio Demo"},
    };
    std::set<std::string> roles;
    std::set<std::string> perfiles;
    for (const auto& c : cuentas) {
        SCOPED_TRACE(c.correo);
        const QByteArray token = entrar(c.correo, c.clave);
        const Json usuario = enviar("GET", "/api/admin/auth/me", nullptr, token).cuerpo.at("user");
        EXPECT_EQ(usuario.at("role"), c.rol);
        EXPECT_EQ(usuario.at("perfil"), c.perfil);
        EXPECT_EQ(usuario.at("tenantName"), c.negocio);
        EXPECT_FALSE(usuario.at("name").get<std::string>().empty());
        // The claim must be there exactly when the row names a business.
        EXPECT_EQ(cargaDe(token).contains("tenantId"), *c.negocio != '\0');
        roles.insert(c.rol);
        perfiles.insert(c.perfil);
    }
    // The sets drop repeats, so the ten rows come down to six roles and five profiles.
    EXPECT_EQ(roles.size(), 6u);
    EXPECT_EQ(perfiles.size(), 5u);
}

// The shop has a notes file of its own and the others start from the common one. A write by one
// business must then show for its own users and leave the other businesses' lists as they were.
TEST_F(ServidorDemoTest, EachBusinessSeesItsOwnDataAndItsOwnWrites) {
    const QString datos = raiz_.filePath(QStringLiteral("datos"));
    escribirArchivo(datos + "/api/admin/notas.json", R"({"data":[{"id":"a","texto":"común"}]})");
    escribirArchivo(datos + "/negocios/bisuteria-luna/api/admin/notas.json",
                    R"({"data":[{"id":"t","texto":"de la tienda"}]})");
    const QByteArray consultorio = entrar();
    const QByteArray medico = entrar("medico@marvessa.ec");
    const QByteArray tienda = entrar("tienda@marvessa.ec");
    const QByteArray flota = entrar("flota@marvessa.ec");
    const auto ids = [&](const QByteArray& token) {
        std::vector<std::string> v;
        // Kept in a variable because the loop walks a reference into it; a temporary answer could
        // be gone before the first pass.
        const Json leida = enviar("GET", "/api/admin/notas", nullptr, token).cuerpo;
        for (const Json& item : leida["data"]) {
            v.push_back(item.at("id"));
        }
        return v;
    };
    EXPECT_EQ(ids(tienda), (std::vector<std::string>{"t"}));
    EXPECT_EQ(ids(flota), (std::vector<std::string>{"a"}));
    ASSERT_EQ(enviar("POST", "/api/admin/notas", {{"id", "n"}}, consultorio).status, 200);
    // The order counts in this comparison: the common note comes first and the written one after
    // it.
    EXPECT_EQ(ids(medico), (std::vector<std::string>{"a", "n"})) << "the same business";
    EXPECT_EQ(ids(flota), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ids(tienda), (std::vector<std::string>{"t"}));
}

}  // namespace
