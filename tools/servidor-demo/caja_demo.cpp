/*
 * Answers the sale request of a demo shop register by rewriting one stored JSON document. A
 * request passes the route check in atender, then vender parses the sale, takes the lock, loads
 * the register, and prices and discounts each line on an in-memory copy. The copy is stored once
 * at the end, so a refused line leaves the stored register as it was. Money is added up in whole
 * cents and turned back into dollars only for the JSON.
 */
#include "caja_demo.h"

#include "datos_demo.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using Json = nlohmann::ordered_json;

// Dollars as whole cents, halves away from zero.
std::int64_t centavosDeCaja(const Json& valor) {
    // Rounding matters because 19.99 * 100.0 is slightly under 1999 in binary and a plain cast
    // would give 1998. Anything that is not a number counts as 0 cents.
    return valor.is_number() ? std::llround(valor.get<double>() * 100.0) : 0;
}

double dolaresDeCaja(std::int64_t centavos) {
    return static_cast<double>(centavos) / 100.0;
}

Json* buscarPorId(Json& lista, const std::string& id) {
    if (!lista.is_array()) {
        return nullptr;
    }
    // The pointer returned aims into the list itself, so the caller can change the entry in place;
    // it holds only while the list is not resized.
    for (Json& x : lista) {
        if (x.is_object() && x.value("id", "") == id) {
            return &x;
        }
    }
    return nullptr;
}

// The field key carries the zero-based position, so a fault in the second line is reported under
// "lineas.1".
RespuestaDemo errorDeLinea(std::size_t i, const std::string& mensaje) {
    return respuestaJson(
        422, {{"message", mensaje}, {"errors", {{"lineas." + std::to_string(i), {mensaje}}}}});
}

}  // namespace

std::optional<RespuestaDemo> CajaDemo::atender(const std::string& metodo, const std::string& ruta,
                                               const std::string& cuerpo) {
    if (metodo == "POST" && ruta == kRutaDeVentas) {
        return vender(cuerpo);
    }
    return std::nullopt;
}

RespuestaDemo CajaDemo::vender(const std::string& cuerpo) {
    // With exceptions turned off, a malformed body parses to a discarded value, which is not an
    // object and so gets the 400 below.
    const Json venta = Json::parse(cuerpo, nullptr, false);
    if (!venta.is_object() || !venta.contains("lineas") || !venta["lineas"].is_array() ||
        venta["lineas"].empty()) {
        return respuestaDeError(400, "La venta no tiene productos.");
    }
    // Held until the answer is built: two sales at once would otherwise read the same stock and
    // the later save would undo the earlier one. It also guards numero_.
    const std::lock_guard lock(mutex_);
    const std::optional<std::string> leida = datos_.leer(kRutaDeCaja);
    Json caja = leida ? Json::parse(*leida, nullptr, false) : Json();
    // The object test comes first because indexing by key throws on values such as arrays; a
    // missing "data" becomes null here and fails the second test.
    if (!caja.is_object() || !caja["data"].is_object()) {
        return respuestaDeError(404, "La tienda no tiene caja.");
    }
    Json& data = caja["data"];
    const bool conSocia = venta.contains("socia") && venta["socia"].is_string();
    Json lineas = Json::array();
    std::int64_t subtotal = 0;
    for (std::size_t i = 0; i < venta["lineas"].size(); ++i) {
        const Json& pedida = venta["lineas"][i];
        const std::string productoId = pedida.value("productoId", "");
        const std::int64_t cantidad =
            pedida.contains("cantidad") && pedida["cantidad"].is_number_integer()
                ? pedida["cantidad"].get<std::int64_t>()
                : 0;
        // A register without a "productos" list finds nothing, so the line is refused like one
        // with an unknown product.
        Json* producto = buscarPorId(data["productos"], productoId);
        if (!producto || cantidad < 1) {
            return errorDeLinea(i, "Ese producto ya no está en la tienda.");
        }
        Json* variante = nullptr;
        if (pedida.contains("varianteId") && pedida["varianteId"].is_string()) {
            variante =
                buscarPorId((*producto)["variantes"], pedida["varianteId"].get<std::string>());
            if (!variante) {
                return errorDeLinea(i, "Esa variante ya no está en la tienda.");
            }
        }
        // Stock is counted on the variant when one is chosen, but whether it is counted at all is
        // the product's setting.
        Json& conStock = variante ? *variante : *producto;
        if (producto->value("controlaStock", false)) {
            const std::int64_t hay = conStock.value("stock", std::int64_t{0});
            if (hay < cantidad) {
                return errorDeLinea(
                    i, "No alcanza el stock de " + producto->value("nombre", std::string()) + ".");
            }
            // Lowering the copy at once lets later lines of the same sale see it: with 5 in stock,
            // two lines of 3 leave 2 after the first, and the second is refused.
            conStock["stock"] = hay - cantidad;
        }
        const Json& precios = variante ? *variante : *producto;
        // The partner price applies only if this product or variant has a numeric one; otherwise
        // the line falls back to the ordinary price.
        const std::int64_t precio =
            conSocia && precios.contains("precioSocia") && precios["precioSocia"].is_number()
                ? centavosDeCaja(precios["precioSocia"])
                : centavosDeCaja(precios.value("precio", Json(0)));
        subtotal += precio * cantidad;
        // Name and unit price are copied into the sale, so it doesn't depend on the product's
        // later state.
        lineas.push_back({{"productoId", productoId},
                          {"varianteId", variante ? Json(variante->value("id", "")) : Json()},
                          {"nombre", producto->value("nombre", "")},
                          {"variante", variante ? Json(variante->value("nombre", "")) : Json()},
                          {"cantidad", cantidad},
                          {"precio", dolaresDeCaja(precio)}});
    }
    std::int64_t descuento = 0;
    if (venta.contains("descuentoManual") && venta["descuentoManual"].is_object()) {
        const Json& d = venta["descuentoManual"];
        const double valor = d.value("valor", 0.0);
        // A percentage is taken from the cents: 10 on 1999 gives 199.9, rounded to 200. Any other
        // kind is an amount in dollars, so 2.5 gives 250.
        descuento = d.value("tipo", "") == "porcentaje" ? std::llround(subtotal * valor / 100.0)
                                                        : std::llround(valor * 100.0);
        // Keeps the total between zero and the subtotal, whatever discount was sent.
        descuento = std::clamp<std::int64_t>(descuento, 0, subtotal);
    }
    const std::int64_t total = subtotal - descuento;
    const std::string forma = venta.value("formaPago", "efectivo");
    // The number is taken only here, after every line has passed, so a refused sale uses none up.
    Json hecha = {{"id", venta.value("id", "")},
                  {"numero", ++numero_},
                  {"estado", "entregado"},
                  {"total", dolaresDeCaja(total)},
                  {"subtotal", dolaresDeCaja(subtotal)},
                  {"descuento", dolaresDeCaja(descuento)},
                  {"formaPago", forma},
                  {"recibido", venta.contains("recibido") ? venta["recibido"] : Json()},
                  {"vuelto", Json()},
                  {"cliente", venta.contains("cliente") ? venta["cliente"] : Json()},
                  {"telefono", venta.contains("telefono") ? venta["telefono"] : Json()},
                  {"whatsapp", Json()},
                  {"fecha", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()},
                  {"vendedor", "Luna"},
                  {"lineas", lineas}};
    // Subtracting in cents keeps the change exact: 20 received for 12.35 is 2000 - 1235 = 765,
    // written as 7.65.
    if (forma == "efectivo" && venta.contains("recibido") && venta["recibido"].is_number()) {
        hecha["vuelto"] = dolaresDeCaja(centavosDeCaja(venta["recibido"]) - total);
    }
    if (venta.contains("telefono") && venta["telefono"].is_string()) {
        std::string digitos;
        for (const char c : venta["telefono"].get<std::string>()) {
            if (c >= '0' && c <= '9') {
                digitos += c;
            }
        }
        // A ten-digit number with a leading 0 swaps that 0 for the prefix 593, so "0990000000"
        // becomes "593990000000". Other lengths keep their digits as they are.
        if (digitos.size() == 10 && digitos[0] == '0') {
            digitos = "593" + digitos.substr(1);
        }
        if (!digitos.empty()) {
            hecha["whatsapp"] = digitos;
        }
    }
    Json& hoy = data["hoy"];
    if (!hoy.is_object()) {
        hoy = Json::object();
    }
    // The list is rebuilt with the new sale in front, followed by the earlier ones in their order.
    Json ventas = Json::array({hecha});
    if (hoy.contains("ventas") && hoy["ventas"].is_array()) {
        for (const Json& v : hoy["ventas"]) {
            ventas.push_back(v);
        }
    }
    hoy["ventas"] = std::move(ventas);
    datos_.guardar(kRutaDeCaja, caja.dump());
    return respuestaJson(200, {{"data", hecha}});
}
