// The shop's stock and variants: a movement changes the stock it counts and comes first in the
// product's history; a save of the axes puts its combinations in place of the variants. The
// offers and the customer book keep what the panel writes, and their reads show it.
#include "acciones_demo.h"
#include "recursos_demo.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <regex>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// Both the panel's route for the list and the key under which the product document is kept in
// c.recursos. The handlers below load the whole document, edit it in memory and store it whole.
constexpr const char* kProductosDeLaDemo = "/api/admin/productos";

// A product's history is a document of its own, beside the product list: the id "p1" gives
// "/api/admin/productos/p1/movimientos". Storing the product therefore doesn't store its history;
// moverStock saves both.
std::string rutaDeMovimientos(const std::string& id) {
    return std::string(kProductosDeLaDemo) + "/" + id + "/movimientos";
}

// The pointer leads into `documento`, so an edit through it changes that document in memory and
// lasts once the caller stores it. It holds while the document lives and its list isn't resized.
// Null stands for a document of another shape as well as for an unknown id, and callers answer 404
// to both.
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

// Reads a count leniently: a missing key, null, a text or a fraction such as 2.5 gives 0. Callers
// that must tell "absent" from "zero" have to look at the key themselves, as pocoStockDe does with
// the minimum.
long long enteroDeLaDemo(const Json& objeto, const char* clave) {
    const auto v = objeto.find(clave);
    return v != objeto.end() && v->is_number_integer() ? v->get<long long>() : 0;
}

// Without a whole-number minimum the stock is not low, even at 0. The limit itself counts as low:
// with a minimum of 3, a stock of 3 gives true and 4 gives false.
bool pocoStockDe(const Json& objeto) {
    const auto minimo = objeto.find("stockMinimo");
    return minimo != objeto.end() && minimo->is_number_integer() &&
           enteroDeLaDemo(objeto, "stock") <= minimo->get<long long>();
}

// The joined values serve as the identity of a combination: ["Rojo", "M"] gives "Rojo / M".
// guardarVariantesDeLaDemo matches old and new variants by this text, so the order of the values
// matters, and a change in the separator has to reach both sides of the comparison, as it does
// through this one function.
std::string nombreDeLaVariante(const Json& variante) {
    std::string nombre;
    for (const Json& v : variante.value("valores", Json::array())) {
        nombre += (nombre.empty() ? "" : " / ") + (v.is_string() ? v.get<std::string>() : "");
    }
    return nombre;
}

// With axes the product holds what its active variants hold.
void contarStock(Json& producto) {
    // Without axes the product's own "stock" stands as the caller left it. With them it is
    // overwritten by the sum, so callers change the variants first and count afterwards.
    if (!producto.value("ejes", Json::array()).empty() && producto.contains("variantes")) {
        long long suma = 0;
        for (Json& v : producto["variantes"]) {
            // The low-stock mark is refreshed on inactive variants too; only the sum leaves them
            // out. A variant without "activo" counts as active.
            v["pocoStock"] = pocoStockDe(v);
            if (v.value("activo", true)) {
                suma += enteroDeLaDemo(v, "stock");
            }
        }
        producto["stock"] = suma;
    }
    // Comes after the sum, because pocoStockDe reads the "stock" just written.
    producto["pocoStock"] = pocoStockDe(producto);
    producto["updatedAt"] = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
}

RespuestaDemo respuestaDelProducto(const Json& producto) {
    return respuestaJson(200, {{"data", producto}});
}

// Moves the units of a product or of one variant. The checks come before any change, then the
// product document is stored, and last the movement goes into the separate history. p.partes[0] is
// the product id, taken from the route.
RespuestaDemo moverStock(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    // `documento` is this request's own copy, and `producto` points into it; an early return
    // leaves the store as it was.
    std::optional<Json> documento = c.recursos.documento(kProductosDeLaDemo);
    Json* producto = documento ? productoDeLaDemo(*documento, p.partes[0]) : nullptr;
    if (!producto) {
        return respuestaDeError(404, "Ese producto ya no existe.");
    }
    if (!producto->value("controlaStock", false)) {
        return respuestaDeError(409, "Este producto no lleva stock: enciéndelo en su ficha.");
    }
    // `cuenta` is the object whose "stock" moves: the product itself, unless the body names a
    // variant.
    Json* cuenta = producto;
    std::string variante;
    if (p.json.contains("varianteId") && p.json["varianteId"].is_string()) {
        // Cleared before the search, so that an id that matches no variant ends in the 404 below
        // and doesn't fall back to moving the product's stock.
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
    // With 10 in stock, an "entrada" of 3 gives 13 and a "salida" of 3 gives 7. An "ajuste"
    // ignores "cantidad" and takes "contado" as the new stock, whatever was there before.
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
    // Checked before the stock is written, so a refused movement changes nothing and leaves no
    // trace in the history. Taking out exactly what is there is allowed and leaves 0.
    if (despues < 0) {
        return respuestaDeError(409, "No hay tantas en stock para sacar.");
    }
    (*cuenta)["stock"] = despues;
    // Carries the change up: with axes the product's total and low-stock mark follow the variant
    // just changed.
    contarStock(*producto);
    // The answer shows the product after the count, with the new total, mark and "updatedAt".
    const Json respuesta = *producto;
    c.recursos.guardar(kProductosDeLaDemo, *documento);

    // "cantidad" is the signed difference and not the number sent: a "salida" of 3 from 10 records
    // -3, and an "ajuste" from 10 to 4 records -6. So "stockAntes" plus "cantidad" gives
    // "stockDespues" for the three kinds. Optional data that wasn't sent is kept as null.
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
    // A product with no movements yet has no history document; its first movement starts one.
    Json historial = c.recursos.documento(ruta).value_or(Json{{"data", Json::array()}});
    if (!historial.contains("data") || !historial["data"].is_array()) {
        historial["data"] = Json::array();
    }
    // Inserted at the front, which keeps the list newest first without sorting it.
    historial["data"].insert(historial["data"].begin(), std::move(movimiento));
    c.recursos.guardar(ruta, historial);
    return respuestaDelProducto(respuesta);
}

// Each combination keeps the id, stock and photos of the variant of the same values; the
// variants left out stop counting.
RespuestaDemo guardarVariantesDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    // The null default makes a missing key fail the same array test as a value of the wrong type,
    // so both lists have to be sent, even when empty.
    if (!p.json.is_object() || !p.json.value("ejes", Json()).is_array() ||
        !p.json.value("variantes", Json()).is_array()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    std::optional<Json> documento = c.recursos.documento(kProductosDeLaDemo);
    Json* producto = documento ? productoDeLaDemo(*documento, p.partes[0]) : nullptr;
    if (!producto) {
        return respuestaDeError(404, "Ese producto ya no existe.");
    }
    // A copy, so the "_tomada" marks set below stay out of the stored product: a marked variant
    // isn't copied again, and its data has already gone into the new one.
    Json antes = producto->value("variantes", Json::array());
    Json nuevas = Json::array();
    // Say the product has Rojo with 5 and Azul with 3, and the body brings Rojo and Verde. Rojo
    // keeps its id and its 5, Verde starts with a new id and 0, and Azul is added at the end as
    // inactive. The product then holds 5.
    for (const Json& combinacion : p.json["variantes"]) {
        const std::string nombre = nombreDeLaVariante(combinacion);
        // Starts as a variant never seen before; a match among the old ones replaces the id,
        // photos and stock.
        Json variante = {
            {"id", "var-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString()},
            {"valores", combinacion.value("valores", Json::array())},
            {"fotos", Json::array()},
            {"stock", 0}};
        for (Json& vieja : antes) {
            // The mark lets an old variant be claimed by one combination. If the body repeats the
            // same values, the second finds it taken and keeps its own new id and a stock of 0, so
            // the units aren't counted twice.
            if (nombreDeLaVariante(vieja) == nombre && !vieja.value("_tomada", false)) {
                variante["id"] = vieja.value("id", "");
                variante["fotos"] = vieja.value("fotos", Json::array());
                variante["stock"] = enteroDeLaDemo(vieja, "stock");
                vieja["_tomada"] = true;
            }
        }
        // These three come from the body alone. A key the combination lacks is stored as null, not
        // carried over from the old variant.
        for (const char* clave : {"precio", "codigo", "stockMinimo"}) {
            variante[clave] = combinacion.value(clave, Json());
        }
        variante["activo"] = true;
        nuevas.push_back(std::move(variante));
    }
    // Variants without a combination stay in the list, switched off, with their id and stock. A
    // later save that brings the same values back matches them again and makes them active with
    // the stock they had.
    for (Json& vieja : antes) {
        if (!vieja.value("_tomada", false)) {
            vieja["activo"] = false;
            nuevas.push_back(vieja);
        }
    }
    (*producto)["ejes"] = p.json["ejes"];
    (*producto)["variantes"] = p.json["ejes"].empty() ? Json::array() : nuevas;
    // Runs once the new axes and variants are in place, since it reads both. When the axes come
    // empty, the variants are emptied too and the product keeps the last total as its own stock.
    contarStock(*producto);
    const Json respuesta = *producto;
    c.recursos.guardar(kProductosDeLaDemo, *documento);
    return respuestaDelProducto(respuesta);
}

// The product `id` of the stored list, changed by `cambio` (an answer refuses it) and stored.
RespuestaDemo cambiarProductoDeLaDemo(
    ContextoDemo& c, const std::string& id,
    const std::function<std::optional<RespuestaDemo>(Json&)>& cambio) {
    // The shared frame of the variant edits: load, find, change, count, store, answer. `cambio`
    // needs to deal only with its own edit, because the recount and the 404 for an unknown product
    // are done here.
    std::optional<Json> documento = c.recursos.documento(kProductosDeLaDemo);
    Json* producto = documento ? productoDeLaDemo(*documento, id) : nullptr;
    if (!producto) {
        return respuestaDeError(404, "Ese producto ya no existe.");
    }
    // A refusal returns before the store, so whatever `cambio` had already altered is dropped with
    // the local copy.
    if (std::optional<RespuestaDemo> rechazo = cambio(*producto)) {
        return *rechazo;
    }
    contarStock(*producto);
    const Json respuesta = *producto;
    c.recursos.guardar(kProductosDeLaDemo, *documento);
    return respuestaDelProducto(respuesta);
}

// Finds inactive variants as well as active ones. The pointer leads into the product's list and
// stops being valid once a variant is added or removed there.
Json* varianteDeLaDemo(Json& producto, const std::string& id) {
    for (Json& v : producto["variantes"]) {
        if (v.value("id", "") == id) {
            return &v;
        }
    }
    return nullptr;
}

// Shared by creation and change. Only the keys in the body are touched, so a change can send a
// single field; a key sent as null overwrites the old value with null.
void ponerCamposDeVariante(Json& variante, const Json& cuerpo) {
    if (cuerpo.contains("nombre") && cuerpo["nombre"].is_string()) {
        // The name becomes the variant's one value, which fits a product with a single axis;
        // nombreDeLaVariante then gives back exactly this name.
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
            // Read before the axis is made further down, and used both to decide about the units
            // and to know whether the axis is still to be created.
            const bool sinEjes = producto.value("ejes", Json::array()).empty();
            const long long propio = enteroDeLaDemo(producto, "stock");
            const std::string destino = p.json.value("stockDelProducto", "");
            // Once the product has axes, contarStock replaces its own stock by the sum of the
            // variants, so the units it holds would vanish without a word. The 409 carries their
            // number as text under "stockDelProducto", and the request has to come again with a
            // destination.
            if (sinEjes && producto.value("controlaStock", false) && propio > 0 &&
                destino.empty()) {
                return respuestaJson(409,
                                     {{"message", "El producto tiene stock."},
                                      {"errors", {{"stockDelProducto", std::to_string(propio)}}}});
            }
            // With 8 units on the product and "stockInicial" 2, the destination "mover" starts the
            // variant at 10. Any other non-empty destination starts it at 2, and the recount then
            // leaves the product with 2. On later variants the product's stock is already a sum,
            // so nothing is moved.
            Json variante = {
                {"id", "var-" + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString()},
                {"fotos", Json::array()},
                {"stock", enteroDeLaDemo(p.json, "stockInicial") +
                              (sinEjes && destino == "mover" ? propio : 0)},
                {"activo", true}};
            ponerCamposDeVariante(variante, p.json);
            // The first variant creates the axis, named by "opcion", and starts a fresh list of
            // variants.
            if (sinEjes) {
                producto["ejes"] = Json::array(
                    {{{"nombre", p.json.value("opcion", "")}, {"valores", Json::array()}}});
                producto["variantes"] = Json::array();
            }
            // The axis lists the value and the variant carries it, so both are extended together.
            producto["ejes"][0]["valores"].push_back(p.json["nombre"]);
            producto["variantes"].push_back(std::move(variante));
            // No answer means the change is accepted; the frame then counts and stores it.
            return std::nullopt;
        });
}

RespuestaDemo cambiarVarianteDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    return cambiarProductoDeLaDemo(
        c, p.partes[0], [&](Json& producto) -> std::optional<RespuestaDemo> {
            // The second part of the route is the variant's id, looked up inside the product named
            // by the first.
            Json* variante = varianteDeLaDemo(producto, p.partes[1]);
            if (!variante) {
                return respuestaDeError(404, "Esa variante ya no existe.");
            }
            // Stock isn't among these fields: units change through moverStock, which also leaves a
            // movement in the history.
            ponerCamposDeVariante(*variante, p.json);
            return std::nullopt;
        });
}

RespuestaDemo quitarVarianteDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    return cambiarProductoDeLaDemo(
        c, p.partes[0], [&](Json& producto) -> std::optional<RespuestaDemo> {
            // The variant isn't erased: switched off, it keeps its id, stock and values, and the
            // recount leaves it out of the product's total. Its value also stays listed in the
            // axis.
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
            // The name belongs to the axis, which exists only once the first variant has made it.
            // A body that is no object gets the same 409.
            if (producto.value("ejes", Json::array()).empty() || !p.json.is_object()) {
                return respuestaDeError(409, "Este producto no tiene variantes.");
            }
            // Only the first axis is renamed; its values and the variants are left alone.
            producto["ejes"][0]["nombre"] = p.json.value("nombre", "");
            return std::nullopt;
        });
}

// The products behind a menu button: the option carries their ids, each product the button's
// label among its "botones".
RespuestaDemo vincularBotonDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    // The link is written on two sides, the option of the menu and the products, which live in two
    // documents. The menu is checked and stored first; with an unknown button no product is
    // touched.
    const std::string menu = "/api/admin/menu";
    if (!p.json.is_object() || !p.json.contains("ids") || !p.json["ids"].is_array()) {
        return respuestaDeError(400, "Faltan los productos.");
    }
    std::optional<Json> documento = c.recursos.documento(menu);
    Json* opcion = nullptr;
    // Each level is tested before it is read, so a menu without options ends in the 404 and isn't
    // given empty keys on the way.
    if (documento && documento->contains("data") && (*documento)["data"].is_object() &&
        (*documento)["data"].contains("options") && (*documento)["data"]["options"].is_array()) {
        for (Json& o : (*documento)["data"]["options"]) {
            if (o.is_object() && o.value("id", "") == p.partes[0]) {
                opcion = &o;
            }
        }
    }
    if (!opcion) {
        return respuestaDeError(404, "Ese botón ya no existe.");
    }
    const Json ids = p.json["ids"];
    (*opcion)["productos"] = ids;
    // Products know the button by its label, not by its id, so the label is what ties both sides
    // together in the loop below.
    const std::string etiqueta = opcion->value("label", "");
    c.recursos.guardar(menu, *documento);
    // With no product document the ids still stay in the menu, and the answer is the same.
    if (std::optional<Json> productos = c.recursos.documento(kProductosDeLaDemo);
        productos && (*productos)["data"].is_array()) {
        for (Json& producto : (*productos)["data"]) {
            if (!producto.is_object()) {
                continue;
            }
            // The list is rebuilt for each product: first without this label, then with it if the
            // product is among the ids. So sending the same ids twice adds nothing, and a product
            // left out of the new ids loses the button. Buttons with other labels keep their
            // place.
            Json botones = Json::array();
            for (const Json& b : producto.value("botones", Json::array())) {
                if (!b.is_object() || b.value("label", "") != etiqueta) {
                    botones.push_back(b);
                }
            }
            // The ids are compared as JSON values, so a product with the id "12" is found by the
            // text "12" and not by the number 12.
            if (std::find(ids.begin(), ids.end(), Json(producto.value("id", ""))) != ids.end()) {
                botones.push_back({{"label", etiqueta}});
            }
            producto["botones"] = botones;
        }
        c.recursos.guardar(kProductosDeLaDemo, *productos);
    }
    return respuestaJson(200, {{"data", {{"ids", ids}}}});
}

// Offers: discounts, coupons and combos, each list in "tienda/descuentos".

constexpr const char* kOfertasDeLaDemo = "/api/admin/tienda/descuentos";
constexpr const char* kCategoriasDeLaDemo = "/api/admin/productos/categorias";

// The prefix followed by 12 hexadecimal digits of a random UUID. The Id128 form has no braces or
// dashes, so the first 12 characters are all digits of the id.
std::string idNuevoDeLaDemo(const char* prefijo) {
    return prefijo + QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString();
}

// Missing, not a text, or blank all come out as an empty string, so callers need a single test for
// "not filled in".
std::string textoRecortado(const Json& cuerpo, const char* clave) {
    const auto v = cuerpo.find(clave);
    return v != cuerpo.end() && v->is_string()
               ? QString::fromStdString(v->get<std::string>()).trimmed().toStdString()
               : std::string();
}

// Gives an unfilled field one stored form, null, whether the body left it out or sent only spaces.
Json textoONulo(const Json& cuerpo, const char* clave) {
    const std::string texto = textoRecortado(cuerpo, clave);
    return texto.empty() ? Json() : Json(texto);
}

// The 422 shape for a form: a general message, and under "errors" the field that failed with its
// own text. It carries one field at a time, so the first check that fails decides the answer.
RespuestaDemo camposRechazados(const char* campo, const std::string& mensaje) {
    return respuestaJson(
        422, {{"message", "Revisa los campos enviados."}, {"errors", {{campo, mensaje}}}});
}

// The read-only search, used on products and on categories. The pointer leads into `documento`,
// which has to outlive it.
const Json* enLaListaDe(const Json& documento, const std::string& id) {
    if (documento.is_object() && documento.contains("data") && documento["data"].is_array()) {
        for (const Json& item : documento["data"]) {
            if (item.is_object() && textoDeValor(item.value("id", Json())) == id) {
                return &item;
            }
        }
    }
    return nullptr;
}

// "vigente", "programado", "vencido" or "apagado" today; `enVigor` in place of "vigente".
std::string estadoDeOfertaDemo(const Json& oferta, const std::string& enVigor) {
    // The dates are compared as text, which works because ISO dates (year, month, day,
    // zero-padded) sort in date order. Both ends are included: an offer that starts or ends today
    // is in force today.
    const std::string hoy = QDate::currentDate().toString(Qt::ISODate).toStdString();
    const Json desde = oferta.value("desde", Json());
    const Json hasta = oferta.value("hasta", Json());
    // The order of the tests decides: an offer switched off is "apagado" even when its end has
    // passed, and a past end wins over a start still to come.
    if (!oferta.value("activo", true)) {
        return "apagado";
    }
    if (hasta.is_string() && hasta.get<std::string>() < hoy) {
        return "vencido";
    }
    if (desde.is_string() && desde.get<std::string>() > hoy) {
        return "programado";
    }
    return enVigor;
}

// The offer as the shop keeps it, from the editor's body; `antes` is the stored one.
Json ofertaDeLaDemo(ContextoDemo& c, const std::string& clase, const Json& cuerpo,
                    const std::string& id, const Json& antes) {
    // Builds the offer afresh from the body, so a field not sent gets its default and not the
    // stored value. From `antes` only the uses are taken. The two lists are read to copy names and
    // prices into the offer, which then shows them as they were at the save.
    const Json productos = c.recursos.documento(kProductosDeLaDemo).value_or(Json::object());
    const Json categorias = c.recursos.documento(kCategoriasDeLaDemo).value_or(Json::object());
    Json oferta = {{"id", id}};
    if (clase == "cupones") {
        std::string codigo = textoRecortado(cuerpo, "codigo");
        // Inner spaces go too and the code is upper-cased, so "mama 20" becomes "MAMA20".
        // rechazoDeOferta checks this cleaned form and looks for repeats with it.
        codigo.erase(std::remove(codigo.begin(), codigo.end(), ' '), codigo.end());
        oferta["codigo"] = QString::fromStdString(codigo).toUpper().toStdString();
    } else {
        oferta["nombre"] = textoRecortado(cuerpo, "nombre");
    }
    oferta["tipo"] = cuerpo.value("tipo", Json(clase == "combos" ? "precio" : "porcentaje"));
    // Free shipping takes no amount, so one sent along is dropped.
    oferta["valor"] = oferta["tipo"] == "envio_gratis" ? Json() : cuerpo.value("valor", Json());
    bool incompleto = false;
    if (clase == "combos") {
        Json lineas = Json::array();
        // The sum is kept in whole cents so that fractions of a price don't pile up rounding
        // errors. Two at 3.10 and one at 1.25 give 620 + 125 = 745, stored as 7.45.
        long long centavos = 0;
        for (const Json& linea : cuerpo.value("productos", Json::array())) {
            const std::string productoId = textoDeValor(linea.value("id", Json()));
            const Json* producto = enLaListaDe(productos, productoId);
            // A line with no quantity, or with 0 or less, counts as one unit.
            const long long cantidad = std::max(1LL, enteroDeLaDemo(linea, "cantidad"));
            const Json precio = producto ? producto->value("precio", Json()) : Json();
            if (precio.is_number()) {
                centavos += std::llround(precio.get<double>() * 100) * cantidad;
            }
            // One product that is gone or switched off marks the whole combo; a later complete
            // line doesn't clear the mark. A line whose product is gone stays in the offer with a
            // null price and adds nothing to the sum.
            incompleto = incompleto || !producto || !producto->value("activo", true);
            lineas.push_back({{"id", productoId},
                              {"nombre", producto ? producto->value("nombre", Json("")) : Json("")},
                              {"cantidad", cantidad},
                              {"precio", precio}});
        }
        oferta["productos"] = lineas;
        oferta["normal"] = double(centavos) / 100;
    } else {
        const std::string alcance = cuerpo.value("alcance", Json("todo")).is_string()
                                        ? cuerpo.value("alcance", "todo")
                                        : "todo";
        oferta["alcance"] = alcance;
        // The category is kept only under its own scope, so switching to another one clears both
        // the id and the name.
        oferta["categoriaId"] = alcance == "categoria" ? textoONulo(cuerpo, "categoriaId") : Json();
        const Json* categoria = alcance == "categoria"
                                    ? enLaListaDe(categorias, textoRecortado(cuerpo, "categoriaId"))
                                    : nullptr;
        oferta["categoria"] = categoria ? categoria->value("nombre", Json()) : Json();
        Json elegidos = Json::array();
        if (alcance == "productos") {
            // A chosen product that no longer exists stays in the list with an empty name, so its
            // id isn't lost at the next save.
            for (const Json& productoId : cuerpo.value("productoIds", Json::array())) {
                const Json* producto = enLaListaDe(productos, textoDeValor(productoId));
                elegidos.push_back(
                    {{"id", productoId},
                     {"nombre", producto ? producto->value("nombre", Json("")) : Json("")}});
            }
        }
        oferta["productos"] = elegidos;
    }
    if (clase == "cupones") {
        oferta["minimo"] = cuerpo.value("minimo", Json());
        oferta["limiteUsos"] = cuerpo.value("limiteUsos", Json());
        oferta["unoPorCliente"] = cuerpo.value("unoPorCliente", false) == true;
        // The count comes from the stored coupon and not from the body, so editing a coupon
        // doesn't reset it. A new coupon starts at 0.
        oferta["usos"] = antes.is_object() ? antes.value("usos", Json(0)) : Json(0);
    }
    oferta["desde"] = textoONulo(cuerpo, "desde");
    oferta["hasta"] = textoONulo(cuerpo, "hasta");
    // Only an explicit false switches the offer off; a missing value or null leaves it on.
    oferta["activo"] = cuerpo.value("activo", Json(true)) != false;
    // With a limit of 5, the fifth use exhausts the coupon. A null limit fails the integer test
    // and means no limit.
    const bool agotado = clase == "cupones" && oferta["limiteUsos"].is_number_integer() &&
                         enteroDeLaDemo(oferta, "usos") >= oferta["limiteUsos"].get<long long>();
    // Runs last, since it reads the dates and "activo" set above. "agotado" and "incompleto" only
    // take the place of "vigente", so an expired coupon with no uses left reads "vencido".
    oferta["estado"] = estadoDeOfertaDemo(oferta, agotado      ? "agotado"
                                                  : incompleto ? "incompleto"
                                                               : "vigente");
    oferta["updatedAt"] = c.recursos.ahora();
    return oferta;
}

std::optional<RespuestaDemo> rechazoDeOferta(const std::string& clase, const Json& oferta,
                                             const Json& lista) {
    if (clase == "cupones") {
        const std::string codigo = oferta.value("codigo", "");
        // Expects the code as ofertaDeLaDemo leaves it, without spaces and in capitals.
        // regex_match covers the whole text, so the length runs from 3 to 20 characters, with "-"
        // and "_" allowed.
        if (!std::regex_match(codigo, std::regex("[A-Z0-9_-]{3,20}"))) {
            return camposRechazados("codigo", "De 3 a 20 letras o números, sin espacios (MAMA20).");
        }
        for (const Json& otro : lista) {
            // The stored version of the coupon being saved is in the list as well; comparing ids
            // keeps it from clashing with itself.
            if (otro.value("codigo", "") == codigo && otro.value("id", Json()) != oferta["id"]) {
                return camposRechazados("codigo", "Ya tienes un cupón " + codigo + ".");
            }
        }
    } else if (oferta.value("nombre", "").empty()) {
        return camposRechazados("nombre", "Ponle un nombre.");
    }
    // A coupon may run without an end, while discounts and combos need one. The key is read with
    // [] on a const value, which requires it to exist; ofertaDeLaDemo sets it, to null when
    // unfilled.
    if (clase != "cupones" && !oferta["hasta"].is_string()) {
        return camposRechazados("hasta", "¿Hasta cuándo?");
    }
    return std::nullopt;
}

// The list of `clase` in the stored offers, made when missing.
Json& ofertasDeLaClase(Json& documento, const std::string& clase) {
    // Repairs each level in turn, so a first save works on an empty store. On an object, [] adds a
    // missing key as null, which then fails the type test and is replaced. The reference leads
    // into `documento`, and that is what the caller has to store.
    if (!documento.is_object()) {
        documento = Json::object();
    }
    if (!documento["data"].is_object()) {
        documento["data"] = Json::object();
    }
    if (!documento["data"][clase].is_array()) {
        documento["data"][clase] = Json::array();
    }
    return documento["data"][clase];
}

// Creates when `id` is empty and changes otherwise. Both ways go through the same building and
// checks and differ only in where the result is put.
RespuestaDemo guardarOfertaDeLaDemo(const PeticionDemo& p, ContextoDemo& c,
                                    const std::string& clase, std::optional<std::string> id) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    Json documento = c.recursos.documento(kOfertasDeLaDemo).value_or(Json::object());
    Json& lista = ofertasDeLaClase(documento, clase);
    // end() stands for "nothing stored yet": it selects the null passed as the old offer and, at
    // the end, an insert in place of an overwrite.
    auto guardada = lista.end();
    if (id) {
        guardada = std::find_if(lista.begin(), lista.end(), [&](const Json& o) {
            return textoDeValor(o.value("id", Json())) == *id;
        });
        if (guardada == lista.end()) {
            return respuestaDeError(404, "Esa oferta ya no existe.");
        }
    }
    // A text "_id" in the body names a new offer, and otherwise one is made up. On a change this
    // value goes unused, because the id of the route wins.
    const std::string idNuevo = p.json.value("_id", Json()).is_string()
                                    ? p.json["_id"].get<std::string>()
                                    : idNuevoDeLaDemo("bl-o-");
    const Json oferta = ofertaDeLaDemo(c, clase, p.json, id.value_or(idNuevo),
                                       guardada != lista.end() ? *guardada : Json());
    // Checked before the list is written, so a refused save leaves the stored offer as it was.
    if (std::optional<RespuestaDemo> rechazo = rechazoDeOferta(clase, oferta, lista)) {
        return *rechazo;
    }
    // A changed offer keeps its place in the list; a new one goes to the front.
    if (guardada != lista.end()) {
        *guardada = oferta;
    } else {
        lista.insert(lista.begin(), oferta);
    }
    c.recursos.guardar(kOfertasDeLaDemo, documento);
    return respuestaJson(200, {{"data", oferta}});
}

RespuestaDemo quitarOfertaDeLaDemo(const PeticionDemo& p, ContextoDemo& c,
                                   const std::string& clase) {
    Json documento = c.recursos.documento(kOfertasDeLaDemo).value_or(Json::object());
    Json& lista = ofertasDeLaClase(documento, clase);
    const auto guardada = std::find_if(lista.begin(), lista.end(), [&](const Json& o) {
        return textoDeValor(o.value("id", Json())) == p.partes[0];
    });
    if (guardada == lista.end()) {
        return respuestaDeError(404, "Esa oferta ya no existe.");
    }
    // Discounts and combos carry no uses, so the refusal concerns coupons alone. It comes before
    // the erase and leaves the coupon in place.
    if (clase == "cupones" && enteroDeLaDemo(*guardada, "usos") > 0) {
        return respuestaDeError(
            409, "Este cupón ya se usó: apágalo en vez de quitarlo, así sus pedidos lo conservan.");
    }
    lista.erase(guardada);
    c.recursos.guardar(kOfertasDeLaDemo, documento);
    return respuestaJson(200, {{"data", Json::object()}});
}

// The action keeps the pointer and not a copy of the text, so `clase` must outlive it; the table
// at the end passes string literals, which do. The same holds for the two functions below.
AccionDemo nuevaOferta(const char* clase) {
    return [clase](const PeticionDemo& p, ContextoDemo& c) {
        return guardarOfertaDeLaDemo(p, c, clase, std::nullopt);
    };
}

AccionDemo cambioDeOferta(const char* clase) {
    return [clase](const PeticionDemo& p, ContextoDemo& c) {
        return guardarOfertaDeLaDemo(p, c, clase, p.partes[0]);
    };
}

AccionDemo bajaDeOferta(const char* clase) {
    return [clase](const PeticionDemo& p, ContextoDemo& c) {
        return quitarOfertaDeLaDemo(p, c, clase);
    };
}

// Customers: the book in "tienda/clientes", each known by its number; a card adds what
// "tienda/clientes/<number>" holds (history, favourites, conversation).

constexpr const char* kClientesDeLaDemo = "/api/admin/tienda/clientes";
constexpr const char* kAjustesDeLaTienda = "/api/admin/tienda/ajustes";

// Gives a copy of the settings, or an empty object when none are stored or they have another
// shape. Callers change the copy, wrap it in "data" again and store it; on its own it changes
// nothing.
Json ajustesDeLaTiendaDemo(ContextoDemo& c) {
    const Json ajustes = c.recursos.documento(kAjustesDeLaTienda).value_or(Json::object());
    return ajustes.is_object() && ajustes.value("data", Json()).is_object() ? ajustes["data"]
                                                                            : Json::object();
}

// The storefront's save: the body laid over the settings; a new address name moves the page's
// address, and the numbers come back as they were sent.
RespuestaDemo guardarAjustesDeLaTiendaDemo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    Json documento = Json{{"data", ajustesDeLaTiendaDemo(c)}};
    Json& datos = documento["data"];
    // The body is laid over one level deep: a key sent replaces the stored value whole, nested
    // objects included, and a key not sent keeps what it had.
    for (const auto& [clave, valor] : p.json.items()) {
        datos[clave] = valor;
    }
    // The address is derived from the name, so it is rebuilt in the same save, and the pending
    // suggestion is cleared. Without a name in the body, the address stays as it was.
    if (p.json.value("subdominio", Json()).is_string()) {
        datos["direccion"] =
            "https://" + p.json["subdominio"].get<std::string>() + ".tienda.marvessa.ec";
        datos["subdominioSugerido"] = nullptr;
    }
    // Taken after the merge, so both follow the number now in force, whether it came in this body
    // or was already stored. With no number they are null.
    datos["whatsappBonito"] = datos.value("whatsapp", Json());
    datos["telefonoBonito"] = datos.value("telefono", Json());
    c.recursos.guardar(kAjustesDeLaTienda, documento);
    return respuestaJson(200, documento);
}

// The storefront's logo (PNG) or cover (JPEG, PNG or WebP): the picture goes to a file served
// at "/archivos/tienda/", under a new name each time, and the settings carry its path; a
// removal leaves nothing there.
std::string tipoDeFotoDeLaTiendaDemo(const std::string& bytes) {
    // The type is read from the first bytes of the picture, not from what the request declares. An
    // empty result means none of the three kinds.
    if (bytes.starts_with("\x89PNG")) {
        return "image/png";
    }
    if (bytes.starts_with("\xFF\xD8")) {
        return "image/jpeg";
    }
    // A WebP is a RIFF container: "RIFF", four bytes of size, then "WEBP" at position 8. Other
    // RIFF files share the first word, so the second one is needed too.
    return bytes.size() > 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP"
               ? "image/webp"
               : std::string();
}

RespuestaDemo fotoDeLaTiendaDemo(const PeticionDemo& p, ContextoDemo& c, const std::string& campo) {
    const std::string tipo = tipoDeFotoDeLaTiendaDemo(p.cuerpo);
    const bool esLogo = campo == "logo";
    // The logo accepts PNG alone, so a JPEG that would do as a cover is refused here.
    if (tipo.empty() || (esLogo && tipo != "image/png")) {
        return respuestaDeError(
            400, esLogo ? "El logo debe ser una imagen PNG." : "La foto debe ser JPG, PNG o WEBP.");
    }
    const std::string extension = tipo == "image/png"    ? ".png"
                                  : tipo == "image/webp" ? ".webp"
                                                         : ".jpg";
    const std::string url = "/archivos/tienda/" + campo + "-" +
                            QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString() +
                            extension;
    // The bytes are stored before the settings name their address, so the settings don't point at
    // a picture not yet kept.
    c.datos.guardar(url, p.cuerpo);
    Json documento = Json{{"data", ajustesDeLaTiendaDemo(c)}};
    documento["data"][campo] = url;
    c.recursos.guardar(kAjustesDeLaTienda, documento);
    return respuestaJson(200, {{"data", {{campo, url}}}});
}

RespuestaDemo sinFotoDeLaTiendaDemo(ContextoDemo& c, const std::string& campo) {
    Json documento = Json{{"data", ajustesDeLaTiendaDemo(c)}};
    // The key stays, with null for "no picture".
    documento["data"][campo] = nullptr;
    c.recursos.guardar(kAjustesDeLaTienda, documento);
    return respuestaJson(200, {{"data", nullptr}});
}

// Finds a customer by the international digits, the form nuevoClienteDeLaDemo stores, so a number
// as typed has to go through numeroDeLaDemo first. The pointer leads into `documento`; null covers
// a wrong shape and an unknown number.
Json* clienteDeLaDemo(Json& documento, const std::string& numero) {
    if (!documento.is_object() || !documento.value("data", Json()).is_array()) {
        return nullptr;
    }
    for (Json& cliente : documento["data"]) {
        if (cliente.is_object() && textoDeValor(cliente.value("numero", Json())) == numero) {
            return &cliente;
        }
    }
    return nullptr;
}

// Digits in international form, as the panel reads a typed number; empty when unreadable.
std::string numeroDeLaDemo(const std::string& tecleado) {
    // "0991234567", "991234567" and "+593 99 123 4567" all come out as "593991234567", so one
    // phone has one key in the customer book. Spaces, dashes and brackets are dropped before the
    // length is looked at.
    const QString texto = QString::fromStdString(tecleado).trimmed();
    QString digitos = texto;
    digitos.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    // A leading "+" says the country code is already there, so nothing is added.
    if (!texto.startsWith(QLatin1Char('+'))) {
        // Ten digits with a leading 0 are a national mobile number: the 0 gives way to 593. Nine
        // digits starting with 9 are the same number without its 0, and nine starting with 0 also
        // trade the 0 for the code. Other lengths pass unchanged and are judged by the check
        // below.
        if (digitos.size() == 10 && digitos.startsWith(QLatin1Char('0'))) {
            digitos = QStringLiteral("593") + digitos.mid(1);
        } else if (digitos.size() == 9 && digitos.startsWith(QLatin1Char('9'))) {
            digitos = QStringLiteral("593") + digitos;
        } else if (digitos.size() == 9 && digitos.startsWith(QLatin1Char('0'))) {
            digitos = QStringLiteral("593") + digitos.mid(1);
        }
    }
    // From 8 to 15 digits and no leading 0; 15 is the most an international number can have.
    const bool valido =
        QRegularExpression(QStringLiteral("^[1-9][0-9]{7,14}$")).match(digitos).hasMatch();
    return valido ? digitos.toStdString() : std::string();
}

// "099 123 4567" for an Ecuadorian mobile, else "+" and the digits.
std::string telefonoDeLaDemo(const std::string& numero) {
    // In "593991234567" positions 3 and 4 hold "99", 5 to 7 "123", and the rest "4567"; with the 0
    // put back this reads "099 123 4567".
    if (numero.size() == 12 && numero.rfind("5939", 0) == 0) {
        return "0" + numero.substr(3, 2) + " " + numero.substr(5, 3) + " " + numero.substr(8);
    }
    return "+" + numero;
}

// A key that isn't sent stays as it is, while one sent blank becomes null, which is how a field is
// emptied. The number isn't in the list, so an edit can't change the key the customer is found by.
void ponerDatosDeCliente(Json& cliente, const Json& cuerpo) {
    for (const char* clave : {"nombre", "identificacion", "correo", "notas"}) {
        if (cuerpo.contains(clave)) {
            cliente[clave] = textoONulo(cuerpo, clave);
        }
    }
}

RespuestaDemo leerClientesDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    Json documento =
        c.recursos.documento(kClientesDeLaDemo).value_or(Json{{"data", Json::array()}});
    const QString buscar = QString::fromStdString(p.parametro("buscar")).trimmed();
    // A blank search answers the whole book as stored.
    if (buscar.isEmpty() || !documento.value("data", Json()).is_array()) {
        return respuestaJson(200, documento);
    }
    QString digitos = buscar;
    digitos.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    Json hallados = Json::array();
    for (const Json& cliente : documento["data"]) {
        const QString nombre =
            QString::fromStdString(textoDeValor(cliente.value("nombre", Json())));
        const QString numero =
            QString::fromStdString(textoDeValor(cliente.value("numero", Json())));
        // Matches part of the name, ignoring case, or part of the number. Three digits are
        // required because an empty text is contained in any number, so a search by letters alone
        // would otherwise return everybody. A leading 0 is dropped because stored numbers carry
        // 593 in its place: "0991" is looked for as "991".
        if (nombre.contains(buscar, Qt::CaseInsensitive) ||
            (digitos.size() >= 3 &&
             numero.contains(digitos.startsWith(QLatin1Char('0')) ? digitos.mid(1) : digitos))) {
            hallados.push_back(cliente);
        }
    }
    return respuestaJson(200, {{"data", hallados}});
}

RespuestaDemo fichaDeClienteDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    Json documento = c.recursos.documento(kClientesDeLaDemo).value_or(Json::object());
    // The book decides who is a customer; a card document without an entry there answers 404.
    const Json* cliente = clienteDeLaDemo(documento, p.partes[0]);
    if (!cliente) {
        return respuestaDeError(404, "Ese cliente no está en tu lista.");
    }
    const std::string ruta = std::string(kClientesDeLaDemo) + "/" + p.partes[0];
    Json ficha = c.recursos.documento(ruta).value_or(Json::object()).value("data", Json::object());
    if (!ficha.is_object()) {
        ficha = Json::object();
    }
    // The book's values win over those of the same name in the card, so an edit made in the book
    // shows here at once, even if the card holds an older copy.
    ficha.update(*cliente);
    // The answer carries both lists as arrays even when nothing is stored for the customer.
    for (const char* lista : {"historial", "favoritos"}) {
        if (!ficha.value(lista, Json()).is_array()) {
            ficha[lista] = Json::array();
        }
    }
    // Worked out from the shop's settings on each read and not stored with the customer.
    ficha["sociosActivos"] = ajustesDeLaTiendaDemo(c).value("socios", false) == true;
    return respuestaJson(200, {{"data", ficha}});
}

RespuestaDemo nuevoClienteDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    const std::string telefono = textoRecortado(p.json, "telefono");
    if (telefono.empty()) {
        return camposRechazados("telefono", "¿Su teléfono?");
    }
    // From here on the customer is known by the normalised number and not by what was typed.
    const std::string numero = numeroDeLaDemo(telefono);
    if (numero.empty()) {
        return camposRechazados("telefono",
                                "Ese número no se entiende. Escríbelo como "
                                "0991234567 o con el código del país.");
    }
    if (textoRecortado(p.json, "nombre").empty()) {
        return camposRechazados("nombre", "¿Cómo se llama?");
    }
    Json documento =
        c.recursos.documento(kClientesDeLaDemo).value_or(Json{{"data", Json::array()}});
    if (!documento.value("data", Json()).is_array()) {
        documento["data"] = Json::array();
    }
    // Compared after normalising, so the same phone written with or without its country code is
    // recognised as already there.
    if (clienteDeLaDemo(documento, numero)) {
        return camposRechazados("telefono", "Ese número ya está en tus clientes.");
    }
    // The entry starts with its keys filled with null, 0 or false, so a new customer reads like
    // one with no purchases and not like one with missing data.
    Json cliente = {{"numero", numero},
                    {"telefono", telefonoDeLaDemo(numero)},
                    {"nombre", nullptr},
                    {"identificacion", nullptr},
                    {"correo", nullptr},
                    {"notas", nullptr},
                    {"compras", 0},
                    {"gastado", 0},
                    {"ticketPromedio", 0},
                    {"ultimaCompra", nullptr},
                    {"desde", c.recursos.ahora()},
                    {"socia", false},
                    {"quiereSerSocia", false},
                    {"ciudad", nullptr}};
    cliente["sociaPalabra"] = ajustesDeLaTiendaDemo(c).value("sociosPalabra", Json("socio"));
    // Comes after the defaults, so the fields sent replace the nulls and the rest stay null.
    ponerDatosDeCliente(cliente, p.json);
    cliente["updatedAt"] = c.recursos.ahora();
    documento["data"].insert(documento["data"].begin(), cliente);
    c.recursos.guardar(kClientesDeLaDemo, documento);
    return respuestaJson(200, {{"data", cliente}});
}

// The customer of the number, changed by `cambio` and stored, answered as it is now.
RespuestaDemo cambiarClienteDeLaDemo(ContextoDemo& c, const std::string& numero,
                                     const std::function<void(Json&)>& cambio) {
    // The counterpart of cambiarProductoDeLaDemo for the book. `cambio` can't refuse here, so
    // callers check the body before they call.
    Json documento = c.recursos.documento(kClientesDeLaDemo).value_or(Json::object());
    Json* cliente = clienteDeLaDemo(documento, numero);
    if (!cliente) {
        return respuestaDeError(404, "Ese cliente no está en tu lista.");
    }
    cambio(*cliente);
    (*cliente)["updatedAt"] = c.recursos.ahora();
    // Copied after "updatedAt" is set, so the answer is the entry exactly as it is stored.
    const Json respuesta = *cliente;
    c.recursos.guardar(kClientesDeLaDemo, documento);
    return respuestaJson(200, {{"data", respuesta}});
}

RespuestaDemo editarClienteDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    return cambiarClienteDeLaDemo(c, p.partes[0],
                                  [&](Json& cliente) { ponerDatosDeCliente(cliente, p.json); });
}

RespuestaDemo sociaDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    // "activa" must be an explicit boolean; a missing key is refused, not taken as false.
    if (!p.json.is_object() || !p.json.value("activa", Json()).is_boolean()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    const bool activa = p.json["activa"].get<bool>();
    const bool nuevoCodigo = p.json.value("nuevoCodigo", false) == true;
    const std::string direccion =
        ajustesDeLaTiendaDemo(c).value("direccion", Json("https://tienda.marvessa.ec"));
    return cambiarClienteDeLaDemo(c, p.partes[0], [&](Json& cliente) {
        cliente["socia"] = activa;
        // Leaving clears the link, so somebody who comes back gets a new one and the old one isn't
        // restored.
        if (!activa) {
            cliente["sociaEnlace"] = nullptr;
            return;
        }
        cliente["quiereSerSocia"] = false;
        // An existing link survives a repeated activation; it is replaced only on request. The
        // code is 8 hexadecimal digits in capitals, appended to the shop's address as it is now,
        // so a later change of address doesn't rewrite links already given.
        if (nuevoCodigo || !cliente.value("sociaEnlace", Json()).is_string()) {
            cliente["sociaEnlace"] =
                direccion + "/?socia=" +
                QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper().toStdString();
        }
    });
}

// Saved catalogues: the list in "tienda/catalogos", newest first. Only one is the main one,
// and a wholesale one never is.

constexpr const char* kCatalogosDeLaDemo = "/api/admin/tienda/catalogos";

// Qt writes a local time in ISO form without its offset. Converting it to a fixed offset first
// keeps the same clock time and adds the offset to the text.
std::string ahoraDeLaDemo() {
    const QDateTime ahora = QDateTime::currentDateTime();
    return ahora.toOffsetFromUtc(ahora.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// Gives end() when no entry has the id. Inserting into the list or erasing from it invalidates the
// iterator, so callers look the entry up again or use it up before that.
Json::iterator catalogoDeLaDemo(Json& lista, const std::string& id) {
    return std::find_if(lista.begin(), lista.end(), [&](const Json& item) {
        return item.is_object() && textoDeValor(item.value("id", Json())) == id;
    });
}

// Makes the list when it is missing, so a first catalogue can be saved on an empty store. The
// reference leads into `documento`, which the caller then stores.
Json& catalogosDeLaDemo(Json& documento) {
    if (!documento.is_object()) {
        documento = Json::object();
    }
    if (!documento.value("data", Json()).is_array()) {
        documento["data"] = Json::array();
    }
    return documento["data"];
}

// The link word of a name: lower case letters and digits, joined by "-".
std::string enlaceDeLaDemo(const std::string& nombre) {
    // The decomposed form splits an accented letter into the letter and its mark. The mark fails
    // the test below and only the plain letter stays: "Colección 2x1!" gives "coleccion-2x1".
    QString texto = QString::fromStdString(nombre).normalized(QString::NormalizationForm_D);
    QString enlace;
    for (const QChar letra : texto) {
        if (letra.isLetterOrNumber() && letra.unicode() < 128) {
            // A run of spaces gives one "-", and leading spaces give none. Other signs are dropped
            // without a dash, so "Pre-venta" becomes "preventa".
            enlace.append(letra.toLower());
        } else if (letra.isSpace() && !enlace.endsWith(QLatin1Char('-')) && !enlace.isEmpty()) {
            enlace.append(QLatin1Char('-'));
        }
    }
    // A name that ends in spaces, or in a space and dropped signs, leaves a dash at the end.
    while (enlace.endsWith(QLatin1Char('-'))) {
        enlace.chop(1);
    }
    // A name with no usable letter or digit still gets a link word.
    return enlace.isEmpty() ? std::string("catalogo") : enlace.toStdString();
}

RespuestaDemo guardarCatalogoDeLaDemo(const PeticionDemo& p, ContextoDemo& c,
                                      std::optional<std::string> id) {
    if (!p.json.is_object() || !p.json.value("nombre", Json()).is_string()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    Json documento = c.recursos.documento(kCatalogosDeLaDemo).value_or(Json::object());
    Json& lista = catalogosDeLaDemo(documento);
    Json catalogo = Json::object();
    // A change starts from the stored catalogue, so keys the body leaves out survive; this differs
    // from the offers, which are rebuilt from the body.
    if (id) {
        const auto guardado = catalogoDeLaDemo(lista, *id);
        if (guardado == lista.end()) {
            return respuestaDeError(404, "Ese catálogo ya no existe.");
        }
        catalogo = *guardado;
    } else {
        const std::string nuevo = p.json.value("_id", Json()).is_string()
                                      ? p.json["_id"].get<std::string>()
                                      : idNuevoDeLaDemo("bl-cat-");
        // The same "_id" sent again answers with the catalogue already stored, unchanged, so
        // repeating a creation doesn't add a second one.
        if (catalogoDeLaDemo(lista, nuevo) != lista.end()) {
            return respuestaJson(200, {{"data", *catalogoDeLaDemo(lista, nuevo)}});
        }
        catalogo = {{"id", nuevo},
                    {"principal", false},
                    {"enlace", enlaceDeLaDemo(p.json["nombre"].get<std::string>())},
                    {"creadoPor", p.cuentaNombre},
                    {"cambiadoPor", nullptr}};
    }
    // "id", "principal" and "enlace" in the body are ignored: the id and the link word stay as
    // they were made, and the main mark has its own route, which keeps it to one catalogue. "_id"
    // and "_base" belong to the request and aren't stored.
    for (const auto& [clave, valor] : p.json.items()) {
        if (clave != "_id" && clave != "_base" && clave != "id" && clave != "principal" &&
            clave != "enlace") {
            catalogo[clave] = valor;
        }
    }
    // Set after the body is laid over, so on a change the account of the request wins over a
    // "cambiadoPor" that came in it.
    if (id) {
        catalogo["cambiadoPor"] = p.cuentaNombre;
    }
    catalogo["updatedAt"] = ahoraDeLaDemo();
    // A change overwrites the entry in its place, and a new catalogue goes to the front.
    if (id) {
        *catalogoDeLaDemo(lista, *id) = catalogo;
    } else {
        lista.insert(lista.begin(), catalogo);
    }
    c.recursos.guardar(kCatalogosDeLaDemo, documento);
    return respuestaJson(200, {{"data", catalogo}});
}

RespuestaDemo crearCatalogoDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    return guardarCatalogoDeLaDemo(p, c, std::nullopt);
}

RespuestaDemo cambiarCatalogoDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    return guardarCatalogoDeLaDemo(p, c, p.partes[0]);
}

RespuestaDemo principalDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("principal", Json()).is_boolean()) {
        return respuestaDeError(400, "Revisa los datos enviados.");
    }
    const bool principal = p.json["principal"].get<bool>();
    Json documento = c.recursos.documento(kCatalogosDeLaDemo).value_or(Json::object());
    Json& lista = catalogosDeLaDemo(documento);
    const auto elegido = catalogoDeLaDemo(lista, p.partes[0]);
    if (elegido == lista.end()) {
        return respuestaDeError(404, "Ese catálogo ya no existe.");
    }
    // Tested before the other marks are cleared, so a refusal leaves the present main one alone.
    // Taking the mark off is allowed whatever the prices are.
    if (principal && elegido->value("precios", Json()) == "mayorista") {
        return respuestaDeError(409, "Uno de mayorista no puede ser el principal.");
    }
    // Marking one clears the mark on the whole list first, and the chosen one is set afterwards.
    // Taking the mark off touches only the chosen one and may leave the shop with no main
    // catalogue.
    for (Json& item : lista) {
        if (principal && item.is_object()) {
            item["principal"] = false;
        }
    }
    (*elegido)["principal"] = principal;
    (*elegido)["updatedAt"] = ahoraDeLaDemo();
    const Json respuesta = {{"data", *elegido}};
    c.recursos.guardar(kCatalogosDeLaDemo, documento);
    return respuestaJson(200, respuesta);
}

RespuestaDemo borrarCatalogoDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    Json documento = c.recursos.documento(kCatalogosDeLaDemo).value_or(Json::object());
    Json& lista = catalogosDeLaDemo(documento);
    const auto borrado = catalogoDeLaDemo(lista, p.partes[0]);
    if (borrado == lista.end()) {
        return respuestaDeError(404, "Ese catálogo ya no existe.");
    }
    // Deleting the main catalogue doesn't hand its mark to another.
    lista.erase(borrado);
    c.recursos.guardar(kCatalogosDeLaDemo, documento);
    return respuestaJson(200, {{"data", {{"id", p.partes[0]}}}});
}

RespuestaDemo duplicarCatalogoDeLaDemo(const PeticionDemo& p, ContextoDemo& c) {
    Json documento = c.recursos.documento(kCatalogosDeLaDemo).value_or(Json::object());
    Json& lista = catalogosDeLaDemo(documento);
    const auto original = catalogoDeLaDemo(lista, p.partes[0]);
    if (original == lista.end()) {
        return respuestaDeError(404, "Ese catálogo ya no existe.");
    }
    // A full copy, so the settings come along and the changes below don't reach the original.
    Json copia = *original;
    // The material was made from the original and its files are named after it, so the copy starts
    // with none.
    copia.erase("paraElBot");
    copia["id"] = idNuevoDeLaDemo("bl-cat-");
    copia["nombre"] = textoDeValor(original->value("nombre", Json())) + " (copia)";
    // The copy of a main catalogue isn't main, which keeps the mark on a single entry.
    copia["principal"] = false;
    copia["enlace"] = textoDeValor(original->value("enlace", Json())) + "-copia";
    copia["creadoPor"] = p.cuentaNombre;
    copia["cambiadoPor"] = nullptr;
    copia["updatedAt"] = ahoraDeLaDemo();
    // Comes last because the insert invalidates `original`, which the lines above still read.
    lista.insert(original + 1, copia);
    c.recursos.guardar(kCatalogosDeLaDemo, documento);
    return respuestaJson(200, {{"data", copia}});
}

// The PNG files one after the other in an upload's body, each to its IEND chunk; none when a
// part is no PNG.
std::optional<std::vector<std::string>> pngsSeguidos(const std::string& cuerpo) {
    // The eight bytes that open any PNG, with the length given explicitly.
    static const std::string kFirma("\x89PNG\r\n\x1a\n", 8);
    std::vector<std::string> pngs;
    size_t i = 0;
    // Each turn takes one whole picture, from `i` to `j`. An empty body skips the loop and gives
    // an empty list, not a failure; the caller refuses that case itself.
    while (i < cuerpo.size()) {
        if (cuerpo.compare(i, kFirma.size(), kFirma) != 0) {
            return std::nullopt;
        }
        size_t j = i + kFirma.size();
        bool fin = false;
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum: 12 bytes plus the
        // data. At least 12 must remain, or the reads below would pass the end of the body.
        while (!fin && j + 12 <= cuerpo.size()) {
            const auto byte = [&](size_t k) {
                // The cast to unsigned matters: where char is signed, a byte from 0x80 up would
                // turn negative and spoil the length.
                return size_t(static_cast<unsigned char>(cuerpo[k]));
            };
            // The length comes with its highest byte first: 00 00 01 02 is 258, so the next chunk
            // starts 270 bytes further on.
            const size_t largo =
                (byte(j) << 24) | (byte(j + 1) << 16) | (byte(j + 2) << 8) | byte(j + 3);
            // Noted before the step, so `j` still moves past the IEND chunk and that chunk belongs
            // to this picture.
            fin = cuerpo.compare(j + 4, 4, "IEND") == 0;
            j += 12 + largo;
        }
        // Refuses a picture cut off before its IEND, and one whose last chunk claims more bytes
        // than the body has. One bad part discards the whole upload.
        if (!fin || j > cuerpo.size()) {
            return std::nullopt;
        }
        pngs.push_back(cuerpo.substr(i, j - i));
        i = j;
    }
    return pngs;
}

// The material goes to files served at "/archivos/tienda/bot/…" and the catalogue's map
// carries it, up to date, until another upload or its removal.
RespuestaDemo paraElBotDeLaDemo(const PeticionDemo& p, ContextoDemo& c, bool pdf) {
    if (p.parametro("huella").empty()) {
        return respuestaDeError(400, "Falta la huella del catálogo.");
    }
    // A PDF is a single file and images may be several; from here both go through the same loop.
    std::vector<std::string> archivos;
    if (pdf) {
        if (!p.cuerpo.starts_with("%PDF-")) {
            return respuestaDeError(400, "Eso no es un PDF.");
        }
        archivos.push_back(p.cuerpo);
    } else {
        std::optional<std::vector<std::string>> pngs = pngsSeguidos(p.cuerpo);
        // Three different failures share one answer: a part that is no PNG, an empty body, and
        // more than ten pictures.
        if (!pngs || pngs->empty() || pngs->size() > 10) {
            return respuestaDeError(400, "Sube de 1 a 10 imágenes PNG.");
        }
        archivos = std::move(*pngs);
    }
    // One mark for the whole upload, and a number from 1 for each file: "<id>-<mark>-1.png",
    // "<id>-<mark>-2.png". The list of addresses keeps the order in which the pictures came.
    const std::string marca = QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
    Json direcciones = Json::array();
    for (size_t i = 0; i < archivos.size(); ++i) {
        const std::string url = "/archivos/tienda/bot/" + p.partes[0] + "-" + marca + "-" +
                                std::to_string(i + 1) + (pdf ? ".pdf" : ".png");
        c.datos.guardar(url, archivos[i]);
        direcciones.push_back(url);
    }
    Json material = {{"tipo", pdf ? "pdf" : "imagenes"}, {"archivos", direcciones}};
    // How the pictures were laid out applies to images alone, so a PDF has no "como". The two
    // switches are on only for the exact text "si".
    if (!pdf) {
        material["como"] = {{"alta", p.parametro("alta") == "si"},
                            {"combos", p.parametro("combos") == "si"},
                            {"que", p.parametro("que").empty() ? "deACuatro" : p.parametro("que")}};
    }
    material["estado"] = "alDia";
    material["subido"] = c.recursos.ahora();
    material["cuantas"] = archivos.size();
    Json respuesta;
    // The new material replaces the old object whole, so nothing of a former PDF stays beside new
    // images. The catalogue is copied out inside the callback to answer with its changed state,
    // and a false result is taken as an unknown id.
    if (!c.recursos.cambiarElemento(kCatalogosDeLaDemo, p.partes[0], [&](Json& catalogo) {
            catalogo["paraElBot"] = material;
            respuesta = catalogo;
        })) {
        return respuestaDeError(404, "Ese catálogo ya no existe.");
    }
    return respuestaJson(200, {{"data", respuesta}});
}

// A catalogue's own logo or cover (`que`): the upload is kept and served under a new address;
// with no bytes (a removal) the catalogue takes the shop's again.
RespuestaDemo imagenPropiaDeLaDemo(const PeticionDemo& p, ContextoDemo& c, const char* que,
                                   bool quitar) {
    // Null is what a removal stores; an upload replaces it with the address.
    Json direccion = nullptr;
    if (!quitar) {
        if (p.cuerpo.empty()) {
            return respuestaDeError(400, "Falta la imagen.");
        }
        // Here the declared type of the request picks the extension, and anything other than PNG
        // or WebP is named ".jpg".
        const std::string extension = p.tipo == "image/png"    ? ".png"
                                      : p.tipo == "image/webp" ? ".webp"
                                                               : ".jpg";
        const std::string marca = QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
        const std::string url =
            "/archivos/tienda/catalogos/" + p.partes[0] + "-" + que + "-" + marca + extension;
        c.datos.guardar(url, p.cuerpo);
        direccion = url;
    }
    Json respuesta;
    // The same key, "logo" or "portada", holds the address or the null, so upload and removal end
    // in one write.
    if (!c.recursos.cambiarElemento(kCatalogosDeLaDemo, p.partes[0], [&](Json& catalogo) {
            catalogo[que] = direccion;
            respuesta = catalogo;
        })) {
        return respuestaDeError(404, "Ese catálogo ya no existe.");
    }
    return respuestaJson(200, {{"data", respuesta}});
}

}  // namespace

// Each row joins a method and a path to its handler, with a description between them. The "{}" of
// a path reach the handler as p.partes in order: in "productos/{}/variantes/{}" partes[0] is the
// product and partes[1] the variant. Handlers read those positions without checking that they
// exist, so a path and its handler have to change together.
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
        {"PUT", "/api/admin/productos/botones/{}",
         "puts the products behind a menu button, in the menu and in each product's buttons",
         vincularBotonDeLaDemo},
        {"PUT", "/api/admin/tienda/ajustes", "lays the storefront's settings over the saved ones",
         guardarAjustesDeLaTiendaDemo},
        {"POST", "/api/admin/tienda/logo", "keeps a PNG as the storefront's logo",
         [](const PeticionDemo& p, ContextoDemo& c) {
             // The small lambdas here and below fix the argument that tells the routes apart, so
             // logo and cover share one function each for keeping and for removing.
             return fotoDeLaTiendaDemo(p, c, "logo");
         }},
        {"DELETE", "/api/admin/tienda/logo", "removes the storefront's logo",
         [](const PeticionDemo&, ContextoDemo& c) {
             return sinFotoDeLaTiendaDemo(c, "logo");
         }},
        {"POST", "/api/admin/tienda/portada", "keeps a JPEG, PNG or WebP as the storefront's cover",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return fotoDeLaTiendaDemo(p, c, "portada");
         }},
        {"DELETE", "/api/admin/tienda/portada", "removes the storefront's cover",
         [](const PeticionDemo&, ContextoDemo& c) {
             return sinFotoDeLaTiendaDemo(c, "portada");
         }},
        {"POST", "/api/admin/tienda/descuentos", "puts a new discount first",
         nuevaOferta("descuentos")},
        {"PUT", "/api/admin/tienda/descuentos/{}", "changes a discount",
         cambioDeOferta("descuentos")},
        {"DELETE", "/api/admin/tienda/descuentos/{}", "removes a discount",
         bajaDeOferta("descuentos")},
        {"POST", "/api/admin/tienda/cupones", "puts a new coupon first", nuevaOferta("cupones")},
        {"PUT", "/api/admin/tienda/cupones/{}", "changes a coupon, keeping its uses",
         cambioDeOferta("cupones")},
        {"DELETE", "/api/admin/tienda/cupones/{}", "removes a coupon never used",
         bajaDeOferta("cupones")},
        {"POST", "/api/admin/tienda/combos", "puts a new combo first, priced from the products",
         nuevaOferta("combos")},
        {"PUT", "/api/admin/tienda/combos/{}", "changes a combo", cambioDeOferta("combos")},
        {"DELETE", "/api/admin/tienda/combos/{}", "removes a combo", bajaDeOferta("combos")},
        {"GET", "/api/admin/tienda/clientes", "the customer book, or those a search finds",
         leerClientesDeLaDemo},
        {"POST", "/api/admin/tienda/clientes", "puts a new customer first, known by the number",
         nuevoClienteDeLaDemo},
        {"GET", "/api/admin/tienda/clientes/{}", "a customer's card", fichaDeClienteDeLaDemo},
        {"PUT", "/api/admin/tienda/clientes/{}", "changes a customer's data, never the number",
         editarClienteDeLaDemo},
        {"POST", "/api/admin/tienda/clientes/{}/socia",
         "makes the customer a partner or not, or gives a new link", sociaDeLaDemo},
        {"POST", "/api/admin/tienda/catalogos",
         "puts a new catalogue first, with its link word, not the main one", crearCatalogoDeLaDemo},
        {"PUT", "/api/admin/tienda/catalogos/{}", "saves a catalogue's settings",
         cambiarCatalogoDeLaDemo},
        {"DELETE", "/api/admin/tienda/catalogos/{}", "deletes a catalogue", borrarCatalogoDeLaDemo},
        {"POST", "/api/admin/tienda/catalogos/{}/principal",
         "makes a catalogue the only main one, or not; never a wholesale one", principalDeLaDemo},
        {"POST", "/api/admin/tienda/catalogos/{}/duplicar",
         "puts a copy under the catalogue, without its assistant material",
         duplicarCatalogoDeLaDemo},
        {"POST", "/api/admin/tienda/catalogos/{}/bot/pdf",
         "keeps the PDF as the catalogue's material for the assistant",
         [](const PeticionDemo& p, ContextoDemo& c) {
             // The flag is true for the PDF route and false for the images; it decides the check
             // on the body, the extension and whether "como" is stored.
             return paraElBotDeLaDemo(p, c, true);
         }},
        {"POST", "/api/admin/tienda/catalogos/{}/logo", "keeps the catalogue's own logo",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return imagenPropiaDeLaDemo(p, c, "logo", false);
         }},
        {"DELETE", "/api/admin/tienda/catalogos/{}/logo", "gives the catalogue the shop's logo",
         [](const PeticionDemo& p, ContextoDemo& c) {
             // With the removal flag the body isn't read, so the request needs no content.
             return imagenPropiaDeLaDemo(p, c, "logo", true);
         }},
        {"POST", "/api/admin/tienda/catalogos/{}/portada", "keeps the catalogue's own cover",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return imagenPropiaDeLaDemo(p, c, "portada", false);
         }},
        {"DELETE", "/api/admin/tienda/catalogos/{}/portada", "gives the catalogue the shop's cover",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return imagenPropiaDeLaDemo(p, c, "portada", true);
         }},
        {"POST", "/api/admin/tienda/catalogos/{}/bot/imagenes",
         "keeps the images as the catalogue's material for the assistant",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return paraElBotDeLaDemo(p, c, false);
         }},
    };
}
