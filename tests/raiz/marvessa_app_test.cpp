// The root view over the real services, against the loopback server: scopes keyed by the
// session, one session sync per turn of the event loop, pages following the router.
#include "marvessa_app.h"

#include "core/config/app_config.h"
#include "core/di/app_dependencies.h"
#include "presentation/providers/cita_provider.h"
#include "presentation/providers/claves_de_sesion.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/providers/espera_provider.h"
#include "presentation/providers/status_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/faqs/faq_form_screen.h"
#include "presentation/screens/faqs/knowledge_screen.h"
#include "presentation/screens/login/login_screen.h"
#include "presentation/screens/login/splash_screen.h"
#include "presentation/screens/productos/productos_screen.h"
#include "presentation/screens/settings/menu_screen.h"
#include "presentation/screens/shell/dashboard_shell.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/esperar_dialogo.h"
#include "presentation/widgets/pagina_completa.h"

#include "entorno.h"
#include "esperar.h"
#include "fake_server.h"
#include "memory_secure_storage.h"
#include "panel_de_prueba.h"
#include "widgets.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds the user object that both the sign-in and the own-account answers carry. Only the id, the
// role and the profile vary; the name and the email stay fixed because no test here tells users
// apart by them.
std::string usuario(const std::string& id, const std::string& rol, const std::string& perfil) {
    return Json{
        {"id", id}, {"name", "Ana"}, {"email", "ana@ejemplo.ec"}, {"role", rol}, {"perfil", perfil}}
        .dump();
}

// Every test gets a fresh loopback server, folder and in-memory keychain with one panel over them.
// A test can drop the panel and build another over the same three, which is how a restart of the
// program is played.
class MarvessaAppTest : public ::testing::Test {
protected:
    void SetUp() override { app = panelDePrueba(servidor, carpeta, llavero); }

    // The panel goes first, so nothing is still using the server address when it changes. The
    // address is held statically and would leak into the next test; loading it from settings with
    // no saved entry puts the built-in one back.
    void TearDown() override {
        app.reset();
        AppConfig::cargarServidorGuardado(vacias);
    }

    // Only prepares the answers; entrar() does the signing in. The token is made from the same sub
    // that the user object has as its id, so the session's keys and the user agree. Calling it
    // again for another user replaces the previous answers.
    void aceptarLogin(const std::string& sub, const std::string& rol,
                      const std::string& perfil = "general", bool cambiar = false) {
        const std::string u = usuario(sub, rol, perfil);
        // The body is spliced from raw strings around the token. For "u1" with the defaults it
        // reads {"token":"...","mustChangePassword":false,"user":{...}}, with the user object
        // inserted as it is, unquoted.
        servidor.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt(sub).toStdString() +
                                      R"(","mustChangePassword":)" + (cambiar ? "true" : "false") +
                                      R"(,"user":)" + u + "}"});
        // A refresh of the user reads this path, so it has to tell the same story as the sign-in:
        // a different user here would change the session after the fact.
        servidor.on("GET", "/api/admin/auth/me", Respuesta{.body = R"({"user":)" + u + "}"});
    }

    // Returns once the sign-in call has finished, which is before the view for the new session is
    // necessarily in place; callers wait for the view or the location on their own. The
    // credentials don't matter, as the server answers by path.
    bool entrar() {
        return esperar(app->auth().login(QString(), QStringLiteral("ana@ejemplo.ec"),
                                         QStringLiteral("secreta"), true));
    }

    // Asks the current view each time, because a change of session replaces the view together with
    // its router. A router kept from before a sign-in would report the wrong place or be gone.
    QString ubicacion() const { return app->vista()->router().ubicacion(); }

    FakeServer servidor;
    QTemporaryDir carpeta;
    // Nothing writes to this file, so loading from it means "no saved address". It takes its path
    // from carpeta, which must therefore be declared above it.
    QSettings vacias{carpeta.filePath(QStringLiteral("vacias.ini")), QSettings::IniFormat};
    // Lives outside the panel, so what one panel stores here is found by the next one in the same
    // test.
    MemorySecureStorage llavero;
    // Declared last so that it is destroyed before the server, the folder and the keychain it
    // works over, even if TearDown did not reset it.
    std::unique_ptr<MarvessaApp> app;
};

TEST(AppConfigTest, TheSavedAddressOrTheBuiltInOne) {
    QTemporaryDir carpeta;
    struct Caso {
        const char* nombre;
        // nullopt leaves the entry unwritten, while a present value is written even when it is
        // empty: two different states of the file that must give the same address.
        std::optional<QString> guardado;
        QString esperado;
    };
    const QString porDefecto = QString::fromLatin1(AppConfig::kServidorPorDefecto);
    const Caso casos[] = {
        {"nada guardado", std::nullopt, porDefecto},
        {"vacía cuenta como nada", QString(), porDefecto},
        {"la guardada", QStringLiteral("http://127.0.0.1:8080"),
         QStringLiteral("http://127.0.0.1:8080")},
    };
    for (const Caso& caso : casos) {
        // One file per case, named after it, so a value saved by one case cannot be read by
        // another.
        QSettings preferencias(carpeta.filePath(QString::fromLatin1(caso.nombre) + ".ini"),
                               QSettings::IniFormat);
        if (caso.guardado) {
            preferencias.setValue(QString::fromLatin1(AppConfig::kClave), *caso.guardado);
        }
        AppConfig::cargarServidorGuardado(preferencias);
        EXPECT_EQ(AppConfig::apiBaseUrl(), caso.esperado) << caso.nombre;
    }
    QSettings rotas(carpeta.filePath(QStringLiteral("no-existe/")), QSettings::IniFormat);
    AppConfig::cargarServidorGuardado(rotas);
    EXPECT_EQ(AppConfig::apiBaseUrl(), porDefecto);
}

TEST_F(MarvessaAppTest, TheSplashThenTheLoginThenTheRolesHomeAndBackToTheLogin) {
    // No stored session: the check ends signed out and the router shows the login screen.
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/login"); }));
    EXPECT_NE(qobject_cast<LoginScreen*>(app->vista()->pagina()), nullptr);
    // With nobody signed in the key still fills each position after the server's address, with
    // false, null or the closing word. Signing in alters it, and that difference is what makes the
    // panel build a new view.
    EXPECT_EQ(
        claveDeNegocio(app->auth(), AppConfig::apiBaseUrl()),
        servidor.baseUrl().toString() + QStringLiteral(":false:null:null:false:false:cuenta"));

    aceptarLogin("u1", "owner");
    // Set up before signing in, since the new view may be announced while entrar() is still
    // running the event loop; a later spy would miss it and the wait would time out.
    QSignalSpy vistas(app.get(), &MarvessaApp::vistaNueva);
    ASSERT_TRUE(entrar());
    // The business key changed: a new view with its own router lands on the role's home.
    ASSERT_TRUE(waitFor([&] { return vistas.count() >= 1; }));
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/dashboard"); }));
    EXPECT_NE(qobject_cast<DashboardScreen*>(app->vista()->pagina()), nullptr);
    // Inside the frame, which stays while its pages change.
    QPointer<DashboardShell> marco = app->vista()->marco();
    ASSERT_TRUE(marco);
    EXPECT_TRUE(marco->isAncestorOf(app->vista()->pagina()));
    app->vista()->router().go(QStringLiteral("/faqs"));
    ASSERT_TRUE(
        waitFor([&] { return qobject_cast<KnowledgeScreen*>(app->vista()->pagina()) != nullptr; }));
    // The frame is held by a QPointer, so if it had been destroyed and rebuilt this would compare
    // the new frame with null and fail, rather than match a reused address by chance.
    EXPECT_EQ(app->vista()->marco(), marco.data());
    EXPECT_TRUE(marco->isAncestorOf(app->vista()->pagina()));
    EXPECT_TRUE(app->vista()->pagina()->isVisible());
    auto* conocimiento = qobject_cast<KnowledgeScreen*>(app->vista()->pagina());
    // Its products tab holds the product list in its place, outside shop mode.
    conocimiento->barra()->setCurrentIndex(1);
    // contenido() is asked for after the tab change, since each tab puts its own widget there. The
    // list must be in place as soon as the tab changes, so there is no wait.
    auto* productos = conocimiento->contenido()->findChild<ProductosScreen*>();
    ASSERT_NE(productos, nullptr);
    // The request in the server's log shows that the list was put to work over the real services,
    // not merely created.
    EXPECT_TRUE(waitFor([&] {
        for (const Peticion& p : servidor.peticiones()) {
            if (p.method == "GET" && p.path == "/api/admin/productos") {
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(productos->findChild<QWidget*>(QStringLiteral("productos-filtros")), nullptr);
    // Its buttons tab over the session's menu holder.
    conocimiento->barra()->setCurrentIndex(2);
    EXPECT_NE(qobject_cast<MenuScreen*>(conocimiento->contenido()), nullptr);
    EXPECT_TRUE(waitFor([&] {
        for (const Peticion& p : servidor.peticiones()) {
            if (p.method == "GET" && p.path == "/api/admin/menu") {
                return true;
            }
        }
        return false;
    }));

    // The settings and the own account hold the cards of other parts in their places.
    const struct {
        // Each row names a route, the placeholder to find in its page and the card that must stand
        // inside that placeholder.
        const char* ruta;
        const char* lugar;
        const char* tarjeta;
    } lugares[] = {{"/settings", "ajustes-vista:PausaDelBot", "pausa-del-bot"},
                   {"/settings", "ajustes-vista:BotSettingsSection", "ajustes-bot"},
                   {"/settings", "ajustes-vista:ChatsSection", "ajustes-chats"},
                   {"/perfil", "perfil-vista:SilenciarAvisos", "silenciar-avisos-lugar"}};
    for (const auto& l : lugares) {
        SCOPED_TRACE(l.ruta);
        app->vista()->router().go(QString::fromLatin1(l.ruta));
        QWidget* lugar = nullptr;
        // The search is repeated on whatever page is current, as the page may not be complete
        // right after go(). The placeholder found is left in lugar for the check below.
        ASSERT_TRUE(waitFor([&] {
            lugar = findByName(app->vista()->pagina(), QString::fromLatin1(l.lugar));
            return lugar != nullptr;
        }));
        // No wait here: the card has to be inside its placeholder by the time that placeholder can
        // be found, so a place left empty fails.
        EXPECT_NE(findByName(lugar, QString::fromLatin1(l.tarjeta)), nullptr);
    }

    // The device lock knows who is signed in, and nobody once signed out.
    EXPECT_EQ(app->candado().usuario(), QStringLiteral("u1"));

    esperar(app->auth().logout());
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/login"); }));
    // The lock is waited for separately, because reaching the login doesn't by itself prove that
    // the lock has already let go of the user.
    ASSERT_TRUE(waitFor([&] { return !app->candado().usuario().has_value(); }));
}

// A page pushed over the frame covers it; once it closes the frame's page is the same widget,
// scrolled where it was, and the opener gets the value.
TEST_F(MarvessaAppTest, APushedPageLeavesThePageBelowAsItWas) {
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/login"); }));
    aceptarLogin("u1", "owner");
    QSignalSpy vistas(app.get(), &MarvessaApp::vistaNueva);
    ASSERT_TRUE(entrar());
    // The new session's view, with its own router.
    ASSERT_TRUE(waitFor([&] { return vistas.count() >= 1; }));
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/dashboard"); }));
    // Runs what the sign-in left queued, so that the page and the frame taken below are not
    // replaced by pending work.
    QCoreApplication::processEvents();
    // A low window makes the settings taller than their viewport; otherwise there would be nothing
    // to scroll and no position to keep.
    app->resize(1280, 500);
    app->vista()->router().go(QStringLiteral("/settings"));
    QPointer<QWidget> ajustes = app->vista()->pagina();
    QPointer<DashboardShell> marco = app->vista()->marco();
    ASSERT_TRUE(ajustes && marco);
    QScrollBar* barra = nullptr;
    // The scroll range is known only after the layout has run, hence the wait. More than 40 is
    // required so that the value set next is not clamped: with a maximum of 30 the bar would stop
    // at 30 and the later comparison would fail.
    ASSERT_TRUE(waitFor([&] {
        for (QScrollArea* area : ajustes->findChildren<QScrollArea*>()) {
            if (area->verticalScrollBar()->maximum() > 40) {
                barra = area->verticalScrollBar();
            }
        }
        return barra != nullptr;
    }));
    barra->setValue(40);

    // The page is already up when push() returns; the task it gives ends only when that page
    // closes, and is kept to read the value then.
    auto abierta = app->vista()->router().push(QStringLiteral("/faqs/new"));
    auto* formulario = qobject_cast<FaqFormScreen*>(app->vista()->pagina());
    ASSERT_NE(formulario, nullptr);
    EXPECT_TRUE(formulario->isVisible());
    // The frame is hidden, not destroyed, which is what lets its page keep its state. The form
    // stands outside the frame.
    EXPECT_FALSE(marco->isVisible());
    EXPECT_FALSE(marco->isAncestorOf(formulario));

    app->vista()->router().cerrar(QVariant(true));
    // The value given to cerrar() comes out of the task that push() returned. Awaiting consumes
    // the task, so it is moved.
    EXPECT_EQ(esperar(std::move(abierta)), QVariant(true));
    ASSERT_TRUE(ajustes && marco);
    EXPECT_EQ(app->vista()->pagina(), ajustes.data());
    EXPECT_EQ(app->vista()->marco(), marco.data());
    EXPECT_TRUE(ajustes->isVisible());
    // barra is a plain pointer into the settings page, valid only because the check above found
    // that page still alive.
    EXPECT_EQ(barra->value(), 40);
    EXPECT_EQ(ubicacion(), QStringLiteral("/settings"));

    // A go() while a page stands drops it and shows the new location in the frame.
    auto dejada = app->vista()->router().push(QStringLiteral("/faqs/new"));
    app->vista()->router().go(QStringLiteral("/dashboard"));
    // Even a page that is dropped ends its task, with an invalid QVariant, so an opener is never
    // left waiting and can tell this from a page closed with a value.
    EXPECT_FALSE(esperar(std::move(dejada)).isValid());
    EXPECT_NE(qobject_cast<DashboardScreen*>(app->vista()->pagina()), nullptr);
    EXPECT_TRUE(app->vista()->marco()->isVisible());
    // The dropped form may leave the widget tree some turns later, so its absence is waited for.
    ASSERT_TRUE(waitFor([&] { return app->vista()->findChildren<FaqFormScreen*>().isEmpty(); }));
}

TEST_F(MarvessaAppTest, ThePinIsAskedOfARestoredSessionNeverRightAfterThePassword) {
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    aceptarLogin("u1", "owner");
    ASSERT_TRUE(entrar());
    // The PIN belongs to the signed-in user, so the lock must know who that is before one is set.
    ASSERT_TRUE(waitFor([&] { return app->candado().usuario() == QStringLiteral("u1"); }));
    esperar(app->candado().ponerPin(QStringLiteral("123456")));
    esperar(app->auth().logout());
    ASSERT_TRUE(waitFor([&] { return !app->candado().usuario().has_value(); }));

    // The sign-in builds the view anew; the person just typed the password.
    QSignalSpy vistas(app.get(), &MarvessaApp::vistaNueva);
    ASSERT_TRUE(entrar());
    // Waiting for the PIN to be known matters: without it the check below could pass simply
    // because the lock had not read the PIN yet. It also shows that signing out does not erase it.
    ASSERT_TRUE(waitFor([&] { return vistas.count() >= 1 && app->candado().tienePin(); }));
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/dashboard"); }));
    // Something that must not happen cannot be waited for, so this gives a late lock time to
    // appear before the check.
    QTest::qWait(100);
    EXPECT_FALSE(app->candado().bloqueado());

    // The next start restores the stored session: that one is locked.
    app.reset();
    // The first panel is gone before this one opens the same folder and keychain, as in a real
    // restart. No one signs in here: the user comes from what was stored.
    app = panelDePrueba(servidor, carpeta, llavero);
    ASSERT_TRUE(waitFor([&] { return app->candado().bloqueado(); }));
    EXPECT_EQ(app->candado().usuario(), QStringLiteral("u1"));
}

TEST_F(MarvessaAppTest, TheOfflineNoticeGoesOnceTheServerAnswersAgainAfterARestart) {
    // Tokens that name no offline user, as a server that keeps its sessions in memory gives:
    // a restart forgets them.
    const std::string u = usuario("u1", "owner", "general");
    // Accepts one token at a time. Once called with "sesion-2", a request bearing "sesion-1" no
    // longer matches and gets a 401, just as after a restart that forgot it. The handler copies
    // the token and the user because it outlives this call.
    const auto abrirSesiones = [&](const std::string& token) {
        servidor.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + token + R"(","user":)" + u + "}"});
        servidor.on("GET", "/api/admin/auth/me", [token, u](const Peticion& p) {
            return p.header("Authorization") == "Bearer " + token
                       ? Respuesta{.body = R"({"user":)" + u + "}"}
                       : Respuesta{.status = 401, .body = R"({"message":"Sesión no válida."})"};
        });
    };
    // A refresh can throw when the server is down or refuses the token. The test looks at the
    // state that leaves behind, so only that exception is swallowed; any other still fails the
    // test.
    const auto refrescar = [&] {
        try {
            esperar(app->auth().refrescarUsuario());
        } catch (const ApiException&) {
        }
    };
    // Looks in the current view each time, since signing in again replaces it. A notice that
    // doesn't exist counts as one not shown.
    const auto aviso = [&] {
        auto* barra = findByName(app->vista(), QStringLiteral("aviso-sin-conexion"));
        return barra && barra->isVisible();
    };
    const SinConexion& sin = app->dependencies().sinConexion;
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    abrirSesiones("sesion-1");
    ASSERT_TRUE(entrar());
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/dashboard"); }));

    servidor.bajar();
    refrescar();
    // The state is already set when the refresh ends, so it is checked at once, while the notice
    // is waited for because it may follow a little later.
    ASSERT_TRUE(sin.sinServidor());
    ASSERT_TRUE(waitFor(aviso));

    // Back, without the old session: its token is refused and the person signs in again.
    servidor.subir();
    abrirSesiones("sesion-2");
    // This refresh still carries the first token. The refusal ends the session, which brings the
    // login back.
    refrescar();
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/login"); }));
    ASSERT_TRUE(entrar());
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/dashboard"); }));
    // Walks through several pages with a short pause on each, so that their own reads run over the
    // new session before the final check.
    for (const char* ruta : {"/faqs", "/settings", "/dashboard"}) {
        app->vista()->router().go(QString::fromLatin1(ruta));
        QTest::qWait(50);
    }
    refrescar();
    EXPECT_FALSE(sin.sinServidor());
    EXPECT_TRUE(waitFor([&] { return !aviso(); }));
    esperar(app->auth().logout());
}

TEST_F(MarvessaAppTest, SigningInStartsThePreloadForTheUsersAreas) {
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    aceptarLogin("u1", "owner", "tienda");
    ASSERT_TRUE(entrar());
    const PrecargaSinConexion& precarga = app->dependencies().precarga;
    // The areas are settled by the time the sign-in returns, so no wait is needed. The shop is
    // among them for the "tienda" profile.
    EXPECT_EQ(precarga.areas,
              (AreasDePrecarga{
                  .conversaciones = true, .configuracion = true, .loDemas = true, .tienda = true}));
    // The shop's last list: the first pass went that far.
    ASSERT_TRUE(waitFor(
        [&] {
            // The log is searched again on each attempt. The limit is a long 15000 ms because this
            // request comes after the rest of the pass.
            for (const Peticion& p : servidor.peticiones()) {
                if (p.path == "/api/admin/tienda/catalogos/datos") {
                    return true;
                }
            }
            return false;
        },
        15000));
    esperar(app->auth().logout());
}

// What a session left open over the window (a sheet, a dialog, a full page whose editor would
// refuse to close) is gone before the sign-in shows, whether the person signs out or the server
// ends the session; whoever awaited each goes on as after a dismissal.
TEST_F(MarvessaAppTest, TheEndOfASessionClosesItsSheetsDialogsAndFullPagesFirst) {
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    // Both ways of ending run over the same panel. Each round finishes at the login, and the next
    // one sets the answers again before signing in.
    for (const bool expira : {false, true}) {
        SCOPED_TRACE(expira ? "expired" : "signed out");
        aceptarLogin("u1", "owner");
        QSignalSpy vistas(app.get(), &MarvessaApp::vistaNueva);
        ASSERT_TRUE(entrar());
        ASSERT_TRUE(waitFor([&] { return vistas.count() >= 1; }));
        ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/dashboard"); }));
        // The three windows hang from this page, which belongs to the session's view and goes away
        // with it.
        QWidget* pagina = app->vista()->pagina();
        auto* hoja = new AppSheet(pagina, textoPlano(QStringLiteral("Alergias: penicilina")));
        // The tasks are kept so that, once the session is over, each can be seen to have ended
        // with a dismissal's result.
        QCoro::Task<int> finDeLaHoja = hoja->abrir();
        auto* dialogo = new QDialog(pagina);
        QCoro::Task<int> finDelDialogo = esperarDialogo(dialogo);
        // Its editor would refuse to close.
        AntesDeCerrar nunca;
        nunca.puedeCerrar = [] {
            return std::optional<bool>();
        };
        QCoro::Task<std::optional<bool>> finDeLaPagina =
            abrirPaginaEditable(pagina, new QWidget, QStringLiteral("pagina-de-la-sesion"),
                                QStringLiteral("Editor"), std::move(nunca));
        // The full page is found by its object name, since opening it gives back only a task. The
        // pointers turn null on deletion, so they can be read safely after the end.
        const QList<QPointer<QWidget>> abiertas{
            hoja, dialogo, app->findChild<QDialog*>(QStringLiteral("pagina-de-la-sesion"))};
        // All three must be showing first, or finding none visible later would prove nothing.
        for (const QPointer<QWidget>& abierta : abiertas) {
            ASSERT_TRUE(abierta && abierta->isVisible());
        }
        const auto visibles = [&] {
            return std::count_if(abiertas.begin(), abiertas.end(),
                                 [](const QPointer<QWidget>& w) { return w && w->isVisible(); });
        };
        // Counted as each page of the end comes: the sign-in in the old view, when the router
        // hears of the end before the view goes, and the new view.
        long visiblesAlCambiar = 0;
        int cambios = 0;
        // Keeps the highest count, not the last. If three windows were still up at the first
        // change and none at the second, the result is 3 and the check fails, though the final
        // state looks right.
        const auto contar = [&] {
            ++cambios;
            visiblesAlCambiar = std::max(visiblesAlCambiar, long(visibles()));
        };
        // This connection ends with the old view. The one below is on the panel, which outlives
        // the round, so it is kept in order to be cut.
        QObject::connect(app->vista(), &AppView::paginaCambiada, contar);
        const QMetaObject::Connection vistaNueva =
            QObject::connect(app.get(), &MarvessaApp::vistaNueva, contar);
        if (expira) {
            servidor.on("GET", "/api/admin/auth/me",
                        Respuesta{.status = 401, .body = R"({"message":"Sesión no válida."})"});
            // The refused token reaches the caller as an exception and also ends the session, with
            // no call to logout().
            EXPECT_THROW(esperar(app->auth().refrescarUsuario()), ApiException);
        } else {
            esperar(app->auth().logout());
        }
        ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/login"); }));
        // The slot refers to variables of this round. Left connected, the next round's new view
        // would call it after they are gone.
        QObject::disconnect(vistaNueva);
        // Without a single change the maximum would still be its initial 0, and the next check
        // would pass with nothing measured.
        EXPECT_GT(cambios, 0);
        EXPECT_EQ(visiblesAlCambiar, 0);
        EXPECT_EQ(esperar(std::move(finDeLaHoja)), QDialog::Rejected);
        EXPECT_EQ(esperar(std::move(finDelDialogo)), QDialog::Rejected);
        EXPECT_EQ(esperar(std::move(finDeLaPagina)), std::nullopt);
        // The windows are hidden first and may be deleted later, so their deletion gets its own
        // wait.
        EXPECT_TRUE(waitFor([&] {
            return std::none_of(abiertas.begin(), abiertas.end(),
                                [](const QPointer<QWidget>& w) { return bool(w); });
        }));
    }
}

TEST_F(MarvessaAppTest, NotificationsWithinOneTurnCauseOneSync) {
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    aceptarLogin("u1", "owner");
    ASSERT_TRUE(entrar());
    ASSERT_TRUE(waitFor([&] { return ubicacion() == QStringLiteral("/dashboard"); }));
    // Lets syncs still pending from the sign-in run before the spy exists, so that it counts only
    // what the two signals below cause.
    QCoreApplication::processEvents();

    QSignalSpy sincronias(app->vista(), &AppView::sesionSincronizada);
    // Both are emitted without going back to the event loop, so they fall within the same turn and
    // have to be merged.
    Q_EMIT app->auth().changed();
    Q_EMIT app->auth().changed();
    ASSERT_TRUE(waitFor([&] { return sincronias.count() == 1; }));
    // One more turn, in which a second sync would show up if each notification had queued its own.
    QCoreApplication::processEvents();
    EXPECT_EQ(sincronias.count(), 1);
    const auto claves = sincronias.at(0).at(0).value<ClavesDeVigilancia>();
    const QString base = servidor.baseUrl().toString();
    EXPECT_EQ(claves.negocio, base + QStringLiteral(":u1"));
    // The inbox key is the business key plus a suffix. An owner of the general profile gets both
    // of these but no appointments key.
    EXPECT_EQ(claves.conversaciones, base + QStringLiteral(":u1:cuenta"));
    EXPECT_FALSE(claves.citas.has_value());
}

TEST_F(MarvessaAppTest, WatchKeysByRoleProfileAndObligation) {
    struct Caso {
        const char* nombre;
        std::string rol;
        std::string perfil;
        bool cambiar;
        // These three say whether each key must be present, not what it holds.
        bool negocio;
        bool conversaciones;
        bool citas;
    };
    const Caso casos[] = {
        {"dueño de un consultorio", "owner", "medicina", false, true, true, true},
        // A doctor: nothing for the inbox watchers, the business key for the appointments.
        {"médico", "medico", "medicina", false, false, false, true},
        {"superadmin sin empresa", "superadmin", "general", false, false, true, false},
        {"contraseña temporal", "owner", "general", true, false, false, false},
    };
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    int n = 0;
    for (const Caso& caso : casos) {
        // A new user per case, "u1" to "u4", so that no key can be left over from the previous
        // round and still look right.
        const std::string sub = "u" + std::to_string(++n);
        aceptarLogin(sub, caso.rol, caso.perfil, caso.cambiar);
        ASSERT_TRUE(entrar()) << caso.nombre;
        // The home differs by role and by a pending password change, so any settled place will do:
        // neither empty, nor the login, nor the splash at "/".
        ASSERT_TRUE(waitFor([&] {
            return !ubicacion().isEmpty() && ubicacion() != QStringLiteral("/login") &&
                   ubicacion() != QStringLiteral("/");
        })) << caso.nombre;
        // The view of the new keys, whose rebuild was queued by the sign-in.
        QCoreApplication::processEvents();
        // The spy must be on the view that stays. The sync runs on a later turn than the signal,
        // so waiting after emitting doesn't miss it.
        QSignalSpy espia(app->vista(), &AppView::sesionSincronizada);
        Q_EMIT app->auth().changed();
        ASSERT_TRUE(espia.wait(5000)) << caso.nombre;
        const auto claves = espia.at(0).at(0).value<ClavesDeVigilancia>();
        EXPECT_EQ(claves.negocio.has_value(), caso.negocio) << caso.nombre;
        EXPECT_EQ(claves.conversaciones.has_value(), caso.conversaciones) << caso.nombre;
        EXPECT_EQ(claves.citas.has_value(), caso.citas) << caso.nombre;
        // The inbox and the waiting watch of this session follow those keys.
        EXPECT_EQ(app->sesion().leer<ConversationProvider>().sessionKey(), claves.conversaciones)
            << caso.nombre;
        EXPECT_EQ(app->sesion().leer<EsperaProvider>().sessionKey(), claves.negocio) << caso.nombre;
        EXPECT_EQ(app->sesion().leer<StatusProvider>().sessionKey(), claves.negocio) << caso.nombre;
        // The appointments provider is read from the medica() scope, unlike the three above, which
        // come from sesion().
        EXPECT_EQ(app->medica().leer<CitaProvider>().sessionKey(), claves.citas) << caso.nombre;
        // Only the doctor's case gets here: with no business key to compare against, the
        // appointments key is spelled out as the address plus ":u2", the second user of the table.
        if (caso.citas && !caso.negocio) {
            EXPECT_EQ(*claves.citas, servidor.baseUrl().toString() + QLatin1Char(':') +
                                         QString::fromStdString(sub));
        }
        esperar(app->auth().logout());
    }
}

TEST_F(MarvessaAppTest, TheWaitingCountBadgesTheInboxAndIsCheckedAgainOnReturn) {
    // Two conversations are in the first list and one in the other. The badge must show 2, not 3,
    // so only the first list counts. The answer is set before signing in, to be there for the
    // session's first check.
    servidor.on("GET", "/api/admin/conversations/esperando",
                Respuesta{.body = R"({"data":{"avisar":true,"conversaciones":[{"id":"1"},)"
                                  R"({"id":"2"}],"sinRespuesta":[{"id":"3"}]}})"});
    ASSERT_TRUE(waitFor([&] { return app->auth().status() == AuthStatus::unauthenticated; }));
    aceptarLogin("u1", "agent");
    ASSERT_TRUE(entrar());
    // Gives an empty text if the view, the frame, the menu entry or the badge is missing or
    // hidden, so it can be polled while the view is being rebuilt.
    const auto insignia = [&]() -> QString {
        DashboardShell* marco = app->vista() ? app->vista()->marco() : nullptr;
        auto* icono = marco ? findByName(marco, QStringLiteral("menu-conversations")) : nullptr;
        auto* l = icono ? icono->findChild<QLabel*>(QStringLiteral("insignia")) : nullptr;
        return l && l->isVisible() ? l->text() : QString();
    };
    ASSERT_TRUE(waitFor([&] { return insignia() == QStringLiteral("2"); }, 10000));

    // Back in the foreground: one more check at once.
    const auto lecturas = [&] {
        std::size_t n = 0;
        for (const Peticion& p : servidor.peticiones()) {
            // The comparison adds 1 for a matching request and 0 for the others.
            n += p.path == "/api/admin/conversations/esperando";
        }
        return n;
    };
    const std::size_t antes = lecturas();
    // A different answer from now on: a badge of 1 can come only from a new reading, not from the
    // one that gave 2.
    servidor.on("GET", "/api/admin/conversations/esperando",
                Respuesta{.body = R"({"data":{"conversaciones":[{"id":"1"}]}})"});
    // The return to the foreground is played by emitting the signal directly, as the test can't
    // send the window away and back.
    Q_EMIT app->findChild<AppLifecycle*>()->resumed();
    ASSERT_TRUE(waitFor([&] { return insignia() == QStringLiteral("1"); }));
    // Exactly one more request: coming back checks at once but must not check twice.
    EXPECT_EQ(lecturas(), antes + 1);
    esperar(app->auth().logout());
}

}  // namespace
