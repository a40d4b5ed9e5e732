/*
 * Reads cash register sales and their lines from JSON and writes them back in the same shape. A
 * sale delegates its lines and combos to their own types in both directions. Absent optional
 * values are written as explicit nulls, which the readers take as absent again, so a key added to
 * one direction normally needs its counterpart in the other.
 */
#include "domain/entities/venta_caja.h"

#include "core/utils/lectores.h"

namespace {

// Tells a missing amount from a real 0: null or a text gives nullopt, while 0 gives 0.
std::optional<double> numeroOpcional(const Json& json, std::string_view clave) {
    const Json& v = miembro(json, clave);
    return v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
}

}  // namespace

LineaVentaCaja LineaVentaCaja::fromJson(const Json& json) {
    // The values are matched by position, so they must keep the order of the struct's members.
    // precioBase comes last and is left out, which leaves it empty. A line without a numeric
    // quantity counts as one unit.
    return {comoTexto(json, "productoId"),
            comoTextoOpcional(json, "varianteId"),
            comoTexto(json, "nombre"),
            comoTextoOpcional(json, "variante"),
            numeroTruncado(miembro(json, "cantidad"), 1),
            ::numero(json, "precio", 0)};
}

Json LineaVentaCaja::toJson() const {
    Json j = Json::object();
    j["productoId"] = utf8(productoId);
    j["varianteId"] = aJson(varianteId);
    j["nombre"] = utf8(nombre);
    j["variante"] = aJson(variante);
    j["cantidad"] = cantidad;
    j["precio"] = precio;
    return j;
}

VentaCaja VentaCaja::fromJson(const Json& json) {
    VentaCaja v;
    v.id = comoTexto(json, "id");
    v.numero = numeroTruncado(miembro(json, "numero"), 0);
    v.estado = comoTexto(json, "estado", QStringLiteral("entregado"));
    // The `::` is needed because the member `numero` hides the free function of that name inside
    // this class.
    v.total = ::numero(json, "total", 0);
    // Must come after total is read, since it falls back on it: a total of 12.50 without a
    // subtotal gives 12.50 for both. A subtotal sent as 0 stays 0.
    v.subtotal = numeroOpcional(json, "subtotal").value_or(v.total);
    v.descuento = ::numero(json, "descuento", 0);
    v.combos = ComboAplicado::listaDe(json, "combos");
    v.descuentoCombos = ::numero(json, "descuentoCombos", 0);
    v.formaPago = comoTexto(json, "formaPago", QStringLiteral("efectivo"));
    v.recibido = numeroOpcional(json, "recibido");
    v.vuelto = numeroOpcional(json, "vuelto");
    v.cliente = comoTextoOpcional(json, "cliente");
    v.telefono = comoTextoOpcional(json, "telefono");
    v.whatsapp = comoTextoOpcional(json, "whatsapp");
    for (const Json& e : lista(json, "lineas")) {
        if (e.is_object()) {
            v.lineas.push_back(LineaVentaCaja::fromJson(e));
        }
    }
    // The fallback reads the clock, so reading the same JSON twice without a usable "fecha" gives
    // two different times.
    v.fecha = fechaLeida(miembro(json, "fecha")).value_or(QDateTime::currentDateTime());
    v.sinConexion = booleano(json, "sinConexion", false);
    v.cupon = comoTextoOpcional(json, "cupon");
    v.descuentoNota = comoTextoOpcional(json, "descuentoNota");
    v.stockPorRevisar = comoTextoOpcional(json, "stockPorRevisar");
    v.motivo = comoTextoOpcional(json, "motivo");
    v.vendedor = comoTextoOpcional(json, "vendedor");
    v.pendiente = booleano(json, "pendiente", false);
    return v;
}

Json VentaCaja::toJson() const {
    Json j = Json::object();
    j["id"] = utf8(id);
    j["numero"] = numero;
    j["estado"] = utf8(estado);
    j["total"] = total;
    j["subtotal"] = subtotal;
    j["descuento"] = descuento;
    Json listaDeCombos = Json::array();
    for (const ComboAplicado& c : combos) {
        listaDeCombos.push_back(c.toJson());
    }
    j["combos"] = std::move(listaDeCombos);
    j["descuentoCombos"] = descuentoCombos;
    j["formaPago"] = utf8(formaPago);
    // Both branches are wrapped in Json because the conditional operator needs one common type for
    // the number and the null.
    j["recibido"] = recibido ? Json(*recibido) : Json(nullptr);
    j["vuelto"] = vuelto ? Json(*vuelto) : Json(nullptr);
    j["cliente"] = aJson(cliente);
    j["telefono"] = aJson(telefono);
    j["whatsapp"] = aJson(whatsapp);
    Json listaDeLineas = Json::array();
    for (const LineaVentaCaja& l : lineas) {
        listaDeLineas.push_back(l.toJson());
    }
    j["lineas"] = std::move(listaDeLineas);
    // Converting to UTC first puts a "Z" in the text, so the instant does not depend on the time
    // zone of whoever reads it. A local 10:00 at UTC-5 is written as 15:00:00.000Z.
    j["fecha"] = utf8(fecha.toUTC().toString(Qt::ISODateWithMs));
    j["sinConexion"] = sinConexion;
    j["cupon"] = aJson(cupon);
    j["descuentoNota"] = aJson(descuentoNota);
    j["stockPorRevisar"] = aJson(stockPorRevisar);
    j["vendedor"] = aJson(vendedor);
    j["pendiente"] = pendiente;
    return j;
}
