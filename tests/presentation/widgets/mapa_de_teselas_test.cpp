// The Web Mercator arithmetic, and the tile map over a loopback tile server that answers the
// demo's generated tiles.
#include "presentation/widgets/mapa_de_teselas.h"
#include "core/theme/app_theme.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/mercator.h"

#include "bombear.h"
#include "fake_server.h"
#include "teselas_demo.h"
#include "widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QGestureEvent>
#include <QHelpEvent>
#include <QPinchGesture>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr PuntoEnElMapa kQuito{-0.180653, -78.467834};
const QColor kGrisDelMapa(0xE5, 0xE3, 0xDF);

std::string rutaDeTesela(const Tesela& t) {
    return "/teselas/" + std::to_string(t.z) + "/" + std::to_string(t.x) + "/" +
           std::to_string(t.y) + ".png";
}

void esperarCerca(const PuntoEnElMapa& real, const PuntoEnElMapa& esperado,
                  double tolerancia = 1e-9) {
    EXPECT_NEAR(real.latitud, esperado.latitud, tolerancia);
    EXPECT_NEAR(real.longitud, esperado.longitud, tolerancia);
}

TEST(Mercator, ProjectsTilesAndWrapsAsTheTileGridDoes) {
    // Values worked out apart from this code.
    const struct {
        PuntoEnElMapa punto;
        double zoom;
        QPointF pixel;
    } proyecciones[] = {
        {{0, 0}, 0, {128, 128}},
        {{0, -180}, 1, {0, 256}},
        {{kLatitudMaxima, 0}, 0, {128, 0}},
        {{-kLatitudMaxima, 180}, 0, {256, 256}},
        {kQuito, 15, {2365870.944347022, 4198513.526977576}},
        {{40.4168, -3.7038}, 10, {128374.97514666666, 98844.84007395805}},
        {{-33.8688, 151.2093}, 12, {964717.0082133333, 629242.3326656377}},
        // Past the square world's edge the latitude is held at it.
        {{90, 0}, 2, {512, 0}},
        {{-89, 0}, 2, {512, 1024}},
    };
    for (const auto& caso : proyecciones) {
        SCOPED_TRACE(testing::Message()
                     << caso.punto.latitud << ", " << caso.punto.longitud << " z" << caso.zoom);
        const QPointF pixel = pixelDelMundo(caso.punto, caso.zoom);
        EXPECT_NEAR(pixel.x(), caso.pixel.x(), 1e-6);
        EXPECT_NEAR(pixel.y(), caso.pixel.y(), 1e-6);
    }

    // Round trips, at whole and fractional zooms.
    for (const PuntoEnElMapa punto : {kQuito, PuntoEnElMapa{51.5, -0.12},
                                      PuntoEnElMapa{-54.8, -68.3}, PuntoEnElMapa{0, 179.999}}) {
        for (const double zoom : {3.0, 7.25, 15.0, 19.0}) {
            esperarCerca(puntoDelPixel(pixelDelMundo(punto, zoom), zoom), punto);
        }
    }
    // West of the antimeridian wraps to the east, and the other way round; the poles hold.
    esperarCerca(puntoDelPixel({-64, 128}, 0), {0, 90});
    esperarCerca(puntoDelPixel({256 + 64, 128}, 0), {0, -90});
    esperarCerca(puntoDelPixel({256, 128}, 0), {0, -180});
    esperarCerca(puntoDelPixel({128, -500}, 0), {kLatitudMaxima, 0});
    esperarCerca(puntoDelPixel({128, 900}, 0), {-kLatitudMaxima, 0});

    // The OSM tile of Quito at 15, and the grid a 1280 × 720 view there covers.
    const std::vector<Tesela> vista = teselasQueCubren(kQuito, 15, QSizeF(1280, 720));
    ASSERT_EQ(vista.size(), 18u);
    EXPECT_EQ(vista.front(), (Tesela{15, 9241, 16400})) << "the centre's tile comes first";
    std::set<std::pair<int, int>> celdas;
    for (const Tesela& t : vista) {
        EXPECT_EQ(t.z, 15);
        celdas.insert({t.x, t.y});
    }
    EXPECT_EQ(celdas.size(), 18u) << "each once";
    EXPECT_EQ(*celdas.begin(), std::pair(9239, 16399));
    EXPECT_EQ(*celdas.rbegin(), std::pair(9244, 16401));
    // From the centre outwards: no tile comes after one farther away.
    const QPointF medio = pixelDelMundo(kQuito, 15);
    const auto lejania = [&medio](const Tesela& t) {
        return std::hypot((t.x + 0.5) * 256 - medio.x(), (t.y + 0.5) * 256 - medio.y());
    };
    for (std::size_t i = 1; i < vista.size(); ++i) {
        EXPECT_LE(lejania(vista[i - 1]), lejania(vista[i]));
    }

    // A fractional zoom draws the level below, scaled up; a turn covers its bounding box.
    EXPECT_EQ(teselasQueCubren(kQuito, 15.5, QSizeF(1280, 720)).size(), 15u);
    EXPECT_EQ(teselasQueCubren(kQuito, 15, QSizeF(1280, 720), 45).size(), 49u);
    EXPECT_EQ(teselasQueCubren(kQuito, 15, QSizeF(1280, 720), 180).size(), 18u);
    EXPECT_EQ(nivelDeTeselas(25), 19);
    EXPECT_EQ(nivelDeTeselas(-2), 0);
    EXPECT_TRUE(teselasQueCubren(kQuito, 15, QSizeF(0, 720)).empty());

    // Across the antimeridian the columns go on past the last, wrapped to the first.
    const std::vector<TeselaColocada> cruce = teselasColocadas({0, 179.99}, 3, QSizeF(512, 256));
    std::set<std::pair<int, int>> columnas;
    for (const TeselaColocada& t : cruce) {
        columnas.insert({t.columna, t.tesela.x});
    }
    EXPECT_EQ(cruce.size(), 6u);
    EXPECT_EQ(columnas, (std::set<std::pair<int, int>>{{6, 6}, {7, 7}, {8, 0}}));
    // Next to a pole, rows outside the world are left out.
    const std::vector<Tesela> norte = teselasQueCubren({85, 0}, 3, QSizeF(512, 512));
    EXPECT_EQ(norte.size(), 4u);
    for (const Tesela& t : norte) {
        EXPECT_TRUE(t.y == 0 || t.y == 1) << t.y;
    }
}

TEST(MapaDeTeselas, TakesHttpsAndLoopbackBasesOnly) {
    const std::pair<const char*, bool> bases[] = {
        {"https://tile.openstreetmap.org", true},
        {"https://teselas.ejemplo.ec/mapa/", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.4.5.6/teselas", true},
        {"http://localhost:9000", true},
        {"http://LOCALHOST", true},
        {"http://[::1]:8080", true},
        {"http://example.com", false},
        {"http://128.0.0.1", false},
        {"http://localhost.example.com", false},
        {"http://[::2]", false},
        {"ftp://127.0.0.1", false},
        {"file:///tmp/teselas", false},
        {"https://usuario:clave@tile.openstreetmap.org", false},
        {"https://tile.openstreetmap.org?clave=1", false},
        {"", false},
        {"teselas", false},
    };
    for (const auto& [base, admitida] : bases) {
        EXPECT_EQ(MapaDeTeselas::baseAdmitida(QUrl(QString::fromLatin1(base))), admitida) << base;
    }
    EXPECT_NE(std::string(MapaDeTeselas::kAgenteDeUsuario).find("ec.velarix.panel"),
              std::string::npos);
}

// A map of 800 × 500 over a loopback server whose tile routes the tests set.
class MapaSobreServidor : public ::testing::Test {
protected:
    static constexpr QSize kTamano{800, 500};

    QString base() const { return servidor_.baseUrl().toString() + QStringLiteral("/teselas"); }

    std::unique_ptr<MapaDeTeselas> crearMapa(OpcionesDelMapa opciones = {}) {
        if (opciones.base == OpcionesDelMapa{}.base) {
            opciones.base = base();
        }
        auto mapa = std::make_unique<MapaDeTeselas>(opciones);
        mapa->mover(kQuito, 15);
        return mapa;
    }

    // The generated tile's bytes, drawn once per test.
    const std::string& png(const Tesela& t) {
        auto& bytes = pngs_[rutaDeTesela(t)];
        if (bytes.empty()) {
            bytes = teselaDeMuestra(t.z, t.x, t.y).toStdString();
        }
        return bytes;
    }

    void servir(const std::vector<Tesela>& teselas,
                std::vector<std::pair<std::string, std::string>> cabeceras = {}) {
        for (const Tesela& t : teselas) {
            servidor_.on(
                "GET", rutaDeTesela(t),
                Respuesta{.body = png(t), .contentType = "image/png", .headers = cabeceras});
        }
    }

    // Answers after `espera`, counting how many answers are being worked on at once.
    void servirDespacio(const std::vector<Tesela>& teselas, std::chrono::milliseconds espera) {
        for (const Tesela& t : teselas) {
            const std::string bytes = png(t);
            servidor_.on("GET", rutaDeTesela(t), [this, bytes, espera](const Peticion&) {
                const int ahora = ++enCurso_;
                for (int antes = maximo_;
                     ahora > antes && !maximo_.compare_exchange_weak(antes, ahora);) {
                }
                std::this_thread::sleep_for(espera);
                --enCurso_;
                ++respondidas_;
                return Respuesta{.body = bytes, .contentType = "image/png"};
            });
        }
    }

    std::vector<std::string> rutasPedidas() const {
        std::vector<std::string> rutas;
        for (const Peticion& p : servidor_.peticiones()) {
            rutas.push_back(p.path);
        }
        return rutas;
    }

    static bool esperarListas(MapaDeTeselas& mapa, int ms = 10000) {
        return bombearHasta([&mapa] { return mapa.teselasPendientes() == 0; }, ms);
    }

    // Where tile `t` of the view lies on the widget, upright and at a whole zoom.
    static QRect cajaEnPantalla(const MapaDeTeselas& mapa, const Tesela& t) {
        const QPointF medio = pixelDelMundo(mapa.centro(), t.z);
        const QPointF esquina =
            QPointF(t.x * 256.0, t.y * 256.0) - medio + QRectF(mapa.rect()).center();
        return QRect(esquina.toPoint(), QSize(256, 256));
    }

    FakeServer servidor_;
    std::map<std::string, std::string> pngs_;
    std::atomic<int> enCurso_{0};
    std::atomic<int> maximo_{0};
    std::atomic<int> respondidas_{0};
};

TEST_F(MapaSobreServidor, AsksForEachTileOfTheViewOnceTwoAtATimeWithoutCredentials) {
    const std::vector<Tesela> esperadas = teselasQueCubren(kQuito, 15, QSizeF(kTamano));
    ASSERT_EQ(esperadas.size(), 12u);
    servirDespacio(esperadas, std::chrono::milliseconds(40));
    // The server sets a cookie with the first answers: nothing may carry it back.
    servidor_.on("GET", rutaDeTesela(esperadas.front()),
                 Respuesta{.body = png(esperadas.front()),
                           .contentType = "image/png",
                           .headers = {{"Set-Cookie", "sesion=secreta; Path=/"}}});

    auto mapa = crearMapa();
    QSignalSpy listas(mapa.get(), &MapaDeTeselas::teselasListas);
    EXPECT_TRUE(servidor_.peticiones().empty()) << "nothing is asked before the map shows";
    showWidget(mapa.get(), kTamano);
    ASSERT_TRUE(listas.wait(10000));
    EXPECT_EQ(mapa->teselasPendientes(), 0);

    const std::vector<Peticion> peticiones = servidor_.peticiones();
    std::multiset<std::string> pedidas;
    for (const Peticion& p : peticiones) {
        SCOPED_TRACE(p.path);
        pedidas.insert(p.path);
        EXPECT_EQ(p.method, "GET");
        EXPECT_NE(p.header("User-Agent").value_or("").find("ec.velarix.panel"), std::string::npos);
        EXPECT_FALSE(p.header("Authorization"));
        EXPECT_FALSE(p.header("Cookie"));
    }
    std::multiset<std::string> cubren;
    for (const Tesela& t : esperadas) {
        cubren.insert(rutaDeTesela(t));
    }
    EXPECT_EQ(pedidas, cubren);
    // The nearest tiles go first.
    ASSERT_GE(peticiones.size(), 2u);
    const std::set<std::string> primeras{rutaDeTesela(esperadas[0]), rutaDeTesela(esperadas[1])};
    EXPECT_TRUE(primeras.count(peticiones[0].path)) << peticiones[0].path;
    EXPECT_EQ(maximo_.load(), 2) << "two at a time, never more";

    // Loaded tiles are not asked again when the view comes back over them.
    servidor_.limpiar();
    mapa->mover(kQuito, 16);
    mapa->mover(kQuito, 15);
    EXPECT_TRUE(esperarListas(*mapa));
    for (const std::string& ruta : rutasPedidas()) {
        EXPECT_FALSE(ruta.starts_with("/teselas/15/")) << ruta;
    }
}

TEST_F(MapaSobreServidor, AFailedTileStaysGreyAndIsNotAskedAgain) {
    const std::vector<Tesela> esperadas = teselasQueCubren(kQuito, 15, QSizeF(kTamano));
    servir(esperadas);
    // A tile clear of the pin and the label: the one to the centre's upper left.
    const Tesela perdida{15, esperadas.front().x - 1, esperadas.front().y - 1};
    ASSERT_NE(std::find(esperadas.begin(), esperadas.end(), perdida), esperadas.end());
    servidor_.on("GET", rutaDeTesela(perdida), Respuesta{.status = 404, .body = "no"});

    auto mapa = crearMapa();
    showWidget(mapa.get(), kTamano);
    ASSERT_TRUE(esperarListas(*mapa));
    const QImage vista = mapa->grab().toImage();
    const auto grises = [&](const Tesela& t) {
        const QRect caja = cajaEnPantalla(*mapa, t).intersected(mapa->rect());
        int gris = 0;
        int total = 0;
        for (int y = caja.top() + 4; y < caja.bottom() - 4; y += 7) {
            for (int x = caja.left() + 4; x < caja.right() - 4; x += 7) {
                ++total;
                gris += vista.pixelColor(x, y) == kGrisDelMapa;
            }
        }
        return std::pair(gris, total);
    };
    const auto [grisPerdida, totalPerdida] = grises(perdida);
    EXPECT_GT(totalPerdida, 50);
    EXPECT_EQ(grisPerdida, totalPerdida) << "the failed tile shows the map's grey";
    for (const Tesela& t : esperadas) {
        if (t == perdida) {
            continue;
        }
        const auto [gris, total] = grises(t);
        EXPECT_LT(gris, total / 10) << t.x << "/" << t.y << " is drawn";
    }

    // A move that keeps it in view asks for it no more.
    servidor_.limpiar();
    QTest::mousePress(mapa.get(), Qt::LeftButton, {}, QPoint(400, 250));
    QTest::mouseMove(mapa.get(), QPoint(410, 262));
    QTest::mouseRelease(mapa.get(), Qt::LeftButton, {}, QPoint(410, 262));
    EXPECT_TRUE(esperarListas(*mapa));
    for (const std::string& ruta : rutasPedidas()) {
        EXPECT_NE(ruta, rutaDeTesela(perdida));
    }
}

TEST_F(MapaSobreServidor, ARefusedBaseAsksForNothingAndStaysGrey) {
    for (const QString& refusada :
         {QStringLiteral("ftp://127.0.0.1:%1/teselas").arg(servidor_.port()),
          QStringLiteral("http://usuario:clave@127.0.0.1:%1/teselas").arg(servidor_.port()),
          QStringLiteral("http://example.com")}) {
        SCOPED_TRACE(refusada.toStdString());
        EXPECT_FALSE(MapaDeTeselas::baseAdmitida(QUrl(refusada)));
        auto mapa = crearMapa({.base = refusada, .alfiler = false});
        showWidget(mapa.get(), kTamano);
        mapa->mover({-2.19, -79.88}, 14);
        EXPECT_EQ(mapa->teselasPendientes(), 0);
        QTest::qWait(50);
        const QImage vista = mapa->grab().toImage();
        EXPECT_EQ(vista.pixelColor(100, 100), kGrisDelMapa);
        EXPECT_EQ(vista.pixelColor(400, 250), kGrisDelMapa);
    }
    EXPECT_TRUE(servidor_.peticiones().empty());
}

TEST_F(MapaSobreServidor, TilesThatLeaveTheViewAreDroppedAndTheAskedOnesAborted) {
    const std::vector<Tesela> enQuito = teselasQueCubren(kQuito, 15, QSizeF(kTamano));
    servirDespacio(enQuito, std::chrono::milliseconds(600));
    auto mapa = crearMapa();
    showWidget(mapa.get(), kTamano);
    ASSERT_TRUE(servidor_.esperarPeticiones(2));
    EXPECT_EQ(mapa->teselasPendientes(), int(enQuito.size()));

    // Far away: the old queue goes, the two asked are given up, the new view's tiles are due.
    constexpr PuntoEnElMapa kGuayaquil{-2.19, -79.88};
    mapa->mover(kGuayaquil, 15);
    const std::vector<Tesela> enGuayaquil = teselasQueCubren(kGuayaquil, 15, QSizeF(kTamano));
    EXPECT_EQ(mapa->teselasPendientes(), int(enGuayaquil.size()));
    ASSERT_TRUE(esperarListas(*mapa));
    std::size_t deQuito = 0;
    for (const std::string& ruta : rutasPedidas()) {
        for (const Tesela& t : enQuito) {
            deQuito += ruta == rutaDeTesela(t);
        }
    }
    EXPECT_EQ(deQuito, 2u) << "only the two asked before the move";

    // A given-up tile is not a failed one: back in view, it is asked for again.
    servidor_.limpiar();
    mapa->mover(kQuito, 15);
    ASSERT_TRUE(esperarListas(*mapa, 20000));
    EXPECT_EQ(rutasPedidas().size(), enQuito.size());
}

TEST_F(MapaSobreServidor, ADragMovesByTheInverseProjectionAndAQuickOneFlings) {
    auto mapa = crearMapa({.alfiler = false});
    showWidget(mapa.get(), kTamano);
    QSignalSpy movido(mapa.get(), &MapaDeTeselas::movido);

    const QPoint kDesde(400, 250);
    const QPoint desplazamientos[] = {{120, -80}, {-300, 45}, {0, 200}, {7, 0}};
    for (const QPoint d : desplazamientos) {
        SCOPED_TRACE(testing::Message() << d.x() << "," << d.y());
        const PuntoEnElMapa antes = mapa->centro();
        movido.clear();
        QTest::mousePress(mapa.get(), Qt::LeftButton, {}, kDesde);
        QTest::mouseMove(mapa.get(), kDesde + d);
        QTest::mouseRelease(mapa.get(), Qt::LeftButton, {}, kDesde + d);
        const PuntoEnElMapa esperado = puntoDelPixel(pixelDelMundo(antes, 15) - QPointF(d), 15);
        esperarCerca(mapa->centro(), esperado);
        ASSERT_FALSE(movido.isEmpty());
        for (const QList<QVariant>& senal : movido) {
            EXPECT_TRUE(senal.at(0).toBool()) << "a drag is the user's";
        }
        // A single move gives no speed to carry on with.
        QTest::qWait(60);
        esperarCerca(mapa->centro(), esperado);
    }

    // Code moves say so; a move to where it is says nothing.
    movido.clear();
    mapa->mover(kQuito, 15);
    ASSERT_EQ(movido.size(), 1);
    EXPECT_FALSE(movido.at(0).at(0).toBool());
    mapa->mover(kQuito, 15);
    EXPECT_EQ(movido.size(), 1);

    // Moves 10 ms apart carry on after the release, the same way, and stop within a second.
    const auto lanzar = [&] {
        QTest::mousePress(mapa.get(), Qt::LeftButton, {}, kDesde);
        for (int paso = 1; paso <= 5; ++paso) {
            QTest::mouseMove(mapa.get(), kDesde + QPoint(20 * paso, 0), 10);
        }
        QTest::mouseRelease(mapa.get(), Qt::LeftButton, {}, kDesde + QPoint(100, 0));
    };
    const PuntoEnElMapa antes = mapa->centro();
    lanzar();
    const double alSoltar = mapa->centro().longitud;
    EXPECT_NEAR(alSoltar, puntoDelPixel(pixelDelMundo(antes, 15) - QPointF(100, 0), 15).longitud,
                1e-9);
    movido.clear();
    QTest::qWait(1100);
    const double alParar = mapa->centro().longitud;
    EXPECT_LT(alParar, alSoltar) << "dragged east, the map goes on west";
    EXPECT_NEAR(mapa->centro().latitud, antes.latitud, 1e-9);
    EXPECT_FALSE(movido.isEmpty());
    for (const QList<QVariant>& senal : movido) {
        EXPECT_TRUE(senal.at(0).toBool());
    }
    QTest::qWait(100);
    EXPECT_EQ(mapa->centro().longitud, alParar) << "the fling is over within a second";

    // A press stops a fling that is running.
    lanzar();
    const PuntoEnElMapa lanzado = mapa->centro();
    QTest::qWait(40);
    EXPECT_NE(mapa->centro(), lanzado) << "the fling is running";
    QTest::mousePress(mapa.get(), Qt::LeftButton, {}, kDesde);
    const PuntoEnElMapa detenido = mapa->centro();
    QTest::qWait(150);
    EXPECT_EQ(mapa->centro(), detenido);
    QTest::mouseRelease(mapa.get(), Qt::LeftButton, {}, kDesde);
}

void rueda(QWidget* widget, QPoint donde, QPoint angulo, QPoint pixeles = {}) {
    QWheelEvent evento(donde, widget->mapToGlobal(donde), pixeles, angulo, Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &evento);
}

// The map's point under a widget pixel, upright.
PuntoEnElMapa puntoBajo(const MapaDeTeselas& mapa, QPointF pixel) {
    return puntoDelPixel(
        pixelDelMundo(mapa.centro(), mapa.zoom()) + pixel - QRectF(mapa.rect()).center(),
        mapa.zoom());
}

TEST_F(MapaSobreServidor, TheWheelAndDoubleClicksZoomAboutThePointerWithinThreeAndNineteen) {
    auto mapa = crearMapa({.alfiler = false});
    showWidget(mapa.get(), kTamano);
    QSignalSpy movido(mapa.get(), &MapaDeTeselas::movido);

    const QPoint kCursor(620, 140);
    const PuntoEnElMapa bajoElCursor = puntoBajo(*mapa, kCursor);
    rueda(mapa.get(), kCursor, {0, 120});
    EXPECT_DOUBLE_EQ(mapa->zoom(), 15.5);
    esperarCerca(puntoBajo(*mapa, kCursor), bajoElCursor, 1e-8);
    ASSERT_EQ(movido.size(), 1);
    EXPECT_TRUE(movido.at(0).at(0).toBool());
    // A touchpad's pixels: 240 of them a level.
    rueda(mapa.get(), kCursor, {0, 15}, {0, -120});
    EXPECT_DOUBLE_EQ(mapa->zoom(), 15);
    esperarCerca(puntoBajo(*mapa, kCursor), bajoElCursor, 1e-8);

    QTest::mouseDClick(mapa.get(), Qt::LeftButton, {}, kCursor);
    QTest::mouseRelease(mapa.get(), Qt::LeftButton, {}, kCursor);
    EXPECT_DOUBLE_EQ(mapa->zoom(), 16);
    esperarCerca(puntoBajo(*mapa, kCursor), bajoElCursor, 1e-8);

    for (int i = 0; i < 60; ++i) {
        rueda(mapa.get(), kCursor, {0, 120});
    }
    EXPECT_DOUBLE_EQ(mapa->zoom(), MapaDeTeselas::kZoomMaximo);
    movido.clear();
    QTest::mouseDClick(mapa.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(mapa.get(), Qt::LeftButton, {}, QPoint(100, 100));
    rueda(mapa.get(), kCursor, {0, 120});
    EXPECT_DOUBLE_EQ(mapa->zoom(), 19);
    EXPECT_TRUE(movido.isEmpty()) << "nothing moved at the top";

    for (int i = 0; i < 60; ++i) {
        rueda(mapa.get(), kCursor, {0, -120});
    }
    EXPECT_DOUBLE_EQ(mapa->zoom(), MapaDeTeselas::kZoomMinimo);
    mapa->mover(kQuito, 40);
    EXPECT_DOUBLE_EQ(mapa->zoom(), 19);
    mapa->mover(kQuito, -1);
    EXPECT_DOUBLE_EQ(mapa->zoom(), 3);
}

TEST_F(MapaSobreServidor, APinchZoomsAndTurnsTheMapAndDragsFollowTheTurn) {
    auto mapa = crearMapa({.alfiler = false});
    showWidget(mapa.get(), kTamano);
    QSignalSpy movido(mapa.get(), &MapaDeTeselas::movido);
    const QPointF centroGlobal = mapa->mapToGlobal(QRectF(mapa->rect()).center());

    QPinchGesture pellizco;
    pellizco.setChangeFlags(QPinchGesture::ScaleFactorChanged |
                            QPinchGesture::RotationAngleChanged);
    pellizco.setScaleFactor(2);
    pellizco.setLastRotationAngle(0);
    pellizco.setRotationAngle(30);
    pellizco.setCenterPoint(centroGlobal);
    pellizco.setLastCenterPoint(centroGlobal);
    QGestureEvent gesto({&pellizco});
    QApplication::sendEvent(mapa.get(), &gesto);
    EXPECT_DOUBLE_EQ(mapa->zoom(), 16);
    EXPECT_DOUBLE_EQ(mapa->rotacion(), 30);
    esperarCerca(mapa->centro(), kQuito, 1e-9);
    ASSERT_EQ(movido.size(), 1);
    EXPECT_TRUE(movido.at(0).at(0).toBool());

    // Turned, a drag moves the map along the screen, which is the map's frame turned back.
    const PuntoEnElMapa antes = mapa->centro();
    QTest::mousePress(mapa.get(), Qt::LeftButton, {}, QPoint(400, 250));
    QTest::mouseMove(mapa.get(), QPoint(500, 250));
    QTest::mouseRelease(mapa.get(), Qt::LeftButton, {}, QPoint(500, 250));
    const double giro = -30 * std::numbers::pi / 180;
    const QPointF enElMapa(100 * std::cos(giro), 100 * std::sin(giro));
    esperarCerca(mapa->centro(), puntoDelPixel(pixelDelMundo(antes, 16) - enElMapa, 16));

    // The turned view asks for the tiles of its bounding box.
    EXPECT_TRUE(esperarListas(*mapa));
    std::set<std::string> cubren;
    for (const Tesela& t : teselasQueCubren(mapa->centro(), 16, QSizeF(kTamano), 30)) {
        cubren.insert(rutaDeTesela(t));
    }
    std::set<std::string> pedidas;
    for (const std::string& ruta : rutasPedidas()) {
        if (ruta.starts_with("/teselas/16/")) {
            pedidas.insert(ruta);
        }
    }
    for (const std::string& ruta : cubren) {
        EXPECT_TRUE(pedidas.count(ruta)) << ruta;
    }
    EXPECT_FALSE(mapa->grab().isNull());
}

TEST_F(MapaSobreServidor, TheDiskCacheIsPrivateAndServesTheNextMap) {
    QTemporaryDir raiz;
    ASSERT_TRUE(raiz.isValid());
    const QString carpeta = raiz.filePath(QStringLiteral("usuario/teselas"));
    const std::vector<Tesela> esperadas = teselasQueCubren(kQuito, 15, QSizeF(kTamano));
    servir(esperadas, {{"Cache-Control", "max-age=86400"}});
    {
        auto mapa = crearMapa({.carpetaDeCache = carpeta});
        EXPECT_EQ(QFileInfo(carpeta).permissions(),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
            << "0700";
        showWidget(mapa.get(), kTamano);
        ASSERT_TRUE(esperarListas(*mapa));
        EXPECT_EQ(rutasPedidas().size(), esperadas.size());
    }
    servidor_.limpiar();
    auto otro = crearMapa({.carpetaDeCache = carpeta, .alfiler = false});
    showWidget(otro.get(), kTamano);
    ASSERT_TRUE(esperarListas(*otro));
    EXPECT_TRUE(servidor_.peticiones().empty()) << "every tile came from the disk";
    const QImage vista = otro->grab().toImage();
    EXPECT_NE(vista.pixelColor(400, 250), kGrisDelMapa);
}

TEST_F(MapaSobreServidor, WritesAScreenshotWithThePinOnTheCentre) {
    servir(teselasQueCubren(kQuito, 15, QSizeF(kTamano)));
    auto mapa = crearMapa();
    showWidget(mapa.get(), kTamano);
    ASSERT_TRUE(esperarListas(*mapa));
    const QImage vista = mapa->grab().toImage();
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
    const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/mapa-teselas.png");
    EXPECT_TRUE(vista.save(ruta)) << ruta.toStdString();

    // The pin's red reaches down to the centre and no further.
    const QColor rojo = AppTheme::of(mapa.get()).error;
    const auto esRojo = [&rojo](QColor c) {
        return std::abs(c.red() - rojo.red()) < 40 && std::abs(c.green() - rojo.green()) < 40 &&
               std::abs(c.blue() - rojo.blue()) < 40;
    };
    EXPECT_TRUE(esRojo(vista.pixelColor(400, 246)))
        << vista.pixelColor(400, 246).name().toStdString();
    EXPECT_FALSE(esRojo(vista.pixelColor(400, 253)))
        << vista.pixelColor(400, 253).name().toStdString();
    EXPECT_FALSE(esRojo(vista.pixelColor(400, 250 - 46)));
    // The attribution's dark box in the bottom right corner: mostly dark, some white text.
    int oscuros = 0;
    int blancos = 0;
    for (int y = kTamano.height() - 20; y < kTamano.height() - 8; ++y) {
        for (int x = kTamano.width() - 40; x < kTamano.width() - 8; ++x) {
            const int luz = vista.pixelColor(x, y).lightness();
            oscuros += luz < 110;
            blancos += luz > 230;
        }
    }
    EXPECT_GT(oscuros, 12 * 32 / 2);
    EXPECT_GT(blancos, 10);

    // Turned and between two levels, the pin still on the centre.
    servir(teselasQueCubren(kQuito, 15.5, QSizeF(kTamano), 30));
    QPinchGesture pellizco;
    pellizco.setChangeFlags(QPinchGesture::ScaleFactorChanged |
                            QPinchGesture::RotationAngleChanged);
    pellizco.setScaleFactor(std::sqrt(2.0));
    pellizco.setRotationAngle(30);
    const QPointF medio = mapa->mapToGlobal(QRectF(mapa->rect()).center());
    pellizco.setCenterPoint(medio);
    pellizco.setLastCenterPoint(medio);
    QGestureEvent gesto({&pellizco});
    QApplication::sendEvent(mapa.get(), &gesto);
    ASSERT_TRUE(esperarListas(*mapa));
    const QImage girada = mapa->grab().toImage();
    EXPECT_TRUE(girada.save(QStringLiteral(MARVESSA_CAPTURAS "/mapa-teselas-girado.png")));
    EXPECT_TRUE(esRojo(girada.pixelColor(400, 246)));
    int grises = 0;
    for (int y = 0; y < kTamano.height(); y += 5) {
        for (int x = 0; x < kTamano.width(); x += 5) {
            grises += girada.pixelColor(x, y) == kGrisDelMapa;
        }
    }
    EXPECT_EQ(grises, 0) << "every tile of the turned view is drawn";
}

TEST(MapaDeTeselas, TheCameraFramesNoneOneOrSeveralPointsWithinItsZooms) {
    const PuntoEnElMapa ecuador{-1.83, -78.18};
    EncuadreDelMapa encuadre{.puntos = {},
                             .sinPuntos = ecuador,
                             .zoomSinPuntos = 6,
                             .zoomDeUnPunto = 15,
                             .margen = 32,
                             .zoomMinimo = 6,
                             .zoomMaximo = 16};
    const QSizeF tamano(800, 500);
    auto [centro, zoom] = MapaDeTeselas::camaraPara(encuadre, tamano);
    esperarCerca(centro, ecuador);
    EXPECT_EQ(zoom, 6);

    encuadre.puntos = {kQuito};
    std::tie(centro, zoom) = MapaDeTeselas::camaraPara(encuadre, tamano);
    esperarCerca(centro, kQuito);
    EXPECT_EQ(zoom, 15);

    // Two points of Quito a few kilometres apart: both inside the view less its margin, one
    // of them on the margin's edge.
    encuadre.puntos = {kQuito, {-0.22, -78.51}};
    std::tie(centro, zoom) = MapaDeTeselas::camaraPara(encuadre, tamano);
    EXPECT_GT(zoom, 6);
    EXPECT_LT(zoom, 16);
    double mayorX = 0;
    double mayorY = 0;
    for (const PuntoEnElMapa& p : encuadre.puntos) {
        const QPointF d = pixelDelMundo(p, zoom) - pixelDelMundo(centro, zoom);
        EXPECT_LE(std::abs(d.x()), 400 - 32 + 1e-6);
        EXPECT_LE(std::abs(d.y()), 250 - 32 + 1e-6);
        mayorX = std::max(mayorX, std::abs(d.x()));
        mayorY = std::max(mayorY, std::abs(d.y()));
    }
    EXPECT_NEAR(std::max(mayorX / (400 - 32), mayorY / (250 - 32)), 1.0, 1e-6);

    // Across the country the zoom stops at 6; on one spot at 16.
    encuadre.puntos = {{12.0, -90.0}, {-20.0, -60.0}};
    EXPECT_EQ(MapaDeTeselas::camaraPara(encuadre, tamano).second, 6);
    encuadre.puntos = {kQuito, kQuito, {kQuito.latitud + 1e-6, kQuito.longitud}};
    EXPECT_EQ(MapaDeTeselas::camaraPara(encuadre, tamano).second, 16);
}

TEST_F(MapaSobreServidor, OnlyANewViewIdMovesTheCameraAndItWaitsForTheMapToShow) {
    servir(teselasQueCubren(kQuito, 15, QSizeF(kTamano)));
    MapaDeTeselas mapa(OpcionesDelMapa{.base = base()});
    const EncuadreDelMapa encuadre{.puntos = {kQuito, {-0.22, -78.51}}};
    EXPECT_TRUE(mapa.encuadrar(QStringLiteral("a"), encuadre));
    EXPECT_EQ(mapa.zoom(), MapaDeTeselas::kZoomMinimo) << "not shown yet: nothing moves";
    showWidget(&mapa, kTamano);
    const auto [centro, zoom] = MapaDeTeselas::camaraPara(encuadre, QSizeF(kTamano));
    EXPECT_DOUBLE_EQ(mapa.zoom(), zoom);
    esperarCerca(mapa.centro(), centro);

    // The user moves; the same view shown again keeps it, another one frames anew.
    mapa.mover(kQuito, 12);
    EXPECT_FALSE(
        mapa.encuadrar(QStringLiteral("a"), EncuadreDelMapa{.puntos = {PuntoEnElMapa{1, -79}}}));
    EXPECT_EQ(mapa.zoom(), 12);
    EXPECT_TRUE(
        mapa.encuadrar(QStringLiteral("b"), EncuadreDelMapa{.puntos = {PuntoEnElMapa{1, -79}}}));
    EXPECT_EQ(mapa.zoom(), 15);
    esperarCerca(mapa.centro(), {1, -79});
}

TEST_F(MapaSobreServidor, PastItsNativeLevelTheMapDrawsTheLastTilesLargerUnderItsLayers) {
    std::vector<Tesela> a19;
    for (const TeselaColocada& t : teselasColocadas(kQuito, 19, QSizeF(kTamano), 0, 18)) {
        ASSERT_EQ(t.tesela.z, 18);
        a19.push_back(t.tesela);
    }
    servir(a19);
    const QColor fondo(0xE0, 0xE0, 0xE0);
    auto mapa =
        crearMapa(OpcionesDelMapa{.alfiler = false,
                                  .nivelNativo = 18,
                                  .atribucion = QStringLiteral("colaboradores de OpenStreetMap"),
                                  .fondo = fondo});
    mapa->mover(kQuito, 19);
    showWidget(mapa.get(), kTamano);
    ASSERT_TRUE(esperarListas(*mapa));
    for (const std::string& ruta : rutasPedidas()) {
        EXPECT_TRUE(ruta.starts_with("/teselas/18/")) << ruta;
    }
    EXPECT_FALSE(rutasPedidas().empty());

    // A line from the centre to 100 px east, a dot and a marker; a tile that fails shows the
    // background colour.
    const double zoom = mapa->zoom();
    const QPointF medio = pixelDelMundo(kQuito, zoom);
    const PuntoEnElMapa este = puntoDelPixel(medio + QPointF(100, 0), zoom);
    const PuntoEnElMapa sur = puntoDelPixel(medio + QPointF(0, 120), zoom);
    const PuntoEnElMapa norte = puntoDelPixel(medio + QPointF(0, -120), zoom);
    const QColor azul(0x1A, 0x73, 0xE8);
    const QColor verde(0x2D, 0xA4, 0x4E);
    const QColor rojo(0xD9, 0x30, 0x25);
    mapa->ponerCapas(CapasDelMapa{.lineas = {{{kQuito, este}, azul, 6}},
                                  .puntos = {{sur, verde, 8}},
                                  .marcadores = {{norte, rojo, 36}}});
    const QImage vista = mapa->grab().toImage();
    EXPECT_EQ(vista.pixelColor(450, 250), azul);
    EXPECT_EQ(vista.pixelColor(400, 370), verde);
    EXPECT_EQ(vista.pixelColor(400, 130 - 8), rojo);

    MapaDeTeselas vacio(OpcionesDelMapa{
        .base = base() + QStringLiteral("/nada"), .alfiler = false, .fondo = fondo});
    vacio.mover(kQuito, 15);
    showWidget(&vacio, kTamano);
    ASSERT_TRUE(esperarListas(vacio));
    EXPECT_EQ(vacio.grab().toImage().pixelColor(100, 100), fondo);
}

TEST_F(MapaSobreServidor, ADiscMarkerShowsItsGlyphAndItsTextAndALineItsWhiteEdge) {
    const QColor fondo(0xE0, 0xE0, 0xE0);
    auto mapa = crearMapa(OpcionesDelMapa{
        .base = base() + QStringLiteral("/nada"), .alfiler = false, .fondo = fondo});
    mapa->mover(kQuito, 15);
    showWidget(mapa.get(), kTamano);
    ASSERT_TRUE(esperarListas(*mapa));
    const QPointF medio = pixelDelMundo(kQuito, 15);
    const QColor azul(0x1A, 0x73, 0xE8);
    CapasDelMapa capas;
    // A line of a thousand points a fifth of a pixel apart, thinned as it is drawn.
    std::vector<PuntoEnElMapa> camino;
    for (int i = 0; i <= 1000; ++i) {
        camino.push_back(puntoDelPixel(medio + QPointF(-150, 0.2 * i), 15));
    }
    capas.lineas.push_back({.puntos = camino, .color = azul, .grosor = 6, .borde = 2});
    capas.marcadores.push_back({.punto = kQuito,
                                .color = azul,
                                .alto = 40,
                                .forma = CapasDelMapa::Marcador::Forma::disco,
                                .glifo = Icono::camion,
                                .ayuda = QStringLiteral("<b>Camión</b> 1")});
    mapa->ponerCapas(capas);
    const QImage vista = mapa->grab().toImage();
    // The disc in its colour, its 3 px white ring, and the white glyph in its middle.
    EXPECT_EQ(vista.pixelColor(400 + 14, 250), azul);
    const auto blanco = [&](int x, int y) {
        return qGray(vista.pixel(x, y)) > 240;
    };
    EXPECT_TRUE(blanco(400 + 19, 250));
    EXPECT_TRUE(blanco(400, 250 - 2));
    // The line, and white just beside it.
    EXPECT_EQ(vista.pixelColor(250, 350), azul);
    EXPECT_EQ(vista.pixelColor(250, 448), azul);
    EXPECT_TRUE(blanco(250 + 4, 350));
    EXPECT_EQ(vista.pixelColor(250 + 7, 350), fondo);

    // Resting on the disc shows its text as it is; elsewhere nothing.
    QHelpEvent sobre(QEvent::ToolTip, QPoint(405, 255), mapa->mapToGlobal(QPoint(405, 255)));
    QCoreApplication::sendEvent(mapa.get(), &sobre);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;Camión&lt;/b&gt; 1")));
    QHelpEvent fuera(QEvent::ToolTip, QPoint(40, 40), mapa->mapToGlobal(QPoint(40, 40)));
    QCoreApplication::sendEvent(mapa.get(), &fuera);
    EXPECT_FALSE(fuera.isAccepted());
}

}  // namespace
