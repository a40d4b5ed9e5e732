// The product editor's inventory and a menu button's products over the demo shop, at the wide
// and the narrow width.
#include "presentation/screens/productos/productos_del_boton.h"
#include "presentation/screens/productos/productos_screen.h"

#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Captures the product editor and the section of products behind a menu button, filled with the
// demo shop's data. Each test puts a screen or section into the window of the base fixture, waits
// until its data has arrived and then photographs it at 1280 and 600 pixels. A test passes
// `enDosAnchos` a function that brings the wanted piece back into view, since a change of width
// can move it.
class InventarioDeLaDemo : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;
};

class CapturasDelInventario : public ConLaDemo<InventarioDeLaDemo> {
protected:
    CapturasDelInventario() : ConLaDemo(QSize(1280, 900), QStringLiteral("tienda@marvessa.ec")) {}

    // Both widths, with `mostrar` run again at each so the piece it names stays in view.
    void enDosAnchos(const char* ancho, const char* angosto, const std::function<void()>& mostrar) {
        for (const auto& [w, nombre] : {std::pair{1280, ancho}, std::pair{600, angosto}}) {
            // The pause lets the layout settle before `mostrar` scrolls; the shorter one after it
            // lets the scroll be painted.
            ventana->resize(w, 900);
            QTest::qWait(250);
            mostrar();
            QTest::qWait(100);
            en_pantalla::capturar(ventana.get(), nombre);
        }
    }

    // The editor of the first product that `cual` takes, open over the shop's list.
    AppSheet* abrirProducto(const std::function<bool(const Producto&)>& cual) {
        auto* p = new ProductosScreen(ServiciosDeProductos{.api = e.api}, std::nullopt, false, true,
                                      ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        // Eight rows mean the demo list is complete, so the search below sees all of it. EXPECT
        // rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitFor([&] { return p->modelo().rowCount() == 8; }));
        const auto& productos = *p->productos();
        const auto it = std::find_if(productos.begin(), productos.end(), cual);
        EXPECT_NE(it, productos.end());
        // Stops before `end()` is dereferenced; the tests assert that the sheet they get is not
        // null.
        if (it == productos.end()) {
            return nullptr;
        }
        p->abrir(*it);
        return en_pantalla::hojaEn(ventana.get(), "producto-hoja");
    }

    // Scrolls the editor's form so that the piece keyed `clave` shows.
    static void verEnLaHoja(AppSheet* hoja, const char* clave) {
        QWidget* pieza = findByName<QWidget>(hoja, QString::fromLatin1(clave));
        ASSERT_NE(pieza, nullptr) << clave;
        for (QScrollArea* area : hoja->findChildren<QScrollArea*>()) {
            // Scroll areas may be nested or unrelated, so this moves just those whose content
            // holds the piece, with 40 pixels of room above and below.
            if (area->widget() && area->widget()->isAncestorOf(pieza)) {
                area->ensureWidgetVisible(pieza, 0, 40);
            }
        }
    }
};

TEST_F(CapturasDelInventario, UnProductoConStock) {
    // A product without axes, since the stock field is what this picture is about.
    AppSheet* hoja = abrirProducto(
        [](const Producto& x) { return x.controlaStock && x.ejes.empty() && !x.fotos.empty(); });
    ASSERT_NE(hoja, nullptr);
    ASSERT_TRUE(waitFor([&] { return visibleEn(hoja, "producto-stock") != nullptr; }));
    enDosAnchos("producto-inventario.png", "producto-inventario-movil.png",
                [&] { verEnLaHoja(hoja, "producto-stock"); });
    hoja->reject();
}

TEST_F(CapturasDelInventario, UnProductoConDosEjes) {
    AppSheet* hoja = abrirProducto([](const Producto& x) { return x.ejes.size() == 2; });
    ASSERT_NE(hoja, nullptr);
    auto* boton = requerido<QPushButton>(hoja, "producto-variantes");
    // Checks the start of the text alone, so the demo's combinations can change.
    EXPECT_TRUE(boton->text().startsWith(u"Combinaciones: "_qs)) << boton->text().toStdString();
    enDosAnchos("producto-combinaciones.png", "producto-combinaciones-movil.png",
                [&] { verEnLaHoja(hoja, "producto-variantes"); });
    hoja->reject();
}

TEST_F(CapturasDelInventario, LosProductosDeUnBoton) {
    auto* s = new SeccionProductosDelBoton(u"bl-opt-catalogo"_qs,
                                           {u"bl-p-1"_qs, u"bl-p-2"_qs, u"bl-p-3"_qs},
                                           ProductosRemoteDataSource(e.api), ventana.get());
    // The section stands in the bare window without its usual screen, so the margins and the top
    // alignment keep it from being stretched over the full height.
    ventana->layout()->setContentsMargins(24, 24, 24, 24);
    ventana->layout()->addWidget(s);
    ventana->layout()->setAlignment(s, Qt::AlignTop);
    ASSERT_TRUE(waitFor([&] { return !s->cargando(); }));
    enDosAnchos("productos-del-boton.png", "productos-del-boton-movil.png", [] {});
    requerido<QPushButton>(s, "boton-elegir-productos")->click();
    AppSheet* dialogo = en_pantalla::hojaEn(ventana.get(), "elegir-productos");
    ASSERT_NE(dialogo, nullptr);
    enDosAnchos("productos-del-boton-dialogo.png", "productos-del-boton-dialogo-movil.png", [] {});
    requerido<QPushButton>(dialogo, "elegir-cancelar")->click();
}

}  // namespace
