// The invoicing screen's documents with 5,000 documents, 900 × 800 on the offscreen platform,
// against reading the same JSON into FactComprobante rows alone: from the answer's bytes
// (served by a loopback server) to the first painted list, and one switch of the filter to
// invoices until the list is painted again. The counters give both as ratios to the plain read.
#include "core/di/app_dependencies.h"
#include "domain/entities/facturacion.h"
#include "presentation/screens/facturacion/facturacion_screen.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/opciones.h"

#include "bombear.h"
#include "leer_solo.h"
#include "memory_secure_storage.h"
#include "servidor_de_bench.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Longer than any run.
constexpr int kSinLimite = 10 * 60 * 1000;

// Terms accepted, one issuer in use.
std::string configuracion() {
    // The extra pair of braces around the professional and around the issuer makes each list a
    // JSON array holding one object; with one pair fewer it would serialise as a bare object.
    return Json{{"data",
                 {{"modo", "profesional"},
                  {"miProfesionalId", "p1"},
                  {"profesionales", {{{"id", "p1"}, {"nombre", "Dra. Ana Salazar"}}}},
                  {"emisores",
                   {{{"id", "em-1"},
                     {"profesionalId", "p1"},
                     {"ruc", "1714982632001"},
                     {"razonSocial", "SALAZAR ANA"},
                     {"usable", true},
                     {"ambiente", 2}}}}}}}
        .dump();
}

// Rows depend on the index alone, so every run serves the same bytes. Every fourth row is a
// nota_venta: of 5,000 rows 1,250 are, which leaves 3,750 invoices. The filter's wait relies on
// that mix, since it looks for a row count below the total.
std::string comprobantes(int cuantos) {
    // Seven states against a type that repeats every four rows: 7 and 4 share no factor, so each
    // state meets both types within 28 rows.
    static const char* const kEstados[] = {"borrador",  "firmado",    "enviado", "autorizado",
                                           "rechazado", "registrada", "anulado"};
    Json datos = Json::array();
    for (int i = 0; i < cuantos; ++i) {
        const bool nota = i % 4 == 0;
        // The day runs from 10 to 27, so it has two digits and exists in the month. Totals run
        // from 1,500 to at most 21,499 cents.
        Json fila = {{"id", "c-" + std::to_string(i)},
                     {"emisorId", "em-1"},
                     {"tipo", nota ? "nota_venta" : "factura"},
                     {"estado", kEstados[i % 7]},
                     {"fechaEmision", "2026-12-" + std::to_string(10 + i % 18)},
                     {"comprador",
                      {{"tipoId", "05"},
                       {"id", std::to_string(1710000000 + i)},
                       {"nombre", "Paciente de prueba " + std::to_string(i)}}},
                     {"totalCents", 1500 + (i * 37) % 20000}};
        // Rows whose index divides by 7 are the ones in state "borrador", and they carry no
        // "numero" key at all. Row 8, "firmado", gets 001-001-100000008.
        if (i % 7) {
            fila["numero"] = "001-001-" + std::to_string(100000000 + i).substr(0, 9);
        }
        datos.push_back(std::move(fila));
    }
    return Json{{"data", datos}}.dump();
}

// The flag is held by value, so the coroutine shares its ownership and can still write it after a
// suspension. It turns true only if the load returns without throwing.
QCoro::Task<void> cargarYAvisar(FacturacionScreen* pantalla, std::shared_ptr<bool> hecha) {
    co_await pantalla->cargar();
    *hecha = true;
}

// One load of the screen, run to its end.
void cargar(FacturacionScreen* pantalla) {
    auto hecha = std::make_shared<bool>(false);
    // A QCoro task starts running at the call, so the load is already under way when the wait
    // below begins.
    const QCoro::Task<void> tarea = cargarYAvisar(pantalla, hecha);
    bombearHasta([&] { return *hecha; }, kSinLimite);
}

void ComprobantesRespectoALaLectura(benchmark::State& estado) {
    const int cuantos = int(estado.range(0));
    const std::string cuerpo = comprobantes(cuantos);
    ServidorDeBench servidor({{"/api/admin/facturacion/config", configuracion()},
                              {"/api/admin/facturacion/comprobantes", cuerpo}});
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    auto d = AppDependencies::bootstrap(llavero,
                                        {.servidor = servidor.url(), .carpeta = carpeta.path()});

    // Declared after d so that it is destroyed before it: the window owns the screen through its
    // layout, and the screen was built on d->api.
    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    columna->setContentsMargins(0, 0, 0, 0);
    auto* pantalla = new FacturacionScreen(d->api);
    columna->addWidget(pantalla);
    ventana.resize(900, 800);
    ventana.show();
    // A first load outside the timed loop, which also lets the check below see a full list.
    cargar(pantalla);
    // Looks the list up at each call instead of keeping a pointer across loads. It gives null when
    // the screen holds no such list, which the check below covers.
    const auto lista = [&] {
        return pantalla->findChild<AppListView*>();
    };
    // Returns before the loop, which dereferences the list and would wait for row counts that a
    // failed load never reaches.
    if (!lista() || lista()->model()->rowCount() != cuantos) {
        estado.SkipWithError("la lista de comprobantes no se mostró");
        return;
    }

    // Sums in nanoseconds over all iterations. The benchmark's own time per iteration also
    // includes the plain read and the filter's reset, so the separate figures are in the counters.
    qint64 lecturas = 0;
    qint64 primeras = 0;
    qint64 filtros = 0;
    for (auto _ : estado) {
        lecturas += leerSolo<FactComprobante>(cuerpo);
        QElapsedTimer desde;
        desde.start();
        cargar(pantalla);
        // repaint() paints before it returns, so the painting falls inside the measured span;
        // update() would only schedule it.
        lista()->viewport()->repaint();
        primeras += desde.nsecsElapsed();

        auto* filtro = pantalla->findChild<SegmentedButton*>();
        desde.restart();
        filtro->segmento(1)->click();
        // Done once the model has dropped below the full count, here from 5,000 rows to the 3,750
        // invoices.
        bombearHasta([&] { return lista()->model()->rowCount() < cuantos; }, kSinLimite);
        lista()->viewport()->repaint();
        filtros += desde.nsecsElapsed();
        // Back to the whole list after the clock was read, so this is in no counter. Without it
        // the next wait for fewer rows could end at once.
        filtro->segmento(0)->click();
        bombearHasta([&] { return lista()->model()->rowCount() == cuantos; }, kSinLimite);
        benchmark::DoNotOptimize(lista()->model()->rowCount());
    }
    // At least 1, so that the ratios never divide by zero.
    const double lectura = double(std::max<qint64>(lecturas, 1));
    estado.counters["lectura_ms"] =
        benchmark::Counter(double(lecturas) / 1e6, benchmark::Counter::kAvgIterations);
    // The requests, the answers read and the rows reset and painted, over the plain read.
    estado.counters["primera_lista_x"] = double(primeras) / lectura;
    // Both sums cover the same iterations, so their number cancels out: 30 ms of filtering over
    // 120 ms of reading gives 0.25 however many iterations ran.
    estado.counters["filtro_x"] = double(filtros) / lectura;
}

}  // namespace

BENCHMARK(ComprobantesRespectoALaLectura)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
