#include "presentation/screens/tienda/vista_previa_catalogo.h"

VistaPreviaCatalogo::VistaPreviaCatalogo(EntradaDeVistaPrevia entrada, QWidget* parent)
    : QWidget(parent), entrada_(std::move(entrada)) {
    setObjectName("catalogo-vista-previa");
}

VistaPreviaCatalogo::~VistaPreviaCatalogo() = default;
