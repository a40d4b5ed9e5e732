// The growth chart samples one table 161 times per drawing, and a table is parsed the first
// time a screen asks for it. Each is set beside its floor: bare LMS evaluations for the
// samples, and std::from_chars over the same numbers for the parse.
#include "core/pediatria/pediatria.h"
#include "core/pediatria/tablas_oms.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

constexpr int kMuestras = 161;

// Spreads the samples evenly from day 0 to day 1826, both included. Multiplying before the integer
// division keeps the rounding small: sample 1 falls on day 11, sample 80 on day 913 and sample 160
// exactly on 1826.
int diaDeMuestra(int i) {
    return i * 1826 / (kMuestras - 1);
}

// Gives the raw text for boys, or an empty view if no table has that name; soloFromChars would
// then report 0 numbers.
std::string_view tallaDeNinos() {
    for (int i = 0; i < numeroDeTablasOms; ++i) {
        if (tablasOms[i].nombre == "talla_edad_0a5") {
            return tablasOms[i].hombres;
        }
    }
    return {};
}

void medir161(benchmark::State& estado) {
    const QString indicador = QStringLiteral("talla_edad");
    const QString sexo = QStringLiteral("hombre");
    tablaOms(QStringLiteral("talla_edad_0a5"), sexo);  // parsed before timing
    for (auto _ : estado) {
        for (int i = 0; i < kMuestras; ++i) {
            auto m = medir(indicador, sexo, diaDeMuestra(i), std::nullopt, 50.0 + i * 0.4);
            benchmark::DoNotOptimize(m);
        }
    }
}

// Uses the same days and heights as medir161, so the gap between them is what medir adds around
// the formula.
void lmsDesnudo161(benchmark::State& estado) {
    const TablaOms& tabla = tablaOms(QStringLiteral("talla_edad_0a5"), QStringLiteral("hombre"));
    for (auto _ : estado) {
        for (int i = 0; i < kMuestras; ++i) {
            // Three values per day, with the day as row number: day 913 starts at index 2739.
            const double* fila = tabla.valores.data() + 3 * diaDeMuestra(i);
            const double y = 50.0 + i * 0.4;
            // With a row of 1, 50, 0.04 and y = 52, this gives (1.04 - 1) / 0.04 = 1.
            double z = (std::pow(y / fila[1], fila[0]) - 1) / (fila[0] * fila[2]);
            benchmark::DoNotOptimize(z);
        }
    }
}

// Calls the parser directly, so every iteration reads the whole text again.
void primeraLectura(benchmark::State& estado) {
    const std::string_view texto = tallaDeNinos();
    for (auto _ : estado) {
        TablaOms tabla = leerTablaOms(texto, 0, 1);
        benchmark::DoNotOptimize(tabla.valores.data());
    }
}

void soloFromChars(benchmark::State& estado) {
    const std::string_view texto = tallaDeNinos();
    int numeros = 0;
    for (auto _ : estado) {
        // Reset on each pass, so the counter reports the numbers in one reading.
        numeros = 0;
        const char* p = texto.data();
        const char* const fin = p + texto.size();
        while (p < fin) {
            double valor = 0;
            const auto [siguiente, error] = std::from_chars(p, fin, valor);
            benchmark::DoNotOptimize(valor);
            ++numeros;
            // Steps over the single separator after each number.
            p = siguiente + 1;
        }
    }
    estado.counters["numeros"] = numeros;
}

}  // namespace

BENCHMARK(medir161)->Unit(benchmark::kMicrosecond);
BENCHMARK(lmsDesnudo161)->Unit(benchmark::kMicrosecond);
BENCHMARK(primeraLectura)->Unit(benchmark::kMicrosecond);
BENCHMARK(soloFromChars)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
