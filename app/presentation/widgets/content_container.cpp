/*
 * Puts the child in a centred layout of limited width and keeps that layout's margins equal to the
 * page padding. Building, resizing, showing and reparenting all lead to seguirVentana, which works
 * the padding out afresh, so no copy of it can go stale.
 */
#include "presentation/widgets/content_container.h"

#include "core/theme/responsive.h"
#include "presentation/widgets/capa_centrada.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>

ContentContainer::ContentContainer(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), child_(child), maxWidth_(maxWidth) {
    // The limit applies inside the padding: with 32 at each side, a child limited to 1180 reaches
    // its full width once the container is 1244 wide.
    auto* capa = new CapaCentrada(this, maxWidth_);
    if (child_) {
        capa->addWidget(child_);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Must follow the creation of the layout, which it uses unchecked.
    seguirVentana();
}

QMargins ContentContainer::padding() const {
    return ResponsiveContext::responsive(this, QMargins(32, 24, 32, 24), QMargins(16, 16, 16, 16));
}

void ContentContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    seguirVentana();
}

bool ContentContainer::event(QEvent* event) {
    // The padding follows the window, which can change class without this widget resizing.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        seguirVentana();
    }
    return QWidget::event(event);
}

void ContentContainer::seguirVentana() {
    // Unchanged margins leave the layout alone.
    layout()->setContentsMargins(padding());
}

QScrollArea* desplazableSinMarco(QWidget* lienzo, QWidget* parent) {
    auto* desplazable = new QScrollArea(parent);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidget(lienzo);
    return desplazable;
}
