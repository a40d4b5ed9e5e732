#include "presentation/widgets/vistas_ajenas.h"

#include <QVBoxLayout>

void llenarLugar(const VistasAjenas& vistas, const QString& nombre, QWidget* lugar) {
    if (!vistas) {
        return;
    }
    if (QWidget* vista = vistas(nombre, lugar)) {
        auto* columna = new QVBoxLayout(lugar);
        columna->setContentsMargins(0, 0, 0, 0);
        columna->addWidget(vista);
    }
}
