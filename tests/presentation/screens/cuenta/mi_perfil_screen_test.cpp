// The own account screen inside the whole panel, against the loopback server: the password
// change, closing the other sessions, the offline entry switch and signing out, with the
// offline copy erased or kept (on disk and in a real keyring); its layout and the settings' at
// every width over the demo server's sample data.
#include "presentation/screens/cuenta/mi_perfil_screen.h"

#include "core/config/app_config.h"
#include "core/di/app_dependencies.h"
#include "core/huella/entrada_sin_conexion.h"
#include "core/offline/claves_seguras.h"
#include "core/storage/guarda_segura.h"
#include "core/theme/app_theme.h"
#include "marvessa_app.h"
#include "presentation/router/app_router.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/pila_de_paginas.h"

#include "entorno.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "fake_server.h"
#include "llavero.h"
#include "memory_secure_storage.h"
#include "panel_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// The same constants set the server's answer and pick out the recorded requests, so the counts
// below refer to the route that was answered.
constexpr const char* kCambio = "/api/admin/auth/change-password";
constexpr const char* kCerrarTodas = "/api/admin/auth/cerrar-sesiones";

// The in-memory store behind a lock: the panel calls it from its workers while the test reads.
class MemoriaConCerrojo final : public SecureStorage {
public:
    // The lock is held until the answer has been built, and the answer is returned by value, so
    // the caller shares nothing with the store.
    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override {
        const std::lock_guard cerrojo(m_);
        return s_.read(key);
    }
    SecureStorageResult write(const QString& key, const QString& value) override {
        const std::lock_guard cerrojo(m_);
        return s_.write(key, value);
    }
    SecureStorageResult remove(const QString& key) override {
        const std::lock_guard cerrojo(m_);
        return s_.remove(key);
    }
    // The list is a copy taken under the lock; names written afterwards are not in it.
    SecureStorageAnswer<QStringList> keys() override {
        const std::lock_guard cerrojo(m_);
        return s_.keys();
    }

private:
    // Guards `s_`, which is reached through the four methods above. The mutex is not recursive, so
    // none of them may call another.
    std::mutex m_;
    MemorySecureStorage s_;
};

// The desktop's keyring for the offline entries and copy keys; the session tokens, whose names
// every test process shares, stay in memory.
class LlaveroConTokensEnMemoria final : public SecureStorage {
public:
    // Read, write and remove must all choose the store in the same way. If one differed, a token
    // written to memory would be looked for in the keyring, or one would be left behind in it.
    SecureStorageAnswer<std::optional<QString>> read(const QString& key) override {
        return esToken(key) ? tokens_.read(key) : real_.read(key);
    }
    SecureStorageResult write(const QString& key, const QString& value) override {
        return esToken(key) ? tokens_.write(key, value) : real_.write(key, value);
    }
    SecureStorageResult remove(const QString& key) override {
        return esToken(key) ? tokens_.remove(key) : real_.remove(key);
    }
    // Lists the keyring alone: session tokens do not appear here although `read` finds them.
    SecureStorageAnswer<QStringList> keys() override { return real_.keys(); }

private:
    static bool esToken(const QString& key) { return key.startsWith(u"auth."); }
    SecretServiceStorage real_;
    // The locked version, because the panel's workers also read and write tokens.
    MemoriaConCerrojo tokens_;
};

// Every sample answer of the demo server, under the path its file stands for.
void servirMuestras(FakeServer& servidor) {
    const QDir raiz(QStringLiteral(MARVESSA_DATOS_DEMO));
    QDirIterator archivos(raiz.path(), {QStringLiteral("*.json")}, QDir::Files,
                          QDirIterator::Subdirectories);
    while (archivos.hasNext()) {
        const QString archivo = archivos.next();
        // The path relative to the root becomes the route: api/admin/faqs.json is served as
        // /api/admin/faqs, once the five characters of the extension are cut off.
        QString ruta = QLatin1Char('/') + raiz.relativeFilePath(archivo);
        ruta.chop(int(qstrlen(".json")));
        QFile f(archivo);
        // A failed ASSERT leaves this helper, not the test that called it; the samples not yet
        // read would simply be missing.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << archivo.toStdString();
        servidor.on("GET", ruta.toStdString(), Respuesta{.body = f.readAll().toStdString()});
    }
}

// The visible labels under `raiz` that read `texto`.
int rotulosQueDicen(const QWidget* raiz, const QString& texto) {
    // Hidden labels are left out, since a page can keep a title that is not on show. The text has
    // to match in full, so a longer sentence containing the title does not count.
    int n = 0;
    for (const QLabel* l : raiz->findChildren<QLabel*>()) {
        n += l->isVisible() && l->text() == texto ? 1 : 0;
    }
    return n;
}

// The name is fixed, and the header test expects it; id, email and role are what tell the accounts
// apart. The result is JSON text, ready to be placed inside a larger body.
std::string usuario(const std::string& id, const QString& email, const std::string& rol) {
    return Json{{"id", id},
                {"name", "Ana Pérez"},
                {"email", email.toStdString()},
                {"role", rol},
                {"perfil", "general"}}
        .dump();
}

// Runs the whole panel against a server of its own, with the secure store as the template's
// parameter: memory for most tests, the desktop's keyring where what remains on the device
// matters. A test calls `cuenta` to teach the server an account, `entrar` to sign in and
// `abrirPerfil` to reach the page, in that order. The checks then read the store, the folder and
// the recorded requests directly.
template <class Almacen>
class PerfilTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::light().apply(*qApp);
        // The panel's own preferences (the offline entry switch) need a name to be kept under;
        // test mode keeps them out of the developer's.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("marvessa-pruebas"));
        QCoreApplication::setApplicationName(QStringLiteral("perfil"));
        app = panelDePrueba(servidor, carpeta, llavero);
        // The panel starts on its own and needs a moment to settle as signed out; the tests sign
        // in from that state.
        ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    }

    void TearDown() override {
        // The panel goes first, because its workers could still write to the store while the
        // entries are being removed.
        app.reset();
        for (const auto& [email, sub] : cuentas_) {
            // In the real keyring these would outlive the process. Removing them here also covers
            // a test that stopped halfway.
            llavero.remove(GuardaSegura::nombre(EntradaSinConexion::normalizar(email)));
            llavero.remove(ClavesSeguras::nombre(QStringLiteral("t1_") + sub));
        }
        // AppConfig is static and outlives the test, so it is loaded again from an ini file that
        // no test writes.
        AppConfig::cargarServidorGuardado(vacias);
    }

    // A new account the server signs in with this role.
    std::pair<QString, QString> cuenta(const std::string& rol = "owner") {
        // The email names the offline entry and the subject names the copy and its key. Both are
        // unique, so accounts do not meet in a keyring that other runs share.
        const QString email = unico(QStringLiteral("ana@ejemplo.ec"));
        const QString sub = sujetoUnico();
        cuentas_.push_back({email, sub});
        const std::string u = usuario(sub.toStdString(), email, rol);
        // The pieces join into {"token":"...","user":{...}}. The token's subject is the user's id,
        // and the same user is given for auth/me. A later call replaces these answers, so the
        // server knows one account at a time.
        servidor.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt(sub.toStdString()).toStdString() +
                                      R"(","user":)" + u + "}"});
        servidor.on("GET", "/api/admin/auth/me", Respuesta{.body = R"({"user":)" + u + "}"});
        return {email, sub};
    }

    // The server answers whatever password arrives, so the result depends on the last call to
    // `cuenta`.
    bool entrar(const QString& email) {
        return esperar(app->auth().login(QString(), email, QStringLiteral("secreta1"), true));
    }

    // The own account page of the view that stands once the sign-in rebuilt it.
    MiPerfilScreen* abrirPerfil() {
        // Stays null if the page does not appear in time; the failed EXPECT is recorded and the
        // caller gets the null.
        MiPerfilScreen* perfil = nullptr;
        EXPECT_TRUE(waitFor([&] {
            // Asked for again on each pass: the sign-in replaces the view, so a pointer kept from
            // an earlier pass could be to one already destroyed.
            AppView* vista = app->vista();
            if (!vista || vista->router().ubicacion() == u"/login") {
                return false;
            }
            perfil = qobject_cast<MiPerfilScreen*>(vista->pagina());
            // Navigates when the route is still another one. Once it is /perfil the loop just
            // waits for the page, instead of asking for it again on every pass.
            if (!perfil && vista->router().ubicacion() != u"/perfil") {
                vista->router().go(QStringLiteral("/perfil"));
            }
            return perfil != nullptr;
        }));
        return perfil;
    }

    template <class T = QWidget>
    T* esperarClave(const char* clave) {
        return esperarVisible<T>(app.get(), clave);
    }

    // Waits for the button to show before clicking, so it can follow an action that opens a
    // dialog. If the button does not appear, the ASSERT leaves this helper and the test goes on
    // with a recorded failure.
    void pulsar(const char* clave) {
        auto* boton = esperarClave<QAbstractButton>(clave);
        ASSERT_TRUE(boton);
        boton->click();
    }

    // The requests to `ruta` (the preload reads many others meanwhile).
    std::vector<Peticion> peticionesA(const char* ruta) const {
        // Copies the requests recorded so far. After `servidor.limpiar()` the count starts from
        // zero, which is how the tests prove that nothing was sent.
        std::vector<Peticion> de;
        for (const Peticion& p : servidor.peticiones()) {
            if (p.path == ruta) {
                de.push_back(p);
            }
        }
        return de;
    }

    QString snack() const {
        // There may be no bar at all; that reads as an empty text, so polling it is fine.
        AppSnackBar* bar = AppSnackHost::of(app.get())->current();
        return bar ? bar->message() : QString();
    }

    bool esperarSnack(const QString& texto) {
        return waitFor([&] { return snack() == texto; });
    }

    // Looks in the store itself, under the name the panel uses, so the email has to be normalised
    // in the same way first.
    bool hayEntrada(const QString& email) {
        return llavero.read(GuardaSegura::nombre(EntradaSinConexion::normalizar(email)))
            .value.has_value();
    }
    bool hayClave(const QString& sub) {
        return llavero.read(ClavesSeguras::nombre(QStringLiteral("t1_") + sub)).value.has_value();
    }
    // The copy's file has the same stem as the name of its key: for the subject S, t1_S.db in the
    // folder sin-conexion.
    bool hayArchivo(const QString& sub) {
        return QFile::exists(carpeta.path() + QStringLiteral("/sin-conexion/t1_") + sub +
                             QStringLiteral(".db"));
    }
    // Signed in, with the entry and the copy of this device written.
    void entrarConCopia(const QString& email, const QString& sub) {
        // Call it after `cuenta`. Being void, it can use ASSERT, but a failure returns to the test
        // without ending it.
        ASSERT_TRUE(entrar(email));
        // A read of the session keeps its answer in the copy.
        servidor.on("GET", "/api/admin/faqs", Respuesta{.body = R"({"data":[]})"});
        // The answer itself is not used; the request is made so that there is something to write
        // in the copy.
        esperar(app->dependencies().api.get(QStringLiteral("/api/admin/faqs")));
        // The entry, the key and the file are written after the calls have returned, so all three
        // are awaited together. A test that erased them sooner could find them written again
        // later.
        ASSERT_TRUE(
            waitFor([&] { return hayEntrada(email) && hayClave(sub) && hayArchivo(sub); }, 10000));
    }

    void captura(QWidget* w, const char* nombre) { en_pantalla::capturar(w, nombre); }

    FakeServer servidor;
    QTemporaryDir carpeta;
    // Built from `carpeta`, so it must stay declared after it: members are initialised in order of
    // declaration.
    QSettings vacias{carpeta.filePath(QStringLiteral("vacias.ini")), QSettings::IniFormat};
    Almacen llavero;
    // Declared after the server, the folder and the store it works with, so even without TearDown
    // it would be destroyed before them.
    std::unique_ptr<MarvessaApp> app;

private:
    // Every account made, for TearDown to clear; a single test can make more than one.
    std::vector<std::pair<QString, QString>> cuentas_;
};

using PerfilEnMemoria = PerfilTest<MemoriaConCerrojo>;
using PerfilConLlavero = PerfilTest<LlaveroConTokensEnMemoria>;

// A table over the pure check, with no panel. Each case compares the whole set of errors, so an
// extra message on another field fails as well. In this form the field `temporal` carries the
// error of the current password.
TEST(TextosDelCambioPropio, TheRulesOfTheOwnChangeSpeakOfTheCurrentPassword) {
    struct Caso {
        const char* nombre;
        QString actual;
        QString nueva;
        QString repetir;
        ErroresDelCambio errores;
    };
    // Seven letters and a digit: exactly the minimum of eight characters, so the valid case also
    // tests the limit.
    const QString buena = QStringLiteral("abcdefg1");
    // "ñ1ñ1ñ1ñ" has seven characters but eleven bytes in UTF-8, so a length counted in bytes would
    // let it through. It has no letter from a to z either, yet the expected message is about
    // length: that rule comes first. "ñññññññ1" does reach eight characters and so gets as far as
    // the rule about letters.
    const Caso casos[] = {
        {"eight characters, letters and a digit", QStringLiteral("Vieja123"), buena, buena, {}},
        {"no current",
         QString(),
         buena,
         buena,
         {.temporal = QStringLiteral("Introduce tu contraseña actual")}},
        {"the current one again",
         buena,
         buena,
         buena,
         {.nueva = QStringLiteral("Debe ser distinta de la actual")}},
        {"seven characters whatever they are",
         QStringLiteral("x"),
         QStringLiteral("ñ1ñ1ñ1ñ"),
         QStringLiteral("ñ1ñ1ñ1ñ"),
         {.nueva = QStringLiteral("Mínimo 8 caracteres")}},
        {"ñ is no letter",
         QStringLiteral("x"),
         QStringLiteral("ñññññññ1"),
         QStringLiteral("ñññññññ1"),
         {.nueva = QStringLiteral("Debe contener alguna letra")}},
        {"eight letters",
         QStringLiteral("x"),
         QStringLiteral("abcdefgh"),
         QStringLiteral("abcdefgh"),
         {.nueva = QStringLiteral("Debe contener algún número")}},
        {"the repetition differs",
         QStringLiteral("x"),
         buena,
         QStringLiteral("abcdefg2"),
         {.repetir = QStringLiteral("Las contraseñas no coinciden")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(validarCambioDeContrasena(c.actual, c.nueva, c.repetir, textosDelCambioPropio()),
                  c.errores);
    }
}

TEST_F(PerfilConLlavero, SigningOutWithTheBoxTickedLeavesNothingOfThatUserAndKeepsTheOthers) {
    SALTAR_SIN_LLAVERO();
    // The preload writes the copy on its own schedule; this test is about what the sign-out
    // leaves, so only the test's own reads write it.
    app->auth().arrancarPrecarga = {};
    // The first user signs out without erasing, and what they leave on the device is the control
    // for the end of the test.
    const auto [otro, otroSub] = cuenta();
    entrarConCopia(otro, otroSub);
    esperar(app->auth().logout());
    // Without this check the final expectations about the other user could fail for a reason that
    // has nothing to do with the second sign-out.
    ASSERT_TRUE(hayEntrada(otro) && hayClave(otroSub) && hayArchivo(otroSub));

    // From here the server signs in the second account; the first one's data is now just what is
    // on the device.
    const auto [email, sub] = cuenta();
    entrarConCopia(email, sub);
    MiPerfilScreen* perfil = abrirPerfil();
    ASSERT_TRUE(perfil);
    captura(app.get(), "perfil-1280x720.png");

    pulsar("perfil-cerrar-sesion");
    auto* caja = esperarClave<QCheckBox>("salir-borrar-copia");
    ASSERT_TRUE(caja);
    // Erasing has to be chosen: left alone, a sign-out keeps the offline entry and the copy.
    EXPECT_FALSE(caja->isChecked());
    auto* texto = esperarClave<QLabel>("salir-texto");
    EXPECT_TRUE(texto->text().startsWith(u"Podrás volver a entrar"));
    caja->click();
    // Read straight after the click, without waiting: the text changes along with the box.
    EXPECT_EQ(texto->text(),
              QStringLiteral("Se borrará el token de acceso guardado en este dispositivo."));
    captura(app.get(), "perfil-salir-borrar-copia.png");
    pulsar("salir-confirmar");

    // The state changes first and the view follows, so they are awaited one after the other.
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    ASSERT_TRUE(waitFor([&] { return app->vista()->router().ubicacion() == u"/login"; }));
    // Polled, because the erasing may end after the login page is already showing.
    EXPECT_TRUE(waitFor([&] { return !hayEntrada(email) && !hayClave(sub) && !hayArchivo(sub); }));
    // Looks for whatever carries the subject in its name, so a side file left next to the .db
    // would be caught too.
    const QStringList restos = QDir(carpeta.path() + QStringLiteral("/sin-conexion"))
                                   .entryList({QStringLiteral("*") + sub + "*"});
    EXPECT_TRUE(restos.isEmpty()) << restos.join(u' ').toStdString();
    EXPECT_TRUE(hayEntrada(otro)) << "the other user's entry stays";
    EXPECT_TRUE(hayClave(otroSub)) << "and the key of their copy";
    EXPECT_TRUE(hayArchivo(otroSub)) << "and the copy itself";
}

TEST_F(PerfilEnMemoria, WithoutAnOfflineEntryTheBoxIsNotOfferedAndCancellingChangesNothing) {
    const auto [email, sub] = cuenta();
    ASSERT_TRUE(entrar(email));
    // The entry is written after the sign-in returns; turning the switch off before it exists
    // would make the next check pass for nothing.
    ASSERT_TRUE(waitFor([&] { return hayEntrada(email); }));
    abrirPerfil();
    auto* entrada = esperarClave<SwitchRow>("ajustes-entrar-sin-conexion");
    ASSERT_TRUE(entrada);
    EXPECT_TRUE(entrada->isChecked());
    // The click goes to the switch inside the row, and its effect is then looked for in the store.
    entrada->interruptor()->click();
    ASSERT_TRUE(waitFor([&] { return !hayEntrada(email); }));
    EXPECT_EQ(app->auth().entradaSinConexionActiva(), false);
    // The row is looked up by name on each pass, so the wait still holds if the page builds it
    // again.
    ASSERT_TRUE(waitFor([&] {
        auto* s = findByName<SwitchRow>(app.get(), QStringLiteral("ajustes-entrar-sin-conexion"));
        return s && !s->isChecked();
    }));

    // Forgets the requests of the sign-in, so that the check after cancelling sees just what the
    // dialog caused.
    servidor.limpiar();
    pulsar("perfil-cerrar-sesion");
    auto* texto = esperarClave<QLabel>("salir-texto");
    ASSERT_TRUE(texto);
    // With no entry to keep, the text is the one the other test sees after ticking the box: there
    // is no way back in without a connection.
    EXPECT_EQ(texto->text(),
              QStringLiteral("Se borrará el token de acceso guardado en este dispositivo."));
    EXPECT_EQ(findByName<QCheckBox>(app.get(), QStringLiteral("salir-borrar-copia")), nullptr);
    pulsar("salir-cancelar");
    ASSERT_TRUE(waitFor([&] { return !findByName(app.get(), QStringLiteral("salir-dialogo")); }));
    EXPECT_EQ(app->auth().status(), AuthStatus::authenticated);
    EXPECT_TRUE(peticionesA("/api/admin/auth/logout").empty())
        << "a cancelled sign-out sends nothing";

    // The cancelled dialog must leave the page able to open it again, and this time the sign-out
    // goes through.
    pulsar("perfil-cerrar-sesion");
    pulsar("salir-confirmar");
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
}

// One sign-in and four submissions: an invalid form, a refusal with field errors, a refusal with a
// message alone, and a success. The token is followed throughout, because it may change in the
// last one and nowhere else.
TEST_F(PerfilEnMemoria, ThePasswordChangeShowsTheServersRefusalOrTakesTheNewToken) {
    const auto [email, sub] = cuenta();
    ASSERT_TRUE(entrar(email));
    abrirPerfil();

    pulsar("perfil-cambiar-contrasena");
    auto* actual = esperarClave<QLineEdit>("contrasena-actual");
    ASSERT_TRUE(actual);
    EXPECT_TRUE(waitFor([&] { return actual->hasFocus(); }));
    auto* nueva = requerido<QLineEdit>(app.get(), "contrasena-nueva");
    auto* repetir = requerido<QLineEdit>(app.get(), "contrasena-repetir");
    auto* errorNueva = requerido<QLabel>(app.get(), "contrasena-nueva-error");
    // Eight letters pass the rules of length and letters, so the message that shows is the one
    // about the number.
    QTest::keyClicks(nueva, QStringLiteral("abcdefgh"));
    EXPECT_TRUE(errorNueva->isVisible()) << "a touched field is checked at once";
    EXPECT_EQ(errorNueva->text(), QStringLiteral("Debe contener algún número"));
    EXPECT_FALSE(requerido<QLabel>(app.get(), "contrasena-actual-error")->isVisible())
        << "an untouched field is not";
    captura(app.get(), "perfil-cambiar-contrasena.png");
    servidor.limpiar();
    pulsar("contrasena-cambiar");
    // Submitting checks every field, including the one not touched yet, whose error was hidden
    // until now.
    EXPECT_EQ(requerido<QLabel>(app.get(), "contrasena-actual-error")->text(),
              QStringLiteral("Introduce tu contraseña actual"));
    EXPECT_TRUE(peticionesA(kCambio).empty()) << "an invalid form sends nothing";

    // A wrong current password: the server's first field error.
    servidor.on(
        "POST", kCambio,
        Respuesta{.status = 422,
                  .body = R"({"message":"Revisa los campos.","errors":)"
                          R"({"currentPassword":"La contraseña actual no es correcta."}})"});
    QTest::keyClicks(actual, QStringLiteral("equivocada"));
    // This field still holds abcdefgh, so its text has to be replaced; the other two are empty and
    // can simply be typed into.
    escribirEn(nueva, QStringLiteral("Nueva2026"));
    QTest::keyClicks(repetir, QStringLiteral("Nueva2026"));
    pulsar("contrasena-cambiar");
    // The answer has both a general message and a field error; the bar must show the second, which
    // says what is wrong.
    EXPECT_TRUE(esperarSnack(QStringLiteral("La contraseña actual no es correcta.")));
    EXPECT_TRUE(AppSnackHost::of(app.get())->current()->isError());
    const std::vector<Peticion> cambios = peticionesA(kCambio);
    ASSERT_EQ(cambios.size(), 1u);
    // The body is compared whole: the repetition is checked in the form and is not sent.
    EXPECT_EQ(Json::parse(cambios.front().body),
              (Json{{"currentPassword", "equivocada"}, {"newPassword", "Nueva2026"}}));
    // Taken after a first refusal and compared after the second, to show that a refused change
    // leaves the session's token alone.
    const QString tokenAntes = app->auth().session()->token;

    // Without field errors, the message.
    servidor.on("POST", kCambio,
                Respuesta{.status = 400, .body = R"({"message":"Contraseña actual incorrecta."})"});
    pulsar("perfil-cambiar-contrasena");
    // Each attempt opens the dialog and looks up its fields again; the pointers from the first
    // attempt are not used any more.
    QTest::keyClicks(esperarClave<QLineEdit>("contrasena-actual"), QStringLiteral("otra"));
    QTest::keyClicks(requerido<QLineEdit>(app.get(), "contrasena-nueva"),
                     QStringLiteral("Nueva2026"));
    QTest::keyClicks(requerido<QLineEdit>(app.get(), "contrasena-repetir"),
                     QStringLiteral("Nueva2026"));
    pulsar("contrasena-cambiar");
    EXPECT_TRUE(esperarSnack(QStringLiteral("Contraseña actual incorrecta.")));
    EXPECT_EQ(app->auth().session()->token, tokenAntes);

    // Success: the session goes on with the token the change handed back.
    const QString tokenNuevo = jwt(sub.toStdString() + "x");
    // The answer holds a token and no user. Its subject has an added x, so it differs from the old
    // token and the comparison below proves the swap.
    servidor.on("POST", kCambio,
                Respuesta{.body = R"({"token":")" + tokenNuevo.toStdString() + R"("})"});
    // Enter in the last field is the dialog's main button.
    pulsar("perfil-cambiar-contrasena");
    QTest::keyClicks(esperarClave<QLineEdit>("contrasena-actual"), QStringLiteral("secreta1"));
    QTest::keyClicks(requerido<QLineEdit>(app.get(), "contrasena-nueva"),
                     QStringLiteral("Nueva2026"));
    auto* ultimo = requerido<QLineEdit>(app.get(), "contrasena-repetir");
    QTest::keyClicks(ultimo, QStringLiteral("Nueva2026"));
    QTest::keyClick(ultimo, Qt::Key_Return);
    EXPECT_TRUE(esperarSnack(QStringLiteral("Contraseña actualizada.")));
    EXPECT_EQ(app->auth().session()->token, tokenNuevo);
    EXPECT_EQ(app->auth().status(), AuthStatus::authenticated);
}

TEST_F(PerfilEnMemoria, TheOwnPagesKeepTheirRowsApartAtEveryWidthAndNameThemselvesOnce) {
    servirMuestras(servidor);
    // With a package version, for the settings' update card.
    app.reset();
    // The earlier panel was let go first because both use the same folder and store; a plain
    // assignment would have built the new one while the old one was still alive.
    app = panelDePrueba(servidor, carpeta, llavero, nullptr, nullptr, QStringLiteral("1.1.4+104"));
    const auto [email, sub] = cuenta();
    ASSERT_TRUE(entrar(email));
    abrirPerfil();
    struct Pagina {
        const char* ruta;
        const char* columna;
        QString titulo;
        const char* captura;
    };
    const Pagina paginas[] = {
        {"/perfil", "perfil-columna", QStringLiteral("Mi perfil"), "perfil"},
        {"/settings", "ajustes-columna", QStringLiteral("Ajustes"), "ajustes"},
    };
    // The pages share one panel, and the second is laid out after the window has been through all
    // the sizes of the first.
    for (const Pagina& p : paginas) {
        SCOPED_TRACE(p.ruta);
        app->vista()->router().go(QString::fromLatin1(p.ruta));
        ASSERT_TRUE(esperarClave<QScrollArea>(p.columna));
        // The cards other parts own fill in once their answers are in.
        ASSERT_TRUE(waitFor([&] { return !peticionesA("/api/admin/push/preferencias").empty(); }));
        // The column is found again on each pass, as the page may be rebuilt while its answers
        // arrive.
        ASSERT_TRUE(waitFor([&] {
            auto* c = app->findChild<QScrollArea*>(QString::fromLatin1(p.columna));
            return c && filasVacias(c->widget()).isEmpty();
        }));
        // From widest to narrowest, so each step forces the rows to be laid out again in less
        // room.
        for (const QSize tamano :
             {QSize(1920, 1080), QSize(1280, 720), QSize(900, 700), QSize(600, 800)}) {
            SCOPED_TRACE(tamano.width());
            app->resize(tamano);
            // Gives the event loop time to apply the new size before anything is measured.
            QTest::qWait(50);
            auto* columna = esperarClave<QScrollArea>(p.columna);
            ASSERT_TRUE(columna);
            EXPECT_EQ(filasSolapadas(app.get()).join(u'\n').toStdString(), "");
            EXPECT_EQ(filasVacias(columna->widget()).join(u'\n').toStdString(), "");
            EXPECT_EQ(rotulosQueDicen(app.get(), p.titulo), 1) << "the bar or the page names it";
            QWidget* vista = columna->viewport();
            for (const AppCard* tarjeta : columna->widget()->findChildren<AppCard*>()) {
                if (tarjeta->isVisible()) {
                    // The card's right edge in the viewport's coordinates: a card 560 wide that
                    // starts at 24 ends at 584 and fits in a viewport of 585, but not in one of
                    // 580. The viewport's width already leaves out the scroll bar.
                    EXPECT_LE(tarjeta->mapTo(vista, QPoint(tarjeta->width(), 0)).x(),
                              vista->width())
                        << tarjeta->objectName().toStdString() << ": cut by the scroll bar";
                }
            }
            // Two sizes are enough for the pictures. They are taken at the end of the scroll, and
            // the suffix -final keeps them from overwriting perfil-1280x720.png, which another
            // test saves.
            if (tamano == QSize(1280, 720) || tamano == QSize(600, 800)) {
                columna->verticalScrollBar()->setValue(columna->verticalScrollBar()->maximum());
                QCoreApplication::processEvents();
                const std::string nombre = std::string(p.captura) + "-" +
                                           std::to_string(tamano.width()) + "x" +
                                           std::to_string(tamano.height()) + "-final.png";
                captura(app.get(), nombre.c_str());
            }
        }
    }
}

// The device lock's offer that follows a sign-in holds the keyboard while it is up, and takes
// Escape first; once it has gone, the two-step page opened with the mouse takes the keyboard,
// Escape leaves it and the focus is back on the button that opened it.
TEST_F(PerfilEnMemoria, TheTwoStepPageIsNamedOnceAndEscapeLeavesIt) {
    servidor.on("GET", "/api/admin/auth/2fa",
                Respuesta{.body = R"({"data":{"activado":false,"respaldosQueQuedan":0}})"});
    const auto [email, sub] = cuenta();
    ASSERT_TRUE(entrar(email));
    MiPerfilScreen* perfil = abrirPerfil();
    ASSERT_TRUE(perfil);
    app->activateWindow();
    // Keyboard focus exists in the active window alone, so the checks on focusWidget below would
    // mean nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
    QWidget* oferta = esperarClave("oferta-del-candado");
    ASSERT_TRUE(oferta);
    // focusWidget can be null, so it is tested before isAncestorOf.
    ASSERT_TRUE(QApplication::focusWidget() && oferta->isAncestorOf(QApplication::focusWidget()));
    // The key goes to whatever has the focus, as a real one would, so this also shows that the
    // offer itself handles Escape.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !findByName(app.get(), QStringLiteral("oferta-del-candado")); }));

    auto* dosPasos = esperarClave<QPushButton>("perfil-segundo-factor");
    ASSERT_TRUE(dosPasos);
    QTest::mouseClick(dosPasos, Qt::LeftButton);
    ASSERT_TRUE(esperarClave("segundo-factor-activar"));
    // The depth counts the pages stacked over the profile: 1 with this page open and 0 once Escape
    // has left it.
    EXPECT_EQ(perfil->pila()->profundidad(), 1);
    EXPECT_EQ(rotulosQueDicen(app.get(), QStringLiteral("Verificación en dos pasos")), 1);
    // The focus may move after the page has appeared, so it is read once the pending events have
    // had time to run.
    QTest::qWait(50);
    captura(app.get(), "perfil-segundo-factor.png");
    QWidget* pagina = perfil->pila()->arriba();
    QWidget* foco = QApplication::focusWidget();
    ASSERT_TRUE(foco);
    // The focus may be on the page or on something inside it; anywhere else, Escape would not
    // reach the page.
    EXPECT_TRUE(foco == pagina || pagina->isAncestorOf(foco)) << foco->metaObject()->className();
    QTest::keyClick(foco, Qt::Key_Escape);
    EXPECT_EQ(perfil->pila()->profundidad(), 0);
    EXPECT_EQ(QApplication::focusWidget(),
              findByName(app.get(), QStringLiteral("perfil-segundo-factor")));
}

TEST_F(PerfilEnMemoria, ClosingTheOtherSessionsAsksFirstAndKeepsThisDeviceIn) {
    const auto [email, sub] = cuenta();
    ASSERT_TRUE(entrar(email));
    abrirPerfil();
    // Starts the count of requests at zero for the whole test; the final total relies on it not
    // being cleared again.
    servidor.limpiar();

    pulsar("perfil-cerrar-todas");
    pulsar("sesiones-cancelar");
    ASSERT_TRUE(
        waitFor([&] { return !findByName(app.get(), QStringLiteral("sesiones-dialogo")); }));
    EXPECT_TRUE(peticionesA(kCerrarTodas).empty()) << "a cancelled dialog sends nothing";

    // A failure of the server must show its message and leave both the session and the dialog
    // usable for another try.
    servidor.on("POST", kCerrarTodas,
                Respuesta{.status = 500, .body = R"({"message":"No se pudo ahora."})"});
    pulsar("perfil-cerrar-todas");
    pulsar("sesiones-confirmar");
    EXPECT_TRUE(esperarSnack(QStringLiteral("No se pudo ahora.")));
    EXPECT_EQ(app->auth().status(), AuthStatus::authenticated);

    servidor.on("POST", kCerrarTodas, Respuesta{.body = R"({"ok":true})"});
    pulsar("perfil-cerrar-todas");
    pulsar("sesiones-confirmar");
    EXPECT_TRUE(esperarSnack(QStringLiteral("Listo. Los demás aparatos quedaron fuera.")));
    EXPECT_EQ(app->auth().status(), AuthStatus::authenticated);
    // The button must be usable again after the work, or a second closing would need the page to
    // be reopened.
    EXPECT_TRUE(requerido<QPushButton>(app.get(), "perfil-cerrar-todas")->isEnabled());
    // One request from the failure and one from the success; the cancelled dialog adds none.
    EXPECT_EQ(peticionesA(kCerrarTodas).size(), 2u);
}

// Both roles go through the same panel, one after the other, so the second pass also shows that
// nothing of the first user's page remains.
TEST_F(PerfilEnMemoria, TheHeaderAndTheNotesFollowTheRole) {
    struct Caso {
        const char* rol;
        const char* etiqueta;
        bool plataforma;
    };
    for (const Caso& c :
         {Caso{"owner", "Propietario", false}, Caso{"superadmin", "Plataforma", true}}) {
        SCOPED_TRACE(c.rol);
        // Replaces the server's answers with a new account of this role before the sign-in.
        const auto [email, sub] = cuenta(c.rol);
        ASSERT_TRUE(entrar(email));
        abrirPerfil();
        auto* quien = esperarClave<QLabel>("perfil-quien");
        ASSERT_TRUE(quien);
        EXPECT_EQ(quien->text(), QStringLiteral("Ana Pérez · ") + QString::fromUtf8(c.etiqueta) +
                                     QStringLiteral(" · ") + email);
        const QString nota = requerido<QLabel>(app.get(), "perfil-nota-contrasena")->text();
        // The note contains the email for the platform's role and must not contain it for the
        // owner.
        EXPECT_EQ(nota.contains(email), c.plataforma) << "the rescue command names the account";
        // The card for silencing notices goes the other way round: the owner has it and the
        // platform does not.
        EXPECT_EQ(findByName(app.get(), QStringLiteral("perfil-vista:SilenciarAvisos")) != nullptr,
                  !c.plataforma);
        // Linux has no Windows Hello: the PIN switch.
        EXPECT_TRUE(findByName(app.get(), QStringLiteral("ajustes-pin")));
        EXPECT_FALSE(findByName(app.get(), QStringLiteral("ajustes-huella")));
        esperar(app->auth().logout(true));
        // The next pass signs in again, so it has to wait until this session is really over.
        ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    }
}

}  // namespace
