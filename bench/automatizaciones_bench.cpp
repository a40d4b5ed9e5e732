// The automations page's queue tab over 5,000 queued messages against 50, 600 × 800 on the
// offscreen platform: the queue read from a loopback server in no particular order and sorted
// newest first by the holder, the tab built and painted, then paged from the first card to the
// last, painting every screenful.
#include "core/di/app_dependencies.h"
#include "presentation/providers/automation_provider.h"
#include "presentation/screens/automations/queue_tab.h"
#include "presentation/widgets/app_list_view.h"

#include "bombear.h"
#include "memory_secure_storage.h"
#include "recorrer_lista.h"
#include "servidor_de_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Longer than any run.
constexpr int kSinLimiteDeLaCola = 10 * 60 * 1000;

// Each message its own, as a rule's text with the customer's name and order in it; some fit
// on one line, most take two.
std::string mensajeDeEnvio(int i) {
    const std::string n = std::to_string(i);
    switch (i % 3) {
        case 0:
            return "Hola, ¿todo bien con el pedido " + n + "?";
        case 1:
            return "Hola cliente " + n +
                   ", ya casi se terminan las vitaminas que llevaste. "
                   "¿Quieres que te separemos otro frasco? Responde a este mensaje y te lo "
                   "tenemos listo.";
        default:
            return "Hola cliente " + n +
                   ", gracias por visitarnos. ¿Cómo te sentiste con la "
                   "atención? Cualquier duda sobre tus indicaciones, escríbenos por aquí.";
    }
}

// Messages of every state, their times scattered over three months, so that the sort has work.
std::string colaDeEnvios(int cuantos) {
    static const char* const estados[] = {"pending", "sent", "failed", "cancelled"};
    Json datos = Json::array();
    for (int i = 0; i < cuantos; ++i) {
        const int dia = 1 + (i * 7919) % 28;
        const int mes = 1 + (i * 104729) % 3;
        char cuando[32];
        std::snprintf(cuando, sizeof cuando, "2026-%02d-%02dT%02d:00:00", mes, dia, 8 + i % 12);
        Json fila = {{"id", "q-" + std::to_string(i)},
                     {"channel", i % 5 ? "telegram" : "whatsapp"},
                     {"message", mensajeDeEnvio(i)},
                     {"sendAt", cuando},
                     {"status", estados[i % 4]}};
        if (i % 3) {
            fila["contactName"] = "Cliente de prueba " + std::to_string(i);
        } else {
            fila["visitorNo"] = i;
        }
        if (i % 4 == 2) {
            fila["error"] = "El cliente bloqueó al bot en Telegram.";
        }
        if (i % 2) {
            fila["reference"] = "PED-" + std::to_string(1000 + i);
        }
        datos.push_back(std::move(fila));
    }
    return Json{{"data", datos}}.dump();
}

QCoro::Task<void> cargarLaCola(AutomationProvider* automatizaciones, bool* cargada) {
    const bool conEspera = true;
    co_await automatizaciones->load(conEspera);
    *cargada = true;
}

void OrdenarAbrirYRecorrer(benchmark::State& estado) {
    const int cuantos = int(estado.range(0));
    ServidorDeBench servidor(
        {{"/api/admin/automations", R"({"data":[{"id":"r1","name":"Reponer vitaminas"}]})"},
         {"/api/admin/automations/queue", colaDeEnvios(cuantos)}});
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    auto d = AppDependencies::bootstrap(llavero,
                                        {.servidor = servidor.url(), .carpeta = carpeta.path()});

    qint64 cargas = 0;
    qint64 aperturas = 0;
    int pantallas = 0;
    for (auto _ : estado) {
        AutomationProvider automatizaciones(d->automations);
        QElapsedTimer reloj;
        reloj.start();
        bool cargada = false;
        QCoro::Task<void> tarea = cargarLaCola(&automatizaciones, &cargada);
        bombearHasta([&] { return cargada; }, kSinLimiteDeLaCola);
        cargas += reloj.nsecsElapsed();

        reloj.restart();
        QWidget ventana;
        auto* columna = new QVBoxLayout(&ventana);
        columna->setContentsMargins(0, 0, 0, 0);
        auto* tab = new QueueTab(automatizaciones);
        columna->addWidget(tab);
        ventana.resize(600, 800);
        ventana.show();
        QCoreApplication::processEvents();
        tab->lista()->viewport()->repaint();
        aperturas += reloj.nsecsElapsed();

        pantallas = recorrerDeArribaAAbajo(*tab->lista());
        benchmark::DoNotOptimize(tab->modelo()->rowCount());
    }
    estado.counters["pantallas"] = pantallas;
    // From the request to the sorted queue in the holder.
    estado.counters["carga_ms"] =
        benchmark::Counter(double(cargas) / 1e6, benchmark::Counter::kAvgIterations);
    // From building the tab to its first painted screenful: the cards measured.
    estado.counters["apertura_ms"] =
        benchmark::Counter(double(aperturas) / 1e6, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(OrdenarAbrirYRecorrer)
    ->Arg(50)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
