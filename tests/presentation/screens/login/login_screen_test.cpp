// The login screen against the loopback server, driven through its real widgets.
#include "presentation/screens/login/login_screen.h"

#include "core/huella/huella_del_sistema.h"
#include "core/huella/pin_del_aparato.h"
#include "core/theme/app_theme.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/pin_dialogos.h"

#include "con_sesion.h"
#include "vistazo.h"
#include "widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <iostream>

namespace {

using con_sesion::hasta;

// Signs in the way a person would: types into the fields, presses the buttons and reads what the
// screen then shows, while the loopback server gives scripted answers. One in-memory key store
// lies under the PIN objects, the `candado` and the screen, so a PIN stored by a test is the one
// the screen checks. Tests store entries and PINs first, then call abrir() and find widgets by
// object name through clave(). The offline tests start from sinServidorConPin(), which signs in
// for real before the server goes down. Later tests also measure contrast from pixels and save
// captures.
class LoginScreenTest : public ConSesion<MemorySecureStorage> {
protected:
    // The theme is set on the application, not on a screen, so each test starts from light
    // whatever an earlier one applied.
    LoginScreenTest() { AppTheme::light().apply(*qApp); }

    // A second call replaces the screen and destroys the one before, so widget pointers taken
    // earlier through clave() must be fetched again.
    void abrir(QSize tamano = QSize(1280, 720)) {
        pantalla = std::make_unique<LoginScreen>(auth, &candado);
        showWidget(pantalla.get(), tamano);
    }

    // Searches below the current screen only, so abrir() has to come first. T defaults to QWidget
    // for checks that need no more than visibility.
    template <class T = QWidget>
    T* clave(const char* nombre) {
        return requerido<T>(pantalla.get(), nombre);
    }

    void escribir(const char* nombre, const QString& texto) {
        escribirEn(clave<QLineEdit>(nombre), texto);
    }

    // Gives an empty string when no snack bar is up. Tests use that both to wait for a message and
    // to prove that none came.
    QString aviso() {
        AppSnackBar* barra = AppSnackHost::of(pantalla.get())->current();
        return barra ? barra->message() : QString();
    }

    // An offline entry for `email`, left by an earlier online sign-in of account "u1".
    void conEntrada(const QString& email) {
        // The entry is stored under the normalized e-mail, which is what lets an address typed
        // with blanks or capitals find it again.
        esperar(entrada.recordar(EntradaSinConexion::normalizar(email), QStringLiteral("u1"),
                                 QStringLiteral("secreta"), jwt("u1")));
    }

    // An account with an offline entry and the PIN 123456, the server down, its e-mail typed
    // and the offline button pressed; the button, or nothing when it never showed.
    QPushButton* sinServidorConPin() {
        const QString email = correo();
        // A real sign-in first: the offline entry rebuilds the session from its stored "me".
        aceptarLogin(email, "u1");
        // Must run while the server still answers; the account it signs in, "u1", is the one the
        // PIN is stored under below.
        EXPECT_TRUE(entrar(email));
        esperar(e.api.get(QStringLiteral("/api/admin/auth/me")));
        // Polled, because the entry for this e-mail need not be there yet when the request for
        // "me" returns.
        EXPECT_TRUE(hasta([&] { return llave(email).has_value(); }));
        // Signing out leaves the offline entry in place, and the tests that follow start from a
        // session that is closed.
        esperar(auth.logout());
        esperar(pin.poner(QStringLiteral("u1"), QStringLiteral("123456")));
        abrir();
        // Taken down only now, since the sign-in and the "me" request above needed it. From here
        // on a sign-in can only come from what is stored.
        e.server.bajar();
        escribir("login-correo", email);
        auto* boton = clave<QPushButton>("entrar-sin-conexion");
        // The button shows some time after the e-mail is typed, so it is polled. Callers must
        // check for the null returned when it stays hidden.
        if (!hasta([&] { return boton->isVisible(); })) {
            return nullptr;
        }
        QTest::mouseClick(boton, Qt::LeftButton);
        return boton;
    }

    // The PIN dialog, once open.
    QLineEdit* campoDelDialogo() {
        QLineEdit* campo = nullptr;
        waitFor([&] {
            // The search is repeated on each poll, because the dialog is built after the click and
            // the field does not exist at first.
            campo = pantalla->window()->findChild<QLineEdit*>(QStringLiteral("pin-entrar"));
            return campo && campo->isVisible();
        });
        return campo;
    }

    // Construction order matters from here down: each object keeps to the ones declared above it.
    // The screen comes last, so it is destroyed first, while the `candado` it points to is still
    // alive.
    MemorySecureStorage llavero;
    PinesSeguros pines{llavero};
    PinDelAparato pin{pines, 1000};
    HuellaDelSistema huella{nullptr};
    CandadoProvider candado{pin, huella, preferencias, e.reloj};
    std::unique_ptr<LoginScreen> pantalla;
};

// The button needs three things at once: an address with an @, a stored offline entry for it, and
// a way to unlock that entry, here a PIN.
TEST_F(LoginScreenTest, TheOfflineButtonNeedsAnAtAnEntryAndAMethod) {
    const QString conTodo = correo();
    const QString sinPin = correo();
    conEntrada(conTodo);
    // A second account, "u2", with an entry but no PIN. conEntrada() cannot make it, as it always
    // writes for "u1".
    esperar(entrada.recordar(EntradaSinConexion::normalizar(sinPin), QStringLiteral("u2"),
                             QStringLiteral("secreta"), jwt("u2")));
    esperar(pin.poner(QStringLiteral("u1"), QStringLiteral("123456")));
    abrir();
    auto* boton = clave<QPushButton>("entrar-sin-conexion");

    struct Caso {
        const char* nombre;
        QString texto;
        bool visible;
    };
    // The case that shows the button comes last, because the click after the loop needs it still
    // visible.
    const Caso casos[] = {
        {"no @", conTodo.section(QLatin1Char('@'), 0, 0), false},
        {"no entry", QStringLiteral("nadie@ejemplo.ec"), false},
        {"entry without a method", sinPin, false},
        {"entry with a PIN, typed with blanks and capitals",
         QStringLiteral("  ") + conTodo.toUpper() + QStringLiteral(" "), true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribir("login-correo", c.texto);
        if (c.visible) {
            ASSERT_TRUE(hasta([&] { return boton->isVisible(); }));
            EXPECT_EQ(boton->text(), QStringLiteral("Sin internet: entrar con tu PIN"));
        } else {
            // Absence cannot be polled for: the check would pass at once. The fixed wait gives a
            // late lookup time to show the button wrongly.
            QTest::qWait(150);
            EXPECT_FALSE(boton->isVisible());
        }
    }

    // With the server up it only says so: no PIN is asked, nobody signs in.
    e.server.on("GET", "/health", Respuesta{.body = "{}"});
    QTest::mouseClick(boton, Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return !aviso().isEmpty(); }));
    EXPECT_EQ(aviso(), QStringLiteral("Hay conexión: entra con tu contraseña."));
    // No PIN field may exist at all, not even a hidden one, so the lookup asks for null and not
    // for invisibility.
    EXPECT_EQ(pantalla->window()->findChild<QLineEdit*>(QStringLiteral("pin-entrar")), nullptr);
    EXPECT_NE(auth.status(), AuthStatus::authenticated);
}

// Five wrong PINs are allowed. The first four reopen the dialog with the number left; the fifth
// erases the PIN and leaves a snack bar in place of a dialog.
TEST_F(LoginScreenTest, OfflineWrongPinsCountDownInTheDialogThenThePinAndTheButtonGo) {
    QPushButton* boton = sinServidorConPin();
    ASSERT_NE(boton, nullptr);

    const QStringList esperados = {QStringLiteral("PIN incorrecto. Te quedan 4 intentos."),
                                   QStringLiteral("PIN incorrecto. Te quedan 3 intentos."),
                                   QStringLiteral("PIN incorrecto. Te quedan 2 intentos."),
                                   QStringLiteral("PIN incorrecto. Te queda 1 intento.")};
    // Round i reads the message left by round i - 1: round 0 has none, round 1 reads "Te quedan 4"
    // and round 4 reads "Te queda 1".
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QLineEdit* campo = campoDelDialogo();
        ASSERT_NE(campo, nullptr);
        if (i > 0) {
            // The label beside this dialog's field: the last dialog may not be deleted yet.
            auto* error =
                campo->parentWidget()->findChild<QLabel*>(QStringLiteral("pin-entrar-error"));
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->text(), esperados[i - 1]);
        }
        // Letters are dropped; the sixth digit sends the PIN at once.
        QTest::keyClicks(campo, QStringLiteral("9a9b9999"));
        // qWaitFor, not hasta: the closed dialog goes through a deferred delete.
        ASSERT_TRUE(waitFor([&] {
            return pantalla->window()->findChild<QLineEdit*>(QStringLiteral("pin-entrar")) != campo;
        }));
    }
    ASSERT_TRUE(hasta([&] { return !aviso().isEmpty(); }));
    EXPECT_EQ(aviso(),
              QStringLiteral("Demasiados intentos: el PIN se borró. Entra con tu contraseña."));
    // Checks the key store itself: the PIN must be gone from storage, not just refused by the
    // screen.
    EXPECT_FALSE(llavero.read(PinesSeguros::nombre(QStringLiteral("u1"))).value);
    // The offline entry may remain, but with the PIN gone no method is left to open it, so the
    // button has to hide.
    EXPECT_TRUE(hasta([&] { return !boton->isVisible(); }));
    EXPECT_NE(auth.status(), AuthStatus::authenticated);
}

TEST_F(LoginScreenTest, TheRightOfflinePinSignsInWithoutTheServer) {
    QPushButton* boton = sinServidorConPin();
    ASSERT_NE(boton, nullptr);
    QLineEdit* campo = campoDelDialogo();
    ASSERT_NE(campo, nullptr);
    QTest::keyClicks(campo, QStringLiteral("123456"));
    ASSERT_TRUE(hasta([&] { return auth.status() == AuthStatus::authenticated; }));
    // The status alone would not tell an offline session from an ordinary one.
    EXPECT_TRUE(auth.entroSinConexion());
    EXPECT_TRUE(hasta([&] {
        return aviso() ==
               QStringLiteral("Entraste sin conexión. Lo que hagas se sube cuando vuelva.");
    }));
}

TEST_F(LoginScreenTest, TheSecondFactorFieldAppearsWhenTheServerAsksAndTheSignInEnds) {
    const QString email = correo();
    const std::string sub = "u7";
    // The answers are used up in order, one for each login request: code needed, code wrong,
    // signed in. The refused form further down sends nothing and so must not consume any.
    e.server.enCola(
        "POST", "/api/admin/auth/login",
        {Respuesta{.status = 401,
                   .body = R"({"message":"Falta el código.","necesitaSegundoFactor":true})"},
         Respuesta{.status = 401,
                   .body = R"({"message":"Código incorrecto.","necesitaSegundoFactor":true})"},
         Respuesta{.body = R"({"token":")" + jwt(sub).toStdString() + R"(","user":)" +
                           con_sesion::usuarioJson(sub, email, "owner") + "}"}});
    e.server.on(
        "GET", "/api/admin/auth/me",
        Respuesta{.body = R"({"user":)" + con_sesion::usuarioJson(sub, email, "owner") + "}"});
    abrir();
    auto* codigo = clave<QLineEdit>("login-codigo");
    auto* entrar = clave<QPushButton>("login-entrar");
    EXPECT_FALSE(codigo->isVisible());
    EXPECT_EQ(entrar->text(), QStringLiteral("Entrar"));

    // Validation first: nothing reaches the server.
    escribir("login-correo", QStringLiteral("no-es-correo"));
    // Five characters, one short of the minimum of six, so both fields fail at the same press.
    escribir("login-contrasena", QStringLiteral("12345"));
    QTest::mouseClick(entrar, Qt::LeftButton);
    EXPECT_TRUE(e.server.peticiones().empty());
    auto errores = pantalla->findChildren<QLabel*>();
    QStringList visibles;
    // Error labels are known by their "rol" property and hidden ones are skipped. The list keeps
    // the order of the widget tree, so the e-mail message must come before the password one.
    for (QLabel* l : errores) {
        if (l->isVisible() && l->property("rol") == QStringLiteral("error")) {
            visibles << l->text();
        }
    }
    EXPECT_EQ(visibles, (QStringList{QStringLiteral("Formato de correo no válido"),
                                     QStringLiteral("Mínimo 6 caracteres")}));

    escribir("login-correo", QStringLiteral("  ") + email + QStringLiteral(" "));
    escribir("login-contrasena", QStringLiteral("secreta"));
    QTest::mouseClick(entrar, Qt::LeftButton);
    // Waiting for the loading flag as well makes sure the answer has been fully handled before
    // focus and texts are read and the button is pressed again.
    ASSERT_TRUE(hasta([&] { return codigo->isVisible() && !auth.isLoading(); }));
    // focusWidget() names the field that would get the focus even when the window is not active,
    // so this test does not need to activate it.
    EXPECT_EQ(pantalla->focusWidget(), codigo);
    EXPECT_EQ(entrar->text(), QStringLiteral("Verificar"));
    EXPECT_TRUE(aviso().isEmpty()) << "the server only asked for the code";
    EXPECT_FALSE(clave("login-error")->isVisible());

    QTest::keyClicks(codigo, QStringLiteral("000000"));
    QTest::mouseClick(entrar, Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return clave("login-error")->isVisible() && !auth.isLoading(); }));
    // keyClicks() adds to what is there, so the next code comes out right only if the refused one
    // was cleared.
    EXPECT_TRUE(codigo->text().isEmpty());
    EXPECT_EQ(pantalla->focusWidget(), codigo) << "the code is typed again";
    EXPECT_TRUE(aviso().isEmpty()) << "said once, in the box";

    QTest::keyClicks(codigo, QStringLiteral("123456"));
    QTest::mouseClick(entrar, Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return auth.status() == AuthStatus::authenticated; }));
    EXPECT_TRUE(hasta([&] { return aviso() == QStringLiteral("Bienvenido de nuevo 👋"); }));

    const std::vector<Peticion> peticiones = e.server.peticiones();
    std::vector<Json> cuerpos;
    // Other requests, such as the one for "me", are recorded too; only the login bodies are kept,
    // in the order they were sent.
    for (const Peticion& p : peticiones) {
        if (p.path == "/api/admin/auth/login") {
            cuerpos.push_back(Json::parse(p.body));
        }
    }
    // Three sends: password alone, wrong code, right code. A fourth would mean that the invalid
    // form had reached the server.
    ASSERT_EQ(cuerpos.size(), 3u);
    EXPECT_EQ(cuerpos[0]["email"], email.toStdString()) << "trimmed";
    // Looks for the code anywhere in the body, so the test does not depend on the name of its JSON
    // field.
    EXPECT_EQ(cuerpos[2].dump().find("123456") != std::string::npos, true);
}

// The sign-in succeeds but the server marks the password as temporary, so the usual welcome snack
// bar must stay away.
TEST_F(LoginScreenTest, NoWelcomeShowsOverTheForcedPasswordChange) {
    const QString email = correo();
    const std::string sub = "u8";
    e.server.on("POST", "/api/admin/auth/login",
                Respuesta{.body = R"({"token":")" + jwt(sub).toStdString() +
                                  R"(","mustChangePassword":true,"user":)" +
                                  con_sesion::usuarioJson(sub, email, "owner") + "}"});
    e.server.on(
        "GET", "/api/admin/auth/me",
        Respuesta{.body = R"({"user":)" + con_sesion::usuarioJson(sub, email, "owner") + "}"});
    abrir();
    escribir("login-correo", email);
    escribir("login-contrasena", QStringLiteral("temporal1"));
    QTest::mouseClick(clave<QPushButton>("login-entrar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return auth.status() == AuthStatus::authenticated; }));
    // Proves that the flag reached the session; without it, a missing welcome would say nothing
    // about the forced change. The session is tested first because it may be empty.
    ASSERT_TRUE(auth.session() && auth.session()->mustChangePassword);
    QTest::qWait(100);
    EXPECT_TRUE(aviso().isEmpty()) << aviso().toStdString();
}

TEST_F(LoginScreenTest, AWrongPasswordIsSaidOnceAndTheCursorGoesBackToIt) {
    const QString email = correo();
    e.server.on(
        "POST", "/api/admin/auth/login",
        Respuesta{.status = 401, .body = R"({"message":"Correo o contraseña incorrectos."})"});
    abrir();
    pantalla->activateWindow();
    // hasFocus() further down is true only in the active window, so the test stops here if the
    // window cannot be activated.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pantalla.get()));
    auto* contrasena = clave<QLineEdit>("login-contrasena");
    auto* entrar = clave<QPushButton>("login-entrar");

    // Refused before it leaves: the cursor goes to the first field to mend.
    escribir("login-correo", QStringLiteral("ana@"));
    escribir("login-contrasena", QStringLiteral("secreta"));
    QTest::mouseClick(entrar, Qt::LeftButton);
    EXPECT_EQ(pantalla->focusWidget(), clave<QLineEdit>("login-correo"));

    escribir("login-correo", email);
    // Return in the password field must submit like the button. The password typed above is still
    // there; only the e-mail was mended.
    QTest::keyClick(contrasena, Qt::Key_Return);
    ASSERT_TRUE(hasta([&] { return clave("login-error")->isVisible() && !auth.isLoading(); }));
    EXPECT_EQ(pantalla->focusWidget(), contrasena) << "the field to type again";
    EXPECT_TRUE(contrasena->hasFocus());
    // The whole text is selected, so the first key typed replaces the refused password.
    EXPECT_EQ(contrasena->selectedText(), QStringLiteral("secreta")) << "typing replaces it";
    QTest::qWait(50);
    EXPECT_TRUE(aviso().isEmpty()) << "said once, in the box";
    QStringList dichos;
    // Counts visible labels with this exact text across the whole screen. Exactly one may carry
    // it, so the message cannot appear both in the box and elsewhere.
    for (const QLabel* l : pantalla->findChildren<QLabel*>()) {
        if (l->isVisible() && l->text() == u"Correo o contraseña incorrectos.") {
            dichos << l->objectName();
        }
    }
    EXPECT_EQ(dichos.size(), 1);
    // Saving an image does not create folders, so the folder is made first; mkpath() also succeeds
    // when it already exists.
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/login-1280x720-fallido.png");
    EXPECT_TRUE(pantalla->grab().save(ruta)) << ruta.toStdString();
    std::cout << "captura: " << ruta.toStdString() << '\n';
}

TEST_F(LoginScreenTest, TheChannelChipsReadOnTheBrandsGradient) {
    abrir();
    QWidget* marca = clave("login-marca");
    const QImage imagen = pantalla->grab().toImage();
    const QList<ChannelChip*> chips = marca->findChildren<ChannelChip*>();
    ASSERT_EQ(chips.size(), 5);
    for (const ChannelChip* chip : chips) {
        SCOPED_TRACE(chip->name().toStdString());
        // The chip's corner is mapped to the screen, because the pixels come from a grab of the
        // whole screen and not of the chip.
        const QRect caja(chip->mapTo(pantalla.get(), QPoint(0, 0)), chip->size());
        // Inside the pill, right of the last letter; the text sits between the icon and there.
        const QColor fondo = imagen.pixelColor(caja.right() - 4, caja.center().y());
        // Cuts 30 pixels for the icon and 10 at the right edge. A chip 100 wide starting at x =
        // 200 is searched from 230 to 289, and its background is sampled at 295.
        const QRect texto = caja.adjusted(30, 0, -10, 0);
        EXPECT_GE(mayorContraste(imagen, texto, fondo), 4.5);
    }
}

// The white words of the brand panel against every point of the panel's own painting behind
// them (the gradient, its circles and its shade, drawn without the words), in both brightnesses
// and at two window sizes.
TEST_F(LoginScreenTest, TheBrandWordsReadOnEveryPointOfTheGradientBehindThem) {
    for (const AppTheme* tema : {&AppTheme::light(), &AppTheme::dark()}) {
        SCOPED_TRACE(tema->brightness == Brightness::light ? "light" : "dark");
        tema->apply(*qApp);
        for (const QSize tamano : {QSize(1280, 720), QSize(1920, 1080)}) {
            SCOPED_TRACE(tamano.width());
            // Each size and theme gets a new screen, which is why the panel and its labels are
            // looked up inside the loop.
            abrir(tamano);
            QWidget* marca = clave("login-marca");
            QImage fondo(marca->size(), QImage::Format_RGB32);
            // Leaving out DrawChildren keeps the labels out of the image, so their own white
            // pixels are never taken for background.
            marca->render(&fondo, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            for (const char* nombre : {"login-lema", "login-presentacion"}) {
                SCOPED_TRACE(nombre);
                auto* texto = clave<QLabel>(nombre);
                // The colour comes from the palette and not from pixels, where smoothed letter
                // edges would blend with the background.
                const QColor color = texto->palette().color(texto->foregroundRole());
                const QRect caja(texto->mapTo(marca, QPoint(0, 0)), texto->size());
                // Reading a pixel outside the image gives no valid colour, so a label that sticks
                // out of the panel ends the test here.
                ASSERT_TRUE(fondo.rect().contains(caja));
                // 21 is the ratio of black on white, the top of the usual contrast scale, so the
                // loop can only bring it down to the worst pixel.
                double menor = 21.0;
                // bottom() and right() are the last pixels inside a QRect, hence <= in both loops.
                for (int y = caja.top(); y <= caja.bottom(); ++y) {
                    for (int x = caja.left(); x <= caja.right(); ++x) {
                        menor = std::min(menor, contraste(color, fondo.pixelColor(x, y)));
                    }
                }
                EXPECT_GE(menor, 4.5) << "text " << color.name().toStdString();
            }
        }
    }
    // The dark theme would otherwise stay on the application after this test.
    AppTheme::light().apply(*qApp);
}

TEST_F(LoginScreenTest, ScreenshotsAtDesktopAndPhoneSizes) {
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    for (const QSize tamano : {QSize(1280, 720), QSize(600, 800)}) {
        abrir(tamano);
        // The brand panel needs a window at least 1100 wide: shown at 1280, hidden at 600.
        EXPECT_EQ(clave("login-marca")->isVisible(), tamano.width() >= 1100);
        QTest::qWait(50);
        // Gives names such as login-1280x720.png, one for each size, so the captures do not
        // overwrite each other.
        const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/login-%1x%2.png")
                                 .arg(tamano.width())
                                 .arg(tamano.height());
        EXPECT_TRUE(pantalla->grab().save(ruta)) << ruta.toStdString();
        std::cout << "captura: " << ruta.toStdString() << '\n';
    }
}

}  // namespace
