/*
 * Paints a square with either a picture cropped to fill it or a placeholder glyph. The paint event
 * hands the widget's own rectangle, image and theme to the static pintar, so the widget and a
 * list's delegate share one drawing.
 */
#include "presentation/widgets/miniatura.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

Miniatura::Miniatura(int lado, Icono siNoHay, QWidget* parent)
    : QWidget(parent), siNoHay_(siNoHay) {
    setFixedSize(lado, lado);
}

void Miniatura::ponerImagen(const QImage& imagen) {
    imagen_ = imagen;
    update();
}

void Miniatura::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintar(p, QRectF(rect()), imagen_, siNoHay_, AppTheme::of(this));
}

void Miniatura::pintar(QPainter& p, const QRectF& lugar, const QImage& imagen, Icono siNoHay,
                       const AppTheme& tema) {
    // The painter may belong to a delegate, so the clip and the hints set here must not leak into
    // what it draws next.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF caja = lugar.adjusted(0.5, 0.5, -0.5, -0.5);
    // A side of 48 gives a radius of 8; from 60 up it stays at 10.
    const qreal radio = std::min<qreal>(10, lugar.width() / 6.0);
    QPainterPath forma;
    forma.addRoundedRect(caja, radio, radio);
    if (imagen.isNull()) {
        p.fillPath(forma, tema.surface);
        p.setPen(QPen(tema.line, 1));
        p.drawPath(forma);
        const qreal lado = lugar.width() * 0.42;
        QRectF glifo(0, 0, lado, lado);
        glifo.moveCenter(caja.center());
        pintarIcono(p, siNoHay, glifo, tema.onSurfaceVariant);
    } else {
        p.setClipPath(forma);
        // In a 47 pixel box a 400 × 200 image becomes 94 × 47, and the clip cuts 23.5 pixels from
        // each side.
        const QSizeF lleno =
            QSizeF(imagen.size()).scaled(caja.size(), Qt::KeepAspectRatioByExpanding);
        QRectF destino(QPointF(), lleno);
        destino.moveCenter(caja.center());
        p.drawImage(destino, imagen);
    }
    p.restore();
}
