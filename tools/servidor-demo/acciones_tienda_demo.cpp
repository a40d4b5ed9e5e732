// The shop's stock and variants: a movement changes the stock it counts and comes first in the
// product's history; a save of the axes puts its combinations in place of the variants.
#include "acciones_demo.h"
#include "recursos_demo.h"

#include <QDateTime>
#include <QUuid>

#include <functional>
#include <optional>

#include <string>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kProductosDeLaDemo = "/api/admin/productos";

std::string rutaDeMovimientos(const std::string& id) {
    return std::string(kProductosDeLaDemo) + "/" + id + "/movimientos";
}

Json* productoDeLaDemo(Json& documento, const std::string& id) {
    if (!documento.is_object() || !documento.contains("data") || !documento["data"].is_array()) {
        return nullptr;
    }
    for (Json& p : documento["data"]) {
        if (p.is_object() && p.value("id", "") == id) {
            return &p;
        }
    }
    return nullptr;
}

long long enteroDeLaDemo(const Json& objeto, const char* clave) {
    const auto v = objeto.find(clave);
    return v != objeto.end() && v->is_number_integer() ? v->get<long long>() : 0;
}

bool pocoStockDe(const Json& objeto) {
    const auto minimo = objeto.find("stockMinimo");
    return minimo != objeto.end() && minimo->is_number_integer() &&
           enteroDeLaDemo(objeto, "stock") <= minimo->get<long long>();
}

std::string nombreDeLaVariante(const Json& variante) {
    std::string nombre;
    for (const Json& v : variante.value("valores", Json::array())) {
        nombre += (nombre.empty() ? "" : " / ") + (v.is_string() ? v.get<std::string>() : "");
    }
    return nombre;
}

// With axes the product holds what its active variants hold.
void contarStock(Json& producto) {
    if (!producto.value("ejes", Json::array()).empty() && producto.contains("variantes")) {
        long long suma = 0;
        for (Json& v : producto["variantes"]) {
            v["pocoStock"] = pocoStockDe(v);
            if (v.value("activo", true)) {
                suma += enteroDeLaDemo(v, "stock");
            }
        }
        producto["stock"] = suma;
    }
    producto["pocoStock"] = pocoStockDe(producto);
    producto["updatedAt"] = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
}

RespuestaDemo respuestaDelProducto(const Json& producto) {
    return respuestaJson(200, {{"data", producto}});
}

RespuestaDemo moverStock(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    std::optional<Json> documento = c.recursos.documento(kProductosDeLaDemo);
    Json* producto = documento ? productoDeLaDemo(*documento, p.partes[0]) : nullptr;
    if (!producto) {
        return respuestaDeError(404, "Ese producto ya no existe.");
    }
    if (!producto->value("controlaStock", false)) {
        return respuestaDeError(409, "Este producto no lleva stock: enciéndelo en su ficha.");
    }
    Json* cuenta = producto;
    std::string variante;
    if (p.json.contains("varianteId") && p.json["varianteId"].is_string()) {
        cuenta = nullptr;
        for (Json& v : (*producto)["variantes"]) {
            if (v.value("id", "") == p.json["varianteId"].get<std::string>()) {
                cuenta = &v;
                variante = nombreDeLaVariante(v);
            }
        }
        if (!cuenta) {
            return respuestaDeError(404, "Esa variante ya no existe.");
        }
    }
    const std::string tipo = p.json.value("tipo", "");
    const long long antes = enteroDeLaDemo(*cuenta, "stock");
    const long long cantidad = enteroDeLaDemo(p.json, "cantidad");
    long long despues = antes;
    if (tipo == "entrada") {
        despues = antes + cantidad;
    } else if (tipo == "salida") {
        despues = antes - cantidad;
    } else if (tipo == "ajuste") {
        despues = enteroDeLaDemo(p.json, "contado");
    } else {
        return respuestaDeError(422, "Ese movimiento no existe.");
    }
    if (despues < 0) {
        return respuestaDeError(409, "No hay tantas en stock para sacar.");
    }
    (*cuenta)["stock"] = despues;
    contarStock(*producto);
    const Json respuesta = *producto;
    c.recursos.guardar(kProductosDeLaDemo, *documento);

    Json movimiento = {
        {"id", "mov-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString()},
        {"tipo", tipo},
        {"cantidad", despues - antes},
        {"stockAntes", antes},
        {"stockDespues", despues},
        {"fecha", QDateTime::currentDateTime().toString(Qt::ISODate).toStdString()},
        {"variante", variante.empty() ? Json() : Json(variante)},
        {"costoUnitario", p.json.value("costoUnitario", Json())},
        {"nota", p.json.value("nota", Json())},
        {"quien", p.cuentaNombre.empty() ? Json() : Json(p.cuentaNombre)},
    };
    const std::string ruta = rutaDeMovimientos(p.partes[0]);
    Json historial = c.recursos.documento(ruta).value_or(Json{{"data", Json::array()}});
    if (!historial.contains("data") || !historial["data"].is_array()) {
        historial["data"] = Json::array();
    }
    historial["data"].insert(historial["data"].begin(), std::move(movimiento));
    c.recursos.guardar(ruta, historial);
    return respuestaDelProducto(respuesta);
}

// Each combination keeps the id, stock and photos of the variant of the same values; the
// variants left out stop counting.
RespuestaDemo guardarVariantesDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("ejes", Json()).is_array() ||
        !p.json.value("variantes", Json()).is_array()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    std::optional<Json> documento = c.recursos.documento(kProductosDeLaDemo);
    Json* producto = documento ? productoDeLaDemo(*documento, p.partes[0]) : nullptr;
    if (!producto) {
        return respuestaDeError(404, "Ese producto ya no existe.");
    }
    Json antes = producto->value("variantes", Json::array());
    Json nuevas = Json::array();
    for (const Json& combinacion : p.json["variantes"]) {
        const std::string nombre = nombreDeLaVariante(combinacion);
        Json variante = {
            {"id", "var-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString()},
            {"valores", combinacion.value("valores", Json::array())},
            {"fotos", Json::array()},
            {"stock", 0}};
        for (Json& vieja : antes) {
            if (nombreDeLaVariante(vieja) == nombre && !vieja.value("_tomada", false)) {
                variante["id"] = vieja.value("id", "");
                variante["fotos"] = vieja.value("fotos", Json::array());
                variante["stock"] = enteroDeLaDemo(vieja, "stock");
                vieja["_tomada"] = true;
            }
        }
        for (const char* clave : {"precio", "codigo", "stockMinimo"}) {
            variante[clave] = combinacion.value(clave, Json());
        }
        variante["activo"] = true;
        nuevas.push_back(std::move(variante));
    }
    for (Json& vieja : antes) {
        if (!vieja.value("_tomada", false)) {
            vieja["activo"] = false;
            nuevas.push_back(vieja);
        }
    }
    (*producto)["ejes"] = p.json["ejes"];
    (*producto)["variantes"] = p.json["ejes"].empty() ? Json::array() : nuevas;
    contarStock(*producto);
    const Json respuesta = *producto;
    c.recursos.guardar(kProductosDeLaDemo, *documento);
    return respuestaDelProducto(respuesta);
}

// The product `id` of the stored list, changed by `cambio` (an answer refuses it) and stored.
RespuestaDemo cambiarProductoDeLaDemo(
    ContextoDemo& c, const std::string& id,
    const std::function<std::optional<RespuestaDemo>(Json&)>& cambio) {
    std::optional<Json> documento = c.recursos.documento(kProductosDeLaDemo);
    Json* producto = documento ? productoDeLaDemo(*documento, id) : nullptr;
    if (!producto) {
        return respuestaDeError(404, "Ese producto ya no existe.");
    }
    if (std::optional<RespuestaDemo> rechazo = cambio(*producto)) {
        return *rechazo;
    }
    contarStock(*producto);
    const Json respuesta = *producto;
    c.recursos.guardar(kProductosDeLaDemo, *documento);
    return respuestaDelProducto(respuesta);
}

Json* varianteDeLaDemo(Json& producto, const std::string& id) {
    for (Json& v : producto["variantes"]) {
        if (v.value("id", "") == id) {
            return &v;
        }
    }
    return nullptr;
}

void ponerCamposDeVariante(Json& variante, const Json& cuerpo) {
    if (cuerpo.contains("nombre") && cuerpo["nombre"].is_string()) {
        variante["valores"] = Json::array({cuerpo["nombre"]});
    }
    for (const char* clave : {"precio", "costo", "precioMayorista", "codigo", "stockMinimo"}) {
        if (cuerpo.contains(clave)) {
            variante[clave] = cuerpo[clave];
        }
    }
}

// The first variant of a product that holds stock asks first where its units go.
RespuestaDemo crearVarianteDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || p.json.value("nombre", "").empty()) {
        return respuestaJson(
            422, {{"message", "Revisa los campos enviados."},
                  {"errors", {{"nombre", "Ponle un nombre (por ejemplo, «Dorado»)."}}}});
    }
    return cambiarProductoDeLaDemo(
        c, p.partes[0], [&](Json& producto) -> std::optional<RespuestaDemo> {
            const bool sinEjes = producto.value("ejes", Json::array()).empty();
            const long long propio = enteroDeLaDemo(producto, "stock");
            const std::string destino = p.json.value("stockDelProducto", "");
            if (sinEjes && producto.value("controlaStock", false) && propio > 0 &&
                destino.empty()) {
                return respuestaJson(409,
                                     {{"message", "El producto tiene stock."},
                                      {"errors", {{"stockDelProducto", std::to_string(propio)}}}});
            }
            Json variante = {
                {"id", "var-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString()},
                {"fotos", Json::array()},
                {"stock", enteroDeLaDemo(p.json, "stockInicial") +
                              (sinEjes && destino == "mover" ? propio : 0)},
                {"activo", true}};
            ponerCamposDeVariante(variante, p.json);
            if (sinEjes) {
                producto["ejes"] = Json::array(
                    {{{"nombre", p.json.value("opcion", "")}, {"valores", Json::array()}}});
                producto["variantes"] = Json::array();
            }
            producto["ejes"][0]["valores"].push_back(p.json["nombre"]);
            producto["variantes"].push_back(std::move(variante));
            return std::nullopt;
        });
}

RespuestaDemo cambiarVarianteDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    return cambiarProductoDeLaDemo(
        c, p.partes[0], [&](Json& producto) -> std::optional<RespuestaDemo> {
            Json* variante = varianteDeLaDemo(producto, p.partes[1]);
            if (!variante) {
                return respuestaDeError(404, "Esa variante ya no existe.");
            }
            ponerCamposDeVariante(*variante, p.json);
            return std::nullopt;
        });
}

RespuestaDemo quitarVarianteDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarProductoDeLaDemo(
        c, p.partes[0], [&](Json& producto) -> std::optional<RespuestaDemo> {
            Json* variante = varianteDeLaDemo(producto, p.partes[1]);
            if (!variante) {
                return respuestaDeError(404, "Esa variante ya no existe.");
            }
            (*variante)["activo"] = false;
            return std::nullopt;
        });
}

RespuestaDemo nombrarOpcionDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarProductoDeLaDemo(
        c, p.partes[0], [&](Json& producto) -> std::optional<RespuestaDemo> {
            if (producto.value("ejes", Json::array()).empty() || !p.json.is_object()) {
                return respuestaDeError(409, "Este producto no tiene variantes.");
            }
            producto["ejes"][0]["nombre"] = p.json.value("nombre", "");
            return std::nullopt;
        });
}

}  // namespace

std::vector<FilaDeAccion> accionesDeLaTienda() {
    return {
        {"POST", "/api/admin/productos/{}/movimientos",
         "moves the stock of a product or a variant and lists the movement first", moverStock},
        {"PUT", "/api/admin/productos/{}/variantes",
         "puts the axes and their combinations in place of the variants", guardarVariantesDeLaDemo},
        {"POST", "/api/admin/productos/{}/variantes",
         "adds a variant along the one axis (the first makes it), asking first where the "
         "product's own stock goes",
         crearVarianteDeLaDemo},
        {"PUT", "/api/admin/productos/{}/variantes/{}", "changes a variant's fields",
         cambiarVarianteDeLaDemo},
        {"DELETE", "/api/admin/productos/{}/variantes/{}", "a variant stops counting",
         quitarVarianteDeLaDemo},
        {"PUT", "/api/admin/productos/{}/opcion", "names the one axis", nombrarOpcionDeLaDemo},
    };
}
