// The shop's orders tab over 5,000 web-shop orders, 1280 × 800 on the offscreen platform:
// opening the tab (the read, the list model and the cards in view) and one switch of the
// filter, against reading the same answer into PedidoTienda records alone, in the same run.
#include "core/di/app_dependencies.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/providers/pedidos_tienda_provider.h"
#include "presentation/screens/tienda/pedidos_tienda.h"

#include "bombear.h"
#include "memory_secure_storage.h"
#include "servidor_de_bench.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// One server, one set of dependencies and one window are built on first use and shared by the
// benchmarks below. Two of them open a tab in that window and wait until its orders have arrived:
// one times the opening itself, the other opens beforehand and times filter changes. The third
// skips the widgets and awaits the data source directly. The reads finish in the event loop, so
// each wait pumps events until its result is there.
constexpr int kPedidosDeBench = 5000;
constexpr int kSinLimiteDePedidos = 10 * 60 * 1000;

std::string pedidosDeBench() {
    const char* const estados[] = {"nuevo", "confirmado", "entregado", "cancelado"};
    Json datos = Json::array();
    // States rotate by i % 4, giving 1,250 orders in each; delivery alternates between pickup and
    // shipping.
    for (int i = 0; i < kPedidosDeBench; ++i) {
        const std::string n = std::to_string(i);
        Json p = {
            {"id", "p-" + n},
            {"numero", i + 1},
            {"estado", estados[i % 4]},
            {"cliente", "Cliente " + n},
            {"telefono", "0991" + std::to_string(100000 + i)},
            {"entrega", i % 2 ? "envio" : "retiro"},
            {"direccion", "Calle " + n},
            {"lineas",
             Json::array(
                 {{{"nombre", "Aretes"}, {"variante", "Dorado"}, {"cantidad", 2}, {"precio", 8.5}},
                  {{"nombre", "Collar"}, {"cantidad", 1}, {"precio", 20}}})},
            {"total", 37},
            {"fecha", "2026-03-05T14:05:00"}};
        // Every fifth order, 1,000 in all, adds a combo, a coupon and a discount. As 5 and 4 share
        // no factor, these fall in all four states: orders 0, 5, 10 and 15 are nuevo, confirmado,
        // entregado and cancelado.
        if (i % 5 == 0) {
            p["combos"] = Json::array({{{"nombre", "Par"}, {"veces", 1}, {"ahorro", 3.5}}});
            p["cupon"] = "MAMA20";
            p["descuento"] = 2.5;
        }
        datos.push_back(std::move(p));
    }
    return Json{{"data", datos}}.dump();
}

// Member order matters: d is started with the server's address, the folder's path and the storage,
// and fuente is built from d, so each must come after what it uses.
struct PedidosDeBench {
    ServidorDeBench servidor{{{"/api/admin/tienda/pedidos", pedidosDeBench()}}};
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    std::unique_ptr<AppDependencies> d = AppDependencies::bootstrap(
        llavero, {.servidor = servidor.url(), .carpeta = carpeta.path()});
    ProductosRemoteDataSource fuente{d->api};
    QWidget ventana;

    PedidosDeBench() {
        auto* columna = new QVBoxLayout(&ventana);
        columna->setContentsMargins(0, 0, 0, 0);
        ventana.resize(1280, 800);
        // The window is shown here, still empty, so its first appearance isn't charged to the
        // opening of a tab.
        ventana.show();
    }

    static PedidosDeBench& uno() {
        // Created once and never deleted: a plain static would destroy its QWidget at exit, after
        // the application object in main is gone.
        static auto* bench = new PedidosDeBench;
        return *bench;
    }

    // Gives a tab whose orders have already been read. It is a child of the window, and the
    // callers delete it when they finish, so tabs don't pile up in the layout.
    PedidosTiendaTab* abrir() {
        auto* tab = new PedidosTiendaTab(
            ServiciosDePedidosTienda{.productos = fuente, .reloj = d->reloj}, &ventana);
        ventana.layout()->addWidget(tab);
        tab->show();
        bombearHasta([&] { return tab->estado().pedidos().has_value(); }, kSinLimiteDePedidos);
        // The condition never holds, so the limit of 0 is what ends this call.
        bombearHasta([] { return false; }, 0);
        return tab;
    }
};

void AbrirLaPestana(benchmark::State& estado) {
    PedidosDeBench& b = PedidosDeBench::uno();
    for (auto _ : estado) {
        PedidosTiendaTab* tab = b.abrir();
        benchmark::DoNotOptimize(tab->modelo().rowCount());
        // Inside the loop, so closing the tab is timed along with opening it.
        delete tab;
    }
}

void CambiarElFiltro(benchmark::State& estado) {
    PedidosDeBench& b = PedidosDeBench::uno();
    PedidosTiendaTab* tab = b.abrir();
    int vuelta = 0;
    for (auto _ : estado) {
        // Even turns clear the filter and odd ones set "nuevo", so from the second turn on each
        // call asks for a different filter than the one before. Setting the same one repeatedly
        // could leave nothing to measure.
        tab->estado().setFiltro(vuelta++ % 2 ? std::optional<QString>(QStringLiteral("nuevo"))
                                             : std::nullopt);
        bombearHasta([] { return false; }, 0);
        benchmark::DoNotOptimize(tab->modelo().rowCount());
    }
    delete tab;
}

void SoloLeerLosPedidos(benchmark::State& estado) {
    PedidosDeBench& b = PedidosDeBench::uno();
    for (auto _ : estado) {
        std::optional<std::vector<PedidoTienda>> leidos;
        // The coroutine reaches its captures through this lambda object, so the lambda needs a
        // name that lives until the wait ends; a temporary would be gone while the read is
        // suspended.
        auto tarea = [&]() -> QCoro::Task<void> {
            std::vector<PedidoTienda> lista = co_await b.fuente.pedidosTienda();
            // Filled only once the whole list has been read, which makes has_value() the sign that
            // the wait can stop.
            leidos = std::move(lista);
        };
        auto hecha = tarea();
        bombearHasta([&] { return leidos.has_value(); }, kSinLimiteDePedidos);
        benchmark::DoNotOptimize(leidos->size());
    }
}

}  // namespace

BENCHMARK(AbrirLaPestana)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(CambiarElFiltro)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(SoloLeerLosPedidos)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
