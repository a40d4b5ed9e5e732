/*
 * Turns a patch into a JSON object and back, with fallbacks on reading so that `datos` is an
 * object whatever was stored under it.
 */
#include "core/offline/parche_guardado.h"

Json ParcheGuardado::toJson() const
{
    Json objeto = Json::object();
    objeto["clave"] = clave.toStdString();
    objeto["tipo"] = tipo.toStdString();
    objeto["datos"] = datos;
    return objeto;
}

ParcheGuardado ParcheGuardado::fromJson(const Json& objeto)
{
    const Json& datos = miembro(objeto, "datos");
    return ParcheGuardado{comoTexto(objeto, "clave"), comoTexto(objeto, "tipo"),
                          datos.is_object() ? datos : Json::object()};
}
