// One keystroke in the name field of the catalogue editor, open on a shop of 40 sections and
// 400 products at 1280 × 900 offscreen (the key, the editor's rebuild with its preview and the
// layouts it asks for), against building and drawing the catalogue preview alone, in the same
// round. The counters give both in milliseconds and their ratio.
#include "core/di/app_dependencies.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/screens/tienda/catalogos/editor_de_catalogo.h"
#include "presentation/screens/tienda/vista_previa_catalogo.h"

#include "bombear.h"
#include "memory_secure_storage.h"
#include "selector_de_prueba.h"
#include "servidor_de_bench.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kSeccionesDeLaVista = 40;
constexpr int kProductosDeLaVista = 400;
// Keep it even: letters and erasures alternate, so an even count ends each round with the name as
// it began.
constexpr int kTeclasPorRonda = 20;

// The body the loopback server sends for the editor's data, as JSON text under "data". Each of the
// 40 categories gets 10 products: category 0 holds p0, p40, p80 and so on.
std::string datosDeLaVista() {
    Json categorias = Json::array();
    for (int c = 0; c < kSeccionesDeLaVista; ++c) {
        categorias.push_back(
            {{"id", "c" + std::to_string(c)}, {"nombre", "Categoría " + std::to_string(c)}});
    }
    Json productos = Json::array();
    for (int i = 0; i < kProductosDeLaVista; ++i) {
        Json p = {{"id", "p" + std::to_string(i)},
                  {"nombre", "Aretes dorados " + std::to_string(i)},
                  {"precio", 5.5 + i % 37},
                  {"categoriaId", "c" + std::to_string(i % kSeccionesDeLaVista)},
                  {"disponible", i % 7 != 0},
                  {"fotos", Json::array()},
                  {"ejes", Json::array()},
                  {"variantes", Json::array()}};
        if (i % 4 == 0) {
            p["precioAntes"] = 9.5 + i % 37;
        }
        productos.push_back(std::move(p));
    }
    const Json datos = {
        {"fecha", "2025-12-05T10:00:00"},
        {"tienda", Json::parse(R"({"nombre": "Bisutería Luna", "colores": {"fondo": "#FFFFFF",
            "principal": "#3B2F4A", "secundario": "#F1E4F3", "acento": "#C8A24A",
            "bordes": "#E7D8EA", "disponible": "#16A34A"}, "whatsapp": "593991234560",
            "direccion": "https://luna.example", "contacto": {}, "entrega": {}})")},
        {"categorias", std::move(categorias)},
        {"combos", Json::array()},
        {"productos", std::move(productos)}};
    return Json{{"data", datos}}.dump();
}

// The saved catalogue the editor opens. Its sections follow the categories of datosDeLaVista by id
// and list no products of their own, only the "nuevosEntran" mark.
Json guardadoDeLaVista() {
    Json secciones = Json::array();
    for (int c = 0; c < kSeccionesDeLaVista; ++c) {
        secciones.push_back({{"categoriaId", "c" + std::to_string(c)}, {"nuevosEntran", true}});
    }
    return {{"id", "g1"},
            {"nombre", "Navidad"},
            {"modelo", "cuadricula"},
            {"letraTitulos", "Caveat"},
            {"letraTexto", "Nunito"},
            {"secciones", std::move(secciones)},
            {"principal", false},
            {"updatedAt", "2025-12-01T10:00:00-05:00"}};
}

// The preview the editor would show for that catalogue: its first section's two products.
EntradaDeVistaPrevia entradaDeLaVista() {
    // The colours, fonts, title and section name are written out again from guardadoDeLaVista and
    // datosDeLaVista. Change them there and here together, or the two timings would no longer draw
    // the same style.
    return {
        .colores = {{QStringLiteral("fondo"), QStringLiteral("#FFFFFF")},
                    {QStringLiteral("principal"), QStringLiteral("#3B2F4A")},
                    {QStringLiteral("secundario"), QStringLiteral("#F1E4F3")},
                    {QStringLiteral("acento"), QStringLiteral("#C8A24A")},
                    {QStringLiteral("bordes"), QStringLiteral("#E7D8EA")},
                    {QStringLiteral("disponible"), QStringLiteral("#16A34A")}},
        .letraTitulos = QStringLiteral("Caveat"),
        .letraTexto = QStringLiteral("Nunito"),
        .titulo = QStringLiteral("Navidad"),
        .seccion = QStringLiteral("Categoría 0"),
        .productos = {{.antes = 9.5, .nombre = QStringLiteral("Aretes dorados 0"), .precio = 5.5},
                      {.nombre = QStringLiteral("Aretes dorados 40"), .precio = 8.5}}};
}

struct EditorDeLaVista {
    // Members are built from top to bottom, and the order matters: the server is already listening
    // when its constructor returns, and bootstrap below needs its address, the folder and the key
    // store.
    ServidorDeBench servidor{{{"/api/admin/tienda/catalogos/datos", datosDeLaVista()},
                              {ProductosRemoteDataSource::kAjustes, R"({"data": {}})"}}};
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    std::unique_ptr<AppDependencies> d = AppDependencies::bootstrap(
        llavero, {.servidor = servidor.url(), .carpeta = carpeta.path()});
    SelectorDePrueba selector;
    QWidget ventana;
    EditorDeCatalogo* editor = nullptr;
    QLineEdit* nombre = nullptr;

    EditorDeLaVista() {
        auto* columna = new QVBoxLayout(&ventana);
        columna->setContentsMargins(0, 0, 0, 0);
        ventana.resize(1280, 900);
        editor = new EditorDeCatalogo(d->api, selector, CatalogoGuardado(guardadoDeLaVista()), true,
                                      &ventana);
        columna->addWidget(editor);
        ventana.show();
        bombearHasta(
            [&] {
                // Looked up again on each check, because the field may not exist yet while the
                // editor is still loading. The last successful lookup is the pointer the bench
                // types into.
                nombre = editor->findChild<QLineEdit*>(QStringLiteral("editor-nombre"));
                return editor->findChild<QWidget*>(QStringLiteral("editor-que-entra")) && nombre &&
                       nombre->isVisible();
            },
            60 * 1000);
        // The fonts load once per process: the rounds time the rebuilds, not the first read.
        for (const char* letra : {"Caveat", "Nunito"}) {
            // These are the two fonts named by the saved catalogue and by entradaDeLaVista. A font
            // used there but not listed here could be loaded inside the timed rounds.
            const QFuture<void> tarea = cargarLetraDeCatalogo(QString::fromLatin1(letra));
            bombearHasta([&] { return tarea.isFinished(); }, 60 * 1000);
        }
        bombearHasta([] { return false; }, 0);
    }
};

void TeclaEnElNombreRespectoALaVistaSola(benchmark::State& estado) {
    // Built once per process and never deleted. The repetitions call this function again and reuse
    // the open editor, and no widget is left to be destroyed with the statics at exit, when the
    // application object may be gone.
    static auto* b = new EditorDeLaVista;
    const EntradaDeVistaPrevia entrada = entradaDeLaVista();
    QWidget lienzo;
    auto* columna = new QVBoxLayout(&lienzo);
    columna->setContentsMargins(0, 0, 0, 0);
    lienzo.resize(420, 400);
    lienzo.show();
    qint64 deTeclas = 0;
    qint64 deVistas = 0;
    qint64 teclas = 0;
    int vuelta = 0;
    const QString antes = b->nombre->text();
    QElapsedTimer desde;
    for (auto _ : estado) {
        for (int i = 0; i < kTeclasPorRonda; ++i) {
            desde.start();
            // A letter, then its erasure: the name stays short.
            const bool letra = vuelta++ % 2 == 0;
            QKeyEvent tecla(QEvent::KeyPress, letra ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                            letra ? QStringLiteral("a") : QString());
            QCoreApplication::sendEvent(b->nombre, &tecla);
            // Delivers the layout requests the key has posted while its timer still runs. Left
            // pending, they would be charged to the preview below.
            QCoreApplication::sendPostedEvents();
            deTeclas += desde.nsecsElapsed();
            // Checked once, after the first letter, and outside both timings. Without it, a field
            // that ignores the key would give a very good but meaningless figure. With the name
            // "Navidad" the text must now read "Navidada".
            if (vuelta == 1 && b->nombre->text() != antes + u'a') {
                estado.SkipWithError("el campo del nombre no tomó la tecla");
                return;
            }

            desde.restart();
            auto* vista = new VistaPreviaCatalogo(entrada, &lienzo);
            columna->addWidget(vista);
            vista->show();
            QCoreApplication::sendPostedEvents();
            // Grabbing renders the widget into a pixmap, so the drawing is done here and counted,
            // not left for a later paint event.
            const QPixmap dibujo = vista->grab();
            benchmark::DoNotOptimize(dibujo.cacheKey());
            // Deleting the preview also takes it out of the layout and its parent, so the next one
            // finds an empty canvas. It falls within the preview's time.
            delete vista;
            deVistas += desde.nsecsElapsed();
            ++teclas;
        }
        // This runs outside both timers but inside the library's loop, so the library's own time
        // covers the keys, the previews and this wait together. The counters are the figures to
        // read.
        bombearHasta([] { return false; }, 0);
    }
    // From nanoseconds to milliseconds per key: 280,000,000 ns over 140 keys gives 2 ms. Each key
    // has one preview beside it, so the same count divides both sums.
    const double tecla = double(deTeclas) / double(teclas) / 1e6;
    const double vista = double(deVistas) / double(teclas) / 1e6;
    estado.counters["tecla_ms"] = tecla;
    estado.counters["vista_ms"] = vista;
    estado.counters["razon"] = tecla / vista;
}

}  // namespace

// Each repetition starts its sums from zero, and only the aggregates over the seven are printed,
// for the counters as well as for the times.
BENCHMARK(TeclaEnElNombreRespectoALaVistaSola)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
