#include "presentation/widgets/pildora_tenida.h"

#include "core/theme/app_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kRelleno = 10;
constexpr int kLadoDelGlifo = 14;
constexpr int kEntreGlifoYTexto = 6;

}  // namespace

PildoraTenida::PildoraTenida(QWidget* parent) : QWidget(parent) {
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
    updateGeometry();
    update();
}

QFont PildoraTenida::fuente() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize PildoraTenida::sizeHint() const {
    const QFontMetrics medidas(fuente());
    const int glifo = glifo_ ? kLadoDelGlifo + kEntreGlifoYTexto : 0;
    return {kRelleno + glifo + medidas.horizontalAdvance(etiqueta_) + kRelleno,
            std::max(glifo_ ? kLadoDelGlifo : 0, medidas.height()) + 10};
}

void PildoraTenida::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath forma;
    forma.addRoundedRect(caja, caja.height() / 2, caja.height() / 2);
    p.fillPath(forma, conOpacidad(color_, 0.12));
    qreal x = kRelleno;
    if (glifo_) {
        pintarIcono(p, *glifo_,
                    QRectF(x, (height() - kLadoDelGlifo) / 2.0, kLadoDelGlifo, kLadoDelGlifo),
                    color_);
        x += kLadoDelGlifo + kEntreGlifoYTexto;
    }
    p.setFont(fuente());
    p.setPen(color_);
    p.drawText(QRectF(x, 0, width() - x - kRelleno, height()), Qt::AlignVCenter | Qt::AlignLeft,
               etiqueta_);
}
