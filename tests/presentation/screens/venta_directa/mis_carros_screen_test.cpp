// The fleet screen against the loopback server and its tile log, on a clock moved by hand: the
// camera, the loads that overtake each other, the link, unlink, day and directions flows, and
// the shots over the demo's fleet.
#include "presentation/screens/flotas/mis_carros_screen.h"

#include "data/datasources/flotas_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/mercator.h"
#include "presentation/widgets/texto_recortado.h"

#include "en_pantalla.h"
#include "lanzador_de_prueba.h"
#include "pantalla_con_sesion.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// Opens the fleet screen in a window and checks what it shows and which requests it sends. Small
// builders make the JSON of cars and routes, the fixture registers it on the loopback server, and
// opening the screen starts the first load. After that a test moves the clock by hand to get a
// reload, clicks widgets found by name and pumps the event loop until an answer has arrived. An
// answer has to be registered before the step that asks for it. The fixture shares the server,
// clock, window, launcher and screen among the helpers, and the demo fixture at the end takes its
// tiles from another server.
constexpr const char* kRadiosDePrueba = "/api/admin/flotas/radios";

// 9 March 2026, 12:00 on the test's clock.
QDateTime mediodiaDeFlota() {
    return QDateTime(QDate(2026, 3, 9), QTime(12, 0));
}

// Counts back from the fixed noon and not from the real clock, so the values are the same on any
// run: msAntes(10s) is noon less 10,000 ms.
qint64 msAntes(std::chrono::seconds antes) {
    return mediodiaDeFlota().toMSecsSinceEpoch() - std::chrono::milliseconds(antes).count();
}

// A null bajaAt is what makes the car a linked one. The last contact goes out as UTC text in ISO
// form while the point's t is in epoch milliseconds; both stand for the same moment, ten seconds
// before noon.
Json carroDePrueba(const std::string& id, const std::string& nombre,
                   std::optional<std::pair<double, double>> punto, double velocidad = 0) {
    Json carro{
        {"id", id},
        {"nombre", nombre},
        {"bajaAt", nullptr},
        {"ultimoContactoAt",
         QDateTime::fromMSecsSinceEpoch(msAntes(10s)).toUTC().toString(Qt::ISODate).toStdString()}};
    // For a car without a position the key is left out altogether rather than sent as null.
    if (punto) {
        carro["ultimoPunto"] = {{"lat", punto->first},
                                {"lng", punto->second},
                                {"t", msAntes(10s)},
                                {"velocidad", velocidad}};
    }
    return carro;
}

std::string radiosDePrueba(const std::vector<Json>& carros) {
    return Json{{"radios", carros}}.dump();
}

// Points start an hour before noon and lie a minute apart, so two of them are at 11:00 and 11:01.
// The km figure is not worked out from the points, which lets a test use it as a tag to tell one
// route answer from another.
std::string rutaDePrueba(const std::vector<std::pair<double, double>>& puntos, double km = 4.2) {
    // Starting from an explicit array makes a route without points go out as [] and not as null,
    // which is what a default Json would give.
    Json lista = Json::array();
    qint64 t = msAntes(3600s);
    for (const auto& [lat, lng] : puntos) {
        lista.push_back({{"lat", lat}, {"lng", lng}, {"t", t}, {"velocidad", 30}});
        t += 60'000;
    }
    return Json{{"puntos", lista}, {"km", km}}.dump();
}

// Fixture for the screen with a session open. A derived fixture or a test can change the launcher,
// the tile base or the server's answers up to the moment abrir() is called.
class MisCarrosScreenTest : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;

    void SetUp() override {
        PantallaConSesion::SetUp();
        // The clock is at noon before any screen exists, so the day it opens on is 9 March and not
        // the day of the run.
        e.reloj.setNow(mediodiaDeFlota());
        entrarComo("owner", "flotas");
        abrirVentana(QSize(1280, 800));
        // The launcher starts with a program for https; the directions test empties this list to
        // make opening a link fail.
        lanzador.conPrograma = {QStringLiteral("https")};
    }

    void TearDown() override {
        // Clearing a QPointer forgets the widget without deleting it; the screen is a child of the
        // window and goes with it.
        pantalla.clear();
        PantallaConSesion::TearDown();
    }

    // Built anew on each abrir(), so a tile base set in a derived SetUp is still picked up. With
    // none set, tiles come from the same loopback server as the API, which puts them in the log
    // the tile test reads.
    ServiciosDeFlotas servicios() {
        OpcionesDelMapa mapa;
        mapa.base =
            baseDeTeselas.value_or(e.server.baseUrl().toString()) + QStringLiteral("/teselas");
        return ServiciosDeFlotas{.flotas = flotas,
                                 .reloj = e.reloj,
                                 .lanzador = &lanzador,
                                 .mapa = mapa,
                                 .comoLlegar = QStringLiteral("https://www.google.com")};
    }

    // The window owns the screen. The test keeps a QPointer, which turns null by itself if the
    // screen is deleted midway.
    MisCarrosScreen* abrir() {
        pantalla = new MisCarrosScreen(servicios(), ventana.get());
        ventana->layout()->addWidget(pantalla);
        pantalla->show();
        return pantalla;
    }

    // Registers the list first, because opening the screen starts the load. It waits for the cars
    // and not for the route of the selected one, so a test that needs the route waits for that
    // itself.
    MisCarrosScreen* abrirCon(const std::vector<Json>& carros) {
        e.server.on("GET", kRadiosDePrueba, Respuesta{.body = radiosDePrueba(carros)});
        abrir();
        // EXPECT and not ASSERT: the fatal macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(hasta([&] { return pantalla->carros().has_value(); }));
        return pantalla;
    }

    // The path carries no query, so the same body answers whichever day is asked for. A test that
    // needs a different route for each day registers a handler that looks at the query.
    void rutaDe(const std::string& id, const std::string& cuerpo) {
        e.server.on("GET", std::string(kRadiosDePrueba) + "/" + id + "/ruta",
                    Respuesta{.body = cuerpo});
    }

    // Tests compare this count before and after a step, so the loads made while opening do not
    // disturb them.
    size_t lecturas() { return en_pantalla::pedidasA(e.server, "GET", kRadiosDePrueba); }

    // A tick of the reload, and the load it starts answered.
    void unaRecarga() {
        // Counted before the clock moves, or a request sent by the tick itself could already be in
        // the figure and the wait below would look for a second one.
        const size_t antes = lecturas();
        e.reloj.advance(MisCarrosScreen::kCadaRecarga);
        ASSERT_TRUE(hasta([&] { return lecturas() > antes; }));
        // The wait above ends when the request reaches the server, which is before the screen has
        // its answer. A condition that is never true makes this pump run its full 100 ms, time for
        // the answer to be read and painted.
        bombearHasta([] { return false; }, 100);
    }

    // Searches the whole window and not just the screen.
    QPushButton* boton(const char* clave) { return requerido<QPushButton>(ventana.get(), clave); }

    FlotasRemoteDataSource flotas{e.api};
    LanzadorDePrueba lanzador;
    // Empty means the loopback server; the demo fixture puts its own server here.
    std::optional<QString> baseDeTeselas;
    QPointer<MisCarrosScreen> pantalla;
};

PuntoDeRuta puntoDeFlota(double lat, double lng) {
    PuntoDeRuta punto;
    punto.lat = lat;
    punto.lng = lng;
    return punto;
}

// Tries the camera without any screen. The view's id joins the selected car, the day and a digit
// for what is framed: 0 for the country, 1 for the cars, 2 for the route. With nothing selected
// the first part is empty, as in "-2026-03-09-1".
TEST(VistaDeLaFlotaTest, TheCameraFramesTheRouteElseTheCarsElseTheCountry) {
    const QDate dia(2026, 3, 9);
    std::vector<Carro> sinPunto(1);
    sinPunto[0].id = QStringLiteral("a");
    VistaDeLaFlota vista = vistaDeLaFlota(sinPunto, QStringLiteral("a"), nullptr, dia);
    EXPECT_EQ(vista.id, "a-2026-03-09-0");
    auto [centro, zoom] = MapaDeTeselas::camaraPara(vista.encuadre, QSizeF(800, 600));
    // With no car position and no route there is nothing to frame, so the camera falls back to a
    // fixed centre at zoom 6, even though a car is selected.
    EXPECT_EQ(centro, (PuntoEnElMapa{-1.83, -78.18}));
    EXPECT_EQ(zoom, 6);

    std::vector<Carro> conPunto = sinPunto;
    conPunto[0].ultimoPunto = puntoDeFlota(-0.2, -78.5);
    vista = vistaDeLaFlota(conPunto, std::nullopt, nullptr, dia);
    EXPECT_EQ(vista.id, "-2026-03-09-1");
    std::tie(centro, zoom) = MapaDeTeselas::camaraPara(vista.encuadre, QSizeF(800, 600));
    EXPECT_EQ(centro, (PuntoEnElMapa{-0.2, -78.5}));
    // A single point has no extent to fit, so it gets a zoom of its own, 15.
    EXPECT_EQ(zoom, 15);

    // The route wins over the cars; its zoom stays within 6..16 however near or far its points.
    RutaDelDia ruta;
    // The two points are 0.0000001 degrees apart, about a centimetre, and would fit at almost any
    // zoom; the upper limit of 16 decides.
    ruta.puntos = {puntoDeFlota(-0.2, -78.5), puntoDeFlota(-0.2000001, -78.5)};
    vista = vistaDeLaFlota(conPunto, QStringLiteral("a"), &ruta, dia);
    EXPECT_EQ(vista.id, "a-2026-03-09-2");
    EXPECT_EQ(MapaDeTeselas::camaraPara(vista.encuadre, QSizeF(800, 600)).second, 16);
    // These corners are 35 degrees of longitude apart. With the usual 256-pixel tiles the world is
    // 16,384 pixels wide at zoom 6, so they take some 1,593 pixels, about twice the 800 there are.
    // The lower limit holds all the same and the route overflows the view.
    ruta.puntos = {puntoDeFlota(12, -95), puntoDeFlota(-20, -60)};
    vista = vistaDeLaFlota(conPunto, QStringLiteral("a"), &ruta, dia);
    EXPECT_EQ(MapaDeTeselas::camaraPara(vista.encuadre, QSizeF(800, 600)).second, 6);
    EXPECT_EQ(vista.encuadre.margen, 32);
}

// The first car is selected without a click, so its route loads on opening. One point cannot make
// a line: it is drawn as a dot and the list of lines stays empty.
TEST_F(MisCarrosScreenTest, AReloadKeepsThePanAndZoomAndAOnePointRouteDrawsNoLine) {
    rutaDe("a", rutaDePrueba({{-0.18, -78.46}}));
    abrirCon({carroDePrueba("a", "Camión 1", std::pair(-0.18, -78.46)),
              carroDePrueba("b", "Camión 2", std::pair(-0.25, -78.52)),
              carroDePrueba("c", "Sin punto", std::nullopt)});
    // The route arrives after the cars and takes part in the framing, so the camera is looked at
    // once both are in.
    ASSERT_TRUE(hasta([&] { return pantalla->ruta().has_value(); }));
    MapaDeTeselas* mapa = pantalla->mapa();
    EXPECT_EQ(mapa->centro(), (PuntoEnElMapa{-0.18, -78.46}));
    EXPECT_EQ(mapa->zoom(), 15);
    const CapasDelMapa& capas = mapa->capas();
    EXPECT_TRUE(capas.lineas.empty());
    ASSERT_EQ(capas.puntos.size(), 1u);
    EXPECT_EQ(capas.puntos[0].radio, 9);
    // The car without a point has no marker; the selected one is the larger, drawn last.
    ASSERT_EQ(capas.marcadores.size(), 2u);
    EXPECT_EQ(capas.marcadores[1].ayuda, "Camión 1");
    EXPECT_EQ(capas.marcadores[1].alto, 40);
    EXPECT_EQ(capas.marcadores[0].alto, 30);

    // Stands for the user's own pan and zoom. The reload brings the same car, day and route, so
    // there is nothing new to frame and the camera has to stay at this spot.
    mapa->mover(PuntoEnElMapa{-0.3, -78.4}, 11);
    unaRecarga();
    EXPECT_EQ(mapa->centro(), (PuntoEnElMapa{-0.3, -78.4}));
    EXPECT_EQ(mapa->zoom(), 11);

    // A car without a point, selected: no directions, and the cars framed anew.
    rutaDe("c", R"({"puntos":[],"km":0})");
    boton("carro-c")->click();
    ASSERT_TRUE(hasta([&] { return pantalla->ruta().has_value(); }));
    EXPECT_FALSE(boton("carro-como-llegar")->isVisible());
    EXPECT_FALSE(requerido<QToolButton>(ventana.get(), "carro-como-llegar-mapa")->isVisible());
    EXPECT_TRUE(boton("carro-desvincular")->isVisible());
    EXPECT_GE(mapa->zoom(), 6);
    EXPECT_LE(mapa->zoom(), 16);
    // Car c has neither point nor route, so the other two are framed: the middle of -78.46 and
    // -78.52 is -78.49. Longitude is linear in Mercator, which makes the plain average right;
    // latitude is not, and is left unchecked.
    EXPECT_NEAR(mapa->centro().longitud, -78.49, 0.001);
}

// Puts two loads in flight, the older one slower. The km value tells them apart: 9 belongs to 9
// March and 1 to any other day.
TEST_F(MisCarrosScreenTest, AnOlderLoadNeverPutsBackTheRouteOfTheDayBefore) {
    e.server.on("GET", kRadiosDePrueba,
                Respuesta{.body = radiosDePrueba(
                              {carroDePrueba("a", "Camión 1", std::pair(-0.18, -78.46))})});
    const std::string ruta = std::string(kRadiosDePrueba) + "/a/ruta";
    e.server.on("GET", ruta, [](const Peticion& p) {
        if (p.query == "dia=2026-03-09") {
            return Respuesta{.body = rutaDePrueba({{-0.18, -78.46}, {-0.19, -78.47}}, 9),
                             .delay = 500ms};
        }
        return Respuesta{.body = rutaDePrueba({{-0.18, -78.46}}, 1)};
    });
    abrir();
    ASSERT_TRUE(hasta([&] { return pantalla->ruta().has_value(); }));
    // A tick asks for today's route, slowly; the day changes meanwhile.
    e.reloj.advance(MisCarrosScreen::kCadaRecarga);
    // cambiarDia() is a coroutine that waits on the calendar sheet. The task is held here while
    // the test goes on to drive that sheet from outside.
    auto tarea = std::make_unique<QCoro::Task<void>>(pantalla->cambiarDia());
    auto* calendario = esperarVisible<QCalendarWidget>(ventana.get(), "carro-dia-hoja-calendario");
    ASSERT_NE(calendario, nullptr);
    // The latest day on offer is today by the test's clock, so a future day cannot be picked.
    EXPECT_EQ(calendario->maximumDate(), QDate(2026, 3, 9));
    EXPECT_EQ(calendario->minimumDate(), QDate(2026, 1, 1));
    calendario->setSelectedDate(QDate(2026, 3, 8));
    requerido<QPushButton>(ventana.get(), "carro-dia-hoja-aceptar")->click();
    ASSERT_TRUE(hasta([&] { return pantalla->ruta() && pantalla->ruta()->km == 1; }));
    // 800 ms is longer than the 500 ms delay, so the late answer for 9 March has come in by the
    // time the route is checked again. Without this wait the test would pass before the older load
    // had its chance to overwrite the newer one.
    bombearHasta([] { return false; }, 800);
    EXPECT_EQ(pantalla->ruta()->km, 1);
    EXPECT_EQ(pantalla->dia(), QDate(2026, 3, 8));
    EXPECT_EQ(boton("carro-dia")->text(), "8 mar");
}

// Goes through four answers in turn: an error, a body that cannot be read, a good one and an error
// again. Before any cars are loaded a failure takes up the screen; afterwards it must leave
// everything as it was.
TEST_F(MisCarrosScreenTest, TheFirstFailureShowsAndALaterOneChangesNothing) {
    e.server.on("GET", kRadiosDePrueba,
                Respuesta{.status = 500, .body = R"({"message":"Caído."})"});
    abrir();
    ASSERT_TRUE(hasta([&] { return visibleEn<ErrorState>(ventana.get(), "carros-error"); }));
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get()).contains("Caído."));

    // An answer that cannot be read says so in the same place.
    e.server.on("GET", kRadiosDePrueba, Respuesta{.body = R"({"radios":[{"id":7}]})"});
    // The id is a number where the other answers carry text. The status is fine, so the failure
    // comes from reading the body and not from the request.
    unaRecarga();
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get())
                    .contains("No se pudo leer la respuesta del servidor."));

    rutaDe("a", rutaDePrueba({{-0.18, -78.46}, {-0.19, -78.47}}));
    e.server.on("GET", kRadiosDePrueba,
                Respuesta{.body = radiosDePrueba(
                              {carroDePrueba("a", "Camión 1", std::pair(-0.18, -78.46), 30)})});
    unaRecarga();
    ASSERT_TRUE(hasta([&] { return pantalla->ruta().has_value(); }));
    // The good answer has to clear the error as well as show the list.
    EXPECT_FALSE(visibleEn<ErrorState>(ventana.get(), "carros-error"));
    EXPECT_TRUE(visibleEn<QWidget>(ventana.get(), "carros-lista"));

    e.server.on("GET", kRadiosDePrueba,
                Respuesta{.status = 500, .body = R"({"message":"Caído."})"});
    unaRecarga();
    EXPECT_FALSE(visibleEn<ErrorState>(ventana.get(), "carros-error"));
    // A failed background reload is silent: no message pops up, and the cars, the route and its
    // line stay as the last good load left them.
    EXPECT_TRUE(en_pantalla::snackDe(ventana.get()).isEmpty());
    ASSERT_EQ(pantalla->carros()->size(), 1u);
    EXPECT_EQ(pantalla->ruta()->puntos.size(), 2u);
    EXPECT_EQ(pantalla->mapa()->capas().lineas.size(), 1u);
}

TEST_F(MisCarrosScreenTest, UnlinkedCarsLeaveAndTheFirstIsSelected) {
    rutaDe("a", rutaDePrueba({}));
    rutaDe("b", rutaDePrueba({}));
    abrirCon({carroDePrueba("a", "Camión 1", std::nullopt),
              carroDePrueba("b", "Camión 2", std::nullopt)});
    ASSERT_EQ(pantalla->elegido(), "a");
    boton("carro-b")->click();
    ASSERT_TRUE(hasta([&] { return pantalla->elegido() == "b" && pantalla->ruta(); }));

    // Unlinked elsewhere: the next load selects the first car.
    Json deBaja = carroDePrueba("b", "Camión 2", std::nullopt);
    // Even false counts as unlinked: a car is kept when bajaAt is null, and this value makes sure
    // the test is for null and not for truth.
    deBaja["bajaAt"] = false;
    e.server.on(
        "GET", kRadiosDePrueba,
        Respuesta{.body = radiosDePrueba({carroDePrueba("a", "Camión 1", std::nullopt), deBaja})});
    unaRecarga();
    EXPECT_EQ(pantalla->elegido(), "a");
    EXPECT_EQ(pantalla->carros()->size(), 1u);

    // Unlinked here: asked first, then said and the first selected.
    e.server.on("POST", std::string(kRadiosDePrueba) + "/a/baja", Respuesta{.body = "{}"});
    // Registered before the click because unlinking loads the list again. The one car in this
    // answer is already unlinked, so the screen ends up empty although the list is not.
    e.server.on("GET", kRadiosDePrueba, Respuesta{.body = radiosDePrueba({deBaja})});
    boton("carro-desvincular")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "carro-desvincular-pregunta");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(pregunta).contains("¿Desvincular «Camión 1»?"));
    requerido<QPushButton>(pregunta, "carro-desvincular-pregunta-si")->click();
    ASSERT_TRUE(
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == "«Camión 1» desvinculado."; }));
    ASSERT_TRUE(hasta([&] { return visibleEn<EmptyState>(ventana.get(), "carros-vacio"); }));
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get()).contains("Todavía no hay carros"));
    // A single request, sent after the question was answered with yes.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", std::string(kRadiosDePrueba) + "/a/baja"),
              1u);
    EXPECT_TRUE(visibleEn<EmptyState>(ventana.get(), "carros-vacio")->actionButton()->isVisible());
}

// Follows the link flow through a blank name, an accepted one and a refusal by the server.
TEST_F(MisCarrosScreenTest, LinkingSendsATrimmedNameShowsTheCodeAndLoads) {
    rutaDe("a", rutaDePrueba({}));
    abrirCon({carroDePrueba("a", "Camión 1", std::nullopt)});
    // The expiry is 12:15 local time sent as UTC. The sheet must turn it back to local time,
    // whatever zone the test runs in.
    e.server.on("POST", "/api/admin/flotas/codigos",
                Respuesta{.body = Json{{"codigo", "ABCD1234"},
                                       {"caducaAt", QDateTime(QDate(2026, 3, 9), QTime(12, 15))
                                                        .toUTC()
                                                        .toString(Qt::ISODate)
                                                        .toStdString()}}
                                      .dump()});
    // A blank name sends nothing.
    boton("carro-vincular")->click();
    auto* campo = esperarVisible<QLineEdit>(ventana.get(), "carro-nombre");
    ASSERT_NE(campo, nullptr);
    EXPECT_EQ(campo->maxLength(), 60);
    EXPECT_EQ(campo->placeholderText(), "Ej. Camión 2");
    escribirEn(campo, QStringLiteral("   "));
    requerido<QPushButton>(ventana.get(), "carro-nombre-confirmar")->click();
    // Waits the full 100 ms so that a request sent by mistake would have time to show up in the
    // count.
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/flotas/codigos"), 0u);

    boton("carro-vincular")->click();
    campo = esperarVisible<QLineEdit>(ventana.get(), "carro-nombre");
    // Typed keys are ASCII only.
    campo->setText(QStringLiteral("  Camión 2 "));
    // The counter goes by the raw text: two spaces, the eight characters of the name and one more
    // space make 11. The request further down carries the trimmed name.
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "carro-nombre-contador")->text(), "11/60");
    QTest::keyClick(campo, Qt::Key_Return);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "carro-codigo-hoja");
    ASSERT_NE(hoja, nullptr);
    // The eight characters of the code are shown in two groups of four.
    EXPECT_EQ(requerido<QLabel>(hoja, "carro-codigo")->text(), "ABCD 1234");
    EXPECT_TRUE(en_pantalla::textosDe(hoja).contains("Código para «Camión 2»"));
    EXPECT_TRUE(requerido<QLabel>(hoja, "carro-codigo-ayuda")->text().endsWith("hasta las 12:15."));
    // Checked while the sheet is still open: closing it loads the list, and the link request would
    // no longer be the last one.
    EXPECT_EQ(e.server.peticiones().back().body, R"({"nombre":"Camión 2"})");
    const size_t antes = lecturas();
    requerido<QPushButton>(hoja, "carro-codigo-listo")->click();
    EXPECT_TRUE(hasta([&] { return lecturas() == antes + 1; }));

    // A refusal says the server's message.
    e.server.on("POST", "/api/admin/flotas/codigos",
                Respuesta{.status = 403, .body = R"({"message":"Tu plan no tiene más carros."})"});
    boton("carro-vincular")->click();
    campo = esperarVisible<QLineEdit>(ventana.get(), "carro-nombre");
    campo->setText(QStringLiteral("Camión 3"));
    requerido<QPushButton>(ventana.get(), "carro-nombre-confirmar")->click();
    EXPECT_TRUE(hasta(
        [&] { return en_pantalla::snackDe(ventana.get()) == "Tu plan no tiene más carros."; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(MisCarrosScreenTest, DirectionsOpenTheExactLinkOrSayWhereTheCarIs) {
    rutaDe("a", rutaDePrueba({}));
    abrirCon({carroDePrueba("a", "Camión 1", std::pair(-0.1806532, -78.4678382))});
    boton("carro-como-llegar")->click();
    // No wait is needed, since the link is opened within the click itself. The coordinates keep
    // their seven decimals.
    ASSERT_EQ(lanzador.abiertos.size(), 1u);
    EXPECT_EQ(lanzador.abiertos[0],
              "https://www.google.com/maps/dir/"
              "?api=1&destination=-0.1806532,-78.4678382&travelmode=driving");
    EXPECT_EQ(boton("carro-como-llegar")->text(), "Cómo llegar a «Camión 1»");

    // With no program left for https the link cannot be opened, so the message gives the
    // coordinates instead. The button on the map goes the same way as the one in the panel.
    lanzador.conPrograma.clear();
    requerido<QToolButton>(ventana.get(), "carro-como-llegar-mapa")->click();
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()),
              "No se pudo abrir Google Maps. El carro está en -0.1806532, -78.4678382.");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(MisCarrosScreenTest, TodayPickedAgainReloadsAndMidnightTurnsTheLabelIntoTheDate) {
    rutaDe("a", rutaDePrueba({}));
    abrirCon({carroDePrueba("a", "Camión 1", std::nullopt)});
    EXPECT_EQ(boton("carro-dia")->text(), "Hoy");
    const size_t antes = lecturas();
    boton("carro-dia")->click();
    auto* calendario = esperarVisible<QCalendarWidget>(ventana.get(), "carro-dia-hoja-calendario");
    ASSERT_NE(calendario, nullptr);
    EXPECT_EQ(calendario->selectedDate(), QDate(2026, 3, 9));
    // Accepted without touching the calendar. Picking the day already shown still counts as a
    // request to load it again.
    requerido<QPushButton>(ventana.get(), "carro-dia-hoja-aceptar")->click();
    ASSERT_TRUE(hasta([&] { return lecturas() == antes + 1; }));
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(boton("carro-dia")->text(), "Hoy");

    // Past midnight the day stays and its label becomes the date.
    e.reloj.setNow(QDateTime(QDate(2026, 3, 10), QTime(0, 0, 20)));
    unaRecarga();
    // The day is chosen once and does not follow the clock, whereas the label "Hoy" is compared
    // with the clock's date. The request keeps asking for the 9th too.
    EXPECT_EQ(pantalla->dia(), QDate(2026, 3, 9));
    EXPECT_EQ(boton("carro-dia")->text(), "9 mar");
    EXPECT_EQ(e.server.peticiones().back().query, "dia=2026-03-09");

    // A tick every 30 s, none once the screen is gone.
    unaRecarga();
    const size_t vivas = lecturas();
    // Deleting through the QPointer sets it to null, so the teardown finds nothing left to touch.
    // Three periods then go by on the clock, and a timer that had outlived the screen would show
    // up as new reads.
    delete pantalla.data();
    e.reloj.advance(MisCarrosScreen::kCadaRecarga * 3);
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(lecturas(), vivas);
}

TEST_F(MisCarrosScreenTest, TilesOfTheViewGoWithoutTheTokenAndWithTheAgent) {
    rutaDe("a", rutaDePrueba({}));
    abrirCon({carroDePrueba("a", "Camión 1", std::pair(-0.1806532, -78.4678382))});
    MapaDeTeselas* mapa = pantalla->mapa();
    // Both conditions are needed: before the car is framed there may be no tile pending either,
    // and the test would go on with the wrong view.
    ASSERT_TRUE(hasta([&] { return mapa->zoom() == 15 && mapa->teselasPendientes() == 0; }));
    std::set<std::string> pedidas;
    for (const Peticion& p : e.server.peticiones()) {
        // The same log holds the API calls, which do carry the session; those are skipped and just
        // the tile paths are checked.
        if (p.path.rfind("/teselas/", 0) != 0) {
            continue;
        }
        pedidas.insert(p.path);
        EXPECT_FALSE(p.header("Authorization")) << p.path;
        EXPECT_FALSE(p.header("Cookie")) << p.path;
        EXPECT_NE(p.header("User-Agent").value_or("").find("ec.velarix.panel"), std::string::npos);
    }
    // Works out from the final camera which tiles cover the map and looks for each among those
    // asked for. Others may have been asked for as well, such as those of the first view, and do
    // not fail the test.
    const std::vector<Tesela> vista =
        teselasQueCubren(mapa->centro(), mapa->zoom(), QSizeF(mapa->size()));
    ASSERT_FALSE(vista.empty());
    for (const Tesela& t : vista) {
        EXPECT_TRUE(pedidas.count("/teselas/15/" + std::to_string(t.x) + "/" + std::to_string(t.y) +
                                  ".png"))
            << t.x << "/" << t.y;
    }
}

// Runs the fleet fixture against the demo's data, with its own window size and account.
class MisCarrosDemoTest : public ConLaDemo<MisCarrosScreenTest> {
protected:
    MisCarrosDemoTest()
        : ConLaDemo<MisCarrosScreenTest>(QSize(1280, 720), QStringLiteral("flota@marvessa.ec")) {}

    void SetUp() override {
        ConLaDemo<MisCarrosScreenTest>::SetUp();
        // Set after the base SetUp and before abrir(), which is when the tile address is read.
        baseDeTeselas = e.otroServidor.toString();
    }

    void capturarCuandoEste(const char* nombre) {
        // A resize or a new sheet takes effect when the event loop runs, and new tiles are asked
        // for then. Checking the pending count straight away could find the zero of the previous
        // layout.
        bombearHasta([] { return false; }, 200);
        ASSERT_TRUE(hasta([&] { return pantalla->mapa()->teselasPendientes() == 0; }));
        en_pantalla::capturar(ventana.get(), nombre);
    }
};

TEST_F(MisCarrosDemoTest, Screenshots) {
    abrir();
    // An empty route would satisfy a plain check for a value, so the points are waited for too.
    ASSERT_TRUE(hasta([&] { return pantalla->ruta() && !pantalla->ruta()->puntos.empty(); }));
    EXPECT_EQ(pantalla->carros()->size(), 4u);
    EXPECT_EQ(pantalla->ruta()->puntos.size(), 300u);
    capturarCuandoEste("carros.png");

    ventana->resize(600, 900);
    capturarCuandoEste("carros-movil.png");

    boton("carro-vincular")->click();
    auto* campo = esperarVisible<QLineEdit>(ventana.get(), "carro-nombre");
    ASSERT_NE(campo, nullptr);
    campo->setText(QStringLiteral("Camión 6"));
    requerido<QPushButton>(ventana.get(), "carro-nombre-confirmar")->click();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "carro-codigo-hoja");
    ASSERT_NE(hoja, nullptr);
    // Resized with the sheet open, so the last shot also shows it laid out again from the narrow
    // window to the wide one.
    ventana->resize(1280, 720);
    capturarCuandoEste("carros-codigo.png");
    requerido<QPushButton>(hoja, "carro-codigo-listo")->click();
}

}  // namespace
