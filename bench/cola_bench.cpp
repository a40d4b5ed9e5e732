// The offline queue through the client: queueing changes whose patches rewrite a large stored
// list, and uploading them to a loopback server.
#include "../tests/support/esperar.h"
#include "../tests/support/memory_secure_storage.h"
#include "core/network/api_client.h"
#include "core/offline/sin_conexion.h"
#include "core/storage/secure_token_storage.h"
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <thread>

namespace {

constexpr int kCambios = 1000;
// Longer than any run; esperar's own default is made for tests.
constexpr int kSinLimite = 30 * 60 * 1000;
constexpr int kProductos = 5000;
const QString kLista = QStringLiteral("/api/admin/tienda/productos");

QString token() {
    const QByteArray carga =
        QByteArray(R"({"sub":"u1","tenantId":"t1"})")
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("e30.") + QString::fromLatin1(carga) + QStringLiteral(".firma");
}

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

// A fresh user copy holding the list, with a client pointed at `base`.
struct Copia {
    explicit Copia(const QUrl& base) : cliente(sinConexion, tokens, reloj, base) {
        esperar(tokens.saveSession(token()));
        esperar(cliente.guardarComo(kLista, {}, listaDeProductos()));
    }

    CambioSinConexion cambio(int i) const {
        const std::string id = "p" + std::to_string(i % kProductos);
        return CambioSinConexion(QStringLiteral("Stock"),
                                 {.parches = {Coleccion::cambio(kLista, QStringLiteral("data"),
                                                                Json(id), Json{{"stock", i}})}});
    }

    QTemporaryDir dir;
    MemorySecureStorage llaves;
    MemorySecureStorage llavero;
    SecureTokenStorage tokens{llavero};
    ClavesSeguras seguras{llaves};
    SystemClock reloj;
    SinConexion sinConexion{[this] { return std::optional<QString>(dir.path()); }, seguras, reloj};
    ApiClient cliente;
};

// Nothing listens there: every write is queued.
QUrl sinServidor() {
    Servidor apagado;
    return apagado.url();
}

void EncolarMilCambiosSobreCincoMil(benchmark::State& state) {
    const QUrl base = sinServidor();
    for (auto _ : state) {
        state.PauseTiming();
        auto copia = std::make_unique<Copia>(base);
        state.ResumeTiming();
        for (int i = 0; i < kCambios; ++i) {
            const QString ruta = kLista + QStringLiteral("/p") + QString::number(i);
            esperar(copia->cliente.escribirOEncolar(copia->cambio(i), QStringLiteral("PUT"), ruta,
                                                    Json{{"stock", i}}));
        }
        state.PauseTiming();
        esperar(copia->cliente.subirLaCola(), kSinLimite);
        copia.reset();
        state.ResumeTiming();
    }
}

void SubirMilCambios(benchmark::State& state) {
    Servidor servidor;
    for (auto _ : state) {
        state.PauseTiming();
        auto copia = std::make_unique<Copia>(servidor.url());
        for (int i = 0; i < kCambios; ++i) {
            OperacionGuardada operacion;
            operacion.id = QStringLiteral("c%1").arg(i);
            operacion.metodo = QStringLiteral("PUT");
            operacion.ruta = kLista + QStringLiteral("/p") + QString::number(i);
            operacion.cuerpo = QString::fromStdString(Json{{"stock", i}}.dump());
            operacion.descripcion = QStringLiteral("Stock");
            operacion.creada = QDateTime::currentDateTimeUtc();
            operacion.parches = copia->cambio(i).parches();
            esperar(copia->sinConexion.encolar(QStringLiteral("t1_u1"), operacion));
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

}  // namespace

BENCHMARK(EncolarMilCambiosSobreCincoMil)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(SubirMilCambios)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
