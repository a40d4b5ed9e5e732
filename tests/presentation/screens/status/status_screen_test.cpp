// The statuses page against the loopback server and the user's encrypted store: how a status
// and a reminder are worded, the thumbnails of the API's own origin, who may change what, the
// refresh on the clock while the application is resumed, the writes and their failures, the
// form from the page, and the demo server's sample.
#include "presentation/screens/status/status_screen.h"

#include "core/theme/app_theme.h"
#include "presentation/providers/status_provider.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/miniatura.h"
#include "presentation/widgets/pildora_tenida.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "imagen_de_prueba.h"
#include "vistazo.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// A std::string, so a status's or a reminder's path can be made by adding to it.
const std::string kRutaDelTablero = "/api/admin/status";

class StatusScreenTest : public ConSesion<MemorySecureStorage> {
protected:
    // The address of another server is only passed on to the base; left empty, the base gets an
    // empty URL. The theme is applied here, before SetUp builds a window.
    explicit StatusScreenTest(QUrl otroServidor = QUrl())
        : ConSesion<MemorySecureStorage>(std::move(otroServidor)) {
        AppTheme::light().apply(*qApp);
    }

    // Signs in first, then registers the answers, and creates the window last. The board is built
    // once at this point, so its reminder's due time is fixed against the clock as it stands now.
    void SetUp() override {
        entrarComo("owner");
        e.server.on("GET", kRutaDelTablero, Respuesta{.body = tablero().dump()});
        e.server.on("GET", "/archivos/promo.png",
                    Respuesta{.body = pngDePrueba(QSize(8, 8), Qt::darkGreen).toStdString(),
                              .contentType = "image/png"});
        abrirVentana(QSize(1280, 900));
    }

    // The order matters: the window takes the page with it, so nothing on screen is listening when
    // the holder is disposed, and the holder is done with the server before that goes down.
    void TearDown() override {
        ventana.reset();
        estados.dispose();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // Can be called again for another size: the old window is replaced and `ciclo` is set to a new
    // object, so pointers into the earlier window must not be kept.
    void abrirVentana(QSize tamano) {
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        ciclo = new AppLifecycle(ventana.get(), ventana.get());
        showWidget(ventana.get(), tamano);
        // Set by hand, so the page counts as resumed whatever focus the test window really has;
        // the clock refreshes it only in that state.
        ciclo->setApplicationState(Qt::ApplicationActive);
    }

    // Registers a login for a new address with the given role and signs in with it. It can be
    // called over an open session, as the tests that go through several roles do.
    void entrarComo(const std::string& rol) {
        const QString email = correo();
        aceptarLogin(email, "u-" + rol, rol);
        ASSERT_TRUE(entrar(email));
    }

    // A weekly status on three targets, a paused daily video, a paused one-time status already
    // published with its media on another host, and a reminder of the first due 59 minutes ago.
    Json tablero() const {
        // Measured from the test's clock and not the real one, so it stays 59 minutes until a test
        // advances that clock.
        const QString dueAt = e.reloj.ahora().addSecs(-59 * 60).toString(Qt::ISODate);
        // Each status covers one case: st-1 is active with a picture on the API's origin, st-2 is
        // paused and a video, and st-3 has run once. The address of st-3 starts with two slashes,
        // which names another host and not a path on this one.
        return Json{{"data",
                     {{{"id", "st-1"},
                       {"title", "Promo de los lunes"},
                       {"caption", "Hola"},
                       {"url", "/archivos/promo.png"},
                       {"targets", {"whatsapp", "instagram", "tiktok"}},
                       {"frequency", "weekly"},
                       {"schedule", "Cada lunes a las 09:05"}},
                      {{"id", "st-2"},
                       {"title", "Consejo del día"},
                       {"url", "/archivos/consejo.mp4"},
                       {"isVideo", true},
                       {"targets", {"facebook"}},
                       {"frequency", "daily"},
                       {"isActive", false},
                       {"schedule", "Todos los días a las 07:30"}},
                      {{"id", "st-3"},
                       {"title", "Desayuno"},
                       {"url", "//otro.example/desayuno.png"},
                       {"targets", {"whatsapp"}},
                       {"frequency", "once"},
                       {"isActive", false},
                       {"schedule", "Una vez"},
                       {"lastRunAt", "2026-03-04T09:30:00Z"}}}},
                    {"meta",
                     {{"pending",
                       {{{"id", "r1"},
                         {"postId", "st-1"},
                         {"title", "Promo de los lunes"},
                         {"dueAt", dueAt.toStdString()},
                         {"url", "/archivos/promo.png"}}}}}}};
    }

    // Builds the page as a child of the window and adds it to the layout. The window owns it, but
    // a test may delete it sooner to make room for another.
    StatusScreen* abrir() {
        auto* p =
            new StatusScreen(StatusScreen::Servicios{.auth = auth,
                                                     .estados = estados,
                                                     .reloj = e.reloj,
                                                     .apiBaseUrl = e.server.baseUrl().toString(),
                                                     .ciclo = ciclo},
                             ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        pantalla = p;
        return p;
    }

    // Opens the page over a loaded board and waits for its first refresh.
    StatusScreen* abrirListo() {
        // The board is loaded before the page exists, so the page starts with content and its own
        // first refresh is a separate read.
        esperar(estados.load());
        // Counted after that load, so exactly one more read is the page's first refresh; a second
        // one would make the wait below fail.
        const std::size_t antes = lecturas();
        StatusScreen* p = abrir();
        EXPECT_TRUE(hasta([&] { return lecturas() == antes + 1 && !p->refrescando(); }));
        EXPECT_TRUE(hasta([&] { return estados.state() == LoadState::ready; }));
        // Widgets given to deleteLater() are still found by name until this event is handled, so
        // it is delivered now, before a test looks anything up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return p;
    }

    // Counts the reads of the board that reached the server, which is how the tests tell a refresh
    // from none.
    std::size_t lecturas() const { return en_pantalla::pedidasA(e.server, "GET", kRutaDelTablero); }

    // Searches the whole window and not just the page, and gives null when there is no such
    // widget; tests use that to prove absence.
    template <class T = QWidget>
    T* en(const QString& clave) const {
        return findByName<T>(ventana.get(), clave);
    }

    // A missing label gives a marker text instead of a null access, so the comparison fails with
    // something readable.
    QString texto(const char* clave) const {
        auto* l = en<QLabel>(QString::fromLatin1(clave));
        return l ? l->text() : QStringLiteral("(no está)");
    }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }

    // Pins the time zone, so a time the server sends in UTC, such as 09:30Z, reads as 09:30 on any
    // machine.
    ZonaDelEquipo zona{"UTC"};
    StatusRemoteDataSource fuente{e.api};
    StatusProvider estados{fuente};
    std::unique_ptr<QWidget> ventana;
    // Belongs to the current window and is renewed by abrirVentana(); tests use it to hide and
    // resume the application.
    AppLifecycle* ciclo = nullptr;
    StatusScreen* pantalla = nullptr;
};

TEST_F(StatusScreenTest, TheTimeSinceDueAndTheWayAStatusShows) {
    const QDateTime ahora = e.reloj.ahora();
    // The pairs sit on the edges of each unit, which rounds down: 59 minutes stay minutes and 60
    // become 1 h, 23 h 59 min is still 23 h, and 49 hours are 2 days.
    for (const auto& [minutos, esperado] :
         std::vector<std::pair<int, const char*>>{{0, "hace 0 min"},
                                                  {59, "hace 59 min"},
                                                  {60, "hace 1 h"},
                                                  {23 * 60 + 59, "hace 23 h"},
                                                  {24 * 60, "hace 1 días"},
                                                  {49 * 60, "hace 2 días"}}) {
        EXPECT_EQ(StatusScreen::cuando(ahora.addSecs(-60 * minutos), ahora),
                  QString::fromUtf8(esperado))
            << minutos;
    }

    // Active by default, since nothing here sets it. The other statuses are copies that change a
    // field or two from the one before, so each expected difference comes from those fields.
    StatusPost activo{.title = QStringLiteral("A"), .schedule = QStringLiteral("Cada día")};
    StatusPost pausado = activo;
    pausado.isActive = false;
    pausado.frequency = QStringLiteral("daily");
    StatusPost publicado = pausado;
    publicado.frequency = QStringLiteral("once");
    publicado.lastRunAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30));
    StatusPost unaVezSinPublicar = publicado;
    // Without a last run, an inactive one-time status reads as paused and not as published.
    unaVezSinPublicar.lastRunAt.reset();
    StatusPost diarioConFecha = publicado;
    // The reverse case: a last run does not make a paused daily status published, because it takes
    // the "once" frequency as well.
    diarioConFecha.frequency = QStringLiteral("daily");
    using A = StatusScreen::Aspecto;
    // The words for a published status replace its schedule in the second line. The expected
    // values below give, in order, whether it is faded, that line, and the title.
    const QString cuandoFue = QStringLiteral("Se publicó el 4 de marzo a las 09:30");
    for (const auto& [post, aspecto] : std::vector<std::pair<StatusPost, A>>{
             {activo, A{false, QStringLiteral("Cada día"), QStringLiteral("A")}},
             {pausado, A{true, QStringLiteral("Cada día"), QStringLiteral("A (pausado)")}},
             {publicado, A{false, cuandoFue, QStringLiteral("A (publicado)")}},
             {unaVezSinPublicar,
              A{true, QStringLiteral("Cada día"), QStringLiteral("A (pausado)")}},
             {diarioConFecha,
              A{true, QStringLiteral("Cada día"), QStringLiteral("A (pausado)")}}}) {
        const A visto = StatusScreen::comoSeMuestra(post);
        EXPECT_EQ(visto, aspecto) << visto.titulo.toStdString() << " | "
                                  << visto.subtitulo.toStdString();
    }
}

TEST_F(StatusScreenTest, TheBoardShowsItsRemindersCardsTargetsAndOwnOriginThumbnails) {
    abrirListo();
    // The time is counted to the test's clock, which has not moved since the board was built, so
    // it is exactly 59 minutes.
    EXPECT_EQ(texto("estado-pendiente-r1-cuando"), QStringLiteral("Tocaba hace 59 min"));
    EXPECT_EQ(texto("estado-st-1-titulo"), QStringLiteral("Promo de los lunes"));
    EXPECT_EQ(texto("estado-st-1-subtitulo"), QStringLiteral("Cada lunes a las 09:05"));
    EXPECT_EQ(texto("estado-st-2-titulo"), QStringLiteral("Consejo del día (pausado)"));
    EXPECT_EQ(texto("estado-st-3-titulo"), QStringLiteral("Desayuno (publicado)"));
    EXPECT_EQ(texto("estado-st-3-subtitulo"),
              QStringLiteral("Se publicó el 4 de marzo a las 09:30"));
    // Only the paused daily status is faded.
    for (const auto& [id, atenuado] : std::vector<std::pair<const char*, bool>>{
             {"st-1", false}, {"st-2", true}, {"st-3", false}}) {
        // Fading is done with an opacity effect on the row, so a row with no such effect is at
        // full strength.
        QWidget* fila = en(QStringLiteral("estado-") + QLatin1String(id) + QStringLiteral("-fila"));
        ASSERT_NE(fila, nullptr) << id;
        EXPECT_EQ(qobject_cast<QGraphicsOpacityEffect*>(fila->graphicsEffect()) != nullptr,
                  atenuado)
            << id;
    }

    // The same help serves every target except WhatsApp, which is published by hand after a
    // reminder.
    const QString automatica = QStringLiteral(
        "Velarix la publica sola, a la hora programada. Hace falta la cuenta conectada en "
        "Canales.");
    // "tiktok" has no label of its own on this page and shows its key, unlike in the form, where
    // the chip reads "TikTok".
    for (const auto& [clave, etiqueta, ayuda] :
         std::vector<std::tuple<const char*, const char*, QString>>{
             {"estado-st-1-destino-whatsapp", "WhatsApp",
              QStringLiteral("Meta no deja publicar estados de WhatsApp por API: llegará un aviso "
                             "para subirlo a mano.")},
             {"estado-st-1-destino-instagram", "Instagram", automatica},
             {"estado-st-1-destino-tiktok", "tiktok", automatica},
             {"estado-st-2-destino-facebook", "Facebook", automatica}}) {
        auto* chip = en<PildoraTenida>(QString::fromLatin1(clave));
        ASSERT_NE(chip, nullptr) << clave;
        EXPECT_EQ(chip->etiqueta(), QString::fromUtf8(etiqueta));
        // The tooltip is rich text, so it is reduced to plain text and the check does not depend
        // on its markup.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(chip->toolTip()).toPlainText(), ayuda) << clave;
    }

    // The picture of the API's origin is read once for both of its views, without the token;
    // the video and the other host's picture are never asked for and show their glyphs.
    auto* deLaPromo = en<Miniatura>(QStringLiteral("estado-st-1-miniatura"));
    auto* delAviso = en<Miniatura>(QStringLiteral("estado-pendiente-r1-miniatura"));
    // Waits for both views, so the requests are counted once all the loading that matters here has
    // ended.
    ASSERT_TRUE(hasta([&] { return deLaPromo->conImagen() && delAviso->conImagen(); }));
    const std::vector<Peticion> pedidas = e.server.peticiones();
    std::vector<std::string> archivos;
    for (const Peticion& p : pedidas) {
        // Looking for the prefix at position 0 is a starts-with test; it leaves out the API's own
        // calls, which do carry the token.
        if (p.path.rfind("/archivos/", 0) == 0) {
            archivos.push_back(p.path);
            EXPECT_FALSE(p.header("Authorization")) << p.path;
        }
    }
    // One entry for two views of the same address means the second view reused the first one's
    // read. A request for the video would also show up here.
    EXPECT_EQ(archivos, std::vector<std::string>{"/archivos/promo.png"});
    for (const auto& [clave, glifo] :
         std::vector<std::pair<const char*, Icono>>{{"estado-st-2-miniatura", Icono::pelicula},
                                                    {"estado-st-3-miniatura", Icono::imagen}}) {
        auto* m = en<Miniatura>(QString::fromLatin1(clave));
        ASSERT_NE(m, nullptr) << clave;
        EXPECT_FALSE(m->conImagen()) << clave;
        // A video falls back to the film glyph and a picture to the image one, so the kind can
        // still be told without a thumbnail.
        EXPECT_EQ(m->siNoHay(), glifo) << clave;
    }

    // An empty board: the introduction, the "Programados" row and the empty line.
    e.server.on("GET", kRutaDelTablero, Respuesta{.body = R"({"data":[]})"});
    esperar(estados.load(false));
    // The cards and reminders just replaced must really be gone, or the null check on the
    // reminders could still find the old section.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(texto("estados-vacio"), QStringLiteral("Todavía no hay estados programados."));
    EXPECT_EQ(en(QStringLiteral("estados-pendientes")), nullptr);
    EXPECT_NE(en(QStringLiteral("estados-aviso")), nullptr);
}

TEST_F(StatusScreenTest, OnlyOwnersAndAdministratorsChangeStatuses) {
    struct Caso {
        const char* rol;
        bool puede;
    };
    for (const Caso& caso : std::vector<Caso>{
             {"owner", true}, {"admin", true}, {"agent", false}, {"supervisor", false}}) {
        SCOPED_TRACE(caso.rol);
        entrarComo(caso.rol);
        StatusScreen* p = abrirListo();
        // Without permission the button for a new status is not there at all, while the controls
        // on the cards below stay in place but disabled.
        EXPECT_EQ(en(QStringLiteral("estados-nuevo")) != nullptr, caso.puede);
        for (const char* clave :
             {"estado-pendiente-r1-hecho", "estado-st-1-editar", "estado-st-1-eliminar"}) {
            auto* control = en(QString::fromLatin1(clave));
            ASSERT_NE(control, nullptr) << clave;
            EXPECT_EQ(control->isEnabled(), caso.puede) << clave;
        }
        // Removed before the next role signs in; two pages in one window would have widgets with
        // the same names, and a lookup could return the wrong one.
        delete p;
    }

    // On a phone-wide window the floating button takes the row's place.
    entrarComo("owner");
    ventana->resize(600, 800);
    StatusScreen* p = abrirListo();
    // The layout follows the resize on a later turn, so the row's button is waited out before the
    // floating one is checked.
    ASSERT_TRUE(hasta([&] { return en(QStringLiteral("estados-nuevo")) == nullptr; }));
    auto* flotante = en(QStringLiteral("estados-nuevo-flotante"));
    ASSERT_NE(flotante, nullptr);
    EXPECT_TRUE(flotante->isVisible());
    delete p;
}

TEST_F(StatusScreenTest, TheClockRefreshesOnlyWhileResumedAndNeverStacksItsRefreshes) {
    StatusScreen* p = abrirListo();
    std::size_t antes = lecturas();

    ciclo->setApplicationState(Qt::ApplicationHidden);
    // Three periods pass while hidden. A refresh that ignored the state would show as an extra
    // read in the 100 ms that follow.
    e.reloj.advance(StatusScreen::kCadaCuanto * 3);
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(lecturas(), antes);
    // Coming back reads nothing by itself; the next tick does.
    ciclo->setApplicationState(Qt::ApplicationActive);
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(lecturas(), antes);
    e.reloj.advance(StatusScreen::kCadaCuanto);
    // Waits for the refresh to end as well as for its request, because a tick that comes during a
    // refresh is dropped.
    ASSERT_TRUE(hasta([&] { return lecturas() == antes + 1 && !p->refrescando(); }));

    // A slow answer: the ticks while it runs start nothing.
    antes = lecturas();
    // Replaces the board's answer with one that takes a second and a half, so the refresh is still
    // running when the next ticks arrive.
    e.server.on("GET", kRutaDelTablero, Respuesta{.body = tablero().dump(), .delay = 1500ms});
    e.reloj.advance(StatusScreen::kCadaCuanto);
    // The request has arrived but its answer is still held back, which is the state the next two
    // ticks have to meet.
    ASSERT_TRUE(hasta([&] { return lecturas() == antes + 1; }));
    EXPECT_TRUE(p->refrescando());
    e.reloj.advance(StatusScreen::kCadaCuanto * 2);
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(lecturas(), antes + 1);
    ASSERT_TRUE(hasta([&] { return !p->refrescando(); }));

    // A failed refresh shows the error view; the next good tick brings the list back.
    e.server.on("GET", kRutaDelTablero,
                Respuesta{.status = 404, .body = R"({"message":"No encontramos los estados."})"});
    // One tick is enough to replace a board that was already loaded with the error view.
    e.reloj.advance(StatusScreen::kCadaCuanto);
    auto* error = esperarVisible<ErrorState>(ventana.get(), "estados-error");
    ASSERT_NE(error, nullptr);
    // The error can be on screen before the refresh has finished. Without this wait the next tick
    // could be skipped, and no later one would come, since the clock moves only by hand.
    ASSERT_TRUE(hasta([&] { return !p->refrescando(); }));
    e.server.on("GET", kRutaDelTablero, Respuesta{.body = tablero().dump()});
    e.reloj.advance(StatusScreen::kCadaCuanto);
    EXPECT_NE(esperarVisible(ventana.get(), "estado-st-1"), nullptr);
}

TEST_F(StatusScreenTest, RefusedWritesShowTheServersMessageAndAConfirmedDeleteIsSent) {
    abrirListo();
    const std::string borrar = kRutaDelTablero + "/st-1";
    const std::string hecho = kRutaDelTablero + "/reminders/r1/done";
    e.server.on("DELETE", borrar,
                Respuesta{.status = 422, .body = R"({"message":"No se pudo quitar."})"});
    e.server.on("POST", hecho, Respuesta{.status = 422, .body = R"({"message":"Ya no está."})"});

    // Cancelled, nothing goes.
    en<QToolButton>(QStringLiteral("estado-st-1-eliminar"))->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "estado-eliminar");
    ASSERT_NE(pregunta, nullptr);
    // The texts of all labels are gathered, so the check does not depend on how the question is
    // laid out.
    QStringList textos;
    for (QLabel* l : pregunta->findChildren<QLabel*>()) {
        textos << l->text();
    }
    EXPECT_TRUE(textos.contains(QStringLiteral("Eliminar estado")));
    EXPECT_TRUE(textos.contains(QStringLiteral(
        "Se quitará \"Promo de los lunes\" y su archivo. Los avisos pendientes de este estado "
        "también desaparecen.")))
        << textos.join('|').toStdString();
    requerido<QPushButton>(pregunta, "estado-eliminar-no")->click();
    ASSERT_TRUE(hasta([&] { return !pregunta->isVisible(); }));
    // The closed question is removed for good, so that the next search by the same name finds the
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives the page time to act on the answer; a DELETE sent by mistake would be counted below.
    bombearHasta([] { return false; }, 50);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", borrar), 0u);

    en<QToolButton>(QStringLiteral("estado-st-1-eliminar"))->click();
    pregunta = en_pantalla::hojaEn(ventana.get(), "estado-eliminar");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "estado-eliminar-si")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("No se pudo quitar."); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", borrar), 1u);
    // The server refused, so the card must still be on the page.
    EXPECT_NE(en(QStringLiteral("estado-st-1")), nullptr);

    // The page has to be done with the delete first: click() does nothing on a disabled button, so
    // the reminder's button is also waited for below.
    ASSERT_TRUE(hasta([&] { return !estados.guardando(); }));
    auto* yaLoSubi = en<QPushButton>(QStringLiteral("estado-pendiente-r1-hecho"));
    ASSERT_TRUE(hasta([&] { return yaLoSubi->isEnabled(); }));
    yaLoSubi->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Ya no está."); }));
    // The reminder was refused with its own message, and the request went out once, without a
    // retry.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", hecho), 1u);
}

TEST_F(StatusScreenTest, OfflineTheDoneReminderLeavesThePageAtOnce) {
    abrirListo();
    // Goes down after the board is loaded, so the page has its content and only the write meets
    // the missing network.
    e.server.bajar();
    auto* yaLoSubi = en<QPushButton>(QStringLiteral("estado-pendiente-r1-hecho"));
    ASSERT_NE(yaLoSubi, nullptr);
    yaLoSubi->click();
    ASSERT_TRUE(hasta([&] { return en(QStringLiteral("estado-pendiente-r1")) == nullptr; }));
    // No message at all: unlike an upload from the form, which reports that there is no
    // connection, this write succeeds in the page's eyes.
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
    // Losing the network must not turn the page into its error view; the statuses already loaded
    // stay.
    EXPECT_EQ(estados.state(), LoadState::ready);
    EXPECT_NE(en(QStringLiteral("estado-st-1")), nullptr);
}

TEST_F(StatusScreenTest, TheFormOpensForANewStatusAndASavedEditIsConfirmed) {
    abrirListo();
    en<QPushButton>(QStringLiteral("estados-nuevo"))->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-estado");
    ASSERT_NE(hoja, nullptr);
    requerido<QPushButton>(hoja, "estado-form-cancelar")->click();
    ASSERT_TRUE(hasta([&] { return !hoja->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bombearHasta([] { return false; }, 50);
    // A cancelled form gives no confirmation; the snack further down belongs to a real save.
    EXPECT_TRUE(snack().isEmpty());

    // An empty object is enough of an answer for an edit; the page does not need the status back
    // in order to confirm it.
    e.server.on("PUT", kRutaDelTablero + "/st-1", Respuesta{.body = "{}"});
    en<QToolButton>(QStringLiteral("estado-st-1-editar"))->click();
    hoja = en_pantalla::hojaEn(ventana.get(), "hoja-estado");
    ASSERT_NE(hoja, nullptr);
    // Saved with nothing changed: the form is filled from st-1, and those values pass its checks
    // as they are.
    requerido<QPushButton>(hoja, "estado-form-guardar")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Programación actualizada"); }))
        << snack().toStdString();
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", kRutaDelTablero + "/st-1"), 1u);
}

// The demo server's sample statuses and their pictures, served by the loopback server, as an
// owner and as an agent sees them.
class StatusScreenMuestraTest : public StatusScreenTest {
protected:
    // The parent's SetUp is not called, so there is no session yet and the small board is not
    // served; the test signs in itself for each role.
    void SetUp() override {
        e.reloj.setNow(QDateTime::currentDateTimeUtc());
        ASSERT_GT(servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO)), 0);
        for (const char* nombre : {"estados/promo-lunes.jpg", "estados/desayunos.png"}) {
            // The macro is joined to the text beside it when compiling, so it has to expand to a
            // string literal.
            QFile archivo(QStringLiteral(MARVESSA_DATOS_DEMO "/archivos/") +
                          QString::fromLatin1(nombre));
            ASSERT_TRUE(archivo.open(QIODevice::ReadOnly)) << nombre;
            // Each picture is served under the same relative path that it has in the sample's
            // folder.
            e.server.on("GET", std::string("/archivos/") + nombre,
                        Respuesta{.body = archivo.readAll().toStdString(), .contentType = ""});
        }
        abrirVentana(QSize(1280, 960));
    }
};

TEST_F(StatusScreenMuestraTest, Screenshots) {
    for (const auto& [rol, captura] : std::vector<std::pair<const char*, const char*>>{
             {"owner", "estados.png"}, {"agent", "estados-agente.png"}}) {
        SCOPED_TRACE(rol);
        // The owner's round leaves the window at phone width, so the size is restored before the
        // next role's page opens.
        ventana->resize(1280, 960);
        entrarComo(rol);
        StatusScreen* p = abrirListo();
        ASSERT_EQ(estados.pending().size(), 2u);
        ASSERT_TRUE(hasta([&] {
            // Looked up again on every turn, because the page may rebuild its cards while it
            // waits; null just means not yet.
            auto* m = en<Miniatura>(QStringLiteral("estado-st-1-miniatura"));
            return m && m->conImagen();
        }));
        bombearHasta([] { return false; }, 200);
        en_pantalla::capturar(ventana.get(), captura);
        EXPECT_TRUE(filasSolapadas(p).isEmpty()) << filasSolapadas(p).join(u',').toStdString();
        EXPECT_TRUE(filasVacias(p).isEmpty()) << filasVacias(p).join(u',').toStdString();
        // Taken only for a role that may change statuses, so the agent's round does not overwrite
        // the phone capture with its own.
        if (p->puedeCambiar()) {
            ventana->resize(600, 1250);
            bombearHasta([] { return false; }, 200);
            en_pantalla::capturar(ventana.get(), "estados-movil.png");
            EXPECT_TRUE(filasSolapadas(p).isEmpty()) << filasSolapadas(p).join(u',').toStdString();
        }
        // Leaves the window empty for the next role, whose widgets have the same names.
        delete p;
    }
}

}  // namespace
