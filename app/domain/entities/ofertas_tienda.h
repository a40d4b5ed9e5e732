#pragma once

#include "core/utils/json.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The shop's offers as the server (or, while a change waits in the queue, the device) gives
// them: discounts, coupons and combos. Money in dollars. Every reader is tolerant: a member of
// another type gives its default, never an error.

// The day of an offer as written ("2025-03-05", or the date part of a date-time in its own
// offset), the same in every zone; nothing for anything else.
std::optional<QDate> diaDeOferta(const Json& valor);
// "yyyy-MM-dd", or null.
Json diaDeOfertaComoJson(const std::optional<QDate>& dia);

struct ProductoElegido {
    QString id{};
    QString nombre{};

    static ProductoElegido fromJson(const Json& json);
};

// What discounts and coupons share: the value and the part of the shop it covers.
struct ConAlcance {
    QString id{};
    // "porcentaje", "monto" or "envio_gratis".
    QString tipo = QStringLiteral("porcentaje");
    std::optional<double> valor{};  // percentage or dollars; none for free delivery
    // "todo", "categoria" or "productos".
    QString alcance = QStringLiteral("todo");
    std::optional<QString> categoriaId{};
    std::optional<QString> categoria{};  // the category's name
    std::vector<ProductoElegido> productos{};
    std::optional<QDate> desde{};
    std::optional<QDate> hasta{};
    bool activo = true;
    // "vigente", "programado", "vencido", "apagado"; coupons also "agotado".
    QString estado = QStringLiteral("vigente");

    // "Collares", "una categoría", "Aretes", "3 productos", "toda la tienda".
    QString aQue() const;
    // "15 %", "12.50 %", "$12,50", "$3", "Envío gratis".
    QString cuanto() const;

protected:
    void leerAlcance(const Json& json);
};

struct DescuentoTienda : ConAlcance {
    QString nombre{};

    static DescuentoTienda fromJson(const Json& json);
};

struct CuponTienda : ConAlcance {
    QString codigo{};
    std::optional<double> minimo{};      // minimum purchase
    std::optional<qint64> limiteUsos{};  // none: no limit
    qint64 usos = 0;
    bool unoPorCliente = false;

    static CuponTienda fromJson(const Json& json);
};

struct ProductoDelCombo {
    QString id{};
    QString nombre{};
    qint64 cantidad = 1;
    std::optional<double> precio{};  // unit price

    static ProductoDelCombo fromJson(const Json& json);
};

struct ComboTienda {
    QString id{};
    QString nombre{};
    // "precio" (`valor` is the combo's price), "porcentaje" off the normal price or "monto"
    // (dollars off).
    QString tipo = QStringLiteral("precio");
    double valor = 0;
    std::vector<ProductoDelCombo> productos{};
    double normal = 0;  // the products' prices times their units
    std::optional<QDate> desde{};
    std::optional<QDate> hasta{};
    bool activo = true;
    // As discounts, and "incompleto" when a product is no longer on sale.
    QString estado = QStringLiteral("vigente");

    // "2 × Aretes + Pulsera".
    QString queLleva() const;

    static ComboTienda fromJson(const Json& json);
};

// The answer of the offers read, each list in the server's order.
struct DescuentosYCupones {
    std::vector<DescuentoTienda> descuentos{};
    std::vector<CuponTienda> cupones{};
    std::vector<ComboTienda> combos{};

    // From the answer's "data".
    static DescuentosYCupones fromJson(const Json& data);
};
