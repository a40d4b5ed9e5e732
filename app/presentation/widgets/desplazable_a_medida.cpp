#include "presentation/widgets/desplazable_a_medida.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

DesplazableAMedida::DesplazableAMedida(QWidget* cuerpo, QWidget* parent, int altoMinimo)
    : QScrollArea(parent), altoMinimo_(altoMinimo) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setWidget(cuerpo);
    cuerpo->setAutoFillBackground(false);
    // A body laid out again tells its parent, the viewport, which has no layout.
    viewport()->installEventFilter(this);
}

// Measured beside the scroll bar: a body that fits shows none, and one that wraps a line more
// with it still fits.
int DesplazableAMedida::heightForWidth(int ancho) const {
    const QWidget* cuerpo = widget();
    const int junto = std::max(0, ancho - verticalScrollBar()->sizeHint().width());
    return cuerpo->hasHeightForWidth() ? cuerpo->heightForWidth(junto)
                                       : cuerpo->sizeHint().height();
}

QSize DesplazableAMedida::sizeHint() const {
    const int ancho = width() > 0 ? width() : widget()->sizeHint().width();
    return {widget()->sizeHint().width(), heightForWidth(ancho)};
}

QSize DesplazableAMedida::minimumSizeHint() const {
    return {0, std::min(altoMinimo_, sizeHint().height())};
}

bool DesplazableAMedida::eventFilter(QObject* vigilado, QEvent* evento) {
    if (vigilado == viewport() && evento->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(vigilado, evento);
}
