// The "Tu tienda" tab's page design, cover and logo over the loopback server, its down switch
// and a scripted file dialog.
#include "presentation/screens/tienda/tu_tienda.h"

#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_snack.h"

#include "en_pantalla.h"
#include "esperar.h"
#include "imagen_de_prueba.h"
#include "lanzador_de_prueba.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <string>

namespace {

// The load and the save share this path and differ in method alone, so the fake answers and
// pedidas have to give GET or PUT along with it.
constexpr const char* kAjustesDelDiseno = "/api/admin/tienda/ajustes";

// The server's save: the body laid over a published page with its address.
Respuesta guardadoDelDiseno(const Peticion& p) {
    Json datos = Json::parse(R"({"subdominio":"luna","publicada":true,
        "direccion":"https://luna.tienda.marvessa.ec","portada":"/archivos/portada.jpg"})");
    // update replaces top-level keys. A body with "diseno":"retro" comes back with "retro", while
    // portada, which the page leaves out of its save, keeps the value above.
    datos.update(Json::parse(p.body));
    return Respuesta{.body = Json{{"data", datos}}.dump()};
}

// Each test sets the server's answers, opens the tab on a JSON literal, works it through widgets
// found by key, and then checks the screen, the tab's state and the requests the server recorded.
// The file dialog and the browser are doubles held here, so what they are asked and what they give
// stays in the test's hands.
class TuTiendaDisenoTest : public PantallaConSesion {
protected:
    // The base set-up goes first because the session, the window and the server used below come
    // from it. The save's answer is the same for the whole fixture; the load's answer is left to
    // abrir, since it differs by test.
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        e.server.on("PUT", kAjustesDelDiseno, &guardadoDelDiseno);
        lanzador.conPrograma = {QStringLiteral("https")};
    }

    // The text is spliced in as the value of "data", so it must be valid JSON by itself. Calling
    // it again changes what the next read gets, which is how a test shows the page what the server
    // holds after an upload or a removal.
    void leerAjustes(const std::string& datos) {
        e.server.on("GET", kAjustesDelDiseno, Respuesta{.body = R"({"data":)" + datos + "}"});
    }

    // The answer is in place before the tab exists, so its first read finds it. The wait uses
    // EXPECT because ASSERT cannot return from a function that gives a value. The window is the
    // tab's parent and owns it, though a test may delete it sooner.
    AjustesTiendaTab* abrir(const std::string& datos) {
        leerAjustes(datos);
        // The base address is the loopback server's, so picture paths such as
        // "/archivos/tienda/logo.png" are asked for there and show up in pedidas.
        auto* tab =
            new AjustesTiendaTab(ServiciosDeTuTienda{.productos = fuente,
                                                     .reloj = e.reloj,
                                                     .lanzador = &lanzador,
                                                     .selector = &selector,
                                                     .apiBaseUrl = e.server.baseUrl().toString()},
                                 ventana.get());
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_TRUE(waitFor([&] { return tab->estado().cargados().has_value(); }));
        // One more short turn of the event loop, so that work queued by the load can run before
        // the first check.
        QTest::qWait(10);
        return tab;
    }

    // A file the dialog will give.
    void elegir(const QString& nombre, const QByteArray& bytes) {
        // The name matters as much as the bytes: the upload's content type is checked against its
        // extension.
        const QString ruta = carpeta.filePath(nombre);
        QFile archivo(ruta);
        // ASSERT_TRUE leaves only this helper, not the calling test; on failure the dialog would
        // still give the file chosen before.
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        // The file is not closed by hand: archivo flushes and closes as it goes out of scope,
        // before the test presses the button that makes the tab read it.
        archivo.write(bytes);
        selector.elegidos = {ruta};
    }

    template <class W = QWidget>
    W* w(const char* clave) {
        return requerido<W>(ventana.get(), clave);
    }
    bool visible(const char* clave) { return visibleEn(ventana.get(), clave) != nullptr; }
    QString snack() { return en_pantalla::snackDe(ventana.get()); }
    // Looks for a QPushButton, so it serves the plain buttons; the design cards are clicked
    // through QAbstractButton instead.
    void pulsar(const char* clave) { w<QPushButton>(clave)->click(); }
    // The keys of the design cards shown, in order.
    QStringList tarjetas() {
        QStringList claves;
        // Walks the catalogue and keeps the keys whose card is visible, so the order is the
        // catalogue's and not one measured on screen.
        for (const DisenoDeTienda& d : disenosDeTienda()) {
            if (visible((std::string("diseno-") + d.clave).c_str())) {
                claves << QString::fromLatin1(d.clave);
            }
        }
        return claves;
    }
    // Gives copies in order of arrival, counted from the start of the test. Counts therefore add
    // up across steps, and a later step must compare with what was there before.
    std::vector<Peticion> pedidas(const char* metodo, const std::string& ruta) {
        std::vector<Peticion> r;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == metodo && p.path == ruta) {
                r.push_back(p);
            }
        }
        return r;
    }
    // With no save yet it gives an empty Json, so comparing one of its keys with a text fails as a
    // normal check instead of parsing a body that does not exist.
    Json ultimoGuardado() {
        const auto guardados = pedidas("PUT", kAjustesDelDiseno);
        return guardados.empty() ? Json() : Json::parse(guardados.back().body);
    }
    // Renders the widget and reads its middle pixel. That is enough because the test pictures are
    // one flat colour, and the middle stays clear of any border.
    QColor centroDe(const char* clave) {
        QWidget* cuadro = w(clave);
        return cuadro->grab().toImage().pixelColor(cuadro->width() / 2, cuadro->height() / 2);
    }

    ProductosRemoteDataSource fuente{e.api};
    LanzadorDePrueba lanzador;
    SelectorDePrueba selector;
    // Removed from disk with its files when the fixture is destroyed, so chosen files do not carry
    // over between tests.
    QTemporaryDir carpeta;
};

// Needs no tab: it fixes the catalogue itself. The other tests build widget keys from these names,
// and saved settings hold them, so renaming one touches both.
TEST_F(TuTiendaDisenoTest, TheEightDesignsInTheirOrderEachWithItsTexts) {
    QStringList claves;
    for (const DisenoDeTienda& d : disenosDeTienda()) {
        claves << QString::fromLatin1(d.clave);
        EXPECT_FALSE(QString::fromUtf8(d.nombre).isEmpty());
        EXPECT_TRUE(QString::fromUtf8(d.descripcion).endsWith(u'.')) << d.clave;
    }
    // The whole list is compared, so adding, dropping or moving a design must be matched here.
    EXPECT_EQ(claves, (QStringList{"clasico", "boutique", "moderno", "lista", "esencial", "pop",
                                   "dorado", "editorial"}));
    EXPECT_EQ(QString::fromUtf8(disenosDeTienda()[2].nombre), "Moderno");
}

TEST_F(TuTiendaDisenoTest, AnUnknownKeyShowsClasicoUnmarkedAndIsSavedBackUntilACardIsTapped) {
    AjustesTiendaTab* tab = abrir(R"({"diseno":"retro","portada":"/archivos/portada.jpg"})");
    EXPECT_EQ(tarjetas(), QStringList{"clasico"});
    // The card is shown without its radio marked: that is how the page tells "this is what is
    // displayed" from "this is what was chosen".
    EXPECT_FALSE(w("diseno-clasico")->findChild<QRadioButton*>()->isChecked());
    // The settings have neither "publicada" nor an address, so the help text speaks of «Ver» as
    // something for later.
    EXPECT_EQ(w<QLabel>("tienda-diseno-ayuda")->text(),
              "Se cambia al guardar. Cuando la publiques, con «Ver» podrás mirar cada uno.");
    EXPECT_EQ(w<QPushButton>("disenos-desplegar")->text(), "Ver los 8 diseños");
    pulsar("tienda-guardar");
    ASSERT_TRUE(waitFor([&] { return snack() == "Guardado."; }));
    // The unknown key goes back unchanged; sending "clasico" here would change the shop's design
    // without a tap.
    EXPECT_EQ(ultimoGuardado()["diseno"], "retro");
    // Both saves in this test end in the same message. Without hiding the first, the second wait
    // would be met at once by the old bar.
    hideAppSnack(ventana.get());

    // All eight slide open over 250 ms; the flag stays through the save's new settings.
    pulsar("disenos-desplegar");
    auto* deslizar = w("tienda-disenos")->findChild<QVariantAnimation*>();
    ASSERT_NE(deslizar, nullptr);
    EXPECT_EQ(deslizar->duration(), 250);
    // Checked without waiting for the slide: the cards count as visible from the moment it starts.
    EXPECT_EQ(tarjetas().size(), 8);
    EXPECT_EQ(w<QPushButton>("disenos-desplegar")->text(), "Mostrar solo el elegido");
    // The save's answer did bring a cover, but the design is still "retro", so having a cover is
    // not enough to show its block.
    EXPECT_FALSE(visible("tienda-portada"));

    // "Moderno" brings the cover block at once; "Lista" takes it away, the cover untouched.
    qobject_cast<QAbstractButton*>(w("diseno-moderno"))->click();
    // The tap changes the state right away, with no save in between.
    EXPECT_EQ(tab->estado().diseno(), "moderno");
    ASSERT_TRUE(visible("tienda-portada"));
    EXPECT_TRUE(w("diseno-moderno")->findChild<QRadioButton*>()->isChecked());
    EXPECT_EQ(tarjetas().size(), 8);
    qobject_cast<QAbstractButton*>(w("diseno-lista"))->click();
    EXPECT_FALSE(visible("tienda-portada"));
    // Hiding the block is only a matter of display; the loaded cover path must survive a passing
    // choice of "lista".
    EXPECT_EQ(tab->estado().cargados()->portada, "/archivos/portada.jpg");
    pulsar("tienda-guardar");
    ASSERT_TRUE(waitFor([&] { return snack() == "Guardado."; }));
    EXPECT_EQ(ultimoGuardado()["diseno"], "lista");
    // The cover has its own upload and removal requests, so the settings save must not carry it.
    EXPECT_FALSE(ultimoGuardado().contains("portada"));
    EXPECT_EQ(tarjetas().size(), 8);

    pulsar("disenos-desplegar");
    // Folding keeps the card of the current choice, now "lista", and no longer the "clasico" shown
    // at the start.
    EXPECT_EQ(tarjetas(), QStringList{"lista"});
    EXPECT_TRUE(pedidas("POST", "/api/admin/tienda/portada").empty());
}

// Each of the first two settings meets one half of the condition, an address without publication
// and publication without an address, so a check of either half alone would be caught.
TEST_F(TuTiendaDisenoTest, VerOpensThePageWithThatDesignOnlyWhenPublishedWithAnAddress) {
    for (const char* datos :
         {R"({"publicada":false,"direccion":"https://luna.tienda.marvessa.ec"})",
          R"({"publicada":true})"}) {
        SCOPED_TRACE(datos);
        AjustesTiendaTab* tab = abrir(datos);
        // Unfolds first: with seven cards hidden, their «Ver» buttons would be invisible for the
        // wrong reason and the loop would prove little.
        pulsar("disenos-desplegar");
        for (const DisenoDeTienda& d : disenosDeTienda()) {
            EXPECT_FALSE(visible((std::string("diseno-ver-") + d.clave).c_str()));
        }
        // The next tab uses the same widget keys in the same window, so the old one has to go
        // before the lookup by key can be trusted to find the new one.
        delete tab;
    }

    AjustesTiendaTab* tab =
        abrir(R"({"publicada":true,"direccion":"https://luna.tienda.marvessa.ec"})");
    EXPECT_EQ(w<QLabel>("tienda-diseno-ayuda")->text(),
              "Con «Ver» la abres con ese diseño sin cambiarlo. Se cambia al guardar.");
    EXPECT_TRUE(visible("diseno-ver-clasico"));
    pulsar("disenos-desplegar");
    pulsar("diseno-ver-pop");
    // The design travels as a query on the address, so the shop can show "pop" while the saved
    // choice stays as it is, which the next two checks confirm.
    EXPECT_EQ(lanzador.abiertos,
              std::vector<QString>{"https://luna.tienda.marvessa.ec?diseno=pop"});
    EXPECT_EQ(tab->estado().diseno(), "clasico");
    EXPECT_TRUE(w("diseno-clasico")->findChild<QRadioButton*>()->isChecked());
}

// Goes through the life of the logo in one tab: pending, uploaded, removed. The server's answers
// are changed before each press, because an upload or a removal is followed by a new read of the
// settings.
TEST_F(TuTiendaDisenoTest, ThePendingLogoThenAnUploadAndARemovalThatKeepWhatIsTyped) {
    abrir(R"({"logo":"","diseno":"moderno","portada":""})");
    EXPECT_TRUE(visible("tienda-logo-pendiente"));
    EXPECT_TRUE(w("tienda-logo-pendiente")->toolTip().contains(u"Se sube al volver la conexión"));
    EXPECT_EQ(w<QPushButton>("tienda-logo-subir")->text(), "Cambiar");
    EXPECT_FALSE(visible("tienda-logo-quitar"));
    EXPECT_TRUE(visible("tienda-portada-pendiente"));
    EXPECT_EQ(w<QPushButton>("tienda-portada-subir")->text(), "Cambiar");
    EXPECT_FALSE(visible("tienda-portada-quitar"));

    // Chosen, sent as it is, read again: the typed name stays, the picture comes once.
    escribirEn(w<QLineEdit>("tienda-nombre"), QStringLiteral("Sin guardar"));
    const QByteArray png = pngDePrueba(QSize(256, 256), QColor(0xC0, 0x10, 0x10));
    elegir(QStringLiteral("logo.png"), png);
    e.server.on("POST", "/api/admin/tienda/logo",
                Respuesta{.body = R"({"data":{"logo":"/archivos/tienda/logo.png"}})"});
    // The read after the upload brings no "nombre", so a page that simply refilled its fields
    // would lose the typed name checked below.
    leerAjustes(R"({"logo":"/archivos/tienda/logo.png","diseno":"moderno","portada":""})");
    e.server.on("GET", "/archivos/tienda/logo.png",
                Respuesta{.body = png.toStdString(), .contentType = "image/png"});
    pulsar("tienda-logo-subir");
    // The removal button is the sign that the new settings have arrived, so the checks that follow
    // need no waits of their own.
    ASSERT_TRUE(waitFor([&] { return visible("tienda-logo-quitar"); }));
    ASSERT_EQ(selector.aperturas.size(), 1u);
    const auto subidas = pedidas("POST", "/api/admin/tienda/logo");
    ASSERT_EQ(subidas.size(), 1u);
    // The same bytes reach the server: the picture is not scaled or encoded again on the way.
    EXPECT_EQ(subidas[0].body, png.toStdString());
    EXPECT_EQ(subidas[0].header("content-type"), "image/png");
    EXPECT_EQ(w<QLineEdit>("tienda-nombre")->text(), "Sin guardar");
    EXPECT_TRUE(w<QPushButton>("tienda-logo-subir")->isEnabled());
    // The picture is fetched apart from the settings, so its colour needs its own wait.
    ASSERT_TRUE(waitFor([&] { return centroDe("tienda-logo") == QColor(0xC0, 0x10, 0x10); }));
    const auto fotos = pedidas("GET", "/archivos/tienda/logo.png");
    ASSERT_EQ(fotos.size(), 1u);
    // The picture is asked for without the session's credentials.
    EXPECT_FALSE(fotos[0].header("Authorization"));
    EXPECT_EQ(snack(), "");

    // "Quitar" asks nothing; the picture is not read again after it.
    e.server.on("DELETE", "/api/admin/tienda/logo", Respuesta{.body = "{}"});
    leerAjustes(R"({"diseno":"moderno","portada":""})");
    pulsar("tienda-logo-quitar");
    // The label returns to its first form only once the new settings, now without a logo, have
    // been read.
    ASSERT_TRUE(
        waitFor([&] { return w<QPushButton>("tienda-logo-subir")->text() == "Subir logo (PNG)"; }));
    EXPECT_EQ(pedidas("DELETE", "/api/admin/tienda/logo").size(), 1u);
    EXPECT_FALSE(visible("tienda-logo-quitar"));
    EXPECT_EQ(w<QLineEdit>("tienda-nombre")->text(), "Sin guardar");
    EXPECT_EQ(pedidas("GET", "/archivos/tienda/logo.png").size(), 1u);

    // A refusal shows in the error form.
    e.server.on("DELETE", "/api/admin/tienda/portada",
                Respuesta{.status = 422, .body = R"({"message":"No se pudo quitar."})"});
    leerAjustes(R"({"diseno":"moderno","portada":"/archivos/tienda/portada.jpg"})");
    e.server.on("POST", "/api/admin/tienda/logo",
                Respuesta{.body = R"({"data":{"logo":"/archivos/tienda/logo.png"}})"});
    // The upload serves here to make the open tab read its settings again. That read brings a
    // cover path, and with it the "Quitar" button whose refusal is under test.
    pulsar("tienda-logo-subir");
    ASSERT_TRUE(waitFor([&] { return visible("tienda-portada-quitar"); }));
    pulsar("tienda-portada-quitar");
    ASSERT_TRUE(waitFor([&] { return snack() == "No se pudo quitar."; }));
}

TEST_F(TuTiendaDisenoTest, OfflineAnUploadIsKeptOrRefusedByItsCheck) {
    abrir(R"({"diseno":"moderno","nombre":"Luna"})");
    escribirEn(w<QLineEdit>("tienda-nombre"), QStringLiteral("Sin guardar"));
    // The server goes down after the load, so the tab has its settings and only the upload meets
    // the lost connection.
    e.server.bajar();

    struct Caso {
        const char* boton;
        const char* nombre;
        QByteArray bytes;
        const char* mensaje;
    };
    // Each file misses its limit by one: 2 * 1024 * 1024 + 1 is 2097153 bytes, 127 pixels against
    // 128, 799 against 800. The first is not a picture at all, yet the answer is about weight, so
    // that check comes before the bytes are read as an image.
    const Caso rechazos[] = {
        {"tienda-logo-subir", "grande.png", QByteArray(2 * 1024 * 1024 + 1, 'x'),
         "El logo pesa demasiado: hasta 2 MB."},
        {"tienda-logo-subir", "chico.png", pngDePrueba(QSize(127, 127), Qt::blue),
         "El logo es muy pequeño: al menos 128 × 128 píxeles (mejor 256 o más)."},
        {"tienda-portada-subir", "angosta.png", pngDePrueba(QSize(799, 400), Qt::blue),
         "La foto es muy pequeña: al menos 800 píxeles de ancho (mejor 1600)."},
    };
    for (const Caso& c : rechazos) {
        SCOPED_TRACE(c.nombre);
        elegir(QString::fromLatin1(c.nombre), c.bytes);
        pulsar(c.boton);
        ASSERT_TRUE(waitFor([&] { return snack() == QString::fromUtf8(c.mensaje); }))
            << snack().toStdString();
        hideAppSnack(ventana.get());
        // A refused file must not be kept for later, or it would go up when the connection
        // returns.
        EXPECT_FALSE(visible("tienda-logo-pendiente"));
    }

    elegir(QStringLiteral("logo.png"), pngDePrueba(QSize(256, 256), Qt::blue));
    pulsar("tienda-logo-subir");
    ASSERT_TRUE(waitFor([&] { return visible("tienda-logo-pendiente"); }));
    // The connection is lost here too, but a file that passes the checks is kept, so the page
    // tells the user and shows it as pending.
    EXPECT_EQ(snack(),
              "Sin conexión: está guardado en este equipo y se sube solo al volver la conexión.");
    EXPECT_EQ(w<QPushButton>("tienda-logo-subir")->text(), "Cambiar");
    EXPECT_FALSE(visible("tienda-logo-quitar"));
    EXPECT_EQ(w<QLineEdit>("tienda-nombre")->text(), "Sin guardar");
}

TEST_F(TuTiendaDisenoTest, TheCoverGoesUpWithTheTypeOfItsExtension) {
    abrir(R"({"diseno":"moderno"})");
    EXPECT_EQ(w<QPushButton>("tienda-portada-subir")->text(), "Subir foto");
    e.server.on("POST", "/api/admin/tienda/portada",
                Respuesta{.body = R"({"data":{"portada":"/archivos/tienda/portada.jpg"}})"});
    leerAjustes(R"({"diseno":"moderno","portada":"/archivos/tienda/portada.jpg"})");
    // The bytes are PNG in all four cases, so the differing types can only come from the name. The
    // capital "PNG" shows that letter case does not count.
    const std::pair<const char*, const char*> casos[] = {
        {"portada.PNG", "image/png"},
        {"portada.jpeg", "image/jpeg"},
        {"portada.jpg", "image/jpeg"},
        {"portada.webp", "image/webp"},
    };
    std::size_t n = 0;
    for (const auto& [nombre, tipo] : casos) {
        SCOPED_TRACE(nombre);
        elegir(QString::fromLatin1(nombre), pngDePrueba(QSize(1600, 900), Qt::darkGreen));
        pulsar("tienda-portada-subir");
        // n holds the uploads already seen, so the wait ends with the new one: 1 > 0 in the first
        // round, 4 > 3 in the last.
        ASSERT_TRUE(
            waitFor([&] { return pedidas("POST", "/api/admin/tienda/portada").size() > n; }));
        ++n;
        EXPECT_EQ(pedidas("POST", "/api/admin/tienda/portada").back().header("content-type"), tipo);
        // click() does nothing on a disabled button, so the next round must wait until this upload
        // has let go of it.
        ASSERT_TRUE(waitFor([&] { return w<QPushButton>("tienda-portada-subir")->isEnabled(); }));
    }
    EXPECT_TRUE(selector.aperturas.back().nameFilters.join(u' ').contains(u"*.webp"));
    EXPECT_EQ(w<QPushButton>("tienda-portada-subir")->text(), "Cambiar");
    EXPECT_TRUE(visible("tienda-portada-quitar"));

    // A dialog closed without a file sends nothing.
    selector.elegidos.clear();
    pulsar("tienda-portada-subir");
    // Something that should not happen gives nothing to wait for, so the test allows a fixed time
    // and then checks that the count is still n.
    QTest::qWait(50);
    EXPECT_EQ(pedidas("POST", "/api/admin/tienda/portada").size(), n);
}

TEST_F(TuTiendaDisenoTest, AnImagePathIsReadOnlyFromTheServer) {
    // Glued straight after the host and port, "@otro.host" would make what precedes it user
    // information and otro.host the host; a slash in between keeps it a path. "//otro.host" keeps
    // the scheme but names another host.
    abrir(R"({"logo":"@otro.host/x.png","diseno":"moderno","portada":"//otro.host/y.png"})");
    // The first stays a path on this server; the second would leave it and is never asked for.
    ASSERT_TRUE(waitFor([&] { return pedidas("GET", "/@otro.host/x.png").size() == 1; }));
    QTest::qWait(50);
    for (const Peticion& p : e.server.peticiones()) {
        EXPECT_EQ(p.path.find("y.png"), std::string::npos) << p.path;
    }
    // Both frames stay in place, even for the path that is not fetched.
    EXPECT_TRUE(visible("tienda-logo"));
    EXPECT_TRUE(visible("tienda-portada-foto"));
    EXPECT_TRUE(visible("tienda-logo-quitar"));
}

// Saves pictures for a person to look at; beyond the waits and the widgets it needs, it checks
// nothing about their appearance.
TEST_F(TuTiendaDisenoTest, Capturas) {
    e.server.on(
        "GET", "/archivos/tienda/logo.png",
        Respuesta{.body = pngDePrueba(QSize(256, 256), QColor(0x3B, 0x2F, 0x4A)).toStdString(),
                  .contentType = "image/png"});
    e.server.on(
        "GET", "/archivos/tienda/portada.png",
        Respuesta{.body = pngDePrueba(QSize(1600, 900), QColor(0xC8, 0xA2, 0x4A)).toStdString(),
                  .contentType = "image/png"});
    abrir(R"({"publicada":true,"direccion":"https://luna.tienda.marvessa.ec","diseno":"moderno",
        "logo":"/archivos/tienda/logo.png","portada":"/archivos/tienda/portada.png"})");
    ASSERT_TRUE(waitFor([&] {
        return pedidas("GET", "/archivos/tienda/portada.png").size() == 1 &&
               pedidas("GET", "/archivos/tienda/logo.png").size() == 1;
    }));
    // The chosen card with the cover and the logo, then all eight.
    const std::pair<int, const char*> tomas[] = {{1280, "tu-tienda-disenos.png"},
                                                 {600, "tu-tienda-disenos-600.png"},
                                                 {1280, "tu-tienda-disenos-todos.png"},
                                                 {600, "tu-tienda-disenos-todos-600.png"}};
    for (const auto& [ancho, nombre] : tomas) {
        // The button toggles, so it is pressed only while one card shows: at the third shot. At
        // the fourth all eight are already open, and another press would fold them.
        if (QString::fromLatin1(nombre).contains(u"todos") && tarjetas().size() == 1) {
            pulsar("disenos-desplegar");
        }
        ventana->resize(ancho, 900);
        // Longer than the 250 ms slide, so the capture shows the cards at rest and the new width
        // already laid out.
        QTest::qWait(350);
        auto* lista = w<QScrollArea>("tienda-ajustes-lista");
        QWidget* seccion = w("tienda-tarjeta-diseno");
        // Scrolls the design card to 16 pixels below the top. Its position depends on the width
        // and the open cards, so it is measured after the wait.
        lista->verticalScrollBar()->setValue(seccion->mapTo(lista->widget(), QPoint()).y() - 16);
        en_pantalla::capturar(ventana.get(), nombre);
    }
}

}  // namespace
