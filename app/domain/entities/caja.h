#pragma once

#include "core/tienda/combos.h"
#include "core/utils/json.h"
#include "domain/entities/venta_caja.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

// The cash register's answer and the small readers its screens share. Money in dollars.

// The key of one product or variant on the ticket, among the device's reservations and in a
// sale's offline patches: "abc:xyz", or "abc:-" without a variant.
QString claveDeLinea(const QString& productoId, const std::optional<QString>& varianteId);

// An amount for the shop's texts, written from Dinero's cents: "12", "12.50"; 0.1 + 0.2 is
// "0.30".
QString sinCeros(double dolares);

// The "combos" of a sale: the objects of its array, nothing for anything else.
std::vector<ComboAplicado> combosEnVenta(const Json& venta);

// A non-empty ISO 8601 date-time text with the offset it was written with; nothing else.
std::optional<QDateTime> diaComoEscrito(const Json& valor);

struct VarianteCaja {
    QString id{};
    QString nombre{};
    std::optional<QString> codigo{};
    double precio = 0;
    std::optional<double> precioAntes{};
    std::optional<double> precioSocia{};
    qint64 stock = 0;

    static VarianteCaja fromJson(const Json& json);
};

struct ProductoCaja {
    QString id{};
    QString nombre{};
    std::optional<QString> categoriaId{};
    std::optional<QString> codigo{};  // typed or scanned at the register
    std::optional<QString> foto{};
    double precio = 0;
    std::optional<double> precioAntes{};  // before an offer
    std::optional<double> precioSocia{};
    bool controlaStock = false;
    qint64 stock = 0;
    std::vector<VarianteCaja> variantes{};

    static ProductoCaja fromJson(const Json& json);
};

// Units of one product or variant reserved for this device, to sell without connection.
struct ApartadoCaja {
    QString productoId{};
    std::optional<QString> varianteId{};
    qint64 cantidad = 0;

    static ApartadoCaja fromJson(const Json& json);
};

struct SociaCaja {
    std::optional<QString> nombre{};
    QString numero{};
    QString telefono{};  // the number when the partner has no phone of its own
};

struct CategoriaCaja {
    QString id{};
    QString nombre{};
};

// In the shop's namespace: the PDF layout has a box of that name.
namespace tienda {

struct Caja {
    QString nombre{};
    QString sociosPalabra = QStringLiteral("socio");  // "socia" or "socio"
    std::optional<std::vector<SociaCaja>> socias{};   // none when the answer has no list
    std::vector<ProductoCaja> productos{};
    std::vector<CategoriaCaja> categorias{};
    std::vector<ApartadoCaja> apartados{};  // only those above 0 units
    std::vector<VentaCaja> ventas{};        // today's, as the server orders them
    std::vector<ComboVigente> combos{};     // in force

    // From the answer's "data".
    static Caja fromJson(const Json& data);

    // Units reserved on this device for the product or variant; a missing variant matches only
    // an entry without one.
    qint64 apartado(const QString& productoId, const std::optional<QString>& varianteId) const;
};

}  // namespace tienda

// The sales of a list that were not cancelled.
struct ResumenDelDia {
    qint64 cuantas = 0;
    double total = 0;
    // Payment form key and its total, in the order each form first occurs.
    std::vector<std::pair<QString, double>> porForma{};

    static ResumenDelDia de(const std::vector<VentaCaja>& ventas);
};
