/*
 * Checks how the shop's discounts, coupons, combos and customers are read from JSON, and the short
 * texts built from them. The readings are lenient: a missing member or one of the wrong type gives
 * a default or an empty optional, and a list entry that is not an object is skipped. Amounts are
 * rounded to cents and counts cut to whole numbers. Offer days stay as written whatever the
 * machine's time zone, while the date of a purchase is turned into local time.
 */
#include "domain/entities/ofertas_tienda.h"
#include "domain/entities/cliente_tienda.h"

#include "zona_del_equipo.h"

#include <gtest/gtest.h>

namespace {

DescuentoTienda descuentoLeido(const char* texto) {
    return DescuentoTienda::fromJson(Json::parse(texto));
}

TEST(OfertasDeLaTienda, AQueCubreYCuantoVale) {
    struct Caso {
        const char* json;
        const char* aQue;
        const char* cuanto;
    };
    // One product shows its name and several show their count; the bare 7 is skipped, so "Aretes"
    // stands alone. An unknown scope means the whole shop. 1.005 becomes $1,01, although the
    // nearest double lies slightly below it, and whole amounts lose their decimals. Money takes a
    // comma and percentages a point. Free shipping ignores the value, and a value given as text
    // counts as none and shows 0 %.
    const Caso casos[] = {
        {R"({"alcance": "productos", "productos": [{"id": "a"}, {"id": "b"}, {"id": "c"}],
             "tipo": "monto", "valor": 12.5})",
         "3 productos", "$12,50"},
        {R"({"alcance": "productos", "tipo": "monto", "valor": 1.005})", "0 productos", "$1,01"},
        {R"({"alcance": "productos", "productos": [{"id": "a", "nombre": "Aretes"}, 7],
             "tipo": "monto", "valor": 3})",
         "Aretes", "$3"},
        {R"({"alcance": "categoria", "valor": 15})", "una categoría", "15 %"},
        {R"({"alcance": "categoria", "categoria": "Collares", "valor": 12.5})", "Collares",
         "12.50 %"},
        {R"({"alcance": "otra", "tipo": "envio_gratis", "valor": 4})", "toda la tienda",
         "Envío gratis"},
        {R"({"valor": "15"})", "toda la tienda", "0 %"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.json);
        const DescuentoTienda d = descuentoLeido(c.json);
        EXPECT_EQ(d.aQue(), QString::fromUtf8(c.aQue));
        EXPECT_EQ(d.cuanto(), QString::fromUtf8(c.cuanto));
    }
}

TEST(OfertasDeLaTienda, LecturasTolerantes) {
    const DescuentoTienda vacio = descuentoLeido(R"({"id": 7, "nombre": 12, "activo": null})");
    EXPECT_EQ(vacio.id, "7");
    EXPECT_EQ(vacio.nombre, "12");
    EXPECT_EQ(vacio.tipo, "porcentaje");
    // The value stays empty here, so "no value" can be told from zero even though both would print
    // as 0 %.
    EXPECT_FALSE(vacio.valor);
    // A null leaves the offer active; the combo below needs a real false to be switched off.
    EXPECT_TRUE(vacio.activo);
    EXPECT_EQ(vacio.estado, "vigente");

    const CuponTienda cupon = CuponTienda::fromJson(Json::parse(
        R"({"codigo": "MAMA20", "minimo": 1.005, "limiteUsos": "5", "usos": 2.9,
            "unoPorCliente": "true"})"));
    EXPECT_EQ(cupon.minimo, 1.01);
    // A limit written as text is ignored, which leaves the coupon with no limit.
    EXPECT_FALSE(cupon.limiteUsos);
    EXPECT_EQ(cupon.usos, 2);
    EXPECT_FALSE(cupon.unoPorCliente);

    const ComboTienda combo = ComboTienda::fromJson(Json::parse(R"({
        "productos": [{"nombre": "A", "cantidad": 2, "precio": 9}, {"nombre": "B"}],
        "normal": 19.005, "activo": false})"));
    EXPECT_EQ(combo.tipo, "precio");
    EXPECT_EQ(combo.valor, 0);
    EXPECT_EQ(combo.normal, 19.01);
    EXPECT_FALSE(combo.activo);
    // The quantity is written just when it isn't one. B gives none, counts as one and appears by
    // its name alone.
    EXPECT_EQ(combo.queLleva(), "2 × A + B");
    EXPECT_EQ(combo.productos[1].cantidad, 1);
    EXPECT_FALSE(combo.productos[1].precio);

    // An object in place of the discount list gives no discounts. Of the two coupons, the 1 is
    // skipped and the empty object is kept with defaults.
    const DescuentosYCupones todas =
        DescuentosYCupones::fromJson(Json::parse(R"({"descuentos": {}, "cupones": [1, {}]})"));
    EXPECT_TRUE(todas.descuentos.empty());
    EXPECT_EQ(todas.cupones.size(), 1u);
    EXPECT_TRUE(todas.combos.empty());
}

TEST(OfertasDeLaTienda, ElDiaSeLeeComoEstaEscritoEnCualquierZona) {
    // The zones lie on either side of UTC. 23:30 on 1 March at -05:00 is already 2 March in
    // Auckland, so converting before taking the day would break the first check there.
    for (const char* zona : {"Pacific/Auckland", "America/Guayaquil"}) {
        SCOPED_TRACE(zona);
        // Has to exist before the JSON is read, so that the reading happens under the zone being
        // tested.
        const ZonaDelEquipo enLaZona(zona);
        const DescuentoTienda d = descuentoLeido(
            R"({"desde": "2025-03-01T23:30:00-05:00", "hasta": "2025-03-05", "estado": 3})");
        EXPECT_EQ(d.desde, QDate(2025, 3, 1));
        EXPECT_EQ(d.hasta, QDate(2025, 3, 5));
        EXPECT_EQ(diaDeOfertaComoJson(d.hasta), "2025-03-05");
        EXPECT_EQ(d.estado, "3");
        const ComboTienda c = ComboTienda::fromJson(Json::parse(R"({"hasta": "2025-03-05"})"));
        EXPECT_EQ(diaDeOfertaComoJson(c.hasta), "2025-03-05");
    }
    EXPECT_FALSE(descuentoLeido(R"({"hasta": "5 de marzo"})").hasta);
    EXPECT_FALSE(descuentoLeido(R"({"hasta": 20250305})").hasta);
    // No day is sent as null, not as empty text.
    EXPECT_TRUE(diaDeOfertaComoJson(std::nullopt).is_null());
}

TEST(ClientesDeLaTienda, ElClienteSeLeeConSusReglas) {
    const ClienteTienda c = ClienteTienda::fromJson(Json::parse(R"({
        "numero": 593991234567, "compras": 3.0, "gastado": "12", "socia": "true",
        "sociaPalabra": "Socia", "desde": "2024-05-01T00:00:00Z", "ultimaCompra": "",
        "nombre": null, "notas": 5})"));
    EXPECT_EQ(c.numero, "593991234567");
    EXPECT_EQ(c.compras, 3);
    // The amount spent came as text, so it counts as zero; the customer's number, in contrast, is
    // accepted as a number and turned into text.
    EXPECT_EQ(c.gastado, 0);
    EXPECT_FALSE(c.socia);
    // The word must match "socia" exactly; the capital letter sends it back to the default
    // "socio".
    EXPECT_EQ(c.sociaPalabra, "socio");
    ASSERT_TRUE(c.desde);
    // The date and time stay as written in UTC, so the day doesn't move in zones behind it.
    EXPECT_EQ(c.desde->date(), QDate(2024, 5, 1));
    EXPECT_EQ(c.desde->time(), QTime(0, 0));
    EXPECT_FALSE(c.ultimaCompra);
    EXPECT_FALSE(c.nombre);
    EXPECT_EQ(c.notas, u"5"_qs);

    EXPECT_EQ(ClienteTienda::fromJson(Json::parse(R"({"compras": "3"})")).compras, 0);
    EXPECT_EQ(ClienteTienda::fromJson(Json::object()).sociaPalabra, "socio");
    EXPECT_EQ(ClienteTienda::fromJson(Json::parse(R"({"sociaPalabra": "socia"})")).sociaPalabra,
              "socia");
}

TEST(ClientesDeLaTienda, LaFichaYSusCompras) {
    // Taken before reading, because a purchase without a date gets the current moment, which can
    // then be checked as no earlier than this.
    const QDateTime antes = QDateTime::currentDateTime();
    const FichaCliente f = FichaCliente::fromJson(Json::parse(R"({
        "numero": "593991234567", "nombre": "Ana", "sociosActivos": true,
        "historial": ["texto", {"id": "v1", "numero": 12.7,
                      "lineas": [{"cantidad": 2, "nombre": "Aretes"},
                                 {"cantidad": 2, "nombre": "Aretes", "variante": "Dorado"}, 4]},
                     {"origen": "caja", "fecha": "2025-03-05T15:00:00Z", "total": 4.5}],
        "favoritos": [{"nombre": "Aretes", "unidades": 5.0}, {"unidades": "2"}, 1],
        "conversacionId": 42})"));
    EXPECT_EQ(f.cliente.nombre, u"Ana"_qs);
    EXPECT_TRUE(f.sociosActivos);
    EXPECT_EQ(f.conversacionId, u"42"_qs);
    ASSERT_EQ(f.historial.size(), 2u);
    EXPECT_EQ(f.historial[0].origen, "web");
    EXPECT_EQ(f.historial[0].numero, 12);
    EXPECT_GE(f.historial[0].fecha, antes);
    // A variant goes in brackets after the name, and the entry that is no object is left out.
    EXPECT_EQ(f.historial[0].lineas, (QStringList{u"2 × Aretes"_qs, u"2 × Aretes (Dorado)"_qs}));
    EXPECT_EQ(f.historial[1].origen, "caja");
    // Unlike the customer's since-date, a purchase date is shown in local time; the instant is
    // compared in UTC.
    EXPECT_EQ(f.historial[1].fecha.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(f.historial[1].fecha.toUTC(), QDateTime(QDate(2025, 3, 5), QTime(15, 0), Qt::UTC));
    ASSERT_EQ(f.favoritos.size(), 2u);
    EXPECT_EQ(f.favoritos[0].unidades, 5);
    EXPECT_EQ(f.favoritos[1].nombre, "");
    // Units given as text count as zero, but the favourite itself is kept.
    EXPECT_EQ(f.favoritos[1].unidades, 0);

    // An empty object still gives a usable record: empty number, no purchases and no link.
    const FichaCliente vacia = FichaCliente::fromJson(Json::object());
    EXPECT_EQ(vacia.cliente.numero, "");
    EXPECT_TRUE(vacia.historial.empty());
    EXPECT_FALSE(vacia.sociaEnlace);
}

}  // namespace
