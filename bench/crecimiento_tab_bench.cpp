// The growth tab of a file with 100 measured consultations: the controls, the scale with the
// patient's points, the chart's geometry at 900 × 620 and one paint of the chart (and a second
// paint of the same chart), each set beside its floor, the 100 `crecimiento` calls alone that
// every build of the tab makes. The counters give each step as a ratio to that floor.
#include "domain/entities/ficha_clinica.h"
#include "presentation/screens/historia/crecimiento_tab.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kConsultas = 100;
const QDateTime kHoy(QDate(2026, 6, 15), QTime(12, 0));

// A boy of 1,750 days seen every 17 days from his first week, each visit with a weight, a
// height and a head circumference.
HcFicha fichaMedida() {
    HcFicha ficha;
    ficha.id = QStringLiteral("hc-1");
    ficha.sexo = QStringLiteral("hombre");
    ficha.fechaNacimiento = kHoy.date().addDays(-1750).toString(u"yyyy-MM-dd");
    for (int i = 0; i < kConsultas; ++i) {
        const int dia = 7 + i * 17;
        HcConsulta c;
        c.id = QStringLiteral("c-") + QString::number(i);
        c.creadaAt = kHoy.addDays(dia - 1750);
        c.signos = {{QStringLiteral("peso"), QString::number(3.4 + dia * 0.0085, 'f', 2)},
                    {QStringLiteral("talla"), QString::number(50 + dia * 0.032, 'f', 1)}};
        c.pediatria = {
            {QStringLiteral("perimetroCefalico"), QString::number(35 + dia * 0.009, 'f', 1)}};
        ficha.consultas.push_back(std::move(c));
    }
    return ficha;
}

void PestanaDeCrecimientoRespectoAlCalculo(benchmark::State& estado) {
    const HcFicha ficha = fichaMedida();
    const QString nacimiento = *ficha.fechaNacimiento;
    std::vector<MapaDeTextos> pediatrias;
    std::vector<MapaDeTextos> signos;
    for (const HcConsulta& c : ficha.consultas) {
        pediatrias.push_back(c.pediatria.comoMapa());
        signos.push_back(c.signos.comoMapa());
    }
    const QString indicador = QStringLiteral("peso_edad");
    const int dias = *diasDeVida(nacimiento, kHoy);
    CurvasDeCrecimiento curva;
    curva.resize(900, 620);
    QImage lienzo(900, 620, QImage::Format_ARGB32_Premultiplied);

    qint64 calculos = 0;
    qint64 deControles = 0;
    qint64 deEscala = 0;
    qint64 deGeometria = 0;
    qint64 dePintura = 0;
    qint64 deRepintado = 0;
    QElapsedTimer desde;
    for (auto _ : estado) {
        desde.start();
        for (int i = 0; i < kConsultas; ++i) {
            auto c = crecimiento(pediatrias[i], signos[i], nacimiento, ficha.sexo,
                                 *ficha.consultas[i].creadaAt);
            benchmark::DoNotOptimize(c);
        }
        calculos += desde.nsecsElapsed();

        desde.restart();
        const std::vector<ControlDeCrecimiento> lista = controles(ficha);
        deControles += desde.nsecsElapsed();

        desde.restart();
        const EscalaDeCrecimiento escala = *escalaDe(indicador, *ficha.sexo, dias);
        const QList<QPointF> puntos = puntosDeCurva(lista, indicador);
        deEscala += desde.nsecsElapsed();

        desde.restart();
        const GeometriaDeCurvas geometria = geometriaDeCurvas(escala, puntos, QSizeF(900, 620));
        benchmark::DoNotOptimize(geometria.puntos.data());
        deGeometria += desde.nsecsElapsed();

        // A chart shown anew: its geometry (timed above) ready, the strokes drawn once, then a
        // paint of the same chart, as scrolling asks for.
        curva.mostrar({}, {});
        curva.mostrar(escala, puntos);
        curva.geometria();
        lienzo.fill(Qt::white);
        desde.restart();
        // The chart's own strokes and labels; the page under it is its parent's.
        curva.render(&lienzo, QPoint(), QRegion(), QWidget::DrawChildren);
        dePintura += desde.nsecsElapsed();
        desde.restart();
        curva.render(&lienzo, QPoint(), QRegion(), QWidget::DrawChildren);
        deRepintado += desde.nsecsElapsed();
    }
    const double base = double(std::max<qint64>(calculos, 1));
    estado.counters["crecimiento_us"] =
        benchmark::Counter(double(calculos) / 1e3, benchmark::Counter::kAvgIterations);
    estado.counters["controles_x"] = double(deControles) / base;
    estado.counters["escala_x"] = double(deEscala) / base;
    estado.counters["geometria_x"] = double(deGeometria) / base;
    estado.counters["pintura_x"] = double(dePintura) / base;
    estado.counters["repintado_x"] = double(deRepintado) / base;
    estado.counters["pestana_x"] = double(deControles + deEscala + deGeometria + dePintura) / base;
}

}  // namespace

BENCHMARK(PestanaDeCrecimientoRespectoAlCalculo)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
