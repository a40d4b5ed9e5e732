#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Who answers a conversation now. The panel itself only ever sends "bot".
enum class ConversationStatus { bot, esperando, human, closed };

// What produced an assistant reply.
enum class MessageResolver { faq, claude, local, fallback, unknown };

// "faq", "claude", "local", "fallback" exactly; any other text is unknown.
MessageResolver resolverDe(const QString& resolvedBy);

// The five views of the inbox, in the order the inbox offers them.
enum class ConversationFilter { all, pending, mine, unassigned, closed };

// The "vista" the list request sends; none for all.
std::optional<QString> vistaDe(ConversationFilter filtro);
// "Todas", "Pendientes", "Mías", "Sin asignar", "Cerradas".
QString etiquetaDe(ConversationFilter filtro);

// The file a chat message carries. The server keeps chat files for one year.
struct ArchivoDeChat {
    QString id{};
    // "imagen", "audio", "video" or "documento".
    QString tipo = QStringLiteral("documento");
    QString mime{};
    QString nombre = QStringLiteral("archivo");
    qint64 tamano = 0;
    // The server still holds the file.
    bool disponible = false;
    // It may be shown inside the panel; otherwise the panel only sends the user to its address.
    bool enLinea = false;
    // Its path on the server.
    std::optional<QString> url{};
    // Why the server did not store it.
    std::optional<QString> problema{};
    std::optional<QDateTime> caducaAt{};
    std::optional<QDateTime> borradoAt{};

    // Every field read with a type test; missing ones keep the defaults above.
    static ArchivoDeChat fromJson(const Json& json);

    bool esImagen() const { return tipo == u"imagen"; }
    bool esAudio() const { return tipo == u"audio"; }
    bool esVideo() const { return tipo == u"video"; }
    bool esPdf() const { return mime == u"application/pdf"; }

    bool operator==(const ArchivoDeChat& otro) const {
        return id == otro.id && url == otro.url && disponible == otro.disponible &&
               borradoAt == otro.borradoAt;
    }
};

struct ChatMessage {
    QString id{};
    // Only in the offline copy, waiting in the queue.
    bool pendiente = false;
    // When a staff member wrote it without a connection.
    std::optional<QDateTime> escritoAt{};
    std::optional<ArchivoDeChat> archivo{};
    // "user" (the customer), "bot" (the assistant) or "agent" (a staff member).
    QString role = QStringLiteral("user");
    QString content{};
    QDateTime createdAt{};
    MessageResolver resolvedBy = MessageResolver::unknown;
    std::optional<double> confidence{};
    std::optional<qint64> latencyMs{};
    // Why the channel did not deliver it.
    std::optional<QString> entregaError{};

    bool isFromBot() const { return role == u"bot"; }
    bool isFromUser() const { return role == u"user"; }
    bool noLlego() const { return entregaError && !entregaError->isEmpty(); }

    bool operator==(const ChatMessage& otro) const {
        return id == otro.id && role == otro.role && content == otro.content &&
               createdAt == otro.createdAt && archivo == otro.archivo &&
               pendiente == otro.pendiente && escritoAt == otro.escritoAt;
    }
};

// A conversation of the inbox: a list entry, or a detail with its messages.
struct Conversation {
    QString id{};
    // Visitor number of the web chat.
    std::optional<qint64> visitorNo{};
    QString channel = QStringLiteral("web");
    QString externalId{};
    std::optional<QString> contactName{};
    ConversationStatus status = ConversationStatus::bot;
    // Since when the customer waits for a person.
    std::optional<QDateTime> waitingSince{};
    std::optional<QString> assignedTo{};
    std::optional<QString> assignedToName{};
    // List entries only.
    std::optional<QString> lastMessage{};
    qint64 messageCount = 0;
    // The latest activity of a list entry, the start of a detail.
    QDateTime lastMessageAt{};
    bool noVisto = false;
    // Details only: whether the channel's reply window is open, as the server judges it.
    std::optional<bool> ventanaAbierta{};
    // Until when a closed Messenger or Instagram window may still be answered by a person.
    std::optional<QDateTime> personaHasta{};
    // The server's summary of why the customer waits.
    std::optional<QString> resumenEspera{};
    std::vector<ChatMessage> messages{};

    // The contact's name, else "Visitante #7", else a short external id, else "Visitante " and
    // its last six characters.
    QString displayName() const;
    // "#7"; none without a visitor number.
    std::optional<QString> visitorLabel() const;
    bool whatsappSinVentana() const;
    // A closed Messenger or Instagram window that a person may still answer until later than
    // `ahora`.
    bool soloContestaUnaPersona(const QDateTime& ahora) const;
    bool metaSinPlazo(const QDateTime& ahora) const;
    bool laLlevo(const QString& usuario) const { return assignedTo && *assignedTo == usuario; }

    // Only id, status, lastMessageAt, messageCount and noVisto take part: new messages show in
    // the lists, not in equality.
    bool operator==(const Conversation& otro) const {
        return id == otro.id && status == otro.status && lastMessageAt == otro.lastMessageAt &&
               messageCount == otro.messageCount && noVisto == otro.noVisto;
    }
};

// One conversation of the waiting list.
struct EnEspera {
    QString id{};
    QString contacto = QStringLiteral("Alguien");
    QString canal{};

    static EnEspera fromJson(const Json& json);
    bool operator==(const EnEspera&) const = default;
};

// The counter of one channel.
struct ConversacionesPorRed {
    QString channel{};
    // Conversations of that channel with messages nobody has seen.
    qint64 sinVer = 0;

    static ConversacionesPorRed fromJson(const Json& json);
    bool operator==(const ConversacionesPorRed&) const = default;
};

// The age of `desde` at `ahora` in words, for the waiting line: "ahora mismo", "hace 5 min",
// "hace 3 h", "hace 1 día", "hace 4 días".
QString esperaEnPalabras(const QDateTime& desde, const QDateTime& ahora);
