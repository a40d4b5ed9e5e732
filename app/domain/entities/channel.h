#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A messaging channel of the business as the server reports it. The booleans are true only
// for the JSON value true.
struct Channel {
    // "whatsapp", "facebook", "instagram", "telegram", "tiktok", "web"; "" when missing.
    QString id;
    QString name;
    QString description;
    // One that the business connects itself.
    bool configurable = false;
    // A connection (credentials or a login) is stored.
    bool isConnected = false;
    // The assistant answers on it; false is paused, the connection stays.
    bool isEnabled = false;
    bool comingSoon = false;
    // The connected account's public identity (number, page, account, bot).
    std::optional<QString> publicRef;
    // The WhatsApp number is also kept in the owner's WhatsApp Business app.
    bool coexistence = false;
    // In local time; only from a text that reads as an ISO 8601 date-time.
    std::optional<QDateTime> tokenExpiresAt;
    std::optional<QString> tokenError;
    qint64 conversations = 0;

    static Channel fromJson(const Json& json);

    // True with a renewal error, or when the permission runs out less than 10 days after
    // `ahora` (an expiry already past included).
    bool necesitaRenovar(const QDateTime& ahora) const;

    bool operator==(const Channel&) const = default;
};

// The assistant's chat bubble on the public shop page.
struct ChatDeLaTienda {
    // The business wants the bubble on its shop page.
    bool encendido = false;
    // The web channel is paused.
    bool pausado = false;
    bool hayTienda = false;
    bool publicada = false;
    std::optional<QString> pagina;

    static ChatDeLaTienda fromJson(const Json& json);
};

// The channel list with the server's facts about it. The default value is the empty one.
struct ChannelsInfo {
    // In the server's order.
    std::vector<Channel> channels;
    std::optional<ChatDeLaTienda> tiendaChat;
    std::optional<QString> tenantSlug;
    // The server can receive WhatsApp messages (it has a public HTTPS address).
    bool whatsappWebhookReady = false;
    // A Telegram bot set up on the server itself already answers for the business.
    bool telegramHeredado = false;
    std::optional<QString> webhookUrl;
    bool metaLoginReady = false;
    bool whatsappSignupReady = false;

    // The list answer: channels from the objects of "data", facts from the object "meta".
    static ChannelsInfo fromJson(const Json& respuesta);
};
