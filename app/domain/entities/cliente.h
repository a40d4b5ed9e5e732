#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A client business of the platform (a tenant, as the server calls it), as the operator's
// screens show it. Times are local.
struct Client {
    QString id{};
    QString name{};
    // The business's public identifier, which its web chat uses.
    QString slug{};
    QDateTime createdAt{};
    std::optional<QString> contactEmail{};
    // The operator's own notes.
    std::optional<QString> notes{};
    bool isActive = true;
    // "cliente" (Meta charges the business's card) or "plataforma" (the business tops up).
    QString billingMode = QStringLiteral("cliente");
    // "prueba", "activo" or "suspendido".
    QString planStatus = QStringLiteral("activo");
    QString perfil = QStringLiteral("general");
    // "pequena", "mediana" or "grande".
    QString tamano = QStringLiteral("pequena");
    bool historiaClinica = false;
    bool facturacion = true;
    // Professionals who attend without an account of the panel.
    qint64 fichasSinCuenta = 0;
    // The reseller who sold it; none when the platform did.
    std::optional<QString> supervisorId{};
    qint64 faqs = 0;
    qint64 faqsPending = 0;
    qint64 conversations = 0;
    qint64 users = 0;
    QStringList channels{};
    QStringList unlockedChannels{};
    qint64 planUsers = 4;
    qint64 giftedUsers = 0;
    std::optional<QDateTime> giftUntil{};
    bool giftActive = false;
    qint64 contractedUsers = 0;
    qint64 freeSeats = 0;
    qint64 conversationsLast7Days = 0;
    std::optional<QDateTime> lastMessageAt{};
    // Whole percentage of bot messages resolved without a person; none when unknown.
    std::optional<qint64> resolutionRate{};
    qint64 botMessages = 0;
    qint64 handedOver = 0;

    bool esConsultorio() const { return perfil == u"medicina"; }
    bool tieneBot() const { return planStatus == u"activo"; }
    // The last message is 14 or more whole days old at `ahora`; without one, it had at least
    // one conversation.
    bool isDormant(const QDateTime& ahora) const;

    // What the edit form changes; a field left empty keeps its value.
    struct Cambios {
        std::optional<QString> contactEmail{};
        std::optional<bool> isActive{};
        std::optional<QString> name{};
        std::optional<QString> notes{};
    };
    Client copyWith(const Cambios& cambios) const;

    // Over 25 fields: createdAt, tamano, fichasSinCuenta, supervisorId, faqsPending, channels and
    // handedOver take no part.
    bool operator==(const Client& otro) const;
};

// The JSON form of a tenant. Texts take any value's text form, counters a number (truncated)
// or a text of a whole number; nothing is checked further and nothing throws.
class ClientModel {
public:
    ClientModel() = delete;

    // `ahora` stands for a missing or unreadable "createdAt".
    static Client fromJson(const Json& json, const QDateTime& ahora);
};

// A business just created, with the password the server made for its first owner ("" when the
// answer has none).
struct NewClient {
    Client client{};
    QString initialPassword{};
};

// An owner's new temporary password.
struct ContrasenaRestablecida {
    QString email{};
    QString password{};
};

// An owner of a business, who may be given a new password.
struct PropietarioDelCliente {
    QString email{};
    QString id{};
    QString name{};

    bool operator==(const PropietarioDelCliente&) const = default;
};
