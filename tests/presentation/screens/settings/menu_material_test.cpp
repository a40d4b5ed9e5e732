// The material section of a saved option over the menu holder and the loopback server: the
// limit of six, the rows, the upload and its size limit, the link dialog, a place from the
// place dialog and the removal in one tap.
#include "presentation/screens/settings/menu_material.h"

#include "presentation/widgets/campos.h"

#include "pantallas_del_menu.h"
#include "vistazo.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The id in this path has to match the option served in SetUp and the one handed to the section;
// the upload, link and place routes are this path plus a suffix.
constexpr const char* kMaterialDeO1 = "/api/admin/menu/options/o1/attachments";

// Two C strings cannot be added, so the path is wrapped in a std::string first;
// rutaDeMaterial("/link") gives "/api/admin/menu/options/o1/attachments/link".
std::string rutaDeMaterial(const char* fin) {
    return std::string(kMaterialDeO1) + fin;
}

// `n` links, "a1" to "a<n>".
Json enlacesDePrueba(int n) {
    // Starting from an explicit array matters for n = 0: the loop adds nothing and the list still
    // dumps as [] rather than null.
    Json lista = Json::array();
    for (int i = 1; i <= n; ++i) {
        const std::string id = "a" + std::to_string(i);
        lista.push_back({{"id", id},
                         {"kind", "link"},
                         {"title", "Enlace " + id},
                         {"url", "https://tunegocio.ec/" + id}});
    }
    return lista;
}

// Stands in for the map: it finishes with the given place without waiting for a user. The place is
// taken by value, so the coroutine keeps its own copy.
QCoro::Task<std::optional<PuntoEnElMapa>> puntoDeMaterialDePrueba(PuntoEnElMapa p) {
    co_return p;
}

// Fixture for one section over one option. Tests set what the server will answer, open the
// section, act on its buttons, and then look at the rows and at the requests the server received.
class MaterialDeOpcionTest : public ConPantallaDelMenu {
protected:
    void SetUp() override {
        ConPantallaDelMenu::SetUp();
        // The count stays 0 even in tests that serve items, so the rows that appear come from the
        // attachments route and not from this number.
        e.server.on("GET", MenuRemoteDataSource::kMenu,
                    Respuesta{.body = R"({"data":{"options":[{"id":"o1","label":"Precios",)"
                                      R"("attachmentCount":0}]}})"});
        servirMaterial(Json::array());
    }

    // Changes what later reads of the list get; rows already on screen stay until the holder reads
    // again. Tests call it before clicking Add or Remove, so that the read following the write
    // finds the new list.
    void servirMaterial(const Json& lista) {
        e.server.on("GET", kMaterialDeO1, Respuesta{.body = Json{{"data", lista}}.dump()});
    }

    // The holder reads the option's list again, as the editor does when it opens.
    void recargar() {
        // A nullopt result means the read brought no error. A failed ASSERT here leaves this
        // helper only, and the calling test carries on.
        ASSERT_EQ(esperar(provider.cargarAdjuntos(QStringLiteral("o1"))), std::nullopt);
    }

    // Reads the list before building the section, so whatever the test served beforehand is what
    // the section opens with. `con` replaces the usual services, for instance to take the file
    // dialog away or to put in a map.
    void abrirSeccion(QSize tamano = QSize(1280, 800), std::optional<ServiciosDelMenu> con = {}) {
        recargar();
        auto* pagina = new QWidget;
        auto* columna = new QVBoxLayout(pagina);
        columna->setContentsMargins(16, 16, 16, 16);
        // The option carries just its id and label; the items shown come through the provider that
        // recargar() has filled.
        seccion = new MaterialDeOpcion(
            con ? *con : servicios(),
            MenuOption{.id = QStringLiteral("o1"), .label = QStringLiteral("Precios")}, pagina);
        columna->addWidget(seccion);
        // The stretch takes the spare height, so the section stays at the top at its own height
        // instead of being pulled to fill the page.
        columna->addStretch();
        mostrar(pagina, tamano);
    }

    QPushButton* boton(const char* clave) { return requerido<QPushButton>(seccion, clave); }
    QList<QPushButton*> botones() {
        // The order counts: the narrow screenshot test compares the position of the last button
        // with that of the first.
        return {boton("material-subir"), boton("material-enlace"), boton("material-ubicacion")};
    }
    // isVisible() also needs the ancestors to be shown, so this has a meaning only after
    // abrirSeccion() has put the page on screen.
    bool visible(const char* clave) { return requerido(seccion, clave)->isVisible(); }

    // The rows on screen, top to bottom.
    QList<QWidget*> filas() {
        QList<QWidget*> visibles;
        // findChildren goes down through the whole tree and also returns the icons, titles and
        // buttons inside the rows. The name prefix keeps the rows, and the visibility check drops
        // rows that still exist but are hidden.
        for (QWidget* w : requerido(seccion, "material-lista")->findChildren<QWidget*>()) {
            if (w->objectName().startsWith(u"material-fila-") && w->isVisible()) {
                visibles << w;
            }
        }
        // findChildren follows the object tree, not the screen, so the rows are sorted by
        // position. y() is relative to the parent, which makes the comparison valid for rows that
        // share one.
        std::sort(visibles.begin(), visibles.end(),
                  [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return visibles;
    }
    // Gives nullptr while no visible row has that id, which lets tests use it as a waiting
    // condition.
    QWidget* fila(const char* id) {
        for (QWidget* f : filas()) {
            if (f->objectName() == QStringLiteral("material-fila-") + QString::fromLatin1(id)) {
                return f;
            }
        }
        return nullptr;
    }

    // Call it after an action that has already made the provider busy; with nothing running it
    // returns at once.
    void esperarQuieto() {
        ASSERT_TRUE(waitFor([&] { return !provider.busy(); }));
    }

    // The last request of that method for the menu.
    std::optional<Peticion> ultima(const char* metodo) {
        // The path is matched by prefix, so it covers the routes under the menu as well. The
        // result is empty when no such request arrived, which is how tests show that nothing was
        // sent.
        return ultimaPeticion(e.server, [metodo](const Peticion& p) {
            return p.method == metodo && p.path.starts_with(MenuRemoteDataSource::kMenu);
        });
    }

    // Makes a file of an exact size without writing its content: resize() extends it with zeros.
    // The file is closed on return, before the section reads it. EXPECT is used because ASSERT
    // cannot be used in a function that returns a value.
    QString archivoDe(const QString& nombre, qint64 bytes) {
        const QString camino = carpetaDeArchivos.filePath(nombre);
        QFile archivo(camino);
        EXPECT_TRUE(archivo.open(QIODevice::WriteOnly));
        EXPECT_TRUE(archivo.resize(bytes));
        return camino;
    }

    // Turns null by itself when the section is destroyed, as happens in the test that deletes it
    // while the file dialog is open.
    QPointer<MaterialDeOpcion> seccion;
    // Lives as long as the fixture, so the files are still there when an upload reads them from
    // the event loop.
    QTemporaryDir carpetaDeArchivos;
};

const QString kMaximoDeSeis = QStringLiteral(
    "Máximo 6. En WhatsApp cada uno llega como un mensaje aparte, y más seguidos parecen spam.");

// The section is opened once and stays open while the list changes underneath it, so the test also
// shows that it redraws when the provider reads again. Cases 5 and 6 sit on both sides of the
// limit; 7 shows that a list already over it is still shown in full.
TEST_F(MaterialDeOpcionTest, TheAddingButtonsStopAtSixItems) {
    abrirSeccion();
    EXPECT_EQ(requerido<QLabel>(seccion, "material-limite")->text(), kMaximoDeSeis);
    const struct {
        int items;
        bool caben;
    } casos[] = {{0, true}, {5, true}, {6, false}, {7, false}};
    for (const auto& caso : casos) {
        servirMaterial(enlacesDePrueba(caso.items));
        recargar();
        EXPECT_EQ(filas().size(), caso.items);
        for (QPushButton* b : botones()) {
            EXPECT_EQ(b->isEnabled(), caso.caben)
                << caso.items << ' ' << b->objectName().toStdString();
        }
        EXPECT_EQ(visible("material-limite"), !caso.caben) << caso.items;
        EXPECT_EQ(visible("material-vacio"), caso.items == 0) << caso.items;
    }
}

TEST_F(MaterialDeOpcionTest, EachRowShowsItsKindTitleAndDetail) {
    servirMaterial(js(R"([
        {"id":"p1","kind":"ubicacion","title":"Cómo llegar","latitud":-0.1806532,"longitud":-78.4678382},
        {"id":"p2","kind":"ubicacion","title":"Bodega","latitud":-0.2},
        {"id":"l1","kind":"link","title":"Catálogo","url":"https://tunegocio.ec/catalogo"},
        {"id":"l2","kind":"link","title":"Sin dirección"},
        {"id":"f1","kind":"file","title":"foto.png","mime":"image/png","size":1572864},
        {"id":"f2","kind":"file","title":"precios.pdf","mime":"application/pdf"}
    ])"));
    abrirSeccion();
    const struct {
        const char* id;
        const char* tipo;
        const char* titulo;
        const char* detalle;
    } casos[] = {
        {"p1", "Ubicación", "Cómo llegar", "-0.18065, -78.46784"},
        {"p2", "Ubicación", "Bodega", "Sin coordenadas"},
        {"l1", "Enlace", "Catálogo", "https://tunegocio.ec/catalogo"},
        {"l2", "Enlace", "Sin dirección", ""},
        {"f1", "Imagen", "foto.png", "1.5 MB"},
        {"f2", "Archivo", "precios.pdf", "0 KB"},
    };
    const QList<QWidget*> enOrden = filas();
    // This must stop the test on a mismatch, because the loop below indexes the rows by the
    // position of each case.
    ASSERT_EQ(std::size_t(enOrden.size()), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const auto& caso = casos[i];
        QWidget* f = enOrden[qsizetype(i)];
        // The rows are sorted by height on screen, so matching them by index checks that they keep
        // the order the server sent.
        EXPECT_EQ(f->objectName(), QStringLiteral("material-fila-") + q(caso.id));
        // An image and a document both arrive as "file"; f1 and f2 differ in their mime, and that
        // is what separates "Imagen" from "Archivo".
        EXPECT_EQ(requerido(f, "material-icono")->accessibleName(), q(caso.tipo)) << caso.id;
        EXPECT_EQ(requerido<TituloRecortado>(f, "material-titulo")->completo(), q(caso.titulo));
        EXPECT_EQ(requerido<TituloRecortado>(f, "material-detalle")->completo(), q(caso.detalle));
        auto* quitar = requerido<QToolButton>(f, "material-quitar");
        EXPECT_TRUE(quitar->isEnabled());
        EXPECT_EQ(quitar->accessibleName(), QStringLiteral("Quitar"));
    }
    EXPECT_FALSE(visible("material-vacio"));
    // Six items are listed, which is exactly the limit, so its text is on screen.
    EXPECT_TRUE(visible("material-limite"));
}

// One byte over 1024 already reads 2 KB because kibibytes round up. 1048575 is one byte short of a
// mebibyte and so reads 1024 KB, while 1048576 changes unit and reads 1.0 MB.
TEST_F(MaterialDeOpcionTest, SizesInKibibytesRoundedUpAndMebibytesWithOneDecimal) {
    const struct {
        qint64 bytes;
        const char* texto;
    } casos[] = {{0, "0 KB"},         {1, "1 KB"},          {1024, "1 KB"},
                 {1025, "2 KB"},      {1048575, "1024 KB"}, {1048576, "1.0 MB"},
                 {1572864, "1.5 MB"}, {16777216, "16.0 MB"}};
    for (const auto& caso : casos) {
        EXPECT_EQ(MaterialDeOpcion::tamano(caso.bytes), q(caso.texto)) << caso.bytes;
    }
}

// The mixed-case entries check that case is ignored. "txt" has no type of its own here and gets
// the PDF one, the value used for an extension outside the list.
TEST_F(MaterialDeOpcionTest, MediaTypesFollowTheExtensionInAnyCase) {
    const struct {
        const char* extension;
        const char* tipo;
    } casos[] = {
        {"PPTX", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"Docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"doc", "application/msword"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"XLS", "application/vnd.ms-excel"},
        {"png", "image/png"},
        {"JPG", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"pdf", "application/pdf"},
        {"txt", "application/pdf"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(MaterialDeOpcion::tipoDe(q(caso.extension)), q(caso.tipo)) << caso.extension;
    }
}

// The limit is inclusive and tested to the byte: 16 x 1048576 = 16777216 goes through, and
// 16777217 is refused.
TEST_F(MaterialDeOpcionTest, AFileOfUpTo16MiBIsUploadedAndALargerOneRefusedBeforeAnyRequest) {
    e.server.on("POST", rutaDeMaterial("/file"),
                Respuesta{.status = 201, .body = R"({"data":{}})"});
    abrirSeccion();

    // The fake selector hands this list back when the dialog opens, so it must be set before the
    // click.
    selector.elegidos = {archivoDe(QStringLiteral("Catálogo.PPTX"), 16'777'216)};
    // The POST answer carries no item, so the new row can only come from reading the list again.
    // This answer has to be in place before the click.
    servirMaterial(js(R"([{"id":"f1","kind":"file","title":"Catálogo.PPTX","size":16777216}])"));
    QTest::mouseClick(boton("material-subir"), Qt::LeftButton);
    // The upload's pieces are handed over by the event loop: a wait that sleeps between looks
    // would slow it to a crawl.
    ASSERT_TRUE(bombearHasta([&] { return fila("f1") != nullptr; }, 20000));
    ASSERT_EQ(selector.aperturas.size(), 1u);
    const std::optional<Peticion> subida = ultima("POST");
    ASSERT_TRUE(subida);
    EXPECT_EQ(subida->path, rutaDeMaterial("/file"));
    // The name travels in the query, with the á percent-encoded as its two UTF-8 bytes, C3 and A1.
    EXPECT_EQ(subida->query, "filename=Cat%C3%A1logo.PPTX");
    EXPECT_EQ(subida->header("Content-Type"),
              "application/vnd.openxmlformats-officedocument.presentationml.presentation");
    // The body has exactly the size of the file, so the bytes go as they are, with no multipart
    // wrapping around them.
    EXPECT_EQ(subida->body.size(), 16'777'216u);
    EXPECT_EQ(requerido<TituloRecortado>(fila("f1"), "material-detalle")->completo(),
              QStringLiteral("16.0 MB"));
    EXPECT_EQ(snack(), QString());

    selector.elegidos = {archivoDe(QStringLiteral("grande.pdf"), 16'777'217)};
    QTest::mouseClick(boton("material-subir"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("El archivo pasa de 16 MB. Uno tan grande no lo abre nadie "
                                      "desde el móvil con datos: mejor pon un enlace."));
    EXPECT_TRUE(snackDeError());
    // The single POST is the earlier upload; the larger file added none.
    EXPECT_EQ(pedidas("POST", rutaDeMaterial("/file").c_str()), 1u);
}

// An empty choice is how the fake selector reports that the user cancelled.
TEST_F(MaterialDeOpcionTest, TheFileDialogOffersTheElevenTypesAndACancelSendsNothing) {
    abrirSeccion();
    selector.elegidos = {};
    QTest::mouseClick(boton("material-subir"), Qt::LeftButton);
    // Waits until the dialog has been opened and has also given its answer; checking earlier would
    // look at the state before the cancel was handled.
    ASSERT_TRUE(
        waitFor([&] { return selector.aperturas.size() == 1 && !selector.aperturaPendiente; }));
    const QString filtros = selector.aperturas[0].nameFilters.join(u' ');
    for (const char* extension :
         {"pdf", "jpg", "jpeg", "png", "webp", "ppt", "pptx", "doc", "docx", "xls", "xlsx"}) {
        EXPECT_TRUE(filtros.contains(QStringLiteral("*.") + q(extension))) << extension;
    }
    EXPECT_FALSE(filtros.contains(u"*.txt"));
    // Something that must not happen cannot be waited for, so the event loop gets a moment in
    // which a request would show up.
    QTest::qWait(20);
    EXPECT_FALSE(ultima("POST").has_value());
    EXPECT_EQ(snack(), QString());
}

// The services allow a null selector. The fixture's own selector is left in place but not passed
// on, and its empty list of openings shows that nobody used it.
TEST_F(MaterialDeOpcionTest, WithoutAFileDialogUploadingDoesNothing) {
    ServiciosDelMenu sinDialogo = servicios();
    sinDialogo.selector = nullptr;
    abrirSeccion(QSize(1280, 800), sinDialogo);
    QTest::mouseClick(boton("material-subir"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(selector.aperturas.empty());
    EXPECT_EQ(snack(), QString());
}

TEST_F(MaterialDeOpcionTest, AFileChosenAfterTheSectionWentIsNotSent) {
    // Makes the selector hold its answer until responderApertura(), which leaves room to destroy
    // the section while the dialog is open.
    selector.retener = true;
    abrirSeccion();
    QTest::mouseClick(boton("material-subir"), Qt::LeftButton);
    ASSERT_EQ(selector.aperturas.size(), 1u);
    // The upload is still waiting for the dialog at this point, so when the answer comes it must
    // notice that the section is gone and not touch it.
    delete seccion.data();
    // A small PDF that would normally be accepted, so the missing POST is due to the section being
    // gone and not to the file.
    selector.responderApertura({archivoDe(QStringLiteral("precios.pdf"), 2048)});
    QTest::qWait(50);
    EXPECT_FALSE(ultima("POST").has_value());
}

TEST_F(MaterialDeOpcionTest, TheLinkDialogChecksItsFieldsOnlyWhenAddIsPressed) {
    e.server.on("POST", rutaDeMaterial("/link"), Respuesta{.status = 201, .body = "{}"});
    abrirSeccion();

    // Cancelled: nothing is sent.
    QTest::mouseClick(boton("material-enlace"), Qt::LeftButton);
    AppSheet* dialogo = hoja("enlace");
    ASSERT_NE(dialogo, nullptr);
    QTest::mouseClick(requerido<QPushButton>(dialogo, "enlace-cancelar"), Qt::LeftButton);
    // The next dialog is looked up by the same name, so the cancelled one has to be gone first or
    // the search could return it.
    ASSERT_TRUE(waitFor([&] { return ventana->findChild<AppSheet*>("enlace") == nullptr; }));

    QTest::mouseClick(boton("material-enlace"), Qt::LeftButton);
    dialogo = hoja("enlace");
    ASSERT_NE(dialogo, nullptr);
    auto* texto = requerido<QLineEdit>(dialogo, "enlace-texto");
    auto* direccion = requerido<QLineEdit>(dialogo, "enlace-direccion");
    auto* errorDelTexto = requerido<QLabel>(dialogo, "enlace-texto-error");
    auto* errorDeLaDireccion = requerido<QLabel>(dialogo, "enlace-direccion-error");
    auto* anadir = requerido<QPushButton>(dialogo, "enlace-anadir");
    EXPECT_TRUE(texto->hasFocus());
    EXPECT_EQ(texto->placeholderText(), QStringLiteral("Ver catálogo completo"));
    EXPECT_EQ(direccion->placeholderText(), QStringLiteral("https://tunegocio.ec/catalogo"));

    // Typing stops at 120 characters, and the counter follows.
    escribirEn(texto, QString(130, u'a'));
    // 130 characters were typed and the last ten are dropped.
    EXPECT_EQ(texto->text().size(), 120);
    EXPECT_EQ(requerido<QLabel>(dialogo, "enlace-contador")->text(), QStringLiteral("120/120"));
    EXPECT_FALSE(errorDelTexto->isVisible());

    const struct {
        const char* texto;
        const char* direccion;
        const char* errorDelTexto;
        const char* errorDeLaDireccion;
    } casos[] = {
        {"   ", "", "Ponle un texto", "Falta la dirección"},
        {"Catálogo", "   ", "", "Falta la dirección"},
        {"Catálogo", "HTTPS://x", "", "Debe empezar por http:// o https://"},
        {"Catálogo", "ftp://tunegocio.ec", "", "Debe empezar por http:// o https://"},
        {"Catálogo", "tunegocio.ec", "", "Debe empezar por http:// o https://"},
    };
    // A hidden line counts as no message, whatever text it may still hold from an earlier case.
    const auto mensaje = [](QLabel* linea) {
        return linea->isVisible() ? linea->text() : QString();
    };
    for (const auto& caso : casos) {
        texto->setText(q(caso.texto));
        escribirEn(direccion, q(caso.direccion));
        QTest::mouseClick(anadir, Qt::LeftButton);
        EXPECT_EQ(mensaje(errorDelTexto), q(caso.errorDelTexto)) << caso.direccion;
        EXPECT_EQ(mensaje(errorDeLaDireccion), q(caso.errorDeLaDireccion)) << caso.direccion;
    }
    // After all the refused presses the dialog is still open with what was typed, and the server
    // has received no POST.
    EXPECT_TRUE(dialogo->isVisible());
    EXPECT_FALSE(ultima("POST").has_value());
    // The error lines change the layout, which needs the event loop to run before overlaps are
    // measured and the picture is taken.
    QTest::qWait(50);
    EXPECT_EQ(filasSolapadas(dialogo), QStringList());
    captura(ventana.get(), "material-enlace.png");

    // Spaces around the secure scheme pass; the data source trims what it sends.
    servirMaterial(enlacesDePrueba(1));
    texto->setText(QStringLiteral(" Ver catálogo "));
    escribirEn(direccion, QStringLiteral("  https://tunegocio.ec/catalogo  "));
    QTest::mouseClick(anadir, Qt::LeftButton);
    // The served list now holds a1, so its row appears once the link is stored and the list has
    // been read again.
    ASSERT_TRUE(waitFor([&] { return fila("a1") != nullptr; }));
    const std::optional<Peticion> alta = ultima("POST");
    ASSERT_TRUE(alta);
    EXPECT_EQ(alta->path, rutaDeMaterial("/link"));
    // Both bodies are compared as parsed JSON, so key order and spacing do not matter; the outer
    // spaces of both fields are gone.
    EXPECT_EQ(js(alta->body.c_str()),
              js(R"({"title":"Ver catálogo","url":"https://tunegocio.ec/catalogo"})"));
    EXPECT_EQ(snack(), QString());
}

// The text in the error answer reaches the user word for word. The address is a plain http one,
// which the dialog accepts, so the refusal is the server's.
TEST_F(MaterialDeOpcionTest, AWriteTheServerRefusesShowsItsMessage) {
    e.server.on("POST", rutaDeMaterial("/link"),
                Respuesta{.status = 422, .body = R"({"message":"Ese enlace no se puede usar"})"});
    abrirSeccion();
    QTest::mouseClick(boton("material-enlace"), Qt::LeftButton);
    AppSheet* dialogo = hoja("enlace");
    ASSERT_NE(dialogo, nullptr);
    requerido<QLineEdit>(dialogo, "enlace-texto")->setText(QStringLiteral("Catálogo"));
    escribirEn(requerido<QLineEdit>(dialogo, "enlace-direccion"),
               QStringLiteral("http://tunegocio.ec"));
    QTest::mouseClick(requerido<QPushButton>(dialogo, "enlace-anadir"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Ese enlace no se puede usar"));
    EXPECT_TRUE(snackDeError());
    EXPECT_TRUE(filas().isEmpty());
    // A refused write must give the buttons back, so that the user can try again.
    EXPECT_TRUE(boton("material-enlace")->isEnabled());
}

TEST_F(MaterialDeOpcionTest, APlaceFromThePlaceDialogIsAddedToTheOption) {
    e.server.on("POST", rutaDeMaterial("/ubicacion"), Respuesta{.status = 201, .body = "{}"});
    ServiciosDelMenu conMapa = servicios();
    // Takes the place of the map: it ignores the parent widget and the starting point and always
    // answers with the same place.
    conMapa.marcarEnElMapa = [](QWidget*, std::optional<PuntoEnElMapa>) {
        return puntoDeMaterialDePrueba(PuntoEnElMapa{-0.1806532, -78.4678382});
    };
    abrirSeccion(QSize(1280, 800), conMapa);

    QTest::mouseClick(boton("material-ubicacion"), Qt::LeftButton);
    AppSheet* dialogo = hoja("ubicacion");
    ASSERT_NE(dialogo, nullptr);
    auto* anadir = requerido<QPushButton>(dialogo, "ubicacion-anadir");
    QTest::mouseClick(requerido<QPushButton>(dialogo, "ubicacion-mapa"), Qt::LeftButton);
    // The add button stays disabled until there is a place, and the place comes back through a
    // coroutine, hence the wait.
    ASSERT_TRUE(waitFor([&] { return anadir->isEnabled(); }));
    servirMaterial(js(R"([{"id":"p1","kind":"ubicacion","title":"Cómo llegar",
                           "latitud":-0.1806532,"longitud":-78.4678382}])"));
    QTest::mouseClick(anadir, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return fila("p1") != nullptr; }));
    const std::optional<Peticion> alta = ultima("POST");
    ASSERT_TRUE(alta);
    EXPECT_EQ(alta->path, rutaDeMaterial("/ubicacion"));
    // The test types no title, so "Cómo llegar" is what the dialog offers by itself. The
    // coordinates are sent with all their decimals; the five-decimal form is for the row only.
    EXPECT_EQ(js(alta->body.c_str()),
              js(R"({"title":"Cómo llegar","latitud":-0.1806532,"longitud":-78.4678382})"));
    EXPECT_EQ(requerido<TituloRecortado>(fila("p1"), "material-detalle")->completo(),
              QStringLiteral("-0.18065, -78.46784"));
}

TEST_F(MaterialDeOpcionTest, ARemovalIsOneTapAndAFailedOneKeepsTheRowSilently) {
    servirMaterial(enlacesDePrueba(2));
    // The delay keeps the removal running long enough to look at the disabled buttons.
    e.server.on("DELETE", "/api/admin/menu/attachments/a1",
                Respuesta{.body = "{}", .delay = 300ms});
    e.server.on("DELETE", "/api/admin/menu/attachments/a2",
                Respuesta{.status = 500, .body = R"({"message":"Algo falló"})"});
    abrirSeccion();

    // Served after the section has opened with two rows, so the read that follows the removal
    // finds a2 alone.
    servirMaterial(js(R"([{"id":"a2","kind":"link","title":"Enlace a2"}])"));
    QTest::mouseClick(requerido<QToolButton>(fila("a1"), "material-quitar"), Qt::LeftButton);
    // No question first; while it runs nothing else can be added or removed.
    EXPECT_EQ(ventana->findChild<AppSheet*>(), nullptr);
    // The removal starts within the click itself. If the provider were not busy here, the checks
    // on disabled buttons would prove nothing, so the test stops.
    ASSERT_TRUE(provider.busy());
    for (QPushButton* b : botones()) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    for (QWidget* f : filas()) {
        EXPECT_FALSE(requerido<QToolButton>(f, "material-quitar")->isEnabled());
    }
    esperarQuieto();
    EXPECT_EQ(pedidas("DELETE", "/api/admin/menu/attachments/a1"), 1u);
    ASSERT_EQ(filas().size(), 1);
    EXPECT_NE(fila("a2"), nullptr);
    EXPECT_TRUE(requerido<QToolButton>(fila("a2"), "material-quitar")->isEnabled());

    // The server answers this one with a 500: the row has to stay, and the server's message is not
    // shown, unlike a refused link.
    QTest::mouseClick(requerido<QToolButton>(fila("a2"), "material-quitar"), Qt::LeftButton);
    esperarQuieto();
    EXPECT_EQ(pedidas("DELETE", "/api/admin/menu/attachments/a2"), 1u);
    EXPECT_NE(fila("a2"), nullptr);
    // Leaves time for a late message to appear before checking that there is none.
    QTest::qWait(20);
    EXPECT_EQ(snack(), QString());
}

// One item of each kind, with a title and an address long enough to strain the layout; the file's
// 734003 bytes are 716.8 KiB and round up to 717 KB.
TEST_F(MaterialDeOpcionTest, Screenshots) {
    servirMaterial(js(R"([
        {"id":"f1","kind":"file","title":"Lista de precios de temporada alta 2025 para distribuidores.pdf","mime":"application/pdf","size":734003},
        {"id":"l1","kind":"link","title":"Catálogo completo","url":"https://tunegocio.ec/catalogo/temporada/alta/2025"},
        {"id":"p1","kind":"ubicacion","title":"Cómo llegar","latitud":-0.1806532,"longitud":-78.4678382}
    ])"));
    abrirSeccion(QSize(900, 700));
    QTest::qWait(50);
    EXPECT_EQ(filasSolapadas(seccion), QStringList());
    EXPECT_EQ(filasVacias(seccion), QStringList());
    captura(ventana.get(), "material.png");

    // Narrow: the three buttons wrap instead of running out of the section.
    ventana->resize(420, 700);
    // The new width reaches the layout through the event loop, so positions are read after this
    // pause.
    QTest::qWait(50);
    EXPECT_EQ(filasSolapadas(seccion), QStringList());
    const QList<QPushButton*> tres = botones();
    // A greater y means that the third button has moved to a lower line than the first.
    EXPECT_GT(tres[2]->y(), tres[0]->y());
    for (QPushButton* b : tres) {
        // Takes the right edge of the button in the section's coordinates; mapTo() needs the
        // section to be an ancestor of the button. An edge equal to the section's width still
        // fits.
        EXPECT_LE(b->mapTo(seccion, QPoint(b->width(), 0)).x(), seccion->width())
            << b->objectName().toStdString();
    }
    captura(ventana.get(), "material-estrecho.png");
}

}  // namespace
