// The customers and figures screens over the demo shop, at the wide and the narrow width.
#include "presentation/screens/productos/productos_screen.h"
#include "presentation/screens/tienda/catalogos/catalogos_tab.h"
#include "presentation/screens/tienda/catalogos/editor_de_catalogo.h"
#include "presentation/screens/tienda/clientes_tienda_screen.h"
#include "presentation/screens/tienda/cuentas_screen.h"
#include "presentation/screens/tienda/tu_tienda.h"

#include "core/catalogo/armar_pdf.h"
#include "core/network/api_client.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"

#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "esperar.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Photographs the shop's screens with the demo data and checks on the way that they reached the
// expected state. A typical test adds a screen to the window's layout, waits for its data,
// captures it at both widths, and then opens a sheet or page from it for more pictures. Two
// fixtures for the catalogue editor and for another account build on the main one, while the
// agent's tests serve the sample files themselves before logging in. Waiting on a condition comes
// before each first capture, since the data arrives asynchronously.
class TiendaDeLaDemo : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;
};

class CapturasDeLaTienda : public ConLaDemo<TiendaDeLaDemo> {
protected:
    // The account decides which demo business is shown; derived fixtures pass another one.
    explicit CapturasDeLaTienda(QString correo = QStringLiteral("tienda@marvessa.ec"))
        : ConLaDemo(QSize(1280, 900), std::move(correo)) {}

    // Leaves the window at 600 pixels, so a test that goes on must widen it again before opening
    // anything meant for the wide layout.
    void dosAnchos(const char* ancho, const char* angosto) {
        ventana->resize(1280, 900);
        QTest::qWait(200);
        en_pantalla::capturar(ventana.get(), ancho);
        ventana->resize(600, 900);
        QTest::qWait(200);
        en_pantalla::capturar(ventana.get(), angosto);
    }
};

TEST_F(CapturasDeLaTienda, Clientes) {
    auto* p = new ClientesTiendaScreen(ServiciosDeClientesTienda{.api = e.api, .reloj = e.reloj},
                                       ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() >= 5; }));
    dosAnchos("tienda-clientes.png", "tienda-clientes-movil.png");

    ventana->resize(1280, 900);
    const auto& clientes = p->modelo().clientes();
    // Takes the first customer flagged `socia`, since the sheet of such a customer has the link
    // awaited below.
    const auto gaby = std::find_if(clientes.begin(), clientes.end(),
                                   [](const ClienteTienda& c) { return c.socia; });
    ASSERT_NE(gaby, clientes.end());
    p->abrir(*gaby);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "ficha-hoja");
    ASSERT_NE(hoja, nullptr);
    // The sheet opens before this link is visible, so a capture taken straight away could miss it.
    ASSERT_TRUE(waitFor([&] { return visibleEn(hoja, "ficha-socia-enlace") != nullptr; }));
    dosAnchos("tienda-clientes-ficha.png", "tienda-clientes-ficha-movil.png");
    hoja->reject();
}

TEST_F(CapturasDeLaTienda, Cuentas) {
    auto* p = new CuentasScreen(e.api, e.reloj, ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    ASSERT_TRUE(waitFor([&] { return p->cuentas().has_value(); }));
    dosAnchos("cuentas.png", "cuentas-movil.png");
}

TEST_F(CapturasDeLaTienda, Catalogos) {
    // One card offers the PDF built last time on this device.
    const std::optional<QString> cuenta = esperar(e.api.usuarioPropio());
    // Stored before the tab exists, so the card finds it when first drawn. The bytes are just a
    // PDF header and end marker: enough for the link to be offered, as this test never opens them.
    catalogo::guardarUltimoPdf(cuenta, QStringLiteral("bl-cat-cotizar"), "%PDF-1.4\n%%EOF\n");
    SelectorDePrueba selector;
    auto* tab = new CatalogosTab(
        ServiciosDeCatalogos{.api = e.api, .auth = &auth, .selector = selector}, ventana.get());
    ventana->layout()->addWidget(tab);
    tab->show();
    ASSERT_TRUE(waitFor([&] { return visibleEn<QWidget>(tab, "catalogo-bl-cat-cotizar"); }));
    EXPECT_TRUE(tab->mandan());
    EXPECT_NE(visibleEn<QWidget>(tab, "catalogo-ultimo-bl-cat-cotizar"), nullptr);
    dosAnchos("catalogos-tab.png", "catalogos-tab-movil.png");

    // The sample data prints: the photos come from the demo's files.
    ventana->resize(1280, 900);
    requerido<QPushButton>(tab, "catalogo-pdf-bl-cat-mayoristas")->click();
    // Building a whole catalogue with its photos takes far longer than a screen change, hence the
    // limit of 30 seconds. If the viewer does not come, the failure prints the message bar's text,
    // which may say why.
    QWidget* visor = esperarVisible<QWidget>(ventana.get(), "visor-pdf", 30000);
    ASSERT_NE(visor, nullptr) << en_pantalla::snackDe(ventana.get()).toStdString();
    requerido<QAbstractButton>(visor, "visor-pdf-cerrar")->click();
    // The PDF just built has been kept as well, so its card gains the link that the other card had
    // from the start.
    EXPECT_NE(esperarVisible<QWidget>(tab, "catalogo-ultimo-bl-cat-mayoristas"), nullptr);
}

// The shop's agent: the same cards, whose menus only duplicate.
class CatalogosDelAgente : public PantallaConSesion {};

TEST_F(CatalogosDelAgente, Capturas) {
    // The data must be on the server before the tab asks for it. The macro has to expand to a
    // string literal, because it is joined to the path at compile time.
    ASSERT_GT(servirDatosDeMuestra(e.server,
                                   QStringLiteral(MARVESSA_DATOS_DEMO "/negocios/bisuteria-luna")),
              0);
    entrarComo("agent", "tienda");
    abrirVentana(QSize(1280, 900));
    SelectorDePrueba selector;
    auto* tab = new CatalogosTab(
        ServiciosDeCatalogos{.api = e.api, .auth = &auth, .selector = selector}, ventana.get());
    ventana->layout()->addWidget(tab);
    tab->show();
    ASSERT_TRUE(waitFor([&] { return visibleEn<QWidget>(tab, "catalogo-bl-cat-navidad"); }));
    auto* menu = requerido<QToolButton>(tab, "catalogo-menu-bl-cat-navidad");
    ASSERT_NE(menu, nullptr);
    // The single entry is what an agent is left with.
    EXPECT_EQ(menu->menu()->actions().size(), 1);
    QTest::qWait(200);
    en_pantalla::capturar(ventana.get(), "catalogos-tab-agente.png");
    ventana->resize(600, 900);
    QTest::qWait(200);
    en_pantalla::capturar(ventana.get(), "catalogos-tab-agente-movil.png");
}

TEST_F(CapturasDeLaTienda, ProductosDeLaTiendaYSuEditor) {
    auto* p = new ProductosScreen(ServiciosDeProductos{.api = e.api}, std::nullopt, false, true,
                                  ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    // The exact count makes sure that the whole demo list is in before it is photographed and
    // searched.
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() == 8; }));
    QTest::qWait(300);
    dosAnchos("productos-tienda.png", "productos-tienda-movil.png");

    ventana->resize(1280, 900);
    const auto& productos = *p->productos();
    // A product with a running promotion, so that the editor's picture has that part filled in.
    const auto promo = std::find_if(productos.begin(), productos.end(),
                                    [](const Producto& x) { return x.promoVigente; });
    ASSERT_NE(promo, productos.end());
    p->abrir(*promo);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "producto-hoja");
    ASSERT_NE(hoja, nullptr);
    QTest::qWait(300);
    dosAnchos("producto-editor.png", "producto-editor-movil.png");
    // Its photos, at the foot of the form.
    ventana->resize(1280, 900);
    QTest::qWait(200);
    // Done after the resize and the pause, because the maximum of a scroll bar depends on the laid
    // out height. All the areas in the sheet are moved, so the test need not know which of them
    // holds the form.
    for (QScrollArea* area : hoja->findChildren<QScrollArea*>()) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }
    en_pantalla::capturar(ventana.get(), "producto-editor-fotos.png");
    hoja->reject();
}

// The editor's page opened from the tab, which the shop screen wires the same way.
class EditorDeLaDemo : public CapturasDeLaTienda {
protected:
    using CapturasDeLaTienda::CapturasDeLaTienda;

    // Just "catalogo-nuevo" clicks a card. For any other value this opens the first catalogue of
    // the list, whatever the name says, so "catalogo-bl-cat-navidad" relies on the Christmas
    // catalogue coming first in the demo.
    QDialog* abrirDesdeElTab(const char* tarjeta) {
        tab = new CatalogosTab(
            ServiciosDeCatalogos{.api = e.api,
                                 .auth = &auth,
                                 .selector = selector,
                                 .abrirEditor = editorDeCatalogos(e.api, &auth, selector)},
            ventana.get());
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_TRUE(waitFor([&] { return visibleEn<QWidget>(tab, "catalogo-bl-cat-navidad"); }));
        // Turned into a string so that the text is compared and not the two pointers.
        if (std::string(tarjeta) == "catalogo-nuevo") {
            requerido<QAbstractButton>(tab, tarjeta)->click();
        } else {
            tab->abrir(tab->provider().lista()->front());
        }
        // The page counts as open once this piece inside it is visible; only then is the dialog
        // looked up. The result is null if there is no such page.
        EXPECT_NE(esperarVisible<QWidget>(ventana.get(), "editor-que-entra", 10000), nullptr);
        return ventana->findChild<QDialog*>(QStringLiteral("editor-catalogo-pagina"));
    }
    // Captures the dialog rather than the window, though it is the window that gets resized. Goes
    // back to 1280 at the end, so the next step starts wide.
    void dosAnchosDe(QDialog* pagina, const char* ancho, const char* angosto) {
        ventana->resize(1280, 900);
        QTest::qWait(200);
        en_pantalla::capturar(pagina, ancho);
        ventana->resize(600, 900);
        QTest::qWait(200);
        en_pantalla::capturar(pagina, angosto);
        ventana->resize(1280, 900);
    }

    SelectorDePrueba selector;
    CatalogosTab* tab = nullptr;
};

TEST_F(EditorDeLaDemo, NuevoYConUnaSeccionAbierta) {
    QDialog* pagina = abrirDesdeElTab("catalogo-nuevo");
    ASSERT_NE(pagina, nullptr);
    dosAnchosDe(pagina, "editor-catalogo-nuevo.png", "editor-catalogo-nuevo-movil.png");
    auto* editor = requerido<EditorDeCatalogo>(pagina, "editor-catalogo");
    const QString primera = editor->secciones().front().categoriaId;
    // The widget names end in the category's id: for an id "c1" this would be "seccion-abrir-c1".
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the call.
    requerido<QAbstractButton>(editor, ("seccion-abrir-" + primera).toUtf8().constData())->click();
    ASSERT_NE(
        esperarVisible<QWidget>(editor, ("seccion-productos-" + primera).toUtf8().constData()),
        nullptr);
    auto* area = requerido<QScrollArea>(editor, "editor-cuerpo");
    // Opening the list may leave this piece outside the visible part, so it is scrolled back into
    // view before the pictures.
    area->ensureWidgetVisible(requerido<QWidget>(editor, "editor-que-entra"), 0, 0);
    dosAnchosDe(pagina, "editor-catalogo-secciones.png", "editor-catalogo-secciones-movil.png");
    // Only a list opened: it closes without a question.
    QTest::keyClick(pagina, Qt::Key_Escape);
    // Looks for the dialog's absence and not just its being hidden: the page has to be gone from
    // the window's children.
    EXPECT_TRUE(waitFor([&] { return !ventana->findChild<QDialog*>("editor-catalogo-pagina"); }));
}

// The Christmas catalogue: its model's colours, the shop's own theme and the wish list.
TEST_F(EditorDeLaDemo, ElAspectoDeNavidad) {
    QDialog* pagina = abrirDesdeElTab("catalogo-bl-cat-navidad");
    ASSERT_NE(pagina, nullptr);
    auto* editor = requerido<EditorDeCatalogo>(pagina, "editor-catalogo");
    // Confirms that the first catalogue of the list, which the helper opened, is the Christmas
    // one.
    EXPECT_EQ(editor->ajustes()["modelo"], "navidad");
    // The shop's own theme is waited for; the model's entry is then expected to be there already.
    ASSERT_NE(esperarVisible<QWidget>(editor, "tema-propio-Luna de noche"), nullptr);
    EXPECT_NE(visibleEn<QWidget>(editor, "tema-Los del modelo"), nullptr);
    requerido<QAbstractButton>(editor, "editor-modelo-cabecera")->click();
    ASSERT_NE(esperarVisible<QWidget>(editor, "editor-lista"), nullptr);
    for (const auto& [ancho, nombre] : {std::pair{1280, "editor-catalogo-aspecto.png"},
                                        std::pair{600, "editor-catalogo-aspecto-movil.png"}}) {
        ventana->resize(ancho, 900);
        QTest::qWait(200);
        // From the seasonal models down to the theme chips.
        auto* area = requerido<QScrollArea>(editor, "editor-cuerpo");
        // The position is taken relative to the scrolled content, so it does not depend on the
        // current scroll. A model at y = 600 gives 560, which leaves 40 pixels above it. It is
        // worked out again at each width because the layout moves it.
        area->verticalScrollBar()->setValue(
            requerido<QWidget>(editor, "modelo-navidad")->mapTo(area->widget(), QPoint()).y() - 40);
        QTest::qWait(100);
        en_pantalla::capturar(pagina, nombre);
    }
    // Its foot: the fonts, the preview and its own logo and cover.
    for (const auto& [ancho, nombre] : {std::pair{1280, "editor-catalogo-aspecto-pie.png"},
                                        std::pair{600, "editor-catalogo-aspecto-pie-movil.png"}}) {
        ventana->resize(ancho, 900);
        QTest::qWait(200);
        auto* barra = requerido<QScrollArea>(editor, "editor-cuerpo")->verticalScrollBar();
        // Read again at each width, since the narrow layout has a different height.
        barra->setValue(barra->maximum());
        QTest::qWait(100);
        en_pantalla::capturar(pagina, nombre);
    }
    QTest::keyClick(pagina, Qt::Key_Escape);
}

// The shop's agent, over the sample files: the main catalogue only to look at.
class EditorDelAgente : public PantallaConSesion {};

TEST_F(EditorDelAgente, ElPrincipalSoloParaVer) {
    ASSERT_GT(servirDatosDeMuestra(e.server,
                                   QStringLiteral(MARVESSA_DATOS_DEMO "/negocios/bisuteria-luna")),
              0);
    entrarComo("agent", "tienda");
    abrirVentana(QSize(1280, 900));
    SelectorDePrueba selector;
    auto* tab = new CatalogosTab(
        ServiciosDeCatalogos{.api = e.api,
                             .auth = &auth,
                             .selector = selector,
                             .abrirEditor = editorDeCatalogos(e.api, &auth, selector)},
        ventana.get());
    ventana->layout()->addWidget(tab);
    tab->show();
    ASSERT_TRUE(waitFor([&] { return visibleEn<QWidget>(tab, "catalogo-bl-cat-navidad"); }));
    tab->abrir(tab->provider().lista()->front());
    ASSERT_NE(esperarVisible<QWidget>(ventana.get(), "editor-que-entra", 10000), nullptr);
    auto* pagina = ventana->findChild<QDialog*>(QStringLiteral("editor-catalogo-pagina"));
    ASSERT_NE(pagina, nullptr);
    auto* editor = requerido<EditorDeCatalogo>(pagina, "editor-catalogo");
    // The model's flag and the visible notice are checked apart, so one cannot be right without
    // the other.
    EXPECT_TRUE(editor->soloLectura());
    EXPECT_NE(visibleEn<QWidget>(editor, "editor-solo-lectura"), nullptr);
    QTest::qWait(200);
    en_pantalla::capturar(pagina, "editor-catalogo-solo-lectura.png");
    ventana->resize(600, 900);
    QTest::qWait(200);
    en_pantalla::capturar(pagina, "editor-catalogo-solo-lectura-movil.png");
    QTest::keyClick(pagina, Qt::Key_Escape);
}

class CapturasDeVentaDirecta : public CapturasDeLaTienda {
protected:
    // The same fixture with a different account, whose products are shown without the shop.
    CapturasDeVentaDirecta() : CapturasDeLaTienda(QStringLiteral("ventas@marvessa.ec")) {}
};

TEST_F(CapturasDeVentaDirecta, Productos) {
    // The two flags are the reverse of those used for the shop's list above.
    auto* p = new ProductosScreen(ServiciosDeProductos{.api = e.api}, std::nullopt, true, false,
                                  ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() >= 5; }));
    dosAnchos("productos.png", "productos-movil.png");
}

// The whole column of the storefront's settings, as loaded, then with a taken name typed.
TEST_F(CapturasDeLaTienda, TuTienda) {
    ProductosRemoteDataSource productos(e.api);
    auto* tab = new AjustesTiendaTab(ServiciosDeTuTienda{.productos = productos, .reloj = e.reloj},
                                     ventana.get());
    ventana->layout()->addWidget(tab);
    tab->show();
    ASSERT_TRUE(waitFor([&] { return tab->estado().cargados().has_value(); }));
    // Checks the name that was loaded, so the later change to "luna" is known to come from the
    // typing.
    EXPECT_EQ(requerido<QLineEdit>(ventana.get(), "tienda-subdominio")->text(), "bisuteria-luna");
    for (const auto& [ancho, nombre] :
         {std::pair{1280, "tu-tienda.png"}, std::pair{600, "tu-tienda-movil.png"}}) {
        ventana->resize(ancho, 900);
        QTest::qWait(200);
        // Captures the canvas itself and not the window, so the parts outside the visible area
        // come out too.
        en_pantalla::capturar(requerido<QWidget>(ventana.get(), "tienda-ajustes-lienzo"), nombre);
    }

    // A name that is taken shows why, with the free ones.
    ventana->resize(1280, 900);
    escribirEn(requerido<QLineEdit>(ventana.get(), "tienda-subdominio"), QStringLiteral("luna"));
    // The tab was given the test clock, so the pause after typing does not run out by itself.
    // Moving the clock 450 ms on lets the name be looked up without a real wait.
    e.reloj.advance(std::chrono::milliseconds(450));
    ASSERT_TRUE(waitFor(
        [&] { return findByName(ventana.get(), u"tienda-sugerencia-luna-cuenca"_qs) != nullptr; }));
    requerido<QAbstractButton>(ventana.get(), "tienda-sugerencia-luna-cuenca")->click();
    // Choosing a suggestion changes the name, which is then looked up in its turn, so the clock
    // has to be moved a second time before the tick can appear.
    e.reloj.advance(std::chrono::milliseconds(450));
    ASSERT_TRUE(waitFor([&] {
        return requerido<QLabel>(ventana.get(), "tienda-subdominio-estado")
            ->text()
            .startsWith(u"✓ luna-cuenca.");
    }));
}

}  // namespace
