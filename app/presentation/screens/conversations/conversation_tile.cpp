/*
 * Turns one page of conversations into list rows and paints them as cards.
 * ConversacionesModel::poner works out the time and waiting texts while it fills the rows, and
 * data hands them out by role. The delegate reads those roles in sizeHint to learn the height of a
 * card and again in paint to draw it. Both step down the card through the same optional lines with
 * the same vertical gaps, so a change to a line's height in one has to be made in the other, or
 * cards overlap or leave a hole.
 */
#include "presentation/screens/conversations/conversation_tile.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/iconos.h"
#include "presentation/widgets/texto_recortado.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

// Whole-number division rounds down, so 7199 seconds gives 7199 / 3600 = 1 and reads "hace 1 h". A
// moment ahead of `ahora` makes secsTo negative and falls into the first branch.
QString tiempoRelativo(const QDateTime& momento, const QDateTime& ahora) {
    const qint64 segundos = momento.secsTo(ahora);
    if (segundos < 60) {
        return QStringLiteral("ahora");
    }
    if (segundos < 3600) {
        return QStringLiteral("hace %1 min").arg(segundos / 60);
    }
    if (segundos < 24 * 3600) {
        return QStringLiteral("hace %1 h").arg(segundos / 3600);
    }
    // Days are blocks of 24 hours, not calendar days: 47 hours is 169200 / 86400 = 1 and reads
    // "ayer", even where the calendar date lies two days back.
    const qint64 dias = segundos / (24 * 3600);
    if (dias == 1) {
        return QStringLiteral("ayer");
    }
    if (dias < 7) {
        return QStringLiteral("hace %1 d").arg(dias);
    }
    return formatearFecha(momento.toLocalTime(), u"d MMM");
}

// With a waitingSince, the present status alone picks the text: esperando gives the first one,
// whatever else the status is gives the bot's.
std::optional<QString> lineaDeEspera(const Conversation& conversacion, const QDateTime& ahora) {
    if (!conversacion.waitingSince) {
        return std::nullopt;
    }
    const QString motivo = conversacion.status == ConversationStatus::esperando
                               ? QStringLiteral("Pidió una persona · ")
                               : QStringLiteral("El bot no supo responder · ");
    return motivo + esperaEnPalabras(*conversacion.waitingSince, ahora);
}

// The rows have no children, so a valid parent has to answer 0, as Qt asks of a flat list model.
int ConversacionesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(filas_.size());
}

// An invalid index, a row past the end or an unknown role gives an empty QVariant, which Qt takes
// as "no data". The time and waiting texts are the ones poner stored, so they stand still until
// the page is put in again.
QVariant ConversacionesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(filas_.size())) {
        return {};
    }
    const Fila& fila = filas_[size_t(index.row())];
    const Conversation& c = fila.conversacion;
    switch (role) {
        case Qt::DisplayRole:
            return c.displayName();
        case EtiquetaRol:
            // Without a contact name the display name carries the number already.
            return c.contactName && c.visitorNo ? c.visitorLabel().value_or(QString()) : QString();
        case TiempoRol:
            return fila.tiempo;
        case EsperaRol:
            return fila.espera;
        case EsperandoRol:
            return c.status == ConversationStatus::esperando;
        case UltimoRol:
            return c.lastMessage.value_or(QString());
        case CanalRol:
            return c.channel;
        case MensajesRol:
            return c.messageCount;
        case NoVistoRol:
            return c.noVisto;
        case ElegidaRol:
            return fila.elegida;
        case IdRol:
            return c.id;
        case Qt::AccessibleTextRole:
            return c.displayName();
        default:
            return {};
    }
}

// The page comes by value so that its conversations can be moved into the rows instead of copied.
void ConversacionesModel::poner(std::vector<Conversation> conversaciones, const QString& elegida,
                                const QDateTime& ahora) {
    std::vector<Fila> nuevas;
    nuevas.reserve(conversaciones.size());
    for (Conversation& c : conversaciones) {
        Fila fila;
        // Both texts and the chosen mark are read from `c` before it is moved into the row below;
        // after the move its fields can no longer be relied on.
        fila.tiempo = tiempoRelativo(c.lastMessageAt, ahora);
        fila.espera = lineaDeEspera(c, ahora).value_or(QString());
        // An empty `elegida` means that no conversation is open, so no row is marked.
        fila.elegida = !elegida.isEmpty() && c.id == elegida;
        fila.conversacion = std::move(c);
        nuevas.push_back(std::move(fila));
    }
    // The id is what tells whether a row still stands for the same conversation, which decides
    // between changing rows in place and a reset.
    reemplazarFilas(filas_, std::move(nuevas),
                    [](const Fila& fila) { return fila.conversacion.id; });
}

int ConversacionesModel::filaDe(const QString& id) const {
    for (size_t i = 0; i < filas_.size(); ++i) {
        if (filas_[i].conversacion.id == id) {
            return int(i);
        }
    }
    return -1;
}

namespace {

constexpr int kRelleno = 14;
constexpr int kArriba = 12;
constexpr int kAvatar = 36;
constexpr int kLineasDelUltimo = 2;

// The fonts of the name, of the small texts (time, visitor number, wait, count) and of the last
// message.
struct FuentesDeTarjeta {
    QFont nombre;
    QFont pequena;
    QFont ultimo;
};

// Sizes are fixed in pixels; an unseen conversation changes only the weight of the name. That is
// why sizeHint can pass false: the name sits in a line as tall as the avatar, so its weight has no
// part in the height.
FuentesDeTarjeta fuentesDeTarjeta(const QFont& base, bool noVisto) {
    FuentesDeTarjeta f{base, base, base};
    f.nombre.setPixelSize(15);
    f.nombre.setWeight(noVisto ? QFont::ExtraBold : QFont::DemiBold);
    f.pequena.setPixelSize(12);
    f.ultimo.setPixelSize(13);
    return f;
}

// Where the text of the lines under the first one begins, and its width.
int sangria() {
    // 14 + 36 + 12 = 62 pixels from the left edge of the card.
    return kRelleno + kAvatar + 12;
}

// The viewport's width leaves out the scroll bar and frame; the option's own rectangle serves when
// the widget is no item view.
int anchoDeLaVista(const QStyleOptionViewItem& option) {
    if (const auto* vista = qobject_cast<const QAbstractItemView*>(option.widget)) {
        return vista->viewport()->width();
    }
    return option.rect.width();
}

}  // namespace

// The height depends on the width, because the last message wraps. A tile with neither wait nor
// message is 12 + 36 + 6 for the first line, then the pill, 12 below it and 10 of separation.
QSize TarjetaDeConversacion::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const int ancho = anchoDeLaVista(option);
    const FuentesDeTarjeta f = fuentesDeTarjeta(option.font, false);
    const QFontMetrics pequena(f.pequena);
    const QFontMetrics ultimo(f.ultimo);
    int alto = kArriba + kAvatar + 6;
    if (!index.data(ConversacionesModel::EsperaRol).toString().isEmpty()) {
        alto += pequena.height() + 4;
    }
    const QString texto = index.data(ConversacionesModel::UltimoRol).toString();
    if (!texto.isEmpty()) {
        const int lineas =
            int(recortarALineas(texto, f.ultimo, ancho - sangria() - kRelleno, kLineasDelUltimo)
                    .filas.size());
        alto += lineas * ultimo.lineSpacing() + 6;
    }
    // Only the pill's height is used here, so no channel is passed; this counts on the height
    // being the same for the channel that paint draws.
    alto += ChannelChip::medida(QString(), true, option.font).height() + kArriba;
    return {ancho, alto + kSeparacion};
}

void TarjetaDeConversacion::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // The window's brightness: the list itself has a clear background.
    const AppTheme& tema = AppTheme::of(option.widget ? option.widget->window() : nullptr);
    const bool elegida = index.data(ConversacionesModel::ElegidaRol).toBool();
    const bool noVisto = index.data(ConversacionesModel::NoVistoRol).toBool();
    const QString canal = index.data(ConversacionesModel::CanalRol).toString();
    const QColor colorDelCanal = AppColors::forChannel(canal);
    const FuentesDeTarjeta f = fuentesDeTarjeta(option.font, noVisto);
    const QFontMetrics medidasDelNombre(f.nombre);
    const QFontMetrics pequena(f.pequena);
    const QFontMetrics ultimo(f.ultimo);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The rectangle still holds the gap to the next tile, so the card stops kSeparacion short of
    // its bottom.
    const QRect tarjeta = option.rect.adjusted(0, 0, -1, -kSeparacion);
    QPainterPath borde;
    // Half a pixel inwards puts a one-pixel antialiased line on the middle of the pixels, which
    // keeps it sharp.
    borde.addRoundedRect(QRectF(tarjeta).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->fillPath(borde, tema.surface);
    // The tint goes over the opaque surface, and a chosen card takes no hover tint on top.
    if (elegida) {
        painter->fillPath(borde, conOpacidad(tema.primary, 0.08));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillPath(borde, conOpacidad(tema.onSurface, 0.03));
    }
    painter->setPen(QPen(elegida ? tema.primary : tema.line, elegida ? 1.5 : 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(borde);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(tema.primary, 2));
        painter->drawRoundedRect(QRectF(tarjeta).adjusted(1.5, 1.5, -1.5, -1.5), 11, 11);
    }

    // First line: avatar, name, unseen dot, visitor number, time.
    const int x = tarjeta.left() + kRelleno;
    int y = tarjeta.top() + kArriba;
    const QRect avatar(x, y, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(conOpacidad(colorDelCanal, 0.15));
    painter->drawEllipse(avatar);
    pintarIcono(*painter, Icono::persona, avatar.adjusted(9, 9, -9, -9), colorDelCanal);

    const int izquierda = tarjeta.left() + sangria();
    // `derecha` moves left as things are placed. The time goes first at its full width, and the
    // name is cut to whatever remains.
    int derecha = tarjeta.right() - kRelleno;
    const QString tiempo = index.data(ConversacionesModel::TiempoRol).toString();
    const int anchoDelTiempo = pequena.horizontalAdvance(tiempo);
    painter->setFont(f.pequena);
    painter->setPen(tema.onSurfaceVariant);
    painter->drawText(QRect(derecha - anchoDelTiempo, y, anchoDelTiempo, kAvatar),
                      Qt::AlignVCenter | Qt::AlignRight, tiempo);
    derecha -= anchoDelTiempo + 8;

    const QString etiqueta = index.data(ConversacionesModel::EtiquetaRol).toString();
    const int anchoDeEtiqueta = etiqueta.isEmpty() ? 0 : pequena.horizontalAdvance(etiqueta) + 8;
    const int anchoDelPunto = noVisto ? 14 : 0;
    // With izquierda 62, derecha 236 after the time, a label of 28 and the dot's 14, the name gets
    // 236 - 62 - 28 - 14 = 132 pixels. The floor of 0 covers a list too narrow for all of them.
    const int libre = std::max(0, derecha - izquierda - anchoDeEtiqueta - anchoDelPunto);
    const QString nombre =
        medidasDelNombre.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, libre);
    const int anchoDelNombre = medidasDelNombre.horizontalAdvance(nombre);
    painter->setFont(f.nombre);
    painter->setPen(tema.onSurface);
    painter->drawText(QRect(izquierda, y, anchoDelNombre + 1, kAvatar),
                      Qt::AlignVCenter | Qt::AlignLeft, nombre);
    int despues = izquierda + anchoDelNombre;
    if (noVisto) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(tema.error);
        // Centred 8 pixels past the name with a radius of 4, the dot covers pixels 4 to 12 of the
        // 14 set aside for it.
        painter->drawEllipse(QPointF(despues + 8, y + kAvatar / 2.0), 4, 4);
        despues += anchoDelPunto;
    }
    if (!etiqueta.isEmpty()) {
        painter->setFont(f.pequena);
        painter->setPen(tema.onSurfaceVariant);
        painter->drawText(QRect(despues + 8, y, anchoDeEtiqueta, kAvatar),
                          Qt::AlignVCenter | Qt::AlignLeft, etiqueta);
    }
    y += kAvatar + 6;
    const int anchoDeTexto = std::max(1, tarjeta.right() - kRelleno - izquierda);

    const QString espera = index.data(ConversacionesModel::EsperaRol).toString();
    if (!espera.isEmpty()) {
        // The same test as in lineaDeEspera, so the raised hand goes with "Pidió una persona" and
        // the question mark with the other text.
        const bool pidio = index.data(ConversacionesModel::EsperandoRol).toBool();
        const int lado = 14;
        pintarIcono(*painter, pidio ? Icono::mano : Icono::pregunta,
                    QRectF(izquierda, y + (pequena.height() - lado) / 2.0, lado, lado),
                    tema.espera);
        QFont fuerte = f.pequena;
        fuerte.setWeight(QFont::DemiBold);
        painter->setFont(fuerte);
        painter->setPen(tema.espera);
        const int inicio = izquierda + lado + 6;
        painter->drawText(
            QRect(inicio, y, anchoDeTexto - lado - 6, pequena.height()), Qt::AlignLeft,
            QFontMetrics(fuerte).elidedText(espera, Qt::ElideRight, anchoDeTexto - lado - 6));
        y += pequena.height() + 4;
    }

    const QString texto = index.data(ConversacionesModel::UltimoRol).toString();
    if (!texto.isEmpty()) {
        painter->setFont(f.ultimo);
        painter->setPen(tema.onSurfaceVariant);
        for (const QString& fila :
             recortarALineas(texto, f.ultimo, anchoDeTexto, kLineasDelUltimo).filas) {
            painter->drawText(QRect(izquierda, y, anchoDeTexto, ultimo.height()), Qt::AlignLeft,
                              fila);
            // Steps by lineSpacing, the unit sizeHint multiplies by the number of lines.
            y += ultimo.lineSpacing();
        }
        y += 6;
    }

    // Last line: the channel pill and the message count.
    const QSize pildora = ChannelChip::medida(canal, true, option.font);
    ChannelChip::pintar(*painter, QRect(QPoint(izquierda, y), pildora), canal, true, option.font);
    const QString cuenta =
        QString::number(index.data(ConversacionesModel::MensajesRol).toLongLong());
    const int anchoDeCuenta = pequena.horizontalAdvance(cuenta);
    // Laid out from the right: the count ends at the margin, and the 14-pixel icon starts 18 to
    // its left, which leaves a gap of 4.
    const int fin = tarjeta.right() - kRelleno;
    painter->setFont(f.pequena);
    painter->setPen(tema.onSurfaceVariant);
    painter->drawText(QRect(fin - anchoDeCuenta, y, anchoDeCuenta, pildora.height()),
                      Qt::AlignVCenter | Qt::AlignRight, cuenta);
    pintarIcono(*painter, Icono::chat,
                QRectF(fin - anchoDeCuenta - 18, y + (pildora.height() - 14) / 2.0, 14, 14),
                tema.onSurfaceVariant);
    // Pairs with the save above; the view uses the same painter for the next tiles, so pens,
    // brushes and fonts must not leak into them.
    painter->restore();
}
