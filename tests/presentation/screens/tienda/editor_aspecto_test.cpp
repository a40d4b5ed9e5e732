// The catalogue editor's model card and "Aspecto" over the loopback server: models and their
// colours, typed colours, the themes the shop keeps, the order without prices, the own logo
// and cover, what the preview is given, and a shot over the demo shop.
#include "editor_de_catalogo_abierto.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/fila_de_marca.h"
#include "presentation/widgets/miniatura.h"
#include "presentation/widgets/opciones.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Theme reads and writes both go to this path. It does not start with kCatalogosDelEditor, so
// storing a theme is never counted by escrituras() nor returned by enviado().
constexpr const char* kAjustesDelAspecto = "/api/admin/tienda/ajustes";

// Builds one theme in the shape the settings store keeps it: a name and six role colours. Only
// `principal` can vary, so a test that must tell two themes apart gives one of them another code
// there, as "#111111" in the replacing test.
Json temaDelAspecto(const char* nombre, const char* principal = "#0E5A7A") {
    return Json{{"nombre", nombre},
                {"colores",
                 {{"fondo", "#F5FAFC"},
                  {"principal", principal},
                  {"secundario", "#D3E9F2"},
                  {"acento", "#F2A541"},
                  {"bordes", "#C3DDE8"},
                  {"disponible", "#2E8B57"}}}};
}

// Adds the shop's stored themes and the colour fields to the open editor. The helpers look widgets
// up by object name on every call instead of keeping pointers, so they still find the right one
// after the page rebuilds part of itself.
class EditorAspectoTest : public EditorDeCatalogoAbierto {
protected:
    // The shop keeps these themes; its settings store answers with what it was sent.
    void temasDeLaTienda(Json temas) {
        // A fixed answer: a GET after a PUT still returns these themes, not the ones just written.
        // What a test knows of a write comes from the recorded request, through temasEnviados().
        e.server.on("GET", kAjustesDelAspecto,
                    Respuesta{.body = Json{{"data", {{"temas", temas}}}}.dump()});
        // Echoes the body under "data", so the editor gets back exactly the list it sent.
        e.server.on("PUT", kAjustesDelAspecto, [](const Peticion& p) {
            return Respuesta{.body = Json{{"data", Json::parse(p.body)}}.dump()};
        });
    }
    // The body of the last PUT to the settings, since each match overwrites the one before. It
    // stays a null Json while none has arrived, and the tests use that both to wait for a write
    // and to prove there was none.
    Json temasEnviados() const {
        Json cuerpo;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT" && p.path == kAjustesDelAspecto) {
                cuerpo = Json::parse(p.body);
            }
        }
        return cuerpo;
    }
    QLineEdit* codigo(const char* rol) const {
        // The joined string is a temporary that lives until the end of the full expression, so its
        // c_str() holds for the whole lookup.
        return requerido<QLineEdit>(editor, (std::string("catalogo-color-") + rol).c_str());
    }
    // The six codes as the fields show them, keyed by role. A QMap compares by key and value, so
    // the order of the roles here does not matter.
    QMap<QString, QString> codigos() const {
        QMap<QString, QString> textos;
        for (const char* rol :
             {"fondo", "principal", "secundario", "acento", "bordes", "disponible"}) {
            textos.insert(QLatin1String(rol), codigo(rol)->text());
        }
        return textos;
    }
    // Call it with the card closed, as it is when the page opens; the model's button becoming
    // visible is the sign that it has opened. A failed ASSERT leaves only this helper, not the
    // calling test.
    void abrirElModelo() {
        clic(QStringLiteral("editor-modelo-cabecera"));
        ASSERT_NE(esperarVisible<QWidget>(editor, "modelo-navidad"), nullptr);
    }
    // Saves the colours in force under `nombre` through the name dialog.
    void guardarComoTema(const QString& nombre) {
        clic(QStringLiteral("catalogo-tema-guardar"));
        // The sheet may be deleted as it closes. The QPointer then turns null, so the wait below
        // accepts either a deleted sheet or a hidden one. The helper returns once the sheet is
        // gone, which says nothing about the write: callers wait for the PUT or the snack
        // themselves.
        QPointer<AppSheet> hoja = en_pantalla::hojaEn(ventana.get(), "tema-nombre-hoja");
        ASSERT_NE(hoja, nullptr);
        escribirEn(requerido<QLineEdit>(hoja, "tema-nombre"), nombre);
        requerido<QPushButton>(hoja, "tema-nombre-listo")->click();
        ASSERT_TRUE(waitFor([&] { return !hoja || !hoja->isVisible(); }));
    }
    QString snack() const { return en_pantalla::snackDe(pagina()); }
    // Found by its UTF-8 key: `requerido` reads keys as Latin-1.
    QPushButton* clasico() const {
        auto* chip = editor->findChild<QPushButton*>(QStringLiteral("tema-Clásico"));
        EXPECT_NE(chip, nullptr);
        return chip;
    }
};

// Uses the same role keys as codigos(), so a palette and the fields on screen can be compared
// directly.
QMap<QString, QString> seisColores(const ColoresCat& c) {
    return {{"fondo", c.fondo},   {"principal", c.principal}, {"secundario", c.secundario},
            {"acento", c.acento}, {"bordes", c.bordes},       {"disponible", c.disponible}};
}

// Goes from a model with colours of its own to one without. The base chip changes name with it,
// "Los del modelo" against "Los de mi tienda", and the six fields follow, although the catalogue
// itself stores no colours at any point.
TEST_F(EditorAspectoTest, ASeasonalModelBringsItsColoursAndTheChristmasList) {
    abrir();
    EXPECT_EQ(texto("editor-modelo-elegido"), "Cuadrícula · 3 por fila, con foto");
    // Closed when the page opens.
    EXPECT_EQ(visibleEn<QWidget>(editor, "modelo-navidad"), nullptr);
    abrirElModelo();
    clic(QStringLiteral("modelo-navidad"));
    ASSERT_TRUE(waitFor([&] { return visibleEn<QWidget>(editor, "editor-lista") != nullptr; }));
    EXPECT_EQ(codigos(), seisColores(*coloresDeModelo(Modelo::navidad)));
    EXPECT_NE(visibleEn<QWidget>(editor, "tema-Los del modelo"), nullptr);
    EXPECT_EQ(visibleEn<QWidget>(editor, "tema-Los de mi tienda"), nullptr);
    EXPECT_EQ(texto("editor-modelo-elegido"), "Navidad · Verde noche y oro");
    // The box is ticked while its row is visible. After the change to "lista" the row disappears,
    // but the setting must stay true, so that going through another model does not lose the
    // choice.
    requerido<FilaDeMarca>(editor, "editor-lista")->casilla()->click();
    EXPECT_EQ(editor->ajustes()["conLista"], true);

    clic(QStringLiteral("modelo-lista"));
    ASSERT_TRUE(waitFor([&] { return visibleEn<QWidget>(editor, "editor-lista") == nullptr; }));
    // The shop's own palette, as kTiendaDelEditor serves it.
    const QMap<QString, QString> deLaTienda = {
        {"fondo", "#FFFFFF"},  {"principal", "#3B2F4A"}, {"secundario", "#F1E4F3"},
        {"acento", "#C8A24A"}, {"bordes", "#E7D8EA"},    {"disponible", "#16A34A"}};
    EXPECT_EQ(codigos(), deLaTienda);
    EXPECT_NE(visibleEn<QWidget>(editor, "tema-Los de mi tienda"), nullptr);
    EXPECT_EQ(editor->ajustes()["conLista"], true);
    EXPECT_EQ(editor->cuerpo()["modelo"], "lista");
    // The colours on screen are derived from the model or the shop. Only a palette the user picks
    // or types is written among the settings.
    EXPECT_FALSE(editor->ajustes().contains("colores"));
}

// One typed field turns the whole palette into the catalogue's own: the other five roles are
// written out with the shop's codes in force at that moment.
TEST_F(EditorAspectoTest, ATypedCodeMakesAllSixColoursTheCataloguesOwn) {
    abrir();
    QLineEdit* acento = codigo("acento");
    // Room for "#" and six digits.
    EXPECT_EQ(acento->maxLength(), 7);
    acento->setFocus();
    // Typed without "#" and in lower case, the code is stored normalised: "d97706" becomes
    // "#D97706" in the body, while the field goes on showing the text as typed.
    escribirEn(acento, QStringLiteral("d97706"));
    const Json esperado = {{"fondo", "#FFFFFF"},      {"principal", "#3B2F4A"},
                           {"secundario", "#F1E4F3"}, {"acento", "#D97706"},
                           {"bordes", "#E7D8EA"},     {"disponible", "#16A34A"}};
    EXPECT_EQ(editor->cuerpo()["colores"], esperado);
    // The field keeps what was typed and the focus, through the rebuild.
    EXPECT_EQ(codigo("acento"), acento);
    EXPECT_EQ(acento->text(), "d97706");
    EXPECT_TRUE(acento->isVisible());
    EXPECT_TRUE(acento->hasFocus());
    EXPECT_TRUE(editor->cambiado());
    // Five digits, or a character that is no digit, store nothing.
    escribirEn(codigo("fondo"), QStringLiteral("#12345"));
    // The field refuses letters outside the hexadecimal digits, so it ends up empty. An empty
    // field does not clear the stored colour: "bordes" is still "#E7D8EA" in the body.
    escribirEn(codigo("bordes"), QStringLiteral("zz"));
    EXPECT_EQ(editor->cuerpo()["colores"], esperado);
    EXPECT_EQ(codigo("bordes")->text(), "");
}

// Which chip is checked follows from comparing the codes, as no theme name is stored. These six
// equal the built-in "Clásico", so its chip is checked and neither "Mar" nor the base chip is.
TEST_F(EditorAspectoTest, OwnColoursEqualToAThemeSelectItsChipAndTheBaseChipDropsThem) {
    abrir(guardadoDelEditor(R"({"colores": {"fondo": "#FFFFFF", "principal": "#1F2937",
        "secundario": "#E5E7EB", "acento": "#D97706", "bordes": "#E5E7EB",
        "disponible": "#16A34A"}})"));
    EXPECT_TRUE(clasico()->isChecked());
    EXPECT_FALSE(requerido<QPushButton>(editor, "tema-Mar")->isChecked());
    EXPECT_FALSE(requerido<QPushButton>(editor, "tema-Los de mi tienda")->isChecked());
    clic(QStringLiteral("tema-Los de mi tienda"));
    // Null means the catalogue has no palette of its own, so the field below falls back to the
    // shop's "#3B2F4A".
    EXPECT_EQ(editor->cuerpo()["colores"], nullptr);
    EXPECT_EQ(codigo("principal")->text(), "#3B2F4A");
    // The chip's state may follow the click later, so the test waits for it, looking the chip up
    // again each time. Only then is it meaningful that "Clásico" is no longer checked.
    ASSERT_TRUE(waitFor(
        [&] { return requerido<QPushButton>(editor, "tema-Los de mi tienda")->isChecked(); }));
    EXPECT_FALSE(clasico()->isChecked());
    // A built-in theme writes its six codes.
    clic(QStringLiteral("tema-Mar"));
    EXPECT_EQ(editor->cuerpo()["colores"]["principal"], "#0E5A7A");
    EXPECT_EQ(codigo("principal")->text(), "#0E5A7A");
}

// Names are matched without regard to case. Saving "mar" over Luna, Mar, Sol gives Luna, mar, Sol:
// still three themes, the same position, the new spelling and the new colours.
TEST_F(EditorAspectoTest, SavingAThemeUnderANameHeldReplacesItInPlace) {
    temasDeLaTienda(Json::array(
        {temaDelAspecto("Luna"), temaDelAspecto("Mar", "#111111"), temaDelAspecto("Sol")}));
    abrir();
    // The shop's themes arrive from the server, so their chip is awaited before saving; the
    // replacement has to start from the loaded list.
    ASSERT_NE(esperarVisible<QWidget>(editor, "tema-propio-Mar"), nullptr);
    guardarComoTema(QStringLiteral("mar"));
    ASSERT_TRUE(waitFor([&] { return !temasEnviados().is_null(); }));
    const Json enviado = temasEnviados();
    // On an object size() counts keys: the PUT carries "temas" and no other setting.
    ASSERT_EQ(enviado.size(), 1u);
    ASSERT_EQ(enviado["temas"].size(), 3u);
    EXPECT_EQ(enviado["temas"][1]["nombre"], "mar");
    EXPECT_EQ(enviado["temas"][2]["nombre"], "Sol");
    // The roles are compared in written order, which is not alphabetical. This needs a Json type
    // that keeps the order of insertion.
    std::vector<std::string> roles;
    for (const auto& [rol, valor] : enviado["temas"][1]["colores"].items()) {
        roles.push_back(rol);
    }
    EXPECT_EQ(roles, (std::vector<std::string>{"fondo", "principal", "secundario", "acento",
                                               "bordes", "disponible"}));
    // The shop's principal, in force because this catalogue has no colours of its own, has taken
    // the place of the "#111111" the old theme held.
    EXPECT_EQ(enviado["temas"][1]["colores"]["principal"], "#3B2F4A");
    ASSERT_TRUE(waitFor([&] { return snack() == u"Tema «mar» actualizado."; }))
        << snack().toStdString();
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(pagina()));
    EXPECT_NE(esperarVisible<QWidget>(editor, "tema-propio-mar"), nullptr);
    // Storing a theme is no change of the catalogue.
    EXPECT_FALSE(editor->cambiado());
}

// The list is full at twelve: a further name is refused with an error snack and no write. Removal
// goes by name, so both themes called "Doble" leave in one PUT.
TEST_F(EditorAspectoTest, ATwelfthThemeIsTheLastAndARemovalTakesEveryThemeOfThatName) {
    Json doce = Json::array();
    for (int i = 0; i < 12; ++i) {
        // Gives Doble, Doble, T2, T3 and so on up to T11. The temporary string behind c_str()
        // lives until the push_back is done, and by then the name has been copied into the Json.
        doce.push_back(temaDelAspecto(i < 2 ? "Doble" : ("T" + std::to_string(i)).c_str()));
    }
    temasDeLaTienda(doce);
    abrir();
    // T11 is the last of the list, so the twelve are loaded before the limit is tried.
    ASSERT_NE(esperarVisible<QWidget>(editor, "tema-propio-T11"), nullptr);
    guardarComoTema(QStringLiteral("Nuevo"));
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Como mucho 12 temas tuyos: quita alguno.");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(pagina()));
    // Checked after the snack, when the refusal has already been handled.
    EXPECT_TRUE(temasEnviados().is_null());

    clic(QStringLiteral("tema-propio-quitar-Doble"));
    ASSERT_TRUE(waitFor([&] { return !temasEnviados().is_null(); }));
    const Json enviado = temasEnviados()["temas"];
    // 12 themes less the 2 called "Doble" leave 10, and the first is now T2.
    ASSERT_EQ(enviado.size(), 10u);
    EXPECT_EQ(enviado[0]["nombre"], "T2");
    ASSERT_TRUE(waitFor([&] { return snack() == u"Tema «Doble» quitado."; }));
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("tema-propio-Doble")), nullptr);
}

// A PUT carries the whole list of themes. Saving without having read it would replace the shop's
// themes with just the new one, so a failed read stops the save and shows the server's message.
TEST_F(EditorAspectoTest, WithoutTheShopsThemesNothingIsStored) {
    e.server.on("GET", kAjustesDelAspecto,
                Respuesta{.status = 500, .body = R"({"message": "Los ajustes no responden."})"});
    abrir();
    guardarComoTema(QStringLiteral("Nuevo"));
    ASSERT_TRUE(waitFor([&] { return snack() == u"Los ajustes no responden."; }))
        << snack().toStdString();
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(pagina()));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", kAjustesDelAspecto), 0u);
    // Read at last, the list stored is the shop's with the new one.
    temasDeLaTienda(Json::array({temaDelAspecto("Luna")}));
    // This second save reads the settings again instead of holding on to the earlier failure.
    guardarComoTema(QStringLiteral("Nuevo"));
    ASSERT_TRUE(waitFor([&] { return !temasEnviados().is_null(); }));
    // Luna, read from the shop, and Nuevo.
    EXPECT_EQ(temasEnviados()["temas"].size(), 2u);
    ASSERT_TRUE(
        waitFor([&] { return snack() == u"Tema «Nuevo» guardado: sale aquí y en «Tu tienda»."; }));
}

// What is shown and what is stored part ways here: the chips select "categoria" while the body
// keeps "ofertas", so the stored order is still there if prices come back.
TEST_F(EditorAspectoTest, WithoutPricesTheOrderIsByCategoryAndTheStoredOneStays) {
    abrir(guardadoDelEditor(R"({"mostrarPrecios": false, "orden": "ofertas"})"));
    abrirElModelo();
    auto* orden = requerido<ChoiceChips>(editor, "editor-orden");
    EXPECT_EQ(orden->seleccion(), "categoria");
    // Both orders that depend on prices are disabled, not hidden.
    EXPECT_FALSE(orden->chip(QStringLiteral("presupuesto"))->isEnabled());
    EXPECT_FALSE(orden->chip(QStringLiteral("ofertas"))->isEnabled());
    EXPECT_TRUE(en_pantalla::textosDe(editor).contains(
        u"Sin precios se ordena por categoría: los nombres de las secciones dirían cuánto "
        u"cuesta."));
    EXPECT_EQ(editor->cuerpo()["orden"], "ofertas");
    EXPECT_EQ(visibleEn<QWidget>(editor, "editor-cortes"), nullptr);

    // With prices, "Por presupuesto" shows the cut points.
    requerido<SwitchRow>(editor, "editor-precios")->setChecked(true);
    clic(QStringLiteral("editor-orden-presupuesto"));
    auto* cortes = esperarVisible<QLineEdit>(editor, "editor-cortes");
    ASSERT_NE(cortes, nullptr);
    EXPECT_EQ(cortes->placeholderText(), "2; 5");
    QTest::keyClicks(cortes, "2; 5");
    // The text is split at the semicolon and stored as numbers: "2; 5" gives [2, 5].
    EXPECT_EQ(editor->cuerpo()["cortes"], Json::parse("[2, 5]"));
    EXPECT_EQ(editor->cuerpo()["orden"], "presupuesto");
}

// Follows both images: a stored logo is shown with its buttons, and a cover is uploaded while the
// page is open. The upload is stored by the server at once, so the catalogue does not count as
// changed and yet the page ends with true.
TEST_F(EditorAspectoTest, OwnLogoAndCover) {
    QTemporaryDir carpeta;
    // The extension is in capitals on purpose; the upload must still go out as image/webp.
    const QString foto = carpeta.filePath(QStringLiteral("FOTO.WEBP"));
    QFile archivo(foto);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write("RIFF....WEBP");
    // Closing flushes the bytes to disk before the editor reads the file.
    archivo.close();
    // Answers with the whole catalogue, now holding a cover path. The editor's settings must take
    // that path from here, since the upload itself does not know it.
    e.server.on("POST", std::string(kCatalogosDelEditor) + "/g1/portada", [](const Peticion&) {
        Json d = guardadoDelEditor(R"({"portada": "/media/catalogos/g1-portada.webp"})");
        return Respuesta{.body = Json{{"data", d}}.dump()};
    });
    // The stored logo comes from the server, through the client.
    QImage punto(4, 4, QImage::Format_RGB32);
    // A real picture, because the thumbnail only reports an image once it has one to show.
    punto.fill(Qt::red);
    QByteArray png;
    {
        // The inner block ends the buffer's life before `png` is read for the answer.
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        punto.save(&b, "PNG");
    }
    e.server.on("GET", "/media/catalogos/g1-logo.png",
                Respuesta{.body = png.toStdString(), .contentType = "image/png"});
    abrir(guardadoDelEditor(R"({"logo": "/media/catalogos/g1-logo.png"})"));
    EXPECT_EQ(texto("imagen-propia-de-logo"), "Propio de este catálogo");
    EXPECT_EQ(texto("imagen-propia-de-portada"), "El de tu tienda");
    EXPECT_EQ(requerido<QPushButton>(editor, "subir-logo")->text(), "Cambiar");
    EXPECT_EQ(requerido<QPushButton>(editor, "subir-portada")->text(), "Subir uno propio");
    EXPECT_NE(visibleEn<QWidget>(editor, "quitar-logo"), nullptr);
    EXPECT_EQ(visibleEn<QWidget>(editor, "quitar-portada"), nullptr);
    ASSERT_TRUE(waitFor(
        [&] { return requerido<Miniatura>(editor, "imagen-propia-miniatura-logo")->conImagen(); }));
    for (const Peticion& p : e.server.peticiones()) {
        if (p.path == "/media/catalogos/g1-logo.png") {
            // The media request must carry the session's header, as the other requests of the
            // client do.
            EXPECT_TRUE(p.header("Authorization").has_value());
        }
    }

    // The logo's dialog offers PNG only (the chooser is cancelled).
    clic(QStringLiteral("subir-logo"));
    // Waits until the chooser has been opened and has also been answered, so that the choice set
    // below applies to the second opening and not to this one.
    ASSERT_TRUE(
        waitFor([&] { return selector.aperturas.size() == 1 && !selector.aperturaPendiente; }));
    const QString filtros = selector.aperturas[0].nameFilters.join(u' ');
    EXPECT_TRUE(filtros.contains(u"*.png")) << filtros.toStdString();
    EXPECT_FALSE(filtros.contains(u"*.jpg")) << filtros.toStdString();

    selector.elegidos = {foto};
    clic(QStringLiteral("subir-portada"));
    ASSERT_TRUE(waitFor([&] {
        return en_pantalla::pedidasA(e.server, "POST",
                                     std::string(kCatalogosDelEditor) + "/g1/portada") == 1;
    }));
    for (const Peticion& p : e.server.peticiones()) {
        if (p.method == "POST" && p.path == std::string(kCatalogosDelEditor) + "/g1/portada") {
            EXPECT_EQ(p.header("Content-Type"), "image/webp");
        }
    }
    // The label changes once the answer has been applied, so the settings are read only after it.
    ASSERT_TRUE(
        waitFor([&] { return texto("imagen-propia-de-portada") == u"Propio de este catálogo"; }));
    EXPECT_EQ(editor->ajustes()["portada"], "/media/catalogos/g1-portada.webp");
    EXPECT_FALSE(editor->cambiado());
    // Leaving unsaved tells the tab to reload.
    QTest::keyClick(pagina(), Qt::Key_Escape);
    EXPECT_EQ(resultado(), true);
}

// The upload route contains the catalogue's id, as in "/g1/portada", and a catalogue not yet saved
// has none.
TEST_F(EditorAspectoTest, ANewCatalogueHasOnlyTheNoteOnItsOwnImages) {
    abrir();
    EXPECT_EQ(texto("editor-imagenes-sin-guardar"),
              "Guarda el catálogo para ponerle un logo o una portada propios. Mientras, van los "
              "de tu tienda.");
    // findChild also finds hidden widgets, so null means that the button was never made.
    EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("subir-logo")), nullptr);
}

// Walks through the fallbacks of the preview's input one by one: section, products, title, prices
// and fonts.
TEST_F(EditorAspectoTest, WhatThePreviewIsGiven) {
    abrir();
    // Asks the editor anew on each call, so every check sees the state after the latest click or
    // keystroke.
    const auto entrada = [&] {
        return editor->entradaDeVistaPrevia();
    };
    const auto nombres = [&] {
        QStringList n;
        // The loop binds to a member of the returned temporary, which keeps the whole temporary
        // alive until the loop ends.
        for (const ProductoDeVistaPrevia& p : entrada().productos) {
            n << p.nombre;
        }
        return n;
    };
    // Every section chosen: the first one's name and products.
    EXPECT_EQ(entrada().seccion, "Aretes");
    // The second product is sold out and is still given to the preview.
    EXPECT_EQ(nombres(), QStringList({"Aretes Luna", "Aretes de perla"}));
    EXPECT_EQ(entrada().productos[0].precio, 18);
    EXPECT_EQ(entrada().titulo, "Bisutería Luna");
    EXPECT_EQ(entrada().letraTitulos, letraDeTitulosDe(Modelo::cuadricula));
    EXPECT_EQ(entrada().letraTexto, letraDeTextoDe(Modelo::cuadricula));
    EXPECT_EQ(entrada().colores.value("principal"), "#3B2F4A");
    EXPECT_TRUE(entrada().mostrarPrecios);
    // The preview on the page draws the same.
    auto* vista = requerido<VistaPreviaCatalogo>(editor, "catalogo-vista-previa");
    EXPECT_EQ(vista->entrada().titulo, "Bisutería Luna");

    // A section of one product, named here: the shop's name and one product.
    requerido<QCheckBox>(editor, "seccion-entra-c1")->click();
    EXPECT_EQ(entrada().seccion, "Collares");
    EXPECT_EQ(nombres(), QStringList({"Collar Sol"}));
    // None chosen: no section and the first two of the shop.
    requerido<QCheckBox>(editor, "seccion-entra-c2")->click();
    requerido<QCheckBox>(editor, "seccion-entra-c3")->click();
    EXPECT_EQ(entrada().seccion, std::nullopt);
    EXPECT_EQ(nombres(), QStringList({"Aretes Luna", "Aretes de perla"}));

    // The name, then the cover title; the page's preview follows each keystroke.
    QTest::keyClicks(requerido<QLineEdit>(editor, "editor-nombre"), "Navidad");
    EXPECT_EQ(entrada().titulo, "Navidad");
    EXPECT_EQ(requerido<VistaPreviaCatalogo>(editor, "catalogo-vista-previa")->entrada().titulo,
              "Navidad");
    // The cover title wins over the name, and the name over the shop's. The spaces around it are
    // trimmed.
    QTest::keyClicks(requerido<QLineEdit>(editor, "editor-titulo-portada"), " Brilla ");
    EXPECT_EQ(entrada().titulo, "Brilla");

    requerido<SwitchRow>(editor, "editor-precios")->setChecked(false);
    EXPECT_FALSE(entrada().mostrarPrecios);

    // Fonts: the setting, else the model's.
    auto* titulos = requerido<QComboBox>(editor, "editor-letraTitulos");
    // The model's own font comes first, followed by six to choose from.
    ASSERT_EQ(titulos->count(), 7);
    EXPECT_EQ(titulos->itemText(0),
              QStringLiteral("La del modelo (") + letraDeTitulosDe(Modelo::cuadricula) + u')');
    titulos->setCurrentIndex(6);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it itself.
    Q_EMIT titulos->activated(6);
    EXPECT_EQ(editor->cuerpo()["letraTitulos"], "Caveat");
    EXPECT_EQ(entrada().letraTitulos, "Caveat");
    EXPECT_EQ(requerido<QComboBox>(editor, "editor-letraTitulos")->currentText(), "Caveat");
    abrirElModelo();
    clic(QStringLiteral("modelo-navidad"));
    // The title font was chosen by hand and survives the change of model; the text font was not,
    // so it follows the new model.
    EXPECT_EQ(entrada().letraTitulos, "Caveat");
    EXPECT_EQ(entrada().letraTexto, letraDeTextoDe(Modelo::navidad));
}

// With no cover title, no catalogue name and no shop name, the last fallback is the fixed text.
TEST_F(EditorAspectoTest, AShopWithoutANameTitlesItMiCatalogo) {
    Json sinNombre = Json::parse(kTiendaDelEditor);
    sinNombre["data"]["tienda"]["nombre"] = "";
    // Takes the place of the answer registered in SetUp, and must do so before abrir() makes the
    // page load its data.
    e.server.on("GET", kDatosDelEditor, Respuesta{.body = sinNombre.dump()});
    abrir();
    EXPECT_EQ(editor->entradaDeVistaPrevia().titulo, "Mi catálogo");
}

}  // namespace
