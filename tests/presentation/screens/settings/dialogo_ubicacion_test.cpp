// The place dialog over the agenda's link reader on the loopback server: when "Añadir" is
// ready, the readings of a maps link and their failures, the map picker and the web map.
#include "presentation/screens/settings/dialogo_ubicacion.h"

#include "core/config/app_config.h"

#include "pantallas_del_menu.h"
#include "vistazo.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace std::chrono_literals;

constexpr const char* kDesdeEnlace = "/api/admin/agenda/sede/desde-enlace";

// A coroutine that ends without suspending. The point is taken by value, so it is copied into the
// coroutine's frame and does not depend on the caller's variable. Being a free function, it has no
// lambda captures that could die before the task does.
QCoro::Task<std::optional<PuntoEnElMapa>> puntoDelMapaDePrueba(std::optional<PuntoEnElMapa> p) {
    co_return p;
}

// abrir() starts the dialog as a task and finds its sheet; the tests then act on the sheet's
// widgets, and respuesta() gives what the dialog returned. The web side is the loopback server's
// answer to the link route, and the map side is the queue of points in `respuestasDelMapa`. Both
// must be set before the click that uses them.
class DialogoUbicacionTest : public ConPantallaDelMenu {
protected:
    void SetUp() override {
        ConPantallaDelMenu::SetUp();
        base = new QWidget;
        mostrar(base);
    }

    void TearDown() override {
        // A test may leave the dialog open. Rejecting it lets the waiting task come to its end
        // before the task is dropped and the window behind it goes. The pointer is null if the
        // dialog has already been destroyed.
        if (sheet) {
            sheet->reject();
        }
        tarea.reset();
        ConPantallaDelMenu::TearDown();
    }

    // The map picker answers these points in turn (none once they run out) and notes where it
    // was asked to start.
    MarcadorEnElMapa mapaDePrueba() {
        return [this](QWidget*, std::optional<PuntoEnElMapa> inicio) {
            // Noted before the answer is chosen, so the size of `inicios` tells how many times the
            // picker was opened, even when it returns nothing.
            inicios.push_back(inicio);
            std::optional<PuntoEnElMapa> punto;
            if (!respuestasDelMapa.empty()) {
                punto = respuestasDelMapa.front();
                respuestasDelMapa.pop_front();
            }
            return puntoDelMapaDePrueba(punto);
        };
    }

    void abrir(MarcadorEnElMapa marcar = {}, UrlLauncher* conLanzador = nullptr) {
        // A QCoro task begins to run when it is called, so the dialog can be looked for right
        // after. The task is kept in a member because the result is read from it later. By default
        // there is neither a picker nor a launcher.
        tarea = std::make_unique<QCoro::Task<std::optional<UbicacionElegida>>>(
            pedirUbicacion(base, servicios().leerEnlace, std::move(marcar), conLanzador));
        sheet = hoja("ubicacion");
        ASSERT_NE(sheet, nullptr);
    }

    // Moves the task out, so it serves once per abrir(). The dialog must have been accepted or
    // closed before, or the wait has nothing to end it.
    std::optional<UbicacionElegida> respuesta() { return esperar(std::move(*tarea)); }

    // The server reads a link as this answer.
    void leeraComo(const char* cuerpo, std::chrono::milliseconds espera = 0ms) {
        // A later call replaces the answer, so a test can change it between readings. With
        // `espera` the reading stays open long enough to look at the dialog meanwhile.
        e.server.on("POST", kDesdeEnlace, Respuesta{.body = cuerpo, .delay = espera});
    }

    // Types `enlace` and presses the reading button, then waits for the reading to end.
    void leer(const QString& enlace) {
        escribirEn(campoDelEnlace(), enlace);
        QTest::mouseClick(botonDeLeer(), Qt::LeftButton);
        // The button is disabled while a link is being read. With a blank link no reading starts,
        // so the wait is over at once.
        ASSERT_TRUE(waitFor([&] { return botonDeLeer()->isEnabled(); }));
    }

    QLineEdit* nombre() { return requerido<QLineEdit>(sheet, "ubicacion-nombre"); }
    QLineEdit* campoDelEnlace() { return requerido<QLineEdit>(sheet, "ubicacion-enlace"); }
    QToolButton* botonDeLeer() { return requerido<QToolButton>(sheet, "ubicacion-leer"); }
    QPushButton* anadir() { return requerido<QPushButton>(sheet, "ubicacion-anadir"); }
    QPushButton* mapa() { return requerido<QPushButton>(sheet, "ubicacion-mapa"); }
    // The error under the link field; empty while hidden.
    QString error() {
        auto* linea = requerido<QLabel>(sheet, "ubicacion-error");
        // The visibility is checked so that old text left in a hidden label does not count as an
        // error.
        return linea->isVisible() ? linea->text() : QString();
    }
    // The point's line; empty while hidden.
    QString coordenadas() {
        if (!requerido(sheet, "ubicacion-punto")->isVisible()) {
            return {};
        }
        return requerido<QLabel>(sheet, "ubicacion-coordenadas")->text();
    }

    QWidget* base = nullptr;
    std::unique_ptr<QCoro::Task<std::optional<UbicacionElegida>>> tarea;
    // Becomes null by itself when the dialog is destroyed, which the tests use to see that it has
    // gone.
    QPointer<AppSheet> sheet;
    std::deque<std::optional<PuntoEnElMapa>> respuestasDelMapa;
    // An empty entry means the picker was opened without a point to start from.
    std::vector<std::optional<PuntoEnElMapa>> inicios;
};

const QString kSinCoordenadas = QStringLiteral(
    "De ese enlace no salen coordenadas. En Maps, mantén pulsado el sitio y usa Compartir.");

TEST_F(DialogoUbicacionTest, AddIsReadyWithAPointAndANameThatIsNotBlank) {
    respuestasDelMapa = {PuntoEnElMapa{-0.18, -78.5}};
    abrir(mapaDePrueba());
    EXPECT_EQ(nombre()->text(), QStringLiteral("Cómo llegar"));
    EXPECT_EQ(mapa()->text(), QStringLiteral("Marcar en el mapa"));
    EXPECT_EQ(coordenadas(), QString());
    EXPECT_FALSE(anadir()->isEnabled());

    // The default name and a point are enough.
    QTest::mouseClick(mapa(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !coordenadas().isEmpty(); }));
    ASSERT_EQ(inicios.size(), 1u);
    EXPECT_EQ(inicios[0], std::nullopt);
    // The line shows six decimals, padded with zeros; the value kept behind it is not rounded.
    EXPECT_EQ(coordenadas(), QStringLiteral("-0.180000, -78.500000"));
    EXPECT_EQ(mapa()->text(), QStringLiteral("Corregir en el mapa"));
    EXPECT_TRUE(anadir()->isEnabled());

    // The point is already set, so here the name alone decides. Spaces do not count as a name.
    const struct {
        const char* nombre;
        bool listo;
    } casos[] = {{"", false}, {"   ", false}, {"  Oficina Norte  ", true}};
    for (const auto& caso : casos) {
        escribirEn(nombre(), q(caso.nombre));
        EXPECT_EQ(anadir()->isEnabled(), caso.listo) << '"' << caso.nombre << '"';
    }

    QTest::mouseClick(anadir(), Qt::LeftButton);
    // The name comes back without its outer spaces, and the coordinates as the picker gave them.
    EXPECT_EQ(respuesta(), (UbicacionElegida{QStringLiteral("Oficina Norte"), -0.18, -78.5}));
}

TEST_F(DialogoUbicacionTest, ALinkFillsThePointOrLeavesItWithTheReasonUnderTheField) {
    abrir();
    // Nothing to read in a blank field.
    leeraComo(R"({"data":{}})");
    for (const char* blanco : {"", "   "}) {
        leer(q(blanco));
    }
    EXPECT_EQ(pedidas("POST", kDesdeEnlace), 0u);
    EXPECT_EQ(error(), QString());

    // The server finds no point: the link stays for the user to mend.
    leer(QStringLiteral("  https://maps.app.goo.gl/abc  "));
    // The single request is that of the last link, sent without its outer spaces although the
    // field keeps them as typed.
    ASSERT_EQ(pedidas("POST", kDesdeEnlace), 1u);
    EXPECT_EQ(js(e.server.peticiones().back().body.c_str()),
              js(R"({"enlace":"https://maps.app.goo.gl/abc"})"));
    EXPECT_EQ(error(), kSinCoordenadas);
    EXPECT_EQ(campoDelEnlace()->text(), QStringLiteral("  https://maps.app.goo.gl/abc  "));
    EXPECT_EQ(coordenadas(), QString());

    // A point (a text number among them) empties the field and takes the error away.
    leeraComo(R"({"data":{"latitud":"-0.1806532","longitud":-78.4678382}})");
    leer(QStringLiteral("https://maps.app.goo.gl/xyz"));
    EXPECT_EQ(coordenadas(), QStringLiteral("-0.180653, -78.467838"));
    EXPECT_EQ(campoDelEnlace()->text(), QString());
    EXPECT_EQ(error(), QString());

    // No server: the reading fails, the point and the link stay. Enter reads as the button
    // does, and leaves the dialog open.
    e.server.bajar();
    escribirEn(campoDelEnlace(), QStringLiteral("https://maps.app.goo.gl/otro"));
    QTest::keyClick(campoDelEnlace(), Qt::Key_Return);
    // The error was empty after the last reading, so any text here belongs to this one. Its
    // wording differs from that of a link without coordinates.
    ASSERT_TRUE(waitFor([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), QStringLiteral("No se pudo leer el enlace."));
    EXPECT_EQ(coordenadas(), QStringLiteral("-0.180653, -78.467838"));
    EXPECT_EQ(campoDelEnlace()->text(), QStringLiteral("https://maps.app.goo.gl/otro"));
    EXPECT_TRUE(sheet && sheet->isVisible());
    EXPECT_TRUE(botonDeLeer()->isEnabled());
}

TEST_F(DialogoUbicacionTest, WhileALinkIsReadOnlyItsButtonWaits) {
    respuestasDelMapa = {PuntoEnElMapa{-2.19, -79.88}};
    abrir(mapaDePrueba());
    // A point is set first so that "Añadir" is ready before the reading starts; otherwise its
    // state during the reading would say nothing.
    QTest::mouseClick(mapa(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return anadir()->isEnabled(); }));
    leeraComo(R"({"data":{"latitud":-0.18,"longitud":-78.5}})", 400ms);
    escribirEn(campoDelEnlace(), QStringLiteral("https://maps.app.goo.gl/abc"));
    QTest::mouseClick(botonDeLeer(), Qt::LeftButton);

    // Checked right after the click, well inside the 400 ms the answer takes. A reading in
    // progress must not stop the user from adding the point already there or opening the map.
    EXPECT_FALSE(botonDeLeer()->isEnabled());
    EXPECT_TRUE(requerido<QProgressBar>(sheet, "ubicacion-leyendo")->isVisible());
    EXPECT_TRUE(anadir()->isEnabled());
    EXPECT_TRUE(mapa()->isEnabled());

    ASSERT_TRUE(waitFor([&] { return botonDeLeer()->isEnabled(); }));
    EXPECT_FALSE(requerido<QProgressBar>(sheet, "ubicacion-leyendo")->isVisible());
    // The point read replaces the one marked on the map, -2.19, -79.88.
    EXPECT_EQ(coordenadas(), QStringLiteral("-0.180000, -78.500000"));
}

TEST_F(DialogoUbicacionTest, TheMapStartsAtThePointAndClosingItChangesNothing) {
    // Three openings of the map: a point, a closing without a choice and another point.
    respuestasDelMapa = {PuntoEnElMapa{-0.18, -78.5}, std::nullopt, PuntoEnElMapa{-0.2, -78.49}};
    abrir(mapaDePrueba());
    QTest::mouseClick(mapa(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !coordenadas().isEmpty(); }));
    // A null latitude with no longitude counts as no coordinates. The error it leaves is what the
    // next two openings must keep and then clear.
    leeraComo(R"({"data":{"latitud":null}})");
    leer(QStringLiteral("https://maps.app.goo.gl/abc"));
    ASSERT_EQ(error(), kSinCoordenadas);

    // Closed without a choice: the point and the error stay.
    QTest::mouseClick(mapa(), Qt::LeftButton);
    // Closing the map changes nothing visible, so the wait is on the number of openings.
    ASSERT_TRUE(waitFor([&] { return inicios.size() == 2; }));
    EXPECT_EQ(inicios[1], (PuntoEnElMapa{-0.18, -78.5}));
    EXPECT_EQ(coordenadas(), QStringLiteral("-0.180000, -78.500000"));
    EXPECT_EQ(error(), kSinCoordenadas);

    // A point chosen on the map replaces the one before and takes the error away.
    QTest::mouseClick(mapa(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return inicios.size() == 3; }));
    EXPECT_EQ(coordenadas(), QStringLiteral("-0.200000, -78.490000"));
    EXPECT_EQ(error(), QString());
}

TEST_F(DialogoUbicacionTest, WithoutAMapPickerTheMapButtonLeavesThePointAlone) {
    abrir();
    QTest::mouseClick(mapa(), Qt::LeftButton);
    // There is no change to wait for, so the event loop gets a moment in which a wrong one could
    // show.
    QTest::qWait(20);
    EXPECT_EQ(coordenadas(), QString());
    EXPECT_EQ(mapa()->text(), QStringLiteral("Marcar en el mapa"));
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(DialogoUbicacionTest, VerOpensTheWebMapAtTheShortestFormOfEachCoordinate) {
    // The link carries the fewest digits that give back the same double, not the six decimals of
    // the dialog: 0.1 + 0.2 is written 0.30000000000000004, and 10 has no decimal part.
    const struct {
        double latitud;
        double longitud;
        const char* q;
    } casos[] = {{-0.18, -78.5, "-0.18,-78.5"},
                 {-0.1806532, -78.4678382, "-0.1806532,-78.4678382"},
                 {0.1 + 0.2, 10, "0.30000000000000004,10"}};
    for (const auto& caso : casos) {
        const QUrl url = enlaceAlMapa(caso.latitud, caso.longitud);
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("q")), q(caso.q)) << caso.q;
        // Without its query the link must be exactly the configured map address.
        EXPECT_EQ(url.adjusted(QUrl::RemoveQuery), QUrl(QString::fromUtf8(AppConfig::kMapaWeb)));
    }

    lanzador.conPrograma = {QStringLiteral("https")};
    respuestasDelMapa = {PuntoEnElMapa{-0.18, -78.5}};
    abrir(mapaDePrueba(), &lanzador);
    QTest::mouseClick(mapa(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !coordenadas().isEmpty(); }));
    QTest::mouseClick(requerido<QPushButton>(sheet, "ubicacion-ver"), Qt::LeftButton);
    ASSERT_EQ(lanzador.abiertos.size(), 1u);
    // The link uses the kept value, "-0.18", and not the text on screen, "-0.180000".
    EXPECT_EQ(QUrlQuery(QUrl(lanzador.abiertos[0])).queryItemValue(QStringLiteral("q")),
              QStringLiteral("-0.18,-78.5"));
    EXPECT_EQ(coordenadas(), QStringLiteral("-0.180000, -78.500000"));
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(DialogoUbicacionTest, CancellingOrClosingDuringAReadingGivesNothing) {
    abrir();
    QTest::mouseClick(requerido<QPushButton>(sheet, "ubicacion-cancelar"), Qt::LeftButton);
    EXPECT_EQ(respuesta(), std::nullopt);

    // The answer of a reading arrives once the dialog has gone.
    leeraComo(R"({"data":{"latitud":-0.18,"longitud":-78.5}})", 300ms);
    abrir();
    escribirEn(campoDelEnlace(), QStringLiteral("https://maps.app.goo.gl/abc"));
    QTest::mouseClick(botonDeLeer(), Qt::LeftButton);
    // Closes the dialog while the answer is still 300 ms away, so the reading outlives the window
    // that asked for it.
    sheet->reject();
    EXPECT_EQ(respuesta(), std::nullopt);
    // Longer than the server's delay, so the late answer arrives within the test. It must find no
    // dialog to fill in; the request count shows that the reading had really started.
    QTest::qWait(500);
    EXPECT_EQ(pedidas("POST", kDesdeEnlace), 1u);
    EXPECT_FALSE(sheet);
}

TEST_F(DialogoUbicacionTest, Screenshot) {
    respuestasDelMapa = {PuntoEnElMapa{-0.1806532, -78.4678382}};
    // Without coordinates in the answer, the link and its error stay visible together with the
    // point from the map, so the picture has all those rows at once.
    leeraComo(R"({"data":{}})");
    abrir(mapaDePrueba());
    escribirEn(nombre(), QStringLiteral("Consultorio La Carolina"));
    QTest::mouseClick(mapa(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !coordenadas().isEmpty(); }));
    leer(QStringLiteral("https://maps.app.goo.gl/sin-punto"));
    // Gives the layout time to settle before the rows are measured and the picture is taken.
    QTest::qWait(50);
    // Comparing with an empty list makes a failure print what the helper returned.
    EXPECT_EQ(filasSolapadas(sheet), QStringList());
    EXPECT_EQ(filasVacias(sheet), QStringList());
    captura(ventana.get(), "dialogo-ubicacion.png");

    // At 420 pixels wide the dialog is expected as a bottom sheet, and its rows must still not
    // overlap in the narrower space.
    ventana->resize(420, 800);
    QTest::qWait(50);
    EXPECT_TRUE(sheet->isBottomSheet());
    EXPECT_EQ(filasSolapadas(sheet), QStringList());
    captura(ventana.get(), "dialogo-ubicacion-estrecho.png");
}

}  // namespace
