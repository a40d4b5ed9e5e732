/*
 * Draws the panel's rounded card and turns a click or a key press on it into a tap. Pointer events
 * only set the hover and pressed flags and ask for a repaint, and paintEvent picks the shade from
 * them. Mouse and keyboard meet in tocar, which announces the tap and then runs the callback. The
 * cuerpoDeTarjeta builders prepare a loose column that the caller fills, and tarjeta() then wraps
 * it in a card without a callback. pintarTarjetaDeLista paints a similar card straight onto a
 * painter, for rows that have no widget of their own.
 */
#include "presentation/widgets/app_card.h"

#include "core/theme/app_theme.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/iconos.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace {

constexpr qreal kRadio = 20;

}  // namespace

AppCard::AppCard(QWidget* child, QMargins padding, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), child_(child), onTap_(std::move(onTap)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding);
    if (child_) {
        layout->addWidget(child_);
    }
    // Only a card with a callback takes the focus, so the Tab key skips the inert ones.
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }
}

void AppCard::paintEvent(QPaintEvent*) {
    const AppTheme& tema = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, because the 1 px border is centred on its path: in a card 100
    // wide the path runs from 0.5 to 99.5 and the stroke fills whole pixels.
    const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath forma;
    forma.addRoundedRect(caja, kRadio, kRadio);
    p.fillPath(forma, tema.surface);
    if (onTap_ && (encima_ || pulsado_ || hasFocus())) {
        // The ink of a tappable card: a light wash on hover, a stronger one while pressed.
        p.fillPath(forma, conOpacidad(tema.onSurface, pulsado_ ? 0.10 : 0.04));
    }
    p.setPen(QPen(tema.line, 1));
    p.drawPath(forma);
}

void AppCard::enterEvent(QEnterEvent* event) {
    encima_ = true;
    update();
    QWidget::enterEvent(event);
}

void AppCard::leaveEvent(QEvent* event) {
    encima_ = false;
    pulsado_ = false;
    update();
    QWidget::leaveEvent(event);
}

void AppCard::mousePressEvent(QMouseEvent* event) {
    if (!onTap_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pulsado_ = true;
    update();
    event->accept();
}

void AppCard::mouseReleaseEvent(QMouseEvent* event) {
    if (!onTap_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool dentro = rect().contains(event->position().toPoint());
    const bool eraPulsado = pulsado_;
    pulsado_ = false;
    update();
    event->accept();
    // A tap needs both the press and the release on the card. It comes last because a listener may
    // delete the card, so no member may be touched after it.
    if (eraPulsado && dentro) {
        tocar();
    }
}

void AppCard::keyPressEvent(QKeyEvent* event) {
    const bool activa = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                        event->key() == Qt::Key_Enter;
    if (onTap_ && activa) {
        tocar();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppCard::tocar() {
    // Either listener may remove the card: the callback is copied before anything runs.
    const auto onTap = onTap_;
    // The signal goes out before the callback. Both callers have checked onTap_, since calling an
    // empty std::function throws.
    Q_EMIT tapped();
    onTap();
}

CuerpoDeTarjeta cuerpoDeTarjeta(const QString& titulo) {
    CuerpoDeTarjeta c;
    // No parent yet: the widget belongs to nobody until tarjeta() puts it in a card.
    c.dentro = new QWidget;
    c.columna = new QVBoxLayout(c.dentro);
    c.columna->setContentsMargins(0, 0, 0, 0);
    c.columna->setSpacing(8);
    if (!titulo.isEmpty()) {
        c.titulo = tituloDeTarjeta(titulo, c.dentro);
        c.columna->addWidget(c.titulo);
    }
    return c;
}

CuerpoDeTarjeta cuerpoDeTarjeta(const QString& titulo, Icono glifo) {
    // Built without a title, so that the row of glyph and title becomes the column's first item.
    CuerpoDeTarjeta c = cuerpoDeTarjeta();
    c.cabeza = new QHBoxLayout;
    c.cabeza->setSpacing(10);
    auto* marca = new QLabel(c.dentro);
    marca->setPixmap(icono(glifo, AppTheme::of(nullptr).primary).pixmap(24, 24));
    c.cabeza->addWidget(marca, 0, Qt::AlignTop);
    c.titulo = tituloDeTarjeta(titulo, c.dentro);
    c.cabeza->addWidget(c.titulo, 1);
    c.columna->addLayout(c.cabeza);
    return c;
}

AppCard* CuerpoDeTarjeta::tarjeta(const QString& clave, QWidget* parent) const {
    // The card's layout takes `dentro` as its child, so this is for one call per body: a second
    // would pull the content out of the first card.
    auto* card = new AppCard(dentro, QMargins(16, 16, 16, 16), {}, parent);
    card->setObjectName(clave);
    return card;
}

void pintarTarjetaDeLista(QPainter& painter, const QStyleOptionViewItem& option,
                          const QRect& tarjeta) {
    const AppTheme& tema = AppTheme::of(option.widget ? option.widget->window() : nullptr);
    QPainterPath borde;
    borde.addRoundedRect(QRectF(tarjeta).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(borde, tema.surface);
    if (option.state & QStyle::State_MouseOver) {
        painter.fillPath(borde, conOpacidad(tema.onSurface, 0.04));
    }
    // The row's focus flag is not enough: the list itself must hold the keyboard focus too.
    const bool conFoco =
        (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
    painter.setPen(conFoco ? QPen(tema.primary, 2) : QPen(tema.line, 1));
    painter.drawPath(borde);
}
