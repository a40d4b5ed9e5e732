#include "presentation/widgets/content_container.h"

#include <QScrollArea>

#include "core/theme/responsive.h"

#include <QEvent>

ContentContainer::ContentContainer(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), child_(child), maxWidth_(maxWidth) {
    if (child_) {
        child_->setParent(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QMargins ContentContainer::padding() const {
    return ResponsiveContext::responsive(this, QMargins(32, 24, 32, 24), QMargins(16, 16, 16, 16));
}

QSize ContentContainer::sizeHint() const {
    const QMargins m = padding();
    const QSize hijo =
        child_ ? child_->sizeHint().boundedTo(QSize(maxWidth_, QWIDGETSIZE_MAX)) : QSize(0, 0);
    return hijo.grownBy(m);
}

QSize ContentContainer::minimumSizeHint() const {
    const QSize hijo = child_ ? child_->minimumSizeHint() : QSize(0, 0);
    return hijo.grownBy(padding());
}

void ContentContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    colocar();
}

bool ContentContainer::event(QEvent* event) {
    // The padding follows the window, which can change class without this widget resizing.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        colocar();
    }
    return QWidget::event(event);
}

void ContentContainer::colocar() {
    if (!child_) {
        return;
    }
    const QRect libre = rect().marginsRemoved(padding());
    const int ancho = std::min(libre.width(), maxWidth_);
    const int x = libre.left() + (libre.width() - ancho) / 2;
    child_->setGeometry(x, libre.top(), ancho, libre.height());
}

QScrollArea* desplazableSinMarco(QWidget* lienzo, QWidget* parent) {
    auto* desplazable = new QScrollArea(parent);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidget(lienzo);
    return desplazable;
}
