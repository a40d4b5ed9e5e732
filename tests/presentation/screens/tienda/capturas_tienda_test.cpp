// The customers and figures screens over the demo shop, at the wide and the narrow width.
#include "presentation/screens/productos/productos_screen.h"
#include "presentation/screens/tienda/clientes_tienda_screen.h"
#include "presentation/screens/tienda/cuentas_screen.h"

#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class TiendaDeLaDemo : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;
};

class CapturasDeLaTienda : public ConLaDemo<TiendaDeLaDemo> {
protected:
    explicit CapturasDeLaTienda(QString correo = QStringLiteral("tienda@marvessa.ec"))
        : ConLaDemo(QSize(1280, 900), std::move(correo)) {}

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
    const auto gaby = std::find_if(clientes.begin(), clientes.end(),
                                   [](const ClienteTienda& c) { return c.socia; });
    ASSERT_NE(gaby, clientes.end());
    p->abrir(*gaby);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "ficha-hoja");
    ASSERT_NE(hoja, nullptr);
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

TEST_F(CapturasDeLaTienda, ProductosDeLaTiendaYSuEditor) {
    auto* p = new ProductosScreen(ServiciosDeProductos{.api = e.api}, std::nullopt, false, true,
                                  ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() == 8; }));
    QTest::qWait(300);
    dosAnchos("productos-tienda.png", "productos-tienda-movil.png");

    ventana->resize(1280, 900);
    const auto& productos = *p->productos();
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
    for (QScrollArea* area : hoja->findChildren<QScrollArea*>()) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }
    en_pantalla::capturar(ventana.get(), "producto-editor-fotos.png");
    hoja->reject();
}

class CapturasDeVentaDirecta : public CapturasDeLaTienda {
protected:
    CapturasDeVentaDirecta() : CapturasDeLaTienda(QStringLiteral("ventas@marvessa.ec")) {}
};

TEST_F(CapturasDeVentaDirecta, Productos) {
    auto* p = new ProductosScreen(ServiciosDeProductos{.api = e.api}, std::nullopt, true, false,
                                  ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    ASSERT_TRUE(waitFor([&] { return p->modelo().rowCount() >= 5; }));
    dosAnchos("productos.png", "productos-movil.png");
}

}  // namespace
