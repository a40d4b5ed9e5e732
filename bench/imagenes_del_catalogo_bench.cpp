// Ten portrait images for the assistant: rasterising the intermediate PDF's pages through the
// desktop's renderer and encoding them as PNG, next to building that PDF in the same run.
#include "core/catalogo/armar_pdf.h"
#include "pdf_render/qt_pdf_renderer.h"

#include "recursos_de_bench.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace catalogo;

namespace {

// The key under which the photo is stored in the resources and by which each product names it; the
// two must match for the photo to be found.
const QString kFotoDelBanco = QStringLiteral("https://luna.tienda.ec/aro.jpg");

std::shared_ptr<const Recursos> recursosDeImagenes() {
    auto r = recursosConDejaVu();
    r->fotos[kFotoDelBanco] = fotoDeBench(900);
    return r;
}

std::shared_ptr<const DatosCatalogo> datosDeImagenes() {
    auto d = std::make_shared<DatosCatalogo>();
    d->colores = {"#FFFFFF", "#1F3A5F", "#E8EEF5", "#D9465F", "#DDDDDD", "#16A34A"};
    // A fixed date, so the document does not change with the day of the run.
    d->fecha = QDateTime(QDate(2025, 12, 5), QTime(10, 0));
    d->titulo = QStringLiteral("Diciembre");
    d->tienda.nombre = QStringLiteral("Bisutería Luna");
    d->tienda.direccion = QStringLiteral("https://luna.tienda.ec");
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d->enlaceBase = QStringLiteral("https://luna.tienda.ec/");
    return d;
}

// All ten share one photo and one description and differ only in their id and name.
std::vector<FilaProducto> diezProductos() {
    std::vector<FilaProducto> filas;
    for (int i = 0; i < 10; ++i) {
        FilaProducto f;
        f.id = QString::number(i);
        f.nombre = QStringLiteral("Aro %1").arg(i);
        f.seccion = QStringLiteral("Aretes");
        f.fotos = {kFotoDelBanco};
        f.precio =
            PrecioEscrito{.precio = QStringLiteral("$12,00"), .rebaja = QStringLiteral("−20 %")};
        f.descripcion = QStringLiteral("Baño de oro de 18 quilates, hecho a mano.");
        filas.push_back(f);
    }
    return filas;
}

// Makes the data, the resources and the products again at each call, so armarElPdf times those
// steps as well as the writing of the PDF.
QByteArray pdfDelBanco() {
    return imagenesPdf(datosDeImagenes(), recursosDeImagenes(), kImagenAlta, {}, {},
                       diezProductos());
}

void armarElPdf(benchmark::State& estado) {
    for (auto _ : estado) {
        QByteArray pdf = pdfDelBanco();
        benchmark::DoNotOptimize(pdf);
    }
}

void pasarAPng(benchmark::State& estado) {
    // Built once before the loop, which leaves only the rasterising and the PNG encoding in the
    // time.
    const QByteArray pdf = pdfDelBanco();
    const QtPdfRenderer rasterizador;
    for (auto _ : estado) {
        std::vector<QByteArray> imagenes = _pngDeLasPaginas(rasterizador, pdf, 1080);
        benchmark::DoNotOptimize(imagenes);
    }
}

}  // namespace

BENCHMARK(armarElPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(pasarAPng)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The GUI application instead of the core one, since pages are drawn into images here. It is
    // created before any benchmark runs and outlives them all.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
