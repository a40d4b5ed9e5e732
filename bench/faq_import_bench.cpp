// Parsing pasted spreadsheet text of the knowledge base: the import sheet parses on every
// keystroke, so a long paste must stay quick next to a short one.
#include "domain/entities/faq_import.h"

#include <benchmark/benchmark.h>

namespace {

QString pegado(int lineas) {
    QString texto = QStringLiteral("Pregunta\tRespuesta\tPalabras clave\tCategoría\n");
    for (int i = 0; i < lineas; ++i) {
        texto += QStringLiteral("¿Cuál es el horario del día %1?\tAbrimos de 9 a 18, de lunes a "
                                "sábado.\tHorario, horas, atención\tAtención\n")
                     .arg(i);
    }
    return texto;
}

void leer(benchmark::State& estado) {
    const QString texto = pegado(int(estado.range(0)));
    for (auto _ : estado) {
        FaqImportPreview vista = FaqImportParser::parse(texto);
        benchmark::DoNotOptimize(vista);
    }
}

}  // namespace

BENCHMARK(leer)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
