#include "presentation/widgets/retirar.h"

#include <QWidget>

void retirar(QWidget* pieza) {
    if (pieza) {
        pieza->hide();
        pieza->setParent(nullptr);
        pieza->deleteLater();
    }
}

void retirarDentro(QWidget* pieza) {
    if (pieza) {
        pieza->hide();
        pieza->deleteLater();
    }
}
