// The members sheet of a customer area of 5,000 people against one of 50, 1280 × 800 on the
// offscreen platform: "Ver quién está dentro" pressed, the members read from a loopback server,
// the sheet opened over its list and painted, then paged from the first row to the last,
// painting every screenful, and closed.
#include "core/di/app_dependencies.h"
#include "presentation/providers/campanas_provider.h"
#include "presentation/screens/campanas/areas_tab.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"

#include "bombear.h"
#include "memory_secure_storage.h"
#include "recorrer_lista.h"
#include "servidor_de_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Longer than any run.
constexpr int kSinLimiteDelArea = 10 * 60 * 1000;

std::string gente(int cuantos) {
    static const char* const canales[] = {"whatsapp", "telegram", "instagram", "facebook", "web"};
    Json datos = Json::array();
    for (int i = 0; i < cuantos; ++i) {
        const char* canal = canales[i % 5];
        const bool alcanzable = i % 5 < 2 && i % 11 != 0;
        datos.push_back({{"conversationId", "c-" + std::to_string(i)},
                         {"nombre", "Cliente de prueba " + std::to_string(i)},
                         {"canal", canal},
                         {"alcanzable", alcanzable},
                         {"pidioBaja", i % 11 == 0}});
    }
    return Json{{"data", datos}}.dump();
}

void AbrirYRecorrer(benchmark::State& estado) {
    const int cuantos = int(estado.range(0));
    ServidorDeBench servidor({
        {"/api/admin/listas",
         Json{{"data",
               {{{"id", "a1"}, {"nombre", "Clientes"}, {"cuantos", cuantos}, {"alcanzables", 0}}}}}
             .dump()},
        {"/api/admin/campanas", R"({"data":[]})"},
        {"/api/admin/listas/sugerencias", R"({"data":[]})"},
        {"/api/admin/listas/a1/contactos", gente(cuantos)},
    });
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    auto d = AppDependencies::bootstrap(llavero,
                                        {.servidor = servidor.url(), .carpeta = carpeta.path()});
    CampanasProvider campanas(d->campanas);
    campanas.load();
    bombearHasta([&] { return campanas.estado() == LoadState::ready; }, kSinLimiteDelArea);

    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    columna->setContentsMargins(0, 0, 0, 0);
    auto* tab = new AreasTab(campanas);
    columna->addWidget(tab);
    ventana.resize(1280, 800);
    ventana.show();
    auto* ver = tab->findChild<QPushButton*>(QStringLiteral("area-a1-ver"));

    qint64 aperturas = 0;
    int pantallas = 0;
    for (auto _ : estado) {
        QElapsedTimer desde;
        desde.start();
        ver->click();
        QPointer<AppSheet> hoja;
        AppListView* lista = nullptr;
        bombearHasta(
            [&] {
                hoja = ventana.findChild<AppSheet*>(QStringLiteral("gente-del-area"));
                lista = hoja && hoja->isVisible()
                            ? hoja->findChild<AppListView*>(QStringLiteral("gente-del-area-lista"))
                            : nullptr;
                return lista != nullptr;
            },
            kSinLimiteDelArea);
        lista->viewport()->repaint();
        aperturas += desde.nsecsElapsed();
        pantallas = recorrerDeArribaAAbajo(*lista);
        benchmark::DoNotOptimize(lista->model()->rowCount());
        hoja->reject();
        // Called outside any event loop, so its deleteLater waits for this.
        bombearHasta(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !hoja;
            },
            kSinLimiteDelArea);
    }
    estado.counters["pantallas"] = pantallas;
    // From the press to the painted sheet: the request, the answer read, the sheet laid out.
    estado.counters["apertura_ms"] =
        benchmark::Counter(double(aperturas) / 1e6, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(AbrirYRecorrer)
    ->Arg(50)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
