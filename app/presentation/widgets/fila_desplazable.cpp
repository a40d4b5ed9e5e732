/*
 * Holds one child in a scroll area without visible bars and moves it sideways by dragging or by
 * the wheel. The hidden horizontal bar still keeps the position, so the offset, its limit and the
 * wheel moves go through it. Wheel events are taken at the viewport and left unaccepted when they
 * can't move the row.
 */
#include "presentation/widgets/fila_desplazable.h"

#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QWheelEvent>

FilaDesplazable::FilaDesplazable(QWidget* child, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setWidget(child);
    viewport()->setAutoFillBackground(false);
    // setWidget() turns the child's background filling on, so it can be turned off only after that
    // call.
    if (child) {
        child->setAutoFillBackground(false);
    }

    // Dragging with the mouse as with a finger; a press reaches the children at once, so
    // chips and buttons inside still click.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport());
    QScrollerProperties propiedades = scroller->scrollerProperties();
    propiedades.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    propiedades.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                                QScrollerProperties::OvershootAlwaysOff);
    propiedades.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                                QScrollerProperties::OvershootAlwaysOff);
    // scrollerProperties() gave a copy, so the changes count only once they are set back.
    scroller->setScrollerProperties(propiedades);
}

int FilaDesplazable::offset() const {
    return horizontalScrollBar()->value();
}

int FilaDesplazable::maxOffset() const {
    return horizontalScrollBar()->maximum();
}

QSize FilaDesplazable::sizeHint() const {
    const QSize hijo = widget() ? widget()->sizeHint() : QSize(0, 0);
    return {hijo.width(), hijo.height()};
}

// A minimum width of 0 lets the row become narrower than its child, which is when there is
// something to scroll; the height stays the child's.
QSize FilaDesplazable::minimumSizeHint() const {
    const QSize hijo = widget() ? widget()->sizeHint() : QSize(0, 0);
    return {0, hijo.height()};
}

bool FilaDesplazable::viewportEvent(QEvent* event) {
    // QAbstractScrollArea would hand the wheel to its scroll bars; the row decides itself.
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return event->isAccepted();
    }
    return QScrollArea::viewportEvent(event);
}

void FilaDesplazable::wheelEvent(QWheelEvent* event) {
    const int maximo = maxOffset();
    if (maximo <= 0) {
        event->ignore();
        return;
    }
    // Pixel steps are used when the device gives them; otherwise a usual wheel notch of 120 moves
    // the row 120 pixels.
    const QPoint paso = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    // Qt's deltas are positive when turned away from the user, which scrolls back.
    const int delta = -(paso.x() != 0 ? paso.x() : paso.y());
    // At offset 50, a notch away from the user asks for -70 and stops at 0.
    const int nuevo = std::clamp(offset() + delta, 0, maximo);
    if (nuevo == offset()) {
        event->ignore();
        return;
    }
    horizontalScrollBar()->setValue(nuevo);
    event->accept();
}
