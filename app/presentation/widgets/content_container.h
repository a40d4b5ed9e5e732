#pragma once

#include <QMargins>
#include <QWidget>

#include <QScrollArea>

// The body of a page: the child inside the page padding (32 × 24 on desktop widths, 16
// elsewhere), at most `maxWidth` wide, at the top centre of the room it is given. The child
// takes the full height left, so a scrolling child scrolls inside the limits.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void colocar();

    QWidget* child_;
    int maxWidth_;
};

// A frameless scroll area over `lienzo`, which takes the area's width.
QScrollArea* desplazableSinMarco(QWidget* lienzo, QWidget* parent = nullptr);
