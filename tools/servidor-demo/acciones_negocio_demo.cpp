#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

std::vector<FilaDeAccion> accionesDelNegocio() {
    return {};
}
