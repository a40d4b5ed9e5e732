// The kit's long list against a bare QListView: open a view over 10,000 rows and scroll it
// from the first row to the last, painting every screenful, on the offscreen platform.
#include "presentation/widgets/app_list_view.h"

#include "recorrer_lista.h"

#include <QCoreApplication>
#include <QAbstractListModel>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kFilas = 10000;

// Rows as the screens' models give them: a title, a subtitle and a trailing time.
class Filas final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& padre = {}) const override {
        return padre.isValid() ? 0 : kFilas;
    }
    QVariant data(const QModelIndex& i, int rol) const override {
        switch (rol) {
            case Qt::DisplayRole:
                return QStringLiteral("Paciente %1").arg(i.row());
            case RowDelegate::SubtitleRole:
                return QStringLiteral("Control · %1 de diciembre").arg(i.row() % 28 + 1);
            case RowDelegate::TrailingRole:
                return QStringLiteral("%1:30").arg(8 + i.row() % 10);
            default:
                return {};
        }
    }
};

// Shows the view, then pages through it, painting each screenful before the next step; gives
// the number of screenfuls painted.
int recorrer(QListView& vista) {
    vista.resize(600, 800);
    vista.show();
    QCoreApplication::processEvents();
    return recorrerDeArribaAAbajo(vista);
}

template <class Vista>
void AbrirYRecorrer(benchmark::State& state) {
    Filas modelo;
    int pantallas = 0;
    for (auto _ : state) {
        auto vista = std::make_unique<Vista>();
        vista->setModel(&modelo);
        pantallas = recorrer(*vista);
        benchmark::DoNotOptimize(vista->verticalScrollBar()->value());
    }
    // The kit's rows are taller than the bare view's, so it paints more screenfuls.
    state.counters["pantallas"] = pantallas;
}

void ListaDelKit(benchmark::State& state) {
    AbrirYRecorrer<AppListView>(state);
}

void QListViewDesnuda(benchmark::State& state) {
    AbrirYRecorrer<QListView>(state);
}

}  // namespace

BENCHMARK(ListaDelKit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(QListViewDesnuda)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
