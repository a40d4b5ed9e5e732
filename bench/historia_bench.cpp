// The clinical record's patient list with 10,000 patients, 600 × 800 on the offscreen platform,
// against reading the same JSON into HcPacienteResumen rows alone: from the answer's bytes
// (served by a loopback server) to the first painted frame, and one scroll from the first row
// to the last painting every screenful. The counters give both as ratios to the plain read.
#include "core/di/app_dependencies.h"
#include "core/huella/entrada_sin_conexion.h"
#include "core/storage/guarda_segura.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/historia/historia_screen.h"
#include "presentation/widgets/app_list_view.h"

#include "bombear.h"
#include "leer_solo.h"
#include "memory_secure_storage.h"
#include "recorrer_lista.h"
#include "servidor_de_bench.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Longer than any run.
constexpr int kSinLimite = 10 * 60 * 1000;

// Rows depend on the index alone, so every run serves the same bytes. The cedula has ten digits,
// such as 1710000042 for patient 42, ages go from 0 to 89, and every ninth patient has allergies.
std::string pacientes(int cuantos) {
    Json datos = Json::array();
    for (int i = 0; i < cuantos; ++i) {
        Json fila = {{"id", "hc-" + std::to_string(i)},
                     {"nombre", "Paciente de prueba " + std::to_string(i)},
                     {"cedula", "17" + std::to_string(10000000 + i)},
                     {"edad", i % 90},
                     {"tieneAlergias", i % 9 == 0}};
        // Every fifth patient has no "ultimaConsulta" key, so the rows without a visit are
        // exercised too: 2,000 of the 10,000.
        if (i % 5) {
            fila["ultimaConsulta"] = "2026-12-" + std::to_string(10 + i % 18) + "T15:00:00Z";
        }
        datos.push_back(std::move(fila));
    }
    return Json{{"data", datos}}.dump();
}

// The services, the window and a first load are set up outside the loop. Each iteration then takes
// three separate times over the same answer: the plain read, a reload up to its first paint, and
// the scroll.
void ListaDeHistoriasRespectoALaLectura(benchmark::State& estado) {
    const int cuantos = int(estado.range(0));
    const std::string cuerpo = pacientes(cuantos);
    ServidorDeBench servidor({{"/api/admin/historia/pacientes", cuerpo}});
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    auto d = AppDependencies::bootstrap(llavero,
                                        {.servidor = servidor.url(), .carpeta = carpeta.path()});
    // From here to the router each object is built on earlier ones, so their order matters, both
    // here and for the destruction in reverse.
    GuardaSegura guarda(llavero);
    // An ini file in the temporary folder, so the run leaves the user's own settings alone.
    QSettings preferencias(carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    EntradaSinConexion entrada(guarda, preferencias, d->reloj);
    AuthProvider auth(d->authRepo, d->api, d->client, entrada, d->sinConexion, d->reloj);
    AppRouter router(auth);

    // Declared last so that it is destroyed first, and with it the screen, which its layout hands
    // over to it and which was given the services above.
    QWidget ventana;
    auto* columna = new QVBoxLayout(&ventana);
    columna->setContentsMargins(0, 0, 0, 0);
    auto* pantalla = new HistoriaScreen(ServiciosDeHistoria{.historia = d->historia,
                                                            .segundoFactor = d->segundoFactor,
                                                            .reloj = d->reloj,
                                                            .auth = auth,
                                                            .router = router},
                                        std::nullopt, std::nullopt);
    columna->addWidget(pantalla);
    ventana.resize(600, 800);
    ventana.show();
    ListaDeHistorias& lista = *pantalla->lista();
    // Waits out any load already under way, so that the first timed one does not overlap it.
    bombearHasta([&] { return !lista.cargando(); }, kSinLimite);

    qint64 lecturas = 0;
    qint64 primeros = 0;
    qint64 recorridos = 0;
    int pantallas = 0;
    for (auto _ : estado) {
        // The reference is read again in each iteration, so it is measured under the same
        // conditions as the list.
        lecturas += leerSolo<HcPacienteResumen>(cuerpo);
        QElapsedTimer desde;
        desde.start();
        lista.cargar();
        bombearHasta([&] { return !lista.cargando(); }, kSinLimite);
        // Paints before returning, which puts the frame inside the measured time; update() would
        // leave it to the event loop.
        lista.lista()->viewport()->repaint();
        primeros += desde.nsecsElapsed();
        // Starts the clock again, so the scroll does not carry the load's time.
        desde.restart();
        pantallas = recorrerDeArribaAAbajo(*lista.lista());
        recorridos += desde.nsecsElapsed();
        benchmark::DoNotOptimize(lista.lista()->model()->rowCount());
    }
    // At least 1, so that the ratios never divide by zero.
    const double lectura = double(std::max<qint64>(lecturas, 1));
    estado.counters["pantallas"] = pantallas;
    estado.counters["lectura_ms"] =
        benchmark::Counter(double(lecturas) / 1e6, benchmark::Counter::kAvgIterations);
    // The request, the answer read and the rows reset and painted, over the plain read.
    estado.counters["primer_cuadro_x"] = double(primeros) / lectura;
    // Both sums cover the same iterations, so no average is needed: 90 ms of scrolling over 60 ms
    // of reading gives 1.5.
    estado.counters["recorrido_x"] = double(recorridos) / lectura;
}

}  // namespace

BENCHMARK(ListaDeHistoriasRespectoALaLectura)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
