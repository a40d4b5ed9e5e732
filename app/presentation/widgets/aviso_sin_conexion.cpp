#include "presentation/widgets/aviso_sin_conexion.h"

#include <QVBoxLayout>

AvisoSinConexion::AvisoSinConexion(SinConexion* sinConexion, QWidget* contenido, QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(sinConexion);
    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(contenido);
}
