// The register dialogs' rules without widgets: quick amounts, the cash and its change, the
// shortfall, the discount reading, the partner filter, the day's lines and a sale's map.
#include "presentation/screens/tienda/caja/reglas_de_caja.h"
#include "presentation/screens/tienda/caja/formas_de_pago.h"
#include "presentation/screens/tienda/caja/sin_internet.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Calls the register's rules with plain values and compares the amounts, texts and lists they
// return, with no window, session or server. The money tests follow one path: a typed text becomes
// an amount, amount and total become the change, and the change with the payment form and the
// coupon decides the line shown. Sales are built from JSON through VentaCaja::fromJson, so a key
// left out takes the reader's own default. The tests share no state and can run in any order. This
// helper pairs the amounts of billetes with their labels, keeping their order.
QStringList chipsDeBilletes(double total) {
    QStringList chips;
    for (const double monto : billetes(total)) {
        chips << etiquetaDeBillete(monto, total);
    }
    return chips;
}

// A note is offered only when it is strictly above the total, so 100 gives "Justo" alone and no
// second chip for the same amount. At most three follow: 7.25 stops at $50 although $100 exists,
// and 60 has only $100 left above it.
TEST(ReglasDeCaja, billetesSonElTotalYLosTresMenoresPorEncima) {
    struct Caso {
        double total;
        QStringList chips;
    };
    const std::vector<Caso> casos{
        {7.25, {"Justo", "$10", "$20", "$50"}},
        {12.5, {"Justo", "$20", "$50", "$100"}},
        {60, {"Justo", "$100"}},
        {100, {"Justo"}},
        {150, {"Justo"}},
        {5, {"Justo", "$10", "$20", "$50"}},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(chipsDeBilletes(c.total), c.chips) << c.total;
    }
    // textoDeBillete is not the chip's label: it has a decimal comma, two decimals and no currency
    // sign, so 20 reads "20,00" here and "$20" on the chip.
    EXPECT_EQ(textoDeBillete(20), "20,00");
    EXPECT_EQ(textoDeBillete(12.5), "12,50");
}

// The difference must be taken in exact decimals and rounded once, at the end. In binary, 0.3 -
// 0.1 gives 0.19999999999999998, where the table wants 0.2. A result below zero is kept and not
// cut to 0, because the shortfall is told from its sign.
TEST(ReglasDeCaja, vueltoRestaExactoYRedondeaUnaVez) {
    struct Caso {
        const char* recibe;
        double total;
        std::optional<double> vuelto;
    };
    const std::vector<Caso> casos{
        {"20,00", 12.5, 7.5},
        {"10", 12.5, -2.5},
        {"12,345", 10, 2.35},
        // Binary 1.005 lies below its half: the exact difference does not.
        {"1.005", 0, 1.01},
        {"0,3", 0.1, 0.2},
        {"12,50", 12.5, 0},
        {"1.234,56", 10, std::nullopt},
        {"", 10, std::nullopt},
        {" ", 10, std::nullopt},
        {",", 10, std::nullopt},
    };
    // Optionals compare their doubles with plain ==, without tolerance, so a change off by its
    // last bit fails. A text that gives no amount also stays distinct from a change of 0, as
    // "12,50" against 12.5 gives.
    for (const Caso& c : casos) {
        EXPECT_EQ(vueltoDe(QString::fromUtf8(c.recibe), c.total), c.vuelto) << c.recibe;
    }
    // Outer spaces are ignored. A dot or a comma alone is the decimal mark, but a text holding
    // both is refused, not read as thousands.
    EXPECT_EQ(plataRecibida(QStringLiteral(" 12,5 ")), 12.5);
    EXPECT_EQ(plataRecibida(QStringLiteral("1.234,56")), std::nullopt);
}

// Money is missing only when three things meet: cash, a change below zero and no coupon. With a
// coupon the same -2.5 is shown as negative change and nothing is reported missing. A change of 0
// still has its line; an unread amount or a transfer has none.
TEST(ReglasDeCaja, lineaDeVueltoYFaltaSegunFormaYCupon) {
    struct Caso {
        const char* forma;
        std::optional<double> vuelto;
        bool conCupon;
        std::optional<QString> texto;
        bool falta;
    };
    const std::vector<Caso> casos{
        {"efectivo", -2.5, false, QStringLiteral("No alcanza: faltan $2,50"), true},
        {"efectivo", -2.5, true, QStringLiteral("Vuelto: $-2,50"), false},
        {"efectivo", 7.5, false, QStringLiteral("Vuelto: $7,50"), false},
        {"efectivo", 0, false, QStringLiteral("Vuelto: $0"), false},
        {"efectivo", std::nullopt, false, std::nullopt, false},
        {"transferencia", -2.5, false, std::nullopt, false},
    };
    for (const Caso& c : casos) {
        const QString forma = QString::fromLatin1(c.forma);
        const std::optional<LineaDeVuelto> linea = lineaDeVuelto(forma, c.vuelto, c.conCupon);
        EXPECT_EQ(linea ? std::optional<QString>(linea->texto) : std::nullopt, c.texto) << c.forma;
        EXPECT_EQ(faltaPlata(forma, c.vuelto, c.conCupon), c.falta) << c.forma;
        // faltaPlata answers even where no line exists, so the two are compared only when there is
        // one, and then they must agree.
        if (linea) {
            EXPECT_EQ(linea->falta, c.falta);
        }
    }
}

// A percentage must be above 0 and may reach 100 itself: 100 passes, 100,01 does not. A coupon
// comes back trimmed and in capitals, " mama20 " as "MAMA20", and a blank one is refused.
TEST(ReglasDeCaja, descuentoSoloLoQueSeLee) {
    struct Caso {
        const char* tipo;
        const char* texto;
        std::optional<double> valor;
        std::optional<QString> cupon;
    };
    const std::vector<Caso> casos{
        {"porcentaje", "12,5", 12.5, std::nullopt},
        {"porcentaje", "100", 100, std::nullopt},
        {"porcentaje", "100,01", std::nullopt, std::nullopt},
        {"porcentaje", "0", std::nullopt, std::nullopt},
        {"porcentaje", "abc", std::nullopt, std::nullopt},
        {"monto", "5", 5, std::nullopt},
        {"monto", "-1", std::nullopt, std::nullopt},
        {"cupon", " mama20 ", 0, QStringLiteral("MAMA20")},
        {"cupon", "  ", std::nullopt, std::nullopt},
    };
    for (const Caso& c : casos) {
        const std::optional<DescuentoElegido> d =
            leerDescuento(QString::fromLatin1(c.tipo), QString::fromUtf8(c.texto));
        // An empty valor in the table means the text must be refused. The coupon row therefore
        // holds 0: a reading is expected, and its value is 0.
        const bool esperado = c.valor.has_value();
        ASSERT_EQ(d.has_value(), esperado) << c.tipo << " " << c.texto;
        if (d) {
            EXPECT_EQ(d->tipo, QString::fromLatin1(c.tipo));
            EXPECT_EQ(d->valor, *c.valor);
            EXPECT_EQ(d->cupon, c.cupon);
        }
    }
}

// The name matches anywhere and in either letter case, which is why "ana" also finds Juliana, but
// accents count: "Jose" misses José. "0991" is not a run in 593991234567, nor in "099 123 4567"
// with its space, so a plain text search would not find Ana María.
TEST(ReglasDeCaja, filtroDeSociaPorNombreONumero) {
    const std::vector<SociaCaja> socias{
        {QStringLiteral("Ana María"), "593991234567", "099 123 4567"},
        {QStringLiteral("Juliana"), "593987654321", "098 765 4321"},
        {QStringLiteral("José"), "593900000909", "090 000 0909"},
        {std::nullopt, "593912340000", "091 234 0000"},
    };
    const auto quienes = [&socias](const char* filtro) {
        QStringList nombres;
        for (const SociaCaja& s : socias) {
            if (pasaFiltroDeSocia(s, QString::fromUtf8(filtro))) {
                // The partner without a name is listed by her number, so the empty filter can show
                // that she is kept too.
                nombres << s.nombre.value_or(s.numero);
            }
        }
        return nombres;
    };
    EXPECT_EQ(quienes("ana"), (QStringList{"Ana María", "Juliana"}));
    EXPECT_EQ(quienes(" ANA "), (QStringList{"Ana María", "Juliana"}));
    EXPECT_EQ(quienes("0991"), (QStringList{"Ana María"}));
    // Two digits after the leading zero: by name only, and no name holds "09".
    EXPECT_EQ(quienes("09"), QStringList{});
    EXPECT_EQ(quienes("Jose"), QStringList{});
    EXPECT_EQ(quienes("José"), (QStringList{"José"}));
    EXPECT_EQ(quienes(""), (QStringList{"Ana María", "Juliana", "José", "593912340000"}));
}

VentaCaja ventaDeReglas(const char* json) {
    return VentaCaja::fromJson(Json::parse(json));
}

// The cancelled sale counts neither in the number nor in the sums: 12.5 + 3 gives 2 sales and
// $15,50. A payment form without a label, "cripto", is shown by its own code, and whole amounts
// drop their decimals.
TEST(ReglasDeCaja, lineasDelDiaYDeUnaVenta) {
    EXPECT_EQ(lineaDeResumen(ResumenDelDia::de({})), "0 ventas · $0");
    EXPECT_EQ(lineaPorForma(ResumenDelDia::de({})), "");
    const std::vector<VentaCaja> ventas{
        ventaDeReglas(R"({"id":"a","numero":1,"total":12.5,"formaPago":"efectivo"})"),
        ventaDeReglas(
            R"({"id":"b","numero":2,"total":8,"formaPago":"tarjeta","estado":"cancelado"})"),
        ventaDeReglas(R"({"id":"c","numero":3,"total":3,"formaPago":"cripto"})"),
    };
    const ResumenDelDia resumen = ResumenDelDia::de(ventas);
    EXPECT_EQ(lineaDeResumen(resumen), "2 ventas · $15,50");
    EXPECT_EQ(lineaPorForma(resumen), "Efectivo: $12,50 · cripto: $3");
    EXPECT_EQ(etiquetaDeForma(QStringLiteral("transferencia")), "Transferencia");

    // Built as local time and set on the sale directly, so "10:30" comes out the same in whatever
    // time zone the test runs.
    const QDateTime hora = QDateTime(QDate(2026, 12, 19), QTime(10, 30));
    VentaCaja v = ventaDeReglas(R"({"id":"d","numero":12,"total":5,"cliente":"Ana",
        "vendedor":"Carla","lineas":[{"productoId":"p1","nombre":"Aretes","variante":"Dorado",
        "cantidad":2,"precio":2},{"productoId":"p2","nombre":"Collar","cantidad":1,"precio":1}]})");
    v.fecha = hora;
    EXPECT_EQ(cabezaDeVenta(v), "n.º 12 · 10:30 · Ana");
    EXPECT_EQ(detalleDeVenta(v), "2 × Aretes (Dorado), 1 × Collar · Efectivo · Carla");
    // A pending sale shows that notice in place of its number, even though 12 is still set, and a
    // missing client drops out together with its separator.
    v.pendiente = true;
    v.cliente.reset();
    EXPECT_EQ(cabezaDeVenta(v), "Pendiente de subir · 10:30");
    EXPECT_EQ(lineaDeAnulada(v), "Anulada");
    v.motivo = QStringLiteral("roto");
    EXPECT_EQ(lineaDeAnulada(v), "Anulada: roto");
}

TEST(ReglasDeCaja, elMapaDeUnaVentaSeLeeIgual) {
    const Json completa = Json::parse(R"({"id":"v1","numero":7,"estado":"entregado",
        "total":9.5,"subtotal":12,"descuento":1,"combos":[{"nombre":"2x1","veces":1,"ahorro":1.5}],
        "descuentoCombos":1.5,"formaPago":"efectivo","recibido":10,"vuelto":0.5,"cliente":"Ana",
        "telefono":"0991234567","whatsapp":"593991234567","lineas":[{"productoId":"p1",
        "varianteId":"v1","nombre":"Aretes","variante":"Dorado","cantidad":2,"precio":6}],
        "fecha":"2026-12-19T15:30:00.000Z","sinConexion":true,"cupon":"MAMA20",
        "descuentoNota":"Descuento 10%","stockPorRevisar":"Revisa Aretes","vendedor":"Carla",
        "pendiente":true})");
    // The comparison covers the date text as well: it must return in UTC and with its
    // milliseconds, "15:30:00.000Z", not merely as the same instant.
    const Json escrito = VentaCaja::fromJson(completa).toJson();
    EXPECT_EQ(escrito, completa) << escrito.dump();
    EXPECT_EQ(VentaCaja::fromJson(escrito).toJson(), escrito);
    // Absent values go as null; "motivo" is never written.
    const Json minima = VentaCaja::fromJson(Json::parse(R"({"id":"v2","motivo":"x",
        "fecha":"2026-12-19T15:30:00Z"})"))
                            .toJson();
    EXPECT_TRUE(minima.at("recibido").is_null());
    EXPECT_TRUE(minima.at("cliente").is_null());
    EXPECT_FALSE(minima.contains("motivo"));
    // Order matters here, beyond having the same keys: sorted by name, the first would be
    // "cliente" and the last "whatsapp".
    std::vector<std::string> claves;
    for (const auto& [k, v] : escrito.items()) {
        claves.push_back(k);
    }
    EXPECT_EQ(claves.front(), "id");
    EXPECT_EQ(claves.back(), "pendiente");
}

// Bolsa is left out despite its 9 in stock, since it does not control it. A product with variants
// gives one entry per variant and none for itself, and a variant with 0 left still appears.
TEST(ReglasDeCaja, conStockSoloLoQueControlaSuStock) {
    const tienda::Caja caja = tienda::Caja::fromJson(Json::parse(R"({"productos":[
        {"id":"p0","nombre":"Bolsa","controlaStock":false,"stock":9},
        {"id":"p1","nombre":"Aretes","controlaStock":true,"stock":3},
        {"id":"p2","nombre":"Collar","controlaStock":true,"stock":5,"variantes":[
            {"id":"v1","nombre":"Dorado","stock":2},{"id":"v2","nombre":"Plata","stock":0}]}]})"));
    QStringList claves;
    for (const EntradaConStock& e : conStock(caja)) {
        // The dash in "p1:-" stands where the variant's id would go, so a product without variants
        // has a key of the same shape.
        claves << claveDeLinea(e.p.id, e.v ? std::optional<QString>(e.v->id) : std::nullopt);
    }
    EXPECT_EQ(claves, (QStringList{"p1:-", "p2:v1", "p2:v2"}));
}

}  // namespace
