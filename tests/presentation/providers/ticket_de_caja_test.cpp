// The ticket's figures and the finished sale's, over the same table: both must give the same
// cents.
#include "presentation/providers/ticket_de_caja.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The name repeats the id. The two optional prices stay empty unless given, which the member cases
// use to tell "no member price" from a price.
ProductoCaja productoDeCaja(const char* id, double precio, std::optional<double> socia = {},
                            std::optional<double> antes = {}) {
    ProductoCaja p;
    p.id = QString::fromUtf8(id);
    p.nombre = p.id;
    p.precio = precio;
    p.precioSocia = socia;
    p.precioAntes = antes;
    return p;
}

// Lines start at the normal price; ponerSocia is what switches them to the member price.
LineaDeTicket lineaDeTicket(ProductoCaja producto, qint64 cantidad,
                            std::optional<VarianteCaja> variante = {}) {
    return {std::move(producto), std::move(variante), cantidad, false};
}

// A fixed price for the whole bundle: 2 units at 10 with precio 16.5 cost 16.50 instead of 20, a
// saving of 3.50.
ComboVigente comboDePrecio(const char* producto, qint64 cantidad, double precio) {
    ComboVigente c;
    c.id = c.nombre = QStringLiteral("combo");
    c.tipo = QStringLiteral("precio");
    c.valor = precio;
    c.items = {{cantidad, QString::fromUtf8(producto)}};
    return c;
}

// The sale the checkout would build from the ticket.
VentaNueva ventaDelTicket(const Ticket& t) {
    VentaNueva v;
    v.id = QStringLiteral("v1");
    for (const LineaDeTicket& l : t.lineas) {
        // Copies the unit and base prices the ticket has already resolved, so the sale needs no
        // product data. Its subtotal, combos and discount are then worked out again by VentaNueva,
        // which is what the comparison tests.
        v.lineas.push_back({l.producto.id,
                            l.variante ? std::optional<QString>(l.variante->id) : std::nullopt,
                            l.producto.nombre,
                            l.variante ? std::optional<QString>(l.variante->nombre) : std::nullopt,
                            l.cantidad, l.precioUnitario(), l.precioBase()});
    }
    v.descuentoManual = t.descuentoManual;
    v.combos = t.combos;
    if (t.socia) {
        v.socia = t.socia->numero;
    }
    return v;
}

struct CasoDeTicket {
    const char* nombre;
    std::vector<LineaDeTicket> lineas;
    bool conSocia;
    std::optional<DescuentoManual> descuento;
    std::vector<ComboVigente> combos;
    // Expected figures in the order they are derived: trasCombos is subtotal less ahorro, and
    // total is trasCombos less descuento_.
    double subtotal, ahorro, trasCombos, descuento_, total;
};

TEST(TicketDeCaja, MismasCifrasEnElTicketYEnLaVenta) {
    // A variant with its own price and no member price: a member pays its 5, not the product's
    // member price of 3.
    VarianteCaja sinSocia;
    sinSocia.id = QStringLiteral("roja");
    sinSocia.precio = 5;
    // The discount applies after combos and is capped. Ten percent of 19.99 is 1.999, rounded to
    // 2.00, leaving 17.99. An amount of 30 on a ticket of 25 is cut to 25, so the total is 0 and
    // not negative. With a combo, 20 drops to 16.50 and ten percent of that is 1.65, leaving
    // 14.85. The member row with a combo on offer still pays the full 20.
    const std::vector<CasoDeTicket> casos = {
        {"vacío", {}, false, {}, {}, 0, 0, 0, 0, 0},
        {"1 × 1.005",
         {lineaDeTicket(productoDeCaja("a", 1.005), 1)},
         false,
         {},
         {},
         1.01,
         0,
         1.01,
         0,
         1.01},
        {"2 × 0.5025",
         {lineaDeTicket(productoDeCaja("a", 0.5025), 2)},
         false,
         {},
         {},
         1.01,
         0,
         1.01,
         0,
         1.01},
        {"variante sin precio de socia",
         {lineaDeTicket(productoDeCaja("a", 6, 3), 1, sinSocia)},
         true,
         {},
         {},
         5,
         0,
         5,
         0,
         5},
        {"producto con precio de socia",
         {lineaDeTicket(productoDeCaja("a", 6, 4), 1)},
         true,
         {},
         {},
         4,
         0,
         4,
         0,
         4},
        {"producto sin precio de socia",
         {lineaDeTicket(productoDeCaja("a", 6), 1)},
         true,
         {},
         {},
         6,
         0,
         6,
         0,
         6},
        {"socia sin combos",
         {lineaDeTicket(productoDeCaja("a", 10), 2)},
         true,
         {},
         {comboDePrecio("a", 2, 16.5)},
         20,
         0,
         20,
         0,
         20},
        {"3 × 0.10",
         {lineaDeTicket(productoDeCaja("a", 0.10), 3)},
         false,
         {},
         {},
         0.30,
         0,
         0.30,
         0,
         0.30},
        {"10 % de 19.99",
         {lineaDeTicket(productoDeCaja("a", 19.99), 1)},
         false,
         DescuentoManual{QStringLiteral("porcentaje"), 10},
         {},
         19.99,
         0,
         19.99,
         2.00,
         17.99},
        {"30 sobre 25",
         {lineaDeTicket(productoDeCaja("a", 25), 1)},
         false,
         DescuentoManual{QStringLiteral("monto"), 30},
         {},
         25,
         0,
         25,
         25,
         0},
        {"combo y 10 %",
         {lineaDeTicket(productoDeCaja("a", 10), 2)},
         false,
         DescuentoManual{QStringLiteral("porcentaje"), 10},
         {comboDePrecio("a", 2, 16.5)},
         20,
         3.50,
         16.50,
         1.65,
         14.85},
    };
    for (const CasoDeTicket& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Ticket t;
        t.lineas = caso.lineas;
        t.combos = caso.combos;
        t.descuentoManual = caso.descuento;
        // Must follow the assignment of lineas: the member price is switched on in the lines
        // already there, and lines assigned later would come in without it.
        if (caso.conSocia) {
            t.ponerSocia(SociaCaja{std::nullopt, QStringLiteral("593990000001"),
                                   QStringLiteral("593990000001")});
        }
        qint64 unidades = 0;
        for (const LineaDeTicket& l : caso.lineas) {
            unidades += l.cantidad;
        }
        EXPECT_EQ(t.unidades(), unidades);
        EXPECT_EQ(t.subtotal(), caso.subtotal);
        EXPECT_EQ(t.conCombos().ahorro, caso.ahorro);
        // The applied combos are checked, not those on offer: for a member t.combos is filled
        // while this list is empty.
        EXPECT_EQ(t.conCombos().combos.empty(), caso.ahorro == 0);
        EXPECT_EQ(t.trasCombos(), caso.trasCombos);
        EXPECT_EQ(t.descuento(), caso.descuento_);
        EXPECT_EQ(t.total(), caso.total);

        const VentaNueva v = ventaDelTicket(t);
        EXPECT_EQ(v.subtotal(), caso.subtotal);
        EXPECT_EQ(v.conCombos().ahorro, caso.ahorro);
        EXPECT_EQ(v.trasCombos(), caso.trasCombos);
        EXPECT_EQ(v.descuentoAMano(), caso.descuento_);
        EXPECT_EQ(v.total(), caso.total);
    }
}

TEST(TicketDeCaja, LaSociaQuitaLosCombosYVaciarLosConserva) {
    Ticket t;
    QSignalSpy avisos(&t, &Ticket::changed);
    t.combos = {comboDePrecio("a", 2, 16.5)};
    t.lineas = {lineaDeTicket(productoDeCaja("a", 10, 8), 2)};
    // Two at 10 make 20, and the combo brings them to 16.5.
    EXPECT_EQ(t.total(), 16.5);

    t.ponerSocia(SociaCaja{QStringLiteral("Ana"), QStringLiteral("5"), QStringLiteral("5")});
    EXPECT_TRUE(t.lineas[0].conPrecioSocia);
    EXPECT_TRUE(t.conCombos().combos.empty());
    // Two at the member price of 8 make 16, with the combo left out.
    EXPECT_EQ(t.total(), 16);

    // Removing the member undoes both effects without touching the lines or the combos by hand.
    t.ponerSocia(std::nullopt);
    EXPECT_FALSE(t.lineas[0].conPrecioSocia);
    EXPECT_EQ(t.subtotal(), 20);
    EXPECT_EQ(t.total(), 16.5);

    // Product id, then a dash in place of the missing variant.
    EXPECT_EQ(t.lineas[0].clave(), "a:-");
    t.cupon = QStringLiteral("PROMO");
    t.descuentoManual = DescuentoManual{QStringLiteral("monto"), 1};
    t.vaciar();
    EXPECT_TRUE(t.lineas.empty());
    EXPECT_FALSE(t.cupon || t.descuentoManual || t.socia);
    // The combos on offer belong to the shop and not to one sale, so emptying the ticket leaves
    // them for the next.
    EXPECT_EQ(t.combos.size(), 1u);
    // Two calls to ponerSocia and one to vaciar. Direct assignments to the fields, such as cupon,
    // emit nothing.
    EXPECT_EQ(avisos.count(), 3);
}

}  // namespace
