/*
 * Shows the messages of one conversation as bubbles in a list whose scroll position is counted
 * from its bottom. New messages enter through mostrar, which hands them to the model; the model's
 * signals then make the list drop the cached layouts and row widgets that no longer hold. One
 * layout per row, computed for a given width, gives the row's height, guides the painting and
 * places the widgets laid over it, so the three have to ask for it with the same width. Each
 * change of the scroll bar's range sets the position again from the stored distance to the bottom,
 * after adding the growth when a new message arrived while the reader was further up.
 */
#include "presentation/screens/conversations/message_list.h"

#include "core/theme/app_theme.h"
#include "core/utils/fechas.h"
#include "presentation/screens/conversations/archivos/archivo_en_chat.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAnchoDeBurbuja = 460;
// Half the 14 pixels between bubbles goes on each side of a row (the view's spacing); the rest
// of the 18-pixel inset is the row's own.
constexpr int kMedioEspacio = 7;
// 18 - 7 = 11 pixels inside the row; the view's spacing supplies the other 7.
constexpr int kMargenLateral = 18 - kMedioEspacio;
constexpr int kRellenoH = 12;
constexpr int kRellenoV = 9;
constexpr int kEntreArchivoYTexto = 6;
constexpr int kBajoLaBurbuja = 4;
constexpr int kAltoDePastilla = 20;

QFont fuenteDeMensaje(int pixeles, QFont::Weight peso = QFont::Normal) {
    QFont fuente = QApplication::font();
    fuente.setPixelSize(pixeles);
    fuente.setWeight(peso);
    return fuente;
}

QFont fuenteDelTexto() {
    return fuenteDeMensaje(14);
}
QFont fuenteDeLinea() {
    return fuenteDeMensaje(11);
}
QFont fuenteDePastilla() {
    return fuenteDeMensaje(11, QFont::Bold);
}
QFont fuenteDelTitular() {
    return fuenteDeMensaje(13, QFont::Bold);
}
QFont fuenteDelError() {
    return fuenteDeMensaje(13);
}

const QString& tituloNoLlego() {
    static const QString texto = QStringLiteral("Esto NO le llegó al cliente");
    return texto;
}

// A message without a file shows its text even when that text equals one of the labels; only a
// file next to a bare label hides it. The row widget and calcular both ask here, so a label exists
// exactly where room was measured for it.
bool muestraTexto(const ChatMessage& m) {
    return !m.archivo || !esSoloEtiqueta(m.content);
}

// A rounded bubble with the bottom corner of its side sharp.
QPainterPath formaDeBurbuja(const QRectF& r, bool alFinal) {
    constexpr qreal radio = 16;
    constexpr qreal agudo = 4;
    const qreal abajoIzq = alFinal ? radio : agudo;
    const qreal abajoDer = alFinal ? agudo : radio;
    QPainterPath c;
    c.moveTo(r.left() + radio, r.top());
    c.lineTo(r.right() - radio, r.top());
    c.quadTo(r.topRight(), QPointF(r.right(), r.top() + radio));
    c.lineTo(r.right(), r.bottom() - abajoDer);
    c.quadTo(r.bottomRight(), QPointF(r.right() - abajoDer, r.bottom()));
    c.lineTo(r.left() + abajoIzq, r.bottom());
    c.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - abajoIzq));
    c.lineTo(r.left(), r.top() + radio);
    c.quadTo(r.topLeft(), QPointF(r.left() + radio, r.top()));
    c.closeSubpath();
    return c;
}

// The box of `texto` wrapped at `ancho`.
QRect envuelto(const QFontMetrics& medidas, int ancho, const QString& texto) {
    // The height of 1 << 20 leaves the text practically unbounded downwards, so only the width
    // decides where it wraps.
    return medidas.boundingRect(QRect(0, 0, ancho, 1 << 20), Qt::TextWordWrap, texto);
}

QColor colorDeResolver(const EstiloDeResolver& estilo, const AppTheme& tema) {
    return estilo.color.value_or(tema.onSurfaceVariant);
}

// The widgets of one row on screen, over what the delegate paints.
class FilaDeMensaje : public QWidget {
public:
    // Creates only the parts this message has and leaves the other pointers null. Nothing is
    // placed here: colocar does that once the row has a width, on each resize.
    FilaDeMensaje(MessageList& lista, int fila, QWidget* parent)
        : QWidget(parent),
          lista_(lista),
          indice_(lista.modelo().index(fila)),
          mensaje_(lista.modelo().mensaje(fila)) {
        setObjectName(QStringLiteral("mensaje-") + mensaje_.id);
        setAttribute(Qt::WA_TranslucentBackground);
        if (muestraTexto(mensaje_)) {
            texto_ = seleccionable(mensaje_.content, fuenteDelTexto(),
                                   QStringLiteral("mensaje-texto"));
        }
        if (mensaje_.noLlego()) {
            // The dereference relies on noLlego() being true only when entregaError holds a value;
            // calcular and paint rely on the same.
            noLlego_ = seleccionable(*mensaje_.entregaError, fuenteDelError(),
                                     QStringLiteral("mensaje-no-llego"));
            QPalette tonos = noLlego_->palette();
            tonos.setColor(QPalette::WindowText, AppTheme::of(&lista).onErrorContainer);
            noLlego_->setPalette(tonos);
        }
        if (mensaje_.archivo) {
            archivo_ = new ArchivoEnChat(*mensaje_.archivo, lista.archivos(), this);
            const QString id = mensaje_.id;
            QPointer<MessageList> vigilada(&lista);
            // The id is captured by value so that the handler reads nothing from this row widget,
            // which can be replaced while the list lives on. With the list as context, Qt also
            // drops the connection when the list is destroyed.
            QObject::connect(archivo_, &ArchivoEnChat::fotoFallida, &lista, [vigilada, id] {
                if (vigilada) {
                    vigilada->fotoFallida(id);
                }
            });
        }
    }

    const ChatMessage& mensaje() const { return mensaje_; }

protected:
    void resizeEvent(QResizeEvent*) override { colocar(); }

private:
    QLabel* seleccionable(const QString& texto, const QFont& fuente, const QString& clave) {
        QLabel* label = textoPlano(texto, this);
        label->setObjectName(clave);
        label->setFont(fuente);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                       Qt::TextSelectableByKeyboard);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(0, 0, 0, 0);
        label->setCursor(Qt::IBeamCursor);
        return label;
    }

    // Takes the rectangles from the delegate's layout for this widget's own width, so the labels
    // lie where paint would have drawn the same text.
    void colocar() {
        const QPersistentModelIndex& indice = indice_;
        if (!indice.isValid()) {
            return;
        }
        // The cast holds because the MessageList constructor installs a BurbujaDelegate; setting a
        // delegate of another type on the list would break it.
        auto* delegado = static_cast<BurbujaDelegate*>(lista_.itemDelegate());
        const ColocacionDeMensaje& c = delegado->colocacion(indice.row(), width());
        if (texto_) {
            // The same 2 extra pixels that paint gives the text, so both wrap in an equal
            // rectangle.
            texto_->setGeometry(c.texto.adjusted(0, 0, 2, 2));
        }
        if (noLlego_) {
            noLlego_->setGeometry(c.textoNoLlego.adjusted(0, 0, 2, 2));
        }
        if (archivo_) {
            // Only moved, not resized: calcular reserved the space with ArchivoEnChat::tamanoPara,
            // so the view's own size has to match that result.
            archivo_->move(c.archivo.topLeft());
        }
    }

    MessageList& lista_;
    // Persistent, so it follows the row when the model changes and turns invalid when the model is
    // reset; colocar then does nothing.
    QPersistentModelIndex indice_;
    // A copy, because the model's vector may reallocate when messages are appended and a reference
    // into it would dangle.
    ChatMessage mensaje_;
    QLabel* texto_ = nullptr;
    QLabel* noLlego_ = nullptr;
    ArchivoEnChat* archivo_ = nullptr;
};

}  // namespace

// The whole text has to match once the outer spaces are trimmed: " 📷 Foto " counts as a label,
// while "📷 Foto del local" is a caption and stays visible.
bool esSoloEtiqueta(const QString& content) {
    static const QStringList etiquetas{QStringLiteral("📷 Foto"), QStringLiteral("🎤 Nota de voz"),
                                       QStringLiteral("🎬 Video"), QStringLiteral("📎 Archivo")};
    return etiquetas.contains(content.trimmed());
}

QString horaDeMensaje(const QDateTime& instante) {
    return formatearFecha(instante.toLocalTime(), u"HH:mm");
}

// An unknown resolver leaves the switch and gets the dash with no colour of its own, which
// colorDeResolver turns into the theme's muted one.
EstiloDeResolver estiloDeResolver(MessageResolver resolver) {
    switch (resolver) {
        case MessageResolver::faq:
            return {QStringLiteral("FAQ"), QColor(0x16, 0xA3, 0x4A), Icono::libro};
        case MessageResolver::claude:
            return {QStringLiteral("Claude"), QColor(0x5B, 0x5B, 0xD6), Icono::chispas};
        case MessageResolver::local:
            return {QStringLiteral("Local"), QColor(0x00, 0xB8, 0xA9), Icono::computadora};
        case MessageResolver::fallback:
            return {QStringLiteral("Respaldo"), QColor(0xF5, 0x9E, 0x0B), Icono::auricular};
        case MessageResolver::unknown:
            break;
    }
    return {QStringLiteral("—"), std::nullopt, Icono::pregunta};
}

// Confidence and latency are left out when missing or not above zero; the time is always there. A
// confidence of 0.876, a latency of 1250 ms and a message from 14:05 give "confianza 88% · 1.3 s ·
// 14:05".
QString detalleDeTraza(const ChatMessage& mensaje) {
    QStringList partes;
    if (mensaje.confidence && *mensaje.confidence > 0) {
        partes << QStringLiteral("confianza ") +
                      QString::number(std::lround(*mensaje.confidence * 100.0)) + u'%';
    }
    if (mensaje.latencyMs && *mensaje.latencyMs > 0) {
        const qint64 ms = *mensaje.latencyMs;
        if (ms < 1000) {
            partes << QString::number(ms) + QStringLiteral(" ms");
        } else {
            // Rounds to whole tenths before splitting, so a carry reaches the seconds: 1960 ms is
            // 19.6 tenths, rounded to 20, shown as "2.0 s".
            const qint64 decimas = std::llround(static_cast<double>(ms) / 100.0);
            partes << QString::number(decimas / 10) + u'.' + QString::number(decimas % 10) +
                          QStringLiteral(" s");
        }
    }
    partes << horaDeMensaje(mensaje.createdAt);
    return partes.join(QStringLiteral(" · "));
}

// A pending message is handled first, so it shows the waiting text even if it also has escritoAt.
LineaDeHora lineaDeHora(const ChatMessage& mensaje) {
    const QString hora = horaDeMensaje(mensaje.createdAt);
    if (mensaje.pendiente) {
        return {hora + QStringLiteral(" · sin conexión, se envía al volver"), true};
    }
    if (mensaje.escritoAt) {
        return {hora + QStringLiteral(" · escrito sin conexión a las ") +
                    horaDeMensaje(*mensaje.escritoAt),
                false};
    }
    return {hora, false};
}

int MensajesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(mensajes_.size());
}

QVariant MensajesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const ChatMessage& m = mensaje(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return m.content;
    }
    if (role == Qt::UserRole) {
        return m.id;
    }
    return {};
}

// Compares ids position by position over the old length. From [a, b], a refresh to [a, b, c]
// inserts row 2, while [b, c] or [a] resets the model. Starting from an empty model counts as an
// append. Resetting only when needed matters because a reset discards every cached layout.
void MensajesModel::poner(std::vector<ChatMessage> mensajes) {
    const size_t antes = mensajes_.size();
    bool mismoComienzo = mensajes.size() >= antes;
    for (size_t i = 0; mismoComienzo && i < antes; ++i) {
        mismoComienzo = mensajes[i].id == mensajes_[i].id;
    }
    if (!mismoComienzo) {
        beginResetModel();
        mensajes_ = std::move(mensajes);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < antes; ++i) {
        // entregaError is compared on its own as well, so a change in the delivery error alone
        // still updates the row, whose height depends on it.
        if (!(mensajes[i] == mensajes_[i]) || mensajes[i].entregaError != mensajes_[i].entregaError) {
            mensajes_[i] = mensajes[i];
            const QModelIndex cambiado = index(static_cast<int>(i));
            Q_EMIT dataChanged(cambiado, cambiado);
        }
    }
    if (mensajes.size() > antes) {
        // The last row is inclusive: growing from 2 messages to 5 announces rows 2 to 4.
        beginInsertRows({}, static_cast<int>(antes), static_cast<int>(mensajes.size()) - 1);
        mensajes_.insert(mensajes_.end(), std::make_move_iterator(mensajes.begin() + antes),
                         std::make_move_iterator(mensajes.end()));
        endInsertRows();
    }
}

BurbujaDelegate::BurbujaDelegate(MessageList& lista, QObject* parent)
    : QStyledItemDelegate(parent),
      lista_(lista),
      medidasDelTexto_(fuenteDelTexto()),
      medidasDeLinea_(fuenteDeLinea()),
      medidasDePastilla_(fuenteDePastilla()),
      medidasDelTitular_(fuenteDelTitular()),
      medidasDelError_(fuenteDelError()) {}

// A width of -1 makes the next colocacion measure the row again. The bound on the cache's size is
// needed because the cache is filled lazily and may be shorter than the model.
void BurbujaDelegate::olvidar(int desde, int hasta) {
    for (int i = desde; i <= hasta && i < static_cast<int>(guardadas_.size()); ++i) {
        guardadas_[static_cast<size_t>(i)].ancho = -1;
    }
}

void BurbujaDelegate::olvidarTodo() {
    guardadas_.clear();
}

// Opens empty entries at the insertion point so that the layouts already measured stay with their
// rows. If the cache is still shorter than that point nothing is done, since colocacion brings it
// to the model's size on the next request.
void BurbujaDelegate::insertadas(int desde, int cuantas) {
    if (desde <= static_cast<int>(guardadas_.size())) {
        guardadas_.insert(guardadas_.begin() + desde, static_cast<size_t>(cuantas), Guardada{});
    }
}

// Measures a row only when its width differs from the cached one; a change of content at the same
// width goes unnoticed unless olvidar was called. The row must exist in the model. The reference
// points into the cache, so it should not be kept across a model change or a call that resizes the
// cache.
const ColocacionDeMensaje& BurbujaDelegate::colocacion(int fila, int anchoDeFila) const {
    const auto n = static_cast<size_t>(lista_.modelo().rowCount());
    if (guardadas_.size() != n) {
        guardadas_.resize(n);
    }
    Guardada& g = guardadas_[static_cast<size_t>(fila)];
    if (g.ancho != anchoDeFila) {
        g.colocacion = calcular(lista_.modelo().mensaje(fila), anchoDeFila);
        g.ancho = anchoDeFila;
    }
    return g.colocacion;
}

// Lays the parts out from top to bottom in row coordinates, with y as the next free pixel, and
// ends with y as the row's height. For a row 800 wide, util is 778, the bubble may take 460 and
// its content 436. A user's text 100 wide gives a bubble of 124 at x = 11 + 778 - 124 = 665, which
// ends 11 pixels before the row's right edge.
ColocacionDeMensaje BurbujaDelegate::calcular(const ChatMessage& m, int anchoDeFila) const {
    ColocacionDeMensaje c;
    // Keeps at least 120 pixels to lay out in, so a very narrow or not yet sized view does not
    // produce negative text widths.
    const int util = std::max(120, anchoDeFila - 2 * kMargenLateral);
    const int maximo = std::min(kAnchoDeBurbuja, util);
    const int adentro = maximo - 2 * kRellenoH;
    const bool alFinal = m.isFromUser();

    QSize archivo;
    if (m.archivo) {
        archivo = ArchivoEnChat::tamanoPara(*m.archivo, lista_.archivos().apiBaseUrl,
                                            lista_.sinFoto(m.id));
    }
    QSize texto;
    if (muestraTexto(m)) {
        const QFontMetrics& medidas = medidasDelTexto_;
        // Empty content is measured as a space, so that the bubble still gets the height of a
        // line.
        const QString contenido = m.content.isEmpty() ? QStringLiteral(" ") : m.content;
        texto = medidas.boundingRect(QRect(0, 0, adentro, 1 << 20), Qt::TextWordWrap, contenido)
                    .size();
        // Word wrap does not split a long word, so the measured width can exceed the limit and is
        // cut back to it.
        texto.setWidth(std::min(adentro, texto.width()));
    }
    const int anchoDentro = std::max(archivo.width(), texto.width());
    const int altoDentro = archivo.height() + texto.height() +
                           (archivo.isValid() && texto.isValid() && archivo.height() > 0 &&
                                    texto.height() > 0
                                ? kEntreArchivoYTexto
                                : 0);
    const int anchoBurbuja = anchoDentro + 2 * kRellenoH;
    const int x = alFinal ? kMargenLateral + util - anchoBurbuja : kMargenLateral;
    c.burbuja = QRect(x, 0, anchoBurbuja, altoDentro + 2 * kRellenoV);
    int y = kRellenoV;
    if (archivo.isValid() && archivo.height() > 0) {
        c.archivo = QRect(QPoint(x + kRellenoH, y), archivo);
        y += archivo.height() + kEntreArchivoYTexto;
    }
    if (texto.isValid() && texto.height() > 0) {
        c.texto = QRect(QPoint(x + kRellenoH, y), texto);
    }
    // QRect::bottom() is the last row of pixels inside the rectangle, so the first free one is one
    // further down.
    y = c.burbuja.bottom() + 1;

    if (m.noLlego()) {
        const int anchoCaja = maximo;
        const int xCaja = alFinal ? kMargenLateral + util - anchoCaja : kMargenLateral;
        // Takes off 10 pixels of padding on each side and 26 for the icon, 18 wide plus a gap of
        // 8. A box of 460 leaves 414 for the text, which starts at 36. paint places the icon with
        // these same figures.
        const int anchoTexto = anchoCaja - 20 - 26;
        const QFontMetrics& titular = medidasDelTitular_;
        const QFontMetrics& error = medidasDelError_;
        const int altoTitular = envuelto(titular, anchoTexto, tituloNoLlego()).height();
        const QRect medido = envuelto(error, anchoTexto, *m.entregaError);
        y += kBajoLaBurbuja;
        const int alto = 10 + altoTitular + 2 + medido.height() + 10;
        c.noLlego = QRect(xCaja, y, anchoCaja, alto);
        c.titularNoLlego = QRect(xCaja + 10 + 26, y + 10, anchoTexto, altoTitular);
        c.textoNoLlego =
            QRect(xCaja + 10 + 26, y + 10 + altoTitular + 2, anchoTexto, medido.height());
        y += alto;
    }

    y += kBajoLaBurbuja;
    const QFontMetrics& linea = medidasDeLinea_;
    if (m.isFromBot()) {
        const EstiloDeResolver estilo = estiloDeResolver(m.resolvedBy);
        const QFontMetrics& pastilla = medidasDePastilla_;
        // Padding 8, icon 12, gap 4, the label and padding 8 again: a label 30 wide makes a pill
        // of 62. paint repeats these offsets, so they have to change together.
        const int anchoPastilla = 8 + 12 + 4 + pastilla.horizontalAdvance(estilo.etiqueta) + 8;
        const int anchoDetalle = linea.horizontalAdvance(detalleDeTraza(m)) + 2;
        c.pastilla = QRect(kMargenLateral, y, anchoPastilla, kAltoDePastilla);
        // The detail stays beside the pill if both fit with a gap of 8. With a pill of 62 and a
        // detail of 160 the total is 230: that fits in 778, but in 200 the detail goes 4 pixels
        // below the pill and wraps over the full width.
        if (anchoPastilla + 8 + anchoDetalle <= util) {
            c.linea = QRect(kMargenLateral + anchoPastilla + 8, y, anchoDetalle, kAltoDePastilla);
            y += kAltoDePastilla;
        } else {
            y += kAltoDePastilla + 4;
            const QRect medido = envuelto(linea, util, detalleDeTraza(m));
            c.linea = QRect(kMargenLateral, y, std::min(util, medido.width() + 2), medido.height());
            y += medido.height();
        }
    } else {
        // Measures the very string that paint draws; a different text here would leave the row
        // with the wrong height.
        const QRect medido = envuelto(linea, util, lineaDeHora(m).texto);
        const int ancho = std::min(util, medido.width() + 2);
        const int xLinea = alFinal ? kMargenLateral + util - ancho : kMargenLateral;
        c.linea = QRect(xLinea, y, ancho, medido.height());
        y += medido.height();
    }
    c.alto = y;
    return c;
}

QSize BurbujaDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The view puts its spacing on both sides of a row, so a viewport of 814 gives rows of 800.
    // This has to equal the width paint and the row widget use, or the single cached layout would
    // be measured again each time they alternate.
    const int ancho = lista_.viewport()->width() - 2 * kMedioEspacio;
    return QSize(std::max(0, ancho), colocacion(index.row(), ancho).alto);
}

void BurbujaDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const ChatMessage& m = lista_.modelo().mensaje(index.row());
    const ColocacionDeMensaje& c = colocacion(index.row(), option.rect.width());
    const AppTheme& tema = AppTheme::of(&lista_);
    // With a row widget present, its labels already draw the message and error texts over a
    // translucent background; painting them here too would show the text twice.
    const bool conVista = lista_.indexWidget(index) != nullptr;
    p->save();
    // The layout counts from the row's own corner, so the painter is moved there first.
    p->translate(option.rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing);

    p->setPen(Qt::NoPen);
    p->setBrush(m.isFromUser() ? conOpacidad(tema.primary, 0.14)
                               : conOpacidad(tema.onSurfaceVariant, 0.10));
    p->drawPath(formaDeBurbuja(QRectF(c.burbuja), m.isFromUser()));
    if (!conVista && !c.texto.isEmpty()) {
        p->setFont(fuenteDelTexto());
        p->setPen(tema.onSurface);
        p->drawText(c.texto.adjusted(0, 0, 2, 2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                    m.content);
    }

    if (!c.noLlego.isEmpty()) {
        p->setPen(QPen(conOpacidad(tema.error, 0.35), 1));
        p->setBrush(tema.errorContainer);
        // Half a pixel inwards keeps the 1-pixel border centred on whole pixels and inside the
        // box.
        p->drawRoundedRect(QRectF(c.noLlego).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        pintarIcono(*p, Icono::errorContorno,
                    QRectF(c.noLlego.left() + 10, c.noLlego.top() + 9, 18, 18), tema.error);
        p->setFont(fuenteDelTitular());
        p->setPen(tema.error);
        // Painted with or without a row widget, because the widget has labels only for the message
        // and the error, not for this headline.
        p->drawText(c.titularNoLlego.adjusted(0, 0, 2, 0),
                    Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, tituloNoLlego());
        if (!conVista) {
            p->setFont(fuenteDelError());
            p->setPen(tema.onErrorContainer);
            p->drawText(c.textoNoLlego.adjusted(0, 0, 2, 2),
                        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, *m.entregaError);
        }
    }

    if (m.isFromBot()) {
        const EstiloDeResolver estilo = estiloDeResolver(m.resolvedBy);
        const QColor color = colorDeResolver(estilo, tema);
        p->setPen(Qt::NoPen);
        p->setBrush(conOpacidad(color, 0.14));
        p->drawRoundedRect(QRectF(c.pastilla), kAltoDePastilla / 2.0, kAltoDePastilla / 2.0);
        pintarIcono(*p, estilo.icono,
                    QRectF(c.pastilla.left() + 8, c.pastilla.top() + 4, 12, 12), color);
        p->setFont(fuenteDePastilla());
        p->setPen(color);
        p->drawText(c.pastilla.adjusted(8 + 12 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    estilo.etiqueta);
        p->setFont(fuenteDeLinea());
        p->setPen(tema.onSurfaceVariant);
        p->drawText(c.linea, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                    detalleDeTraza(m));
    } else {
        const LineaDeHora linea = lineaDeHora(m);
        p->setFont(fuenteDeLinea());
        p->setPen(linea.pendiente ? tema.secondary : tema.onSurfaceVariant);
        p->drawText(c.linea,
                    Qt::TextWordWrap | (m.isFromUser() ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignVCenter,
                    linea.texto);
    }
    p->restore();
}

// Neither `archivos` nor `memoria` is owned: both have to outlive the list, as the destructor
// still writes to `memoria`. The stored distance is read before any message arrives, and the first
// range change applies it; with nothing stored it is 0, the bottom.
MessageList::MessageList(QString conversacionId, ServiciosDeArchivos& archivos,
                         QHash<QString, int>* memoria, QWidget* parent)
    : ListaConVistas(parent),
      conversacionId_(std::move(conversacionId)),
      archivos_(archivos),
      memoria_(memoria),
      delegado_(new BurbujaDelegate(*this, this)) {
    setObjectName(QStringLiteral("mensajes"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the width of every row, and measure them all again.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setResizeMode(QListView::Adjust);
    setSpacing(kMedioEspacio);
    setViewportMargins(0, 18 - 2 * kMedioEspacio, 0, 18 - 2 * kMedioEspacio);
    setMouseTracking(false);
    setItemDelegate(delegado_);
    setModel(&modelo_);
    viewport()->setAutoFillBackground(false);
    if (memoria_) {
        desdeAbajo_ = memoria_->value(QStringLiteral("messages-") + conversacionId_, 0);
    }

    vacio_ = textoPlano(QStringLiteral("Sin mensajes."), this);
    vacio_->setObjectName(QStringLiteral("mensajes-vacio"));
    vacio_->setProperty("rol", QStringLiteral("apagado"));
    vacio_->setAlignment(Qt::AlignCenter);

    connect(&modelo_, &QAbstractItemModel::modelReset, this, [this] { delegado_->olvidarTodo(); });
    connect(&modelo_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int desde, int hasta) {
                delegado_->insertadas(desde, hasta - desde + 1);
            });
    connect(&modelo_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& desde, const QModelIndex& hasta) {
                delegado_->olvidar(desde.row(), hasta.row());
                // A changed message gets new widgets.
                for (int fila = desde.row(); fila <= hasta.row(); ++fila) {
                    soltarVista(fila);
                }
            });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximo) { alCambiarRango(maximo); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int valor) {
        // Movements made by anclar are ignored, so only other scrolling changes the distance: at a
        // maximum of 1000, a value of 700 stores 300.
        if (!anclando_) {
            desdeAbajo_ = std::max(0, verticalScrollBar()->maximum() - valor);
        }
    });
}

MessageList::~MessageList() {
    if (memoria_) {
        memoria_->insert(QStringLiteral("messages-") + conversacionId_, desdeAbajo_);
    }
}

QString MessageList::ultimoId() const {
    const auto& mensajes = modelo_.mensajes();
    return mensajes.empty() ? QString() : mensajes.back().id;
}

// Because the list is held from its bottom, a message added there would push the text being read
// upwards. When the last id changes and the reader is more than 80 pixels up, the distance and
// maximum are noted before the model changes, so that alCambiarRango can work out the growth.
// Closer to the bottom no correction is made and the new message comes into view.
void MessageList::mostrar(std::vector<ChatMessage> mensajes) {
    const QString antes = ultimoId();
    const QString despues = mensajes.empty() ? QString() : mensajes.back().id;
    correccion_.reset();
    // Applied once the rows are laid out again (alCambiarRango), which may happen while the
    // model takes the rows, unless the reader scrolls before that.
    if (antes != despues && isVisible() && desdeAbajo_ > kCercaDelFinal) {
        correccion_ = Correccion{desdeAbajo_, verticalScrollBar()->maximum(), despues};
    }
    modelo_.poner(std::move(mensajes));
    vacio_->setVisible(modelo_.rowCount() == 0);
    if (correccion_) {
        QPointer<MessageList> yo(this);
        // Waits for the event loop so that the pending layout can happen first. The correction is
        // checked again on arrival, since another call to mostrar may have discarded it meanwhile.
        QTimer::singleShot(0, this, [yo] {
            if (yo && yo->correccion_) {
                yo->terminarCorreccion();
            }
        });
    }
    programarVistas();
}

// Adds the growth to the distance so that the visible text stays put. At distance 300 of 1000 the
// value is 700; a message of 60 pixels makes the maximum 1060 and the distance 360, and the value
// is 700 again.
void MessageList::alCambiarRango(int maximo) {
    if (correccion_ && !correccion_->aplicada) {
        Correccion& c = *correccion_;
        // Marked even if the checks below fail, so that a later range change, such as one from a
        // resize, is not taken for the growth of this message.
        c.aplicada = true;
        const int crecio = maximo - c.maximo;
        if (ultimoId() == c.ultimoId && std::abs(desdeAbajo_ - c.desdeAbajo) <= 1 && crecio > 0) {
            desdeAbajo_ = std::clamp(c.desdeAbajo + crecio, 0, maximo);
            c.crecio = crecio;
            c.corregido = desdeAbajo_;
        }
    }
    anclar(maximo);
}

// Requires a pending correction, which it reads without checking. Forcing the layout can itself
// fire the range change that fills in crecio and corregido, so the copy is taken only afterwards.
void MessageList::terminarCorreccion() {
    // The rows laid out and the range set now, if the view has not done it yet.
    executeDelayedItemsLayout();
    updateGeometries();
    const Correccion c = *correccion_;
    correccion_.reset();
    // The reader scrolled within the frame of the new message: their scroll counts from where
    // the list stood without the correction.
    if (c.crecio > 0 && std::abs(desdeAbajo_ - c.corregido) > 1) {
        // With 300 corrected to 360 by a growth of 60, a reader who has since reached 380 ends at
        // 320, their own 20 pixels from the original 300.
        desdeAbajo_ = std::max(0, desdeAbajo_ - c.crecio);
        anclar(verticalScrollBar()->maximum());
    }
}

void MessageList::anclar(int maximo) {
    // The list stands on its bottom: its place is the distance from there.
    desdeAbajo_ = std::clamp(desdeAbajo_, 0, maximo);
    // Raised around setValue, whose signal runs synchronously and would otherwise be stored as a
    // scroll by the reader.
    anclando_ = true;
    verticalScrollBar()->setValue(maximo - desdeAbajo_);
    anclando_ = false;
}

void MessageList::resizeEvent(QResizeEvent* event) {
    ListaConVistas::resizeEvent(event);
    // The empty notice is a child of the list and not one of its rows, so no layout places it; it
    // has to be stretched by hand.
    vacio_->setGeometry(rect());
}

QWidget* MessageList::vistaDeFila(int fila) {
    return new FilaDeMensaje(*this, fila, viewport());
}

QString MessageList::claveDeFila(int fila) const {
    return modelo_.mensaje(fila).id;
}

// The order matters: calcular asks sinFoto for the file's size, so the id is recorded first, and
// the cached layout is dropped before sizeHintChanged makes the view ask for the height again. Ids
// are not removed from the set, so the row keeps that size for the life of the list.
void MessageList::fotoFallida(const QString& id) {
    fotosFallidas_.insert(id);
    const auto& mensajes = modelo_.mensajes();
    for (size_t i = 0; i < mensajes.size(); ++i) {
        if (mensajes[i].id == id) {
            delegado_->olvidar(static_cast<int>(i), static_cast<int>(i));
            Q_EMIT delegado_->sizeHintChanged(modelo_.index(static_cast<int>(i)));
        }
    }
}
