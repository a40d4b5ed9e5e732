// Measuring and wrapping a long Spanish text in the fixed-page builder, next to the raw
// FreeType advance lookups of the same characters: the builder's own cost over the font's.
#include "core/pdf/hoja.h"
#include "core/pdf/maqueta/codigos.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

namespace {

// Wraps one long text to a width of 495 with a sheet built from two fonts, and separately sums the
// advance of each of its characters with the regular font alone. Both loops take the text from one
// string that is built on first use and then kept. Fonts are read from disk before either loop, so
// file access stays out of the timings.
QByteArray fuente(const char* nombre) {
    QFile f(QStringLiteral(MARVESSA_FUENTES "/") + nombre);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// 100,000 words, a paragraph every 80.
const QString& texto() {
    static const QString t = [] {
        const QStringList vocabulario =
            QStringLiteral(
                "el paciente refiere dolor abdominal de tres días evolución acompañado náuseas "
                "vómitos se indica reposo relativo hidratación oral abundante control en cuarenta "
                "ocho horas antecedentes niega alergias medicamentos tratamiento paracetamol "
                "quinientos miligramos cada seis según necesidad diagnóstico gastroenteritis aguda")
                .split(' ');
        QString s;
        for (int i = 0; i < 100000; ++i) {
            // The i / 13 term moves the sequence on by one word every 13, so it doesn't just cycle
            // through the 39 words: word 13 takes index (91 + 1) % 39 = 14, where i * 7 alone
            // would give 13.
            s += vocabulario[(i * 7 + i / 13) % vocabulario.size()];
            s += (i % 80 == 79) ? u'\n' : u' ';
        }
        return s;
    }();
    return t;
}

void envolver(benchmark::State& estado) {
    const HojaDeCertificado hoja(fuente("DejaVuSans.ttf"), fuente("DejaVuSans-Bold.ttf"));
    const Estilo estilo{10, false, std::nullopt, Alineacion::izquierda};
    for (auto _ : estado) {
        QStringList lineas = hoja.lineas(texto(), estilo, 495);
        benchmark::DoNotOptimize(lineas);
    }
}

void avancesDeFreeType(benchmark::State& estado) {
    // FreeType reads a memory face from the caller's buffer without copying it, so these bytes
    // must outlive cara.
    const QByteArray bytes = fuente("DejaVuSans.ttf");
    FT_Library biblioteca;
    FT_Face cara;
    FT_Init_FreeType(&biblioteca);
    FT_New_Memory_Face(biblioteca, reinterpret_cast<const FT_Byte*>(bytes.constData()),
                       FT_Long(bytes.size()), 0, &cara);
    for (auto _ : estado) {
        FT_Fixed suma = 0;
        paraCadaCodigo(texto(), [&](char32_t c) {
            FT_Fixed avance = 0;
            // FT_LOAD_NO_SCALE gives the advance in font units, so the face needs no size set
            // first.
            FT_Get_Advance(cara, FT_Get_Char_Index(cara, c), FT_LOAD_NO_SCALE, &avance);
            suma += avance;
        });
        benchmark::DoNotOptimize(suma);
    }
    // The face goes before the library that owns it; FT_Done_FreeType would also discard its
    // faces, leaving cara dangling.
    FT_Done_Face(cara);
    FT_Done_FreeType(biblioteca);
}

}  // namespace

BENCHMARK(envolver)->Unit(benchmark::kMillisecond);
BENCHMARK(avancesDeFreeType)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
