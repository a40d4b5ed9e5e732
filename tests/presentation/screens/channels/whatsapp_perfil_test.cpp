// The WhatsApp business-profile card over the loopback server and the encrypted offline copy,
// driven through its widgets: the preview and its warning, a failed read, the save body, the
// photo's size and type, a photo answer while the editor is open, where the photo may come
// from; and shots over the demo data.
#include "presentation/screens/channels/whatsapp_perfil.h"

#include "core/di/app_dependencies.h"
#include "core/theme/app_theme.h"

#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "entorno.h"
#include "memory_secure_storage.h"
#include "selector_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// pedidas() compares paths whole, so a request to the photo path never counts as one to the
// profile, although this path is a prefix of the other.
constexpr const char* kPerfil = "/api/admin/channels/whatsapp/perfil";
constexpr const char* kFotoDelPerfil = "/api/admin/channels/whatsapp/perfil/foto";

// A whole profile answer, with `cambios` laid over its data.
Json perfilDePrueba(const Json& cambios = Json::object()) {
    // The base profile has a description, one link and no fotoUrl, so by itself it gives no
    // warning. "salud" sits at index 0 of the categories and "belleza" at index 1; the tests that
    // choose index 1 expect "belleza" in the saved body.
    Json datos = {
        {"lema", "Sonrisas sin prisa"},
        {"descripcion", "Odontología general y ortodoncia."},
        {"direccion", "Av. Amazonas N24-18, Quito"},
        {"correo", "hola@sonrisa.ec"},
        {"webs", {"https://sonrisa.ec"}},
        {"rubro", "salud"},
        {"rubros",
         {{{"id", "salud"}, {"nombre", "Salud"}}, {{"id", "belleza"}, {"nombre", "Belleza"}}}},
        {"numero", {{"nombre", "Clínica Sonrisa"}, {"numero", "+593 99 123 4567"}}}};
    // The overlay is shallow: a given key replaces its whole value, so a case that changes the
    // name inside "numero" must give the number too. A null removes the key, so {"numero",
    // nullptr} yields an answer without "numero" instead of one holding null.
    for (const auto& [clave, valor] : cambios.items()) {
        if (valor.is_null()) {
            datos.erase(clave);
        } else {
            datos[clave] = valor;
        }
    }
    // The card takes its fields from under "data"; the same keys at the top level are ignored, as
    // the failed-read test checks.
    return Json{{"data", datos}};
}

// Gives the profile as a ready server answer, for the GET as well as for the PUT and the photo
// POST, which answer with a whole profile too.
Respuesta respuestaDePerfil(const Json& cambios = Json::object()) {
    return Respuesta{.body = perfilDePrueba(cambios).dump()};
}

// A small PNG, a circle on a plain ground.
QByteArray pngDePerfil() {
    // QColor built from an RGB number ignores the alpha part, so both six-digit colours come out
    // opaque.
    QImage imagen(64, 64, QImage::Format_ARGB32);
    imagen.fill(QColor(0x0E7490));
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xFDE68A));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(14, 14, 36, 36));
    // Painting must be over before the image is saved, and the painter's destructor would run too
    // late, at the end of the function.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

// Gives the text of a label only if it is not hidden inside `raiz`, so comparing with a non-empty
// text checks visibility as well. An empty result can mean missing, hidden or without text.
QString visto(const QWidget* raiz, const char* clave) {
    const auto* label = findByName<QLabel>(raiz, QString::fromLatin1(clave));
    return label && label->isVisibleTo(raiz) ? label->text() : QString();
}

// Holds one server, one signed-in session and one shown window for each test. A test sets the
// server's answers first, then calls abrir(), and drives the card by the object names of its
// widgets.
class PerfilWhatsAppTest : public ::testing::Test {
protected:
    // The theme goes on the application before any widget exists, so the cards are built and
    // measured with it.
    PerfilWhatsAppTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        // The session is stored before any card is opened, so the card's requests run as u1.
        // TearDown asks the offline copy for "t1_u1"; a change of user here needs a look there.
        esperar(dependencias.tokens.saveSession(jwt("u1")));
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(16, 16, 16, 16);
        // The stretch takes the spare height, and abrir() inserts at index 0, above it, so the
        // card stays at the top.
        columna->addStretch();
        // The window must be shown: isVisible() on a child is false while its window is not, and
        // the tests ask it of the card and its warning.
        showWidget(ventana.get(), QSize(760, 900));
    }

    void TearDown() override {
        // The window goes first, while the server and the dependencies that a card left inside it
        // would use are still there.
        ventana.reset();
        servidor.bajar();
        // The copy's own notes of each answer take their turn on its chain: a read behind
        // them lets them end before the folder goes.
        esperar(dependencias.sinConexion.ultimaConexionDe(QStringLiteral("t1_u1")));
    }

    // A new card in the window, once its first read ended.
    PerfilWhatsApp* abrir() {
        // The layout makes the window the card's parent, yet the tests also put the returned
        // pointer in a unique_ptr. That works because a deleted widget takes itself out of its
        // parent; the card must therefore die before the window, which holds since it ends with
        // the test body, ahead of TearDown.
        auto* perfil = new PerfilWhatsApp(dependencias.api, &selector);
        bool listo = false;
        // Connected before the event loop runs, so the end of the first read cannot slip by
        // between creating the card and waiting for it.
        const QMetaObject::Connection aviso =
            QObject::connect(perfil, &PerfilWhatsApp::cargado, [&listo] { listo = true; });
        static_cast<QVBoxLayout*>(ventana->layout())->insertWidget(0, perfil);
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After
        // a timeout the card is returned all the same and the test goes on with a failure noted.
        EXPECT_TRUE(bombearHasta([&] { return listo; }, 10000));
        // The lambda writes to a local by reference. The card outlives this call, so a later
        // cargado would write to a variable that is gone if the connection stayed.
        QObject::disconnect(aviso);
        return perfil;
    }

    // Can be called whether the editor is open or closed, since it clicks only when it is closed.
    // A failed ASSERT leaves just this helper; the calling test continues.
    static void editar(PerfilWhatsApp* perfil) {
        auto* cambiar = requerido<QPushButton>(perfil, "perfil-whatsapp-cambiar");
        if (!perfil->editando()) {
            cambiar->click();
        }
        ASSERT_TRUE(perfil->editando());
    }

    // The single-line fields are tried first with a lookup that may find nothing, and the
    // multi-line ones, description and address, come after with requerido. Callers need not know
    // which kind of box a name belongs to.
    static void escribir(PerfilWhatsApp* perfil, const char* clave, const QString& texto) {
        if (auto* linea = findByName<QLineEdit>(perfil, QString::fromLatin1(clave))) {
            escribirEn(linea, texto);
            return;
        }
        auto* caja = requerido<QPlainTextEdit>(perfil, clave);
        // The box may already hold the text of the answer, so it is emptied first and the typed
        // text replaces it. The key clicks then go through the same signals as a person's typing.
        caja->clear();
        QTest::keyClicks(caja, texto);
    }

    // A file of `bytes` bytes named `nombre`, which the dialog hands over next.
    void elegir(const QString& nombre, qint64 bytes) {
        // The file is filled with the letter x and is no real picture, so a content type found for
        // it can come only from its name. It closes as the function returns, before the card is
        // asked to open it.
        const QString ruta = archivos.filePath(nombre);
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(bytes, 'x')), bytes);
        selector.elegidos = {ruta};
    }

    // Gives copies of the requests recorded so far with this exact method and path, or an empty
    // list. It does not wait: callers pump events until the request they expect has come.
    std::vector<Peticion> pedidas(const char* metodo, const char* ruta) const {
        std::vector<Peticion> vistas;
        for (const Peticion& p : servidor.peticiones()) {
            if (p.method == metodo && p.path == ruta) {
                vistas.push_back(p);
            }
        }
        return vistas;
    }

    // Members are built in this order and destroyed in reverse. The dependencies take the server's
    // address, the folder's path and a pointer to the clock, so those three must stay above them.
    FakeServer servidor;
    QTemporaryDir carpeta;
    // The files to upload live apart from the folder given to the dependencies, so the two cannot
    // mix.
    QTemporaryDir archivos;
    MemorySecureStorage llavero;
    // A fixed start, 15 January 2027 at 08:00 UTC, so nothing the dependencies read from this
    // clock depends on the day the tests run.
    ManualClock reloj{QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC)};
    AppDependencies dependencias{
        llavero,
        {.servidor = servidor.baseUrl().toString(), .carpeta = carpeta.path(), .reloj = &reloj}};
    // Each card gets a pointer to this one selector, so the recorded openings add up over a whole
    // test.
    SelectorDePrueba selector;
    std::unique_ptr<QWidget> ventana;
};

// The warning needs both things missing: a description that is blank once trimmed and no photo.
// The name shown is the one of the number object, or "Tu negocio" when that is blank or absent.
TEST_F(PerfilWhatsAppTest, PreviewNamesTheBusinessAndWarnsOfAnEmptyProfile) {
    servidor.on("GET", "/fotos/perfil.png",
                Respuesta{.body = pngDePerfil().toStdString(), .contentType = "image/png"});
    struct Caso {
        const char* nombre;
        Json cambios;
        const char* seLee;
        bool aviso;
    };
    // "  \n " trims to nothing and there is no fotoUrl, so it warns; an empty description with a
    // fotoUrl does not. A name of three spaces counts as no name.
    const Caso casos[] = {
        {"the name as it comes", Json::object(), "Clínica Sonrisa", false},
        {"a blank name",
         {{"numero", {{"nombre", "   "}, {"numero", "+593 2 600 1000"}}}},
         "Tu negocio",
         false},
        {"no number object at all", {{"numero", nullptr}}, "Tu negocio", false},
        {"neither description nor photo", {{"descripcion", "  \n "}}, "Clínica Sonrisa", true},
        {"a photo without description",
         {{"descripcion", ""}, {"fotoUrl", "/fotos/perfil.png"}},
         "Clínica Sonrisa",
         false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // The answer is set before abrir(), whose card reads it at once. Each round uses a new
        // card, and the unique_ptr removes it before the next.
        servidor.on("GET", kPerfil, respuestaDePerfil(caso.cambios));
        std::unique_ptr<PerfilWhatsApp> perfil(abrir());
        ASSERT_TRUE(perfil->isVisible());
        EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-nombre"), QString::fromUtf8(caso.seLee));
        EXPECT_EQ(requerido(perfil.get(), "perfil-whatsapp-aviso")->isVisible(), caso.aviso);
    }

    // The preview and the warning follow the typing, trimmed.
    servidor.on("GET", kPerfil, respuestaDePerfil({{"descripcion", ""}, {"lema", ""}}));
    std::unique_ptr<PerfilWhatsApp> perfil(abrir());
    EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-numero"), QStringLiteral("+593 99 123 4567"));
    // The warning is checked as present first, so that its absence after the typing proves the
    // typing removed it.
    EXPECT_TRUE(requerido(perfil.get(), "perfil-whatsapp-aviso")->isVisible());
    editar(perfil.get());
    escribir(perfil.get(), "perfil-lema", QStringLiteral("  Sin dolor  "));
    escribir(perfil.get(), "perfil-descripcion", QStringLiteral(" Abrimos de 9 a 18. "));
    EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-lema"), QStringLiteral("Sin dolor"));
    EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-descripcion"),
              QStringLiteral("Abrimos de 9 a 18."));
    EXPECT_FALSE(requerido(perfil.get(), "perfil-whatsapp-aviso")->isVisible());
}

// Only the failed request takes the card away. A good status with no usable "data" leaves an
// available card with its starting values.
TEST_F(PerfilWhatsAppTest, AFailedReadHidesTheCardAndAnAnswerWithoutDataChangesNothing) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        bool seVe;
    };
    const Caso casos[] = {
        {"server error", Respuesta{.status = 500, .body = R"({"message":"Algo falló"})"}, false},
        {"no data", Respuesta{.body = R"({"lema":"Fuera de data"})"}, true},
        {"data that is a list", Respuesta{.body = R"({"data":["lema"]})"}, true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        servidor.on("GET", kPerfil, caso.respuesta);
        std::unique_ptr<PerfilWhatsApp> perfil(abrir());
        // abrir() waited for cargado, so that signal has to come after a failed read as well; here
        // the loading state must be over too.
        EXPECT_FALSE(perfil->cargando());
        EXPECT_EQ(perfil->disponible(), caso.seVe);
        EXPECT_EQ(perfil->isVisible(), caso.seVe);
        // In the second case the answer does carry a "lema", but outside "data", and it must not
        // reach the field.
        EXPECT_EQ(requerido<QLineEdit>(perfil.get(), "perfil-lema")->text(), QString());
        if (caso.seVe) {
            EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-nombre"), QStringLiteral("Tu negocio"));
        }
    }
}

// One card goes through several saves, so each round also shows that the editor can be opened
// again after a good one.
TEST_F(PerfilWhatsAppTest, SavesTheTrimmedTextsAndOnlyTheLinksGiven) {
    servidor.on("GET", kPerfil, respuestaDePerfil());
    // The PUT answers with a "lema" different from the typed one, so the preview tells whether the
    // card took the server's answer or kept its own text.
    servidor.on("PUT", kPerfil, respuestaDePerfil({{"lema", "Guardado"}}));
    std::unique_ptr<PerfilWhatsApp> perfil(abrir());
    // One link in the answer fills the web site only.
    EXPECT_EQ(requerido<QLineEdit>(perfil.get(), "perfil-web")->text(),
              QStringLiteral("https://sonrisa.ec"));
    EXPECT_EQ(requerido<QLineEdit>(perfil.get(), "perfil-otro-enlace")->text(), QString());
    EXPECT_EQ(requerido<QComboBox>(perfil.get(), "perfil-rubro")->currentText(),
              QStringLiteral("Salud"));

    struct Caso {
        const char* web;
        const char* otro;
        Json webs;
    };
    // Blank links are dropped after trimming and the rest keep the order web site, other link.
    // With both blank the body still carries "webs", as an empty list; with only the second given,
    // it becomes the first entry.
    const Caso casos[] = {
        {"", "  ", Json::array()},
        {"", " https://instagram.com/sonrisa ", {"https://instagram.com/sonrisa"}},
        {"https://sonrisa.ec",
         "https://citas.sonrisa.ec",
         {"https://sonrisa.ec", "https://citas.sonrisa.ec"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.webs.dump());
        // Forgets the requests of the earlier round, so the count of one PUT below belongs to this
        // round. The answers set with on() stay in force.
        servidor.limpiar();
        editar(perfil.get());
        escribir(perfil.get(), "perfil-lema", QStringLiteral("  Sonrisas sin prisa "));
        escribir(perfil.get(), "perfil-descripcion", QStringLiteral("  Ortodoncia. "));
        escribir(perfil.get(), "perfil-direccion", QStringLiteral(" Av. Amazonas "));
        escribir(perfil.get(), "perfil-correo", QStringLiteral(" hola@sonrisa.ec "));
        escribir(perfil.get(), "perfil-web", QString::fromUtf8(caso.web));
        escribir(perfil.get(), "perfil-otro-enlace", QString::fromUtf8(caso.otro));
        auto* rubros = requerido<QComboBox>(perfil.get(), "perfil-rubro");
        rubros->setCurrentIndex(1);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand as a real choice would.
        Q_EMIT rubros->activated(1);
        requerido<QPushButton>(perfil.get(), "perfil-guardar")->click();
        // This wait relies on guardando() being true as soon as click() returns; otherwise it
        // would end at once, and the count of PUTs below would find none.
        ASSERT_TRUE(bombearHasta([&] { return !perfil->guardando(); }, 10000));

        const std::vector<Peticion> puestas = pedidas("PUT", kPerfil);
        ASSERT_EQ(puestas.size(), 1u);
        // The whole body is compared, so a missing, extra or untrimmed field fails. The category
        // travels as its id, "belleza", and not as the name shown in the box.
        EXPECT_EQ(Json::parse(puestas[0].body), (Json{{"lema", "Sonrisas sin prisa"},
                                                      {"descripcion", "Ortodoncia."},
                                                      {"direccion", "Av. Amazonas"},
                                                      {"correo", "hola@sonrisa.ec"},
                                                      {"webs", caso.webs},
                                                      {"rubro", "belleza"}}));
        EXPECT_FALSE(perfil->editando());
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Perfil guardado"));
        EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-lema"), QStringLiteral("Guardado"));
    }

    // A refusal keeps the editor open with what was typed.
    servidor.on("PUT", kPerfil,
                Respuesta{.status = 422, .body = R"({"message":"Meta no aceptó el lema."})"});
    // The last good save closed the editor, so it is opened again before the refusal.
    editar(perfil.get());
    escribir(perfil.get(), "perfil-lema", QStringLiteral("Lema nuevo"));
    requerido<QPushButton>(perfil.get(), "perfil-guardar")->click();
    ASSERT_TRUE(bombearHasta([&] { return perfil->error().has_value(); }, 10000));
    EXPECT_TRUE(perfil->editando());
    // A refused save is told inside the editor. Trouble with a photo uses another label,
    // perfil-whatsapp-error, as the photo test checks.
    EXPECT_EQ(visto(perfil.get(), "perfil-editor-error"),
              QStringLiteral("Meta no aceptó el lema."));
    EXPECT_EQ(requerido<QLineEdit>(perfil.get(), "perfil-lema")->text(),
              QStringLiteral("Lema nuevo"));
}

// The size limit is inclusive: a file of exactly kFotoMaxima goes out and one byte more is refused
// by the card itself, with no request.
TEST_F(PerfilWhatsAppTest, SendsPhotosUpToFiveMebibytesTypedByTheirExtension) {
    servidor.on("GET", kPerfil, respuestaDePerfil());
    servidor.on("POST", kFotoDelPerfil, respuestaDePerfil());
    std::unique_ptr<PerfilWhatsApp> perfil(abrir());
    auto* camara = requerido<QAbstractButton>(perfil.get(), "perfil-whatsapp-camara");
    struct Caso {
        const char* archivo;
        qint64 bytes;
        const char* tipo;  // none: refused before sending
    };
    // LOGO.PNG shows that the extension counts in any case. The refused file comes last, so no
    // later upload has to start from its error.
    const Caso casos[] = {
        {"justa.jpg", PerfilWhatsApp::kFotoMaxima, "image/jpeg"},
        {"retrato.jpeg", 2048, "image/jpeg"},
        {"LOGO.PNG", 2048, "image/png"},
        {"grande.jpg", PerfilWhatsApp::kFotoMaxima + 1, nullptr},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.archivo);
        servidor.limpiar();
        elegir(QString::fromLatin1(caso.archivo), caso.bytes);
        // Openings pile up over the rounds, so the wait below looks for one more than before and
        // not for a fixed number.
        const std::size_t dialogos = selector.aperturas.size();
        camara->click();
        ASSERT_TRUE(bombearHasta([&] { return selector.aperturas.size() > dialogos; }, 5000));
        if (!caso.tipo) {
            ASSERT_TRUE(bombearHasta([&] { return perfil->error().has_value(); }, 5000));
            EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-error"),
                      QStringLiteral("La foto pesa más de 5 MB. Meta no la acepta."));
            // Looked at once the error is up, when the card has already decided about the file.
            EXPECT_TRUE(pedidas("POST", kFotoDelPerfil).empty());
            continue;
        }
        // The arrival of the POST is awaited before the end of the upload. Right after the dialog
        // opens subiendo() may still be false, and waiting for that alone could pass before
        // anything was sent.
        ASSERT_TRUE(bombearHasta([&] { return !pedidas("POST", kFotoDelPerfil).empty(); }, 10000));
        ASSERT_TRUE(bombearHasta([&] { return !perfil->subiendo(); }, 10000));
        // Copied and not held by reference, since the vector from pedidas() is a temporary that
        // dies with this statement.
        const Peticion subida = pedidas("POST", kFotoDelPerfil).front();
        EXPECT_EQ(subida.header("Content-Type"), caso.tipo);
        // The length equals the file's size, so the body is the bare file, with no form wrapping
        // around it.
        EXPECT_EQ(subida.header("Content-Length"), std::to_string(caso.bytes));
        EXPECT_EQ(qint64(subida.body.size()), caso.bytes);
        EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Foto actualizada"));
    }
    // Only the three picture types are offered.
    EXPECT_TRUE(
        selector.aperturas.back().nameFilters.join(u' ').contains(QStringLiteral("*.jpeg")));
    EXPECT_FALSE(
        selector.aperturas.back().nameFilters.join(u' ').contains(QStringLiteral("*.gif")));
}

// The upload answers with a whole profile whose texts differ from both the first read and the
// typed ones, so each value checked below can have only one source.
TEST_F(PerfilWhatsAppTest, APhotoAnswerLeavesWhatIsBeingTypedUntilSaved) {
    servidor.on("GET", kPerfil, respuestaDePerfil());
    servidor.on("GET", "/fotos/nueva.png",
                Respuesta{.body = pngDePerfil().toStdString(), .contentType = "image/png"});
    // What the server has after the upload, other texts included.
    const Json trasLaFoto = {
        {"lema", "Lema del servidor"},
        {"descripcion", "Descripción del servidor"},
        {"direccion", "Otra dirección"},
        {"webs", {"https://otra.ec", "https://mas.ec"}},
        {"rubro", "salud"},
        {"fotoUrl", "/fotos/nueva.png"},
        {"rubros",
         {{{"id", "salud"}, {"nombre", "Salud"}},
          {{"id", "belleza"}, {"nombre", "Belleza"}},
          {{"id", "educacion"}, {"nombre", "Educación"}}}},
        {"numero", {{"nombre", "Sonrisa Dental"}, {"numero", "+593 98 765 4321"}}}};
    // The delay holds the upload open long enough to see subiendo() and to tap the camera a second
    // time.
    servidor.on("POST", kFotoDelPerfil,
                Respuesta{.body = perfilDePrueba(trasLaFoto).dump(),
                          .delay = std::chrono::milliseconds(300)});
    servidor.on("PUT", kPerfil, respuestaDePerfil());
    std::unique_ptr<PerfilWhatsApp> perfil(abrir());

    editar(perfil.get());
    escribir(perfil.get(), "perfil-lema", QStringLiteral("Lema escrito"));
    escribir(perfil.get(), "perfil-descripcion", QStringLiteral("Descripcion escrita"));
    // The web site box is left as the first read filled it and only the second link is typed, so
    // the save at the end must join one of each.
    escribir(perfil.get(), "perfil-otro-enlace", QStringLiteral("https://escrito.ec"));
    auto* rubros = requerido<QComboBox>(perfil.get(), "perfil-rubro");
    rubros->setCurrentIndex(1);
    Q_EMIT rubros->activated(1);

    elegir(QStringLiteral("cara.png"), 1024);
    auto* camara = requerido<QAbstractButton>(perfil.get(), "perfil-whatsapp-camara");
    camara->click();
    ASSERT_TRUE(bombearHasta([&] { return perfil->subiendo(); }, 5000));
    camara->click();  // a tap while it uploads does nothing
    ASSERT_TRUE(bombearHasta([&] { return !perfil->subiendo(); }, 10000));
    // Counted after the upload ended, so a dialog opened late by the second tap would show here
    // too.
    EXPECT_EQ(selector.aperturas.size(), 1u);
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Foto actualizada"));

    // The photo, the name, the number and the categories come from the answer...
    EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-nombre"), QStringLiteral("Sonrisa Dental"));
    EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-numero"), QStringLiteral("+593 98 765 4321"));
    EXPECT_EQ(perfil->rubros().size(), 3u);
    // The box is filled again, from two categories to three, which is why the choice made earlier
    // is checked after it.
    EXPECT_EQ(rubros->count(), 3);
    // The answer brings only the photo's address; the picture comes with a request of its own and
    // may arrive after the upload is over.
    EXPECT_TRUE(bombearHasta([&] { return !perfil->foto().isNull(); }, 5000));
    // ...the typed texts and the chosen category stay.
    EXPECT_TRUE(perfil->editando());
    EXPECT_EQ(requerido<QLineEdit>(perfil.get(), "perfil-lema")->text(),
              QStringLiteral("Lema escrito"));
    EXPECT_EQ(requerido<QPlainTextEdit>(perfil.get(), "perfil-descripcion")->toPlainText(),
              QStringLiteral("Descripcion escrita"));
    // The address was never touched in this test, yet it keeps the first read's text: an open
    // editor holds back all its texts, not just the edited ones.
    EXPECT_EQ(requerido<QPlainTextEdit>(perfil.get(), "perfil-direccion")->toPlainText(),
              QStringLiteral("Av. Amazonas N24-18, Quito"));
    EXPECT_EQ(requerido<QLineEdit>(perfil.get(), "perfil-web")->text(),
              QStringLiteral("https://sonrisa.ec"));
    EXPECT_EQ(perfil->rubroElegido(), QStringLiteral("belleza"));
    EXPECT_EQ(rubros->currentText(), QStringLiteral("Belleza"));
    EXPECT_EQ(visto(perfil.get(), "perfil-whatsapp-lema"), QStringLiteral("Lema escrito"));

    // The kept texts must also be what is sent. Neither of the links in the upload's answer may
    // appear in "webs".
    requerido<QPushButton>(perfil.get(), "perfil-guardar")->click();
    ASSERT_TRUE(bombearHasta([&] { return !pedidas("PUT", kPerfil).empty(); }, 10000));
    const Json enviado = Json::parse(pedidas("PUT", kPerfil).front().body);
    EXPECT_EQ(enviado["lema"], "Lema escrito");
    EXPECT_EQ(enviado["descripcion"], "Descripcion escrita");
    EXPECT_EQ(enviado["webs"], (Json{"https://sonrisa.ec", "https://escrito.ec"}));
    EXPECT_EQ(enviado["rubro"], "belleza");
}

TEST_F(PerfilWhatsAppTest, ThePhotoIsFetchedWithoutTheTokenAndOnlyFromTheServerOrOverHttps) {
    FakeServer ajeno;
    // Both servers hold the same picture, so when the foreign one is not shown the reason is not a
    // missing file.
    for (FakeServer* s : {&servidor, &ajeno}) {
        s->on("GET", "/fotos/perfil.png",
              Respuesta{.body = pngDePerfil().toStdString(), .contentType = "image/png"});
    }
    // The other server listens at its own address, so this is another origin over plain http.
    const std::string otroOrigen = ajeno.baseUrl().toString().toStdString() + "/fotos/perfil.png";
    struct Caso {
        std::string fotoUrl;
        bool seMuestra;
    };
    // A bare path is resolved against the server. The "//" form takes its scheme from there but
    // names the foreign host, so it must be judged after resolving, not by its leading slash. The
    // file: address must not be opened from disk.
    const Caso casos[] = {
        {"/fotos/perfil.png", true},
        {servidor.baseUrl().toString().toStdString() + "/fotos/perfil.png", true},
        {otroOrigen, false},
        {"//" + ajeno.baseUrl().authority().toStdString() + "/fotos/perfil.png", false},
        {"file:///etc/hostname", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.fotoUrl);
        // Clears the photo requests of the earlier rounds, so the one counted below is this
        // card's.
        servidor.limpiar();
        servidor.on("GET", kPerfil, respuestaDePerfil({{"fotoUrl", caso.fotoUrl}}));
        std::unique_ptr<PerfilWhatsApp> perfil(abrir());
        if (caso.seMuestra) {
            ASSERT_TRUE(bombearHasta([&] { return !perfil->foto().isNull(); }, 5000));
            const std::vector<Peticion> fotos = pedidas("GET", "/fotos/perfil.png");
            ASSERT_EQ(fotos.size(), 1u);
            // SetUp saved a session, so there is a token that could have been sent; its absence
            // here says something about how the photo is fetched.
            EXPECT_FALSE(fotos[0].header("Authorization").has_value());
            EXPECT_FALSE(fotos[0].header("Cookie").has_value());
        } else {
            // There is no event to wait for when nothing should happen, so a condition that is
            // never met keeps events running for 300 ms, in which a wrong photo could still
            // arrive.
            bombearHasta([] { return false; }, 300);
            EXPECT_TRUE(perfil->foto().isNull());
        }
        // A photo is still there, so no warning.
        EXPECT_FALSE(requerido(perfil.get(), "perfil-whatsapp-aviso")->isVisible());
    }
    // Checked after all the rounds: the foreign server must not even have been asked, which a
    // photo merely not shown would not prove.
    EXPECT_TRUE(ajeno.peticiones().empty());
}

TEST_F(PerfilWhatsAppTest, ShotsOfTheCardAndItsEditorOverTheDemoData) {
    // Made before the card, so it gathers Qt's messages from its building and from both shots;
    // they are looked at in the last line.
    AvisosDeQt avisos;
    servidor.on("GET", "/fotos/perfil-demo.png",
                Respuesta{.body = pngDePerfil().toStdString(), .contentType = "image/png"});
    // The demo profile, with a photo the loopback server holds.
    ASSERT_GT(servirDatosDeMuestra(servidor, QStringLiteral(MARVESSA_DATOS_DEMO),
                                   [](const Json& datos) {
                                       Json cambiado = datos;
                                       // The callback is given the demo answers in turn and
                                       // changes just those whose "data" has "rubros", which marks
                                       // the profile. The others go back as they came.
                                       if (miembro(datos, "data").contains("rubros")) {
                                           cambiado["data"]["fotoUrl"] = "/fotos/perfil-demo.png";
                                       }
                                       return cambiado;
                                   }),
              0);
    std::unique_ptr<PerfilWhatsApp> perfil(abrir());
    ASSERT_TRUE(perfil->disponible());
    // The picture has to be in before the shots, or they would show the card without it.
    ASSERT_TRUE(bombearHasta([&] { return !perfil->foto().isNull(); }, 5000));
    EXPECT_GE(perfil->rubros().size(), 2u);
    // With a second link in the demo data, the editor's shot shows both link boxes filled.
    EXPECT_EQ(requerido<QLineEdit>(perfil.get(), "perfil-otro-enlace")->text().isEmpty(), false);

    struct Toma {
        const char* archivo;
        int ancho;
        bool editor;
    };
    // The plain card goes first, because the editor opened for the second shot is not closed
    // again.
    for (const Toma& toma :
         {Toma{"perfil-whatsapp.png", 760, false}, Toma{"perfil-whatsapp-editor.png", 400, true}}) {
        SCOPED_TRACE(toma.archivo);
        if (toma.editor) {
            editar(perfil.get());
        }
        // The text boxes measure their lines once they know their width.
        ventana->resize(toma.ancho, ventana->height());
        // Lets the layout settle at the new width before its height is asked for below.
        bombearHasta([] { return false; }, 100);
        // The height for this width covers texts that wrap, and the size hint is the floor for a
        // layout whose height does not depend on its width. The larger of the two keeps the card
        // from being squeezed.
        const int alto = std::max(ventana->layout()->totalHeightForWidth(toma.ancho),
                                  ventana->layout()->totalSizeHint().height());
        ventana->resize(toma.ancho, alto);
        bombearHasta([] { return false; }, 100);
        // On a failure the offending rows are printed, which names the place without opening the
        // picture.
        EXPECT_TRUE(filasSolapadas(perfil.get()).isEmpty())
            << filasSolapadas(perfil.get()).join(u'\n').toStdString();
        EXPECT_TRUE(filasVacias(perfil.get()).isEmpty())
            << filasVacias(perfil.get()).join(u' ').toStdString();
        en_pantalla::capturar(perfil.get(), toma.archivo);
    }
    EXPECT_EQ(avisos.con(QStringLiteral("QLayout")), QStringList());
}

}  // namespace
