#pragma once

#include <QScrollArea>

// A row wider than the screen that scrolls sideways: dragged with any pointer, and moved by
// the mouse wheel or trackpad (the vertical turn of a plain wheel moves it too). At either end,
// or when everything fits, the wheel is left to the enclosing page.
class FilaDesplazable : public QScrollArea {
    Q_OBJECT
public:
    explicit FilaDesplazable(QWidget* child, QWidget* parent = nullptr);

    int offset() const;
    int maxOffset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};
