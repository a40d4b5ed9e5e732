#include "presentation/widgets/fila_que_se_parte.h"

#include <QChildEvent>
#include <QEvent>

#include <algorithm>

FilaQueSeParte::FilaQueSeParte(QWidget* parent, int hueco) : QWidget(parent), hueco_(hueco) {
    QSizePolicy politica(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
}

void FilaQueSeParte::agregar(QWidget* pieza) {
    pieza->setParent(this);
    piezas_ << pieza;
    pieza->show();
    colocar(width(), true);
    updateGeometry();
}

void FilaQueSeParte::vaciar() {
    for (QWidget* pieza : std::as_const(piezas_)) {
        pieza->hide();
        pieza->deleteLater();
    }
    piezas_.clear();
    updateGeometry();
}

QSize FilaQueSeParte::sizeHint() const {
    int ancho = 0;
    for (const QWidget* pieza : piezas_) {
        ancho += pieza->sizeHint().width() + hueco_;
    }
    return {ancho, colocar(std::max(width(), 1), false)};
}

bool FilaQueSeParte::event(QEvent* event) {
    // A piece deleted or moved elsewhere by someone else leaves the row with it.
    if (event->type() == QEvent::ChildRemoved) {
        piezas_.removeAll(static_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()));
    }
    if (event->type() == QEvent::LayoutRequest) {
        colocar(width(), true);
        updateGeometry();
    }
    return QWidget::event(event);
}

void FilaQueSeParte::resizeEvent(QResizeEvent*) {
    colocar(width(), true);
}

int FilaQueSeParte::colocar(int ancho, bool mover) const {
    int x = 0;
    int y = 0;
    int alto = 0;
    for (QWidget* pieza : piezas_) {
        const QSize t = pieza->sizeHint();
        if (x > 0 && x + t.width() > ancho) {
            x = 0;
            y += alto + hueco_;
            alto = 0;
        }
        if (mover) {
            pieza->setGeometry(x, y, std::min(t.width(), std::max(ancho, 1)), t.height());
        }
        x += t.width() + hueco_;
        alto = std::max(alto, t.height());
    }
    return piezas_.isEmpty() ? 0 : y + alto;
}
