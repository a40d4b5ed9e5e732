#pragma once

#include <QComboBox>

// A drop-down whose shown choice (or placeholder) is cut with an ellipsis at its width: a long
// choice would run under the arrow.
class DesplegableRecortado final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* evento) override;
};
