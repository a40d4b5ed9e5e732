// Laying out and writing a document of about 50 A4 pages of paragraphs and tables through the
// flow, next to writing the same text, already broken into lines, straight onto the layer's
// pages: the flow's own cost over the drawing it does.
#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/flujo.h"
#include "core/pdf/maqueta/tabla.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

// The A4 width less both side margins: 595 − 44 − 44.
constexpr double kAncho = 507;
constexpr int kSecciones = 70;  // about 50 pages

// The fonts are read and parsed on the first call only; later calls copy the kept theme.
Tema tema() {
    auto cara = [](const char* nombre) {
        QFile f(QStringLiteral(MARVESSA_FUENTES "/") + nombre);
        f.open(QIODevice::ReadOnly);
        return FuenteTrueType::desdeBytes(f.readAll());
    };
    static const Tema t{cara("DejaVuSans.ttf"), cara("DejaVuSans-Bold.ttf")};
    return t;
}

QString texto(int seccion, int palabras) {
    static const QStringList vocabulario =
        QStringLiteral(
            "el paciente refiere dolor abdominal de tres días evolución acompañado náuseas "
            "vómitos se indica reposo relativo hidratación oral abundante control en cuarenta "
            "ocho horas antecedentes niega alergias medicamentos tratamiento paracetamol")
            .split(' ');
    QStringList r;
    for (int i = 0; i < palabras; ++i) {
        // A fixed walk through the 30 words, the same on every run. Steps of 7 move through the
        // list, and i / 13 shifts the walk by one word every 13: in section 0, words 0, 1 and 2
        // are entries 0, 7 and 14, and word 13 is entry 92 % 30 = 2 instead of 1.
        r << vocabulario[(seccion * 11 + i * 7 + i / 13) % vocabulario.size()];
    }
    return r.join(u' ');
}

struct Seccion {
    QString titulo;
    QString parrafo;
    std::vector<std::array<QString, 3>> filas;
};

// Generated once and shared by both benchmarks, so they write the same words and making the text
// is not part of what the loops repeat.
const std::vector<Seccion>& secciones() {
    static const std::vector<Seccion> s = [] {
        std::vector<Seccion> r;
        for (int i = 0; i < kSecciones; ++i) {
            Seccion x{QStringLiteral("Sección %1").arg(i + 1), texto(i, 260), {}};
            for (int f = 0; f < 12; ++f) {
                x.filas.push_back({QStringLiteral("Control %1").arg(f + 1), texto(i + f, 6),
                                   texto(i + f + 3, 2)});
            }
            r.push_back(std::move(x));
        }
        return r;
    }();
    return s;
}

EstiloDeParrafo estilo(double tam, bool negrita = false, Alineado alineado = Alineado::izquierda) {
    EstiloDeParrafo e;
    e.tam = tam;
    e.negrita = negrita;
    // The same 2.5 that lineasYaCortadas adds to its line step; change both together or the two
    // stop being comparable.
    e.interlineado = 2.5;
    e.alineado = alineado;
    return e;
}

// Builds the whole tree of paragraphs and tables anew at each call. conFlujo calls it inside its
// loop, so this building counts as part of the flow's cost.
Flujo flujo() {
    GrupoDePaginas g;
    // The same margins that lineasYaCortadas writes by hand: 44 at the sides, 22 above and 20
    // below.
    g.margenes = {44, 22, 44, 20};
    // Made from the folio it is handed, so the text differs from page to page and needs the total
    // number of pages. The plain version writes no footer.
    g.pie = [](const Folio& f) {
        return std::make_shared<Parrafo>(
            tema(), QStringLiteral("Página %1 de %2").arg(f.numero).arg(f.total),
            estilo(7.5, true, Alineado::derecha));
    };
    EstiloDeTabla t;
    t.relleno = Lados::todos(5);
    Trazo gris;
    gris.color = QColor(0xbd, 0xbd, 0xbd);
    gris.grosor = 0.5;
    t.bordes = BordesDeTabla::todos(gris);
    for (const Seccion& s : secciones()) {
        g.contenido.push_back(std::make_shared<Parrafo>(tema(), s.titulo, estilo(12.5, true)));
        g.contenido.push_back(std::make_shared<Parrafo>(tema(), s.parrafo,
                                                        estilo(9.5, false, Alineado::justificado)));
        std::vector<FilaDeTabla> filas;
        for (const auto& f : s.filas) {
            filas.push_back({{std::make_shared<Parrafo>(tema(), f[0], estilo(9)),
                              std::make_shared<Parrafo>(tema(), f[1], estilo(9)),
                              std::make_shared<Parrafo>(tema(), f[2], estilo(9))},
                             std::nullopt});
        }
        // One column of each kind of width, so the table has to resolve a fixed, a shared and a
        // content-sized one together. The rows are moved in, while the style is copied because the
        // next section uses it again.
        g.contenido.push_back(
            std::make_shared<Tabla>(std::vector<AnchoDeColumna>{{AnchoDeColumna::fijo, 90},
                                                                {AnchoDeColumna::relativo, 1},
                                                                {AnchoDeColumna::contenido}},
                                    std::move(filas), t));
    }
    Flujo r;
    r.anadir(std::move(g));
    return r;
}

void conFlujo(benchmark::State& estado) {
    int paginas = 0;
    for (auto _ : estado) {
        DocumentoPdf documento;
        paginas = flujo().escribirEn(documento);
        benchmark::DoNotOptimize(documento.bytes());
    }
    estado.counters["paginas"] = paginas;
}

// The same text as lines already broken at the same widths, one under the other.
void lineasYaCortadas(benchmark::State& estado) {
    // All the line breaking happens here, before the loop, so the loop only writes.
    QStringList lineas;
    for (const Seccion& s : secciones()) {
        lineas << s.titulo;
        lineas << Parrafo(tema(), s.parrafo, estilo(9.5)).lineas(kAncho);
        for (const auto& f : s.filas) {
            // A table row becomes a single line, its cells joined by two spaces and never broken.
            lineas << f[0] + QStringLiteral("  ") + f[1] + QStringLiteral("  ") + f[2];
        }
    }
    const EstiloDeTexto texto{tema().regular, 9.5};
    // The height of a line plus the spacing that estilo() sets, so lines advance as in a paragraph
    // of the flow.
    const double paso = Parrafo(tema(), {}, estilo(9.5)).altoDeLinea() + 2.5;
    int paginas = 0;
    for (auto _ : estado) {
        DocumentoPdf documento;
        PaginaPdf* pagina = nullptr;
        double y = 0;
        for (const QString& l : lineas) {
            // A new page for the first line, when there is none yet, and whenever the next line
            // would end below 842 − 20 = 822.
            if (!pagina || y + paso > 842 - 20) {
                pagina = &documento.nuevaPagina(595, 842);
                y = 22;
            }
            pagina->texto(l, texto, {44, y});
            y += paso;
        }
        paginas = documento.paginas();
        benchmark::DoNotOptimize(documento.bytes());
    }
    estado.counters["paginas"] = paginas;
}

}  // namespace

BENCHMARK(conFlujo)->Unit(benchmark::kMillisecond);
BENCHMARK(lineasYaCortadas)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
