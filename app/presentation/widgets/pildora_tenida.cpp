/*
 * Measures and paints a tinted pill with an optional glyph. The static medida() and pintar() do
 * the work from their arguments alone, so a list row and the widget get the same pill; sizeHint()
 * and paintEvent() just pass them what poner() stored. The two share the same paddings and font,
 * and a change to one needs the same change in the other.
 */
#include "presentation/widgets/pildora_tenida.h"

#include "core/theme/app_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kRelleno = 10;
constexpr int kLadoDelGlifoDePildora = 14;
constexpr int kEntreGlifoYTexto = 6;

QFont fuenteDePildoraTenida(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

PildoraTenida::PildoraTenida(QWidget* parent) : QWidget(parent) {
    // Fixed both ways, so a layout keeps the pill at its sizeHint() instead of stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PildoraTenida::PildoraTenida(const QString& etiqueta, const QColor& color,
                             std::optional<Icono> glifo, QWidget* parent)
    : PildoraTenida(parent) {
    poner(etiqueta, color, glifo);
}

void PildoraTenida::poner(const QString& etiqueta, const QColor& color,
                          std::optional<Icono> glifo) {
    etiqueta_ = etiqueta;
    color_ = color;
    glifo_ = glifo;
    setAccessibleName(etiqueta_);
    // A new label or glyph can change the width, so layouts must ask for the size again; update()
    // covers a change of colour alone.
    updateGeometry();
    update();
}

QSize PildoraTenida::medida(const QString& etiqueta, std::optional<Icono> glifo,
                            const QFont& base) {
    const QFontMetrics medidas(fuenteDePildoraTenida(base));
    const int ancho = glifo ? kLadoDelGlifoDePildora + kEntreGlifoYTexto : 0;
    // With a glyph and a label 50 wide: 10 + 20 + 50 + 10 = 90. The height is the taller of glyph
    // and text plus 10.
    return {kRelleno + ancho + medidas.horizontalAdvance(etiqueta) + kRelleno,
            std::max(glifo ? kLadoDelGlifoDePildora : 0, medidas.height()) + 10};
}

void PildoraTenida::pintar(QPainter& p, const QRect& caja, const QString& etiqueta,
                           const QColor& color, std::optional<Icono> glifo, const QFont& base) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF borde = QRectF(caja).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath forma;
    // The radius is half the inset height, which makes the ends half circles: a box 24 high gives
    // 23 and a radius of 11.5.
    forma.addRoundedRect(borde, borde.height() / 2, borde.height() / 2);
    p.fillPath(forma, conOpacidad(color, 0.12));
    qreal x = caja.left() + kRelleno;
    if (glifo) {
        pintarIcono(p, *glifo,
                    QRectF(x, caja.top() + (caja.height() - kLadoDelGlifoDePildora) / 2.0,
                           kLadoDelGlifoDePildora, kLadoDelGlifoDePildora),
                    color);
        x += kLadoDelGlifoDePildora + kEntreGlifoYTexto;
    }
    p.setFont(fuenteDePildoraTenida(base));
    p.setPen(color);
    // QRect::right() is left + width - 1, hence the + 1. A box 90 wide at 0 with a glyph has x =
    // 30 and leaves 89 + 1 - 30 - 10 = 50 for the label, just what medida() allowed.
    p.drawText(QRectF(x, caja.top(), caja.right() + 1 - x - kRelleno, caja.height()),
               Qt::AlignVCenter | Qt::AlignLeft, etiqueta);
    p.restore();
}

QSize PildoraTenida::sizeHint() const {
    return medida(etiqueta_, glifo_, font());
}

void PildoraTenida::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintar(p, rect(), etiqueta_, color_, glifo_, font());
}
