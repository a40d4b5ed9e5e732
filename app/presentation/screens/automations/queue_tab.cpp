/*
 * Shows the queue of scheduled messages as cards painted by a delegate, with no widget per row.
 * QueueTab passes the holder's queue to ColaDeEnviosModel on each `changed`; the model prepares
 * the texts and exposes them by role, and TarjetaDeEnvio reads those roles to measure, paint and
 * handle clicks. Measuring and painting share one layout routine, Medidas::disponer, so a row's
 * height and its drawing agree. Heights are cached by row number and must be dropped when the
 * rows, the width or the font change. A click on a card's cross comes back as the `cancelar`
 * signal, which QueueTab turns into a request to the holder.
 */
#include "presentation/screens/automations/queue_tab.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "presentation/providers/automation_provider.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_snack.h"
#include "presentation/widgets/channel_chip.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/pildora_tenida.h"
#include "presentation/widgets/texto_recortado.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

// The label, colour and glyph of a status. Cancelled leaves the switch and shares the last return
// with any value outside the enum, which could arrive because paint() casts the status back from
// an int. Without a default, compilers that check enum switches can point out a status left
// without a case.
AspectoDelEnvio aspectoDelEnvio(ScheduledStatus estado, const AppTheme& tema) {
    switch (estado) {
        case ScheduledStatus::pending:
            return {QStringLiteral("Programado"), tema.primary, Icono::reloj};
        case ScheduledStatus::sent:
            return {QStringLiteral("Enviado"), QColor::fromRgba(AppColors::kVerde),
                    Icono::checkCirculo};
        case ScheduledStatus::failed:
            return {QStringLiteral("Falló"), tema.error, Icono::errorContorno};
        case ScheduledStatus::cancelled:
            break;
    }
    return {QStringLiteral("Cancelado"), tema.onSurfaceVariant, Icono::prohibido};
}

// A message marked as sent but without its time falls through to the planned time, so the optional
// is not read when empty. Times are converted to local before they are formatted.
QString cuandoDelEnvio(const ScheduledMessage& mensaje) {
    if (mensaje.status == ScheduledStatus::sent && mensaje.sentAt) {
        return QStringLiteral("Enviado el ") +
               formatearFecha(mensaje.sentAt->toLocalTime(), u"d MMM HH:mm");
    }
    return QStringLiteral("Programado para el ") +
           formatearFecha(mensaje.sendAt.toLocalTime(), u"d MMM HH:mm");
}

// A flat list: a valid parent is a row, and rows have no children.
int ColaDeEnviosModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(filas_.size());
}

// Gives the delegate all it draws, by role. The name and the time come ready from poner(), so
// painting does not format dates. A missing reference or error becomes an empty string, which the
// layout takes as "leave this part out".
QVariant ColaDeEnviosModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(filas_.size())) {
        return {};
    }
    const Fila& fila = filas_[std::size_t(index.row())];
    const ScheduledMessage& m = fila.mensaje;
    switch (role) {
        case Qt::DisplayRole:
            return fila.nombre;
        case Qt::AccessibleTextRole:
            return fila.nombre + QStringLiteral(", ") + fila.cuando;
        case IdRol:
            return m.id;
        case EstadoRol:
            return int(m.status);
        case MensajeRol:
            return m.message;
        case CanalRol:
            return m.channel;
        case CuandoRol:
            return fila.cuando;
        case ReferenciaRol:
            return m.reference ? QStringLiteral("ref ") + *m.reference : QString();
        case ErrorRol:
            return m.error.value_or(QString());
        case CancelableRol:
            // The one rule for what may be cancelled: the drawing of the cross, its click and its
            // tooltip all ask for this role.
            return m.status == ScheduledStatus::pending;
        default:
            return {};
    }
}

namespace {

// Every field a card shows: the entity's equality looks at fewer.
bool mismaTarjetaDeEnvio(const ScheduledMessage& a, const ScheduledMessage& b) {
    // poner() drops a new queue whose cards all match, so a field that reaches the card must be
    // compared here or its change would not show.
    return a == b && a.channel == b.channel && a.contactName == b.contactName &&
           a.visitorNo == b.visitorNo && a.message == b.message && a.sentAt == b.sentAt &&
           a.error == b.error && a.reference == b.reference;
}

}  // namespace

// Replaces the rows, unless the new queue would draw the same cards in the same order; then
// nothing is signalled and the view keeps its place and its measured heights. Taken by value so
// that the messages can be moved into the rows.
void ColaDeEnviosModel::poner(std::vector<ScheduledMessage> mensajes) {
    if (std::equal(mensajes.begin(), mensajes.end(), filas_.begin(), filas_.end(),
                   [](const ScheduledMessage& m, const Fila& fila) {
                       return mismaTarjetaDeEnvio(m, fila.mensaje);
                   })) {
        return;
    }
    std::vector<Fila> nuevas;
    nuevas.reserve(mensajes.size());
    for (ScheduledMessage& m : mensajes) {
        Fila fila;
        // Both texts are read from `m` before it is moved into the row on the line below them; the
        // other order would read a moved-from message.
        fila.nombre = m.displayName();
        fila.cuando = cuandoDelEnvio(m);
        fila.mensaje = std::move(m);
        nuevas.push_back(std::move(fila));
    }
    // The message id is handed over as the key that identifies a row between the old list and the
    // new one.
    reemplazarFilas(filas_, std::move(nuevas), [](const Fila& fila) { return fila.mensaje.id; });
}

namespace {

// Space at the left, the right and the bottom of a card, in pixels.
constexpr int kRellenoDeEnvio = 20;
// The first row: the pill and the name centred in the cancel button's height.
constexpr int kArribaDeEnvio = 14;
// With the 14 above it, the head ends at 54 pixels from the card's top; the message block starts
// below that.
constexpr int kCabezaDeEnvio = 40;
// Extra space under the last card, added to its row by sizeHint() and not part of the card drawn.
constexpr int kAlFinalDeLaCola = 16;
constexpr int kRadioDeEnvio = 20;
// lineasQueOcupa() takes a shortcut for limits up to two lines; a higher value here would have
// each long message laid out just to be measured.
constexpr int kLineasDelEnvio = 2;
constexpr int kLineasDelErrorDeEnvio = 3;
// How far the sum of a text's letters may be from its shaped advance.
constexpr qreal kHolguraDelAvance = 0.05;

// Where the parts of a card go, from its top left corner.
struct DisposicionDeEnvio {
    // Lines of text from `y` down.
    struct Bloque {
        // Filled for painting alone; when measuring, it stays empty and the height comes from the
        // count of lines.
        QStringList lineas;
        int y = 0;
    };
    Bloque mensaje;
    // The channel pill, then the time and the reference (when there is one).
    QList<QRect> fila;
    Bloque error;
    // Height of the card itself, without the separation below it that sizeHint() adds.
    int alto = 0;
};

}  // namespace

// The cards' fonts and what is measured of them, for one base font: kept from card to card,
// so that measuring 5,000 cards resolves no font again.
struct TarjetaDeEnvio::Medidas {
    explicit Medidas(const QFont& deBase)
        : base(deBase),
          nombre(conTamano(deBase, 15, QFont::DemiBold)),
          mensaje(conTamano(deBase, 14)),
          pequena(conTamano(deBase, 13)),
          delNombre(nombre),
          delMensaje(mensaje),
          pequenas(pequena) {}

    // The weight is set only when one other than normal is asked for; otherwise the base font's
    // own weight stays.
    static QFont conTamano(QFont f, int pixeles, QFont::Weight peso = QFont::Normal) {
        f.setPixelSize(pixeles);
        if (peso != QFont::Normal) {
            f.setWeight(peso);
        }
        return f;
    }

    // The size of a channel's chip, measured once per channel name. It is returned by value, so a
    // later insertion that moves the table's entries does no harm to the caller.
    QSize chip(const QString& canal) {
        auto it = chips.constFind(canal);
        if (it == chips.constEnd()) {
            it = chips.insert(canal, ChannelChip::medida(canal, true, base));
        }
        return *it;
    }

    // The advance of `texto` in `medidas`, for deciding whether it fits in `limite` pixels:
    // Latin text adds up its letters' advances (each read once into `letras`), which is enough
    // when the sum lies well to one side of the limit (kerning moves it by a few per cent);
    // otherwise, and for any other script, the text is shaped as it is drawn.
    static qreal avance(const QString& texto, const QFontMetricsF& medidas,
                        QHash<char16_t, qreal>& letras, qreal limite) {
        // For a limit of 300 pixels the doubtful band is 15 to either side: a sum of 280 is
        // returned as it is, while one of 290 leads to shaping the whole text.
        qreal suma = 0;
        for (const QChar c : texto) {
            const char16_t u = c.unicode();
            // U+0300 is where the combining marks begin, whose advances cannot simply be added up.
            // One such character, or any higher one such as a curly quote or an emoji, sends the
            // whole text to be shaped.
            if (u >= 0x0300) {
                return medidas.horizontalAdvance(texto);
            }
            auto it = letras.constFind(u);
            if (it == letras.constEnd()) {
                it = letras.insert(u, medidas.horizontalAdvance(c));
            }
            suma += *it;
        }
        if (std::abs(suma - limite) > limite * kHolguraDelAvance) {
            return suma;
        }
        return medidas.horizontalAdvance(texto);
    }

    // How many of at most `maximo` lines `texto` takes at `ancho` pixels: one when it fits on
    // one, which its advance tells without laying it out.
    int lineasQueOcupa(const QString& texto, const QFont& fuente, const QFontMetricsF& medidas,
                       QHash<char16_t, qreal>& letras, int ancho, int maximo) const {
        // No lines for an empty text: disponer() then leaves out the block together with the gap
        // above it.
        if (texto.isEmpty()) {
            return 0;
        }
        // A text with a line break is kept from this test, since its total advance says nothing
        // about how many lines it takes.
        if (!texto.contains(u'\n') && avance(texto, medidas, letras, ancho) <= ancho) {
            return 1;
        }
        // The text is known not to fit on one line, so with a limit of two the answer is two
        // without laying anything out. Of the present blocks only the error, with its limit of
        // three, goes on to the full count.
        if (maximo <= 2) {
            return maximo;
        }
        return int(recortarALineas(texto, fuente, ancho, maximo).filas.size());
    }

    // With `conTextos` the lines themselves too, for painting; a measure needs only their
    // count.
    DisposicionDeEnvio disponer(const QModelIndex& index, int ancho, bool conTextos) {
        // Places the parts from top to bottom with `y` as the running position, for a card `ancho`
        // pixels wide. A width of 400 leaves 400 - 2 * 20 = 360 for the texts; the minimum of 1
        // keeps the width positive in a view of 40 pixels or less.
        const int dentro = std::max(1, ancho - 2 * kRellenoDeEnvio);
        const int altoPequeno = int(std::ceil(pequenas.height()));
        DisposicionDeEnvio d;
        int y = kArribaDeEnvio + kCabezaDeEnvio;

        // A block of at most `maximo` lines, `antes` below what comes before it.
        auto bloque = [&](const QString& texto, const QFont& fuente, const QFontMetricsF& medidas,
                          QHash<char16_t, qreal>& letras, int maximo, int antes,
                          DisposicionDeEnvio::Bloque& en) {
            // The count decides the height in both modes, so a card painted with its lines is as
            // tall as when it was measured. With no lines, `y` stays where it was and `antes` is
            // not spent.
            const int lineas = lineasQueOcupa(texto, fuente, medidas, letras, dentro, maximo);
            if (lineas == 0) {
                return;
            }
            y += antes;
            en.y = y;
            if (conTextos) {
                en.lineas = recortarALineas(texto, fuente, dentro, lineas).filas;
            }
            // The same rounded line height by which paint() steps from line to line; the two must
            // change together.
            y += lineas * int(std::ceil(medidas.lineSpacing()));
        };
        // Starts at 14 + 40 + 4 = 58 pixels from the card's top when there is a message.
        bloque(index.data(ColaDeEnviosModel::MensajeRol).toString(), mensaje, delMensaje,
               letrasDelMensaje, kLineasDelEnvio, 4, d.mensaje);

        y += 10;
        const QSize canal = chip(index.data(ColaDeEnviosModel::CanalRol).toString());
        auto anchoDeTexto = [this, dentro](const QString& t) {
            // With room for what the sum of the letters may lack, so that a text that fits is
            // never elided; the measure and the painting place the pieces alike.
            const qreal a = avance(t, pequenas, letrasPequenas, dentro);
            // An advance of 90 becomes 94.5, rounded up to 95, plus 1: a box of 96 pixels.
            return int(std::ceil(a * (1 + kHolguraDelAvance))) + 1;
        };
        // The order matters to paint(), which draws the first piece as the channel's chip and
        // pairs the rest with its list of texts.
        QList<QSize> piezas{
            canal,
            {anchoDeTexto(index.data(ColaDeEnviosModel::CuandoRol).toString()), altoPequeno}};
        const QString referencia = index.data(ColaDeEnviosModel::ReferenciaRol).toString();
        if (!referencia.isEmpty()) {
            piezas.append({anchoDeTexto(referencia), altoPequeno});
        }
        const int altoDeLinea = std::max(canal.height(), altoPequeno);
        int x = 0;
        // Sets the pieces in a row, 12 pixels apart, and wraps. With 300 inside and pieces of 90,
        // 180 and 120: the second starts at 102 and ends at 282, the third would run from 294 to
        // 414 and so starts a new line. The test on `x` keeps a first piece wider than the card
        // from leaving an empty line above it; it is cut to the width instead.
        for (const QSize& pieza : piezas) {
            if (x > 0 && x + pieza.width() > dentro) {
                x = 0;
                y += altoDeLinea + 6;
            }
            const int w = std::min(pieza.width(), dentro);
            // Centred in the line's height, since the chip and the texts may differ in height: a
            // text of 17 in a line of 24 goes 3 pixels down.
            d.fila.append(QRect(kRellenoDeEnvio + x, y + (altoDeLinea - pieza.height()) / 2, w,
                                pieza.height()));
            x += w + 12;
        }
        y += altoDeLinea;

        bloque(index.data(ColaDeEnviosModel::ErrorRol).toString(), pequena, pequenas,
               letrasPequenas, kLineasDelErrorDeEnvio, 8, d.error);
        d.alto = y + kRellenoDeEnvio;
        return d;
    }

    // The fonts are declared before the metrics made from them. Members are initialised in the
    // order of declaration, so moving a metric above its font would build it from one not yet
    // constructed.
    QFont base;
    QFont nombre;
    QFont mensaje;
    QFont pequena;
    QFontMetricsF delNombre;
    QFontMetricsF delMensaje;
    QFontMetricsF pequenas;
    QHash<QString, QSize> chips;
    // One table per font, because the same letter has a different advance at 14 and at 13 pixels.
    QHash<char16_t, qreal> letrasDelMensaje;
    QHash<char16_t, qreal> letrasPequenas;
};

namespace {

// The viewport's width leaves out the scroll bar. Without an item view the option's own rectangle
// has to do.
int anchoDeLaCola(const QStyleOptionViewItem& option) {
    if (const auto* vista = qobject_cast<const QAbstractItemView*>(option.widget)) {
        return vista->viewport()->width();
    }
    return option.rect.width();
}

bool esLaUltimaDeLaCola(const QModelIndex& index) {
    return index.row() == index.model()->rowCount(index.parent()) - 1;
}

}  // namespace

// The cross's square of 40 pixels, 12 from the row's right edge. QRect::right() is the last pixel
// inside, hence the + 1: in a row from 0 to 399 the square covers 348 to 387. Painting, clicks and
// the tooltip all take it from here, so what reacts is what is drawn.
QRect TarjetaDeEnvio::cancelarEn(const QRect& fila) {
    return QRect(fila.right() - 12 - 40 + 1, fila.top() + kArribaDeEnvio, 40, 40);
}

TarjetaDeEnvio::TarjetaDeEnvio(QObject* parent) : QStyledItemDelegate(parent) {}

TarjetaDeEnvio::~TarjetaDeEnvio() = default;

// Makes the fonts and metrics on first use and again when the base font differs. The heights
// measured with the old font go with them. The reference returned lasts until such a change, so it
// is not to be kept between calls.
TarjetaDeEnvio::Medidas& TarjetaDeEnvio::medidas(const QFont& base) const {
    if (!medidas_ || medidas_->base != base) {
        medidas_ = std::make_unique<Medidas>(base);
        altos_.clear();
    }
    return *medidas_;
}

// Forgets the heights but keeps the fonts, the chip sizes and the letters' advances, which do not
// depend on the rows.
void TarjetaDeEnvio::olvidarMedidas() {
    altos_.clear();
}

// Measures a row once and then answers from `altos_`, where -1 marks a row not measured yet. The
// cache holds for one font, one width and one set of rows.
QSize TarjetaDeEnvio::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* vista = qobject_cast<const QAbstractItemView*>(option.widget);
    if (vista && !vista->isVisible()) {
        // Not measured out of view, where the width is not yet the one it will show at; the
        // view lays the cards out again once shown.
        estimado_ = true;
        return {option.rect.width(), kCabezaDeEnvio + 80};
    }
    const int ancho = anchoDeLaCola(option);
    Medidas& m = medidas(option.font);
    // Another width wraps the texts differently, so no height survives it.
    if (ancho != anchoMedido_) {
        altos_.clear();
        anchoMedido_ = ancho;
    }
    const int filas = index.model()->rowCount(index.parent());
    // Also refills the cache after it has been cleared, since its size is then 0. It must come
    // before the row is used as an index.
    if (int(altos_.size()) != filas) {
        altos_.assign(std::size_t(filas), -1);
    }
    int& alto = altos_[std::size_t(index.row())];
    if (alto < 0) {
        alto = m.disponer(index, ancho, false).alto;
    }
    // The separation and the final space are added outside the cache, so `altos_` holds the bare
    // height of the card, whichever row is the last.
    return {ancho, alto + kSeparacion + (esLaUltimaDeLaCola(index) ? kAlFinalDeLaCola : 0)};
}

void TarjetaDeEnvio::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // The window's brightness: the list itself has a clear background.
    const AppTheme& tema = AppTheme::of(option.widget ? option.widget->window() : nullptr);
    Medidas& m = medidas(option.font);
    // Laid out again, this time with the lines of text, as the cache keeps heights and not
    // positions.
    const DisposicionDeEnvio d = m.disponer(index, option.rect.width(), true);
    // The card takes its own height at the top of the row; the separation below it stays
    // unpainted.
    const QRect tarjeta(option.rect.topLeft(), QSize(option.rect.width(), d.alto));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath borde;
    // The half pixel centres a one-pixel line on the pixels, which keeps it sharp and inside the
    // card.
    borde.addRoundedRect(QRectF(tarjeta).adjusted(0.5, 0.5, -0.5, -0.5), kRadioDeEnvio,
                         kRadioDeEnvio);
    painter->fillPath(borde, tema.surface);
    // The focus border needs the list itself to have the focus, so that the current row is not
    // marked while the user is elsewhere.
    const bool conFoco =
        (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    painter->setPen(conFoco ? QPen(tema.primary, 2) : QPen(tema.line, 1));
    painter->drawPath(borde);

    // The first row: the state, the name, the cancel button of a pending message.
    const int izquierda = tarjeta.left() + kRellenoDeEnvio;
    const QRect cabeza(izquierda, tarjeta.top() + kArribaDeEnvio,
                       tarjeta.width() - 2 * kRellenoDeEnvio, kCabezaDeEnvio);
    const AspectoDelEnvio aspecto =
        aspectoDelEnvio(ScheduledStatus(index.data(ColaDeEnviosModel::EstadoRol).toInt()), tema);
    // Measured first because the name starts where the pill ends, and the pill's width varies with
    // the status.
    const QSize pildora = PildoraTenida::medida(aspecto.etiqueta, aspecto.glifo, option.font);
    PildoraTenida::pintar(
        *painter, QRect(QPoint(izquierda, cabeza.center().y() - pildora.height() / 2 + 1), pildora),
        aspecto.etiqueta, aspecto.color, aspecto.glifo, option.font);
    int finDelNombre = cabeza.right();
    if (index.data(ColaDeEnviosModel::CancelableRol).toBool()) {
        const QRect boton = cancelarEn(option.rect);
        finDelNombre = boton.left() - 4;
        // The icon is 22 pixels, 40 less 9 on each side; the whole 40 answer to the click.
        pintarIcono(*painter, Icono::cerrar, QRectF(boton).adjusted(9, 9, -9, -9),
                    tema.onSurfaceVariant);
    }
    const int inicioDelNombre = izquierda + pildora.width() + 10;
    painter->setFont(m.nombre);
    painter->setPen(tema.onSurface);
    // Never negative: in a narrow window the pill may reach past the point where the name must
    // end.
    const QRect nombre(inicioDelNombre, cabeza.top(), std::max(0, finDelNombre - inicioDelNombre),
                       cabeza.height());
    painter->drawText(nombre, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      m.delNombre.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             nombre.width()));

    // Draws the lines with whatever pen is set: the message takes the name's colour, and the error
    // needs its own set before the call.
    auto pintarBloque = [&](const DisposicionDeEnvio::Bloque& bloque, const QFont& fuente,
                            const QFontMetricsF& medidas) {
        painter->setFont(fuente);
        const int alto = int(std::ceil(medidas.lineSpacing()));
        int y = tarjeta.top() + bloque.y;
        for (const QString& linea : bloque.lineas) {
            painter->drawText(QRect(izquierda, y, cabeza.width(), alto),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, linea);
            y += alto;
        }
    };

    // The message on up to two lines.
    pintarBloque(d.mensaje, m.mensaje, m.delMensaje);

    // The channel, when it goes, the reference.
    const QPoint origen = tarjeta.topLeft();
    if (!d.fila.isEmpty()) {
        ChannelChip::pintar(*painter, d.fila[0].translated(origen),
                            index.data(ColaDeEnviosModel::CanalRol).toString(), true, option.font);
    }
    painter->setFont(m.pequena);
    painter->setPen(tema.onSurfaceVariant);
    const QStringList textos{index.data(ColaDeEnviosModel::CuandoRol).toString(),
                             index.data(ColaDeEnviosModel::ReferenciaRol).toString()};
    // Box 1 is the time and box 2 the reference, texts 0 and 1. Without a reference there is no
    // box 2, and its empty text is not reached.
    for (int i = 1; i < d.fila.size(); ++i) {
        const QRect caja = d.fila[i].translated(origen);
        painter->drawText(caja, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          m.pequenas.elidedText(textos.value(i - 1), Qt::ElideRight, caja.width()));
    }

    // What went wrong, in the error colour.
    painter->setPen(tema.error);
    pintarBloque(d.error, m.pequena, m.pequenas);
    painter->restore();
}

// Set on the list that is this delegate's parent, to learn when it is shown. The base class's
// filter is meant for editors, so the list's events do not go to it; returning false lets the list
// handle them as usual.
bool TarjetaDeEnvio::eventFilter(QObject* vigilado, QEvent* evento) {
    if (vigilado != parent()) {
        return QStyledItemDelegate::eventFilter(vigilado, evento);
    }
    if (evento->type() == QEvent::Show && estimado_) {
        estimado_ = false;
        // On the next turn, once the view has its width.
        if (auto* vista = qobject_cast<QAbstractItemView*>(vigilado)) {
            // The view is the timer's context, so nothing runs if it is destroyed before that
            // turn.
            QTimer::singleShot(0, vista, [vista] { vista->doItemsLayout(); });
        }
    }
    return false;
}

// Handles the left button over the cross of a pending message. Press and double click are consumed
// there without effect, and the release emits the signal; other events go to the base class.
bool TarjetaDeEnvio::editorEvent(QEvent* event, QAbstractItemModel* model,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    const bool raton = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    if (raton && index.data(ColaDeEnviosModel::CancelableRol).toBool()) {
        // The cast holds because `raton` has already limited the event to mouse types.
        const auto* clic = static_cast<QMouseEvent*>(event);
        if (clic->button() == Qt::LeftButton &&
            cancelarEn(option.rect).contains(clic->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonRelease) {
                Q_EMIT cancelar(index.data(ColaDeEnviosModel::IdRol).toString());
            }
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool TarjetaDeEnvio::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    if (index.data(ColaDeEnviosModel::CancelableRol).toBool() &&
        cancelarEn(option.rect).contains(event->pos())) {
        // Given the square as well, Qt hides the tip as soon as the pointer leaves it.
        QToolTip::showText(event->globalPos(), QStringLiteral("Cancelar envío"), view,
                           cancelarEn(option.rect));
    } else {
        // Elsewhere on the card a tip still open is taken away. The event counts as handled either
        // way, so the base class shows none of its own.
        QToolTip::hideText();
    }
    return true;
}

// Builds the list and the empty notice side by side in one layout and lets pintar() show one of
// them. The model is a child of the tab and the delegate a child of the list, so Qt frees both.
QueueTab::QueueTab(AutomationProvider& automatizaciones, QWidget* parent)
    : QWidget(parent), automatizaciones_(automatizaciones) {
    setObjectName(QStringLiteral("cola"));
    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 12, 0, 0);
    columna->setSpacing(0);

    conMensajes_ = new QWidget(this);
    auto* enLaLista = new QVBoxLayout(conMensajes_);
    enLaLista->setContentsMargins(0, 0, 0, 0);
    enLaLista->setSpacing(8);
    auto* arriba = new QHBoxLayout;
    arriba->setContentsMargins(0, 0, 0, 0);
    arriba->addStretch();
    enviar_ = new QPushButton(QStringLiteral("Enviar ya lo que toque"), conMensajes_);
    enviar_->setObjectName(QStringLiteral("cola-enviar"));
    enviar_->setProperty("variante", QStringLiteral("text"));
    enviar_->setIcon(icono(Icono::reproducir, AppTheme::of(this).primary));
    enviar_->setIconSize(QSize(18, 18));
    connect(enviar_, &QPushButton::clicked, this, [this] { enviar(); });
    arriba->addWidget(enviar_);
    enLaLista->addLayout(arriba);

    modelo_ = new ColaDeEnviosModel(this);
    lista_ = new AppListView(conMensajes_);
    lista_->setObjectName(QStringLiteral("cola-lista"));
    lista_->setProperty("rol", QStringLiteral("lista-de-tarjetas"));
    // The list must be the parent, as eventFilter() compares the watched object with parent() to
    // know it.
    tarjetas_ = new TarjetaDeEnvio(lista_);
    lista_->installEventFilter(tarjetas_);
    lista_->setItemDelegate(tarjetas_);
    // Cards differ in height with their message, their error and how their pieces wrap, so the
    // view must ask for the size of each row.
    lista_->setUniformItemSizes(false);
    // Lays the rows out again when the view is resized, which brings the new width to sizeHint().
    lista_->setResizeMode(QListView::Adjust);
    // Always there: a bar that appeared once the cards outgrew the view would have every card
    // measured again at the narrower width.
    lista_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lista_->viewport()->setAutoFillBackground(false);
    lista_->setSelectionMode(QAbstractItemView::NoSelection);
    lista_->setHasMore(false);
    // The cards' heights are measured again whenever the rows change.
    connect(modelo_, &QAbstractItemModel::modelAboutToBeReset, tarjetas_,
            &TarjetaDeEnvio::olvidarMedidas);
    // Both signals come before the rows change, so the heights, which go by row number, are gone
    // when the view next asks. A reorder keeps the number of rows, and the check of the count in
    // sizeHint() would not notice it.
    connect(modelo_, &QAbstractItemModel::layoutAboutToBeChanged, tarjetas_,
            &TarjetaDeEnvio::olvidarMedidas);
    lista_->setModel(modelo_);
    connect(tarjetas_, &TarjetaDeEnvio::cancelar, this,
            [this](const QString& id) { cancelar(id); });
    enLaLista->addWidget(lista_, 1);
    columna->addWidget(conMensajes_, 1);

    vacia_ = new EmptyState(
        Icono::bandejaDeSalida, QStringLiteral("Nada en cola"),
        QStringLiteral("Cuando registres una compra de un cliente, aquí aparecerá el mensaje "
                       "programado y podrás ver o cancelar el envío."),
        std::nullopt, {}, this);
    vacia_->setObjectName(QStringLiteral("cola-vacia"));
    columna->addWidget(vacia_, 1);

    connect(&automatizaciones_, &SessionNotifier::changed, this, &QueueTab::pintar);
    pintar();
}

// Hands the queue to the model, which ignores one that draws the same, and then shows either the
// list with its button or the empty notice. Visibility follows the model's rows, so the two cannot
// disagree.
void QueueTab::pintar() {
    modelo_->poner(automatizaciones_.queue());
    const bool vacia = modelo_->rowCount() == 0;
    conMensajes_->setVisible(!vacia);
    vacia_->setVisible(vacia);
}

// Asks the holder to send what is due and reports the outcome. The button is off during the wait,
// so a second click cannot start another run; it is touched again only after `vivo` shows that the
// tab still exists.
QCoro::Task<void> QueueTab::enviar() {
    const QPointer<QueueTab> vivo(this);
    enviar_->setEnabled(false);
    const CorridaDeLaCola corrida = co_await automatizaciones_.runNow();
    if (!vivo) {
        co_return;
    }
    enviar_->setEnabled(true);
    // An error takes precedence: the count of sent messages is reported only when there is none.
    if (corrida.error) {
        showAppSnack(this, *corrida.error, true);
    } else if (corrida.enviados < 1) {
        showAppSnack(this, QStringLiteral("No había nada que enviar todavía"));
    } else {
        showAppSnack(this,
                     QString::number(corrida.enviados) + QStringLiteral(" mensaje(s) enviados"));
    }
}

// The id is taken by value because the string given with the signal may be gone by the time the
// coroutine resumes. The card changes when the holder signals its new queue, not here.
QCoro::Task<void> QueueTab::cancelar(QString id) {
    const QPointer<QueueTab> vivo(this);
    const std::optional<QString> error = co_await automatizaciones_.cancelScheduled(id);
    if (!vivo) {
        co_return;
    }
    showAppSnack(this, error.value_or(QStringLiteral("Envío cancelado")), bool(error));
}
