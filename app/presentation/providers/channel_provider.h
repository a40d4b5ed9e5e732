#pragma once

#include "domain/entities/channel.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class ChannelRemoteDataSource;

// The business's messaging channels, and every channel action through one path: busy, the
// call, a silent reload, not busy, and the error text or none. One per business session.
class ChannelProvider : public SessionNotifier {
    Q_OBJECT
public:
    explicit ChannelProvider(ChannelRemoteDataSource& source, QObject* parent = nullptr);

    // Failures end in error(): the server's message or "No se pudieron cargar los canales.";
    // the last list read stays. A silent load leaves state and error alone until it ends.
    QCoro::Task<void> load(bool showSpinner = true);

    LoadState state() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }
    const ChannelsInfo& info() const { return info_; }
    // In the server's order.
    std::vector<Channel> channels() const { return info_.channels; }
    std::optional<Channel> porId(const QString& id) const;
    bool facebookConectado() const;

    // An action is running: the screens disable their controls.
    bool ocupado() const { return ocupado_; }
    // The names the last connection of that channel gave back.
    const std::optional<QString>& usuarioTelegram() const { return usuarioTelegram_; }
    const std::optional<QString>& paginaFacebook() const { return paginaFacebook_; }
    const std::optional<QString>& usuarioInstagram() const { return usuarioInstagram_; }

    // The writes give the error text, or none on success; a failed reload after a write that
    // went through is no failure of the write (it shows in error()).
    QCoro::Task<std::optional<QString>> setEnabled(QString channelId, bool enabled);
    QCoro::Task<std::optional<QString>> connectWhatsApp(QString accessToken, QString appSecret,
                                                        QString phoneNumberId, QString wabaId);
    QCoro::Task<std::optional<QString>> connectFacebook(QString appSecret, QString pageId,
                                                        QString pageToken);
    // With nothing given the connected Facebook page is reused.
    QCoro::Task<std::optional<QString>> connectInstagram(std::optional<QString> appSecret = {},
                                                         std::optional<QString> igId = {},
                                                         std::optional<QString> pageId = {},
                                                         std::optional<QString> pageToken = {});
    QCoro::Task<std::optional<QString>> connectTelegram(QString botToken);
    QCoro::Task<std::optional<QString>> disconnectWhatsApp();
    QCoro::Task<std::optional<QString>> disconnectFacebook();
    QCoro::Task<std::optional<QString>> disconnectInstagram();
    QCoro::Task<std::optional<QString>> disconnectTelegram();
    QCoro::Task<std::optional<QString>> disconnectTikTok();
    QCoro::Task<std::optional<QString>> chatEnLaTienda(bool encendido);

    // The error text or none, and the address or none. They leave ocupado() alone and notify
    // nobody.
    using Direccion = std::pair<std::optional<QString>, std::optional<QString>>;
    QCoro::Task<Direccion> inicioDeSesionMeta();
    QCoro::Task<Direccion> registroWhatsApp();
    QCoro::Task<Direccion> inicioDeSesionTikTok();

private:
    using Accion = std::function<QCoro::Task<void>()>;
    using Lectura = std::function<QCoro::Task<std::optional<QString>>()>;

    QCoro::Task<ChannelsInfo> pedir();
    void guardar(ChannelsInfo info);
    void ponerOcupado(bool ocupado);
    QCoro::Task<std::optional<QString>> _guardando(Accion accion);
    QCoro::Task<Direccion> leerDireccion(Lectura lectura, const char* siFalla);

    QCoro::Task<void> conectarFacebookEn(QString appSecret, QString pageId, QString pageToken);
    QCoro::Task<void> conectarInstagramEn(std::optional<QString> appSecret,
                                          std::optional<QString> igId,
                                          std::optional<QString> pageId,
                                          std::optional<QString> pageToken);
    QCoro::Task<void> conectarTelegramEn(QString botToken);

    ChannelRemoteDataSource& source_;
    ChannelsInfo info_;
    bool ocupado_ = false;
    std::optional<QString> usuarioTelegram_;
    std::optional<QString> paginaFacebook_;
    std::optional<QString> usuarioInstagram_;
};
