/*
 * Answers the panel's direct-sales writes in the demo server. accionesDeVentaDirecta pairs a
 * method and route with a handler; the handlers that change an order load a copy of its document
 * through c.recursos, check the request against it, edit the copy and store it last, so a refused
 * request leaves the stored data as it was. An order lives twice, as its own document and as a
 * shorter row of the list, and the two must be written together. Proof bytes are kept apart in
 * c.datos, and the order holds only their ids. Saves and uploads raise the order's version, which
 * the next save must quote.
 */
#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QUuid>

#include <cmath>

// The direct-sales orders: a new order takes the catalogue's prices, a save moves it and keeps
// its payment fixed once confirmed, a proof is kept and served back, and the brand template
// loads once. A named namespace of its own: the demo's files are compiled together.
namespace acciones_venta_directa {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kPedidos = "/api/admin/venta-directa/pedidos";
constexpr const char* kCatalogo = "/api/admin/venta-directa/pedidos/catalogo";
constexpr const char* kPlantillaCargada = "/api/admin/venta-directa/plantillas/cargada";

// The route of an order doubles as its storage key: da-v-2 is kept under
// /api/admin/venta-directa/pedidos/da-v-2, and the keys of its proofs are built on the same path.
std::string rutaDelPedido(const std::string& id) {
    return std::string(kPedidos) + "/" + id;
}

// Gives empty text for a missing key or a value that is not an object, so callers can compare
// fields without checking first.
std::string textoEn(const Json& objeto, const char* clave) {
    if (!objeto.is_object() || !objeto.contains(clave)) {
        return {};
    }
    return textoDeValor(objeto[clave]);
}

// The order's document ({"data": {...}}), from its own file or from what was written.
std::optional<Json> pedidoGuardado(ContextoDemo& c, const std::string& id) {
    std::optional<Json> documento = c.recursos.documento(rutaDelPedido(id));
    // The non-const operator[] adds a null "data" to this local copy when the key is missing, so
    // such a document also ends as nullopt. Callers get a copy too: their edits last only once
    // guardarPedido runs.
    if (!documento || !documento->is_object() || !(*documento)["data"].is_object()) {
        return std::nullopt;
    }
    return (*documento)["data"];
}

// The order and its row of the list, both stored.
void guardarPedido(ContextoDemo& c, const Json& pedido) {
    const std::string id = textoEn(pedido, "id");
    c.recursos.guardar(rutaDelPedido(id), Json{{"data", pedido}});
    // Only these five keys are copied, so the row keeps its solicitudId and a repeated request is
    // still recognised after later saves. The order must hold all five, because operator[] on a
    // const Json does not create a missing key.
    c.recursos.cambiarElemento(kPedidos, id, [&](Json& fila) {
        for (const char* clave : {"nombre", "estado", "ciudad", "subtotal_cents", "envio_cents"}) {
            fila[clave] = pedido[clave];
        }
    });
}

// The nested braces build a JSON object, since each inner pair starts with a string. Callers
// append the entry to "historial" themselves, so the newest is at the back.
Json entradaDeHistorial(ContextoDemo& c, const PeticionDemo& p, const std::string& accion,
                        const Json& detalle) {
    return {{"created_at", c.recursos.ahora()},
            {"responsable", p.cuentaNombre},
            {"accion", accion},
            {"detalle", detalle}};
}

RespuestaDemo crearPedido(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json["lineas"].is_array() || p.json["lineas"].empty()) {
        return respuestaDeError(400, "Añade al menos un producto al pedido.");
    }
    std::optional<Json> lista = c.recursos.documento(kPedidos);
    if (!lista || !(*lista)["data"].is_array()) {
        return respuestaDeError(404, "No hay pedidos en este negocio.");
    }
    // The same request again is the order it made.
    const std::string solicitud = textoEn(p.json, "solicitudId");
    // The solicitudId is stored in the list row and not in the order's document, so the search
    // runs over the list and answers with the row. An empty solicitudId matches nothing, and each
    // such request makes a new order.
    for (const Json& fila : (*lista)["data"]) {
        if (!solicitud.empty() && textoEn(fila, "solicitudId") == solicitud) {
            return respuestaJson(200, {{"data", fila}});
        }
    }
    // Without a catalogue this becomes null, which iterates as empty, so every line is then
    // refused with 400.
    const Json catalogo = c.recursos.documento(kCatalogo).value_or(Json::object())["data"];
    Json lineas = Json::array();
    long long subtotal = 0;
    for (const Json& linea : p.json["lineas"]) {
        const std::string producto = textoEn(linea, "productoId");
        const long long cantidad = linea.value("cantidad", 0LL);
        const Json* hallado = nullptr;
        for (const Json& item : catalogo) {
            if (textoEn(item, "id") == producto) {
                hallado = &item;
            }
        }
        // A missing cantidad reads as 0 and is refused here. One bad line refuses the whole order,
        // and nothing has been stored by this point.
        if (!hallado || cantidad < 1 || cantidad > 999) {
            return respuestaDeError(400, "Uno de los productos ya no está disponible.");
        }
        // The price comes from the catalogue, never from the request. Rounding matters because
        // 19.99 * 100 is slightly below 1999 as a double, and a plain cast would give 1998. From
        // here on the sums are whole cents: 890 * 2 adds 1780.
        const long long precio = std::llround(hallado->value("precio", 0.0) * 100);
        subtotal += precio * cantidad;
        // Name and price are copied into the order, so a later change in the catalogue does not
        // alter it.
        lineas.push_back(
            {{"nombre", (*hallado)["nombre"]}, {"cantidad", cantidad}, {"precioCents", precio}});
    }
    const std::string id =
        "da-v-" + QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
    // Counted before the new row goes in: with three orders in the list the next is VD-112.
    const std::string numero = "VD-" + std::to_string(109 + (*lista)["data"].size());
    Json pedido = {{"id", id},
                   {"numero", numero},
                   {"nombre", p.json.value("nombre", "")},
                   {"ciudad", p.json.value("ciudad", "")},
                   {"direccion", p.json.value("direccion", "")},
                   {"estado", "pendiente"},
                   {"subtotal_cents", subtotal},
                   {"envio_cents", nullptr},
                   {"lineas", lineas},
                   {"comprobantes", Json::array()},
                   {"historial", Json::array()},
                   {"version", 1},
                   {"conversation_id", nullptr},
                   {"pago_confirmado_at", nullptr},
                   {"metodo_pago", ""},
                   {"referencia_pago", ""},
                   {"transportista", ""},
                   {"guia", ""},
                   {"seguimiento_url", ""},
                   {"nota", ""}};
    pedido["historial"].push_back(
        entradaDeHistorial(c, p, "pedido_creado", {{"estado", "pendiente"}}));
    // The row repeats the order's values under the same key names, which guardarPedido relies on
    // when it refreshes them. envio_cents stays null until a save sets it.
    Json fila = {{"id", id},
                 {"numero", numero},
                 {"nombre", pedido["nombre"]},
                 {"estado", "pendiente"},
                 {"ciudad", pedido["ciudad"]},
                 {"subtotal_cents", subtotal},
                 {"envio_cents", nullptr},
                 {"solicitudId", solicitud}};
    (*lista)["data"].insert((*lista)["data"].begin(), fila);
    // guardarPedido changes a row that already exists, so a new order stores the list with its row
    // and then its own document here.
    c.recursos.guardar(kPedidos, *lista);
    c.recursos.guardar(rutaDelPedido(id), Json{{"data", pedido}});
    return respuestaJson(200, {{"data", pedido}});
}

RespuestaDemo guardarCambios(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> pedido = pedidoGuardado(c, p.partes[0]);
    if (!pedido) {
        return respuestaDeError(404, "Ese pedido no existe.");
    }
    // The body must quote the version it was based on. If two people read version 3 and one saves,
    // the order moves to 4 and the other's save gets 409 instead of overwriting it.
    if (!p.json.is_object() || textoEn(p.json, "version") != textoEn(*pedido, "version")) {
        return respuestaDeError(409,
                                "Otra persona cambió este pedido. Actualízalo y vuelve a "
                                "intentarlo.");
    }
    // Read before "estado" is overwritten below, as both the closed-state check and the history
    // line need the old value.
    const std::string antes = textoEn(*pedido, "estado");
    const std::string despues = textoEn(p.json, "estado");
    // The test is on the stored state, so a save may move an order to cancelado or entregado, but
    // no save is accepted after that.
    if (antes == "cancelado" || antes == "entregado" || antes == "borrador") {
        return respuestaDeError(409, "Este pedido ya no se puede cambiar.");
    }
    // Once the payment is confirmed the amount and its data stay.
    if ((*pedido)["pago_confirmado_at"].is_null()) {
        (*pedido)["envio_cents"] = p.json["envioCents"];
        (*pedido)["metodo_pago"] = p.json.value("metodoPago", "");
        (*pedido)["referencia_pago"] = p.json.value("referenciaPago", "");
    }
    (*pedido)["transportista"] = p.json.value("transportista", "");
    (*pedido)["guia"] = p.json.value("guia", "");
    (*pedido)["seguimiento_url"] = p.json.value("seguimientoUrl", "");
    (*pedido)["nota"] = p.json.value("nota", "");
    (*pedido)["estado"] = despues;
    // This must come after the payment block above: the save that first sets pagado still writes
    // its own envioCents and payment data, and only later saves find the date set and skip them.
    // The date is stamped once and kept through later state changes.
    if (despues == "pagado" && (*pedido)["pago_confirmado_at"].is_null()) {
        (*pedido)["pago_confirmado_at"] = c.recursos.ahora();
    }
    const long long version = std::atoll(textoEn(*pedido, "version").c_str());
    (*pedido)["version"] = version + 1;
    // A save that leaves the state as it was is logged as datos_guardados with an empty detail.
    const bool cambio = antes != despues;
    (*pedido)["historial"].push_back(
        entradaDeHistorial(c, p, cambio ? "estado_cambiado" : "datos_guardados",
                           cambio ? Json{{"estado", despues}} : Json::object()));
    guardarPedido(c, *pedido);
    return respuestaJson(200, {{"data", *pedido}});
}

RespuestaDemo subirComprobante(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> pedido = pedidoGuardado(c, p.partes[0]);
    if (!pedido) {
        return respuestaDeError(404, "Ese pedido no existe.");
    }
    // rfind with position 0 can match only at the start, so this asks whether the type begins with
    // "image/".
    if (p.cuerpo.empty() || p.tipo.rfind("image/", 0) != 0) {
        return respuestaDeError(400, "Adjunta una foto JPG, PNG o WEBP.");
    }
    if ((*pedido)["comprobantes"].size() >= 5) {
        return respuestaDeError(409, "Este pedido ya tiene cinco comprobantes.");
    }
    const std::string archivo =
        "f-" + QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
    // The bytes are stored before the order names them, so a listed id already has its file. The
    // key must match the one leerComprobante builds. The type is not kept, and the version rises
    // below, so a panel that read the order earlier must read it again before saving.
    c.datos.guardar(rutaDelPedido(p.partes[0]) + "/comprobantes/" + archivo, p.cuerpo);
    (*pedido)["comprobantes"].push_back({{"id", archivo}});
    (*pedido)["historial"].push_back(
        entradaDeHistorial(c, p, "comprobante_adjuntado", Json::object()));
    (*pedido)["version"] = std::atoll(textoEn(*pedido, "version").c_str()) + 1;
    guardarPedido(c, *pedido);
    return respuestaJson(200, {{"data", {{"id", archivo}}}});
}

RespuestaDemo leerComprobante(const PeticionDemo& p, ContextoDemo& c) {
    const std::string ruta = rutaDelPedido(p.partes[0]) + "/comprobantes/" + p.partes[1];
    // Uploads are looked up first and go out as application/octet-stream, because no type was
    // stored with them; sample files bring their own.
    if (std::optional<std::string> subido = c.datos.leer(ruta)) {
        return {200, std::move(*subido), "application/octet-stream"};
    }
    if (std::optional<DatosDemo::ArchivoTipado> deMuestra = c.datos.leerTipado(ruta)) {
        return {200, std::move(deMuestra->bytes), std::move(deMuestra->tipo)};
    }
    return respuestaDeError(404, "Ese comprobante no existe.");
}

// The stored marker alone decides the answer: the counts are constants, and no products or
// questions are written here. The name in the route is not read, so one marker serves them all.
RespuestaDemo cargarPlantilla(const PeticionDemo&, ContextoDemo& c) {
    if (c.recursos.documento(kPlantillaCargada)) {
        return respuestaJson(200,
                             {{"data", {{"opciones", 0}, {"productos", 0}, {"preguntas", 0}}}});
    }
    c.recursos.guardar(kPlantillaCargada, Json{{"data", {{"cargada", true}}}});
    return respuestaJson(200, {{"data", {{"opciones", 4}, {"productos", 16}, {"preguntas", 7}}}});
}

}  // namespace
}  // namespace acciones_venta_directa

// The {} parts of a route reach the handler in p.partes in order: for a proof, partes[0] is the
// order and partes[1] the file. A changed route needs its handler's indexes changed too.
std::vector<FilaDeAccion> accionesDeVentaDirecta() {
    using namespace acciones_venta_directa;
    return {
        {"POST", "/api/admin/venta-directa/pedidos",
         "a new order: the catalogue's prices, state pendiente, first in the list; the same "
         "solicitudId again answers the order it made",
         crearPedido},
        {"PUT", "/api/admin/venta-directa/pedidos/{}",
         "a save at the version read: the fields, the state, the fixed payment, the next version "
         "and a history line; the list row follows",
         guardarCambios},
        {"POST", "/api/admin/venta-directa/pedidos/{}/comprobantes",
         "a proof photo as the whole body, kept and listed in the order (five at most)",
         subirComprobante},
        {"GET", "/api/admin/venta-directa/pedidos/{}/comprobantes/{}",
         "a proof's bytes: the one uploaded, else the sample file", leerComprobante},
        {"POST", "/api/admin/venta-directa/plantillas/{}",
         "the brand template: 16 products, 4 buttons and 7 questions the first time, none after",
         cargarPlantilla},
    };
}
