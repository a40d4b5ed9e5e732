#pragma once

#include "domain/entities/channel.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ApiClient;

// The REST client of the business's messaging channels. Every failure arrives as the client's
// ApiException; the writes are never queued, so they fail while the server is out of reach.
// Answers of an unexpected shape give their defaults or none, never an error.
class ChannelRemoteDataSource {
public:
    explicit ChannelRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/admin/channels"; answered from the offline copy while the server is away.
    QCoro::Task<ChannelsInfo> list();

    QCoro::Task<void> setEnabled(QString channelId, bool enabled);

    // The typed values go trimmed into the body and nowhere else. `wabaId` is sent even blank.
    QCoro::Task<void> connectWhatsApp(QString accessToken, QString appSecret, QString phoneNumberId,
                                      QString wabaId);
    // The connected page's name, when the server tells it.
    QCoro::Task<std::optional<QString>> connectFacebook(QString appSecret, QString pageId,
                                                        QString pageToken);
    // Only the values given and not blank are sent; with none the server reuses the connected
    // Facebook page. The Instagram user name, when the server tells it.
    QCoro::Task<std::optional<QString>> connectInstagram(std::optional<QString> appSecret,
                                                         std::optional<QString> igId,
                                                         std::optional<QString> pageId,
                                                         std::optional<QString> pageToken);
    // The bot's user name, when the server tells it.
    QCoro::Task<std::optional<QString>> connectTelegram(QString botToken);

    QCoro::Task<void> disconnectWhatsApp();
    QCoro::Task<void> disconnectFacebook();
    QCoro::Task<void> disconnectInstagram();
    QCoro::Task<void> disconnectTelegram();
    QCoro::Task<void> disconnectTikTok();

    // The addresses where the browser login flows start. Each is personal and single-use, so
    // it is never kept in the offline copy.
    QCoro::Task<std::optional<QString>> inicioDeSesionMeta();
    QCoro::Task<std::optional<QString>> registroWhatsApp();
    QCoro::Task<std::optional<QString>> inicioDeSesionTikTok();

    // Shows or hides the assistant's bubble on the public shop page.
    QCoro::Task<void> chatEnLaTienda(bool encendido);

private:
    QCoro::Task<void> quitar(QString canal);
    QCoro::Task<std::optional<QString>> direccion(QString ruta);

    ApiClient& api_;
};
