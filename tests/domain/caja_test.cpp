/*
 * Checks how the shop till's records are read from JSON and how the day is summed up from its
 * sales. The reading is lenient: a missing or mistyped value takes a default and a list element
 * that is not an object is skipped, so one bad field does not lose the rest. The summary is then
 * worked out from sales already read, leaving out the cancelled ones. The remaining checks cover
 * the line keys and the texts for amounts and days.
 */
#include "domain/entities/caja.h"

#include "zona_del_equipo.h"

#include <gtest/gtest.h>

namespace {

// A sale without a subtotal takes its total, and one without an estado counts as delivered. A
// fractional number is cut, 12.9 to 12, but a number written as text is not read and gives 0.
TEST(RegistrosDeCaja, VentaLineasYFecha) {
    const VentaCaja sinSubtotal = VentaCaja::fromJson(Json::parse(R"({"total": 4.5})"));
    EXPECT_EQ(sinSubtotal.subtotal, 4.5);
    EXPECT_EQ(sinSubtotal.estado, "entregado");
    EXPECT_FALSE(sinSubtotal.anulada());
    EXPECT_EQ(VentaCaja::fromJson(Json::parse(R"({"numero": 12.9})")).numero, 12);
    EXPECT_EQ(VentaCaja::fromJson(Json::parse(R"({"numero": "12"})")).numero, 0);

    // An unreadable date falls back to the current time, so the clock is read first and the result
    // may not lie before it.
    const QDateTime antes = QDateTime::currentDateTime();
    EXPECT_GE(VentaCaja::fromJson(Json::parse(R"({"fecha": "ayer"})")).fecha, antes);
    {
        // The braces end the zone with these checks. 15:00 UTC is 10:00 in Guayaquil, five hours
        // behind.
        const ZonaDelEquipo zona("America/Guayaquil");
        const QDateTime f =
            VentaCaja::fromJson(Json::parse(R"({"fecha": "2025-03-05T15:00:00Z"})")).fecha;
        EXPECT_EQ(f.toLocalTime().time(), QTime(10, 0));
        EXPECT_EQ(f.timeSpec(), Qt::LocalTime);
    }

    const VentaCaja v = VentaCaja::fromJson(Json::parse(R"({
        "lineas": [{"productoId": "p", "precio": 2}, "x", 4],
        "stockPorRevisar": "Pan: 2", "motivo": "error", "vendedor": "Ana"})"));
    // Of the three elements only the object is kept; its missing quantity becomes 1 and its
    // missing base price stays absent.
    ASSERT_EQ(v.lineas.size(), 1u);
    EXPECT_EQ(v.lineas[0].cantidad, 1);
    EXPECT_FALSE(v.lineas[0].precioBase);
    EXPECT_EQ(v.stockPorRevisar, "Pan: 2");
    EXPECT_EQ(v.motivo, "error");
    EXPECT_EQ(v.vendedor, "Ana");

    LineaVentaCaja l = v.lineas[0];
    // Set only to show that toJson leaves it out, whereas an absent variant is written as null.
    l.precioBase = 9;
    EXPECT_EQ(l.toJson().dump(),
              R"({"productoId":"p","varianteId":null,"nombre":"","variante":null,)"
              R"("cantidad":1,"precio":2.0})");
}

// The dash stands in for a missing variant, so a product and its variants have separate keys.
TEST(RegistrosDeCaja, ClavesApartadosYSocias) {
    EXPECT_EQ(claveDeLinea("abc", std::nullopt), "abc:-");
    EXPECT_EQ(claveDeLinea("abc", QStringLiteral("xyz")), "abc:xyz");

    const tienda::Caja caja = tienda::Caja::fromJson(Json::parse(R"({
        "tienda": {"nombre": "Dulce"}, "sociosPalabra": "socia",
        "apartados": [{"productoId": "a", "cantidad": 0},
                      {"productoId": "b", "varianteId": "v", "cantidad": 3},
                      {"productoId": "b", "cantidad": 2}],
        "productos": [{"id": "a", "precio": "1", "controlaStock": 1,
                       "variantes": [{"id": "v", "precioSocia": 2.5}, null]}],
        "hoy": {"ventas": [{"id": "s1"}]}})"));
    EXPECT_EQ(caja.nombre, "Dulce");
    EXPECT_EQ(caja.sociosPalabra, "socia");
    // The entry with quantity 0 is dropped, and asking for it gives 0 like any product not set
    // aside. The two entries for "b" stay apart, 3 with the variant and 2 without.
    ASSERT_EQ(caja.apartados.size(), 2u);
    EXPECT_EQ(caja.apartado("a", std::nullopt), 0);
    EXPECT_EQ(caja.apartado("b", QStringLiteral("v")), 3);
    EXPECT_EQ(caja.apartado("b", std::nullopt), 2);
    EXPECT_FALSE(caja.socias);
    ASSERT_EQ(caja.productos.size(), 1u);
    // Neither the text "1" as a price nor the number 1 as a flag is converted: they give 0 and
    // false.
    EXPECT_EQ(caja.productos[0].precio, 0);
    EXPECT_FALSE(caja.productos[0].controlaStock);
    ASSERT_EQ(caja.productos[0].variantes.size(), 1u);
    EXPECT_EQ(caja.productos[0].variantes[0].precioSocia, 2.5);
    ASSERT_EQ(caja.ventas.size(), 1u);

    const tienda::Caja vacia =
        tienda::Caja::fromJson(Json::parse(R"({"socias": [], "sociosPalabra": "x"})"));
    // An empty list is kept distinct from a missing one, which gave no value above.
    ASSERT_TRUE(vacia.socias);
    EXPECT_TRUE(vacia.socias->empty());
    EXPECT_EQ(vacia.sociosPalabra, "socio");

    const tienda::Caja conSocia = tienda::Caja::fromJson(
        Json::parse(R"({"socias": [{"numero": 593991}, {"numero": "5", "telefono": "7"}]})"));
    ASSERT_EQ(conSocia.socias->size(), 2u);
    // Without a telefono the numeric numero is used as text; a telefono that is given wins.
    EXPECT_EQ((*conSocia.socias)[0].telefono, "593991");
    EXPECT_FALSE((*conSocia.socias)[0].nombre);
    EXPECT_EQ((*conSocia.socias)[1].telefono, "7");
}

TEST(RegistrosDeCaja, ResumenDelDia) {
    const auto venta = [](double total, const char* forma, const char* estado = "entregado") {
        VentaCaja v;
        v.total = total;
        v.formaPago = QString::fromUtf8(forma);
        v.estado = QString::fromUtf8(estado);
        return v;
    };
    // The cancelled 99 is left out of count, total and breakdown: 5.50 + 10 + 3.25 = 18.75, of
    // which 8.75 in cash. These amounts are exact in binary, so comparing doubles with EXPECT_EQ
    // works.
    const ResumenDelDia r =
        ResumenDelDia::de({venta(5.50, "efectivo"), venta(10, "tarjeta"),
                           venta(99, "efectivo", "cancelado"), venta(3.25, "efectivo")});
    EXPECT_EQ(r.cuantas, 3);
    EXPECT_EQ(r.total, 18.75);
    ASSERT_EQ(r.porForma.size(), 2u);
    EXPECT_EQ(r.porForma[0], std::make_pair(QStringLiteral("efectivo"), 8.75));
    EXPECT_EQ(r.porForma[1], std::make_pair(QStringLiteral("tarjeta"), 10.0));

    // No sales and only cancelled sales must look the same, without an empty entry for "otro".
    for (const std::vector<VentaCaja>& ventas :
         {std::vector<VentaCaja>{}, std::vector<VentaCaja>{venta(4, "otro", "cancelado")}}) {
        const ResumenDelDia nada = ResumenDelDia::de(ventas);
        EXPECT_EQ(nada.cuantas, 0);
        EXPECT_EQ(nada.total, 0);
        EXPECT_TRUE(nada.porForma.empty());
    }
}

// Whole amounts drop their decimals and others show two. 1.005 gives 1.01 although its double lies
// just below the half.
TEST(RegistrosDeCaja, SinCerosYDiaComoEscrito) {
    EXPECT_EQ(sinCeros(12), "12");
    EXPECT_EQ(sinCeros(12.5), "12.50");
    EXPECT_EQ(sinCeros(0.1 + 0.2), "0.30");
    EXPECT_EQ(sinCeros(1.005), "1.01");

    const std::optional<QDateTime> dia = diaComoEscrito(Json("2025-03-05T15:00:00-05:00"));
    ASSERT_TRUE(dia);
    // The hour stays as written, 15:00, with no conversion to the device's zone, unlike a sale's
    // fecha.
    EXPECT_EQ(dia->time(), QTime(15, 0));
    EXPECT_FALSE(diaComoEscrito(Json("")));
    EXPECT_FALSE(diaComoEscrito(Json("mañana")));
    EXPECT_FALSE(diaComoEscrito(Json(5)));
}

}  // namespace
