// The fleet screen's 30 s refresh over a day of 20,000 points, on the offscreen platform: each
// car's status, the day's figures (with the time in motion), the map's layers (the line, its
// start and the cars' discs), the camera's view and one paint of the 1280 × 720 map with every
// tile in memory; against one paint of the same map without the route, in the same run.
#include "presentation/screens/flotas/mis_carros_screen.h"

#include "core/theme/app_theme.h"
#include "domain/entities/flotas.h"
#include "presentation/widgets/mapa_de_teselas.h"
#include "presentation/widgets/mercator.h"

#include "bombear.h"
#include "servidor_de_bench.h"
#include "teselas_demo.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPuntosDelDia = 20'000;
constexpr int kCarros = 20;
constexpr QSize kVistaDeFlota(1280, 720);
// Longer than any run.
constexpr int kSinLimiteDeFlota = 10 * 60 * 1000;
const QDate kDiaDeFlota(2026, 3, 9);

// A day of driving about Quito: a point every 3 s along a winding path, stops now and then.
RutaDelDia diaDeVeintemil() {
    RutaDelDia ruta;
    // As the data source reads them: instants in UTC.
    const qint64 inicio = QDateTime(kDiaDeFlota, QTime(6, 0)).toMSecsSinceEpoch();
    double lat = -0.18;
    double lng = -78.48;
    for (int i = 0; i < kPuntosDelDia; ++i) {
        const double giro = i / 400.0;
        lat += 0.00004 * std::cos(giro);
        lng += 0.00004 * std::sin(giro * 1.3);
        PuntoDeRuta punto;
        punto.lat = lat;
        punto.lng = lng;
        punto.t = QDateTime::fromMSecsSinceEpoch(inicio + qint64(i) * 3000, Qt::UTC);
        punto.velocidad = i % 97 < 10 ? 0.0 : 35.0;
        ruta.puntos.push_back(punto);
    }
    ruta.km = 123.4;
    return ruta;
}

std::vector<Carro> carrosDeLaFlota(const RutaDelDia& ruta) {
    std::vector<Carro> carros;
    for (int i = 0; i < kCarros; ++i) {
        Carro carro;
        carro.id = QStringLiteral("c-%1").arg(i);
        carro.nombre = QStringLiteral("Camión %1").arg(i + 1);
        carro.ultimoContactoAt = ruta.puntos.back().t;
        PuntoDeRuta punto = ruta.puntos[std::size_t(i * (kPuntosDelDia / kCarros))];
        punto.t = ruta.puntos.back().t;
        carro.ultimoPunto = punto;
        carros.push_back(carro);
    }
    return carros;
}

std::string rutaDeTeselaDeFlota(const Tesela& t) {
    return "/teselas/" + std::to_string(t.z) + "/" + std::to_string(t.x) + "/" +
           std::to_string(t.y) + ".png";
}

// The map at the camera the screen gives the day, every tile of its view loaded.
struct MapaDeLaFlota {
    explicit MapaDeLaFlota(const VistaDeLaFlota& vista) {
        const auto [centro, zoom] =
            MapaDeTeselas::camaraPara(vista.encuadre, QSizeF(kVistaDeFlota));
        std::map<std::string, std::string> cuerpos;
        for (const Tesela& t : teselasQueCubren(centro, zoom, QSizeF(kVistaDeFlota))) {
            cuerpos[rutaDeTeselaDeFlota(t)] = teselaDeMuestra(t.z, t.x, t.y).toStdString();
        }
        servidor = std::make_unique<ServidorDeBench>(std::move(cuerpos));
        mapa = std::make_unique<MapaDeTeselas>(
            OpcionesDelMapa{.base = servidor->url() + QStringLiteral("/teselas"),
                            .alfiler = false,
                            .nivelNativo = 18,
                            .atribucion = QStringLiteral("colaboradores de OpenStreetMap"),
                            .fondo = QColor(0xE0, 0xE0, 0xE0)});
        mapa->resize(kVistaDeFlota);
        mapa->show();
        mapa->encuadrar(vista.id, vista.encuadre);
        bombearHasta([&] { return mapa->teselasPendientes() == 0; }, kSinLimiteDeFlota);
    }

    std::unique_ptr<ServidorDeBench> servidor;
    std::unique_ptr<MapaDeTeselas> mapa;
};

void RecargaDeLaFlota(benchmark::State& estado) {
    const RutaDelDia ruta = diaDeVeintemil();
    const std::vector<Carro> carros = carrosDeLaFlota(ruta);
    const std::optional<QString> elegido = carros.front().id;
    const QDateTime ahora = ruta.puntos.back().t.addSecs(20);
    MapaDeLaFlota flota(vistaDeLaFlota(carros, elegido, &ruta, kDiaDeFlota));
    const AppTheme& tema = AppTheme::light();
    QImage lienzo(kVistaDeFlota, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : estado) {
        for (const Carro& carro : carros) {
            benchmark::DoNotOptimize(estadoDelCarro(carro, ahora));
        }
        benchmark::DoNotOptimize(
            cifrasDelDia(&ruta, carros.front().nombre, kDiaDeFlota, kDiaDeFlota));
        flota.mapa->ponerCapas(capasDeLaFlota(carros, elegido, &ruta, tema));
        VistaDeLaFlota vista = vistaDeLaFlota(carros, elegido, &ruta, kDiaDeFlota);
        flota.mapa->encuadrar(vista.id, std::move(vista.encuadre));
        flota.mapa->render(&lienzo);
        benchmark::DoNotOptimize(lienzo.constBits());
    }
}

// The same map, at the same camera, with nothing over its tiles.
void MapaSinRuta(benchmark::State& estado) {
    const RutaDelDia ruta = diaDeVeintemil();
    const std::vector<Carro> carros = carrosDeLaFlota(ruta);
    MapaDeLaFlota flota(vistaDeLaFlota(carros, carros.front().id, &ruta, kDiaDeFlota));
    QImage lienzo(kVistaDeFlota, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : estado) {
        flota.mapa->render(&lienzo);
        benchmark::DoNotOptimize(lienzo.constBits());
    }
}

}  // namespace

BENCHMARK(RecargaDeLaFlota)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(MapaSinRuta)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
