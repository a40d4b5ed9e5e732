/*
 * Till sales and shop orders are read from JSON, first from an empty object to pin the defaults,
 * then from a record full of mistyped values. Wrong types fall back field by field, and list
 * entries that are no objects are dropped.
 */
#include "domain/entities/pedido_tienda.h"
#include "domain/entities/venta_caja.h"

#include <gtest/gtest.h>

namespace {

TEST(VentaCaja, LeeConSusValoresPorDefecto) {
    // Taken before reading, because a sale without a date gets the current time; the exact value
    // is unknown, but it cannot be earlier than this.
    const QDateTime antes = QDateTime::currentDateTime();
    const VentaCaja vacia = VentaCaja::fromJson(Json::object());
    EXPECT_EQ(vacia.id, QString());
    EXPECT_EQ(vacia.numero, 0);
    EXPECT_EQ(vacia.estado, "entregado");
    EXPECT_FALSE(vacia.anulada());
    EXPECT_EQ(vacia.formaPago, "efectivo");
    EXPECT_FALSE(vacia.recibido || vacia.vuelto || vacia.cliente || vacia.cupon);
    EXPECT_FALSE(vacia.sinConexion || vacia.pendiente);
    EXPECT_GE(vacia.fecha, antes);

    const VentaCaja v = VentaCaja::fromJson(Json::parse(R"({
        "id": 12, "numero": 7.9, "estado": "cancelado", "total": 9, "descuento": "1",
        "formaPago": null, "recibido": 0, "vuelto": "0", "cliente": 5, "sinConexion": "true",
        "pendiente": true, "fecha": "2025-03-05T14:07:00Z",
        "combos": [{"nombre": "Dúo"}, 3, {"nombre": "Trío", "veces": 3, "ahorro": 1.5}],
        "lineas": [{"productoId": "p1", "nombre": "Pan", "precio": "2"}, null]
    })"));
    EXPECT_EQ(v.id, "12");
    // Decimals are cut, so 7.9 gives 7.
    EXPECT_EQ(v.numero, 7);
    EXPECT_TRUE(v.anulada());
    EXPECT_EQ(v.subtotal, 9);  // the total stands in
    EXPECT_EQ(v.descuento, 0);
    EXPECT_EQ(v.formaPago, "efectivo");
    // A numeric 0 is an amount and differs from empty, while the text "0" in vuelto is no number
    // and leaves it empty.
    EXPECT_EQ(v.recibido, 0.0);
    EXPECT_FALSE(v.vuelto);
    EXPECT_EQ(v.cliente, "5");
    EXPECT_FALSE(v.sinConexion);
    EXPECT_TRUE(v.pendiente);
    EXPECT_EQ(v.fecha.toUTC(), QDateTime(QDate(2025, 3, 5), QTime(14, 7), Qt::UTC));
    // The stray 3 is dropped and the order kept, so the second pack moves up to index 1.
    ASSERT_EQ(v.combos.size(), 2u);
    EXPECT_EQ(v.combos[0].veces, 1);
    EXPECT_EQ(v.combos[1].ahorro, 1.5);
    ASSERT_EQ(v.lineas.size(), 1u);
    // A line without a quantity counts as one unit, but a price sent as text falls to 0.
    EXPECT_EQ(v.lineas[0].cantidad, 1);
    EXPECT_EQ(v.lineas[0].precio, 0);
    EXPECT_FALSE(v.lineas[0].varianteId);
}

TEST(PedidoTienda, LeeConSusValoresPorDefecto) {
    const PedidoTienda vacio = PedidoTienda::fromJson(Json::object());
    EXPECT_EQ(vacio.estado, "nuevo");
    EXPECT_EQ(vacio.entrega, "retiro");
    EXPECT_FALSE(vacio.envioGratis);
    EXPECT_TRUE(vacio.lineas.empty() && vacio.combos.empty());

    const PedidoTienda p = PedidoTienda::fromJson(Json::parse(R"({
        "numero": "42", "cliente": null, "envioGratis": 1, "direccion": "Av. Sol",
        "lineas": [{"nombre": "Taza", "cantidad": 2.9, "precio": "12.50", "variante": null}]
    })"));
    // The text "42" is not read as a number, even though it looks like one.
    EXPECT_EQ(p.numero, 0);
    EXPECT_EQ(p.cliente, QString());
    // The flag needs a JSON true; 1 is not enough.
    EXPECT_FALSE(p.envioGratis);
    EXPECT_EQ(p.direccion, "Av. Sol");
    ASSERT_EQ(p.lineas.size(), 1u);
    EXPECT_EQ(p.lineas[0].cantidad, 2);
    EXPECT_EQ(p.lineas[0].precio, 0);
    EXPECT_FALSE(p.lineas[0].variante);
}

}  // namespace
