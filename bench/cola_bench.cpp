// The offline queue through the client: queueing changes whose patches rewrite a large stored
// list, and uploading them to a loopback server.
#include "../tests/support/esperar.h"
#include "../tests/support/memory_secure_storage.h"
#include "cliente_de_bench.h"
#include "core/network/api_client.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"

#include "core/offline/rafaga_de_cambios.h"
#include "core/offline/retoques.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kCambios = 1000;
// Longer than any run; esperar's own default is made for tests.
constexpr int kSinLimite = 30 * 60 * 1000;
constexpr int kProductos = 5000;
const QString kLista = QStringLiteral("/api/admin/tienda/productos");

Json listaDeProductos() {
    Json lista = {{"data", Json::array()}};
    for (int i = 0; i < kProductos; ++i) {
        lista["data"].push_back({{"id", "p" + std::to_string(i)},
                                 {"nombre", "Producto " + std::to_string(i)},
                                 {"stock", i}});
    }
    return lista;
}

// Answers every request with 200 "{}" from a thread of its own.
class Servidor {
public:
    Servidor() {
        server_.Get(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        server_.Put(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        hilo_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Servidor() {
        server_.stop();
        hilo_.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_)); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread hilo_;
};

// The stock of one product set to `i`, and the same change as its queue row.
CambioSinConexion cambioDeStock(int i) {
    const std::string id = "p" + std::to_string(i % kProductos);
    return CambioSinConexion(QStringLiteral("Stock"),
                             {.parches = {Coleccion::cambio(kLista, QStringLiteral("data"),
                                                            Json(id), Json{{"stock", i}})}});
}

OperacionGuardada operacionDeStock(int i) {
    OperacionGuardada op;
    op.id = QStringLiteral("c%1").arg(i);
    op.metodo = QStringLiteral("PUT");
    op.ruta = kLista + QStringLiteral("/p") + QString::number(i);
    op.cuerpo = QString::fromStdString(Json{{"stock", i}}.dump());
    op.descripcion = QStringLiteral("Stock");
    op.creada = QDateTime::currentDateTimeUtc();
    op.parches = cambioDeStock(i).parches();
    return op;
}

// A fresh user copy holding the list, with a client pointed at `base`.
struct Copia : ClienteDeBench {
    explicit Copia(const QUrl& base) : ClienteDeBench(base) {
        esperar(cliente.guardarComo(kLista, {}, listaDeProductos()));
    }
};

// Nothing listens there: every write is queued.
QUrl sinServidor() {
    Servidor apagado;
    return apagado.url();
}

double retoqueEnSitioMs();

// 1,000 changes queued one by one through the client, each awaited as a screen does, until
// the store has put everything on disk (dispose() writes back what it keeps in memory).
// With `conRetoques` false the changes patch nothing: what their rows alone cost.
void encolarUnoAUno(benchmark::State& state, bool conRetoques) {
    const QUrl base = sinServidor();
    const double soloRetoques = retoqueEnSitioMs();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto copia = std::make_unique<Copia>(base);
        state.ResumeTiming();
        const auto antes = std::chrono::steady_clock::now();
        for (int i = 0; i < kCambios; ++i) {
            const QString ruta = kLista + QStringLiteral("/p") + QString::number(i);
            CambioSinConexion cambio =
                conRetoques ? cambioDeStock(i) : CambioSinConexion(QStringLiteral("Stock"));
            esperar(copia->cliente.escribirOEncolar(std::move(cambio), QStringLiteral("PUT"), ruta,
                                                    Json{{"stock", i}}));
        }
        copia->sinConexion.dispose();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - antes)
                     .count();
        state.PauseTiming();
        copia.reset();
        state.ResumeTiming();
    }
    state.counters["veces_el_retoque"] = total / double(state.iterations()) / soloRetoques;
}

void EncolarMilCambiosSobreCincoMil(benchmark::State& state) {
    encolarUnoAUno(state, true);
}

void EncolarMilCambiosSinRetoques(benchmark::State& state) {
    encolarUnoAUno(state, false);
}

void SubirMilCambios(benchmark::State& state) {
    Servidor servidor;
    for (auto _ : state) {
        state.PauseTiming();
        auto copia = std::make_unique<Copia>(servidor.url());
        for (int i = 0; i < kCambios; ++i) {
            esperar(copia->sinConexion.encolar(QStringLiteral("t1_u1"), operacionDeStock(i)));
        }
        state.ResumeTiming();
        esperar(copia->cliente.subirLaCola(), kSinLimite);
        state.PauseTiming();
        if (copia->sinConexion.pendientes() != 0) {
            state.SkipWithError("la cola no quedó vacía");
        }
        copia.reset();
        state.ResumeTiming();
    }
}

// The patch of one change applied to the parsed list itself, as the store does with the answers
// it keeps in memory; the yardstick of the bench below.
void RetoqueEnSitioSobreCincoMil(benchmark::State& state) {
    Json lista = listaDeProductos();
    const ParcheGuardado parche = cambioDeStock(4999).parches().front();
    for (auto _ : state) {
        benchmark::DoNotOptimize(retocarEnSitio(lista, parche));
    }
}

// The 1,000 patches of the bench below applied in place, the best of five runs.
double retoqueEnSitioMs() {
    Json lista = listaDeProductos();
    std::vector<ParcheGuardado> parches;
    for (int i = 0; i < kCambios; ++i) {
        parches.push_back(cambioDeStock(i).parches().front());
    }
    double mejor = 0;
    for (int vez = 0; vez < 5; ++vez) {
        const auto antes = std::chrono::steady_clock::now();
        for (const ParcheGuardado& parche : parches) {
            retocarEnSitio(lista, parche);
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - antes)
                .count();
        mejor = vez == 0 ? ms : std::min(mejor, ms);
    }
    return mejor;
}

// 1,000 changes handed to the store at once, as a caller that queues many does, and awaited.
// Reported also as a multiple of the same 1,000 patches applied in place alone
// ("veces_el_retoque").
void EncolarMilEnElAlmacenSobreCincoMil(benchmark::State& state) {
    const QUrl base = sinServidor();
    const double soloRetoques = retoqueEnSitioMs();
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto copia = std::make_unique<Copia>(base);
        SinConexion& store = copia->sinConexion;
        const QString usuario = QStringLiteral("t1_u1");
        std::vector<QCoro::Task<QString>> tareas;
        tareas.reserve(kCambios);
        state.ResumeTiming();
        const auto antes = std::chrono::steady_clock::now();
        for (int i = 0; i < kCambios; ++i) {
            tareas.push_back(store.encolar(usuario, operacionDeStock(i)));
        }
        for (QCoro::Task<QString>& tarea : tareas) {
            esperar(std::move(tarea), kSinLimite);
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - antes)
                     .count();
        state.PauseTiming();
        if (store.pendientes() != kCambios) {
            state.SkipWithError("no quedaron todos los cambios en la cola");
        }
        copia.reset();
        state.ResumeTiming();
    }
    state.counters["veces_el_retoque"] = total / double(state.iterations()) / soloRetoques;
}

// What a crash leaves at most: the stored list of 5,000 items with 100 patches noted and not
// written back. The open writes them back; the reads in between apply them too.
void AbrirConCienRetoquesSobreCincoMil(benchmark::State& state, bool soloLeer) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("u.db"));
    std::unique_ptr<AlmacenLocal> almacen = abrirAlmacen(QString(64, QLatin1Char('a')), ruta);
    const QByteArray texto = textoDeRespuesta(listaDeProductos());
    const QDateTime ahora = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        state.PauseTiming();
        almacen->guardar(kLista, texto, ahora);
        almacen->enTransaccion([&] {
            for (int i = 0; i < 100; ++i) {
                almacen->anotarRetoque(cambioDeStock(i * 37).parches().front(), ahora);
            }
        });
        state.ResumeTiming();
        if (soloLeer) {
            benchmark::DoNotOptimize(respuestaDelAlmacen(*almacen, kLista));
        } else if (escribirLasAnotadas(*almacen) != 1) {
            state.SkipWithError("no se escribió la lista");
        }
    }
}

void EscribirAlAbrirCienRetoquesSobreCincoMil(benchmark::State& state) {
    AbrirConCienRetoquesSobreCincoMil(state, false);
}

void LeerConCienRetoquesSobreCincoMil(benchmark::State& state) {
    AbrirConCienRetoquesSobreCincoMil(state, true);
}

}  // namespace

BENCHMARK(EscribirAlAbrirCienRetoquesSobreCincoMil)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ReportAggregatesOnly(true);
BENCHMARK(LeerConCienRetoquesSobreCincoMil)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(RetoqueEnSitioSobreCincoMil)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(EncolarMilEnElAlmacenSobreCincoMil)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
// Wall time ("Time") and the CPU of the whole process ("CPU"): the rest is waiting on the disk.
BENCHMARK(EncolarMilCambiosSobreCincoMil)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ReportAggregatesOnly(true);
BENCHMARK(EncolarMilCambiosSinRetoques)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ReportAggregatesOnly(true);
BENCHMARK(SubirMilCambios)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
