#pragma once

#include "core/utils/json.h"
#include "domain/entities/combo_aplicado.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// One line of a sale at the cash register.
struct LineaVentaCaja {
    QString productoId{};
    std::optional<QString> varianteId{};
    QString nombre{};
    std::optional<QString> variante{};  // the variant's name
    qint64 cantidad = 1;
    double precio = 0;  // unit price charged, dollars
    // The unit's normal price for combos, set only on the lines of a new sale; never read or
    // written as JSON.
    std::optional<double> precioBase{};

    static LineaVentaCaja fromJson(const Json& json);
    // {"productoId", "varianteId", "nombre", "variante", "cantidad", "precio"}, nulls included.
    Json toJson() const;
};

// A sale of the cash register as the server answers it; money in dollars.
struct VentaCaja {
    QString id{};
    qint64 numero = 0;  // 0 while the server has not numbered it
    // "entregado", or "cancelado" once cancelled.
    QString estado = QStringLiteral("entregado");
    double total = 0;
    double subtotal = 0;  // the sum of the lines
    double descuento = 0;
    std::vector<ComboAplicado> combos{};
    double descuentoCombos = 0;
    // "efectivo", "transferencia", "tarjeta" or "otro".
    QString formaPago = QStringLiteral("efectivo");
    std::optional<double> recibido{};
    std::optional<double> vuelto{};
    std::optional<QString> cliente{};
    std::optional<QString> telefono{};
    std::optional<QString> whatsapp{};
    std::vector<LineaVentaCaja> lineas{};
    QDateTime fecha{};  // local time; the moment of reading when missing
    bool sinConexion = false;
    std::optional<QString> cupon{};
    std::optional<QString> descuentoNota{};
    std::optional<QString> stockPorRevisar{};  // the server's note on stock to review
    std::optional<QString> motivo{};           // why it was cancelled
    std::optional<QString> vendedor{};
    bool pendiente = false;  // still waits in the offline queue

    bool anulada() const { return estado == u"cancelado"; }

    static VentaCaja fromJson(const Json& json);
    // The map fromJson reads back into an equal sale, keys in the server's order, absent values
    // as null and the time in UTC. "motivo" is not written.
    Json toJson() const;
};
