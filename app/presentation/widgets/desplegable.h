#pragma once

#include <QComboBox>
#include <QWheelEvent>

// The drop-down every screen uses. It takes the mouse wheel only once it has the keyboard focus;
// otherwise the wheel goes on to the page under it, so scrolling a form never turns a choice that
// then gets saved. The wheel never gives it the focus.
class Desplegable : public QComboBox {
public:
    explicit Desplegable(QWidget* parent = nullptr) : QComboBox(parent) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* evento) override {
        if (!hasFocus()) {
            evento->ignore();
            return;
        }
        QComboBox::wheelEvent(evento);
    }
};
