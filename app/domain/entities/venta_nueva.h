#pragma once

#include "core/tienda/combos.h"
#include "domain/entities/caja.h"
#include "domain/entities/venta_caja.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The money of a register sale. The ticket and the finished sale both go through these rules,
// so they give the same cents; every rounding goes through Dinero.

// "porcentaje" (`valor` percent of the amount after combos) or "monto" (`valor` dollars).
struct DescuentoManual {
    QString tipo{};
    double valor = 0;
};

// The partner price of the variant, or of the product without one, when `conPrecioSocia` and
// there is one; else the variant's or the product's `precio`. A variant without partner price
// never takes the product's.
double precioUnitario(const ProductoCaja& producto, const VarianteCaja* variante,
                      bool conPrecioSocia);
// The normal price combos start from: `precioAntes`, else `precio`, of the variant when there
// is one, else of the product. The partner price plays no part.
double precioBase(const ProductoCaja& producto, const VarianteCaja* variante);

// The sum of price times units, rounded once to cents.
double subtotalDe(const std::vector<LineaParaCombo>& lineas);
// The combos in force over the lines; none apply with a partner.
ResultadoCombos combosDe(const std::vector<LineaParaCombo>& lineas,
                         const std::vector<ComboVigente>& combos, bool conSocia);
// The subtotal less what the combos saved, to cents.
double trasCombosDe(const std::vector<LineaParaCombo>& lineas,
                    const std::vector<ComboVigente>& combos, bool conSocia);
// The manual discount on the amount after combos: 0 without one, never above that amount, to
// cents.
double descuentoDe(const std::optional<DescuentoManual>& descuento, double trasCombos);
// `a` less `b`, to cents.
double restaEnCentavos(double a, double b);
// The amount after combos less the manual discount, to cents.
double totalDe(const std::vector<LineaParaCombo>& lineas, const std::vector<ComboVigente>& combos,
               bool conSocia, const std::optional<DescuentoManual>& descuento);

// A sale as the checkout hands it to the register's data source.
struct VentaNueva {
    QString id{};  // random UUID v4, also the sale's idempotency key
    std::vector<LineaVentaCaja> lineas{};
    QString formaPago{};
    std::optional<double> recibido{};
    std::optional<QString> cupon{};
    std::optional<DescuentoManual> descuentoManual{};
    std::optional<QString> cliente{};
    std::optional<QString> telefono{};
    std::optional<QString> identificacion{};
    QSet<QString> clavesConStock{};  // line keys of the products that keep stock
    std::vector<ComboVigente> combos{};
    std::optional<QString> socia{};  // the chosen partner's number

    // Computed anew on each read.
    double subtotal() const;
    ResultadoCombos conCombos() const;
    double trasCombos() const;
    double descuentoAMano() const;
    double total() const;

private:
    std::vector<LineaParaCombo> paraCombos() const;
};
