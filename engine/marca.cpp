/*
 * Draws the mark at the size it is given and tells a dark desktop from a light one. pintarMarca
 * fills the gradient square, then moves and scales the painter so that dibujarHub, which draws in
 * fixed grid units, lands in its middle.
 */
#include "marca.h"

#include <QColor>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace marca {

bool escritorioOscuro() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Leaves its own pen and brush on the painter, so pintarMarca calls it between save() and
// restore().
void dibujarHub(QPainter& p, const QColor& color) {
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF centro(12, 12);
    const QPointF puntas[] = {{12, 3.5}, {19.5, 16.5}, {4.5, 16.5}};
    for (const QPointF& punta : puntas) {
        p.drawLine(centro, punta);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centro, 3.6, 3.6);
    for (const QPointF& punta : puntas) {
        p.drawEllipse(punta, 2.6, 2.6);
    }
}

void pintarMarca(QPainter& p, const QRectF& cuadro) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side rules: a 100 × 60 box gives a square of 60 that starts 20 in from the left.
    const qreal lado = std::min(cuadro.width(), cuadro.height());
    const QRectF forma(cuadro.center().x() - lado / 2, cuadro.center().y() - lado / 2, lado, lado);
    QLinearGradient degradado(forma.topLeft(), forma.bottomRight());
    degradado.setColorAt(0, QColor(kDegradadoDesde));
    degradado.setColorAt(1, QColor(kDegradadoHasta));
    QPainterPath contorno;
    contorno.addRoundedRect(forma, 0.3 * lado, 0.3 * lado);
    p.fillPath(contorno, degradado);
    // The hub takes 55 % of the side, in the middle.
    const qreal hub = 0.55 * lado;
    // Translating before scaling keeps this offset in the units of `cuadro`.
    p.translate(forma.center() - QPointF(hub / 2, hub / 2));
    p.scale(hub / 24, hub / 24);
    dibujarHub(p, Qt::white);
    p.restore();
}

}  // namespace marca
