#include "presentation/widgets/retirar.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QScrollBar>
#include <QTimer>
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

QWidget* reemplazarPieza(QBoxLayout* lugar, QWidget* anterior, QWidget* nueva,
                         QAbstractScrollArea* desplazable) {
    QScrollBar* barra = desplazable ? desplazable->verticalScrollBar() : nullptr;
    const int desplazado = barra ? barra->value() : 0;
    if (anterior) {
        lugar->removeWidget(anterior);
        retirar(anterior);
    }
    lugar->addWidget(nueva);
    // At once rather than on the layout's next turn, so that what shows matches its holder.
    nueva->show();
    if (desplazado > 0) {
        QTimer::singleShot(0, barra, [barra, desplazado] { barra->setValue(desplazado); });
    }
    return nueva;
}
