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
    const AppTheme& tema = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radio = std::min<qreal>(10, width() / 6.0);
    QPainterPath forma;
    forma.addRoundedRect(caja, radio, radio);
    if (imagen_.isNull()) {
        p.fillPath(forma, tema.surface);
        p.setPen(QPen(tema.line, 1));
        p.drawPath(forma);
        const qreal lado = width() * 0.42;
        QRectF glifo(0, 0, lado, lado);
        glifo.moveCenter(caja.center());
        pintarIcono(p, siNoHay_, glifo, tema.onSurfaceVariant);
        return;
    }
    p.setClipPath(forma);
    const QSizeF lleno = QSizeF(imagen_.size()).scaled(caja.size(), Qt::KeepAspectRatioByExpanding);
    QRectF destino(QPointF(), lleno);
    destino.moveCenter(caja.center());
    p.drawImage(destino, imagen_);
}
