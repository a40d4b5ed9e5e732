// The variant axes editor and the variants section with its editor, over the loopback server
// and the real store: the combinations and their rows, what a save sends, the stock question,
// the new variant's photos and how each sheet closes.
#include "presentation/screens/tienda/variantes/seccion_variantes.h"
#include "presentation/screens/tienda/variantes/variantes_sheet.h"

#include "core/theme/app_theme.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/miniatura.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "fallo.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds one product from JSON, shows it in a real window, types and clicks in widgets found by
// object name, then checks texts, rows and request bodies. The axes editor hands its result back
// through the task kept in the fixture, while the section hands products to a callback that
// appends them to a list. Both send through the same data source to the loopback server, so a
// reply has to be registered before the click that asks for it. Sheets and replies arrive through
// the event loop, which is why checks on them wait instead of reading straight after a click.
constexpr const char* kVariantesDeP1 = "/api/admin/productos/p1/variantes";

// The id and name given here win over those in the fields, so the product always matches the route
// above.
Json productoDeVariantes(const char* campos) {
    Json p = j(campos);
    p["id"] = "p1";
    p["nombre"] = "Collar";
    // The price is filled in only when the fields bring none. The section test relies on it: a
    // variant without a price reads "$12 (el del producto)".
    if (!p.contains("precio")) {
        p["precio"] = 12;
    }
    return p;
}

// Holds the window, the data source and the two places where results land: the task for the axes
// editor and the list for the section.
class VariantesTest : public ConUsuario {
protected:
    // The theme goes on the application before SetUp creates the first widget.
    VariantesTest() { AppTheme::light().apply(*qApp); }

    // The base is set up first and the window after it. Content is aligned to the top so that a
    // section keeps its own height instead of stretching over the 900 pixels; tests that want the
    // narrow layout resize to 600 themselves.
    void SetUp() override {
        ConUsuario::SetUp();
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(16, 16, 16, 16);
        columna->setAlignment(Qt::AlignTop);
        showWidget(ventana.get(), QSize(1280, 900));
    }

    // The reverse order of SetUp: the widgets were handed the data source, so they go before the
    // base is taken down.
    void TearDown() override {
        ventana.reset();
        ConUsuario::TearDown();
    }

    // The axes editor of that product, open.
    AppSheet* abrirEjes(const char* campos) {
        // The task is stored and not awaited, because it ends only once the sheet does and the
        // test has to work in the sheet meanwhile. A test that wants the saved product moves it
        // into esperar.
        ejes.emplace(
            abrirVariantes(ventana.get(), fuente, Producto::fromJson(productoDeVariantes(campos))));
        // No name is needed, as this is the one sheet open at this point.
        return visible();
    }

    // Waits for a visible sheet with that object name, or with any name when none is given; if
    // several match, the last one found wins. On timeout it records a failure and returns null
    // without ending the test.
    AppSheet* visible(const QString& nombre = QString()) {
        AppSheet* hoja = nullptr;
        waitFor([&] {
            hoja = nullptr;
            for (AppSheet* h : ventana->findChildren<AppSheet*>()) {
                // Closed sheets may still be children of the window, so finding one is not enough:
                // it also has to be visible.
                if (h->isVisible() && (nombre.isEmpty() || h->objectName() == nombre)) {
                    hoja = h;
                }
            }
            return hoja != nullptr;
        });
        EXPECT_NE(hoja, nullptr) << nombre.toStdString();
        return hoja;
    }

    // Types with key events over the selected text, as a person would, so the line edit emits the
    // signals of an edit by the user, which setText does not. The assertion leaves only this
    // helper when the field is missing; the test goes on.
    void escribir(QWidget* raiz, const QString& clave, const QString& valor) {
        auto* campo = findByName<QLineEdit>(raiz, clave);
        ASSERT_NE(campo, nullptr) << clave.toStdString();
        campo->setFocus();
        campo->selectAll();
        // Typing an empty string sends no keys and would leave the old text, so the selection is
        // deleted instead.
        if (valor.isEmpty()) {
            QTest::keyClick(campo, Qt::Key_Delete);
        } else {
            QTest::keyClicks(campo, valor);
        }
        // Lets updates queued by the typing run before the caller reads the summary or the rows.
        QCoreApplication::processEvents();
    }

    QString texto(QWidget* raiz, const char* clave) {
        return requerido<QLabel>(raiz, clave)->text();
    }

    // Rows are numbered from 0. A row that does not exist gives null and no failure, which the
    // tests use to prove where the list ends.
    QWidget* fila(QWidget* hoja, int i) {
        return findByName<QWidget>(hoja, QStringLiteral("combinacion-%1").arg(i));
    }

    // The fields have the same names in each row, so the search starts at the row and not at the
    // sheet.
    QString campoDeFila(QWidget* hoja, int i, const char* clave) {
        return requerido<QLineEdit>(fila(hoja, i), clave)->text();
    }

    // The section of that product in the window; what it hands back lands in `cambios`.
    SeccionVariantes* seccion(const char* campos) {
        // The layout puts the section under the window, which then owns it; a test may also delete
        // it earlier to show another one. The callback stores a copy of the product, so it can be
        // checked after the section is gone.
        auto* s = new SeccionVariantes(
            Producto::fromJson(productoDeVariantes(campos)), fuente,
            [this](const Producto& p) { cambios.push_back(p); }, nullptr, ventana.get());
        ventana->layout()->addWidget(s);
        s->show();
        QCoreApplication::processEvents();
        return s;
    }

    // Gives the parsed body of the last request with that method and route, or nothing when there
    // was none. Callers that dereference it directly must know that the request has gone out.
    std::optional<Json> ultimoCuerpo(const std::string& metodo, const std::string& ruta) {
        const std::optional<Peticion> p = ultima(metodo, ruta);
        return p ? std::optional<Json>(Json::parse(p->body)) : std::nullopt;
    }

    // Declared before the window, so it also outlives it if the members are destroyed without a
    // TearDown.
    ProductosRemoteDataSource fuente{e.api};
    std::unique_ptr<QWidget> ventana;
    // Empty until abrirEjes runs. Awaiting it moves the task out, so it can be awaited once per
    // opening.
    std::optional<QCoro::Task<std::optional<Producto>>> ejes;
    // One entry for each product handed back: its size tells how often that happened, and empty
    // means that closing gave nothing.
    std::vector<Producto> cambios;
};

// Row numbers follow from the order: with 2 colours and 3 sizes a row is colour times 3 plus size,
// so "Rojo / S" is row 0 and "Azul / L" is 1 * 3 + 2 = 5.
TEST_F(VariantesTest, TheAxesMakeTheirCombinationsFirstAxisSlowest) {
    AppSheet* hoja = abrirEjes("{}");
    EXPECT_EQ(requerido<QLineEdit>(hoja, "eje-nombre-0")->text(), u"Color"_qs);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "eje-valores-0")->text(), QString());
    EXPECT_EQ(texto(hoja, "variantes-resumen"),
              u"Escribe las opciones para ver las combinaciones."_qs);
    // This product has no variants, so the button that removes them is not even created.
    EXPECT_EQ(findByName<QPushButton>(hoja, u"variantes-quitar"_qs), nullptr);
    // Nothing to save: "Guardar" would remove every variant without a word.
    EXPECT_FALSE(requerido<QPushButton>(hoja, "variantes-guardar")->isEnabled());
    // The last axis cannot be removed. With two axes both get their button and the one for adding
    // disappears, since two is the maximum.
    EXPECT_EQ(findByName<QToolButton>(hoja, u"eje-quitar-0"_qs), nullptr);

    // Commas separate the values and the space after a comma is dropped, as the row names below
    // show.
    escribir(hoja, u"eje-valores-0"_qs, u"Rojo, Azul"_qs);
    requerido<QPushButton>(hoja, "eje-anadir")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(requerido<QLineEdit>(hoja, "eje-nombre-1")->text(), u"Talla"_qs);
    EXPECT_NE(findByName<QToolButton>(hoja, u"eje-quitar-0"_qs), nullptr);
    EXPECT_NE(findByName<QToolButton>(hoja, u"eje-quitar-1"_qs), nullptr);
    EXPECT_EQ(findByName<QPushButton>(hoja, u"eje-anadir"_qs), nullptr);
    escribir(hoja, u"eje-valores-1"_qs, u"S, M, L"_qs);
    EXPECT_EQ(texto(hoja, "variantes-resumen"), u"6 combinaciones"_qs);
    EXPECT_EQ(texto(fila(hoja, 0), "combinacion-nombre"), u"Rojo / S"_qs);
    EXPECT_EQ(texto(fila(hoja, 5), "combinacion-nombre"), u"Azul / L"_qs);
    EXPECT_EQ(fila(hoja, 6), nullptr);
    EXPECT_TRUE(requerido<QPushButton>(hoja, "variantes-guardar")->isEnabled());
    en_pantalla::capturar(ventana.get(), "variantes-ejes.png");
    // The window stays narrow for the rest of this test.
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "variantes-ejes-600.png");

    // A value twice, in any case, is one combination.
    escribir(hoja, u"eje-valores-0"_qs, u"Rojo"_qs);
    // "S, s, M" counts as S and M, so with the single colour there are 1 * 2 = 2 combinations.
    escribir(hoja, u"eje-valores-1"_qs, u"S, s, M"_qs);
    EXPECT_EQ(texto(hoja, "variantes-resumen"), u"2 combinaciones"_qs);
    escribir(hoja, u"eje-valores-1"_qs, u"S"_qs);
    EXPECT_EQ(texto(hoja, "variantes-resumen"), u"1 combinación"_qs);

    QStringList muchas;
    // One colour times 61 sizes is one more than the limit. The summary still gives the real
    // count, but rows are drawn only up to index 59 and saving is blocked.
    for (int i = 1; i <= 61; ++i) {
        muchas << QString::number(i);
    }
    escribir(hoja, u"eje-valores-1"_qs, muchas.join(u','));
    EXPECT_EQ(texto(hoja, "variantes-resumen"), u"61 combinaciones: como mucho 60."_qs);
    EXPECT_NE(fila(hoja, 59), nullptr);
    EXPECT_EQ(fila(hoja, 60), nullptr);
    EXPECT_FALSE(requerido<QPushButton>(hoja, "variantes-guardar")->isEnabled());
    // Exactly 60 is allowed: the limit itself is included.
    escribir(hoja, u"eje-valores-1"_qs, muchas.mid(0, 60).join(u','));
    EXPECT_TRUE(requerido<QPushButton>(hoja, "variantes-guardar")->isEnabled());
}

// What a row holds belongs to its values, not to the name of the axis: renaming the axis leaves
// it, another value shows an empty row, and typing the old value again brings everything back. The
// same open sheet then goes through a missing name, a failed save and a good one.
TEST_F(VariantesTest, ARowKeepsWhatItHeldWhileItsCombinationComesAndGoes) {
    AppSheet* hoja = abrirEjes(R"({"ejes":[{"nombre":"Color","valores":["Dorado"]},
        {"nombre":"Talla","valores":["S"]}],
        "variantes":[{"id":"v1","valores":["Dorado","S"],"precio":12,"codigo":"A1",
                      "stockMinimo":3}]})");
    // The same three checks run after each change, so a loss shows at the step that caused it.
    const auto mirar = [&] {
        EXPECT_EQ(campoDeFila(hoja, 0, "combinacion-precio"), u"12.00"_qs);
        EXPECT_EQ(campoDeFila(hoja, 0, "combinacion-codigo"), u"A1"_qs);
        EXPECT_EQ(campoDeFila(hoja, 0, "combinacion-minimo"), u"3"_qs);
    };
    mirar();
    escribir(hoja, u"eje-nombre-0"_qs, u"Tono"_qs);
    mirar();
    escribir(hoja, u"eje-valores-0"_qs, u"Oro"_qs);
    // A combination with no variant behind it starts with no price, even though the product costs
    // 12.
    EXPECT_EQ(campoDeFila(hoja, 0, "combinacion-precio"), QString());
    escribir(hoja, u"eje-valores-0"_qs, u"Dorado"_qs);
    mirar();

    // Options without a name: nothing is sent.
    escribir(hoja, u"eje-nombre-0"_qs, u"  "_qs);
    requerido<QPushButton>(hoja, "variantes-guardar")->click();
    EXPECT_EQ(texto(hoja, "variantes-error"),
              u"Ponle nombre a cada característica (Color, Talla…)."_qs);
    EXPECT_FALSE(ultima("PUT", kVariantesDeP1));

    // Offline the save is refused and everything typed stays.
    escribir(hoja, u"eje-nombre-0"_qs, u"Color"_qs);
    e.server.bajar();
    requerido<QPushButton>(hoja, "variantes-guardar")->click();
    auto* error = requerido<QLabel>(hoja, "variantes-error");
    // The label still shows the earlier message, so an enabled button alone proves nothing: the
    // text must have changed as well. The longer limit leaves time for the connection to fail.
    ASSERT_TRUE(waitFor(
        [&] {
            return requerido<QPushButton>(hoja, "variantes-guardar")->isEnabled() &&
                   error->text() != u"Ponle nombre a cada característica (Color, Talla…)."_qs;
        },
        10000));
    // The expected text comes from a direct call that fails in the same way, so the test does not
    // fix its wording. It has to run while the server is still down.
    const QString sinRed = falloDe(fuente.guardarVariantes(u"p1"_qs, {}, Json::array())).message();
    EXPECT_EQ(requerido<QLabel>(hoja, "variantes-error")->text(), sinRed);
    mirar();

    e.server.subir();
    e.server.on("PUT", kVariantesDeP1,
                Respuesta{.body = R"({"data":{"id":"p1","nombre":"Collar","stock":0}})"});
    // The repeated size must reach the server once, as the body below shows.
    escribir(hoja, u"eje-valores-1"_qs, u"S, s"_qs);
    requerido<QPushButton>(hoja, "variantes-guardar")->click();
    const std::optional<Producto> guardado = esperar(std::move(*ejes));
    ASSERT_TRUE(guardado);
    // The whole body is compared, so an extra key would fail too. The variant goes by its values,
    // without its id v1, and the price typed as "12.00" is sent as a number.
    EXPECT_EQ(*ultimoCuerpo("PUT", kVariantesDeP1), j(R"({
        "ejes":[{"nombre":"Color","valores":["Dorado"]},{"nombre":"Talla","valores":["S"]}],
        "variantes":[{"valores":["Dorado","S"],"precio":12.0,"codigo":"A1","stockMinimo":3}]})"));
}

// One click sends both lists empty, with no question in between. The stock of 4 exists only in the
// reply, which proves that the product handed back is the server's and not the one the sheet was
// opened with.
TEST_F(VariantesTest, RemovingAllVariantsSendsNothingAtOnce) {
    e.server.on("PUT", kVariantesDeP1,
                Respuesta{.body = R"({"data":{"id":"p1","nombre":"Collar","stock":4}})"});
    AppSheet* hoja = abrirEjes(R"({"ejes":[{"nombre":"Color","valores":["Rojo"]}],
        "variantes":[{"id":"v1","valores":["Rojo"]}]})");
    requerido<QPushButton>(hoja, "variantes-quitar")->click();
    const std::optional<Producto> dado = esperar(std::move(*ejes));
    ASSERT_TRUE(dado);
    EXPECT_EQ(dado->stock, 4);
    EXPECT_EQ(*ultimoCuerpo("PUT", kVariantesDeP1), j(R"({"ejes":[],"variantes":[]})"));
}

// The first product has one variant and it is inactive, so the section behaves as if there were
// none: the explanation, no option name and no card. The second part shows active variants with
// stock control on and off.
TEST_F(VariantesTest, TheSectionListsTheActiveVariantsWithPriceStockAndCode) {
    SeccionVariantes* s = seccion(R"({"controlaStock":true,
        "ejes":[{"nombre":"Color","valores":["Rojo"]}],
        "variantes":[{"id":"v1","valores":["Rojo"],"stock":4,"activo":false}]})");
    EXPECT_EQ(texto(s, "variantes-explicacion"),
              u"¿Lo tienes en varios colores, sabores o tamaños? Añade cada uno con su precio, "
              u"su stock y su foto."_qs);
    EXPECT_EQ(findByName<QLineEdit>(s, u"variantes-opcion"_qs), nullptr);
    EXPECT_EQ(findByName<AppCard>(s, u"variante-v1"_qs), nullptr);
    EXPECT_NE(findByName<QPushButton>(s, u"variante-nueva"_qs), nullptr);
    delete s;

    // The same variants are drawn twice. Without stock control "agotada" and "stock 3" disappear,
    // while the price and the code stay.
    for (const bool stock : {true, false}) {
        Json p = productoDeVariantes(R"({"ejes":[{"nombre":"Color","valores":["Rojo","Azul"]}],
            "variantes":[{"id":"v1","valores":["Rojo"],"stock":0,"fotos":[{"id":"local-1","url":""}]},
                         {"id":"v2","valores":["Azul"],"stock":3,"precio":12.5,"codigo":"A1"}]})");
        p["controlaStock"] = stock;
        s = new SeccionVariantes(Producto::fromJson(p), fuente, {}, nullptr, ventana.get());
        ventana->layout()->addWidget(s);
        QCoreApplication::processEvents();
        // The variant without a price borrows the product's 12 and says so; 12.5 is its own and
        // gets two decimals.
        EXPECT_EQ(texto(requerido(s, "variante-v1"), "variante-detalle"),
                  stock ? u"$12 (el del producto) · agotada"_qs : u"$12 (el del producto)"_qs);
        EXPECT_EQ(texto(requerido(s, "variante-v2"), "variante-detalle"),
                  stock ? u"$12,50 · stock 3 · A1"_qs : u"$12,50 · A1"_qs);
        // An upload still queued has no address: the label glyph.
        auto* miniatura = requerido<Miniatura>(requerido(s, "variante-v1"), "variante-miniatura");
        EXPECT_FALSE(miniatura->conImagen());
        EXPECT_EQ(miniatura->siNoHay(), Icono::etiqueta);
        // One pass takes the shot, so the other does not write over it.
        if (stock) {
            en_pantalla::capturar(ventana.get(), "seccion-variantes.png");
        }
        // Removed before the next pass, or two sections with the same object names would share the
        // window.
        delete s;
    }
}

// Neither the current name nor a blank one causes a request. The name is confirmed with Return in
// the first attempts and with the button in the last, so both ways are used.
TEST_F(VariantesTest, TheOptionNameIsSentOnlyWhenItChanges) {
    e.server.on("PUT", "/api/admin/productos/p1/opcion",
                Respuesta{.body = R"({"data":{"id":"p1","nombre":"Collar",
                    "ejes":[{"nombre":"Tono","valores":["Rojo"]}],
                    "variantes":[{"id":"v1","valores":["Rojo"]}]}})"});
    SeccionVariantes* s = seccion(R"({"ejes":[{"nombre":"Color","valores":["Rojo"]}],
        "variantes":[{"id":"v1","valores":["Rojo"]}]})");
    auto* opcion = requerido<QLineEdit>(s, "variantes-opcion");
    EXPECT_EQ(opcion->text(), u"Color"_qs);
    for (const QString& t : {u"Color"_qs, u"   "_qs}) {
        opcion->setText(t);
        QTest::keyClick(opcion, Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ultima("PUT", "/api/admin/productos/p1/opcion"));
    opcion->setText(u" Tono "_qs);
    requerido<QToolButton>(s, "variantes-opcion-guardar")->click();
    ASSERT_TRUE(waitFor([&] { return cambios.size() == 1; }));
    // The section hands on the product from the reply, where the axis is already called "Tono".
    EXPECT_EQ(cambios[0].ejes.at(0).nombre, u"Tono"_qs);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), u"Ahora en la página dice «Tono»."_qs);
}

// Follows one new variant from the empty form to the saved one. The server answers 409 because the
// product has 5 units, the sheet asks what to do with them, and the answer goes out as a second
// POST with stockDelProducto.
TEST_F(VariantesTest, TheFirstVariantOfAProductWithStockAsksWhereItsUnitsGo) {
    SeccionVariantes* s = seccion(R"({"controlaStock":true,"stock":5})");
    requerido<QPushButton>(s, "variante-nueva")->click();
    AppSheet* hoja = visible(u"variante-hoja"_qs);
    EXPECT_EQ(requerido<QLabel>(hoja, "variante-titulo")->text(), u"Nueva variante"_qs);
    // Photos and removal need a variant that exists, so a new one shows a notice in place of the
    // first and hides the second.
    EXPECT_TRUE(requerido(hoja, "variante-sin-foto")->isVisible());
    EXPECT_FALSE(requerido(hoja, "variante-quitar")->isVisible());

    // Empty name: nothing sent.
    requerido<QPushButton>(hoja, "variante-guardar")->click();
    EXPECT_EQ(texto(hoja, "variante-nombre-error"), u"Ponle un nombre (por ejemplo, «Dorado»)."_qs);

    e.server.on("POST", kVariantesDeP1,
                Respuesta{.status = 409, .body = R"({"message":"El producto tiene stock.",
                                      "errors":{"stockDelProducto":["5"]}})"});
    escribir(hoja, u"variante-nombre"_qs, u"dorado"_qs);
    escribir(hoja, u"variante-stock-inicial"_qs, u"0"_qs);
    requerido<QPushButton>(hoja, "variante-guardar")->click();
    // Asked for by name, because the editor stays visible under the question.
    AppSheet* pregunta = visible(u"variante-stock"_qs);
    EXPECT_NE(en_pantalla::textosDe(pregunta).indexOf(u"El producto tiene 5 en stock"), -1);
    // Fields left empty are sent as null. The initial stock of 0 that was typed is left out of the
    // body altogether.
    EXPECT_EQ(*ultimoCuerpo("POST", kVariantesDeP1), j(R"({"nombre":"dorado","precio":null,
        "costo":null,"precioMayorista":null,"codigo":null,"stockMinimo":null})"));
    // Cancelling closes only the question: the editor keeps the name and can be saved again.
    requerido<QPushButton>(pregunta, "variante-stock-cancelar")->click();
    ASSERT_TRUE(waitFor([&] { return !pregunta->isVisible(); }));
    EXPECT_TRUE(requerido<QPushButton>(hoja, "variante-guardar")->isEnabled());
    EXPECT_EQ(requerido<QLineEdit>(hoja, "variante-nombre")->text(), u"dorado"_qs);

    requerido<QPushButton>(hoja, "variante-guardar")->click();
    pregunta = visible(u"variante-stock"_qs);
    auto* mover = requerido<QPushButton>(pregunta, "variante-stock-mover");
    EXPECT_EQ(mover->text(), u"Sí, pásalas a «dorado»"_qs);
    // The server tidies the name: the new variant is the id the product lacked.
    e.server.on("POST", kVariantesDeP1, Respuesta{.body = R"({"data":{"id":"p1",
        "nombre":"Collar","controlaStock":true,"stock":5,
        "ejes":[{"nombre":"","valores":["Dorado"]}],
        "variantes":[{"id":"v9","valores":["Dorado"],"stock":5}]}})"});
    // The successful reply has already replaced the 409, since this click posts the variant again.
    mover->click();
    // The title changes from "Nueva variante" to the name in the reply, with its capital letter,
    // which marks that the sheet now edits a saved variant.
    ASSERT_TRUE(waitFor(
        [&] { return requerido<QLabel>(hoja, "variante-titulo")->text() == u"Dorado"_qs; }));
    EXPECT_EQ((*ultimoCuerpo("POST", kVariantesDeP1))["stockDelProducto"], "mover");
    EXPECT_FALSE(ultimoCuerpo("POST", kVariantesDeP1)->contains("stockInicial"));
    EXPECT_TRUE(hoja->isVisible());
    EXPECT_TRUE(requerido(hoja, "variante-quitar")->isVisible());
    EXPECT_NE(findByName<QToolButton>(hoja, u"variante-foto"_qs), nullptr);
    // Stock is only text from here on; the 5 units are those moved from the product.
    EXPECT_EQ(texto(hoja, "variante-en-stock"),
              u"En stock: 5. Para moverlo, usa Entrada, Salida o Ajustar en «En stock»."_qs);
    EXPECT_EQ(requerido<QPushButton>(hoja, "variante-guardar")->text(), u"Guardar"_qs);
    en_pantalla::capturar(ventana.get(), "editor-de-variante.png");
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "editor-de-variante-600.png");
    // The variant exists by now, but the section's owner hears of it when the sheet closes, and
    // once.
    EXPECT_TRUE(cambios.empty());
    requerido<QToolButton>(hoja, "variante-cerrar")->click();
    ASSERT_TRUE(waitFor([&] { return cambios.size() == 1; }));
    EXPECT_EQ(cambios[0].variantes.at(0).id, u"v9"_qs);
}

// Takes the other answer, "sacar". The server keeps replying 409, so the test looks only at what
// was sent.
TEST_F(VariantesTest, TheStockQuestionShowsWhatItAsks) {
    SeccionVariantes* s = seccion(R"({"controlaStock":true,"stock":5})");
    requerido<QPushButton>(s, "variante-nueva")->click();
    AppSheet* hoja = visible(u"variante-hoja"_qs);
    e.server.on("POST", kVariantesDeP1,
                Respuesta{.status = 409, .body = R"({"message":"El producto tiene stock.",
                                      "errors":{"stockDelProducto":["5"]}})"});
    escribir(hoja, u"variante-nombre"_qs, u"Dorado"_qs);
    requerido<QPushButton>(hoja, "variante-guardar")->click();
    AppSheet* pregunta = visible(u"variante-stock"_qs);
    en_pantalla::capturar(ventana.get(), "pregunta-de-stock.png");
    requerido<QPushButton>(pregunta, "variante-stock-sacar")->click();
    // The first POST went to the same route without the key, so finding a request is not enough:
    // the wait ends when the latest one carries the answer.
    ASSERT_TRUE(waitFor([&] {
        return ultima("POST", kVariantesDeP1) &&
               ultimoCuerpo("POST", kVariantesDeP1)->contains("stockDelProducto");
    }));
    EXPECT_EQ((*ultimoCuerpo("POST", kVariantesDeP1))["stockDelProducto"], "sacar");
}

// Four photos is the maximum. Removing one sends its request at once, but the product is handed
// back when the sheet closes, and only if something changed.
TEST_F(VariantesTest, FourPhotosHideTheAddButtonAndAnUnchangedCloseGivesNothing) {
    const char* conFotos = R"({"controlaStock":true,"ejes":[{"nombre":"Color","valores":["Rojo"]}],
        "variantes":[{"id":"v1","valores":["Rojo"],"stock":2,"fotos":[
            {"id":"f1","url":""},{"id":"f2","url":""},{"id":"f3","url":""},{"id":"f4","url":""}]}]})";
    SeccionVariantes* s = seccion(conFotos);
    requerido<AppCard>(s, "variante-v1")->setFocus();
    QTest::mouseClick(requerido<AppCard>(s, "variante-v1"), Qt::LeftButton);
    AppSheet* hoja = visible(u"variante-hoja"_qs);
    EXPECT_EQ(requerido<QLabel>(hoja, "variante-titulo")->text(), u"Rojo"_qs);
    EXPECT_EQ(findByName<QToolButton>(hoja, u"variante-foto"_qs), nullptr);

    Json sinUna = productoDeVariantes(conFotos);
    // Index 3 is f4, the photo removed below, so the reply agrees with the request.
    sinUna["variantes"][0]["fotos"].erase(3);
    e.server.on("DELETE", "/api/admin/productos/p1/fotos/f4",
                Respuesta{.body = Json{{"data", sinUna}}.dump()});
    // The remove buttons share a name, so the button is looked for inside the place of f4.
    auto* lugar = requerido(hoja, "variante-foto-f4");
    requerido<QToolButton>(lugar, "variante-foto-quitar")->click();
    // Busy at once: a second tap sends nothing more.
    EXPECT_FALSE(requerido<QPushButton>(hoja, "variante-guardar")->isEnabled());
    // With three photos there is room again; the button coming back shows that the reply has been
    // applied.
    ASSERT_TRUE(waitFor([&] { return findByName<QToolButton>(hoja, u"variante-foto"_qs); }));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", "/api/admin/productos/p1/fotos/f4"), 1u);
    // Closing without a button of the sheet still hands back the change.
    hoja->reject();
    ASSERT_TRUE(waitFor([&] { return cambios.size() == 1; }));
    EXPECT_EQ(cambios[0].variantes.at(0).fotos.size(), 3u);

    // Unchanged: nothing comes back.
    delete s;
    // The first half left one product here, which would hide the result of the second.
    cambios.clear();
    s = seccion(conFotos);
    QTest::mouseClick(requerido<AppCard>(s, "variante-v1"), Qt::LeftButton);
    hoja = visible(u"variante-hoja"_qs);
    requerido<QToolButton>(hoja, "variante-cerrar")->click();
    waitFor([&] { return !hoja->isVisible(); });
    // One more turn of the loop, so that a product handed back after the sheet hides would still
    // be caught.
    QCoreApplication::processEvents();
    EXPECT_TRUE(cambios.empty());
}

}  // namespace
