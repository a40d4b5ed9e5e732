// The forced password change against the loopback server, driven through its real widgets.
#include "presentation/screens/cambio_obligatorio/cambio_obligatorio_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/user_remote_datasource.h"
#include "data/repositories/user_repository_impl.h"
#include "presentation/providers/user_provider.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"

#include "con_sesion.h"
#include "widgets.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>

namespace {

using con_sesion::hasta;
using namespace std::chrono_literals;

// Both values appear again as literals in the JSON body that the success test expects, so change
// them together. They also satisfy the length, letter and digit rules, and differ from each other.
const QString kTemporal = QStringLiteral("Temporal1");
const QString kNueva = QStringLiteral("Nueva2025x");
constexpr const char* kCambio = "/api/admin/auth/change-password";

// Each row passes the new password as its own repetition, so a mismatch cannot hide the rule under
// test. The mismatch has its own check after the loop.
TEST(ValidarCambioDeContrasena, FirstFailingRulePerField) {
    struct Caso {
        const char* nombre;
        QString temporal;
        QString nueva;
        ErroresDelCambio errores;
    };
    // Sets only the message of the new password. As the whole struct is compared, each row also
    // proves that the other two fields have no complaint.
    const auto nueva = [](const char* mensaje) {
        return ErroresDelCambio{.nueva = QString::fromUtf8(mensaje)};
    };
    // Most rows sit on the limit of eight characters: "abcdefg1" is 7 + 1, "ñáéíóú12" is 6 + 2,
    // and the blank row is one space, "a1" and five spaces. The accented row fails for want of a
    // letter, so accented ones do not count as letters. "Cambiame9" meets the other rules, which
    // leaves only its being the temporary password.
    const Caso casos[] = {
        {"seven letters and a digit", kTemporal, QStringLiteral("abcdefg1"), {}},
        {"eight letters", kTemporal, QStringLiteral("abcdefgh"),
         nueva("Debe contener algún número")},
        {"eight digits", kTemporal, QStringLiteral("12345678"),
         nueva("Debe contener alguna letra")},
        {"three letters and a digit", kTemporal, QStringLiteral("abc1"),
         nueva("Mínimo 8 caracteres")},
        {"only accented letters", kTemporal, QStringLiteral("ñáéíóú12"),
         nueva("Debe contener alguna letra")},
        {"blanks count, nothing is trimmed", kTemporal, QStringLiteral(" a1     "), {}},
        {"the temporary one again", QStringLiteral("Cambiame9"), QStringLiteral("Cambiame9"),
         nueva("Debe ser distinta de la temporal")},
        {"no temporary",
         QString(),
         QStringLiteral("abcdefg1"),
         {.temporal = QStringLiteral("Escribe la que te dieron")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(validarCambioDeContrasena(c.temporal, c.nueva, c.nueva), c.errores);
    }
    // A single trailing blank in the repetition is enough to differ, because the two texts are
    // compared as they stand.
    EXPECT_EQ(validarCambioDeContrasena(kTemporal, kNueva, kNueva + QLatin1Char(' ')).repetir,
              QStringLiteral("No coinciden"));
}

class CambioObligatorioTest : public ConSesion<MemorySecureStorage> {
protected:
    CambioObligatorioTest() { AppTheme::light().apply(*qApp); }

    // Signed in with a temporary password, the screen open.
    void abrir() {
        const QString email = correo();
        // The flag sits beside the token and the user at the top level of the login answer.
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u1").toStdString() +
                                      R"(","mustChangePassword":true,"user":)" +
                                      con_sesion::usuarioJson("u1", email, "owner") + "}"});
        ASSERT_TRUE(entrar(email, kTemporal));
        // Checks the starting point: without the flag in the session, the later checks that it
        // stays or goes would mean nothing.
        ASSERT_TRUE(auth.session()->mustChangePassword);
        // Built only after signing in, because its explanation names the email of the signed-in
        // user.
        pantalla = std::make_unique<CambioObligatorioScreen>(auth, usuarios);
        showWidget(pantalla.get());
    }

    template <class T = QWidget>
    T* clave(const char* nombre) {
        return requerido<T>(pantalla.get(), nombre);
    }

    void escribir(const char* nombre, const QString& texto) {
        escribirEn(clave<QLineEdit>(nombre), texto);
    }

    // Writing does not validate anything, so the three fields can be filled in any order before
    // guardar().
    void llenar(const QString& temporal, const QString& nueva, const QString& repetir) {
        escribir("cambio-temporal", temporal);
        escribir("cambio-nueva", nueva);
        escribir("cambio-repetir", repetir);
    }

    // Sends mouse events to the button, so a disabled one would not react.
    void guardar() { QTest::mouseClick(clave<QPushButton>("cambio-guardar"), Qt::LeftButton); }

    // The message under a field, or none when its line is hidden.
    std::optional<QString> mensaje(const char* campo) {
        // The line's name is derived from the field's: "cambio-nueva" gives "cambio-nueva-error".
        // The temporary string lives until the end of the full expression, so its c_str() holds
        // during the call.
        auto* linea = clave<QLabel>((std::string(campo) + "-error").c_str());
        return linea->isVisible() ? std::optional<QString>(linea->text()) : std::nullopt;
    }

    // The box stays in the tree while there is no error, so its visibility decides, not its
    // existence.
    std::optional<QString> cajaDeError() {
        auto* caja = clave<CajaDeError>("cambio-error");
        return caja->isVisible() ? std::optional<QString>(caja->texto()) : std::nullopt;
    }

    // Counts since the last limpiar(), whatever the method. Zero after guardar() means that the
    // form stopped the attempt itself.
    int cambiosPedidos() const {
        int n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.path == kCambio;
        }
        return n;
    }

    // Each member refers to the one before it, and the screen refers to the provider and the
    // session, so this order must be kept for both construction and destruction.
    UserRemoteDataSource remotoDeCuentas{e.api};
    UserRepositoryImpl cuentas{remotoDeCuentas};
    UserProvider usuarios{cuentas, e.reloj};
    std::unique_ptr<CambioObligatorioScreen> pantalla;
};

TEST_F(CambioObligatorioTest, ValidatesOnlyOnTheButtonAndTheEyeShowsOnlyTheTemporary) {
    abrir();
    EXPECT_EQ(pantalla->focusWidget(), clave("cambio-temporal"));
    EXPECT_TRUE(clave<QLabel>("cambio-explicacion")
                    ->text()
                    .startsWith(QStringLiteral("La contraseña de ") + auth.user()->email +
                                QStringLiteral(" es temporal")));
    // "abc" would already break the length rule, so the absence of messages shows that typing
    // alone does not validate.
    escribir("cambio-nueva", QStringLiteral("abc"));
    for (const char* campo : {"cambio-temporal", "cambio-nueva", "cambio-repetir"}) {
        EXPECT_EQ(mensaje(campo), std::nullopt) << campo;
    }

    // All three fields are judged at one click: the temporary one is empty, "abc" has three
    // characters, and the empty repetition differs from "abc".
    guardar();
    EXPECT_EQ(mensaje("cambio-temporal"), QStringLiteral("Escribe la que te dieron"));
    EXPECT_EQ(mensaje("cambio-nueva"), QStringLiteral("Mínimo 8 caracteres"));
    EXPECT_EQ(mensaje("cambio-repetir"), QStringLiteral("No coinciden"));
    EXPECT_EQ(cambiosPedidos(), 0);

    // The eye is a QAction inside the field, not a widget, so it is looked up by that type and
    // triggered rather than clicked.
    auto* ojo = findByName<QAction>(pantalla.get(), QStringLiteral("cambio-ver-temporal"));
    ASSERT_NE(ojo, nullptr);
    ojo->trigger();
    EXPECT_EQ(clave<QLineEdit>("cambio-temporal")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(clave<QLineEdit>("cambio-nueva")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(clave<QLineEdit>("cambio-repetir")->echoMode(), QLineEdit::Password);
    ojo->trigger();
    EXPECT_EQ(clave<QLineEdit>("cambio-temporal")->echoMode(), QLineEdit::Password);
}

TEST_F(CambioObligatorioTest, ARefusalShowsTheServersTextWhileTheFieldsKeepTheirContent) {
    abrir();
    struct Caso {
        const char* nombre;
        int status;
        std::string cuerpo;
        QString caja;
    };
    // In the second row the errors object wins over the general message, and the first entry as
    // written wins within it. Alphabetical order would have put currentPassword first and shown
    // "Otra." instead.
    const Caso casos[] = {
        {"message", 400, R"({"message":"La contraseña actual no es correcta."})",
         QStringLiteral("La contraseña actual no es correcta.")},
        {"first field error", 422,
         R"({"message":"Revisa los campos.","errors":{"newPassword":"Es demasiado común.",)"
         R"("currentPassword":"Otra."}})",
         QStringLiteral("Es demasiado común.")},
    };
    // Filled once, before the loop: the second attempt works only because the first refusal left
    // the fields untouched.
    llenar(kTemporal, kNueva, kNueva);
    auto* boton = clave<QPushButton>("cambio-guardar");
    auto* salir = clave<QPushButton>("cambio-cerrar-sesion");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The delay of 300 ms holds the attempt open long enough to see the busy text and the
        // disabled buttons.
        e.server.on("POST", kCambio,
                    Respuesta{.status = c.status, .body = c.cuerpo, .delay = 300ms});
        guardar();
        ASSERT_TRUE(hasta([&] { return boton->text() == QStringLiteral("Guardando…"); }));
        EXPECT_FALSE(boton->isEnabled());
        EXPECT_FALSE(salir->isEnabled());
        // This counts most in the second round, where the box was still showing the first refusal
        // when the button was clicked.
        EXPECT_EQ(cajaDeError(), std::nullopt) << "cleared when the attempt starts";

        // The box getting its text marks the end of the attempt; the buttons are checked only
        // after it.
        ASSERT_TRUE(hasta([&] { return cajaDeError().has_value(); }));
        EXPECT_EQ(cajaDeError(), c.caja);
        EXPECT_EQ(boton->text(), QStringLiteral("Cambiar y entrar"));
        EXPECT_TRUE(boton->isEnabled());
        EXPECT_TRUE(salir->isEnabled());
        EXPECT_EQ(clave<QLineEdit>("cambio-temporal")->text(), kTemporal);
        EXPECT_EQ(clave<QLineEdit>("cambio-repetir")->text(), kNueva);
        // A refused change leaves the obligation in the session.
        EXPECT_TRUE(auth.session()->mustChangePassword);
    }
}

TEST_F(CambioObligatorioTest, SuccessClearsTheObligationWithTheNewTokenOrTheCurrentOne) {
    struct Caso {
        const char* nombre;
        std::string cuerpo;
        QString token;
    };
    // Only a token at the top level is taken. The first row hides one under "data", which must be
    // ignored, so the session keeps the jwt("u1") it signed in with.
    const Caso casos[] = {
        {"no token in the answer", R"({"ok":true,"data":{"token":"no-es-este"}})", jwt("u1")},
        {"a new token", R"({"token":"token-nuevo"})", QStringLiteral("token-nuevo")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        abrir();
        // Drops the sign-in requests of this round and the change of the previous one, so the
        // count of exactly one below is meaningful.
        e.server.limpiar();
        e.server.on("POST", kCambio, Respuesta{.body = c.cuerpo});
        llenar(kTemporal, kNueva, kNueva);
        guardar();
        ASSERT_TRUE(hasta([&] { return !auth.session()->mustChangePassword; }));
        EXPECT_EQ(auth.session()->token, c.token);
        // The session in memory and the secure storage must hold the same token, whether it was
        // replaced or kept.
        EXPECT_EQ(e.guardado(SecureTokenStorage::kAccessToken), c.token);
        ASSERT_EQ(cambiosPedidos(), 1);
        // Picks the change out of the log by its path, since other requests may be there too.
        // Parsing both sides makes spacing irrelevant.
        for (const Peticion& p : e.server.peticiones()) {
            if (p.path == kCambio) {
                EXPECT_EQ(
                    Json::parse(p.body),
                    Json::parse(R"({"currentPassword":"Temporal1","newPassword":"Nueva2025x"})"));
            }
        }
        ASSERT_TRUE(hasta([&] { return AppSnackHost::of(pantalla.get())->current() != nullptr; }));
        EXPECT_EQ(AppSnackHost::of(pantalla.get())->current()->message(),
                  QStringLiteral("Contraseña actualizada"));
        EXPECT_EQ(cajaDeError(), std::nullopt);
        // The screen refers to the session, so it goes before the logout. Signing out lets the
        // next round start from a fresh login with the flag set.
        pantalla.reset();
        esperar(auth.logout());
    }
}

TEST_F(CambioObligatorioTest, SigningOutIsTheOtherWayOut) {
    abrir();
    QTest::mouseClick(clave<QPushButton>("cambio-cerrar-sesion"), Qt::LeftButton);
    // The status is waited for, because the sign-out does not have to finish within the click.
    EXPECT_TRUE(hasta([&] { return auth.status() == AuthStatus::unauthenticated; }));
}

TEST_F(CambioObligatorioTest, Screenshot) {
    abrir();
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    // Runs the event loop for a moment so that pending layout and painting are done before the
    // grab.
    QTest::qWait(50);
    const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/cambio-obligatorio.png");
    EXPECT_TRUE(pantalla->grab().save(ruta)) << ruta.toStdString();
    std::cout << "captura: " << ruta.toStdString() << '\n';
}

}  // namespace
