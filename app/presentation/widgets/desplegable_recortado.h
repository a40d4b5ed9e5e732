#pragma once

#include "presentation/widgets/desplegable.h"

// A drop-down whose shown choice (or placeholder) is cut with an ellipsis at its width: a long
// choice would run under the arrow.
class DesplegableRecortado final : public Desplegable {
    Q_OBJECT
public:
    using Desplegable::Desplegable;

protected:
    void paintEvent(QPaintEvent* evento) override;
};
