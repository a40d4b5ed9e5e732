/*
 * Builds a web-shop order and its lines from JSON, giving each missing member a fallback so that
 * an incomplete order can still be read.
 */
#include "domain/entities/pedido_tienda.h"

#include "core/utils/lectores.h"

LineaPedidoTienda LineaPedidoTienda::fromJson(const Json& json) {
    return {comoTexto(json, "nombre"), comoTextoOpcional(json, "variante"),
            numeroTruncado(miembro(json, "cantidad"), 0), ::numero(json, "precio", 0)};
}

PedidoTienda PedidoTienda::fromJson(const Json& json) {
    PedidoTienda p;
    p.id = comoTexto(json, "id");
    p.numero = numeroTruncado(miembro(json, "numero"), 0);
    // This fallback repeats the default declared in the struct, as does the one for entrega;
    // change both together.
    p.estado = comoTexto(json, "estado", QStringLiteral("nuevo"));
    p.cliente = comoTexto(json, "cliente");
    p.telefono = comoTextoOpcional(json, "telefono");
    p.whatsapp = comoTextoOpcional(json, "whatsapp");
    p.entrega = comoTexto(json, "entrega", QStringLiteral("retiro"));
    p.direccion = comoTextoOpcional(json, "direccion");
    p.observacion = comoTextoOpcional(json, "observacion");
    p.motivo = comoTextoOpcional(json, "motivo");
    for (const Json& e : lista(json, "lineas")) {
        if (e.is_object()) {
            p.lineas.push_back(LineaPedidoTienda::fromJson(e));
        }
    }
    // The :: is needed: inside this class a plain `numero` names the order number, which hides the
    // reading function.
    p.total = ::numero(json, "total", 0);
    // Without a readable date, two readings of the same order give different times.
    p.fecha = fechaLeida(miembro(json, "fecha")).value_or(QDateTime::currentDateTime());
    p.cupon = comoTextoOpcional(json, "cupon");
    p.descuento = ::numero(json, "descuento", 0);
    p.envioGratis = booleano(json, "envioGratis", false);
    p.combos = ComboAplicado::listaDe(json, "combos");
    return p;
}
