#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// The shop's customers as the server (or, while a change waits in the queue, the device) gives
// them. Money in dollars. Every reader is tolerant: a member of another type gives its default.

// One customer of the list, known by the phone number.
struct ClienteTienda {
    // International form, digits only ("593991234567"): the key, in paths and WhatsApp links.
    QString numero{};
    QString telefono{};  // as shown to people
    std::optional<QString> nombre{};
    std::optional<QString> identificacion{};
    std::optional<QString> correo{};
    std::optional<QString> notas{};
    qint64 compras = 0;
    double gastado = 0;
    double ticketPromedio = 0;
    // Both as written, in the offset they carry.
    std::optional<QDateTime> ultimaCompra{};
    std::optional<QDateTime> desde{};
    bool socia = false;
    bool quiereSerSocia = false;      // asked from the shop's page
    std::optional<QString> ciudad{};  // given with that request
    // The shop's word for a partner: "socia" or "socio".
    QString sociaPalabra = QStringLiteral("socio");

    static ClienteTienda fromJson(const Json& json);
};

// One purchase of the customer's card: a sale at the register or a web order.
struct CompraCliente {
    QString id{};
    qint64 numero = 0;
    // "caja" for the register; anything else is a web order.
    QString origen = QStringLiteral("web");
    QString estado{};  // the order's state
    double total = 0;
    QDateTime fecha{};  // local time; the moment of reading when missing
    // "2 × Aretes", "2 × Aretes (Dorado)".
    QStringList lineas{};

    static CompraCliente fromJson(const Json& json);
};

struct FavoritoCliente {
    QString nombre{};
    qint64 unidades = 0;
};

// The customer's card: the customer and what the card adds.
struct FichaCliente {
    ClienteTienda cliente{};
    std::vector<CompraCliente> historial{};
    std::vector<FavoritoCliente> favoritos{};  // what the customer buys most
    std::optional<QString> conversacionId{};
    std::optional<QString> sociaEnlace{};  // the customer's own partner link
    bool sociosActivos = false;            // the shop's partner programme is on

    static FichaCliente fromJson(const Json& json);
};
