#include "presentation/widgets/content_container.h"

#include "core/theme/responsive.h"

#include <QEvent>
#include <QLayout>
#include <QScrollArea>

#include <algorithm>
#include <utility>

namespace {

// One item at the top centre of the layout's rectangle, at most `limite` wide and as high as
// the rectangle; sizes and height for width are the item's at that width plus the margins.
class CapaCentrada final : public QLayout {
public:
    CapaCentrada(QWidget* parent, int limite) : QLayout(parent), limite_(limite) {}
    ~CapaCentrada() override { delete item_; }

    void addItem(QLayoutItem* item) override {
        delete item_;
        item_ = item;
    }
    int count() const override { return item_ ? 1 : 0; }
    QLayoutItem* itemAt(int indice) const override { return indice == 0 ? item_ : nullptr; }
    QLayoutItem* takeAt(int indice) override {
        if (indice != 0) {
            return nullptr;
        }
        return std::exchange(item_, nullptr);
    }

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    bool hasHeightForWidth() const override { return item_ && item_->hasHeightForWidth(); }
    int heightForWidth(int ancho) const override {
        const QMargins m = contentsMargins();
        const int dentro = std::min(ancho - m.left() - m.right(), limite_);
        return item_->heightForWidth(dentro) + m.top() + m.bottom();
    }
    QSize sizeHint() const override {
        const QSize hijo =
            item_ ? item_->sizeHint().boundedTo(QSize(limite_, QWIDGETSIZE_MAX)) : QSize(0, 0);
        return hijo.grownBy(contentsMargins());
    }
    QSize minimumSize() const override {
        const QSize hijo = item_ ? item_->minimumSize() : QSize(0, 0);
        return hijo.grownBy(contentsMargins());
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (!item_) {
            return;
        }
        const QRect libre = rect.marginsRemoved(contentsMargins());
        const int ancho = std::min(libre.width(), limite_);
        item_->setGeometry(
            QRect(libre.left() + (libre.width() - ancho) / 2, libre.top(), ancho, libre.height()));
    }

private:
    QLayoutItem* item_ = nullptr;
    int limite_;
};

}  // namespace

ContentContainer::ContentContainer(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), child_(child), maxWidth_(maxWidth) {
    auto* capa = new CapaCentrada(this, maxWidth_);
    if (child_) {
        capa->addWidget(child_);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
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
