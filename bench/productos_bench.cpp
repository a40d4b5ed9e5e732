// Reading the stored product list (5,000 products, three variants and two photos each) into
// records, against parsing the same text alone: what the records' lenient readers add.
#include "domain/entities/producto.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Both loops parse the same generated text; one stops there, and the other goes on to build a
// Producto from each item, so the gap between their times is the cost of the records. The text is
// made once and cached, which keeps its generation out of later iterations. Products differ only
// in their id, name, photo paths and variant ids, which join the product's id and the colour, as
// in p7Rojo. The rest is equal, so the work per product is nearly constant.
std::string listaDeProductos(int cuantos) {
    Json lista = Json::array();
    for (int i = 0; i < cuantos; ++i) {
        const std::string id = "p" + std::to_string(i);
        Json variantes = Json::array();
        for (const char* color : {"Rojo", "Azul", "Verde"}) {
            variantes.push_back({{"id", id + color},
                                 {"valores", {color}},
                                 {"nombre", color},
                                 {"precio", 12.5},
                                 {"stock", 3},
                                 {"activo", true},
                                 {"fotos", Json::array()}});
        }
        lista.push_back({{"id", id},
                         {"nombre", "Aretes de plata " + std::to_string(i)},
                         {"descripcion", "Hechos a mano, con cierre de seguridad."},
                         {"frases", {"aretes", "plata"}},
                         {"precio", 24.9},
                         {"precioPromo", 19.9},
                         {"promoHasta", "2026-03-05"},
                         {"promoVigente", true},
                         {"activo", true},
                         {"fotos",
                          {{{"id", id + "f1"}, {"url", "/fotos/" + id + "-1.jpg"}},
                           {{"id", id + "f2"}, {"url", "/fotos/" + id + "-2.jpg"}}}},
                         {"botones", {{{"label", "Precios"}}}},
                         {"categoriaId", "c1"},
                         {"categoria", "Aretes"},
                         {"controlaStock", true},
                         {"stock", 9},
                         {"ejes", {{{"nombre", "Color"}, {"valores", {"Rojo", "Azul", "Verde"}}}}},
                         {"variantes", variantes},
                         {"updatedAt", "2026-02-01T10:00:00.000Z"}});
    }
    return Json{{"data", lista}}.dump();
}

// Built on the first call and kept until the program ends, so the reference stays valid and both
// benchmarks read identical bytes.
const std::string& texto() {
    static const std::string guardado = listaDeProductos(5000);
    return guardado;
}

void soloParsear(benchmark::State& estado) {
    for (auto _ : estado) {
        Json respuesta = Json::parse(texto());
        benchmark::DoNotOptimize(respuesta);
    }
    // Reports throughput as well as time. Both factors are widened before multiplying, because the
    // total can pass 32 bits: 5 MB over 500 iterations is already 2.5 billion bytes.
    estado.SetBytesProcessed(qint64(estado.iterations()) * qint64(texto().size()));
}

void leerProductos(benchmark::State& estado) {
    for (auto _ : estado) {
        // Parsing is repeated inside this loop on purpose of comparison: subtract soloParsear's
        // time to get the cost of the records alone.
        const Json respuesta = Json::parse(texto());
        std::vector<Producto> productos;
        for (const Json& item : lista(respuesta, "data")) {
            // Items that aren't objects are skipped rather than passed to fromJson. The generated
            // list holds only objects, so all 5,000 are converted and the check is part of the
            // measured cost.
            if (item.is_object()) {
                productos.push_back(Producto::fromJson(item));
            }
        }
        benchmark::DoNotOptimize(productos.data());
    }
}

}  // namespace

// Without ReportAggregatesOnly, the seven single runs are listed along with their mean, median and
// deviation.
BENCHMARK(soloParsear)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(leerProductos)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK_MAIN();
