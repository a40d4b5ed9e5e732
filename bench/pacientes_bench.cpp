// The patients tab applying a search answer of 5,000 files against one of 50, 600 × 800 on the
// offscreen platform: Enter in the search field, the answer read from a loopback server, the
// list filled and painted, then paged from the first row to the last, painting every
// screenful.
#include "core/di/app_dependencies.h"
#include "core/huella/entrada_sin_conexion.h"
#include "core/storage/guarda_segura.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/citas/pacientes_tab.h"
#include "presentation/widgets/app_list_view.h"

#include "bombear.h"
#include "memory_secure_storage.h"
#include "recorrer_lista.h"
#include "servidor_de_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Longer than any run.
constexpr int kSinLimite = 10 * 60 * 1000;

// Gives the server's answer as text, with the rows under "data". Identity numbers keep ten digits,
// since 10000000 + i stays at eight for the sizes used here.
std::string pacientes(int cuantos) {
    Json datos = Json::array();
    for (int i = 0; i < cuantos; ++i) {
        Json fila = {{"id", "pac-" + std::to_string(i)},
                     {"nombre", "Paciente de prueba " + std::to_string(i)},
                     {"cedula", "17" + std::to_string(10000000 + i)},
                     {"visitas", i % 7}};
        // Rows with no visits get no last date: row 7 has 0 visits and no "ultima", while row 8
        // has 1 visit and 2026-12-18. Days run from 10 to 27, so they need no zero padding.
        if (i % 7) {
            fila["ultima"] = "2026-12-" + std::to_string(10 + i % 18);
        }
        datos.push_back(std::move(fila));
    }
    return Json{{"data", datos}}.dump();
}

// Sets up the dependencies and one tab outside the loop, then repeats search and paging on that
// same tab. An iteration's time covers both parts, while respuesta_ms covers only the search up to
// its first paint.
void BuscarYRecorrer(benchmark::State& estado) {
    const int cuantos = int(estado.range(0));
    // The server, folder and storage are declared before what is built on them, so they are
    // destroyed after it.
    ServidorDeBench servidor({{"/api/admin/pacientes", pacientes(cuantos)}});
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    auto d = AppDependencies::bootstrap(llavero,
                                        {.servidor = servidor.url(), .carpeta = carpeta.path()});
    GuardaSegura guarda(llavero);
    QSettings preferencias(carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EntradaSinConexion entrada(guarda, preferencias, d->reloj);
    AuthProvider auth(d->authRepo, d->api, d->client, entrada, d->sinConexion, d->reloj);
    AppRouter router(auth);

    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    columna->setContentsMargins(0, 0, 0, 0);
    auto* tab = new PacientesTab(ServiciosDePacientes{
        .agenda = d->agenda, .reloj = d->reloj, .auth = auth, .router = router});
    // The layout hands the tab to ventana, which deletes it. The window is declared after auth and
    // router, so the tab goes before the objects it was given.
    columna->addWidget(tab);
    ventana.resize(600, 800);
    ventana.show();
    // Waits out the load that opening the tab starts, so it doesn't run into the first timed
    // search.
    bombearHasta([&] { return !tab->cargando(); }, kSinLimite);

    AppListView& lista = *tab->lista();
    qint64 respuestas = 0;
    int pantallas = 0;
    for (auto _ : estado) {
        QElapsedTimer desde;
        desde.start();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Sent straight to the field, so the window needs no keyboard focus, and handled before
        // the call returns.
        QCoreApplication::sendEvent(tab->buscar(), &enter);
        bombearHasta([&] { return !tab->cargando(); }, kSinLimite);
        // repaint() paints at once, where update() would only schedule it, so the first screenful
        // falls inside the measured time.
        lista.viewport()->repaint();
        // Nanoseconds add up over the iterations; the counter divides by 1e6 and by their number,
        // so 60,000,000 ns over 3 iterations is reported as 20 ms.
        respuestas += desde.nsecsElapsed();
        pantallas = recorrerDeArribaAAbajo(lista);
        benchmark::DoNotOptimize(lista.model()->rowCount());
    }
    estado.counters["pantallas"] = pantallas;
    // From Enter to the painted list: the request, the answer read, the rows reset.
    estado.counters["respuesta_ms"] =
        benchmark::Counter(double(respuestas) / 1e6, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BuscarYRecorrer)
    ->Arg(50)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
