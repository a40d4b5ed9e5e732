#include "presentation/providers/channel_provider.h"

#include "core/errors/api_exception.h"
#include "core/utils/registro.h"
#include "data/datasources/channel_remote_datasource.h"

#include <QPointer>

#include <algorithm>
#include <utility>

ChannelProvider::ChannelProvider(ChannelRemoteDataSource& source, QObject* parent)
    : SessionNotifier(parent), source_(source) {}

std::optional<Channel> ChannelProvider::porId(const QString& id) const {
    const auto it = std::find_if(info_.channels.begin(), info_.channels.end(),
                                 [&id](const Channel& c) { return c.id == id; });
    return it == info_.channels.end() ? std::nullopt : std::optional<Channel>(*it);
}

bool ChannelProvider::facebookConectado() const {
    const std::optional<Channel> facebook = porId(QStringLiteral("facebook"));
    return facebook && facebook->isConnected;
}

QCoro::Task<void> ChannelProvider::load(bool showSpinner) {
    const std::optional<QString> error =
        co_await cargar(showSpinner, &ChannelProvider::pedir, &ChannelProvider::guardar,
                        "No se pudieron cargar los canales.");
    Q_UNUSED(error);
}

QCoro::Task<ChannelsInfo> ChannelProvider::pedir() {
    return source_.list();
}

void ChannelProvider::guardar(ChannelsInfo info) {
    info_ = std::move(info);
}

void ChannelProvider::ponerOcupado(bool ocupado) {
    ocupado_ = ocupado;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> ChannelProvider::_guardando(Accion accion) {
    const std::optional<QString> error = co_await escribirYRecargar(
        std::move(accion), &ChannelProvider::ponerOcupado, &ChannelProvider::load,
        "No se pudo guardar el canal.", "Un canal no se guardó:");
    co_return error;
}

QCoro::Task<ChannelProvider::Direccion> ChannelProvider::leerDireccion(Lectura lectura,
                                                                       const char* siFalla) {
    Direccion resultado;
    try {
        QCoro::Task<std::optional<QString>> tarea = lectura();
        resultado.second = co_await std::move(tarea);
    } catch (const ApiException& e) {
        resultado.first = e.message();
    } catch (const std::exception& e) {
        qCWarning(lcSession) << "No se obtuvo la dirección de inicio de sesión:" << e.what();
        resultado.first = QString::fromUtf8(siFalla);
    }
    co_return resultado;
}

QCoro::Task<void> ChannelProvider::conectarFacebookEn(QString appSecret, QString pageId,
                                                      QString pageToken) {
    const QPointer<ChannelProvider> vivo(this);
    const std::optional<QString> pagina = co_await source_.connectFacebook(
        std::move(appSecret), std::move(pageId), std::move(pageToken));
    if (vivo) {
        paginaFacebook_ = pagina;
    }
}

QCoro::Task<void> ChannelProvider::conectarInstagramEn(std::optional<QString> appSecret,
                                                       std::optional<QString> igId,
                                                       std::optional<QString> pageId,
                                                       std::optional<QString> pageToken) {
    const QPointer<ChannelProvider> vivo(this);
    const std::optional<QString> usuario = co_await source_.connectInstagram(
        std::move(appSecret), std::move(igId), std::move(pageId), std::move(pageToken));
    if (vivo) {
        usuarioInstagram_ = usuario;
    }
}

QCoro::Task<void> ChannelProvider::conectarTelegramEn(QString botToken) {
    const QPointer<ChannelProvider> vivo(this);
    const std::optional<QString> usuario = co_await source_.connectTelegram(std::move(botToken));
    if (vivo) {
        usuarioTelegram_ = usuario;
    }
}

QCoro::Task<std::optional<QString>> ChannelProvider::setEnabled(QString channelId, bool enabled) {
    Accion accion = [this, channelId, enabled] {
        return source_.setEnabled(channelId, enabled);
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::connectWhatsApp(QString accessToken,
                                                                     QString appSecret,
                                                                     QString phoneNumberId,
                                                                     QString wabaId) {
    Accion accion = [this, accessToken, appSecret, phoneNumberId, wabaId] {
        return source_.connectWhatsApp(accessToken, appSecret, phoneNumberId, wabaId);
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::connectFacebook(QString appSecret,
                                                                     QString pageId,
                                                                     QString pageToken) {
    paginaFacebook_.reset();
    Accion accion = [this, appSecret, pageId, pageToken] {
        return conectarFacebookEn(appSecret, pageId, pageToken);
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::connectInstagram(
    std::optional<QString> appSecret, std::optional<QString> igId, std::optional<QString> pageId,
    std::optional<QString> pageToken) {
    usuarioInstagram_.reset();
    Accion accion = [this, appSecret, igId, pageId, pageToken] {
        return conectarInstagramEn(appSecret, igId, pageId, pageToken);
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::connectTelegram(QString botToken) {
    usuarioTelegram_.reset();
    Accion accion = [this, botToken] {
        return conectarTelegramEn(botToken);
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::disconnectWhatsApp() {
    Accion accion = [this] {
        return source_.disconnectWhatsApp();
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::disconnectFacebook() {
    paginaFacebook_.reset();
    Accion accion = [this] {
        return source_.disconnectFacebook();
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::disconnectInstagram() {
    usuarioInstagram_.reset();
    Accion accion = [this] {
        return source_.disconnectInstagram();
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::disconnectTelegram() {
    usuarioTelegram_.reset();
    Accion accion = [this] {
        return source_.disconnectTelegram();
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::disconnectTikTok() {
    Accion accion = [this] {
        return source_.disconnectTikTok();
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<std::optional<QString>> ChannelProvider::chatEnLaTienda(bool encendido) {
    Accion accion = [this, encendido] {
        return source_.chatEnLaTienda(encendido);
    };
    const std::optional<QString> error = co_await _guardando(std::move(accion));
    co_return error;
}

QCoro::Task<ChannelProvider::Direccion> ChannelProvider::inicioDeSesionMeta() {
    Lectura lectura = [this] {
        return source_.inicioDeSesionMeta();
    };
    const Direccion resultado =
        co_await leerDireccion(std::move(lectura), "No se pudo empezar la conexión con Facebook.");
    co_return resultado;
}

QCoro::Task<ChannelProvider::Direccion> ChannelProvider::registroWhatsApp() {
    Lectura lectura = [this] {
        return source_.registroWhatsApp();
    };
    const Direccion resultado =
        co_await leerDireccion(std::move(lectura), "No se pudo empezar la conexión con WhatsApp.");
    co_return resultado;
}

QCoro::Task<ChannelProvider::Direccion> ChannelProvider::inicioDeSesionTikTok() {
    Lectura lectura = [this] {
        return source_.inicioDeSesionTikTok();
    };
    const Direccion resultado =
        co_await leerDireccion(std::move(lectura), "No se pudo empezar la conexión con TikTok.");
    co_return resultado;
}
