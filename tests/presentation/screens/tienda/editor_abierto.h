#pragma once

// The product editor's tests: a shop owner signed in over the loopback server, the editor of a
// product open in its sheet, and the small acts on its fields.

#include "presentation/screens/productos/editor_de_producto.h"
#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

class EditorAbierto : public PantallaConSesion {
protected:
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
    }

    void TearDown() override {
        if (hoja) {
            hoja->reject();
        }
        if (tarea) {
            esperar(*tarea, 5000);
        }
        PantallaConSesion::TearDown();
    }

    // The editor of that product (none: a new one), open; the shop knows the category "c1".
    EditorDeProducto* abrir(const char* producto = nullptr, bool tienda = true,
                            bool ventaDirecta = false) {
        std::optional<Producto> p;
        if (producto) {
            p = Producto::fromJson(Json::parse(producto));
        }
        tarea.emplace(abrirProducto(ventana.get(),
                                    ServiciosDeProductos{.api = e.api, .selector = &selector},
                                    {CategoriaProducto{.id = u"c1"_qs, .nombre = u"A"_qs}},
                                    ProductosRemoteDataSource(e.api), tienda, p, ventaDirecta));
        hoja = en_pantalla::hojaEn(ventana.get(), "producto-hoja");
        EXPECT_NE(hoja, nullptr);
        return hoja ? findByName<EditorDeProducto>(hoja.data(), u"producto-editor"_qs) : nullptr;
    }

    // What the sheet ended with: whether something was written.
    bool resultado() {
        EXPECT_TRUE(tarea.has_value());
        const bool r = esperar(*tarea, 5000);
        tarea.reset();
        return r;
    }

    void escribir(const char* clave, const QString& texto) {
        auto* campo = requerido<QLineEdit>(hoja.data(), clave);
        ASSERT_NE(campo, nullptr) << clave;
        // QTest types only ASCII.
        campo->setText(texto);
    }

    void pulsar(const char* clave) { requerido<QAbstractButton>(hoja.data(), clave)->click(); }

    // The body of the last request of that method to that path; null when none.
    Json cuerpo(const char* metodo, const std::string& ruta) {
        const std::optional<Peticion> p = ultimaPeticion(
            e.server, [&](const Peticion& x) { return x.method == metodo && x.path == ruta; });
        return p ? Json::parse(p->body) : Json();
    }

    SelectorDePrueba selector;
    std::optional<QCoro::Task<bool>> tarea;
    QPointer<AppSheet> hoja;
};
