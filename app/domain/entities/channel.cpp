/*
 * Builds the channel list from the server's answer and decides when a channel's permission needs
 * renewing. ChannelsInfo::fromJson is the entry point: it hands each object of the list to
 * Channel::fromJson and the shop chat to ChatDeLaTienda::fromJson. The readers store values as
 * they come; necesitaRenovar works later on the stored error and expiry, with the time its caller
 * passes.
 */
#include "domain/entities/channel.h"

#include "core/utils/lectores.h"

namespace {

// Ten days, in microseconds.
constexpr qint64 kMargenDeRenovacion = 864'000'000'000;

}  // namespace

Channel Channel::fromJson(const Json& json) {
    Channel c;
    c.id = comoTexto(json, "id");
    c.name = comoTexto(json, "name");
    c.description = comoTexto(json, "description");
    c.configurable = booleano(json, "configurable", false);
    c.isConnected = booleano(json, "isConnected", false);
    c.isEnabled = booleano(json, "isEnabled", false);
    c.comingSoon = booleano(json, "comingSoon", false);
    c.publicRef = comoTextoOpcional(json, "publicRef");
    c.coexistence = booleano(json, "coexistence", false);
    c.tokenExpiresAt = fechaLeida(miembro(json, "tokenExpiresAt"));
    c.tokenError = comoTextoOpcional(json, "tokenError");
    c.conversations = numeroTruncado(miembro(json, "conversations"));
    return c;
}

// The error is checked first, so a channel with one needs renewal even without an expiry date.
bool Channel::necesitaRenovar(const QDateTime& ahora) const {
    if (tokenError) {
        return true;
    }
    if (!tokenExpiresAt) {
        return false;
    }
    // The difference is taken to microseconds to match the constant. Nine days left give
    // 777,600,000,000, below the margin, so true; exactly ten days give false, and a past expiry
    // gives a negative number, so true.
    return ahora.msecsTo(*tokenExpiresAt) * 1000 < kMargenDeRenovacion;
}

ChatDeLaTienda ChatDeLaTienda::fromJson(const Json& json) {
    // The values go in by position, in the order the struct declares them. Four of them are
    // neighbouring booleans, so a swapped pair would still compile.
    return {booleano(json, "encendido", false), booleano(json, "pausado", false),
            booleano(json, "hayTienda", false), booleano(json, "publicada", false),
            comoTextoOpcional(json, "pagina")};
}

ChannelsInfo ChannelsInfo::fromJson(const Json& respuesta) {
    ChannelsInfo info;
    for (const Json& c : lista(respuesta, "data")) {
        if (c.is_object()) {
            info.channels.push_back(Channel::fromJson(c));
        }
    }
    // Every key of a "meta" that is no object reads as missing.
    const Json& meta = objeto(respuesta, "meta");
    // The chat stays unset when the member is no object, which differs from a chat whose switches
    // are all off.
    if (const Json& chat = miembro(meta, "tiendaChat"); chat.is_object()) {
        info.tiendaChat = ChatDeLaTienda::fromJson(chat);
    }
    info.tenantSlug = comoTextoOpcional(meta, "tenantSlug");
    info.whatsappWebhookReady = booleano(meta, "whatsappWebhookReady", false);
    info.telegramHeredado = booleano(meta, "telegramHeredado", false);
    info.webhookUrl = comoTextoOpcional(meta, "webhookUrl");
    info.metaLoginReady = booleano(meta, "metaLoginReady", false);
    info.whatsappSignupReady = booleano(meta, "whatsappSignupReady", false);
    return info;
}
