/*
 * Paints the rows of the long lists, handles clicks and tooltips inside them, and asks for further
 * pages as the end comes near. RowDelegate reads everything from the model's roles, and its static
 * rectangles serve painting and hit testing alike, so what is drawn and what reacts stay together.
 * AppListView installs that delegate and runs revisarPaginas after scrolling, resizing and model
 * changes. pedidoEn_ remembers the row count of the last request, which keeps those many triggers
 * from asking twice for the same page.
 */
#include "presentation/widgets/app_list_view.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/pildora_tenida.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>

RowDelegate::RowDelegate(int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent), alto_(rowHeight) {}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // 200 stands in while the option carries no width yet; the height is the same for every row.
    return {option.rect.width() > 0 ? option.rect.width() : 200, alto_};
}

// Fills the row from both ends: `izquierda` moves right past the check box and the avatar,
// `derecha` moves left past the button, the icon and the trailing text, and the title and subtitle
// get what remains. In a row from x 0 to 399 with an avatar and an action button, the text runs
// from 64 to 343.
void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const AppTheme& tema = AppTheme::of(qobject_cast<const QWidget*>(option.widget));
    const QRect caja = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(caja, tema.surface);
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(caja, conOpacidad(tema.primary, 0.10));
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(caja, conOpacidad(tema.onSurface, 0.04));
    }

    int izquierda = caja.left() + 16;
    const QVariant casillaMarcada = index.data(Qt::CheckStateRole);
    if (casillaMarcada.isValid()) {
        const QRect lugar = checkRect(caja);
        QStyleOptionButton casilla;
        casilla.rect = lugar;
        casilla.state =
            QStyle::State_Enabled |
            (casillaMarcada.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        casilla.palette = option.palette;
        const QStyle* estilo = option.widget ? option.widget->style() : QApplication::style();
        estilo->drawPrimitive(QStyle::PE_IndicatorCheckBox, &casilla, painter, option.widget);
        // QRect::right() is the last pixel inside, so 13 more leaves a gap of 12: a box from 16 to
        // 35 puts the next item at 48. The avatar and the decoration below use the same step.
        izquierda = lugar.right() + 13;
    }
    const QVariant decoracion = index.data(Qt::DecorationRole);
    const QString inicial = index.data(AvatarRole).toString();
    // An initial wins over the decoration when the model gives both.
    if (!inicial.isEmpty()) {
        const QRect lugar(izquierda, caja.center().y() - 18, 36, 36);
        const QColor tono = index.data(AvatarErrorRole).toBool() ? tema.error : tema.primary;
        painter->setPen(Qt::NoPen);
        painter->setBrush(conOpacidad(tono, 0.14));
        painter->drawEllipse(lugar);
        QFont letra = option.font;
        letra.setPixelSize(15);
        letra.setWeight(QFont::DemiBold);
        painter->setFont(letra);
        painter->setPen(tono);
        painter->drawText(lugar, Qt::AlignCenter, inicial);
        izquierda = lugar.right() + 13;
    } else if (decoracion.isValid()) {
        const QRect lugar(izquierda, caja.center().y() - 18, 36, 36);
        // The exact type is tested first, so an icon is painted as one and other values are tried
        // as a colour. The 36 px place stays taken whichever it is, which keeps the titles
        // aligned.
        if (decoracion.canConvert<QIcon>() && decoracion.userType() == QMetaType::QIcon) {
            decoracion.value<QIcon>().paint(painter, lugar.adjusted(6, 6, -6, -6));
        } else if (decoracion.canConvert<QColor>()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(decoracion.value<QColor>());
            painter->drawEllipse(lugar);
        }
        izquierda = lugar.right() + 13;
    }

    int derecha = caja.right() - 16;
    const QVariant accion = index.data(ActionIconRole);
    // A role the model does not answer gives an invalid QVariant, whose type is not QIcon, so the
    // row simply has no button.
    const bool conAccion = accion.userType() == QMetaType::QIcon;
    if (conAccion) {
        const QRect lugar = actionRect(caja);
        accion.value<QIcon>().paint(painter, lugar.adjusted(8, 8, -8, -8));
        derecha = lugar.left() - 8;
    }
    const QVariant marca = index.data(TrailingIconRole);
    if (marca.userType() == QMetaType::QIcon) {
        const QRect lugar = trailingIconRect(caja, conAccion);
        marca.value<QIcon>().paint(painter, lugar);
        derecha = lugar.left() - 12;
    }
    const QString final = index.data(TrailingRole).toString();
    QFont pequena = option.font;
    pequena.setPixelSize(12);
    // The trailing text is drawn at its full width and never shortened; a long one takes its room
    // from the title and subtitle.
    if (!final.isEmpty()) {
        const QFontMetrics fm(pequena);
        const int ancho = fm.horizontalAdvance(final);
        painter->setFont(pequena);
        painter->setPen(tema.onSurfaceVariant);
        painter->drawText(QRect(derecha - ancho, caja.top(), ancho, caja.height()),
                          Qt::AlignVCenter | Qt::AlignRight, final);
        derecha -= ancho + 12;
    }

    const QString titulo = index.data(Qt::DisplayRole).toString();
    const QString subtitulo = index.data(SubtitleRole).toString();
    QFont fuerte = option.font;
    fuerte.setPixelSize(15);
    fuerte.setWeight(QFont::DemiBold);
    const QFontMetrics fmTitulo(fuerte);
    const QFontMetrics fmSub(pequena);
    // Never negative, even when the items at both ends use up a narrow row.
    const int anchoTexto = std::max(0, derecha - izquierda);
    QStringList lineas;
    if (!subtitulo.isEmpty()) {
        lineas << subtitulo;
    }
    // Finds the last separator whose left part still fits. If "Ana · 300" fits but "Ana · 300 ·
    // Lima" does not, the cut is at 9 and the lines are "Ana · 300" and "Lima". When not even the
    // first part fits, `corte` stays -1 and the subtitle remains one line, shortened when drawn. A
    // setting above 2 still gives two lines at most.
    if (lineasSub_ > 1 && fmSub.horizontalAdvance(subtitulo) > anchoTexto) {
        const QString separador = QStringLiteral(" · ");
        qsizetype corte = -1;
        for (qsizetype i = subtitulo.indexOf(separador); i > 0;
             i = subtitulo.indexOf(separador, i + 1)) {
            if (fmSub.horizontalAdvance(subtitulo.left(i)) > anchoTexto) {
                break;
            }
            corte = i;
        }
        if (corte > 0) {
            lineas = {subtitulo.left(corte), subtitulo.mid(corte + separador.size())};
        }
    }
    // Title and subtitle lines are centred as one block. With a title 20 high and one line of 16
    // the block is 20 + 2 + 16 = 38, so in a row of 64 it starts 13 below the top.
    const int altoTextos = fmTitulo.height() + int(lineas.size()) * (2 + fmSub.height());
    int y = caja.top() + (caja.height() - altoTextos) / 2;
    const QString etiqueta = index.data(LabelRole).toString();
    QSize medidaDeEtiqueta;
    int anchoDelTitulo = anchoTexto;
    if (!etiqueta.isEmpty()) {
        medidaDeEtiqueta = PildoraTenida::medida(etiqueta, std::nullopt, option.font);
        // The pill's width and an 8 px gap are set aside first, so a long title is shortened and
        // the pill stays whole.
        anchoDelTitulo = std::max(0, anchoTexto - medidaDeEtiqueta.width() - 8);
    }
    const QString tituloCortado = fmTitulo.elidedText(titulo, Qt::ElideRight, anchoDelTitulo);
    painter->setFont(fuerte);
    painter->setPen(tema.onSurface);
    painter->drawText(QRect(izquierda, y, anchoDelTitulo, fmTitulo.height()), Qt::AlignLeft,
                      tituloCortado);
    if (!etiqueta.isEmpty()) {
        const QVariant tono = index.data(LabelColorRole);
        const QColor color = tono.canConvert<QColor>() && tono.value<QColor>().isValid()
                                 ? tono.value<QColor>()
                                 : tema.primary;
        // Placed after the title as drawn, not at the end of its reserved width, so the pill
        // follows a short title closely.
        const int x = izquierda + fmTitulo.horizontalAdvance(tituloCortado) + 8;
        const QRect caja(x, y + (fmTitulo.height() - medidaDeEtiqueta.height()) / 2,
                         medidaDeEtiqueta.width(), medidaDeEtiqueta.height());
        PildoraTenida::pintar(*painter, caja, etiqueta, color, std::nullopt, option.font);
    }
    y += fmTitulo.height();
    painter->setFont(pequena);
    painter->setPen(tema.onSurfaceVariant);
    for (const QString& linea : std::as_const(lineas)) {
        y += 2;
        painter->drawText(QRect(izquierda, y, anchoTexto, fmSub.height()), Qt::AlignLeft,
                          fmSub.elidedText(linea, Qt::ElideRight, anchoTexto));
        y += fmSub.height();
    }

    painter->setPen(QPen(tema.line, 1));
    // bottom() is the last pixel row inside the rectangle, and half a pixel more is its centre:
    // the antialiased line fills that one row sharply instead of smearing over two.
    painter->drawLine(QPointF(caja.left() + 16, caja.bottom() + 0.5),
                      QPointF(caja.right() - 16, caja.bottom() + 0.5));
    painter->restore();
}

QRect RowDelegate::checkRect(const QRect& row) {
    return QRect(row.left() + 16, row.center().y() - 10, 20, 20);
}

// Painting, clicks, tooltips and the trailing icon's position all depend on this rectangle, so a
// change here moves them together. In a row from x 0 to 399 the button starts at 351.
QRect RowDelegate::actionRect(const QRect& row) {
    return QRect(row.right() - 8 - 40, row.center().y() - 20, 40, 40);
}

QRect RowDelegate::trailingIconRect(const QRect& row, bool withAction) {
    // The icon moves left to make room for the button: in a row from x 0 to 399 it starts at 323
    // with a button and at 363 without one. Callers must pass the same `withAction` as paint, or
    // the tooltip area drifts away from the glyph.
    const int derecha = withAction ? actionRect(row).left() - 8 : row.right() - 16;
    return QRect(derecha - 20, row.center().y() - 10, 20, 20);
}

bool RowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The button is tested before the check box, so a click on it does not also tick the row.
    // Press and double-click there are consumed silently, and only the release emits the signal.
    const bool conAccion = index.data(ActionIconRole).userType() == QMetaType::QIcon;
    if (conAccion &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        const auto* raton = static_cast<QMouseEvent*>(event);
        if (raton->button() == Qt::LeftButton &&
            actionRect(option.rect).contains(raton->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonRelease) {
                Q_EMIT actionTriggered(index);
            }
            return true;
        }
    }
    // A row with a check box: a click anywhere on it, or the space bar, ticks or unticks it.
    const QVariant marca = index.data(Qt::CheckStateRole);
    if (marca.isValid() && (index.flags() & Qt::ItemIsUserCheckable)) {
        bool cambiar = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            cambiar = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                      option.rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            cambiar = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        } else if (event->type() == QEvent::MouseButtonPress ||
                   event->type() == QEvent::MouseButtonDblClick) {
            // Consumed without a change: the tick waits for the release, so press and release
            // together change it once.
            return true;
        }
        if (cambiar) {
            // Anything but Checked becomes Checked, a partly checked row included. The result is
            // the model's own answer, false when it refuses the change.
            return model->setData(index, marca.toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                                  Qt::CheckStateRole);
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Tries the trailing icon first, then the action button. A row with either icon is answered
// completely here, so the base class, which would show the row's own Qt::ToolTipRole, is reached
// only by rows without them.
bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                            const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip &&
        index.data(TrailingIconRole).userType() == QMetaType::QIcon) {
        const bool conAccion = index.data(ActionIconRole).userType() == QMetaType::QIcon;
        // A little wider than the glyph, so the pointer finds it.
        const QRect lugar = trailingIconRect(option.rect, conAccion).adjusted(-6, -6, 6, 6);
        if (lugar.contains(event->pos())) {
            // Escaped: a tooltip guesses rich text.
            QToolTip::showText(event->globalPos(),
                               index.data(TrailingIconToolTipRole).toString().toHtmlEscaped(), view,
                               lugar);
            return true;
        }
        // Off the icon and with no button, nothing else in the row has a tooltip. With a button,
        // control goes on to the test below.
        if (!conAccion) {
            QToolTip::hideText();
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip &&
        index.data(ActionIconRole).userType() == QMetaType::QIcon) {
        if (actionRect(option.rect).contains(event->pos())) {
            // Escaped: a tooltip guesses rich text.
            QToolTip::showText(event->globalPos(),
                               index.data(ActionToolTipRole).toString().toHtmlEscaped(), view,
                               actionRect(option.rect));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

AppListView::AppListView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("app-list"));
    // One row height for all: the view lays out 10,000 rows without asking each its size.
    setUniformItemSizes(true);
    setItemDelegate(new RowDelegate(64, this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Each scroll step runs the check directly; its early returns keep that cheap.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &AppListView::revisarPaginas);
}

void AppListView::setModel(QAbstractItemModel* model) {
    if (this->model()) {
        // Cuts every connection from the old model, the lambdas below included. It must come
        // before the base call: if the same model is set again, cutting afterwards would also
        // remove the connections the base class has just made.
        disconnect(this->model(), nullptr, this, nullptr);
    }
    QListView::setModel(model);
    // A new model may have as many rows as the old one, and its first request must not be taken
    // for a repeat.
    pedidoEn_ = -1;
    if (!model) {
        return;
    }
    // After the view has laid out the new rows, so that the visible range is known.
    auto revisarLuego = [this] {
        // The view is the timer's context object, so a pending check is dropped if the view is
        // destroyed first.
        QTimer::singleShot(0, this, &AppListView::revisarPaginas);
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, revisarLuego);
    // Removing rows can bring the end into view without any scrolling.
    connect(model, &QAbstractItemModel::rowsRemoved, this, revisarLuego);
    connect(model, &QAbstractItemModel::modelReset, this, [this, revisarLuego] {
        // After a reload the list may have the same length as before, say 50 rows again, and would
        // otherwise never ask for its next page.
        pedidoEn_ = -1;
        revisarLuego();
    });
    revisarLuego();
}

void AppListView::setHasMore(bool hasMore) {
    hayMas_ = hasMore;
    if (hayMas_) {
        // Checked again because the end may already be in view, with no scroll to come. The last
        // request still counts: if it was made at 50 rows, nothing is asked until the count
        // changes or the model is reset.
        QTimer::singleShot(0, this, &AppListView::revisarPaginas);
    }
}

void AppListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // A taller view can show the last rows without a scroll.
    revisarPaginas();
}

// Asks for the next page when fewer than `umbral_` rows lie below the last visible one. It can be
// called at any time and as often as needed: a missing model, a hidden view, an empty list or a
// length already asked for ends it at once.
void AppListView::revisarPaginas() {
    QAbstractItemModel* m = model();
    if (!m || !hayMas_ || !isVisible()) {
        return;
    }
    const int filas = m->rowCount(rootIndex());
    if (filas == 0 || filas == pedidoEn_) {
        return;
    }
    const QModelIndex ultimaVisible = indexAt(QPoint(1, viewport()->height() - 1));
    // No row at the bottom edge: the list ends above it, so its end is in view.
    const int ultima = ultimaVisible.isValid() ? ultimaVisible.row() : filas - 1;
    // With 50 rows and a threshold of 20, row 29 at the bottom leaves 20 below and nothing
    // happens; row 30 leaves 19 and the page is asked for.
    if (filas - 1 - ultima >= umbral_) {
        return;
    }
    // Noted before the signal, because a listener or fetchMore may lead back here while this call
    // is still running; the same length then stops at the check above.
    pedidoEn_ = filas;
    Q_EMIT nextPageWanted();
    if (m->canFetchMore(rootIndex())) {
        m->fetchMore(rootIndex());
    }
}
