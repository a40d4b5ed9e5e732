// The tile map on the offscreen platform: a 1280 × 720 view at zoom 15 painted with every tile
// already in memory, against the same images drawn with bare drawImage calls at the same
// places; and one tile fetched from a loopback server and decoded by the map, against
// QImage::loadFromData of the same bytes.
#include "presentation/widgets/mapa_de_teselas.h"
#include "presentation/widgets/mercator.h"

#include "bombear.h"
#include "servidor_de_bench.h"
#include "teselas_demo.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Two pairs of benchmarks share the centre, zoom and view size set here. The first pair paints one
// view: a map widget rendered once nothing is pending, against a list of images decoded beforehand
// and placed with the same projection helpers. The second pair handles one tile: moving a tiny map
// to a place it has not visited, against decoding the same PNG bytes. The map benchmarks fill a
// loopback server first and then pump events until no tile is pending, because the requests finish
// in the event loop.
constexpr PuntoEnElMapa kCentro{-0.180653, -78.467834};
constexpr double kZoom = 15;
constexpr QSize kVista(1280, 720);
// Longer than any run.
constexpr int kSinLimite = 10 * 60 * 1000;

// Builds the key of a tile's answer in the server: zoom 15, x 9241, y 16400 gives
// /teselas/15/9241/16400.png. The base address given to the map ends in the same /teselas, so the
// two must change together.
std::string rutaDe(const Tesela& t) {
    return "/teselas/" + std::to_string(t.z) + "/" + std::to_string(t.x) + "/" +
           std::to_string(t.y) + ".png";
}

std::map<std::string, std::string> teselasDeLaVista() {
    std::map<std::string, std::string> cuerpos;
    for (const Tesela& t : teselasQueCubren(kCentro, kZoom, QSizeF(kVista))) {
        cuerpos[rutaDe(t)] = teselaDeMuestra(t.z, t.x, t.y).toStdString();
    }
    return cuerpos;
}

void VistaDelMapa(benchmark::State& estado) {
    ServidorDeBench servidor(teselasDeLaVista());
    MapaDeTeselas mapa({.base = servidor.url() + QStringLiteral("/teselas")});
    mapa.mover(kCentro, kZoom);
    mapa.resize(kVista);
    mapa.show();
    // Loading ends before the timed loop starts, so the iterations measure painting and not
    // requests.
    bombearHasta([&] { return mapa.teselasPendientes() == 0; }, kSinLimite);
    QImage lienzo(kVista, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : estado) {
        mapa.render(&lienzo);
        benchmark::DoNotOptimize(lienzo.constBits());
    }
}

// The same tiles, decoded the way the map keeps them, drawn where the map draws them.
void DrawImageDesnudo(benchmark::State& estado) {
    struct Colocada {
        QImage imagen;
        QPoint esquina;
    };
    std::vector<Colocada> colocadas;
    const QPointF medio = pixelDelMundo(kCentro, kZoom);
    // Through QRectF the centre is (640, 360); QRect's own center() works in whole pixels and
    // would give (639, 359), shifting every tile by one.
    const QPointF centroDeLaVista = QRectF(QRect(QPoint(), kVista)).center();
    for (const TeselaColocada& t : teselasColocadas(kCentro, kZoom, QSizeF(kVista))) {
        const QImage imagen = QImage::fromData(teselaDeMuestra(t.tesela.z, t.tesela.x, t.tesela.y))
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // World pixels become view pixels by subtracting the map's centre and adding the view's: a
        // corner 100 pixels left of the centre lands at x = 640 − 100 = 540. The horizontal place
        // comes from columna, while tesela.x chooses the image.
        const QPointF esquina =
            centroDeLaVista + QPointF(t.columna * 256.0, t.tesela.y * 256.0) - medio;
        colocadas.push_back(
            {imagen, QPoint(int(std::lround(esquina.x())), int(std::lround(esquina.y())))});
    }
    QImage lienzo(kVista, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : estado) {
        QPainter p(&lienzo);
        // Covers the whole canvas, so nothing drawn by the previous iteration remains.
        p.fillRect(lienzo.rect(), QColor(0xE5, 0xE3, 0xDF));
        for (const Colocada& c : colocadas) {
            p.drawImage(c.esquina, c.imagen);
        }
        p.end();
        benchmark::DoNotOptimize(lienzo.constBits());
    }
}

// Both the number of paths served and the iterations of a run, so each iteration finds its tile
// prepared. Raising one without the other would make the map ask for paths the server was not
// given.
constexpr int kTeselasPedidas = 400;

// A tile of its own for each iteration, each a 1 × 1 view's only tile.
Tesela teselaDeLaVuelta(int vuelta) {
    // Twenty tiles to a row: vuelta 45 gives x 9005 and y 16002. From 0 to 399 no pair repeats, so
    // a tile kept from an earlier iteration can't answer a later one.
    return {int(kZoom), 9000 + vuelta % 20, 16000 + vuelta / 20};
}

void TeselaPedidaYDecodificada(benchmark::State& estado) {
    const QByteArray png = teselaDeMuestra(15, 9241, 16400);
    std::map<std::string, std::string> cuerpos;
    for (int i = 0; i < kTeselasPedidas; ++i) {
        cuerpos[rutaDe(teselaDeLaVuelta(i))] = png.toStdString();
    }
    ServidorDeBench servidor(cuerpos);
    MapaDeTeselas mapa({.base = servidor.url() + QStringLiteral("/teselas"), .alfiler = false});
    mapa.resize(1, 1);
    mapa.show();
    // Settles whatever the map asks for on being shown, before the first timed move.
    bombearHasta([&] { return mapa.teselasPendientes() == 0; }, kSinLimite);
    int vuelta = 0;
    for (auto _ : estado) {
        const Tesela t = teselaDeLaVuelta(vuelta++);
        // Aims at the middle of the tile, far from its edges, so that a one-pixel view touches no
        // neighbour: x 9000 gives 9000.5 × 256 = 2,304,128.
        const QPointF medioDeLaTesela((t.x + 0.5) * 256, (t.y + 0.5) * 256);
        mapa.mover(puntoDelPixel(medioDeLaTesela, t.z), kZoom);
        bombearHasta([&] { return mapa.teselasPendientes() == 0; }, kSinLimite);
    }
}

void LoadFromDataDesnudo(benchmark::State& estado) {
    const QByteArray png = teselaDeMuestra(15, 9241, 16400);
    for (auto _ : estado) {
        QImage imagen;
        imagen.loadFromData(png);
        benchmark::DoNotOptimize(imagen.constBits());
    }
}

}  // namespace

BENCHMARK(VistaDelMapa)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(DrawImageDesnudo)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(TeselaPedidaYDecodificada)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kTeselasPedidas)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(LoadFromDataDesnudo)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
