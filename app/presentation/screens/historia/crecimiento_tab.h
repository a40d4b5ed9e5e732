#pragma once

#include "core/pediatria/pediatria.h"

#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class ChoiceChips;
class Clock;
class QPainter;
class QScrollArea;
class QVBoxLayout;
struct AppTheme;
struct HcFicha;

// The growth tab of a patient's file: the WHO curves for the patient's sex and present age with
// the patient's own measurements on them, and the controls with their z-score, percentile and
// class. The arithmetic is that of core/pediatria; here are the choice of consultations, the
// chart's scales and the drawing.

// Days in a month on the WHO curves.
inline constexpr double kDiasPorMesDeCurvas = 30.4375;

// One consultation with growth data.
struct ControlDeCrecimiento {
    QDateTime fecha;              // the consultation's creation
    std::optional<QString> edad;  // the age text of that day
    Crecimiento crecimiento;
};

// The file's consultations that have a creation time (drafts too) and at least one measurement,
// oldest first. The weeks of gestation of the first consultation, in the file's order, that
// has them apply to every consultation written without them.
std::vector<ControlDeCrecimiento> controles(const HcFicha& ficha);

// The indicators offered at a present age in days: weight, height and BMI for age, and under
// 60 months also weight-for-length/height and head circumference.
QStringList indicadoresOfrecidos(int dias);

// How one chart is scaled: its abscissa from `desde` to `hasta` (months, or cm for weight-for-
// length/height), read from `tabla`, which holds days where `enDias` (months × 30.4375,
// rounded) and the abscissa itself otherwise.
struct EscalaDeCrecimiento {
    double desde = 0;
    double hasta = 0;
    const TablaOms* tabla = nullptr;  // one of the process-wide tables
    bool enDias = false;
    QString tituloX;
    QString tituloY;
    double paso = 1;  // of the vertical grid lines, in abscissa units

    std::optional<Lms> lms(double x) const;
    bool operator==(const EscalaDeCrecimiento&) const = default;
};

// The scale of an indicator for a sex at the present age in days; none where the WHO has no
// curve at that age (head circumference from 60 months, weight-for-age from 121).
std::optional<EscalaDeCrecimiento> escalaDe(const QString& indicador, const QString& sexo,
                                            int dias);

// The value with its unit and a decimal comma: "12,40 kg", "16,2 kg/m²", "87,5 cm".
QString valor(const QString& indicador, double valor);

// The first of 1, 2, 5 and 10 times the power of ten not above `r` that is not less than `r`; 1
// for 0 or less.
double pasoBonito(double r);

// The patient's points of an indicator, oldest first: (length/height, weight) for weight-for-
// length/height, else (months on the curves, value), the corrected age where it was used.
QList<QPointF> puntosDeCurva(const std::vector<ControlDeCrecimiento>& controles,
                             const QString& indicador);

// The two lines of a control's row for an indicator: date, age and " (edad corregida)"; the
// value and its z-score text. None when the control has no measurement of it.
struct FilaDeControl {
    QString fecha;
    QString medida;
};
std::optional<FilaDeControl> filaDeControl(const ControlDeCrecimiento& control,
                                           const QString& indicador);

// One WHO reference curve as drawn: its z, colour and line width.
struct CurvaDeReferencia {
    double z;
    QRgb color;
    double ancho;
};

// A grid line at a screen coordinate with its label.
struct LineaDeGuia {
    double en;
    QString etiqueta;
};

// Where everything of a chart goes on a canvas, in pixels. The plot spans from (46, 8) to
// (w - 10, h - 34); the y range is that of the curves and of the patient's points inside the
// abscissa range, widened by 4 % on both sides (never below 0).
struct GeometriaDeCurvas {
    QRectF area;
    // Nothing to draw: no curve sample and no point in range.
    bool vacia = true;
    double bajo = 0;
    double alto = 0;
    double pasoY = 1;
    // The samples of the reference curves, in their drawing order, on screen.
    std::array<QPolygonF, 5> curvas;
    // Vertical lines: screen x; labels centred under the plot, 4 below it.
    QList<LineaDeGuia> verticales;
    // Horizontal lines: screen y; labels ending at x = 40, their top 6 above the line.
    QList<LineaDeGuia> horizontales;
    // The patient's points inside the abscissa range, in order, on screen.
    QPolygonF puntos;
};

GeometriaDeCurvas geometriaDeCurvas(const EscalaDeCrecimiento& escala, const QList<QPointF>& puntos,
                                    const QSizeF& tamano);

// The chart ("crecimiento-curva"): the geometry above painted with QPainter, in a box 1.45
// times as wide as high. The geometry is worked out again only when the scale, the points,
// the size or the theme changed.
class CurvasDeCrecimiento : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kMediana = 0xFF15803D;
    static constexpr QRgb kDosDe = 0xFFDC2626;
    static constexpr QRgb kTresDe = 0xFF374151;
    static constexpr std::array<CurvaDeReferencia, 5> kCurvas = {{{-3, kTresDe, 1.2},
                                                                  {-2, kDosDe, 1.4},
                                                                  {0, kMediana, 2.0},
                                                                  {2, kDosDe, 1.4},
                                                                  {3, kTresDe, 1.2}}};
    static constexpr double kProporcion = 1.45;

    explicit CurvasDeCrecimiento(QWidget* parent = nullptr);
    ~CurvasDeCrecimiento() override;

    // Nothing is redrawn when both equal what the chart already shows.
    void mostrar(const EscalaDeCrecimiento& escala, const QList<QPointF>& puntos);
    const EscalaDeCrecimiento& escala() const { return escala_; }
    const QList<QPointF>& puntos() const { return puntos_; }
    // The geometry at the present size.
    const GeometriaDeCurvas& geometria() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dibujar(QPainter& p, const GeometriaDeCurvas& g) const;

    EscalaDeCrecimiento escala_;
    QList<QPointF> puntos_;
    // Worked out for this size and theme.
    mutable std::optional<GeometriaDeCurvas> geometria_;
    mutable QSize tamanoDeGeometria_;
    mutable const AppTheme* temaDeGeometria_ = nullptr;
    // What the geometry paints, kept until the geometry is worked out again.
    mutable QPixmap cuadro_;
};

// The growth tab. Notices stand alone for a patient without sex or without a birth date (or
// one after today); else the indicator chips ("crecimiento-" + key), the chart or the notice
// that the WHO has no curve at this age, the legend, and the controls with a measurement of
// the chosen indicator, newest first ("crecimiento-fila"). It asks nothing of the server.
class CrecimientoTab : public QWidget {
    Q_OBJECT
public:
    CrecimientoTab(const HcFicha& ficha, const Clock& reloj, QWidget* parent = nullptr);
    ~CrecimientoTab() override;

    // The indicator shown; it starts as "peso_edad".
    const QString& indicador() const { return indicador_; }
    // Chooses an indicator and builds the tab again, as its chip does.
    void elegir(const QString& indicador);
    // Builds the tab again at the present instant: the indicators offered and the scale
    // follow the patient's age.
    void reconstruir();

    // Null while a notice stands in their place.
    ChoiceChips* chips() const { return chips_; }
    CurvasDeCrecimiento* curva() const { return curva_; }

private:
    QWidget* construir();

    std::unique_ptr<HcFicha> ficha_;
    const Clock& reloj_;
    QString indicador_ = QStringLiteral("peso_edad");
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QPointer<QWidget> pieza_;
    ChoiceChips* chips_ = nullptr;
    CurvasDeCrecimiento* curva_ = nullptr;
};
