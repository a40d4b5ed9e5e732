#pragma once

#include <QMargins>
#include <QWidget>

#include <QScrollArea>

// The body of a page: the child inside the page padding (32 × 24 on desktop widths, 16
// elsewhere), at most `maxWidth` wide, at the top centre of the room it is given. The child
// takes the full height left, so a scrolling child scrolls inside the limits. Its height for
// a width is the child's at the width it gets, so inside a scroll area the page is as tall as
// its layout needs at the current width, also after a card in it grows.
class ContentContainer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxWidth = 1180;

    explicit ContentContainer(QWidget* child, int maxWidth = kDefaultMaxWidth,
                              QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    int maxWidth() const { return maxWidth_; }
    // The padding for the current window width.
    QMargins padding() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void seguirVentana();

    QWidget* child_;
    int maxWidth_;
};

// A frameless scroll area over `lienzo`, which takes the area's width.
QScrollArea* desplazableSinMarco(QWidget* lienzo, QWidget* parent = nullptr);
