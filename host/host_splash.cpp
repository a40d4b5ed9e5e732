/*
 * Fills the whole widget with one colour, chosen once at construction, and centres the mark on it.
 */
#include "host_splash.h"

#include "marca.h"

#include <QPainter>

HostSplash::HostSplash(QWidget* parent)
    : QWidget(parent),
      background_(marca::escritorioOscuro() ? marca::kFondoOscuro : marca::kFondoClaro) {
    setObjectName(QStringLiteral("velarix-portada"));
    // Every pixel is painted here: nothing below needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HostSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    const QRectF mark(0, 0, kMarkSide, kMarkSide);
    marca::pintarMarca(p, mark.translated(QRectF(rect()).center() - mark.center()));
    // The flag is set before the signal goes out, so a slot that calls painted() already gets
    // true.
    if (!painted_) {
        painted_ = true;
        Q_EMIT firstPainted();
    }
}
