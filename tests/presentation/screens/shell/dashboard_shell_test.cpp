// The navigation frame around a signed-in session against the loopback server, driven through
// its real widgets.
#include "presentation/screens/shell/dashboard_shell.h"

#include "core/huella/huella_del_sistema.h"
#include "core/huella/pin_del_aparato.h"
#include "core/theme/app_theme.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "data/datasources/user_remote_datasource.h"
#include "data/repositories/user_repository_impl.h"
#include "interfaces/file_selector.h"
#include "presentation/providers/candado_provider.h"
#include "presentation/providers/session_scope.h"
#include "presentation/providers/user_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/cambio_obligatorio/cambio_obligatorio_screen.h"
#include "presentation/screens/segundo_factor/segundo_factor_screen.h"
#include "presentation/screens/shell/partes_del_marco.h"

#include "con_sesion.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <iostream>

namespace {

using con_sesion::hasta;

// A holder of waiting counts, as the conversation and appointment holders will be.
class Cola : public SessionNotifier {
public:
    int n = 0;
    // Stores the value before notifying, so a listener that reads n during the notification
    // already gets the new count.
    void poner(int valor) {
        n = valor;
        notifyListeners();
    }
};

// Builds the user object that the tests nest under "user" or "data" in a server reply. The id
// stays "u1", the same value the tests give to jwt() for the session token. With the defaults the
// user has a two-word name, neither practice flag and no second factor owed.
std::string jsonDeUsuario(const std::string& rol, const std::string& perfil,
                          const std::string& nombre = "Ana Pérez", bool historia = false,
                          bool facturacion = false, bool segundoFactor = false) {
    return Json{{"id", "u1"},
                {"name", nombre},
                {"email", "ana@ejemplo.ec"},
                {"role", rol},
                {"perfil", perfil},
                {"historiaClinica", historia},
                {"facturacion", facturacion},
                {"segundoFactorPendiente", segundoFactor}}
        .dump();
}

// The helpers depend on an order: the session is set up first, then abrir() builds the frame over
// it, and only then can ir(), clave() and the readers below be used, since they look inside
// `marco`.
class DashboardShellTest : public ConSesion<MemorySecureStorage> {
protected:
    // The body runs once every member has been built, so `sesion` can be filled here although it
    // is declared near the end of the class.
    DashboardShellTest() {
        AppTheme::light().apply(*qApp);
        sesion.ofrecer<UserProvider>(
            [this] { return std::make_unique<UserProvider>(usuarios, e.reloj); });
        sesion.ofrecerValor(segundoFactor);
        sesion.ofrecerValor(selector);
    }

    // Restores a stored session whose "me" is `json`.
    void entrarComo(const std::string& json) {
        // The reply has to be in place before checkSession(), which gets the user from it, and the
        // token has to be saved before that too, or there would be no stored session to restore.
        e.server.on("GET", "/api/admin/auth/me", Respuesta{.body = R"({"user":)" + json + "}"});
        esperar(e.tokens.saveSession(jwt("u1")));
        esperar(auth.checkSession());
        // A failed ASSERT in a helper returns from the helper only. The test that called it goes
        // on, already marked as failed.
        ASSERT_EQ(auth.status(), AuthStatus::authenticated);
    }

    // May be called more than once in a test: each call makes a fresh page and a fresh frame. The
    // page is created without a parent and handed over as a plain pointer, while `pagina` merely
    // watches it.
    void abrir(QSize tamano) {
        pagina = new QLabel(QStringLiteral("La página"));
        pagina->setObjectName(QStringLiteral("pagina-de-prueba"));
        // The new frame is constructed before the assignment destroys the old one, so for a moment
        // both exist. By then `pagina` already points to the new label.
        marco =
            std::make_unique<DashboardShell>(auth, candado, sesion, &e.sinConexion, router, pagina);
        showWidget(marco.get(), tamano);
    }

    void ir(const char* ubicacion) {
        router.go(QString::fromLatin1(ubicacion));
        // Drains the event queue, so that updates queued by the route change have run before the
        // test reads the widgets.
        QCoreApplication::processEvents();
    }

    // Looks a widget up by object name anywhere in the frame. A missing one is reported with its
    // name as a non-fatal failure and null is returned, so the test carries on: a caller that
    // can't do without the widget asserts the pointer itself.
    template <class T = QWidget>
    T* clave(const QString& nombre) {
        T* w = findByName<T>(marco.get(), nombre);
        EXPECT_NE(w, nullptr) << nombre.toStdString();
        return w;
    }

    // The visible buttons of one kind, in the order they were laid out.
    template <class T>
    std::vector<T*> visibles(const QWidget* dentro) {
        std::vector<T*> l;
        // findChildren() walks the whole subtree, and isVisible() is false when an ancestor is
        // hidden, so the entries of a hidden panel drop out. A row merely scrolled out of view
        // still counts as visible.
        for (T* w : dentro->findChildren<T*>()) {
            if (w->isVisible()) {
                l.push_back(w);
            }
        }
        return l;
    }

    template <class T>
    QStringList textos(const std::vector<T*>& botones) {
        QStringList l;
        for (T* b : botones) {
            l << b->text();
        }
        return l;
    }

    // Gives the names of all the checked entries instead of stopping at the first. Comparing the
    // result with a one-name list therefore also proves that nothing else is selected, and an
    // empty list means no selection.
    QStringList seleccionadas(const QWidget* dentro) {
        QStringList l;
        for (Pulsable* b : visibles<Pulsable>(dentro)) {
            if (b->isChecked()) {
                l << b->objectName();
            }
        }
        return l;
    }

    // Captions are told from other labels by their "rol" property, not by object name, and are
    // returned as displayed, so the tests compare them in capitals.
    QStringList encabezados(const QWidget* dentro) {
        QStringList l;
        for (QLabel* t : visibles<QLabel>(dentro)) {
            if (t->property("rol") == QStringLiteral("seccion")) {
                l << t->text();
            }
        }
        return l;
    }

    // The badge on a route's icon, or "" when it shows none.
    QString insignia(const QString& nombre) {
        // Going through clave() makes a route that isn't drawn a failure instead of passing for
        // "no badge". A badge label that exists but is hidden counts as none.
        auto* dueno = clave(nombre);
        auto* l = dueno ? dueno->findChild<QLabel*>(QStringLiteral("insignia")) : nullptr;
        return l && l->isVisible() ? l->text() : QString();
    }

    // Chooses "Más" and gives the open sheet's column, or nothing when it never showed.
    QWidget* abrirMas() {
        QTest::mouseClick(clave(QStringLiteral("barra-mas")), Qt::LeftButton);
        QWidget* hoja = nullptr;
        waitFor([&] {
            hoja = marco->findChild<QWidget*>(QStringLiteral("hoja-mas"));
            return hoja && hoja->isVisible();
        });
        // The result of the wait is not used, so the state is checked again: after a timeout the
        // sheet may be missing, or found but still hidden, and both give null.
        return hoja && hoja->isVisible() ? hoja : nullptr;
    }

    void capturar(const char* nombre) {
        QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
        // The macro has to expand to a string literal, because it is joined to "/" at compile
        // time.
        const QString ruta =
            QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre) + ".png";
        // Saves the whole top-level window, and an image that can't be written fails the test.
        EXPECT_TRUE(marco->window()->grab().save(ruta)) << ruta.toStdString();
        std::cout << "captura: " << ruta.toStdString() << '\n';
    }

    // From here on the order of the members matters, because they are built from top to bottom and
    // several take earlier ones: `llavero` goes into `pines`, `pines` into `pin`, and `pin` with
    // `huella` into `candado`. Moving one above something it is built from would hand over an
    // object not yet constructed.
    MemorySecureStorage llavero;
    PinesSeguros pines{llavero};
    PinDelAparato pin{pines, 1000};
    HuellaDelSistema huella{nullptr};
    CandadoProvider candado{pin, huella, preferencias, e.reloj};
    UserRemoteDataSource usuariosRemotos{e.api};
    UserRepositoryImpl usuarios{usuariosRemotos};
    SegundoFactorRemoteDataSource segundoFactor{e.api};
    // No file dialogs here.
    FileSelector* selector = nullptr;
    SessionScope sesion{QStringLiteral("negocio")};
    AppRouter router{auth};
    // A QPointer turns null when its widget is destroyed, which lets a test tell a page that was
    // deleted from one that is only hidden.
    QPointer<QLabel> pagina;
    // Declared last, so of these members it is destroyed first, while the router, the scope and
    // the lock it was given still exist.
    std::unique_ptr<DashboardShell> marco;
};

// Walks one user through both obligations. At each stage the test checks the screen that is due
// and the absence of the side menu, and it ends on the page that was there from the start.
TEST_F(DashboardShellTest, ThePasswordChangeComesFirstThenTheSecondFactorThenThePanel) {
    // The three flags are clinical history, invoicing and second factor owed, and only the last is
    // on. The password change is owed through "mustChangePassword", which sits beside the user in
    // the login reply, so both obligations hold at once.
    const std::string pendiente = jsonDeUsuario("owner", "general", "Ana", false, false, true);
    e.server.on("POST", "/api/admin/auth/login",
                Respuesta{.body = R"({"token":")" + jwt("u1").toStdString() + R"(","user":)" +
                                  pendiente + R"(,"mustChangePassword":true})"});
    ASSERT_TRUE(entrar(correo()));
    abrir(QSize(1280, 720));

    ASSERT_NE(marco->findChild<CambioObligatorioScreen*>(), nullptr);
    EXPECT_EQ(marco->findChild<SegundoFactorScreen*>(), nullptr) << "one obligation at a time";
    // findChild() finds hidden widgets too, so null here means the side menu has not been built at
    // all.
    EXPECT_EQ(marco->findChild<QWidget*>(QStringLiteral("menu-lateral")), nullptr);
    // The page is hidden, not destroyed, while an obligation is on screen: this same label has to
    // come back at the end.
    EXPECT_FALSE(pagina->isVisible());

    // The change is reported straight to the session with no form filled in, so what is tested is
    // the frame following the session's state.
    esperar(auth.contrasenaTemporalCambiada(std::nullopt, QStringLiteral("otra-clave")));
    EXPECT_EQ(marco->findChild<CambioObligatorioScreen*>(), nullptr);
    auto* segundo = clave<SegundoFactorScreen>(QStringLiteral("segundo-factor"));
    ASSERT_NE(segundo, nullptr);
    EXPECT_TRUE(segundo->isVisible());
    EXPECT_TRUE(segundo->obligatorio());
    EXPECT_EQ(marco->findChild<QWidget*>(QStringLiteral("menu-lateral")), nullptr);
    EXPECT_FALSE(pagina->isVisible());

    // The set-up done, the user read again no longer owes it.
    e.server.on("GET", "/api/admin/auth/me",
                Respuesta{.body = R"({"user":)" + jsonDeUsuario("owner", "general", "Ana") + "}"});
    // A new reply on the server changes nothing by itself: the obligation ends when the session
    // reads the user again.
    esperar(auth.refrescarUsuario());
    EXPECT_EQ(marco->findChild<SegundoFactorScreen*>(), nullptr);
    ASSERT_NE(clave(QStringLiteral("menu-lateral")), nullptr);
    ASSERT_TRUE(pagina) << "the page given at the start is still the one shown";
    EXPECT_TRUE(pagina->isVisible());
}

TEST_F(DashboardShellTest, TheSecondFactorScreenSignsOut) {
    entrarComo(jsonDeUsuario("owner", "general", "Ana", false, false, true));
    abrir(QSize(1280, 720));
    e.server.on("POST", "/api/admin/auth/logout", Respuesta{.body = "{}"});
    auto* salir = clave<QPushButton>(QStringLiteral("segundo-factor-salir"));
    ASSERT_NE(salir, nullptr);
    EXPECT_EQ(findByName<QLabel>(marco.get(), QStringLiteral("segundo-factor-titulo"))->text(),
              QStringLiteral("Verificación en dos pasos"));
    QTest::mouseClick(salir, Qt::LeftButton);
    // The sign-out may finish after the click has returned, so the status is polled.
    EXPECT_TRUE(hasta([&] { return auth.status() == AuthStatus::unauthenticated; }));
}

TEST_F(DashboardShellTest, TheSideBarSelectsTheLongestRouteAndTheFooterTheOwnAccount) {
    entrarComo(jsonDeUsuario("owner", "tienda", "   "));
    abrir(QSize(1280, 720));
    ir("/productos");
    auto* menu = clave<QScrollArea>(QStringLiteral("menu-lateral"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->width(), BarraLateral::kAnchoExpandida);
    EXPECT_EQ(textos(visibles<FilaDelMenu>(menu)),
              (QStringList{"Inicio", "Chats", "Vender", "Productos", "Clientes", "Cuentas",
                           "Conocimiento", "Automatización", "Campañas", "Canales", "Equipo",
                           "Saldo", "Ajustes"}));
    EXPECT_EQ(encabezados(menu), (QStringList{"ATENDER", "MI NEGOCIO", "ADMINISTRACIÓN"}));
    // Row names are "menu-" plus the route without its slash, so /productos gives
    // "menu-productos". The account row is the exception: "menu-mi-perfil" opens /perfil. The
    // phone uses "barra-" and "hoja-" in the same way.
    EXPECT_EQ(seleccionadas(menu), QStringList{"menu-productos"});

    auto* cuenta = clave<MiCuenta>(QStringLiteral("menu-mi-perfil"));
    ASSERT_NE(cuenta, nullptr);
    EXPECT_EQ(cuenta->findChild<Avatar*>()->text(), QStringLiteral("?")) << "a blank name";
    EXPECT_EQ(cuenta->accessibleDescription(), QStringLiteral("Mi perfil · Propietario"));
    capturar("marco-1280x720");

    QTest::mouseClick(cuenta, Qt::LeftButton);
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/perfil"));
    // The account row shares the single selection with the menu entries: once it is checked, the
    // products row no longer is.
    EXPECT_EQ(seleccionadas(clave(QStringLiteral("menu-lateral"))), QStringList{"menu-mi-perfil"});

    ir("/estados");
    // No entry of this menu covers /estados, so the earlier selection has to be cleared, not kept.
    EXPECT_TRUE(seleccionadas(clave(QStringLiteral("menu-lateral"))).isEmpty());

    QTest::mouseClick(clave(QStringLiteral("menu-faqs")), Qt::LeftButton);
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/faqs"));
    EXPECT_EQ(seleccionadas(clave(QStringLiteral("menu-lateral"))), QStringList{"menu-faqs"});

    // A tablet collapses the bar: dividers instead of captions, the avatar alone.
    marco->resize(900, 720);
    // `menu` is the plain pointer taken at the start of the test, so this check relies on the bar
    // collapsing in place. If the bar were replaced, the pointer would dangle.
    ASSERT_TRUE(waitFor([&] { return menu->width() == BarraLateral::kAnchoColapsada; }));
    EXPECT_TRUE(encabezados(menu).isEmpty());
    // The collapsed bar has no room for the label, so the tooltip has to carry it.
    EXPECT_EQ(clave(QStringLiteral("menu-faqs"))->toolTip(), QStringLiteral("Conocimiento"));
    EXPECT_EQ(clave(QStringLiteral("menu-mi-perfil"))->toolTip(), QStringLiteral("Mi perfil"));
}

TEST_F(DashboardShellTest, TheSideBarsRowsShowTheKeyboardFocus) {
    entrarComo(jsonDeUsuario("owner", "general"));
    // The first width gives the expanded bar and the second the collapsed one, and each pass opens
    // a new frame.
    for (const QSize tamano : {QSize(1280, 720), QSize(900, 720)}) {
        SCOPED_TRACE(tamano.width());
        abrir(tamano);
        // A widget only has the keyboard focus while its window is the active one, so without this
        // hasFocus() would stay false.
        marco->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(marco.get()));
        for (const char* nombre : {"menu-faqs", "menu-mi-perfil"}) {
            SCOPED_TRACE(nombre);
            auto* fila = clave<Pulsable>(QString::fromLatin1(nombre));
            ASSERT_NE(fila, nullptr);
            const QImage quieta = fila->grab().toImage();
            // The focus is given with the Tab reason, as keyboard navigation would give it,
            // because a widget can draw focus differently after a mouse click.
            fila->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(fila->hasFocus());
            // The same row is grabbed before and after, so any difference in its pixels is enough;
            // how the focus is drawn is left open.
            EXPECT_NE(fila->grab().toImage(), quieta) << "focus looks like no focus";
            fila->clearFocus();
        }
    }
    // The loop ended with the 900 pixel frame, so this shot shows the collapsed bar.
    clave<Pulsable>(QStringLiteral("menu-faqs"))->setFocus(Qt::TabFocusReason);
    capturar("marco-foco");
}

// A short window scrolls the side bar: a row clicked down there keeps the bar where it was and
// the keyboard on that row.
TEST_F(DashboardShellTest, AClickInTheSideBarKeepsItsScrollAndItsFocus) {
    // With both flags a practice has twelve entries, too many for a window 420 pixels high, so the
    // bar has to scroll.
    entrarComo(jsonDeUsuario("owner", "medicina", "Ana Pérez", true, true));
    abrir(QSize(1280, 420));
    marco->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(marco.get()));
    ir("/dashboard");
    QScrollBar* barra = clave<QScrollArea>(QStringLiteral("menu-lateral"))->verticalScrollBar();
    // The scroll range is known only after the layout has run. Asking for more than 100 pixels
    // makes sure that a jump back to the top would be noticed.
    ASSERT_TRUE(waitFor([&] { return barra->maximum() > 100; }));
    barra->setValue(barra->maximum());
    const int desplazado = barra->value();
    for (const char* ruta : {"menu-faqs", "menu-settings"}) {
        SCOPED_TRACE(ruta);
        QTest::mouseClick(clave(QString::fromLatin1(ruta)), Qt::LeftButton);
        // A fixed wait is needed because the test looks for something that must not happen.
        // Polling would succeed at once, before a late rebuild could move the bar or take the
        // focus.
        QTest::qWait(30);
        EXPECT_EQ(barra->value(), desplazado);
        // The row is looked up again after the click, so the focus must be on the row that now has
        // this name, even if the rows were recreated.
        EXPECT_EQ(QApplication::focusWidget(), clave(QString::fromLatin1(ruta)));
    }
    capturar("marco-menu-desplazado");
}

TEST_F(DashboardShellTest, ThePhoneShowsFourOnTheBarAndTheRestInTheSheetByGroup) {
    entrarComo(jsonDeUsuario("owner", "medicina", "Ana Pérez", true, true));
    abrir(QSize(600, 800));
    ir("/dashboard");
    auto* barra = clave(QStringLiteral("barra-de-abajo"));
    ASSERT_NE(barra, nullptr);
    const std::vector<Pulsable*> items = visibles<Pulsable>(barra);
    // The bar uses the short label "Historial", while the tooltip checked next keeps the full
    // "Historial clínico".
    EXPECT_EQ(textos(items), (QStringList{"Inicio", "Chats", "Citas", "Historial", "Más"}));
    EXPECT_EQ(items[3]->toolTip(), QStringLiteral("Historial clínico"));
    EXPECT_EQ(seleccionadas(barra), QStringList{"barra-dashboard"});
    auto* titulo = clave<QLabel>(QStringLiteral("marco-titulo"));
    EXPECT_EQ(titulo->text(), QStringLiteral("Inicio"));
    EXPECT_EQ(marco->findChild<QWidget*>(QStringLiteral("menu-lateral")), nullptr);
    capturar("marco-600x800");

    struct Caso {
        const char* ubicacion;
        const char* seleccion;
        const char* titulo;
    };
    // One case for each kind of location: an entry on the bar, an entry in the sheet, the own
    // account, and a route with no entry. The last three all select "Más", so only the title tells
    // them apart. The title uses the full label even where the bar shows the short one.
    const Caso casos[] = {
        {"/historia", "barra-historia", "Historial clínico"},
        {"/facturacion", "barra-mas", "Facturación"},
        {"/perfil", "barra-mas", "Mi perfil"},
        {"/estados", "barra-mas", "Velarix Console"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ubicacion);
        ir(c.ubicacion);
        EXPECT_EQ(seleccionadas(clave(QStringLiteral("barra-de-abajo"))),
                  QStringList{QString::fromLatin1(c.seleccion)});
        EXPECT_EQ(titulo->text(), QString::fromUtf8(c.titulo));
    }

    QWidget* hoja = abrirMas();
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(encabezados(hoja), (QStringList{"ATENDER", "MI NEGOCIO", "ADMINISTRACIÓN"}));
    // Twelve entries less the four on the bar leave eight, and the account row comes after them as
    // the ninth.
    EXPECT_EQ(textos(visibles<Pulsable>(hoja)),
              (QStringList{"Facturación", "Conocimiento", "Automatización", "Campañas", "Canales",
                           "Equipo", "Saldo", "Ajustes", "Mi perfil"}));
    auto* perfil = findByName<Pulsable>(hoja, QStringLiteral("hoja-mi-perfil"));
    ASSERT_NE(perfil, nullptr);
    // The initials of the two words in "Ana Pérez".
    EXPECT_EQ(perfil->findChild<Avatar*>()->text(), QStringLiteral("AP"));
    capturar("marco-600x800-mas");

    // The sheet closes first, then the route opens.
    QTest::mouseClick(findByName<QWidget>(hoja, QStringLiteral("hoja-faqs")), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return router.ubicacion() == QStringLiteral("/faqs"); }));
    // The sheet has to be gone from the widget tree; one that was merely hidden would still be
    // found.
    EXPECT_TRUE(waitFor([&] { return !marco->findChild<QWidget*>(QStringLiteral("hoja-mas")); }));
    EXPECT_EQ(titulo->text(), QStringLiteral("Conocimiento"));
}

TEST_F(DashboardShellTest, ASuperadminsPhoneSheetHoldsOnlyTheSettings) {
    // This role has five entries: four fill the bar and "Ajustes" is left for the sheet, so the
    // sheet shows the caption of that one group and no empty ones.
    entrarComo(jsonDeUsuario("superadmin", "general", "   "));
    abrir(QSize(600, 800));
    ir("/clients");
    EXPECT_EQ(textos(visibles<Pulsable>(clave(QStringLiteral("barra-de-abajo")))),
              (QStringList{"Clientes", "Supervisores", "Historial de pagos", "Precios", "Más"}));
    QWidget* hoja = abrirMas();
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(encabezados(hoja), QStringList{"ADMINISTRACIÓN"});
    EXPECT_EQ(textos(visibles<Pulsable>(hoja)), (QStringList{"Ajustes", "Mi perfil"}));
    EXPECT_EQ(
        findByName<QWidget>(hoja, QStringLiteral("hoja-mi-perfil"))->findChild<Avatar*>()->text(),
        QStringLiteral("?"));

    // Choosing the account while on it only closes the sheet.
    ir("/perfil");
    // `hoja` was opened at /clients and is clicked after the route has changed, so the sheet has
    // to stay open through a navigation that did not start in it.
    QTest::mouseClick(findByName<QWidget>(hoja, QStringLiteral("hoja-mi-perfil")), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !marco->findChild<QWidget*>(QStringLiteral("hoja-mas")); }));
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/perfil"));
}

TEST_F(DashboardShellTest, AWaitingCountBadgesTheIconWhereverItIsDrawnUntilItDropsToZero) {
    entrarComo(jsonDeUsuario("owner", "general"));
    Cola cola;
    abrir(QSize(1280, 720));
    ir("/dashboard");
    // The signal tells the frame when to look and the function gives the number, so the badge
    // reads the current count instead of being sent one. It starts at 0, which shows no badge at
    // all, not a "0".
    marco->setInsignia(QStringLiteral("/conversations"), &cola, &SessionNotifier::changed,
                       [&cola] { return cola.n; });
    EXPECT_EQ(insignia(QStringLiteral("menu-conversations")), QString());

    cola.poner(3);
    EXPECT_EQ(insignia(QStringLiteral("menu-conversations")), QStringLiteral("3"));
    EXPECT_EQ(insignia(QStringLiteral("menu-faqs")), QString()) << "other routes have none";

    // Selected, on the phone's bar too.
    ir("/conversations");
    EXPECT_EQ(insignia(QStringLiteral("menu-conversations")), QStringLiteral("3"));
    marco->resize(600, 800);
    ASSERT_TRUE(
        waitFor([&] { return marco->findChild<QWidget*>(QStringLiteral("barra-de-abajo")); }));
    // Nothing is notified between the resize and this check, so the newly built phone bar has to
    // fetch the 3 by itself.
    EXPECT_EQ(insignia(QStringLiteral("barra-conversations")), QStringLiteral("3"));

    cola.poner(12);
    EXPECT_EQ(insignia(QStringLiteral("barra-conversations")), QStringLiteral("12"));
    cola.poner(0);
    EXPECT_EQ(insignia(QStringLiteral("barra-conversations")), QString());
}

TEST_F(DashboardShellTest, ThePageIsKeptAcrossRebuildsAndLayoutSwitches) {
    entrarComo(jsonDeUsuario("owner", "general"));
    abrir(QSize(1280, 720));
    ir("/dashboard");
    ASSERT_TRUE(pagina->isVisible());

    // The same user now has another business profile, which makes the frame rebuild its menu
    // around the page.
    e.server.on("GET", "/api/admin/auth/me",
                Respuesta{.body = R"({"user":)" + jsonDeUsuario("owner", "tienda") + "}"});
    esperar(auth.refrescarUsuario());
    ASSERT_TRUE(pagina);
    EXPECT_TRUE(pagina->isVisible());
    EXPECT_NE(clave(QStringLiteral("menu-vender")), nullptr) << "the menu follows the user";

    marco->resize(600, 800);
    ASSERT_TRUE(
        waitFor([&] { return marco->findChild<QWidget*>(QStringLiteral("barra-de-abajo")); }));
    // If the page were still inside the old layout when that was deleted, it would go with it and
    // this pointer would be null.
    ASSERT_TRUE(pagina);
    EXPECT_TRUE(pagina->isVisible());
    // Being visible is not enough, since a widget without a parent can show as a window of its
    // own. The page has to be inside the frame.
    EXPECT_TRUE(marco->isAncestorOf(pagina));

    marco->resize(1280, 720);
    ASSERT_TRUE(
        waitFor([&] { return marco->findChild<QWidget*>(QStringLiteral("menu-lateral")); }));
    ASSERT_TRUE(pagina);
    EXPECT_TRUE(pagina->isVisible());
}

TEST_F(DashboardShellTest, TheVisitBannerNamesTheClientAndLeavesToTheClientList) {
    const std::string propio = jsonDeUsuario("superadmin", "general", "Root");
    const std::string visitado = jsonDeUsuario("owner", "medicina", "Dueña", false, false, true);
    // The reply depends on the token: the support token gets the visited owner and any other gets
    // the superadmin. The strings are captured by value because the handler stays in the server
    // after the test body has ended. Here the user comes under "data" instead of "user".
    e.server.on("GET", "/api/admin/auth/me", [propio, visitado](const Peticion& p) {
        const bool visita = p.header("Authorization") == std::string("Bearer soporte-1");
        return Respuesta{.body = R"({"data":)" + (visita ? visitado : propio) + "}"};
    });
    e.server.on("POST", "/api/admin/tenants/t-9/soporte",
                Respuesta{.body = R"({"data":{"tenantName":"Clínica Sur","token":"soporte-1"}})"});
    // entrarComo() would put its fixed reply in place of the handler above, so its steps are
    // repeated by hand.
    esperar(e.tokens.saveSession(jwt("u1")));
    esperar(auth.checkSession());
    abrir(QSize(1280, 720));
    // The banner exists from the start, hidden. Watching it shows that the same widget survives
    // the change of menu when the visit begins.
    const QPointer<QWidget> aviso = clave(QStringLiteral("aviso-de-visita"));
    ASSERT_NE(aviso, nullptr);
    EXPECT_FALSE(aviso->isVisible());

    // An empty optional is the answer on success.
    ASSERT_EQ(esperar(auth.entrarEnCliente(QStringLiteral("t-9"))), std::nullopt);
    ASSERT_TRUE(aviso);
    EXPECT_TRUE(aviso->isVisible());
    EXPECT_EQ(findByName<QLabel>(aviso, QStringLiteral("aviso-de-visita-texto"))->text(),
              QStringLiteral("Estás viendo el panel de Clínica Sur. Solo lectura: no se puede "
                             "cambiar nada, y la visita queda anotada."));
    // The visited user owes the second factor, but a visit never shows obligations.
    EXPECT_EQ(marco->findChild<SegundoFactorScreen*>(), nullptr);
    EXPECT_NE(clave(QStringLiteral("menu-citas")), nullptr) << "the visited business's menu";
    EXPECT_TRUE(pagina->isVisible());

    QTest::mouseClick(findByName<QPushButton>(aviso, QStringLiteral("salir-del-cliente")),
                      Qt::LeftButton);
    // Nothing is waited for here: ending the visit, hiding the banner and going to the client list
    // must all happen within the click.
    EXPECT_EQ(auth.clienteEnVisita(), std::nullopt);
    EXPECT_FALSE(aviso->isVisible());
    EXPECT_EQ(router.ubicacion(), QStringLiteral("/clients"));
    // The superadmin's menu is back, since the visited practice has no /clients entry.
    EXPECT_EQ(seleccionadas(clave(QStringLiteral("menu-lateral"))), QStringList{"menu-clients"});
}

}  // namespace
