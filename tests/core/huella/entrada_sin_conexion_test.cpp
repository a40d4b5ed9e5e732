/*
 * Checks offline login end to end over a keyring, a settings file in a temporary directory and a
 * clock moved by hand. Remembering a login saves an entry with the session token and a salted
 * PBKDF2 verifier; a later login without connection gets that token back only while the entry is
 * recent and not locked by failures. The tests and the code under test share one keyring storage,
 * so what one writes the other reads back, parsed or as raw JSON. Time enters from two sides, the
 * clock and the last contact passed in as a callback, and a test sets both before it asks to
 * enter.
 */
#include "core/huella/entrada_sin_conexion.h"
#include "core/huella/huella.h"
#include "manual_clock.h"

#include "esperar.h"
#include "llavero.h"

#include <QSettings>
#include <QTemporaryDir>

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;

// A fixed instant in whole milliseconds, so that the stored login time and the expiry limits can
// be compared exactly.
const QDateTime kInicio = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
// One day is 86,400,000 ms, so the seven-day limit falls at 604,800,000 ms after the contact.
constexpr qint64 kDiaMs = 24LL * 3600 * 1000;

// A token whose claims give the offline user key "t1_<sub>".
QString jwt(const QString& sub) {
    // The user key joins tenantId and sub with an underscore: sub "abc" gives "t1_abc", the same
    // text SetUp builds for usuario.
    const Json claims = {{"sub", sub.toStdString()}, {"tenantId", "t1"}};
    const QByteArray carga =
        QByteArray::fromStdString(claims.dump())
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The last segment is a fixed word and not a computed signature, since these tests need only
    // the claims in the middle one.
    return QStringLiteral("e30.") + QString::fromLatin1(carga) + QStringLiteral(".firma");
}

// Computed apart from the code under test, through OpenSSL's KDF interface.
QByteArray pbkdf2PorEvpKdf(QByteArray password, QByteArray sal, unsigned int vueltas) {
    // Password and salt come in by value because OpenSSL's parameter constructors take writable
    // pointers, and data() on an own copy gives one.
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    // The context keeps its own reference to the algorithm, so this one can be released before the
    // derivation.
    EVP_KDF_free(kdf);
    char digest[] = "SHA256";
    // The array stores pointers, not copies: password, sal, vueltas and digest must stay alive and
    // unchanged until EVP_KDF_derive returns. The length 0 for the digest name makes OpenSSL
    // measure the string itself.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password.data(),
                                          std::size_t(password.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, sal.data(), std::size_t(sal.size())),
        OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &vueltas),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    // 32 bytes is the output of SHA-256, so one PBKDF2 block fills the key.
    QByteArray clave(32, '\0');
    const int ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(clave.data()), 32, params);
    EVP_KDF_CTX_free(ctx);
    EXPECT_EQ(ok, 1);
    return clave;
}

// Holds one user's identity and the objects under test. When SetUp skips for lack of a keyring,
// email stays empty, and TearDown, which GoogleTest still runs, then leaves the keyring alone.
class EntradaSinConexionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SALTAR_SIN_LLAVERO();
        email = unico(QStringLiteral("ana@ejemplo.ec"));
        sub = sujetoUnico();
        usuario = QStringLiteral("t1_") + sub;
        token = jwt(sub);
    }
    void TearDown() override {
        if (!email.isEmpty()) {
            llavero.remove(GuardaSegura::nombre(email));
        }
    }

    void recordar(const QString& password = QStringLiteral("secreta")) {
        esperar(entrada.recordar(email, QStringLiteral("cuenta-1"), password, token));
    }
    ResultadoDeEntrada entrar(const QString& password) {
        return esperar(entrada.entrar(email, password, contacto()));
    }
    // The offline store's last contact of the user key, as the session holder passes it.
    EntradaSinConexion::UltimaConexionDe contacto() {
        // The lambda is no coroutine itself; it copies the current ultimoContacto into a task made
        // by devolver. A coroutine lambda would reach its captured this through the lambda object,
        // which may be gone by the time the task resumes. The user key argument is ignored, so the
        // same contact answers for whichever key is asked.
        return [this](QString) -> QCoro::Task<std::optional<QDateTime>> {
            return devolver(ultimoContacto);
        };
    }
    // Takes the value by copy, so it lives in the coroutine frame and not in the caller.
    static QCoro::Task<std::optional<QDateTime>> devolver(std::optional<QDateTime> valor) {
        co_return valor;
    }
    std::optional<LlaveDeEntrada> guardada() { return esperar(guarda.leer(email)); }

    // Declaration order matters from here to entrada: guarda is built over llavero, preferencias
    // needs the path of carpeta, and entrada is built over guarda, preferencias and reloj.
    // Destruction runs in reverse, so the users go before what they use.
    SecretServiceStorage llavero;
    GuardaSegura guarda{llavero};
    QTemporaryDir carpeta;
    QSettings preferencias{carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    ManualClock reloj{kInicio};
    EntradaSinConexion entrada{guarda, preferencias, reloj};
    std::optional<QDateTime> ultimoContacto;
    QString email;
    QString sub;
    QString usuario;
    QString token;
};

// Reads the entry as raw JSON, so a renamed key or a changed number fails here even if writer and
// reader still agree with each other.
TEST_F(EntradaSinConexionTest, StoresTheEightKeysWithAPbkdf2VerifierOfThePassword) {
    const QString password = QStringLiteral("clave ñandú");
    esperar(entrada.recordar(QStringLiteral("  ") + email.toUpper() + QStringLiteral(" "),
                             QStringLiteral("cuenta-1"), password, token));

    const auto crudo = llavero.read(QStringLiteral("entrada_sin_conexion.") + email);
    ASSERT_TRUE(crudo.ok() && crudo.value) << "stored under the trimmed, lower-case e-mail";
    const Json json = Json::parse(crudo.value->toStdString());
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : json.items()) {
        claves.push_back(clave);
    }
    // Comparing vectors fixes the order too. The expected order is not alphabetical, so it holds
    // only while Json keeps the order of insertion.
    EXPECT_EQ(claves, (std::vector<std::string>{"usuario", "cuenta", "token", "sal", "verificador",
                                                "vueltas", "fallos", "conConexion"}));
    EXPECT_EQ(json["usuario"], usuario.toStdString());
    EXPECT_EQ(json["cuenta"], "cuenta-1");
    EXPECT_EQ(json["token"], token.toStdString());
    // Checked apart from the value because the JSON library's equality would also accept 120000.0.
    EXPECT_TRUE(json["vueltas"].is_number_integer());
    EXPECT_EQ(json["vueltas"], 120000);
    EXPECT_EQ(json["fallos"], 0);
    EXPECT_EQ(json["conConexion"], kInicio.toMSecsSinceEpoch());

    const QString sal = QString::fromStdString(json["sal"].get<std::string>());
    const QString verificador = QString::fromStdString(json["verificador"].get<std::string>());
    // 32 hexadecimal digits stand for a salt of 16 bytes.
    EXPECT_EQ(sal.size(), 32);
    EXPECT_EQ(sal, sal.toLower());
    // The salt goes into the derivation as its 16 decoded bytes, not as the hexadecimal text, and
    // the password as UTF-8; "ñ" and "ú" make a wrong encoding show.
    EXPECT_EQ(verificador, aHex(pbkdf2PorEvpKdf(password.toUtf8(),
                                                QByteArray::fromHex(sal.toLatin1()), 120000)));

    EXPECT_TRUE(esperar(guarda.correos()).contains(email));
    const ResultadoDeEntrada r =
        esperar(entrada.entrar(QStringLiteral(" ") + email.toUpper(), password, contacto()));
    EXPECT_EQ(r.tipo, TipoDeEntrada::ok);
    EXPECT_EQ(r.token, token);

    // Every renewal draws a new salt and starts with no failures.
    recordar(password);
    ASSERT_TRUE(guardada());
    EXPECT_NE(guardada()->sal, sal);
    EXPECT_EQ(guardada()->fallos, 0);
}

// The counter runs from 4 left down to 0 over five failures. The fifth still answers equivocada;
// bloqueada comes only from the next attempt, even with the right password or without one.
TEST_F(EntradaSinConexionTest, FiveWrongPasswordsCountDownAndThenLockTheEntry) {
    recordar();
    for (const int quedan : {4, 3, 2, 1, 0}) {
        const ResultadoDeEntrada r = entrar(QStringLiteral("otra"));
        EXPECT_EQ(r.tipo, TipoDeEntrada::equivocada);
        EXPECT_EQ(r.intentosRestantes, quedan);
        EXPECT_EQ(r.token, std::nullopt);
    }
    EXPECT_EQ(guardada()->fallos, 5);
    EXPECT_EQ(entrar(QStringLiteral("secreta")).tipo, TipoDeEntrada::bloqueada);
    EXPECT_EQ(esperar(entrada.entrarSinContrasena(email, contacto())).tipo,
              TipoDeEntrada::bloqueada);

    // An online login renews the entry.
    recordar();
    EXPECT_EQ(entrar(QStringLiteral("secreta")).token, token);
}

// Four failures is the most an entry can take and still open, so this tries the reset at its last
// chance.
TEST_F(EntradaSinConexionTest, TheRightPasswordClearsEarlierFailures) {
    recordar();
    for (int i = 0; i < 4; ++i) {
        entrar(QStringLiteral("otra"));
    }
    const ResultadoDeEntrada r = entrar(QStringLiteral("secreta"));
    EXPECT_EQ(r.tipo, TipoDeEntrada::ok);
    EXPECT_EQ(r.token, token);
    EXPECT_EQ(guardada()->fallos, 0);
}

// All eight checks are started before the first is awaited, so they overlap. If they read the
// failure count without waiting for one another, several would report 4 left; in turn, five count
// down and the other three find the entry locked.
TEST_F(EntradaSinConexionTest, ConcurrentChecksNeverAllowMoreThanFiveTries) {
    recordar();
    std::vector<QCoro::Task<ResultadoDeEntrada>> intentos;
    for (int i = 0; i < 8; ++i) {
        intentos.push_back(entrada.entrar(email, QStringLiteral("otra"), contacto()));
    }
    std::vector<int> restantes;
    int bloqueadas = 0;
    for (auto& intento : intentos) {
        const ResultadoDeEntrada r = esperar(intento);
        if (r.tipo == TipoDeEntrada::bloqueada) {
            ++bloqueadas;
        } else {
            EXPECT_EQ(r.tipo, TipoDeEntrada::equivocada);
            restantes.push_back(r.intentosRestantes);
        }
    }
    // The order counts as well: the attempts are served in the order in which they were started.
    EXPECT_EQ(restantes, (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(bloqueadas, 3);
    EXPECT_EQ(guardada()->fallos, 5);
}

// The limit is counted from the store's last contact, or from the remembered login when the store
// knows none. One entry serves all cases, so a vencida answer must leave it in place for the ok
// case that follows.
TEST_F(EntradaSinConexionTest, AnEntryEndsSevenDaysAfterTheLastContact) {
    recordar();
    struct Caso {
        const char* nombre;
        std::optional<qint64> contactoMs;  // relative to the start; none: the store knows none
        qint64 ahoraMs;
        TipoDeEntrada tipo;
    };
    // Exactly 7 days still enters and 1 ms more does not. With the contact at day 6 and the clock
    // at day 12, 6 days have passed and the entry holds, though the login is 12 days old. A clock
    // 59 minutes behind the contact is tolerated, one 2 hours behind is not.
    const Caso casos[] = {
        {"7 días justos", 0, 7 * kDiaMs, TipoDeEntrada::ok},
        {"7 días y 1 ms", 0, 7 * kDiaMs + 1, TipoDeEntrada::vencida},
        {"reloj 59 min atrás", 0, -59 * 60'000, TipoDeEntrada::ok},
        {"reloj 2 h atrás", 0, -2 * 3600'000, TipoDeEntrada::vencida},
        {"contacto reciente del almacén", 6 * kDiaMs, 12 * kDiaMs, TipoDeEntrada::ok},
        {"sin contacto: decide el último login", std::nullopt, 7 * kDiaMs + 1000,
         TipoDeEntrada::vencida},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ultimoContacto =
            c.contactoMs ? std::optional<QDateTime>(kInicio.addMSecs(*c.contactoMs)) : std::nullopt;
        reloj.setNow(kInicio.addMSecs(c.ahoraMs));
        // Entering without a password leaves time as the only thing that can change the answer.
        EXPECT_EQ(esperar(entrada.entrarSinContrasena(email, contacto())).tipo, c.tipo);
    }
    // The clock and the missing contact still stand as the last case left them, 7 days and 1
    // second after the login.
    EXPECT_EQ(entrar(QStringLiteral("secreta")).tipo, TipoDeEntrada::vencida)
        << "a stale entry is refused before the password is looked at";
    EXPECT_EQ(guardada()->fallos, 0);
}

TEST_F(EntradaSinConexionTest, ATokenWithoutAnOfflineUserStoresNothing) {
    esperar(entrada.recordar(email, QStringLiteral("c"), QStringLiteral("secreta"),
                             QStringLiteral("no-es-un-jwt")));
    EXPECT_EQ(guardada(), std::nullopt);
    const ResultadoDeEntrada r = entrar(QStringLiteral("secreta"));
    EXPECT_EQ(r.tipo, TipoDeEntrada::noHay);
    EXPECT_EQ(r.mensaje(), QStringLiteral("Sin conexión solo entra una cuenta que ya entró en "
                                          "este aparato en los últimos 7 días."));
}

// Entries are filed by e-mail but forgotten here by user key, so the deletion has to match the
// user inside each entry.
TEST_F(EntradaSinConexionTest, ForgettingAUserKeyDeletesOnlyThatUsersEntries) {
    const QString otroEmail = unico(QStringLiteral("luis@ejemplo.ec"));
    const QString otroSub = sujetoUnico();
    recordar();
    esperar(entrada.recordar(otroEmail, QStringLiteral("c2"), QStringLiteral("x"), jwt(otroSub)));

    esperar(entrada.olvidarUsuario(usuario));
    EXPECT_EQ(guardada(), std::nullopt);
    EXPECT_TRUE(esperar(entrada.llaveDe(otroEmail)));
    // Also clears the keyring of the second entry, because TearDown removes only the one for
    // email.
    esperar(entrada.olvidar(otroEmail));
    EXPECT_EQ(esperar(entrada.llaveDe(otroEmail)), std::nullopt);
}

TEST_F(EntradaSinConexionTest, TheSwitchIsPerNormalisedEmailAndStartsOn) {
    EXPECT_FALSE(entrada.apagada(email));
    entrada.apagar(QStringLiteral(" ") + email.toUpper(), true);
    EXPECT_TRUE(entrada.apagada(email));
    // What is stored is the "off" state, so an address with no value counts as on. The comparison
    // with a bool works because the same QSettings object wrote it; an ini file read afresh gives
    // text.
    EXPECT_EQ(preferencias.value(QStringLiteral("entrada_sin_conexion.apagada.") + email),
              QVariant(true));
    entrada.apagar(email, false);
    EXPECT_FALSE(entrada.apagada(email));
}

TEST(ResultadoDeEntrada, WrongPasswordMessagesCountTheTriesLeft) {
    const std::map<int, QString> mensajes = {
        {1, QStringLiteral("Sin conexión, esa no es la contraseña con la que entraste aquí la "
                           "última vez. Te queda 1 intento.")},
        {3, QStringLiteral("Sin conexión, esa no es la contraseña con la que entraste aquí la "
                           "última vez. Te quedan 3 intentos.")},
        {0, QStringLiteral("Sin conexión, esa no es la contraseña con la que entraste aquí. Ya "
                           "no quedan intentos: conéctate a internet para entrar.")},
    };
    for (const auto& [quedan, texto] : mensajes) {
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((ResultadoDeEntrada{TipoDeEntrada::equivocada, std::nullopt, quedan}.mensaje()),
                  texto);
    }
    EXPECT_EQ(ResultadoDeEntrada{TipoDeEntrada::ok}.mensaje(), QString());
}

}  // namespace
