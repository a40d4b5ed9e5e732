/*
 * Works out the money of a sale being made: unit prices, subtotal, combo savings, manual discount
 * and total. The free functions hold the arithmetic over plain lists of lines; the VentaNueva
 * methods convert their lines with paraCombos() and pass on their own combos, socia and discount.
 * The order is fixed: combos come off the subtotal, then the manual discount is taken on what
 * remains. Nothing is cached, so each method recomputes from the current fields.
 */
#include "domain/entities/venta_nueva.h"

#include "core/utils/decimal.h"
#include "core/utils/numeros.h"

#include <algorithm>

double precioUnitario(const ProductoCaja& producto, const VarianteCaja* variante,
                      bool conPrecioSocia) {
    if (conPrecioSocia) {
        // With a variant, only the variant's own precioSocia counts. If the product has one of 8
        // but the variant has none and costs 12, the price is 12.
        const std::optional<double> socia =
            variante != nullptr ? variante->precioSocia : producto.precioSocia;
        if (socia) {
            return *socia;
        }
    }
    return variante != nullptr ? variante->precio : producto.precio;
}

// The earlier price wins when there is one: precioAntes 10 with precio 7 gives 10. The product's
// prices are ignored once a variant is given.
double precioBase(const ProductoCaja& producto, const VarianteCaja* variante) {
    return variante != nullptr ? variante->precioAntes.value_or(variante->precio)
                               : producto.precioAntes.value_or(producto.precio);
}

double subtotalDe(const std::vector<LineaParaCombo>& lineas) {
    SumaDeDinero suma;
    for (const LineaParaCombo& l : lineas) {
        suma.sumar(l.precio, l.cantidad);
    }
    return suma.total().enDolares();
}

ResultadoCombos combosDe(const std::vector<LineaParaCombo>& lineas,
                         const std::vector<ComboVigente>& combos, bool conSocia) {
    // A socia sale passes an empty combo list, so the two benefits do not add up, and callers
    // still get a ResultadoCombos without a separate branch.
    return conSocia ? aplicarCombos(lineas, {}) : aplicarCombos(lineas, combos);
}

double restaEnCentavos(double a, double b) {
    // Subtracts by adding b with quantity -1, which avoids plain double subtraction, where 0.3 -
    // 0.1 gives 0.19999999999999998.
    return SumaDeDinero().sumar(a).sumar(b, -1).total().enDolares();
}

double trasCombosDe(const std::vector<LineaParaCombo>& lineas,
                    const std::vector<ComboVigente>& combos, bool conSocia) {
    return restaEnCentavos(subtotalDe(lineas), combosDe(lineas, combos, conSocia).ahorro);
}

namespace {

// `porcentaje` percent of `monto` in whole cents, halves away from zero, taken exactly.
qint64 centavosDelPorcentaje(double porcentaje, double monto) {
    const std::optional<Decimal> p = Decimal::deDoble(porcentaje);
    const std::optional<Decimal> m = Decimal::deDoble(monto);
    if (p && m) {
        try {
            // The factor 0.01 turns the percentage into a fraction, and rounding to two places
            // yields cents: 10 percent of 0.25 is 0.025, so 3 cents.
            return (*p * *m * Decimal(1, 2)).redondeado(2);
        } catch (const NumeroFueraDeRango&) {
        }
    }
    // Reached when either number has no Decimal form or the product is out of range; the empty
    // catch above falls through to this calculation in doubles.
    return Dinero(porcentaje * monto / 100).centavos();
}

}  // namespace

double descuentoDe(const std::optional<DescuentoManual>& descuento, double trasCombos) {
    if (!descuento) {
        return 0;
    }
    // Any tipo other than "porcentaje" is taken as an amount in dollars.
    const qint64 pedido = descuento->tipo == u"porcentaje"
                              ? centavosDelPorcentaje(descuento->valor, trasCombos)
                              : Dinero(descuento->valor).centavos();
    // Capped at what the combos leave, so the discount cannot push the total below zero: 15
    // dollars off 12.50 becomes 12.50.
    return Dinero::deCentavos(std::min(pedido, Dinero(trasCombos).centavos())).enDolares();
}

double totalDe(const std::vector<LineaParaCombo>& lineas, const std::vector<ComboVigente>& combos,
               bool conSocia, const std::optional<DescuentoManual>& descuento) {
    // The same amount serves as the discount's base and as what it is taken from. A subtotal of 20
    // with 2 saved in combos leaves 18; 10 percent is 1.80, so the total is 16.20.
    const double tras = trasCombosDe(lineas, combos, conSocia);
    return restaEnCentavos(tras, descuentoDe(descuento, tras));
}

std::vector<LineaParaCombo> VentaNueva::paraCombos() const {
    std::vector<LineaParaCombo> r;
    r.reserve(lineas.size());
    for (const LineaVentaCaja& l : lineas) {
        // A line without precioBase uses the price charged as its normal price.
        r.push_back({l.productoId, l.cantidad, l.precio, l.precioBase.value_or(l.precio)});
    }
    return r;
}

double VentaNueva::subtotal() const {
    return subtotalDe(paraCombos());
}

ResultadoCombos VentaNueva::conCombos() const {
    return combosDe(paraCombos(), combos, socia.has_value());
}

double VentaNueva::trasCombos() const {
    return trasCombosDe(paraCombos(), combos, socia.has_value());
}

double VentaNueva::descuentoAMano() const {
    return descuentoDe(descuentoManual, trasCombos());
}

double VentaNueva::total() const {
    return totalDe(paraCombos(), combos, socia.has_value(), descuentoManual);
}
