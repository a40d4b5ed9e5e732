/*
 * Opens the catalogue editor against a loopback server and gives tests the means to act on it and
 * to see what it wrote. SetUp registers the server's answers, so a test can replace one of them
 * before abrir(), which signs in, opens the window and waits until the loaded content is visible.
 * From there tests find widgets by object name and read the server's record of requests to learn
 * what was sent. The page's task stays in `fin` until resultado() takes it, after the page has
 * closed.
 */
#pragma once

// The catalogue editor's tests: a shop owner signed in over the loopback server, which serves
// a small shop's catalogue data and answers the catalogue's writes, and the editor's page open.

#include "presentation/screens/tienda/catalogos/editor_de_catalogo.h"

#include "presentation/widgets/app_list_view.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

constexpr const char* kDatosDelEditor = "/api/admin/tienda/catalogos/datos";
constexpr const char* kCatalogosDelEditor = "/api/admin/tienda/catalogos";

// Three categories: Aretes with two products (one sold out, with variants), Collares with one,
// Anillos with none; two combos, the second with an end day that does not read.
const char* const kTiendaDelEditor = R"({"data": {"fecha": "2025-12-05T10:00:00",
    "tienda": {"nombre": "Bisutería Luna", "colores": {"fondo": "#FFFFFF",
      "principal": "#3B2F4A", "secundario": "#F1E4F3", "acento": "#C8A24A",
      "bordes": "#E7D8EA", "disponible": "#16A34A"}, "whatsapp": "593991234560",
      "direccion": "https://luna.example",
      "contacto": {"whatsapp": {"bonito": "099 123 4560"}}, "entrega": {}},
    "categorias": [{"id": "c1", "nombre": "Aretes"}, {"id": "c2", "nombre": "Collares"},
                   {"id": "c3", "nombre": "Anillos"}],
    "combos": [{"id": "k1", "nombre": "Earcuff + Pulsera", "precio": 10, "precioAntes": 12.5,
                "hasta": "2025-12-24", "items": []},
               {"id": "k2", "nombre": "Dúo de perlas", "precio": 20, "precioAntes": 25,
                "hasta": "pronto", "items": []}],
    "productos": [
      {"id": "p1", "nombre": "Aretes Luna", "precio": 18, "categoriaId": "c1",
       "disponible": true, "fotos": [], "ejes": [], "variantes": []},
      {"id": "p2", "nombre": "Aretes de perla", "precio": 22, "categoriaId": "c1",
       "disponible": false, "fotos": [], "ejes": [{"nombre": "Color"}], "variantes": [
         {"id": "v1", "valores": ["Blanco"], "precio": 22, "disponible": false, "fotos": []},
         {"id": "v2", "valores": ["Rosa"], "precio": 22, "disponible": false, "fotos": []},
         {"id": "v3", "valores": ["Negro"], "precio": 22, "disponible": false, "fotos": []}]},
      {"id": "p3", "nombre": "Collar Sol", "precio": 30, "categoriaId": "c2",
       "disponible": true, "fotos": [], "ejes": [], "variantes": []}]}})";

// A stored catalogue with the id that the PUT route below expects. It names a category, "c9", and
// a combo, "viejo", that the shop does not have. `mas` must be a JSON object.
inline Json guardadoDelEditor(const char* mas = "{}") {
    Json c = {{"id", "g1"},
              {"nombre", "Navidad"},
              {"modelo", "cuadricula"},
              {"secciones",
               {{{"categoriaId", "c9"}, {"nuevosEntran", true}},
                {{"categoriaId", "c2"}, {"nuevosEntran", true}}}},
              {"comboIds", {"k1", "viejo"}},
              {"principal", false},
              {"enlace", "navidad"},
              {"updatedAt", "2025-12-01T10:00:00-05:00"}};
    // The merge is shallow: a key in `mas` replaces the whole value, so giving "secciones" drops
    // both sections above instead of adding to them.
    c.update(Json::parse(mas));
    return c;
}

// Holds one open editor per test. The writes are echoed back with an id, not kept, so reading the
// data again returns the same shop.
class EditorDeCatalogoAbierto : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;

    void TearDown() override {
        // The window goes first, taking the page with it, while the session the page works with is
        // still up.
        ventana.reset();
        PantallaConSesion::TearDown();
    }

    void SetUp() override {
        PantallaConSesion::SetUp();
        e.server.on("GET", kDatosDelEditor, Respuesta{.body = kTiendaDelEditor});
        e.server.on("POST", kCatalogosDelEditor, [](const Peticion& p) {
            Json d = Json::parse(p.body);
            // A new catalogue has no id of its own; the answer supplies one, as a server would on
            // creating it.
            d["id"] = "nuevo";
            return Respuesta{.body = Json{{"data", d}}.dump()};
        });
        e.server.on("PUT", std::string(kCatalogosDelEditor) + "/g1", [](const Peticion& p) {
            Json d = Json::parse(p.body);
            d["id"] = "g1";
            return Respuesta{.body = Json{{"data", d}}.dump()};
        });
    }

    // Without `catalogo` the editor opens on a new catalogue. It returns only when the content
    // that depends on the loaded data is visible; if that never happens, the failure prints the
    // texts on the page.
    EditorDeCatalogo* abrir(std::optional<Json> catalogo = std::nullopt, bool mandan = true,
                            const std::string& rol = "owner") {
        entrarComo(rol, "tienda");
        abrirVentana(QSize(1280, 900));
        std::optional<CatalogoGuardado> guardado;
        if (catalogo) {
            guardado = CatalogoGuardado(*catalogo);
        }
        // The task runs for as long as the page is open, so it is kept here and not awaited;
        // awaiting it would block the test.
        fin.emplace(abrirEditorDeCatalogo(ventana.get(), e.api, selector, guardado, mandan));
        editor = esperarVisible<EditorDeCatalogo>(ventana.get(), "editor-catalogo");
        EXPECT_NE(editor, nullptr);
        EXPECT_NE(esperarVisible<QWidget>(editor, "editor-que-entra"), nullptr)
            << en_pantalla::textosDe(editor).toStdString();
        return editor;
    }

    QDialog* pagina() const {
        return ventana->findChild<QDialog*>(QStringLiteral("editor-catalogo-pagina"));
    }
    // The page must have been closed, or be closing, before this is called, or the wait fails. The
    // task is moved out of `fin`, so call it once for each abrir().
    bool resultado() {
        EXPECT_TRUE(waitFor([&] { return fin->isReady(); }));
        return esperar(std::move(*fin));
    }

    // The body of the last write of `metodo`.
    Json enviado(const char* metodo) const {
        Json cuerpo;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == metodo && p.path.rfind(kCatalogosDelEditor, 0) == 0) {
                cuerpo = Json::parse(p.body);
            }
        }
        return cuerpo;
    }
    std::size_t escrituras() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            // The test on the method is needed because the data route begins with the same path
            // and is read with GET. Image uploads are POSTs under it and do count.
            n += (p.method == "POST" || p.method == "PUT") &&
                 p.path.rfind(kCatalogosDelEditor, 0) == 0;
        }
        return n;
    }
    // Counts before clicking and expects exactly one more write. It returns when the request has
    // reached the server, which may be before the editor has handled the answer.
    void guardarYEsperar() {
        const std::size_t antes = escrituras();
        requerido<QPushButton>(editor, "editor-guardar")->click();
        ASSERT_TRUE(waitFor([&] { return escrituras() == antes + 1; }));
    }

    QString texto(const char* clave) const { return requerido<QLabel>(editor, clave)->text(); }
    QStringList ordenEnPantalla() const {
        QStringList ids;
        auto* filas = requerido<QWidget>(editor, "editor-secciones");
        // Direct children only: widgets inside a row, such as "seccion-entra-c1", start with the
        // same prefix and would be taken for sections.
        for (QWidget* w : filas->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isVisible() && w->objectName().startsWith(u"seccion-")) {
                // The prefix "seccion-" has 8 characters, so "seccion-c1" gives "c1".
                ids << w->objectName().mid(8);
            }
        }
        return ids;
    }
    // Clicks the row of that product in its open list.
    void marcarProducto(const QString& categoria, const QString& producto) {
        auto* lista = esperarVisible<AppListView>(
            editor, ("seccion-productos-" + categoria).toUtf8().constData());
        ASSERT_NE(lista, nullptr);
        for (int i = 0; i < lista->model()->rowCount(); ++i) {
            const QModelIndex indice = lista->model()->index(i, 0);
            if (indice.data(ProductosDeLaSeccionModel::IdRol).toString() == producto) {
                // A real click at the centre of the row, sent to the viewport because visualRect()
                // is in the viewport's coordinates.
                QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                                  lista->visualRect(indice).center());
                return;
            }
        }
        FAIL() << "sin la fila de " << producto.toStdString();
    }
    // Waits for the button to be visible, so it can follow directly on an act that rebuilds the
    // page. QAbstractButton::click() does nothing on a disabled button.
    void clic(const QString& clave) {
        auto* w = esperarVisible<QAbstractButton>(editor, clave.toUtf8().constData());
        ASSERT_NE(w, nullptr) << clave.toStdString();
        w->click();
    }
    // Finds a section by category, wherever it stands in the list; null when it was not sent.
    // `cuerpo` must hold "secciones", since indexing a const Json does not create a missing key.
    Json seccionEnviada(const Json& cuerpo, const char* id) const {
        for (const Json& s : cuerpo["secciones"]) {
            if (s["categoriaId"] == id) {
                return s;
            }
        }
        return Json();
    }

    // Stands in for the file chooser: it records each opening and answers with the files the test
    // has set.
    SelectorDePrueba selector;
    std::optional<QCoro::Task<bool>> fin;
    // Set by abrir() and owned by the window, so it must not be used once the page is gone.
    EditorDeCatalogo* editor = nullptr;
};
