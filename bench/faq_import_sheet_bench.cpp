// Pasting into the knowledge base's import sheet: parse, summary and preview table, painted,
// for a long paste against a short one, on the offscreen platform.
#include "core/di/app_dependencies.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/screens/faqs/faq_import_sheet.h"
#include "presentation/widgets/app_sheet.h"

#include "memory_secure_storage.h"

#include <QCoreApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Four tab-separated columns a line and no header row. The line number goes into the question, so
// no two questions are equal.
QString pegadoEnHoja(int lineas) {
    QString texto;
    for (int i = 0; i < lineas; ++i) {
        texto += QStringLiteral("¿Cuál es el horario del día %1?\tAbrimos de 9 a 18, de lunes a "
                                "sábado.\tHorario, horas, atención\tAtención\n")
                     .arg(i);
    }
    return texto;
}

void PegarEnLaHoja(benchmark::State& estado) {
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    auto d = AppDependencies::bootstrap(
        llavero, {.servidor = QStringLiteral("http://127.0.0.1:9"), .carpeta = carpeta.path()});
    // The provider and the window outlive the sheet, which is closed at the end of this function
    // before either is destroyed.
    FaqProvider provider(d->faqRepo, d->reloj);
    QWidget ventana;
    ventana.resize(1280, 900);
    ventana.show();
    auto abierta = showFaqImportSheet(&ventana, provider);
    QCoreApplication::processEvents();
    auto* hoja = ventana.findChild<AppSheet*>(QStringLiteral("faqs-importar"));
    auto* texto = hoja->findChild<QPlainTextEdit*>(QStringLiteral("faqs-importar-texto"));
    auto* tabla = hoja->findChild<QListView*>(QStringLiteral("faqs-importar-tabla"));
    const QString pegado = pegadoEnHoja(int(estado.range(0)));
    for (auto _ : estado) {
        // QPlainTextEdit emits its change signal inside this call, so what is connected directly
        // to it runs within the timed part. The two repaints then paint at once instead of waiting
        // for the event loop.
        texto->setPlainText(pegado);
        hoja->repaint();
        tabla->viewport()->repaint();
        // Emptying the box and draining the events is left out of the time, and each iteration
        // pastes into an empty sheet.
        estado.PauseTiming();
        texto->clear();
        QCoreApplication::processEvents();
        estado.ResumeTiming();
    }
    // Closes the sheet and lets the pending events run while the provider is still alive.
    hoja->reject();
    QCoreApplication::processEvents();
}

}  // namespace

// A hundredfold between both sizes, which shows how the cost grows with the paste.
BENCHMARK(PegarEnLaHoja)
    ->Arg(20)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
