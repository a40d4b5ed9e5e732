// The operator's client list over 5,000 businesses, 1280 × 800 on the offscreen platform: one
// keystroke of search (the provider's filter and the list model's reset that follows it),
// against one copy of the 5,000 loaded businesses in the same run.
#include "core/di/app_dependencies.h"
#include "core/huella/entrada_sin_conexion.h"
#include "core/storage/guarda_segura.h"
#include "presentation/providers/auth_provider.h"
#include "presentation/providers/client_provider.h"
#include "presentation/providers/precios_provider.h"
#include "presentation/screens/clientes/client_list_screen.h"
#include "presentation/widgets/app_list_view.h"

#include "bombear.h"
#include "memory_secure_storage.h"
#include "servidor_de_bench.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Sets both the size of the server's answer and the length of the vector UnaCopia copies, so the
// two measures grow together.
constexpr int kNegocios = 5000;
// Ten minutes in milliseconds, the limit given to the wait for the first load.
constexpr int kSinLimite = 10 * 60 * 1000;

// Builds the body served for the tenants request. The remainders vary the rows in a repeatable
// way: every ninth business from 0 is inactive, 556 of the 5,000. UnaTecla's searches rely on the
// wording of the names.
std::string negocios() {
    Json datos = Json::array();
    for (int i = 0; i < kNegocios; ++i) {
        const std::string n = std::to_string(i);
        datos.push_back({{"id", "t-" + n},
                         {"name", "Negocio de prueba " + n},
                         {"slug", "negocio-" + n},
                         {"contactEmail", "dueno" + n + "@correo.ec"},
                         {"isActive", i % 9 != 0},
                         {"faqs", i % 13},
                         {"conversations", i % 200},
                         {"channels", {"whatsapp", "web"}},
                         {"resolutionRate", i % 100},
                         {"botMessages", i % 300}});
    }
    return Json{{"data", datos}}.dump();
}

// The list screen over the loaded businesses, shared by both measures of a run.
struct ListaDeBench {
    // Members are built in the order written, and later ones use earlier ones: d needs the
    // server's address, the folder and llavero, and the providers need d. Keep that order when
    // adding or moving a member.
    ServidorDeBench servidor{{{"/api/admin/tenants", negocios()}}};
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    std::unique_ptr<AppDependencies> d = AppDependencies::bootstrap(
        llavero, {.servidor = servidor.url(), .carpeta = carpeta.path()});
    GuardaSegura guarda{llavero};
    QSettings preferencias{carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    EntradaSinConexion entrada{guarda, preferencias, d->reloj};
    AuthProvider auth{d->authRepo, d->api, d->client, entrada, d->sinConexion, d->reloj};
    ClientProvider clientes{d->client};
    PreciosProvider precios{d->precios};
    QWidget ventana;
    ClientListScreen* pantalla = nullptr;

    // Returns after waiting for the provider to reach ready, so loading and the first showing stay
    // out of the timed loops.
    ListaDeBench() {
        auto* columna = new QVBoxLayout(&ventana);
        // Without margins the screen fills the whole 1280 × 800 window.
        columna->setContentsMargins(0, 0, 0, 0);
        pantalla = new ClientListScreen(
            ServiciosDeLaFicha{clientes, precios, auth, d->reloj, &d->api, {}}, &ventana);
        columna->addWidget(pantalla);
        ventana.resize(1280, 800);
        ventana.show();
        bombearHasta([&] { return clientes.state() == LoadState::ready; }, kSinLimite);
    }

    // Built once and never destroyed: its widgets must not outlive the application at exit.
    static ListaDeBench& una() {
        static auto* lista = new ListaDeBench;
        return *lista;
    }
};

void UnaTecla(benchmark::State& estado) {
    ListaDeBench& l = ListaDeBench::una();
    // Ignoring case, 1,111 of the generated names contain the first text (1, 10 to 19, 100 to 199,
    // 1000 to 1999) and 111 the second.
    const QString busquedas[] = {QStringLiteral("negocio de prueba 1"),
                                 QStringLiteral("negocio de prueba 12")};
    int vuelta = 0;
    for (auto _ : estado) {
        // Alternating the texts makes every call a real change: one step adds a character and
        // narrows the list, the next removes it and widens it again.
        l.clientes.setSearch(busquedas[vuelta++ % 2]);
        benchmark::DoNotOptimize(l.pantalla->lista()->model()->rowCount());
    }
    // The screen is shared, so the search is cleared for the next repetition or benchmark.
    l.clientes.setSearch(QString());
}

void UnaCopia(benchmark::State& estado) {
    ListaDeBench& l = ListaDeBench::una();
    // Taken before timing, so the loop copies a local vector and leaves the provider alone. Each
    // iteration also pays for destroying its copy.
    const std::vector<Client> cargados = l.clientes.clients();
    for (auto _ : estado) {
        std::vector<Client> copia = cargados;
        benchmark::DoNotOptimize(copia.data());
    }
}

}  // namespace

BENCHMARK(UnaTecla)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(UnaCopia)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
