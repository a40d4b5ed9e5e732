// The product picker's search over 5,000 products: one character typed, the list filtered and
// painted again, against filtering the same names alone, on the offscreen platform.
#include "presentation/screens/tienda/descuentos/elegir_productos.h"
#include "presentation/widgets/app_list_view.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kProductosDelBench = 5000;

std::vector<Producto> productosDelBench() {
    static const char* const nombres[] = {"Aretes", "Pulsera", "Collar", "Anillo", "Tobillera",
                                          "Earcuff"};
    std::vector<Producto> productos;
    for (int i = 0; i < kProductosDelBench; ++i) {
        Producto p;
        p.id = QStringLiteral("p%1").arg(i);
        p.nombre = QStringLiteral("%1 de plata n.º %2").arg(QLatin1String(nombres[i % 6])).arg(i);
        p.categoria = QLatin1String(nombres[(i + 1) % 6]);
        productos.push_back(std::move(p));
    }
    return productos;
}

// The search goes from empty to "c" and back, each step filtered and painted.
void BuscarYPintar(benchmark::State& state) {
    ProductosParaElegir modelo(productosDelBench(), {});
    AppListView vista;
    vista.setUniformItemSizes(true);
    vista.setItemDelegate(new RowDelegate(52, &vista));
    vista.setModel(&modelo);
    vista.resize(420, 420);
    vista.show();
    QCoreApplication::processEvents();
    bool conLetra = false;
    for (auto _ : state) {
        conLetra = !conLetra;
        modelo.filtrar(conLetra ? QStringLiteral("c") : QString());
        vista.viewport()->repaint();
        benchmark::DoNotOptimize(modelo.rowCount());
    }
}

// The reference: the same names in lower case searched for the same text, nothing else.
void SoloFiltrar(benchmark::State& state) {
    std::vector<QString> nombres;
    for (const Producto& p : productosDelBench()) {
        nombres.push_back(p.nombre.toLower());
    }
    bool conLetra = false;
    for (auto _ : state) {
        conLetra = !conLetra;
        const QString buscado = conLetra ? QStringLiteral("c") : QString();
        std::vector<int> vistas;
        vistas.reserve(nombres.size());
        for (int i = 0; i < int(nombres.size()); ++i) {
            if (buscado.isEmpty() || nombres[std::size_t(i)].contains(buscado)) {
                vistas.push_back(i);
            }
        }
        benchmark::DoNotOptimize(vistas.data());
    }
}

}  // namespace

BENCHMARK(BuscarYPintar)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(SoloFiltrar)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
