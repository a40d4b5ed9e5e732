/*
 * Draws a channel's pill, either as a widget or straight into a painter for a list row. Both ways
 * resolve the key to a name, colour and icon, then share medidaDePildora for the size and
 * pintarPildora for the drawing, so a row and a widget look alike. The widget resolves its key
 * once, when built, and keeps the results; the static calls resolve it each time.
 */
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

Icono iconoDePildora(const QString& channel) {
    // A key missing from the table falls back to the circle here, while iconFor has its own
    // fallback, so the two lookups stay separate.
    return canales().value(channel.toLower(), Canal{QString(), Icono::circulo}).icono;
}

QFont fuenteDePildora(QFont base, bool denso) {
    // Size and weight are overwritten, so the caller's font decides the family but not how big the
    // pill gets.
    base.setPixelSize(denso ? 11 : 12);
    base.setWeight(QFont::DemiBold);
    return base;
}

QSize medidaDePildora(const QString& nombre, bool denso, const QFont& base) {
    const QFontMetrics fm(fuenteDePildora(base, denso));
    const int relleno = denso ? 8 : 10;
    const int vertical = denso ? 4 : 6;
    const int icono = denso ? 12 : 14;
    const int alto = std::max(icono, fm.height()) + 2 * vertical;
    // A name 50 px wide gives 8 + 12 + 6 + 50 + 8 = 84 when dense and 10 + 14 + 6 + 50 + 10 = 90
    // otherwise. The height follows the taller of icon and text.
    return {relleno + icono + kEspacio + fm.horizontalAdvance(nombre) + relleno, alto};
}

struct Pildora {
    QString nombre;
    QColor color;
    Icono icono;
    bool denso;
    bool sobreColor;
};

void pintarPildora(QPainter& p, const QRect& rect, const Pildora& pildora, const QFont& base) {
    // The painter may belong to a list that goes on drawing with it, so its pen, font and hints
    // are put back at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, the one-pixel outline falls on whole pixels and stays inside
    // the rectangle.
    const QRectF caja = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radio = caja.height() / 2;
    QPainterPath borde;
    borde.addRoundedRect(caja, radio, radio);
    if (pildora.sobreColor) {
        p.fillPath(borde, AppTheme::light().surface);
    } else {
        p.fillPath(borde, conOpacidad(pildora.color, 0.12));
        p.setPen(QPen(conOpacidad(pildora.color, 0.35), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(borde);
    }

    // The same padding and icon sizes as in medidaDePildora; change them together, or the name no
    // longer fits the measured width.
    const int relleno = pildora.denso ? 8 : 10;
    const int lado = pildora.denso ? 12 : 14;
    const QRectF icono(rect.left() + relleno, rect.top() + (rect.height() - lado) / 2.0, lado,
                       lado);
    pintarIcono(p, pildora.icono, icono, pildora.color);

    p.setFont(fuenteDePildora(base, pildora.denso));
    p.setPen(pildora.sobreColor ? AppTheme::light().onSurface : pildora.color);
    // The box runs on into the right padding. In the dense 84 px pill it is 83 - 20 - 6 = 57 wide
    // for a 50 px name, so rounding does not clip the last letter.
    const QRectF texto(icono.right() + kEspacio, rect.top(), rect.right() - icono.right() - kEspacio,
                       rect.height());
    p.drawText(texto, Qt::AlignVCenter | Qt::AlignLeft, pildora.nombre);
    p.restore();
}

}  // namespace

ChannelChip::ChannelChip(const QString& channel, bool dense, QWidget* parent)
    : QWidget(parent),
      nombre_(nameFor(channel)),
      color_(AppColors::forChannel(channel)),
      icono_(iconoDePildora(channel)),
      denso_(dense) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(nombre_);
}

Icono ChannelChip::iconFor(const QString& channel) {
    return canales().value(channel.toLower(), Canal{QString(), Icono::foro}).icono;
}

QString ChannelChip::nameFor(const QString& channel) {
    const auto it = canales().constFind(channel.toLower());
    // Only the lookup is in lower case: "TELEGRAM" gives "Telegram", while an unknown "Sms" comes
    // back with its own capitals.
    return it == canales().constEnd() ? channel : it->nombre;
}

void ChannelChip::setSobreColor(bool sobreColor) {
    sobreColor_ = sobreColor;
    // A repaint is enough, as the size does not depend on this flag.
    update();
}

QSize ChannelChip::medida(const QString& channel, bool dense, const QFont& base) {
    return medidaDePildora(nameFor(channel), dense, base);
}

void ChannelChip::pintar(QPainter& painter, const QRect& caja, const QString& channel, bool dense,
                         const QFont& base) {
    pintarPildora(painter, caja,
                  {nameFor(channel), AppColors::forChannel(channel), iconoDePildora(channel), dense,
                   false},
                  base);
}

QSize ChannelChip::sizeHint() const {
    return medidaDePildora(nombre_, denso_, font());
}

void ChannelChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    pintarPildora(p, rect(), {nombre_, color_, icono_, denso_, sobreColor_}, font());
}
