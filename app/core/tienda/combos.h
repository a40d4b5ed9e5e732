#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QtGlobal>

#include <string_view>
#include <vector>

// The register's combos: which apply to a sale, how often, and what the customer saves. Pure,
// without I/O; amounts are dollars, every rounding to cents through Dinero.

// One line of a sale as the engine sees it. Variants of one product share its id.
struct LineaParaCombo {
    QString productoId{};
    qint64 cantidad = 0;
    double precio = 0;  // the unit price paid on the line
    double base = 0;    // the unit's normal price, before any promotion
};

// One product of a combo and how many of its units the combo takes.
struct ItemDeCombo {
    qint64 cantidad = 1;
    QString productoId{};
};

// A combo on sale at the register. `tipo` is "precio" (it costs `valor`), "porcentaje"
// (`valor` percent off its contents) or "monto" (`valor` dollars off them).
struct ComboVigente {
    QString id{};
    QString nombre{};
    QString tipo = QStringLiteral("precio");
    double valor = 0;
    std::vector<ItemDeCombo> items{};

    // Never throws: a missing or mistyped value takes its default (a text that holds digits
    // is no number).
    static ComboVigente fromJson(const Json& json);
};

// A combo as it applied to a sale or an order: how many times, and what it saved in all.
struct ComboAplicado {
    QString nombre{};
    qint64 veces = 1;
    double ahorro = 0;  // dollars

    static ComboAplicado fromJson(const Json& json);
    // The objects of the member's array; nothing when it is no array.
    static std::vector<ComboAplicado> listaDe(const Json& json, std::string_view clave);
    // {"nombre", "veces", "ahorro"}, in that order, as the sale carries it.
    Json toJson() const;
};

struct ResultadoCombos {
    std::vector<ComboAplicado> combos{};  // in the order each first applied
    double ahorro = 0;                    // the whole saving, to cents
};

// Each pass applies the one combo that saves most on the dearest units still free (the first
// listed on a tie) and takes its units; it stops when none saves anything. A combo without
// items, or with an item of less than one unit, never applies.
ResultadoCombos aplicarCombos(const std::vector<LineaParaCombo>& lineas,
                              const std::vector<ComboVigente>& combos);

// The combo's price from the normal price of its contents: `valor` itself for "precio"; for
// "porcentaje" that percentage off, and for any other kind `valor` dollars off but never below
// 0, each rounded to cents as Dinero rounds (50 % of 2.01 is 1.01).
double precioDelCombo(const QString& tipo, double valor, double normal);
