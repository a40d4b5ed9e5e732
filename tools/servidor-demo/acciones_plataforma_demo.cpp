#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <algorithm>
#include <functional>

// The platform's own resources. A named namespace of its own: the demo's files are compiled
// together.
namespace acciones_plataforma {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kPrecios = "/api/admin/precios";
constexpr const char* kPersonalizados = "/api/admin/precios/personalizados";
constexpr const char* kIA = "/api/admin/precios/ia";
constexpr const char* kNegocios = "/api/admin/tenants";

RespuestaDemo hecho() {
    return respuestaJson(200, {{"message", "Guardado."}});
}

// The body's `clave` when it is a whole number of at least 0, or null when `nulo` allows it;
// none for anything else.
std::optional<Json> cantidadDe(const PeticionDemo& p, const char* clave, bool nulo) {
    if (!p.json.is_object() || !p.json.contains(clave)) {
        return std::nullopt;
    }
    const Json& valor = p.json[clave];
    if ((valor.is_null() && nulo) || (valor.is_number_integer() && valor.get<long long>() >= 0)) {
        return valor;
    }
    return std::nullopt;
}

// The list `lista` of the object document at `ruta`, changed by `cambio` and stored when it
// answers true.
bool cambiarLista(ContextoDemo& c, const char* ruta, const char* lista,
                  const std::function<bool(Json&)>& cambio) {
    std::optional<Json> documento = c.recursos.documento(ruta);
    if (!documento || !documento->is_object() || !(*documento)["data"].is_object() ||
        !(*documento)["data"][lista].is_array() || !cambio((*documento)["data"][lista])) {
        return false;
    }
    c.recursos.guardar(ruta, *documento);
    return true;
}

// The item of `items` whose `clave` is `valor`; null when none.
Json* itemCon(Json& items, const char* clave, const std::string& valor) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const Json& item) {
        return item.is_object() && item.value(clave, "") == valor;
    });
    return it == items.end() ? nullptr : &*it;
}

RespuestaDemo cambiarEnLaLista(ContextoDemo& c, const char* lista, const char* clave,
                               const std::string& valor, const char* campo, const Json& nuevo) {
    const bool cambiado = cambiarLista(c, kPrecios, lista, [&](Json& items) {
        Json* item = itemCon(items, clave, valor);
        if (item) {
            (*item)[campo] = nuevo;
        }
        return item != nullptr;
    });
    return cambiado ? hecho() : respuestaDeError(404, "Ese precio no existe.");
}

RespuestaDemo guardarPrecio(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<Json> cents = cantidadDe(p, "cents", false);
    if (!cents) {
        return respuestaDeError(400, "El precio debe ser un número entero de centavos.");
    }
    return cambiarEnLaLista(c, "precios", "key", p.partes[0], "cents", *cents);
}

RespuestaDemo guardarTarifa(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<Json> micros = cantidadDe(p, "micros", false);
    if (!micros) {
        return respuestaDeError(400, "La tarifa debe ser un número entero de micro-dólares.");
    }
    return cambiarEnLaLista(c, "tarifas", "category", p.partes[0], "micros", *micros);
}

bool tamanoConocido(const std::string& tamano) {
    return tamano == "pequena" || tamano == "mediana" || tamano == "grande";
}

RespuestaDemo guardarPersonalizado(const PeticionDemo& p, ContextoDemo& c) {
    const std::string& tamano = p.partes[0];
    const std::string& clave = p.partes[1];
    const std::optional<Json> cents = cantidadDe(p, "cents", true);
    if (!cents || !tamanoConocido(tamano)) {
        return respuestaDeError(400, "El precio debe ser un número entero de centavos, o nada.");
    }
    const bool cambiado = cambiarLista(c, kPersonalizados, "precios", [&](Json& items) {
        const auto propio = [&](const Json& item) {
            return item.value("tamano", "") == tamano && item.value("key", "") == clave;
        };
        items.erase(std::remove_if(items.begin(), items.end(), propio), items.end());
        if (!cents->is_null()) {
            items.push_back({{"tamano", tamano}, {"key", clave}, {"cents", *cents}});
        }
        return true;
    });
    return cambiado ? hecho() : respuestaDeError(404, "No hay precios personalizados.");
}

// The cap of a size, and of every company of that size in this month's use.
RespuestaDemo guardarTopeIA(const PeticionDemo& p, ContextoDemo& c) {
    const std::string& tamano = p.partes[0];
    const std::optional<Json> micros = cantidadDe(p, "micros", true);
    if (!micros || !tamanoConocido(tamano)) {
        return respuestaDeError(400, "El tope debe ser un número entero de micro-dólares, o nada.");
    }
    std::vector<std::string> delTamano;
    if (std::optional<Json> negocios = c.recursos.documento(kNegocios);
        negocios && (*negocios)["data"].is_array()) {
        for (const Json& negocio : (*negocios)["data"]) {
            if (negocio.is_object() && negocio.value("tamano", "") == tamano) {
                delTamano.push_back(negocio.value("name", ""));
            }
        }
    }
    const bool topes = cambiarLista(c, kIA, "topes", [&](Json& items) {
        Json* tope = itemCon(items, "tamano", tamano);
        if (tope) {
            (*tope)["micros"] = *micros;
        } else {
            items.push_back({{"tamano", tamano}, {"micros", *micros}});
        }
        return true;
    });
    cambiarLista(c, kIA, "empresas", [&](Json& empresas) {
        for (Json& empresa : empresas) {
            if (std::find(delTamano.begin(), delTamano.end(), empresa.value("nombre", "")) !=
                delTamano.end()) {
                empresa["topeMicros"] = *micros;
            }
        }
        return true;
    });
    return topes ? hecho() : respuestaDeError(404, "No hay topes de IA.");
}

}  // namespace
}  // namespace acciones_plataforma

std::vector<FilaDeAccion> accionesDeLaPlataforma() {
    using namespace acciones_plataforma;
    return {
        {"PUT", "/api/admin/precios/tarifas/{}", "changes what Meta charges for a category",
         guardarTarifa},
        {"PUT", "/api/admin/precios/personalizados/{}/{}",
         "sets a size's own price of an item, or takes it back to the normal one",
         guardarPersonalizado},
        {"PUT", "/api/admin/precios/ia/topes/{}",
         "sets or removes a size's AI cap, for its companies too", guardarTopeIA},
        {"PUT", "/api/admin/precios/{}", "changes the price of an item of the list", guardarPrecio},
    };
}
