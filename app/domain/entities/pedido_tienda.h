#pragma once

#include "core/utils/json.h"
#include "domain/entities/combo_aplicado.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// One item of a web-shop order.
struct LineaPedidoTienda {
    QString nombre{};
    std::optional<QString> variante{};  // the variant's name
    qint64 cantidad = 0;
    double precio = 0;  // unit price, dollars

    static LineaPedidoTienda fromJson(const Json& json);
};

// An order placed on the shop's web page, read leniently: every field falls back to its default.
struct PedidoTienda {
    QString id{};
    qint64 numero = 0;
    // "nuevo", "confirmado", "entregado" or "cancelado".
    QString estado = QStringLiteral("nuevo");
    QString cliente{};
    std::optional<QString> telefono{};
    std::optional<QString> whatsapp{};
    // "retiro" (pick-up at the shop) or "envio" (delivery to `direccion`).
    QString entrega = QStringLiteral("retiro");
    std::optional<QString> direccion{};
    std::optional<QString> observacion{};
    // The reason given when it was cancelled.
    std::optional<QString> motivo{};
    std::vector<LineaPedidoTienda> lineas{};
    double total = 0;
    QDateTime fecha{};  // local time; the moment of reading when missing
    std::optional<QString> cupon{};
    double descuento = 0;
    bool envioGratis = false;
    std::vector<ComboAplicado> combos{};

    static PedidoTienda fromJson(const Json& json);
};
