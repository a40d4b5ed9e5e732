/*
 * Turns a patient's consultations into growth controls and shows them on the WHO curves, with a
 * list underneath. controles() computes the measurements at each visit, puntosDeCurva() places
 * them in chart units, and escalaDe() picks the table and axes for the patient's age today. Points
 * and scale must share their x unit: months of age, or centimetres for weight by height.
 * geometriaDeCurvas() converts both to pixels, and the chart widget keeps that result and a drawn
 * pixmap until its data, size or look changes. Choosing another indicator rebuilds the tab's whole
 * content.
 */
#include "presentation/screens/historia/crecimiento_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/retirar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace {

// Absorbs the rounding of i * step, so that a last sample or guide line meant to fall on the axis
// end is not lost for landing a hair beyond it.
constexpr double kTolerancia = 1e-9;
constexpr int kMuestrasDeCurva = 160;  // intervals: 161 samples
constexpr int kAnchoMaximoDeCurva = 900;

// An empty optional equals neither text, so true also guarantees that there is a value to
// dereference.
bool esSexoDeCurvas(const std::optional<QString>& sexo) {
    return sexo == u"hombre" || sexo == u"mujer";
}

// The pointer leads into the control's own list, so it is valid only while that control lives and
// its list is unchanged. Null means that the visit has no such measurement.
const Medicion* medicionDe(const Crecimiento& crecimiento, const QString& indicador) {
    for (const Medicion& m : crecimiento.mediciones) {
        if (m.indicador == indicador) {
            return &m;
        }
    }
    return nullptr;
}

QString tituloYDe(const QString& indicador) {
    if (indicador == u"peso_edad" || indicador == u"peso_talla") {
        return QStringLiteral("Peso (kg)");
    }
    if (indicador == u"imc_edad") {
        return QStringLiteral("IMC (kg/m²)");
    }
    if (indicador == u"pc_edad") {
        return QStringLiteral("Perímetro cefálico (cm)");
    }
    // Height by age ends here, and so does a key that none of the cases above recognises.
    return QStringLiteral("Longitud/talla (cm)");
}

// The y of a reference curve at (L, M, S), from the LMS formula solved for the value.
double valorEnZ(const Lms& lms, double z) {
    // With L at zero the general formula would divide by zero. Its limit is the exponential, used
    // for values of L too close to zero to divide by.
    if (std::abs(lms.l) < 1e-12) {
        return lms.m * std::exp(lms.s * z);
    }
    // At z = 0 this is M itself. With L = 1, M = 10 and S = 0.1, z = 2 gives 10 * 1.2 = 12. A
    // negative base can yield NaN, which geometriaDeCurvas() leaves out.
    return lms.m * std::pow(1 + lms.l * lms.s * z, 1 / lms.l);
}

}  // namespace

// Goes through the consultations twice: first to find the weeks of gestation, which may be written
// in just one of them, and then to compute each control with that figure at hand. The result runs
// from oldest to newest, the order in which the chart joins its points.
std::vector<ControlDeCrecimiento> controles(const HcFicha& ficha) {
    std::optional<QString> semanas;
    for (const HcConsulta& c : ficha.consultas) {
        if (const auto escritas = c.pediatria.valor(u"semanasAlNacer");
            escritas && !escritas->trimmed().isEmpty()) {
            semanas = *escritas;
            // The first consultation with a non-blank figure wins, in the order the record lists
            // them.
            break;
        }
    }
    const QString nacimiento = ficha.fechaNacimiento.value_or(QString());
    std::vector<ControlDeCrecimiento> hallados;
    for (const HcConsulta& c : ficha.consultas) {
        // Without a date there is no age to compute and no place on the chart.
        if (!c.creadaAt) {
            continue;
        }
        MapaDeTextos pediatria = c.pediatria.comoMapa();
        const QString clave = QStringLiteral("semanasAlNacer");
        // A visit's own figure is respected and only a blank one is filled in: if 34 is written at
        // one visit and nothing at the next, both are computed with 34. The change stays in this
        // local map and does not reach the record.
        if (semanas && pediatria.value(clave).trimmed().isEmpty()) {
            pediatria.insert(clave, *semanas);
        }
        // The visit's date is passed rather than today's, so each control carries the age the
        // patient had then.
        auto resultado =
            crecimiento(pediatria, c.signos.comoMapa(), nacimiento, ficha.sexo, *c.creadaAt);
        if (!resultado || resultado->mediciones.isEmpty()) {
            continue;
        }
        std::optional<QString> edad;
        if (!resultado->edad.isEmpty()) {
            edad = resultado->edad;
        }
        // The age was copied out above because this line moves the whole result away.
        hallados.push_back({*c.creadaAt, std::move(edad), std::move(*resultado)});
    }
    // Being stable, the sort leaves visits with the same date in the order of the record.
    std::stable_sort(hallados.begin(), hallados.end(),
                     [](const ControlDeCrecimiento& a, const ControlDeCrecimiento& b) {
                         return a.fecha < b.fecha;
                     });
    return hallados;
}

// The first key matters: the tab falls back to it when the current choice is not offered. Weight
// by height and head circumference stop at 60 months. Weight by age is offered at older ages too,
// even where escalaDe() has no curve for it.
QStringList indicadoresOfrecidos(int dias) {
    QStringList claves = {QStringLiteral("peso_edad"), QStringLiteral("talla_edad"),
                          QStringLiteral("imc_edad")};
    if (dias / kDiasPorMesDeCurvas < 60) {
        claves << QStringLiteral("peso_talla") << QStringLiteral("pc_edad");
    }
    return claves;
}

// Tables kept by day are looked up with a whole day number, so the months on the axis are
// converted and rounded. The others receive x as it stands. A scale with no table has no values.
std::optional<Lms> EscalaDeCrecimiento::lms(double x) const {
    if (!tabla) {
        return std::nullopt;
    }
    return lmsEn(*tabla, enDias ? std::round(x * kDiasPorMesDeCurvas) : x);
}

// Chooses table, range and tick spacing by indicator and age, or nothing if there is no curve. The
// scale stores a pointer to the table, so what tablaOms() returns must outlive it. The sex has to
// be checked by the caller beforehand.
std::optional<EscalaDeCrecimiento> escalaDe(const QString& indicador, const QString& sexo,
                                            int dias) {
    const double meses = dias / kDiasPorMesDeCurvas;
    const auto escala = [&](const char* tabla, double desde, double hasta, double paso,
                            const char* tituloX, bool enDias) {
        const TablaOms& t = tablaOms(QString::fromLatin1(tabla), sexo);
        return EscalaDeCrecimiento{
            desde, hasta, &t, enDias, QString::fromUtf8(tituloX), tituloYDe(indicador), paso};
    };
    if (indicador == u"peso_talla") {
        // Day 730 still uses the table for length lying down; day 731 moves to the one for
        // standing height.
        const bool acostado = dias < 731;
        const TablaOms& t = tablaOms(
            acostado ? QStringLiteral("peso_longitud") : QStringLiteral("peso_talla"), sexo);
        // Here x is a length and not an age, so the axis spans the table's own range, marked every
        // 5 cm.
        return EscalaDeCrecimiento{
            t.inicio,
            t.hasta(),
            &t,
            false,
            acostado ? QStringLiteral("Longitud (cm)") : QStringLiteral("Talla (cm)"),
            tituloYDe(indicador),
            5};
    }
    const bool peso = indicador == u"peso_edad";
    const bool talla = indicador == u"talla_edad";
    const bool imc = indicador == u"imc_edad";
    // Turns away unknown keys before the key is used to build a table name, as in "pc_edad" plus
    // "_0a5".
    if (!peso && !talla && !imc && indicador != u"pc_edad") {
        return std::nullopt;
    }
    if (meses < 60) {
        const QByteArray tabla = (indicador + QStringLiteral("_0a5")).toLatin1();
        // Both cases read the same table. At 18 months the axis covers 0 to 24 with a mark every
        // 2, which gives the early months more room; at 30 months it covers 0 to 60 with a mark
        // every 6.
        return meses < 24 ? escala(tabla.constData(), 0, 24, 2, "Edad (meses)", true)
                          : escala(tabla.constData(), 0, 60, 6, "Edad (meses)", true);
    }
    // The limit is 121 so that the curve is still offered during month 120, although the axis ends
    // at 120.
    if (peso && meses < 121) {
        return escala("peso_edad_5a10", 60, 120, 12, "Edad (años)", false);
    }
    if (talla || imc) {
        return escala(talla ? "talla_edad_5a19" : "imc_edad_5a19", 60, 228, 12, "Edad (años)",
                      false);
    }
    // Weight from 121 months and head circumference from 60 end here, and the tab shows a notice
    // in place of the chart.
    return std::nullopt;
}

// Weights carry two decimals and the other measures one.
QString valor(const QString& indicador, double valor) {
    if (indicador == u"peso_edad" || indicador == u"peso_talla") {
        return coma(valor, 2) + QStringLiteral(" kg");
    }
    if (indicador == u"imc_edad") {
        return coma(valor, 1) + QStringLiteral(" kg/m²");
    }
    return coma(valor, 1) + QStringLiteral(" cm");
}

// Finds the smallest 1, 2 or 5 times a power of ten that is not below r. For 0.37 the exponent is
// -1, the candidates are 0.1, 0.2 and 0.5, and the result is 0.5. For 7 none of 1, 2 and 5 is
// enough, so it returns 10.
double pasoBonito(double r) {
    // Written as a negation so that NaN is caught together with zero and negatives, none of which
    // has a usable logarithm.
    if (!(r > 0)) {
        return 1;
    }
    const int exponente = int(std::floor(std::log10(r)));
    // Divided by a power of ten rather than multiplied by its inverse, so 0.5 is exactly 0.5.
    const auto por = [exponente](double m) {
        return exponente >= 0 ? m * std::pow(10.0, exponente) : m / std::pow(10.0, -exponente);
    };
    for (const double m : {1.0, 2.0, 5.0}) {
        if (por(m) >= r) {
            return por(m);
        }
    }
    return por(10);
}

// Gives the points in data units, in the order of the controls. A visit without the measurement
// adds none, nor does one without a height when height is the x axis.
QList<QPointF> puntosDeCurva(const std::vector<ControlDeCrecimiento>& lista,
                             const QString& indicador) {
    QList<QPointF> puntos;
    const bool porTalla = indicador == u"peso_talla";
    for (const ControlDeCrecimiento& c : lista) {
        const Medicion* m = medicionDe(c.crecimiento, indicador);
        if (!m || (porTalla && !c.crecimiento.talla)) {
            continue;
        }
        const double x = porTalla ? *c.crecimiento.talla : c.crecimiento.dias / kDiasPorMesDeCurvas;
        puntos.append({x, m->valor});
    }
    return puntos;
}

// Empty when the visit lacks this indicator, so the list under the chart skips it.
std::optional<FilaDeControl> filaDeControl(const ControlDeCrecimiento& control,
                                           const QString& indicador) {
    const Medicion* m = medicionDe(control.crecimiento, indicador);
    if (!m) {
        return std::nullopt;
    }
    QString fecha = formatearFecha(control.fecha.toLocalTime(), u"d MMM y") +
                    QStringLiteral(" · ") + control.edad.value_or(QString());
    if (control.crecimiento.corregida) {
        fecha += QStringLiteral(" (edad corregida)");
    }
    return FilaDeControl{fecha,
                         valor(indicador, m->valor) + QStringLiteral(" · ") + textoDeMedicion(*m)};
}

// Works in two stages: it first samples the curves and collects the points in data units to learn
// the y range, then maps everything to pixels. The early returns hand back a geometry with only
// its area set, which the widget does not paint.
GeometriaDeCurvas geometriaDeCurvas(const EscalaDeCrecimiento& escala, const QList<QPointF>& puntos,
                                    const QSizeF& tamano) {
    GeometriaDeCurvas g;
    const double w = tamano.width();
    const double h = tamano.height();
    // The fixed margins hold the labels: 46 at the left, 8 above, 10 at the right and 34 below. A
    // 600 by 400 widget gets an area from (46, 8) to (590, 366).
    g.area = QRectF(QPointF(46, 8), QPointF(w - 10, h - 34));
    const double desde = escala.desde;
    const double hasta = escala.hasta;
    const double ancho = hasta - desde;
    // A range with no width would later divide by zero in enX.
    if (!(ancho > 0)) {
        return g;
    }

    constexpr double kInfinito = std::numeric_limits<double>::infinity();
    // The limits start at opposite infinities, so they are still infinite afterwards if neither a
    // curve nor a point was found.
    double bajo = kInfinito;
    double alto = -kInfinito;
    const auto abarcar = [&](double y) {
        bajo = std::min(bajo, y);
        alto = std::max(alto, y);
    };
    std::array<std::vector<QPointF>, 5> muestras;
    const double pasoDeMuestra = ancho / kMuestrasDeCurva;
    for (int i = 0;; ++i) {
        // Multiplying by i keeps rounding errors from piling up as repeated additions would. From
        // 0 to 24 the samples are 0.15 apart, and the last of the 161 falls on 24.
        const double x = desde + i * pasoDeMuestra;
        if (x > hasta + kTolerancia) {
            break;
        }
        const auto lms = escala.lms(x);
        if (!lms) {
            continue;
        }
        for (std::size_t c = 0; c < muestras.size(); ++c) {
            const double y = valorEnZ(*lms, CurvasDeCrecimiento::kCurvas[c].z);
            if (std::isfinite(y)) {
                muestras[c].emplace_back(x, y);
                abarcar(y);
            }
        }
    }
    QList<QPointF> dentro;
    for (const QPointF& p : puntos) {
        // Visits outside the axis are dropped rather than pushed to its edge, and do not stretch
        // the y range. On a chart that starts at 60 months, controls from earlier years appear
        // only in the list.
        if (p.x() >= desde && p.x() <= hasta) {
            dentro.append(p);
            abarcar(p.y());
        }
    }
    if (!std::isfinite(bajo) || !std::isfinite(alto)) {
        return g;
    }
    // Leaves 4 % of air on each side without going below zero: values from 2 to 12 give a range
    // from 1.6 to 12.4.
    const double margen = (alto - bajo) * 0.04;
    bajo = std::max(0.0, bajo - margen);
    alto += margen;
    if (!(alto > bajo)) {
        alto = bajo + 1;  // a lone point with no curve still gets a range
    }
    g.vacia = false;
    g.bajo = bajo;
    g.alto = alto;

    const QRectF& a = g.area;
    const auto enX = [&](double x) {
        return a.left() + (x - desde) / ancho * (a.right() - a.left());
    };
    // Widget coordinates grow downwards, so the lowest value is measured up from the bottom edge.
    const auto enY = [&](double y) {
        return a.bottom() - (y - bajo) / (alto - bajo) * (a.bottom() - a.top());
    };
    for (std::size_t c = 0; c < muestras.size(); ++c) {
        g.curvas[c].reserve(qsizetype(muestras[c].size()));
        for (const QPointF& p : muestras[c]) {
            g.curvas[c].append({enX(p.x()), enY(p.y())});
        }
    }
    for (const QPointF& p : dentro) {
        g.puntos.append({enX(p.x()), enY(p.y())});
    }

    // The unit of the labels is recognised by the axis title, so this text must match the one in
    // escalaDe(). Positions remain in months and only the label is divided: 60 reads "5" and 72
    // reads "6".
    const bool enAnos = escala.tituloX == u"Edad (años)";
    // With a step of zero the loop below would never pass the end of the axis.
    if (escala.paso > 0) {
        for (int i = 0;; ++i) {
            const double x = desde + i * escala.paso;
            if (x > hasta + kTolerancia) {
                break;
            }
            g.verticales.append({enX(x), QString::number(std::lround(enAnos ? x / 12 : x))});
        }
    }
    // Aims at six intervals or fewer. From 1.6 to 12.4 the raw step is 1.8, rounded up to 2; the
    // first line is the first multiple inside the range, 2, and the last is 12.
    g.pasoY = pasoBonito((alto - bajo) / 6);
    const double primera = std::ceil(bajo / g.pasoY) * g.pasoY;
    for (int i = 0;; ++i) {
        const double y = primera + i * g.pasoY;
        if (y > alto + kTolerancia) {
            break;
        }
        // Steps below 1 need a decimal, or neighbouring lines such as 2.0 and 2.5 could not be
        // told apart.
        g.horizontales.append(
            {enY(y), g.pasoY >= 1 ? QString::number(std::lround(y)) : QString::number(y, 'f', 1)});
    }
    return g;
}

namespace {

enum class Anclaje { izquierda, centrado, derecha };

// A label laid out left to right and placed by its top edge; `x` is its left end, its centre
// or its right end.
void textoEn(QPainter& p, const QString& texto, double x, double arriba, Anclaje anclaje) {
    const QFontMetricsF medidas(p.font());
    const double ancho = medidas.horizontalAdvance(texto);
    const double izquierda = anclaje == Anclaje::centrado  ? x - ancho / 2
                             : anclaje == Anclaje::derecha ? x - ancho
                                                           : x;
    // drawText() places the baseline, so the ascent is added to the top edge the caller gave.
    p.drawText(QPointF(izquierda, arriba + medidas.ascent()), texto);
}

// The size is fixed in pixels, like the margins that geometriaDeCurvas() reserves for these
// labels.
QFont letraDeCurvas(const AppTheme& tema, const QFont& base) {
    QFont letra = tema.textStyle(TextStyle::bodySmall, base);
    letra.setPixelSize(10);
    return letra;
}

}  // namespace

CurvasDeCrecimiento::CurvasDeCrecimiento(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("crecimiento-curva"));
    setMaximumWidth(kAnchoMaximoDeCurva);
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth() and the chart would lose its
    // proportion.
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

CurvasDeCrecimiento::~CurvasDeCrecimiento() = default;

// Equal data changes nothing and keeps the drawing. New data only drops the geometry; geometria()
// rebuilds it, and discards the old pixmap, at the next use.
void CurvasDeCrecimiento::mostrar(const EscalaDeCrecimiento& escala, const QList<QPointF>& puntos) {
    if (escala == escala_ && puntos == puntos_) {
        return;
    }
    escala_ = escala;
    puntos_ = puntos;
    geometria_.reset();
    update();
}

// Rebuilds on demand when there is no geometry, or when the size or theme differs from those it
// was made with. The pixmap is discarded in the same step, so a drawing never outlasts its
// geometry. The theme counts because its colours are in that drawing.
const GeometriaDeCurvas& CurvasDeCrecimiento::geometria() const {
    const AppTheme* tema = &AppTheme::of(this);
    if (!geometria_ || tamanoDeGeometria_ != size() || temaDeGeometria_ != tema) {
        geometria_ = geometriaDeCurvas(escala_, puntos_, QSizeF(size()));
        tamanoDeGeometria_ = size();
        temaDeGeometria_ = tema;
        cuadro_ = QPixmap();
    }
    return *geometria_;
}

int CurvasDeCrecimiento::heightForWidth(int ancho) const {
    // A layout asks with the width it offers, before the widget's largest width cuts it.
    return int(std::lround(std::min(ancho, kAnchoMaximoDeCurva) / kProporcion));
}

QSize CurvasDeCrecimiento::sizeHint() const {
    return {kAnchoMaximoDeCurva, heightForWidth(kAnchoMaximoDeCurva)};
}

void CurvasDeCrecimiento::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    geometria_.reset();
}

void CurvasDeCrecimiento::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Colours can change while size and theme object remain the same, which geometria() would
        // not notice. Dropping the geometry forces a fresh pixmap as well.
        geometria_.reset();
        update();
    }
}

void CurvasDeCrecimiento::paintEvent(QPaintEvent*) {
    // Must come before the pixmap is looked at, since this call may clear it.
    const GeometriaDeCurvas& g = geometria();
    if (g.vacia) {
        return;
    }
    // Stroking the curves costs milliseconds; scrolling and exposing the tab only copy them.
    const qreal escalaDePantalla = devicePixelRatioF();
    // The ratio changes when the window moves to a screen with another scale, and the old drawing
    // would look blurred or the wrong size there.
    if (cuadro_.isNull() || cuadro_.devicePixelRatio() != escalaDePantalla) {
        // The pixmap is made in physical pixels, 1800 across for a 900 wide widget at ratio 2.
        // Setting the ratio lets dibujar() go on using widget coordinates, and the fill is needed
        // because a new pixmap's content is undefined.
        cuadro_ = QPixmap(size() * escalaDePantalla);
        cuadro_.setDevicePixelRatio(escalaDePantalla);
        cuadro_.fill(Qt::transparent);
        QPainter dibujo(&cuadro_);
        dibujar(dibujo, g);
    }
    QPainter(this).drawPixmap(0, 0, cuadro_);
}

// Paints from back to front: grid and labels, then the reference curves, then the patient's line
// and dots, so that the grid never covers the measurements.
void CurvasDeCrecimiento::dibujar(QPainter& p, const GeometriaDeCurvas& g) const {
    const AppTheme& tema = AppTheme::of(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(letraDeCurvas(tema, font()));
    const QRectF& a = g.area;
    const QPen rejilla(conOpacidad(tema.line, 0.6), 0.6);
    const QPen tinta(tema.onSurfaceVariant);

    for (const LineaDeGuia& v : g.verticales) {
        p.setPen(rejilla);
        p.drawLine(QPointF(v.en, a.bottom()), QPointF(v.en, a.top()));
        p.setPen(tinta);
        textoEn(p, v.etiqueta, v.en, a.bottom() + 4, Anclaje::centrado);
    }
    for (const LineaDeGuia& l : g.horizontales) {
        p.setPen(rejilla);
        p.drawLine(QPointF(a.left(), l.en), QPointF(width() - 10, l.en));
        p.setPen(tinta);
        textoEn(p, l.etiqueta, 40, l.en - 6, Anclaje::derecha);
    }
    p.setPen(tinta);
    textoEn(p, escala_.tituloX, a.center().x(), height() - 14, Anclaje::centrado);
    // The title is turned to read upwards around the middle of the left margin. Saving and
    // restoring the painter keeps that rotation away from the curves drawn next.
    p.save();
    p.translate(10, a.center().y());
    p.rotate(-90);
    textoEn(p, escala_.tituloY, 0, -QFontMetricsF(p.font()).height() / 2, Anclaje::centrado);
    p.restore();

    p.setBrush(Qt::NoBrush);
    for (std::size_t c = 0; c < kCurvas.size(); ++c) {
        // A line needs two samples, and a curve may have fewer if the table gave no values in this
        // range.
        if (g.curvas[c].size() < 2) {
            continue;
        }
        p.setPen(QPen(QColor::fromRgba(kCurvas[c].color), kCurvas[c].ancho, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(g.curvas[c]);
    }

    if (g.puntos.size() >= 2) {
        p.setPen(QPen(tema.primary, 1.6));
        p.drawPolyline(g.puntos);
    }
    constexpr double kRadio = 4.5;
    // Dots are drawn even without a line, so a single control is still visible. The ring in the
    // surface colour sets each one off from the line and the curves beneath it.
    for (const QPointF& punto : g.puntos) {
        p.setPen(Qt::NoPen);
        p.setBrush(tema.primary);
        p.drawEllipse(punto, kRadio, kRadio);
        p.setPen(QPen(tema.surface, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(punto, kRadio, kRadio);
    }
}

namespace {

// One entry of the chart's legend: a dot or a short bar in its colour, 6 of space, the text.
class EntradaDeLeyendaDeCurvas : public QWidget {
public:
    EntradaDeLeyendaDeCurvas(QColor color, QString texto, bool punto, QWidget* parent)
        : QWidget(parent), color_(std::move(color)), texto_(std::move(texto)), punto_(punto) {
        setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, font()));
        // Fixed in both directions, the entry takes exactly the size that sizeHint() works out.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    const QString& texto() const { return texto_; }

    QSize sizeHint() const override {
        const QFontMetrics medidas(font());
        // The 6 is the same gap that paintEvent() leaves before the text. With a bar and a text 40
        // wide, the width is 18 + 6 + 40 + 1 = 65.
        return {muestra() + 6 + medidas.horizontalAdvance(texto_) + 1,
                std::max(medidas.height(), 10)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double medio = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        if (punto_) {
            p.drawEllipse(QRectF(0, medio - 5, 10, 10));
        } else {
            p.drawRect(QRectF(0, medio - 1.5, 18, 3));
        }
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics medidas(font());
        p.drawText(QPointF(muestra() + 6, medio - medidas.height() / 2.0 + medidas.ascent()),
                   texto_);
    }

private:
    // Shared by sizeHint() and paintEvent() so that the text starts where space was reserved. Its
    // two widths must match those of the dot and the bar drawn above.
    int muestra() const { return punto_ ? 10 : 18; }

    QColor color_;
    QString texto_;
    bool punto_;
};

QWidget* leyendaDeCurvas(const AppTheme& tema, QWidget* parent) {
    auto* fila = new QWidget(parent);
    fila->setObjectName(QStringLiteral("crecimiento-leyenda"));
    auto* capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(18);
    const std::tuple<QColor, QString, bool> entradas[] = {
        {QColor::fromRgba(CurvasDeCrecimiento::kMediana), QStringLiteral("Mediana"), false},
        {QColor::fromRgba(CurvasDeCrecimiento::kDosDe), QStringLiteral("±2 DE"), false},
        {QColor::fromRgba(CurvasDeCrecimiento::kTresDe), QStringLiteral("±3 DE"), false},
        {tema.primary, QStringLiteral("Sus controles"), true},
    };
    for (const auto& [color, texto, punto] : entradas) {
        capa->addWidget(new EntradaDeLeyendaDeCurvas(color, texto, punto, fila));
    }
    // Takes up the spare width so that the entries stay together at the left.
    capa->addStretch(1);
    return fila;
}

// A notice in place of the chart or of the whole tab.
QLabel* avisoDeCurvas(const QString& texto, QWidget* parent) {
    QLabel* aviso = textoPlano(texto, parent);
    aviso->setObjectName(QStringLiteral("crecimiento-aviso"));
    aviso->setWordWrap(true);
    aviso->setAlignment(Qt::AlignCenter);
    aviso->setFont(AppTheme::of(parent).textStyle(TextStyle::bodyMedium, aviso->font()));
    aviso->setContentsMargins(24, 24, 24, 24);
    return aviso;
}

QWidget* filaDeCurvas(const FilaDeControl& fila, QWidget* parent) {
    auto* renglon = new QWidget(parent);
    renglon->setObjectName(QStringLiteral("crecimiento-fila"));
    auto* columna = new QVBoxLayout(renglon);
    columna->setContentsMargins(0, 6, 0, 6);
    columna->setSpacing(2);
    columna->addWidget(rotulo(fila.fecha, renglon));
    QLabel* medida = rotulo(fila.medida, renglon, "apagado");
    medida->setFont(AppTheme::of(parent).textStyle(TextStyle::bodySmall, medida->font()));
    columna->addWidget(medida);
    return renglon;
}

}  // namespace

// Keeps its own copy of the record, so later changes to the caller's do not reach this tab. The
// first build comes last because it needs the scroll area and the layout in place.
CrecimientoTab::CrecimientoTab(const HcFicha& ficha, const Clock& reloj, QWidget* parent)
    : QWidget(parent), ficha_(std::make_unique<HcFicha>(ficha)), reloj_(reloj) {
    setObjectName(QStringLiteral("crecimiento"));
    desplazable_ = new QScrollArea(this);
    desplazable_->setWidgetResizable(true);
    desplazable_->setFrameShape(QFrame::NoFrame);
    auto* cuerpo = new QWidget;
    lugar_ = new QVBoxLayout(cuerpo);
    lugar_->setContentsMargins(0, 0, 0, 0);
    lugar_->setSpacing(0);
    // The body already has its layout at this point; QScrollArea does not show a widget whose
    // layout is added after setWidget(). The area takes ownership of it.
    desplazable_->setWidget(cuerpo);
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(desplazable_);
    reconstruir();
}

CrecimientoTab::~CrecimientoTab() = default;

void CrecimientoTab::elegir(const QString& indicador) {
    indicador_ = indicador;
    reconstruir();
}

void CrecimientoTab::reconstruir() {
    // The chip just pressed keeps the keyboard focus across the build.
    QWidget* enfocado = focusWidget();
    // Only the name is kept, because the focused widget belongs to the piece about to be replaced.
    // Chips are named after their indicator, so the same name finds the new one.
    const QString conFoco =
        enfocado && pieza_ && pieza_->isAncestorOf(enfocado) ? enfocado->objectName() : QString();
    // Both point into the old piece. construir() sets them again, but a notice leaves both null
    // and an age without a curve leaves curva_ null.
    chips_ = nullptr;
    curva_ = nullptr;
    pieza_ = reemplazarPieza(lugar_, pieza_, construir(), desplazable_);
    if (!conFoco.isEmpty()) {
        if (auto* otro = pieza_->findChild<QWidget*>(conFoco)) {
            otro->setFocus();
        }
    }
}

// Builds the whole content as one new piece. Sex and birth date are checked first, in that order,
// because the indicators and the scale depend on them; if either is missing, the piece holds just
// a notice.
QWidget* CrecimientoTab::construir() {
    auto* pieza = new QWidget;
    auto* columna = new QVBoxLayout(pieza);
    columna->setContentsMargins(16, 16, 16, 16);
    columna->setSpacing(0);
    const AppTheme& tema = AppTheme::of(this);

    const auto soloAviso = [&](const QString& texto) {
        columna->addWidget(avisoDeCurvas(texto, pieza));
        columna->addStretch(1);
        return pieza;
    };
    if (!esSexoDeCurvas(ficha_->sexo)) {
        return soloAviso(QStringLiteral(
            "Para las curvas de la OMS falta el sexo del paciente (en «Datos del paciente»)."));
    }
    // The age today, not the one at the last control, decides which indicators are offered and
    // which scale is drawn.
    const auto dias = diasDeVida(ficha_->fechaNacimiento.value_or(QString()), reloj_.ahora());
    if (!dias) {
        return soloAviso(
            QStringLiteral("Para las curvas de la OMS falta la fecha de nacimiento del paciente."));
    }
    const QString& sexo = *ficha_->sexo;

    const QStringList ofrecidos = indicadoresOfrecidos(*dias);
    // Covers a current choice that this age does not offer, such as head circumference from 60
    // months on; it falls back to weight by age.
    if (!ofrecidos.contains(indicador_)) {
        indicador_ = ofrecidos.first();
    }
    QList<Opcion> opciones;
    for (const QString& clave : ofrecidos) {
        opciones.append({clave, etiquetaDe(nombresDeIndicador(), clave).value_or(clave),
                         QStringLiteral("crecimiento-") + clave});
    }
    chips_ = new ChoiceChips(opciones, false, pieza);
    chips_->partirEnLineas();
    // Selected before the signal is connected, so that this call cannot reach elegir() and start
    // another build inside this one.
    chips_->setSeleccion(indicador_);
    connect(chips_, &ChoiceChips::seleccionCambiada, this,
            [this](const QString& clave) { elegir(clave); });
    columna->addWidget(chips_);
    columna->addSpacing(16);

    const std::vector<ControlDeCrecimiento> hallados = controles(*ficha_);
    // The same controls feed the chart and the list, so visits outside the chart's range can still
    // be read below it.
    if (const auto escala = escalaDe(indicador_, sexo, *dias)) {
        curva_ = new CurvasDeCrecimiento(pieza);
        curva_->mostrar(*escala, puntosDeCurva(hallados, indicador_));
        columna->addWidget(curva_, 0, Qt::AlignLeft);
        columna->addSpacing(8);
        columna->addWidget(leyendaDeCurvas(tema, pieza));
    } else {
        columna->addWidget(
            avisoDeCurvas(QStringLiteral("A esta edad la OMS no tiene esta curva."), pieza));
    }

    columna->addSpacing(24);
    columna->addWidget(tituloDeSeccion(QStringLiteral("Controles"), pieza));
    columna->addSpacing(6);
    if (hallados.empty()) {
        QLabel* vacio = rotulo(
            QStringLiteral("Aún no hay medidas: el peso y la talla se anotan en los signos "
                           "vitales de cada consulta, y el perímetro cefálico en su control de "
                           "crecimiento."),
            pieza, "apagado");
        vacio->setObjectName(QStringLiteral("crecimiento-sin-medidas"));
        columna->addWidget(vacio);
    }
    // Walks the controls backwards to put the newest first, the reverse of the order the chart
    // needs.
    for (auto c = hallados.rbegin(); c != hallados.rend(); ++c) {
        if (const auto fila = filaDeControl(*c, indicador_)) {
            columna->addWidget(filaDeCurvas(*fila, pieza));
        }
    }
    columna->addStretch(1);
    return pieza;
}
