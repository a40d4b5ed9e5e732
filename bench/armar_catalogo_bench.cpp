// A 300-product album whose 300 distinct 2000 × 1500 photos come from a loopback server: the
// first build of the run (fonts, downloads, reductions on the worker, disk copies) next to a
// second build in the same run, answered from the memory caches.
#include "../tests/support/esperar.h"
#include "core/catalogo/armar_pdf.h"

#include "cliente_de_bench.h"
#include "servidor_de_bench.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Sets both the photos served and the rows of the album, so each photo a row asks for has an
// answer.
constexpr int kProductos = 300;
constexpr int kSinLimite = 30 * 60 * 1000;

std::map<std::string, std::string> fotosDelBanco() {
    std::map<std::string, std::string> fotos;
    for (int i = 0; i < kProductos; ++i) {
        QImage imagen(2000, 1500, QImage::Format_RGB32);
        // The hue is what makes the photos differ: 300 stay under the 360 hues, but with more than
        // 360 products the colours would start to repeat.
        imagen.fill(QColor::fromHsv(i % 360, 160, 200));
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        imagen.save(&b, "JPG", 85);
        // The key is the path the server answers, and it must match the one albumDelBanco writes
        // in `fotos`: product 7 asks for /f/7.jpg.
        fotos["/f/" + std::to_string(i) + ".jpg"] = jpeg.toStdString();
    }
    return fotos;
}

DatosCatalogo albumDelBanco() {
    DatosCatalogo d;
    d.ajustes.modelo = Modelo::album;
    d.colores = {"#FFFFFF", "#0E3B2E", "#C9A24A", "#D9465F", "#DDDDDD", "#16A34A"};
    // A fixed date keeps the album the same from one run to the next.
    d.fecha = QDateTime(QDate(2025, 12, 3), QTime(10, 0));
    d.titulo = QStringLiteral("Navidad 2025");
    d.tienda.nombre = QStringLiteral("Bisutería Luna");
    d.tienda.direccion = QStringLiteral("https://luna.tienda.ec");
    d.tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d.enlaceBase = QStringLiteral("https://luna.tienda.ec/");
    d.whatsapp = QStringLiteral("https://wa.me/593991234567?text=Hola");
    Seccion s;
    s.titulo = QStringLiteral("Aretes");
    for (int i = 0; i < kProductos; ++i) {
        FilaProducto f;
        f.id = QString::number(i);
        f.nombre = QStringLiteral("Aro %1").arg(i);
        f.fotos = {QStringLiteral("/f/%1.jpg").arg(i)};
        f.precio = PrecioEscrito{.precio = QStringLiteral("$12,00")};
        f.enlace = QStringLiteral("https://luna.tienda.ec/#p/%1").arg(i);
        s.filas.push_back(f);
    }
    d.secciones.push_back(s);
    return d;
}

// Members are built in this order, and the client needs the address of a server that already
// exists.
struct Banco {
    ServidorDeBench servidor{fotosDelBanco()};
    ClienteDeBench cliente{QUrl(servidor.url())};
    const DatosCatalogo datos = albumDelBanco();
};

Banco& banco() {
    // Built on the first call, from inside a benchmark, so main has already set the data folder
    // and created the application. Both benchmarks share it, and the 300 photos are encoded once,
    // outside the timed loops.
    static Banco b;
    return b;
}

void primeraVez(benchmark::State& estado) {
    Banco& b = banco();
    for (auto _ : estado) {
        // Without this the second and third passes would find the memory caches filled by the pass
        // before, and would measure what otraVez does.
        catalogo::_olvidarCaches();
        QByteArray pdf =
            esperar(catalogo::armarCatalogoPdf(b.cliente.cliente, b.datos), kSinLimite);
        benchmark::DoNotOptimize(pdf);
    }
}

void otraVez(benchmark::State& estado) {
    Banco& b = banco();
    // An untimed build fills the caches first, so the loop starts warm even when this benchmark is
    // run alone through a filter.
    esperar(catalogo::armarCatalogoPdf(b.cliente.cliente, b.datos), kSinLimite);
    for (auto _ : estado) {
        QByteArray pdf =
            esperar(catalogo::armarCatalogoPdf(b.cliente.cliente, b.datos), kSinLimite);
        benchmark::DoNotOptimize(pdf);
    }
}

}  // namespace

BENCHMARK(primeraVez)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(otraVez)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    // The photo copies go to a folder of the run's own.
    QTemporaryDir soporte;
    // Set before the application and the first build, so that no data path is worked out from the
    // user's own folder.
    qputenv("XDG_DATA_HOME", soporte.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
