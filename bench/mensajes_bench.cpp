// The message list of a conversation: open one of 50 or 2,000 messages (texts and file cards),
// scroll the reader up, and apply one refresh that adds a message, on the offscreen platform.
#include "core/archivos/guardar_archivo.h"
#include "core/navegador/abrir_navegador.h"
#include "core/utils/clock.h"
#include "interfaces/file_selector.h"
#include "interfaces/url_launcher.h"
#include "presentation/screens/conversations/archivos/archivo_en_chat.h"
#include "presentation/screens/conversations/message_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct SinDialogos final : FileSelector {
    void openFiles(const OpenRequest&, FilesCallback done) override { done({}); }
    void pickFolder(const QString&, PathCallback done) override { done(std::nullopt); }
    void saveFile(const SaveRequest&, PathCallback done) override { done(std::nullopt); }
};

struct SinNavegador final : UrlLauncher {
    bool puedeAbrir(const QUrl&) const override { return false; }
    bool abrir(const QUrl&) override { return false; }
};

// Every fourth message carries a PDF card; the others are texts of one or two lines, the
// customer's and the assistant's in turn.
std::vector<ChatMessage> conversacion(int cuantos) {
    const QDateTime inicio = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);
    std::vector<ChatMessage> mensajes;
    for (int i = 0; i < cuantos; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(i);
        m.role = i % 2 ? QStringLiteral("bot") : QStringLiteral("user");
        m.createdAt = inicio.addSecs(60 * i);
        m.content = i % 3 ? QStringLiteral("Respuesta %1 sobre horarios y precios.").arg(i)
                          : QStringLiteral("Mensaje %1: una pregunta algo más larga sobre la "
                                           "cita, el precio de la consulta y los horarios del "
                                           "sábado por la mañana.")
                                .arg(i);
        if (i % 2) {
            m.resolvedBy = MessageResolver::faq;
            m.confidence = 0.9;
            m.latencyMs = 420;
        }
        if (i % 4 == 0) {
            ArchivoDeChat a;
            a.tipo = QStringLiteral("documento");
            a.mime = QStringLiteral("application/pdf");
            a.nombre = QStringLiteral("receta-%1.pdf").arg(i);
            a.tamano = 48'000;
            a.disponible = true;
            a.url = QStringLiteral("/archivos/receta-%1.pdf").arg(i);
            m.archivo = a;
            m.content = QStringLiteral("📎 Archivo");
        }
        mensajes.push_back(std::move(m));
    }
    return mensajes;
}

struct Entorno {
    SystemClock reloj;
    SinDialogos dialogos;
    SinNavegador lanzador;
    CargadorDeFotos fotos;
    AbrirNavegador navegador{lanzador};
    GuardarArchivo guardar{dialogos};
    ServiciosDeArchivos servicios{QStringLiteral("https://api.test"), fotos, navegador, guardar,
                                  reloj};
};

// Opens the list and shows it, scrolls 600 pixels up, then applies the refresh with one more
// message and lets it lay out and put the rows on screen.
void abrirYRefrescar(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<ChatMessage> antes = conversacion(n);
    const std::vector<ChatMessage> despues = conversacion(n + 1);
    Entorno e;
    double refresco = 0;
    for (auto _ : state) {
        auto lista = std::make_unique<MessageList>(QStringLiteral("c1"), e.servicios);
        lista->resize(700, 800);
        lista->mostrar(antes);
        lista->show();
        QCoreApplication::processEvents();
        QScrollBar* barra = lista->verticalScrollBar();
        barra->setValue(barra->maximum() - 600);
        QCoreApplication::processEvents();
        QElapsedTimer reloj;
        reloj.start();
        lista->mostrar(despues);
        QCoreApplication::processEvents();
        refresco += static_cast<double>(reloj.nsecsElapsed());
        benchmark::DoNotOptimize(barra->value());
        if (lista->desdeAbajo() <= 600) {
            state.SkipWithError("the view moved");
        }
    }
    state.counters["refresco_us"] = benchmark::Counter(
        refresco / 1000.0 / static_cast<double>(state.iterations()));
}

}  // namespace

BENCHMARK(abrirYRefrescar)
    ->Arg(50)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
