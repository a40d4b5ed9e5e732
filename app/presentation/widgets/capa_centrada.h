/*
 * Measures and places one owned item through two helpers: anchoDentro caps the width, and altoA
 * asks the item for its height at that width. heightForWidth, sizeHint and setGeometry share them,
 * so the height a parent is told for a width is worked out at the width the item will later get.
 * The margins come off before the cap and go back on afterwards, so the limit binds the item and
 * not the layout's outer width.
 */
#pragma once

#include <QLayout>

#include <algorithm>
#include <utility>

// A layout of one item centred across its rectangle, at most `limite` wide. With `Alto::todo`
// the item takes the whole height from the top; with `Alto::suyo` it is as tall as its height
// for the width it gets, centred down. Its height for a width is the item's at the width it
// gets, plus the margins.
class CapaCentrada final : public QLayout {
public:
    enum class Alto { todo, suyo };

    CapaCentrada(QWidget* parent, int limite, Alto alto = Alto::todo);
    ~CapaCentrada() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return item_ ? 1 : 0; }
    // Qt walks a layout with rising indices until it gets null, so anything past 0 has to end the
    // walk.
    QLayoutItem* itemAt(int indice) const override { return indice == 0 ? item_ : nullptr; }
    QLayoutItem* takeAt(int indice) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return item_ && item_->hasHeightForWidth(); }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int anchoDentro(int libre) const;
    int altoA(int ancho) const;

    QLayoutItem* item_ = nullptr;
    int limite_;
    Alto alto_;
};

inline CapaCentrada::CapaCentrada(QWidget* parent, int limite, Alto alto)
    : QLayout(parent), limite_(limite), alto_(alto) {}

inline CapaCentrada::~CapaCentrada() {
    delete item_;
}

inline void CapaCentrada::addItem(QLayoutItem* item) {
    // The layout owns its item, so a second add replaces the first and frees it.
    delete item_;
    item_ = item;
}

inline QLayoutItem* CapaCentrada::takeAt(int indice) {
    // The slot is emptied as the item is handed out: the caller owns it from then on and the
    // destructor must not delete it.
    return indice == 0 ? std::exchange(item_, nullptr) : nullptr;
}

inline Qt::Orientations CapaCentrada::expandingDirections() const {
    return alto_ == Alto::todo ? Qt::Horizontal | Qt::Vertical : Qt::Vertical;
}

inline int CapaCentrada::heightForWidth(int ancho) const {
    const QMargins m = contentsMargins();
    return altoA(anchoDentro(ancho - m.left() - m.right())) + m.top() + m.bottom();
}

inline QSize CapaCentrada::sizeHint() const {
    if (!item_) {
        return QSize(0, 0).grownBy(contentsMargins());
    }
    const QSize hijo = item_->sizeHint();
    const int ancho = anchoDentro(hijo.width());
    return QSize(ancho, alto_ == Alto::todo ? hijo.height() : altoA(ancho))
        .grownBy(contentsMargins());
}

inline QSize CapaCentrada::minimumSize() const {
    const QSize hijo = item_ ? item_->minimumSize() : QSize(0, 0);
    return hijo.grownBy(contentsMargins());
}

inline void CapaCentrada::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (!item_) {
        return;
    }
    const QRect libre = rect.marginsRemoved(contentsMargins());
    const int ancho = anchoDentro(libre.width());
    // With a limit of 1180 and 1400 free, 220 is spare and the item starts 110 in; an odd pixel
    // left over falls on the right.
    const int x = libre.left() + (libre.width() - ancho) / 2;
    if (alto_ == Alto::todo) {
        item_->setGeometry(QRect(x, libre.top(), ancho, libre.height()));
        return;
    }
    // Capped at the room there is: a taller item would make the offset below negative and start
    // above the rectangle.
    const int alto = std::min(libre.height(), altoA(ancho));
    item_->setGeometry(QRect(x, libre.top() + (libre.height() - alto) / 2, ancho, alto));
}

inline int CapaCentrada::anchoDentro(int libre) const {
    // Margins wider than the rectangle give a negative width, which becomes 0. The limit must not
    // be negative, since std::clamp needs its bounds in order.
    return std::clamp(libre, 0, limite_);
}

inline int CapaCentrada::altoA(int ancho) const {
    if (!item_) {
        return 0;
    }
    return item_->hasHeightForWidth() ? item_->heightForWidth(ancho) : item_->sizeHint().height();
}
