#include "presentation/widgets/channel_chip.h"

#include "core/theme/app_theme.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

struct Canal {
    QString nombre;
    Icono icono;
};

const QHash<QString, Canal>& canales() {
    static const QHash<QString, Canal> tabla = {
        {QStringLiteral("whatsapp"), {QStringLiteral("WhatsApp"), Icono::chat}},
        {QStringLiteral("facebook"), {QStringLiteral("Facebook"), Icono::facebook}},
        {QStringLiteral("instagram"), {QStringLiteral("Instagram"), Icono::camara}},
        {QStringLiteral("tiktok"), {QStringLiteral("TikTok"), Icono::musica}},
        {QStringLiteral("telegram"), {QStringLiteral("Telegram"), Icono::enviar}},
        {QStringLiteral("web"), {QStringLiteral("Web"), Icono::globo}},
    };
    return tabla;
}

constexpr int kEspacio = 6;

}  // namespace

ChannelChip::ChannelChip(const QString& channel, bool dense, QWidget* parent)
    : QWidget(parent),
      nombre_(nameFor(channel)),
      color_(AppColors::forChannel(channel)),
      icono_(canales().value(channel.toLower(), Canal{QString(), Icono::circulo}).icono),
      denso_(dense) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(nombre_);
}

Icono ChannelChip::iconFor(const QString& channel) {
    return canales().value(channel.toLower(), Canal{QString(), Icono::foro}).icono;
}

QString ChannelChip::nameFor(const QString& channel) {
    const auto it = canales().constFind(channel.toLower());
    return it == canales().constEnd() ? channel : it->nombre;
}

void ChannelChip::setSobreColor(bool sobreColor) {
    sobreColor_ = sobreColor;
    update();
}

QFont ChannelChip::fuente() const {
    QFont f = font();
    f.setPixelSize(denso_ ? 11 : 12);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize ChannelChip::sizeHint() const {
    const QFontMetrics fm(fuente());
    const int relleno = denso_ ? 8 : 10;
    const int vertical = denso_ ? 4 : 6;
    const int icono = denso_ ? 12 : 14;
    const int alto = std::max(icono, fm.height()) + 2 * vertical;
    return {relleno + icono + kEspacio + fm.horizontalAdvance(nombre_) + relleno, alto};
}

void ChannelChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radio = caja.height() / 2;
    QPainterPath pildora;
    pildora.addRoundedRect(caja, radio, radio);
    if (sobreColor_) {
        p.fillPath(pildora, AppTheme::light().surface);
    } else {
        p.fillPath(pildora, conOpacidad(color_, 0.12));
        p.setPen(QPen(conOpacidad(color_, 0.35), 1));
        p.drawPath(pildora);
    }

    const int relleno = denso_ ? 8 : 10;
    const int lado = denso_ ? 12 : 14;
    const QRectF icono(relleno, (height() - lado) / 2.0, lado, lado);
    pintarIcono(p, icono_, icono, color_);

    p.setFont(fuente());
    p.setPen(sobreColor_ ? AppTheme::light().onSurface : color_);
    const QRectF texto(icono.right() + kEspacio, 0, width() - icono.right() - kEspacio, height());
    p.drawText(texto, Qt::AlignVCenter | Qt::AlignLeft, nombre_);
}
