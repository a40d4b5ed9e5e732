// The assistant material over the loopback server, the real rendering plug-in and widgets
// offscreen: the card's block, uploads from the card and from the images sheet, the viewer and
// the uploaded material opened and saved.
#include "presentation/screens/tienda/catalogos/para_el_bot.h"

#include "core/catalogo/armar_pdf.h"
#include "pdf_render/qt_pdf_renderer.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "imagen_de_prueba.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Follows a catalogue's material for the bot from the card to the server. An action or the images
// sheet asks for the shop's data, builds the PDF or the images from it and uploads them with the
// fingerprint that came with that data. Tests choose the number of products to reach the limits,
// then check the message shown, the number of uploads and the query they carried. Actions run to
// their end in one call, while the sheet is a coroutine kept in the fixture so that a test can
// press its buttons in between.
constexpr const char* kDatosDelBot = "/api/admin/tienda/catalogos/datos";
constexpr const char* kImagenesDelBot = "/api/admin/tienda/catalogos/c1/bot/imagenes";
constexpr const char* kPdfDelBot = "/api/admin/tienda/catalogos/c1/bot/pdf";
// The card's action and the images sheet both refuse with this same sentence.
const QString kDiezComoMaximo = QStringLiteral(
    "El bot manda hasta 10 imágenes. Elige «De a cuatro, por categoría» o sube el PDF.");

// The shop's data with `productos` available earrings (and one sold out), two combos and the
// fingerprint of "c1" unless `conHuella` is false.
std::string datosDelBot(int productos, bool conHuella = true) {
    Json datos = Json::parse(R"({"fecha":"2025-12-05T10:00:00",
        "tienda":{"nombre":"Bisutería Luna","colores":{"fondo":"#FFFFFF","principal":"#1F3A5F",
          "secundario":"#E8EEF5","acento":"#D9465F","bordes":"#DDDDDD","disponible":"#16A34A"},
          "whatsapp":"593991234567","direccion":"https://luna.tienda.ec",
          "contacto":{"whatsapp":{"bonito":"099 123 4567"}},"entrega":{}},
        "categorias":[{"id":"k1","nombre":"Aretes"}],"combos":[],"productos":[]})");
    // Fingerprints are keyed by catalogue id. An empty object stands for data that came without
    // one, and an upload can't go ahead then.
    datos["huellas"] = conHuella ? Json{{"c1", "h1"}} : Json::object();
    // Runs one past `productos` on purpose: the last product has `disponible` false. With 10 there
    // are eleven products, p0 to p10, and p10 is sold out. It gets no image of its own, so 10
    // still means ten images and 0 means none.
    for (int i = 0; i <= productos; ++i) {
        datos["productos"].push_back({{"id", "p" + std::to_string(i)},
                                      {"nombre", "Aretes " + std::to_string(i)},
                                      {"precio", 9.5},
                                      {"categoriaId", "k1"},
                                      {"disponible", i < productos},
                                      {"fotos", Json::array()},
                                      {"ejes", Json::array()},
                                      {"variantes", Json::array()}});
    }
    return Json{{"data", datos}}.dump();
}

// Without `paraElBot` the catalogue has nothing uploaded yet. The text, when given, is the
// material's JSON as the server would send it.
Json catalogoDelBot(const char* paraElBot = nullptr, bool principal = true) {
    Json c = Json::parse(R"({"id":"c1","nombre":"Diciembre","enlace":"luna/dic",
        "updatedAt":"2025-12-01T00:00:00Z","secciones":[{"categoriaId":"k1"}],
        "agotados":"marcar"})");
    c["principal"] = principal;
    if (paraElBot) {
        c["paraElBot"] = Json::parse(paraElBot);
    }
    return c;
}

// Signs in and supplies everything the bot's actions need: the catalogue requests, a file picker
// that answers by itself and the real renderer. Its helpers either run an action to its end or
// open the images sheet and leave it open.
class ParaElBotTest : public PantallaConSesion {
protected:
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        // Both upload routes accept from the start. A test that expects no upload therefore has to
        // prove it by counting requests, as a missing route can't hide one.
        e.server.on("POST", kImagenesDelBot,
                    Respuesta{.body = R"({"data":{"id":"c1","paraElBot":{"tipo":"imagenes"}}})"});
        e.server.on("POST", kPdfDelBot,
                    Respuesta{.body = R"({"data":{"id":"c1","paraElBot":{"tipo":"pdf"}}})"});
    }

    // Passes pointers to the fixture's own members, so whatever uses the services must finish
    // before the fixture goes.
    ServiciosDelBot servicios() { return {e.api, catalogos, &selector, &rasterizador}; }
    std::size_t pedidas(const char* metodo, const char* ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }
    QString snack() { return en_pantalla::snackDe(ventana.get()); }

    // Runs the card's action to its end.
    bool accion(const char* nombre, const Json& catalogo, bool mandan = true) {
        // Waits for the whole action. In these tests true means that something was uploaded; a
        // download that works still gives false.
        return esperar(accionDelBot(ventana.get(), servicios(), QString::fromLatin1(nombre),
                                    CatalogoGuardado(catalogo), mandan));
    }

    // Opens the images sheet and gives it once it shows; `fin` gets the sheet's answer.
    HojaDeImagenes* abrirHoja(std::optional<bool>& fin, const Json& catalogo = catalogoDelBot()) {
        // The task is stored because the sheet stays open after this returns. `fin` is written
        // when the sheet closes, so the caller's variable must live until then.
        tarea_.emplace(abrirYGuardar(fin, catalogo));
        AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-imagenes");
        // Null when no sheet came up, so tests assert on it before going on.
        return hoja ? hoja->findChild<HojaDeImagenes*>() : nullptr;
    }
    // `catalogo` is taken by value because the coroutine outlives the call, and the default
    // argument of `abrirHoja` is a temporary that would be gone by then.
    QCoro::Task<void> abrirYGuardar(std::optional<bool>& fin, Json catalogo) {
        QWidget* sobre = ventana.get();
        // Kept as locals of the coroutine, so they stay alive while `_imagenes` is suspended
        // waiting for the user.
        const ServiciosDelBot s = servicios();
        const CatalogoGuardado guardado(catalogo);
        const bool subio = co_await _imagenes(sobre, s, guardado, true);
        // Assigned after the sheet is done: until then `fin` is empty. Having a value means
        // closed, and the value says whether the images were uploaded.
        fin = subio;
    }
    // The build button has to be visible: it goes away once the images are built and returns when
    // an option changes. The wait has a limit of its own because the images are really rendered.
    static void armarEn(HojaDeImagenes* hoja) {
        QTest::mouseClick(requerido<QPushButton>(hoja, "imagenes-armar"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !hoja->armando(); }, 60000));
    }

    CatalogosRemoteDataSource catalogos{e.api};
    SelectorDePrueba selector;
    QtPdfRenderer rasterizador;
    // Declared last, so it is destroyed before the services above, which the coroutine points to.
    std::optional<QCoro::Task<void>> tarea_;
};

TEST(ParaElBotTextos, ElMaterialEnPalabrasPorEstadoYCantidad) {
    // The wording follows the kind, the number and the state. One image is "la imagen", three are
    // "las 3 imágenes" and a PDF is masculine. Without an upload date the parenthesis is dropped,
    // and a state the code doesn't know ("otro") reads like "cambio".
    const struct {
        const char* material;
        const char* texto;
        // The button's pronoun has to agree with the material: "la" for one image, "las" for
        // several and "lo" for the PDF.
        const char* rehacer;
    } casos[] = {
        {R"({"tipo":"imagenes","cuantas":1,"estado":"alDia","subido":"2025-12-05T15:00:00"})",
         "Cuando le pidan el catálogo, el bot manda la imagen (subida el 5 de dic). Está al día.",
         "Rehacerla y subirla"},
        {R"({"tipo":"imagenes","cuantas":3,"estado":"alDia","subido":"2025-12-05T15:00:00"})",
         "Cuando le pidan el catálogo, el bot manda las 3 imágenes (subidas el 5 de dic). Están "
         "al día.",
         "Rehacerlas y subirlas"},
        {R"({"tipo":"pdf","estado":"vencido","subido":"2025-10-02T15:00:00"})",
         "El PDF para el bot ya tiene más de 30 días (subido el 2 de oct): el bot manda la lista "
         "de productos hasta que lo rehagas.",
         "Rehacerlo y subirlo"},
        {R"({"tipo":"imagenes","cuantas":3,"estado":"vencido"})",
         "Las 3 imágenes para el bot ya tienen más de 30 días: el bot manda la lista de "
         "productos hasta que las rehagas.",
         "Rehacerlas y subirlas"},
        {R"({"tipo":"imagenes","cuantas":1,"estado":"cambio"})",
         "La imagen para el bot ya no está al día: cambió un precio, un agotado o lo que entra. "
         "El bot manda la lista de productos hasta que la rehagas.",
         "Rehacerla y subirla"},
        {R"({"tipo":"pdf","estado":"otro","subido":"2025-12-05T15:00:00"})",
         "El PDF para el bot ya no está al día (subido el 5 de dic): cambió un precio, un "
         "agotado o lo que entra. El bot manda la lista de productos hasta que lo rehagas.",
         "Rehacerlo y subirlo"},
    };
    for (const auto& caso : casos) {
        const ParaElBot material(Json::parse(caso.material));
        EXPECT_EQ(textoDelBot(material), QString::fromUtf8(caso.texto)) << caso.material;
        EXPECT_EQ(textoDeRehacer(material), QString::fromUtf8(caso.rehacer)) << caso.material;
    }
}

TEST_F(ParaElBotTest, ElBloqueSegunElRolYLoQueHay) {
    const Json sinMaterial = catalogoDelBot();
    const Json otroSinMaterial = catalogoDelBot(nullptr, false);
    const Json vencido = catalogoDelBot(R"({"tipo":"imagenes","cuantas":3,"estado":"vencido"})");
    // The block shows when there is material, whoever looks. Without material it shows only on the
    // main catalogue and to someone who may send, because then its use is to offer the upload. The
    // four lines cover each side of that rule.
    EXPECT_TRUE(conBloqueDelBot(CatalogoGuardado(sinMaterial), true));
    EXPECT_FALSE(conBloqueDelBot(CatalogoGuardado(sinMaterial), false));
    EXPECT_FALSE(conBloqueDelBot(CatalogoGuardado(otroSinMaterial), true));
    EXPECT_TRUE(conBloqueDelBot(CatalogoGuardado(vencido), false));

    QStringList pulsadas;
    const auto botones = [&](const Json& c, bool mandan) {
        // The window owns the block, which stays there until the window goes. Its callback writes
        // to the local `pulsadas`, so buttons are pressed within this test only.
        auto* bloque = new _ParaElBotEnLaTarjeta(
            CatalogoGuardado(c), mandan, [&](const QString& a) { pulsadas << a; }, ventana.get());
        ventana->layout()->addWidget(bloque);
        bloque->show();
        QStringList nombres;
        // The buttons are found in the order in which they were added, so comparing the lists
        // checks their order as well as their texts.
        for (QPushButton* b : bloque->findChildren<QPushButton*>()) {
            nombres << b->text();
        }
        return std::pair{bloque, nombres};
    };
    auto [dueno, delDueno] = botones(vencido, true);
    EXPECT_EQ(dueno->objectName(), "catalogo-bot-c1");
    EXPECT_EQ(delDueno, (QStringList{"Rehacerlas y subirlas", "Abrir", "Descargar", "Quitar"}));
    QTest::mouseClick(requerido<QPushButton>(dueno, "catalogo-bot-rehacer-c1"), Qt::LeftButton);
    QTest::mouseClick(requerido<QPushButton>(dueno, "catalogo-bot-quitar-c1"), Qt::LeftButton);
    // The card passes on action names, the same kind of name that `accionDelBot` takes.
    EXPECT_EQ(pulsadas, (QStringList{"bot-rehacer", "bot-quitar"}));

    const auto [agente, delAgente] = botones(vencido, false);
    // Someone who can't send may look at the material and save it, but not replace or remove it.
    EXPECT_EQ(delAgente, (QStringList{"Abrir", "Descargar"}));
    const auto [nuevo, delNuevo] = botones(sinMaterial, true);
    // With nothing uploaded there is nothing to open, save or remove, so the two ways to upload
    // take the place of those buttons.
    EXPECT_EQ(delNuevo, (QStringList{"Subir el PDF", "Subir imágenes"}));
    EXPECT_EQ(requerido<QLabel>(nuevo, "catalogo-bot-texto")->text(),
              "Cuando le pidan el catálogo, el bot manda la lista de productos. Sube el PDF o "
              "las imágenes para que mande eso.");
}

TEST_F(ParaElBotTest, DesdeLaTarjetaDiezVanOnceNoYSinHuellaNadaSeArma) {
    // `como` holds the options of the earlier upload. Redoing it from the card asks nothing and
    // reuses them, which is why they show up again in the query. The old count of 9 plays no part.
    const Json imagenes = catalogoDelBot(R"({"tipo":"imagenes","cuantas":9,"estado":"vencido",
            "como":{"alta":false,"combos":true,"que":"unProducto"}})");
    // One product per image gives exactly ten images, the most that is accepted.
    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(10)});
    EXPECT_TRUE(accion("bot-rehacer", imagenes));
    EXPECT_EQ(snack(), "Listo: cuando le pidan el catálogo, el bot manda estas imágenes.");
    // Asserted before the request is read, since the next lines dereference the optional without a
    // check.
    ASSERT_EQ(pedidas("POST", kImagenesDelBot), 1u);
    const Peticion subida =
        *ultimaPeticion(e.server, [](const Peticion& p) { return p.path == kImagenesDelBot; });
    EXPECT_EQ(subida.query, "huella=h1&alta=no&que=unProducto&combos=si");

    // One more available product makes eleven images. The refusal comes before the upload: the
    // count of requests stays at 1.
    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(11)});
    EXPECT_FALSE(accion("bot-rehacer", imagenes));
    EXPECT_EQ(snack(), kDiezComoMaximo);
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(pedidas("POST", kImagenesDelBot), 1u);

    // No image at all is refused too: it would stand for a catalogue without products.
    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(0)});
    EXPECT_FALSE(accion("bot-rehacer", imagenes));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(pedidas("POST", kImagenesDelBot), 1u);

    // Without the fingerprint nothing is built: no PDF is stored, none goes up.
    const std::optional<QString> cuenta = esperar(e.api.usuarioPropio());
    // The store may already hold a PDF for this account and catalogue, from another test for
    // instance. So the state before and after is compared instead of expecting an empty store.
    const auto antes = esperar(catalogo::ultimoPdf(cuenta, QStringLiteral("c1")));
    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(3, false)});
    EXPECT_FALSE(accion("bot-pdf", catalogoDelBot()));
    EXPECT_EQ(snack(), "Para subirlo para el bot hace falta conexión.");
    EXPECT_EQ(pedidas("POST", kPdfDelBot), 0u);
    const auto despues = esperar(catalogo::ultimoPdf(cuenta, QStringLiteral("c1")));
    // Either there is still no PDF or it is the same one, told by its time. A PDF built and then
    // not uploaded would show up here.
    EXPECT_EQ(antes.has_value(), despues.has_value());
    if (antes && despues) {
        EXPECT_EQ(antes->cuando, despues->cuando);
    }
}

TEST_F(ParaElBotTest, ElPdfSubeConSuHuellaYQuedaComoElUltimo) {
    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(3)});
    EXPECT_TRUE(accion("bot-pdf", catalogoDelBot()));
    EXPECT_EQ(snack(), "Listo: cuando le pidan el catálogo, el bot manda este PDF.");
    const Peticion subida =
        *ultimaPeticion(e.server, [](const Peticion& p) { return p.path == kPdfDelBot; });
    // A PDF carries only the fingerprint; the options about images don't apply to it.
    EXPECT_EQ(subida.query, "huella=h1");
    // "%PDF-" is how a PDF file begins, so this shows that the body is the document itself and not
    // a form around it.
    EXPECT_TRUE(subida.body.starts_with("%PDF-"));
    const std::optional<QString> cuenta = esperar(e.api.usuarioPropio());
    const auto ultimo = esperar(catalogo::ultimoPdf(cuenta, QStringLiteral("c1")));
    ASSERT_TRUE(ultimo);
    // The stored copy and the upload must be the same bytes, so that what the shop opens later is
    // what the bot sends.
    EXPECT_EQ(ultimo->bytes.toStdString(), subida.body);
}

TEST_F(ParaElBotTest, LaHojaArmaCambiaDeTamanoGuardaYSube) {
    // Five products in groups of four make two images: one with 4 and one with 1.
    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(5)});
    std::optional<bool> fin;
    HojaDeImagenes* hoja = abrirHoja(fin);
    ASSERT_TRUE(hoja);
    EXPECT_FALSE(visibleEn<QPushButton>(hoja, "imagenes-zip"));
    armarEn(hoja);
    ASSERT_EQ(hoja->imagenes().size(), 2u);
    EXPECT_EQ(requerido<QLabel>(hoja, "imagenes-cuantas")->text(), "2 imágenes");
    // Once built, the images match the chosen options and the build button has nothing left to do,
    // so it hides.
    EXPECT_FALSE(requerido<QPushButton>(hoja, "imagenes-armar")->isVisible());
    ASSERT_TRUE(esperarVisible<QToolButton>(hoja, "imagen-1"));
    en_pantalla::capturar(hoja->window(), "hoja-de-imagenes.png");

    // One image saved on its own.
    QTemporaryDir dir;
    // The picker answers with this path instead of opening a dialog, and records what it was asked
    // in `guardados`.
    selector.destino = dir.filePath("una.png");
    QTest::mouseClick(requerido<QToolButton>(hoja, "imagen-descargar-0"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dir.filePath("una.png")); }));
    // The link "luna/dic" loses its slash in the file name. The size follows, then the number
    // counted from 1: the image with index 0 is "01".
    EXPECT_EQ(selector.guardados.back().suggestedName, "lunadic-historia-01.png");
    EXPECT_EQ(selector.guardados.back().title, "Guardar la imagen");

    // The viewer at the last image and at the first.
    QTest::mouseClick(requerido<QToolButton>(hoja, "imagen-1"), Qt::LeftButton);
    // Held by a QPointer because closing the viewer may delete it, and the wait further down still
    // asks about it.
    const QPointer<AppSheet> visor = en_pantalla::hojaEn(ventana.get(), "hoja-visor-imagenes");
    ASSERT_TRUE(visor);
    // Index 1 is the second and last image, so there is no next one. After going back the two
    // buttons swap roles.
    EXPECT_FALSE(requerido<QPushButton>(visor, "visor-siguiente")->isEnabled());
    EXPECT_TRUE(requerido<QPushButton>(visor, "visor-anterior")->isEnabled());
    EXPECT_EQ(requerido<QLabel>(visor, "visor-titulo")->text(), "Imagen 2 de 2");
    en_pantalla::capturar(visor->window(), "visor-de-imagenes.png");
    QTest::mouseClick(requerido<QPushButton>(visor, "visor-anterior"), Qt::LeftButton);
    EXPECT_EQ(requerido<QLabel>(visor, "visor-titulo")->text(), "Imagen 1 de 2");
    EXPECT_FALSE(requerido<QPushButton>(visor, "visor-anterior")->isEnabled());
    EXPECT_TRUE(requerido<QPushButton>(visor, "visor-siguiente")->isEnabled());
    QTest::mouseClick(requerido<QToolButton>(visor, "visor-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !visor || !visor->isVisible(); }));

    // Another size throws the images away.
    QTest::mouseClick(requerido<SegmentedButton>(hoja, "imagenes-tamano")->segmento(1),
                      Qt::LeftButton);
    EXPECT_TRUE(hoja->imagenes().empty());
    // The count may be missing or merely hidden; both are accepted, and the first half guards the
    // second against null.
    EXPECT_FALSE(findByName<QLabel>(hoja, "imagenes-cuantas") &&
                 findByName<QLabel>(hoja, "imagenes-cuantas")->isVisible());
    EXPECT_TRUE(requerido<QPushButton>(hoja, "imagenes-armar")->isVisible());
    EXPECT_EQ(hoja->base(), "lunadic-cuadrado");

    // Has to be built again, since the change of size left no images to upload.
    armarEn(hoja);
    QTest::mouseClick(requerido<QPushButton>(hoja, "imagenes-para-el-bot"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return fin.has_value(); }));
    EXPECT_TRUE(*fin);
    EXPECT_EQ(snack(), "Listo: cuando le pidan el catálogo, el bot manda estas imágenes.");
    const Peticion subida =
        *ultimaPeticion(e.server, [](const Peticion& p) { return p.path == kImagenesDelBot; });
    // These are the sheet's own starting options, as the test changed none of them. The size was
    // changed, but it isn't part of the query.
    EXPECT_EQ(subida.query, "huella=h1&alta=no&que=deACuatro&combos=si");
}

TEST_F(ParaElBotTest, LaHojaRehusaOnceSinHuellaYMuestraCeroSinBotones) {
    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(11)});
    std::optional<bool> fin;
    HojaDeImagenes* hoja = abrirHoja(fin);
    ASSERT_TRUE(hoja);
    // One image per product, so the eleven available products go past the limit. In groups of four
    // they would make three images and be accepted.
    QTest::mouseClick(requerido<QRadioButton>(hoja, "imagenes-uno"), Qt::LeftButton);
    armarEn(hoja);
    ASSERT_EQ(hoja->imagenes().size(), 11u);
    QTest::mouseClick(requerido<QPushButton>(hoja, "imagenes-para-el-bot"), Qt::LeftButton);
    // Building and saving more than ten is fine; the limit concerns the bot. The sheet stays open
    // after the refusal, so the test can go on with it.
    EXPECT_EQ(snack(), kDiezComoMaximo);
    EXPECT_EQ(pedidas("POST", kImagenesDelBot), 0u);

    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(2, false)});
    // Toggling an option throws the images away and brings the build button back, which makes the
    // sheet ask for the data again. The shop has no combos, so the toggle doesn't change the
    // number of images: two products, two images.
    QTest::mouseClick(requerido<QCheckBox>(hoja, "imagenes-combos"), Qt::LeftButton);
    armarEn(hoja);
    ASSERT_EQ(hoja->imagenes().size(), 2u);
    QTest::mouseClick(requerido<QPushButton>(hoja, "imagenes-para-el-bot"), Qt::LeftButton);
    EXPECT_EQ(snack(), "Para subirlas para el bot hace falta conexión.");
    EXPECT_EQ(pedidas("POST", kImagenesDelBot), 0u);

    e.server.on("GET", kDatosDelBot, Respuesta{.body = datosDelBot(0)});
    // Another change of option, again to be able to build. The one product left is sold out, so
    // nothing comes out.
    QTest::mouseClick(requerido<QRadioButton>(hoja, "imagenes-cuatro"), Qt::LeftButton);
    armarEn(hoja);
    EXPECT_EQ(requerido<QLabel>(hoja, "imagenes-cuantas")->text(), "0 imágenes");
    // With no images there is nothing to save or upload, and building again with the same options
    // would give the same nothing.
    for (const char* boton : {"imagenes-armar", "imagenes-zip", "imagenes-para-el-bot"}) {
        EXPECT_FALSE(requerido<QPushButton>(hoja, boton)->isVisible()) << boton;
    }
    QTest::mouseClick(requerido<QPushButton>(hoja, "imagenes-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return fin.has_value(); }));
    // Closing without an upload ends the sheet with false, even after two refused attempts.
    EXPECT_FALSE(*fin);
}

TEST_F(ParaElBotTest, LoSubidoSeGuardaEnUnZipYLoQueNoEsPngNoSeMuestra) {
    const std::string png = pngDePrueba(QSize(40, 70), QColor("#C9A24A")).toStdString();
    for (const char* ruta : {"/archivos/tienda/bot-1.png", "/archivos/tienda/bot-2.png"}) {
        e.server.on("GET", ruta, Respuesta{.body = png, .contentType = "image/png"});
    }
    const Json imagenes = catalogoDelBot(R"({"tipo":"imagenes","cuantas":2,"estado":"alDia",
        "archivos":["/archivos/tienda/bot-1.png","/archivos/tienda/bot-2.png"]})");
    QTemporaryDir dir;
    selector.destino = dir.filePath("bot.zip");
    // The last argument says that this user can't send, and the download works all the same. The
    // action returns false because nothing was uploaded.
    EXPECT_FALSE(accion("bot-descargar", imagenes, false));
    ASSERT_FALSE(selector.guardados.empty());
    EXPECT_EQ(selector.guardados.back().suggestedName, "catalogo-lunadic-para-el-bot.zip");
    EXPECT_EQ(selector.guardados.back().title, "Guardar las imágenes");
    QFile zip(dir.filePath("bot.zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    // A ZIP file with at least one entry begins with these four bytes.
    EXPECT_TRUE(zip.readAll().startsWith("PK\x03\x04"));

    // The answer still claims to be image/png, so the content has to be what is checked. The first
    // image stays valid: one bad file is enough to show none of them.
    e.server.on("GET", "/archivos/tienda/bot-2.png",
                Respuesta{.body = "<html>no</html>", .contentType = "image/png"});
    EXPECT_FALSE(accion("bot-abrir", imagenes, false));
    EXPECT_EQ(snack(), "Una de las imágenes del bot no es un PNG.");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // Still the one save from the download above; the failed opening didn't ask for a place to
    // save.
    EXPECT_EQ(selector.guardados.size(), 1u);
}

TEST_F(ParaElBotTest, CapturasDelBloque) {
    for (const auto& [material, nombre] :
         {std::pair{R"({"tipo":"imagenes","cuantas":3,"estado":"alDia",
                       "subido":"2025-12-05T15:00:00"})",
                    "catalogo-bot-al-dia"},
          std::pair{R"({"tipo":"pdf","estado":"vencido","subido":"2025-10-02T15:00:00"})",
                    "catalogo-bot-vencido"}}) {
        // Two materials at two widths give four pictures. The narrow ones get "-600" in their name
        // so they don't overwrite the wide ones.
        for (const int ancho : {1280, 600}) {
            auto anfitrion = ventanaConColumna(QSize(ancho, 260));
            // The callback is empty because nothing is pressed here.
            auto* bloque = new _ParaElBotEnLaTarjeta(CatalogoGuardado(catalogoDelBot(material)),
                                                     true, {}, anfitrion.get());
            anfitrion->layout()->addWidget(bloque);
            // The stretch takes the spare height, so the block is pictured at its own size and not
            // spread over the window.
            qobject_cast<QVBoxLayout*>(anfitrion->layout())->addStretch(1);
            const std::string archivo = std::string(nombre) + (ancho == 600 ? "-600" : "") + ".png";
            en_pantalla::capturar(anfitrion.get(), archivo.c_str());
        }
    }
}

}  // namespace
