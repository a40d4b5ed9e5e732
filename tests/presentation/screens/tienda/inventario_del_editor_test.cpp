// The product editor's inventory section over the loopback server and the real store: what a
// save sends, the stock control with its first count, the categories, the stock box and the
// variants.
#include "presentation/screens/productos/editor_de_producto.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/opciones.h"

#include "editor_abierto.h"
#include "en_pantalla.h"
#include "widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Fills in an open product editor by object name, then reads both its widgets and the JSON body it
// would send. The first test checks the step that turns the section's raw texts into keys; the
// fixture tests follow those keys through saving, adding a category and editing variants. Server
// answers are registered before the press that needs them, and the tests then wait for the widgets
// to change, since answers arrive through the event loop. Which controls show depends on the stock
// switch, on whether the product is already saved and on whether the shop is on.
constexpr const char* kProductosDelInventario = "/api/admin/productos";
constexpr const char* kCategoriasDelInventario = "/api/admin/productos/categorias";
// Color and Talla make 2 × 3 = 6 combinations. v6 is inactive, so 5 count as active, and their
// stocks add up to the product's own: 1 + 2 + 1 + 2 + 3 = 9.
constexpr const char* kDosEjes = R"({"id":"p2","nombre":"Blusa","precio":20,"controlaStock":true,
    "stock":9,"ejes":[{"nombre":"Color","valores":["Rojo","Azul"]},
                      {"nombre":"Talla","valores":["S","M","L"]}],
    "variantes":[{"id":"v1","valores":["Rojo","S"],"stock":1},{"id":"v2","valores":["Rojo","M"],"stock":2},
                 {"id":"v3","valores":["Rojo","L"],"stock":1},{"id":"v4","valores":["Azul","S"],"stock":2},
                 {"id":"v5","valores":["Azul","M"],"stock":3},
                 {"id":"v6","valores":["Azul","L"],"stock":0,"activo":false}]})";

TEST(DatosDeInventario, WhatEachValueSends) {
    // The starting point of the cases built with `con`. The last case skips it on purpose, leaving
    // `tienda` unset, and then the answer is an empty object whatever was typed.
    const ValoresDeInventario base{.tienda = true, .controlaStock = true};
    struct Caso {
        const char* nombre;
        ValoresDeInventario valores;
        bool nuevo;
        const char* da;
    };
    // Works on a copy of `base`, so a change made for one case doesn't leak into the next.
    const auto con = [&](auto cambiar) {
        ValoresDeInventario v = base;
        cambiar(v);
        return v;
    };
    // Kept without braces so that `stockInicial` can be appended for the one case that sends it. A
    // field without a value goes as null; it isn't left out.
    const char* const nulos = R"("categoriaId":null,"costo":null,"precioMayorista":null,)"
                              R"("codigo":null,"destacado":false,"enCatalogo":true,)"
                              R"("controlaStock":true,"stockMinimo":null)";
    // Both strings must outlive `casos`, which stores only their `c_str()` pointers.
    const std::string vacio = std::string("{") + nulos + "}";
    const std::string conCinco = std::string("{") + nulos + R"(,"stockInicial":5})";
    // `stockInicial` goes only for a new product that counts its stock, and only when the text
    // gives a number above zero: " 5 " sends 5, while "0" and "x" leave the key out.
    const Caso casos[] = {
        {"nuevo con 5", con([](auto& v) { v.stockInicial = u" 5 "_qs; }), true, conCinco.c_str()},
        {"nuevo con 0", con([](auto& v) { v.stockInicial = u"0"_qs; }), true, vacio.c_str()},
        {"nuevo con x", con([](auto& v) { v.stockInicial = u"x"_qs; }), true, vacio.c_str()},
        {"guardado con 5", con([](auto& v) { v.stockInicial = u"5"_qs; }), false, vacio.c_str()},
        {"sin stock", con([](auto& v) {
             // With the switch off the typed 5 is dropped even though the product is new. The
             // minimum still goes, as null.
             v.controlaStock = false;
             v.stockInicial = u"5"_qs;
         }),
         true,
         R"({"categoriaId":null,"costo":null,"precioMayorista":null,"codigo":null,)"
         R"("destacado":false,"enCatalogo":true,"controlaStock":false,"stockMinimo":null})"},
        {"vacios", con([](auto& v) {
             // Blanks, an empty text and a text that is no number ("abc") all end up as null.
             v.codigo = u"  "_qs;
             v.costo = QString();
             v.mayorista = u"abc"_qs;
             v.stockMinimo = QString();
         }),
         false, vacio.c_str()},
        {"llenos", con([](auto& v) {
             // The texts are trimmed and a decimal comma is read as a point: " 2,5 " becomes 2.5
             // and " X-1 " becomes "X-1".
             v.categoriaId = u"c1"_qs;
             v.costo = u" 2,5 "_qs;
             v.mayorista = u"4"_qs;
             v.codigo = u" X-1 "_qs;
             v.destacado = true;
             v.enCatalogo = false;
             v.stockMinimo = u"3"_qs;
         }),
         false,
         R"({"categoriaId":"c1","costo":2.5,"precioMayorista":4.0,"codigo":"X-1",)"
         R"("destacado":true,"enCatalogo":false,"controlaStock":true,"stockMinimo":3})"},
        {"fuera de la tienda", ValoresDeInventario{.stockInicial = u"5"_qs}, true, "{}"},
    };
    // Both sides are compared as parsed JSON, so the layout of the literals doesn't count. The
    // case name is printed because one assertion serves the whole table.
    for (const Caso& c : casos) {
        EXPECT_EQ(EditorDeProducto::datosDeInventario(c.valores, c.nuevo), Json::parse(c.da))
            << c.nombre;
    }
}

// Adds to the open editor the steps these tests share: asking whether a control shows, moving the
// stock switch and filling in the category dialog.
class InventarioDelEditorTest : public EditorAbierto {
protected:
    // False for a control that was never built as well as for a hidden one. Tests that need to
    // know it is absent look it up with `findByName` instead.
    bool visible(const char* clave) { return visibleEn(hoja.data(), clave) != nullptr; }
    void ponerStock(bool on) {
        requerido<SwitchRow>(hoja.data(), "producto-controla-stock")->setChecked(on);
        // Lets pending show, hide and layout events run before the caller looks at the controls.
        QCoreApplication::processEvents();
    }
    // Names the next category in its dialog.
    void nombrarCategoria(const QString& nombre) {
        pulsar("producto-nueva-categoria");
        // The dialog is searched from the window, not from the editor's sheet. The final click
        // returns before the server's answer is in, so callers wait for its effect.
        AppSheet* dialogo = en_pantalla::hojaEn(ventana.get(), "categoria-nombre-hoja");
        // In a helper, ASSERT returns from the helper only; the calling test carries on after a
        // failure here.
        ASSERT_NE(dialogo, nullptr);
        requerido<QLineEdit>(dialogo, "categoria-nombre")->setText(nombre);
        requerido<QPushButton>(dialogo, "categoria-listo")->click();
    }
};

TEST_F(InventarioDelEditorTest, ANewProductCountsItsStockAndSendsItsFirstCountOnce) {
    e.server.on("POST", kProductosDelInventario, Respuesta{.body = R"({"data":{"id":"n1",
        "nombre":"Vela","precio":4,"controlaStock":true,"stock":5}})"});
    // The second save must reach this route, which shows that the editor took over the id "n1"
    // from the answer to the first.
    e.server.on("PUT", "/api/admin/productos/n1",
                Respuesta{.body = R"({"data":{"id":"n1","nombre":"Vela","precio":4}})"});
    EditorDeProducto* editor = abrir();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(requerido<SwitchRow>(hoja.data(), "producto-controla-stock")->isChecked());
    EXPECT_TRUE(visible("producto-stock-inicial"));
    EXPECT_TRUE(visible("producto-stock-minimo"));
    EXPECT_FALSE(visible("producto-agotado"));
    EXPECT_EQ(requerido<QLabel>(hoja.data(), "producto-variantes-nota")->text(),
              u"Guárdalo y aquí mismo podrás añadirle variantes (colores, sabores, tamaños…)."_qs);
    // Off: no counts, the hand-set mark instead.
    ponerStock(false);
    EXPECT_FALSE(visible("producto-stock-inicial"));
    EXPECT_FALSE(visible("producto-stock-minimo"));
    EXPECT_TRUE(visible("producto-agotado"));
    EXPECT_TRUE(en_pantalla::textosDe(hoja.data())
                    .contains(u"Sin cantidades, para lo que se hace por encargo: disponible o "
                              "agotado lo marcas tú."_qs));
    // Needed before typing: with the switch off, the first count below would be left out of the
    // body.
    ponerStock(true);

    escribir("producto-nombre", u"Vela"_qs);
    escribir("producto-precio", u"4"_qs);
    escribir("producto-stock-inicial", u"5"_qs);
    escribir("producto-codigo", u"  "_qs);
    escribir("producto-costo", u"1,5"_qs);
    pulsar("producto-guardar");
    // The first save leaves the editor open. `actual()` gets its value once the server's product
    // has arrived, so the checks below wait for it.
    ASSERT_TRUE(waitFor([&] { return editor->actual().has_value(); }));
    const Json primero = cuerpo("POST", kProductosDelInventario);
    EXPECT_EQ(primero["stockInicial"], 5);
    EXPECT_EQ(primero["costo"], 1.5);
    EXPECT_TRUE(primero["codigo"].is_null());
    EXPECT_TRUE(primero["categoriaId"].is_null());
    EXPECT_EQ(primero["controlaStock"], true);
    // Saved: the first count goes, the stock box comes.
    EXPECT_FALSE(visible("producto-stock-inicial"));
    // Waited for separately, as the stock box may come up later than the saved product.
    ASSERT_TRUE(waitFor([&] { return visible("producto-stock"); }));
    EXPECT_NE(findByName<QWidget>(hoja.data(), u"producto-seccion-variantes"_qs), nullptr);

    pulsar("producto-guardar");
    EXPECT_TRUE(resultado());
    // The 5 was typed for the creation. Sending it again with the update would set a first count
    // on a product that already has its stock.
    EXPECT_FALSE(cuerpo("PUT", "/api/admin/productos/n1").contains("stockInicial"));
}

TEST_F(InventarioDelEditorTest, OutsideTheShopNoneOfItsKeysGo) {
    // The product itself says `controlaStock` is true, but the false argument opens the editor
    // without the shop, and that wins: the hand-set mark shows and the section isn't built.
    EditorDeProducto* editor = abrir(R"({"id":"p1","nombre":"Collar","precio":10,
        "controlaStock":true})",
                                     false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(findByName<QWidget>(hoja.data(), u"producto-inventario"_qs), nullptr);
    EXPECT_TRUE(visible("producto-agotado"));
    const Json c = editor->cuerpo();
    // The keys must be absent, not null: inside the shop, null is what an emptied field sends.
    for (const char* clave : {"categoriaId", "costo", "precioMayorista", "codigo", "destacado",
                              "enCatalogo", "controlaStock", "stockMinimo", "stockInicial"}) {
        EXPECT_FALSE(c.contains(clave)) << clave;
    }
}

TEST_F(InventarioDelEditorTest, AnUnknownCategoryIsKeptAndANewOneIsChosen) {
    EditorDeProducto* editor = abrir(R"({"id":"p1","nombre":"Collar","precio":10,
        "categoriaId":"zz"})");
    ASSERT_NE(editor, nullptr);
    auto* lista = requerido<QComboBox>(hoja.data(), "producto-categoria-1");
    // No item is selected for an id the list doesn't know. Falling back to item 0 would read as
    // "Sin categoría" and the next save would wipe "zz".
    EXPECT_EQ(lista->currentIndex(), -1);
    EXPECT_EQ(lista->itemText(0), u"Sin categoría"_qs);
    EXPECT_EQ(editor->cuerpo()["categoriaId"], "zz");

    // A refusal: its first field error, nothing changes.
    e.server.on("POST", kCategoriasDelInventario,
                Respuesta{.status = 422, .body = R"({"message":"Revisa los datos.",
                    "errors":{"nombre":["Ya existe una categoría con ese nombre."]}})"});
    nombrarCategoria(u"Aretes"_qs);
    ASSERT_TRUE(waitFor([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), u"Ya existe una categoría con ese nombre."_qs);
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // The refused name must leave no trace: the same single category, the same chosen id and
    // nothing to report as changed.
    EXPECT_EQ(editor->categorias().size(), 1u);
    EXPECT_EQ(editor->categoriaId(), u"zz"_qs);
    EXPECT_FALSE(editor->cambiado());

    e.server.on("POST", kCategoriasDelInventario,
                Respuesta{.body = R"({"data":{"id":"c2","nombre":"Bebidas","productos":0}})"});
    nombrarCategoria(u"Bebidas"_qs);
    // The number in the object name follows the number of categories, from 1 to 2 here. The combo
    // box is therefore looked up again, and `lista` isn't used after this.
    ASSERT_TRUE(waitFor(
        [&] { return findByName<QComboBox>(hoja.data(), u"producto-categoria-2"_qs) != nullptr; }));
    auto* nueva = requerido<QComboBox>(hoja.data(), "producto-categoria-2");
    EXPECT_EQ(nueva->currentText(), u"Bebidas"_qs);
    EXPECT_EQ(editor->cuerpo()["categoriaId"], "c2");
    EXPECT_EQ(cuerpo("POST", kCategoriasDelInventario)["nombre"], "Bebidas");
    // "Sin categoría" chosen by hand.
    nueva->setCurrentIndex(0);
    // QComboBox emits `activated` for a choice made by the user, not for `setCurrentIndex`, so the
    // test emits it itself.
    Q_EMIT nueva->activated(0);
    EXPECT_TRUE(editor->cuerpo()["categoriaId"].is_null());
    // Closed without a save, it still reports the change.
    hoja->reject();
    EXPECT_TRUE(resultado());
}

TEST_F(InventarioDelEditorTest, TheStockBoxWaitsForASaveThatCountsIt) {
    EditorDeProducto* editor = abrir(R"({"id":"p1","nombre":"Collar","precio":10,
        "controlaStock":false,"agotado":true})");
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(visible("producto-stock-pendiente"));
    EXPECT_TRUE(visible("producto-agotado"));
    ponerStock(true);
    EXPECT_EQ(requerido<QLabel>(hoja.data(), "producto-stock-pendiente")->text(),
              u"Guarda para empezar a llevar el stock."_qs);
    EXPECT_TRUE(visible("producto-stock-pendiente"));
    EXPECT_FALSE(visible("producto-agotado"));
    // The first count belongs to new products; this one is already saved.
    EXPECT_FALSE(visible("producto-stock-inicial"));
    EXPECT_EQ(editor->cuerpo()["controlaStock"], true);
    // Stands in for the save: gives the editor the product as the server would return it, now
    // counting with a stock of 3.
    editor->alDia(Producto::fromJson(Json::parse(
        R"({"id":"p1","nombre":"Collar","precio":10,"controlaStock":true,"stock":3})")));
    ASSERT_TRUE(waitFor([&] { return visible("producto-stock"); }));
    EXPECT_EQ(findByName<QWidget>(hoja.data(), u"producto-stock-pendiente"_qs), nullptr);
    // The switch keeps what the user set.
    EXPECT_TRUE(requerido<SwitchRow>(hoja.data(), "producto-controla-stock")->isChecked());
}

TEST_F(InventarioDelEditorTest, TwoAxesOpenTheCombinationsAndTheirAnswerComesBack) {
    EditorDeProducto* editor = abrir(kDosEjes);
    ASSERT_NE(editor, nullptr);
    auto* boton = requerido<QPushButton>(hoja.data(), "producto-variantes");
    // Counts active variants only, so v6 is left out of the 5.
    EXPECT_EQ(boton->text(), u"Combinaciones: Color y Talla (5)"_qs);
    // With two axes the minimum isn't edited here, although the product counts its stock, and the
    // section for variants gives way to the button.
    EXPECT_FALSE(visible("producto-stock-minimo"));
    EXPECT_EQ(findByName<QWidget>(hoja.data(), u"producto-seccion-variantes"_qs), nullptr);

    Json devuelto = Json::parse(kDosEjes);
    // Index 5 is v6. Switching it on in the server's answer is what raises the button's count from
    // 5 to 6.
    devuelto["variantes"][5]["activo"] = true;
    e.server.on("PUT", "/api/admin/productos/p2/variantes",
                Respuesta{.body = Json{{"data", devuelto}}.dump()});
    boton->click();
    QWidget* dialogo = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialogo = visibleEn(ventana.get(), "variantes");
        return dialogo != nullptr;
    }));
    auto* guardar = requerido<QPushButton>(dialogo, "variantes-guardar");
    ASSERT_TRUE(waitFor([&] { return guardar->isEnabled(); }));
    guardar->click();
    // The button is looked up on each try because the editor may rebuild it when the answer
    // arrives, which would leave `boton` dangling.
    ASSERT_TRUE(waitFor([&] {
        auto* b = findByName<QPushButton>(hoja.data(), u"producto-variantes"_qs);
        return b && b->text() == u"Combinaciones: Color y Talla (6)"_qs;
    }));
    // This size counts inactive variants too and was 6 from the start; the label above is what
    // shows the answer arrived. The editor counts as changed without a save of its own, since the
    // dialog has already stored the variants.
    EXPECT_EQ(editor->actual()->variantes.size(), 6u);
    EXPECT_TRUE(editor->cambiado());
}

}  // namespace
