// The catalogue editor over the loopback server and the real store: its start, the body it
// sends, saving, leaving, the read-only page, and the cards of what a catalogue holds.
#include "editor_de_catalogo_abierto.h"

#include "core/catalogo/armar_pdf.h"
#include "core/network/api_client.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

namespace {

// The base class supplies the window, the loopback server and the open editor. The cases work the
// widgets by object name and then judge by three things: `cuerpo`, the body the editor would send
// as it stands now; `enviado`, the body that reached the server; and `resultado`, what the page
// finishes with, true after a save and false after leaving without one.
class EditorDeCatalogoTest : public EditorDeCatalogoAbierto {};

TEST_F(EditorDeCatalogoTest, ANewCatalogueStartsWithTheDefaultsEveryCategoryAndEveryCombo) {
    abrir();
    EXPECT_EQ(requerido<TituloRecortado>(editor, "editor-titulo")->completo(), "Nuevo catálogo");
    // A blank name sends nothing.
    escribirEn(requerido<QLineEdit>(editor, "editor-nombre"), QStringLiteral("   "));
    requerido<QPushButton>(editor, "editor-guardar")->click();
    EXPECT_EQ(en_pantalla::snackDe(pagina()), "Ponle un nombre al catálogo.");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(pagina()));
    EXPECT_EQ(escrituras(), 0u);

    // Typed with a space on each side. The body checked below carries the name trimmed.
    escribirEn(requerido<QLineEdit>(editor, "editor-nombre"), QStringLiteral(" Navidad "));
    guardarYEsperar();
    // Only the name was touched, so everything else in this POST is a default. The defaults travel
    // written out, not left for the server to fill in.
    const Json c = enviado("POST");
    EXPECT_EQ(c["nombre"], "Navidad");
    EXPECT_EQ(c["modelo"], "cuadricula");
    EXPECT_EQ(c["mostrarPrecios"], true);
    EXPECT_EQ(c["agotados"], "marcar");
    EXPECT_EQ(c["orden"], "categoria");
    EXPECT_EQ(c["verDescripcion"], true);
    EXPECT_EQ(c["verVariantes"], true);
    EXPECT_EQ(c["verCodigo"], false);
    EXPECT_EQ(c["conLista"], false);
    EXPECT_EQ(c["cortes"], Json::array());
    // Both combos of the shop are ticked from the start, without the user opening anything.
    EXPECT_EQ(c["comboIds"], Json::parse(R"(["k1", "k2"])"));
    // A title nobody typed goes out as null, not as an empty string.
    EXPECT_EQ(c["titulo"], nullptr);
    // All three categories are in, even c3, which has no products yet. Since new products enter
    // and none is kept out, each section follows its category as it grows.
    ASSERT_EQ(c["secciones"].size(), 3u);
    for (const Json& s : c["secciones"]) {
        EXPECT_EQ(s["nuevosEntran"], true);
        EXPECT_EQ(s["fuera"], Json::array());
    }
    EXPECT_EQ(resultado(), true);
}

TEST_F(EditorDeCatalogoTest, ASavedCatalogueTakesTheDefaultsItLacksAndKeepsOnlyLiveSections) {
    // The overrides cover three kinds of stored value: a list to be formatted, a title made only
    // of spaces, and a number in `letraTexto` that does not survive the reading. The settings then
    // have no such key, and the blank title goes out as null.
    abrir(guardadoDelEditor(R"({"cortes": [2, 5.5], "titulo": "   ", "letraTexto": 3})"));
    EXPECT_EQ(requerido<TituloRecortado>(editor, "editor-titulo")->completo(),
              "Catálogo «Navidad»");
    EXPECT_EQ(editor->ajustes()["mostrarPrecios"], true);
    EXPECT_EQ(editor->ajustes()["orden"], "categoria");
    EXPECT_FALSE(editor->ajustes().contains("letraTexto"));
    auto* cortes = requerido<QLineEdit>(editor, "editor-cortes");
    // A whole amount shows bare and any other with two decimals, so 2 and 5.5 become "2, 5,50".
    // The comma is both the decimal mark and, with a space after it, the separator. The unchanged
    // save below proves that this text reads back as the same two numbers.
    EXPECT_EQ(cortes->text(), "2, 5,50");
    // The deleted category is gone; the ones created since come last, not chosen.
    EXPECT_EQ(ordenEnPantalla(), QStringList({"c2", "c1", "c3"}));
    EXPECT_TRUE(requerido<QCheckBox>(editor, "seccion-entra-c2")->isChecked());
    EXPECT_FALSE(requerido<QCheckBox>(editor, "seccion-entra-c1")->isChecked());

    // Unchanged, it still sends its body.
    guardarYEsperar();
    const Json c = enviado("PUT");
    EXPECT_EQ(c["cortes"], Json::parse("[2, 5.5]"));
    EXPECT_EQ(c["titulo"], nullptr);
    // The sections that appeared since are on screen but unticked. Saving must not slip them into
    // the catalogue, so only c2 is sent.
    ASSERT_EQ(c["secciones"].size(), 1u);
    EXPECT_EQ(c["secciones"][0]["categoriaId"], "c2");
    // Ids of combos no longer current stay.
    EXPECT_EQ(c["comboIds"], Json::parse(R"(["k1", "viejo"])"));
    EXPECT_EQ(resultado(), true);
}

TEST_F(EditorDeCatalogoTest, CutPointsAreReadAsMoneyInTheOrderTyped) {
    // Both overrides are text where a list belongs, and they end differently: `cortes` becomes an
    // empty list, while `comboIds` is left out of the settings altogether.
    abrir(guardadoDelEditor(R"({"cortes": "2 y 5", "comboIds": "k1"})"));
    EXPECT_EQ(editor->ajustes()["cortes"], Json::array());
    EXPECT_FALSE(editor->ajustes().contains("comboIds"));
    // In the first row the word, the negative and the zero are dropped and the rest keep their
    // order. 1,005 must round up to 1.01, though the nearest binary double lies just under 1.005.
    // In the third row spaces and semicolons both separate, the empty piece between ";;" is
    // skipped, and 2, 5, 3 is not sorted.
    const struct {
        const char* tecleado;
        const char* enviado;
    } casos[] = {
        {"10,5; abc; -3; 0; 7", "[10.5, 7]"},
        {"1,005", "[1.01]"},
        {"2 5;;3", "[2, 5, 3]"},
        {"2,50", "[2.5]"},
        {"", "[]"},
    };
    auto* cortes = requerido<QLineEdit>(editor, "editor-cortes");
    for (const auto& caso : casos) {
        // `setText` emits `textChanged` but not `textEdited`, so the body has to follow the
        // field's text and not only the keystrokes.
        cortes->setText(QString::fromUtf8(caso.tecleado));
        EXPECT_EQ(editor->cuerpo()["cortes"], Json::parse(caso.enviado)) << caso.tecleado;
    }
}

TEST_F(EditorDeCatalogoTest, SavingFailuresKeepThePageAndAQueuedSaveClosesIt) {
    abrir(guardadoDelEditor());
    // The reply has both a general message and an error for one field, to see which of them
    // reaches the user.
    e.server.on("PUT", std::string(kCatalogosDelEditor) + "/g1",
                Respuesta{.status = 422, .body = R"({"message": "Revisa los campos enviados.",
                                      "errors": {"nombre": ["Ese nombre ya está."]}})"});
    guardarYEsperar();
    ASSERT_TRUE(waitFor([&] { return !en_pantalla::snackDe(pagina()).isEmpty(); }));
    // The field's own error wins over the general `message`.
    EXPECT_EQ(en_pantalla::snackDe(pagina()), "Ese nombre ya está.");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(pagina()));
    // A click on a disabled button does nothing in Qt, so the second save below has to wait until
    // this one has given the button back.
    ASSERT_TRUE(
        waitFor([&] { return requerido<QPushButton>(editor, "editor-guardar")->isEnabled(); }));
    EXPECT_FALSE(fin->isReady());

    // Without the server the change waits in the queue, and the page closes as saved.
    e.server.bajar();
    requerido<QPushButton>(editor, "editor-guardar")->click();
    // The caller gets the same true as for a save the server confirmed.
    EXPECT_EQ(resultado(), true);
}

TEST_F(EditorDeCatalogoTest, AnUnreadableShopShowsTheLoadErrorAndTheRetryLoadsIt) {
    // The reply is well-formed JSON, but `tienda` is a number. The failure is therefore in reading
    // the data and not in reaching the server.
    e.server.on("GET", kDatosDelEditor, Respuesta{.body = R"({"data": {"tienda": 3}})"});
    entrarComo("owner", "tienda");
    abrirVentana(QSize(1280, 900));
    // The page is opened step by step here, because the error state comes up in place of an
    // editor. `fin` keeps the pending result, as in the other cases.
    fin.emplace(abrirEditorDeCatalogo(ventana.get(), e.api, selector, std::nullopt, true));
    auto* error = esperarVisible<ErrorState>(ventana.get(), "editor-error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(error).contains(
        u"El servidor mandó un catálogo que no se puede leer."));
    // The good reply has to be in place before the click, or the retry would read the bad one
    // again.
    e.server.on("GET", kDatosDelEditor, Respuesta{.body = kTiendaDelEditor});
    error->retryButton()->click();
    EXPECT_NE(esperarVisible<QWidget>(ventana.get(), "editor-que-entra"), nullptr);
}

TEST_F(EditorDeCatalogoTest, LeavingAsksOnlyAfterAChange) {
    abrir(guardadoDelEditor(R"({"precios": "mayorista"})"));
    // Opening a product list is no change.
    clic(QStringLiteral("seccion-abrir-c2"));
    // Waiting for the list proves that the section did open before Escape is pressed.
    ASSERT_NE(esperarVisible<AppListView>(editor, "seccion-productos-c2"), nullptr);
    QTest::keyClick(pagina(), Qt::Key_Escape);
    // No question stands in the way: the page finishes by itself, with false because nothing was
    // saved.
    EXPECT_EQ(resultado(), false);
}

TEST_F(EditorDeCatalogoTest, TypingTheWholesaleConditionCountsAsAChange) {
    // The condition field exists only while wholesale prices are chosen, as CombosAndPrices
    // checks, so the stored catalogue already has them.
    abrir(guardadoDelEditor(R"({"precios": "mayorista"})"));
    QTest::keyClicks(requerido<QLineEdit>(editor, "editor-condicion"), "Desde 6");
    QTest::keyClick(pagina(), Qt::Key_Escape);
    // The sheet may be deleted once it closes. A `QPointer` turns null then, so the wait below can
    // accept either a deleted or a hidden sheet without touching a dangling pointer.
    QPointer<AppSheet> pregunta = en_pantalla::hojaEn(ventana.get(), "editor-salir");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(pregunta).contains(u"¿Salir sin guardar?"));
    requerido<QPushButton>(pregunta, "editor-salir-no")->click();
    ASSERT_TRUE(waitFor([&] { return !pregunta || !pregunta->isVisible(); }));
    // Answering no closes the question alone. The editor is still open and its result still
    // pending.
    EXPECT_FALSE(fin->isReady());
    // Saved instead, it sends the condition and closes without asking.
    guardarYEsperar();
    EXPECT_EQ(enviado("PUT")["condicionMayorista"], "Desde 6");
    EXPECT_EQ(resultado(), true);
}

TEST_F(EditorDeCatalogoTest, DraggingTheThirdSectionAboveTheFirstSendsItFirstAndLeavingAsks) {
    abrir();
    ASSERT_EQ(ordenEnPantalla(), QStringList({"c1", "c2", "c3"}));
    auto* asa = requerido<QWidget>(editor, "seccion-asa-c3");
    auto* primera = requerido<QWidget>(editor, "seccion-c1");
    // Once the page's texts have wrapped at its width, so the rows stay where they are.
    QTest::qWait(200);
    // The target is 2 pixels under the top edge of the first row, so the drop falls before that
    // row and not after it. It is taken in global coordinates because the handle and the row are
    // different widgets.
    const QPoint arriba = primera->mapToGlobal(QPoint(4, 2));
    QTest::mousePress(asa, Qt::LeftButton);
    // The release goes to the handle, as Qt sends mouse events to the widget that was pressed,
    // with the target mapped into the handle's own coordinates. No move is sent in between, so the
    // new place has to come from the release position.
    QTest::mouseRelease(asa, Qt::LeftButton, {}, asa->mapFromGlobal(arriba));
    ASSERT_TRUE(waitFor([&] { return ordenEnPantalla() == QStringList({"c3", "c1", "c2"}); }));
    const Json c = editor->cuerpo();
    // The order of `secciones` in the body is the order on screen, with no separate position field
    // checked.
    EXPECT_EQ(c["secciones"][0]["categoriaId"], "c3");

    QTest::keyClick(pagina(), Qt::Key_Escape);
    QPointer<AppSheet> pregunta = en_pantalla::hojaEn(ventana.get(), "editor-salir");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(
        en_pantalla::textosDe(pregunta).contains(u"Los cambios de este catálogo se pierden."));
    EXPECT_EQ(requerido<QPushButton>(pregunta, "editor-salir-no")->text(), "Seguir editando");
    requerido<QPushButton>(pregunta, "editor-salir-si")->click();
    EXPECT_EQ(resultado(), false);
}

TEST_F(EditorDeCatalogoTest, TheMainCatalogueOpensReadOnlyForAnAgent) {
    abrir(guardadoDelEditor(R"({"principal": true})"), false, "agent");
    auto* aviso = requerido<QWidget>(editor, "editor-solo-lectura");
    EXPECT_TRUE(en_pantalla::textosDe(aviso).contains(
        u"Es el catálogo principal (el que mandará el bot): lo cambian el dueño o un "
        u"administrador. Puedes verlo, descargarlo o duplicarlo."));
    // The save button is not there at all, whereas the fields remain, disabled.
    EXPECT_EQ(editor->findChild<QPushButton*>(QStringLiteral("editor-guardar")), nullptr);
    EXPECT_FALSE(requerido<QCheckBox>(editor, "seccion-entra-c2")->isEnabled());
    EXPECT_FALSE(requerido<QLineEdit>(editor, "editor-nombre")->isEnabled());
    // The page still scrolls.
    auto* columna = requerido<QWidget>(editor, "editor-columna");
    // Disabling a widget in Qt disables everything inside it. The lock must therefore not be set
    // above the column, or it would take the scrolling with it.
    EXPECT_TRUE(columna->parentWidget()->isEnabled());

    // The last PDF is looked up by account and catalogue, so the account is needed for the check
    // after the viewer closes.
    const std::optional<QString> cuenta = esperar(e.api.usuarioPropio());
    requerido<QToolButton>(editor, "editor-pdf")->click();
    // The viewer gets a much longer limit than the other waits. On failure the snack and the
    // window's texts are printed, since the reason it did not open would show there.
    QWidget* visor = esperarVisible<QWidget>(ventana.get(), "visor-pdf", 20000);
    ASSERT_NE(visor, nullptr) << en_pantalla::snackDe(pagina()).toStdString() << "|"
                              << en_pantalla::textosDe(ventana.get()).toStdString();
    requerido<QAbstractButton>(visor, "visor-pdf-cerrar")->click();
    // Looking at the PDF and closing the viewer does not record it as the last one of g1.
    EXPECT_FALSE(esperar(catalogo::ultimoPdf(cuenta, QStringLiteral("g1"))).has_value());
    // Read-only leaves without a question.
    QTest::keyClick(pagina(), Qt::Key_Escape);
    EXPECT_EQ(resultado(), false);
}

TEST_F(EditorDeCatalogoTest, ChoosingTheProductsOfASection) {
    abrir();
    // The line reads chosen of total, and the noun follows the total: "1 producto", but "0
    // productos" and "2 productos".
    EXPECT_EQ(texto("seccion-cuenta-c2"), "1 de 1 producto");
    EXPECT_EQ(texto("seccion-cuenta-c3"), "0 de 0 productos");
    EXPECT_EQ(texto("seccion-cuenta-c1"), "2 de 2 productos");

    clic(QStringLiteral("seccion-abrir-c1"));
    auto* lista = esperarVisible<AppListView>(editor, "seccion-productos-c1");
    ASSERT_NE(lista, nullptr);
    // The rows are model data and not widgets, so the subtitle is read through the delegate's
    // role.
    EXPECT_EQ(lista->model()->index(1, 0).data(RowDelegate::SubtitleRole).toString(),
              "agotado · 3 variantes");
    // Unticked with new products entering, it goes into "fuera"; ticked again, out of it.
    marcarProducto(QStringLiteral("c1"), QStringLiteral("p2"));
    ASSERT_TRUE(waitFor([&] { return texto("seccion-cuenta-c1") == u"1 de 2 productos"; }));
    EXPECT_EQ(seccionEnviada(editor->cuerpo(), "c1")["fuera"], Json::parse(R"(["p2"])"));
    marcarProducto(QStringLiteral("c1"), QStringLiteral("p2"));
    ASSERT_TRUE(waitFor([&] { return texto("seccion-cuenta-c1") == u"2 de 2 productos"; }));
    EXPECT_EQ(seccionEnviada(editor->cuerpo(), "c1")["fuera"], Json::array());

    // Off where all entered: all listed; on again: nothing kept out.
    auto* solos = esperarVisible<SwitchRow>(editor, "seccion-solos-c1");
    ASSERT_NE(solos, nullptr);
    // The two modes keep opposite lists. While new products enter, `fuera` names what stays out;
    // with the switch off, `productos` names what is in. Switching must translate one into the
    // other: with nothing kept out, p1 and p2 both have to be written down, or the section would
    // lose them.
    solos->setChecked(false);
    Json s = seccionEnviada(editor->cuerpo(), "c1");
    EXPECT_EQ(s["nuevosEntran"], false);
    EXPECT_EQ(s["productos"], Json::parse(R"(["p1", "p2"])"));
    // The switch is looked up again, so the check does not depend on the first row having survived
    // the change.
    esperarVisible<SwitchRow>(editor, "seccion-solos-c1")->setChecked(true);
    s = seccionEnviada(editor->cuerpo(), "c1");
    EXPECT_EQ(s["nuevosEntran"], true);
    EXPECT_EQ(s["fuera"], Json::array());

    // An unchosen section stays on screen, unsent.
    requerido<QCheckBox>(editor, "seccion-entra-c2")->click();
    EXPECT_EQ(ordenEnPantalla(), QStringList({"c1", "c2", "c3"}));
    // `seccionEnviada` gives null for a section that is not in the body.
    EXPECT_TRUE(seccionEnviada(editor->cuerpo(), "c2").is_null());
    EXPECT_TRUE(editor->cambiado());
}

TEST_F(EditorDeCatalogoTest, ASectionNamedInThisCatalogueOnly) {
    abrir();
    // An ASSERT needs a function that returns void, which this lambda is. When one fails it ends
    // only this call, and the test goes on with the line after it.
    const auto renombrar = [&](const QString& nuevo, const char* boton) {
        clic(QStringLiteral("seccion-renombrar-c1"));
        QPointer<AppSheet> hoja = en_pantalla::hojaEn(ventana.get(), "seccion-nombre-hoja");
        ASSERT_NE(hoja, nullptr);
        EXPECT_TRUE(en_pantalla::textosDe(hoja).contains(u"En la tienda sigue siendo «Aretes»."));
        requerido<QLineEdit>(hoja, "seccion-nombre")->setText(nuevo);
        requerido<QPushButton>(hoja, boton)->click();
        ASSERT_TRUE(waitFor([&] { return !hoja || !hoja->isVisible(); }));
        // The texts are read straight after the call with no wait of their own, so pending events
        // get a moment to run first.
        QTest::qWait(50);
    };
    renombrar(QStringLiteral("Brillos"), "seccion-nombre-listo");
    EXPECT_EQ(texto("seccion-titulo-c1"), "Brillos");
    EXPECT_EQ(texto("seccion-cuenta-c1"), "2 de 2 productos · en la tienda: «Aretes»");
    EXPECT_EQ(seccionEnviada(editor->cuerpo(), "c1")["nombre"], "Brillos");
    // Typing the shop's own name counts as having no name of its own: the body goes back to null
    // and the count line loses its "en la tienda" part.
    renombrar(QStringLiteral("Aretes"), "seccion-nombre-listo");
    EXPECT_EQ(texto("seccion-cuenta-c1"), "2 de 2 productos");
    EXPECT_EQ(seccionEnviada(editor->cuerpo(), "c1")["nombre"], nullptr);
    renombrar(QStringLiteral("Brillos"), "seccion-nombre-listo");
    // The button decides here and not the text: "Otro" is in the field, yet the shop's name comes
    // back.
    renombrar(QStringLiteral("Otro"), "seccion-nombre-tienda");
    EXPECT_EQ(texto("seccion-titulo-c1"), "Aretes");
}

TEST_F(EditorDeCatalogoTest, CombosAndPrices) {
    abrir();
    auto* k1 = requerido<FilaDeMarca>(editor, "combo-entra-k1");
    EXPECT_EQ(k1->subtitulo(), "$10,00 · ahorra $2,50 · hasta el 24-dic");
    // An end day that does not read: the line without it.
    EXPECT_EQ(requerido<FilaDeMarca>(editor, "combo-entra-k2")->subtitulo(),
              "$20,00 · ahorra $5,00");
    k1->casilla()->click();
    EXPECT_EQ(editor->cuerpo()["comboIds"], Json::parse(R"(["k2"])"));

    // "De mayorista" shows the condition and its notice.
    EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("editor-condicion")), nullptr);
    // Segments count from zero, so this is the second one.
    requerido<SegmentedButton>(editor, "editor-que-precio")->segmento(1)->click();
    auto* condicion = esperarVisible<QLineEdit>(editor, "editor-condicion");
    ASSERT_NE(condicion, nullptr);
    EXPECT_NE(visibleEn<QWidget>(editor, "editor-aviso-mayorista"), nullptr);
    // The trailing space is typed on purpose. The body below has the condition without it.
    QTest::keyClicks(condicion, "Desde 6 unidades ");
    // Hidden prices hide both and keep them.
    requerido<SwitchRow>(editor, "editor-precios")->setChecked(false);
    ASSERT_TRUE(
        waitFor([&] { return visibleEn<QWidget>(editor, "editor-que-precio") == nullptr; }));
    EXPECT_EQ(visibleEn<QWidget>(editor, "editor-condicion"), nullptr);
    const Json c = editor->cuerpo();
    EXPECT_EQ(c["mostrarPrecios"], false);
    EXPECT_EQ(c["precios"], "mayorista");
    EXPECT_EQ(c["condicionMayorista"], "Desde 6 unidades");

    requerido<QPushButton>(editor, "editor-ver-codigo")->click();
    EXPECT_EQ(editor->cuerpo()["verCodigo"], true);
    requerido<QPushButton>(editor, "editor-agotados-ocultar")->click();
    EXPECT_EQ(editor->cuerpo()["agotados"], "ocultar");
}

TEST_F(EditorDeCatalogoTest, WithoutCombosItSaysWhereTheyAreMade) {
    // Takes the usual shop and empties only its combos. The reply must be set before `abrir`,
    // which is when the editor loads its data.
    Json sinCombos = Json::parse(kTiendaDelEditor);
    sinCombos["data"]["combos"] = Json::array();
    e.server.on("GET", kDatosDelEditor, Respuesta{.body = sinCombos.dump()});
    abrir();
    EXPECT_EQ(texto("editor-sin-combos"),
              "No hay combos vigentes. Se crean en Descuentos › Combos.");
    // A new catalogue starts with every current combo. With none, that gives an empty list and not
    // a missing key.
    EXPECT_EQ(editor->ajustes()["comboIds"], Json::array());
}

}  // namespace
