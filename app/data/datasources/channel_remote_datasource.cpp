/*
 * Turns calls about messaging channels into requests under one base path and picks the few useful
 * fields out of the answers. The connect methods build a trimmed JSON body, PUT it to the
 * channel's own path and, except for WhatsApp, read one name from the answer's "data". The
 * disconnect and address methods are thin wrappers that hand back the task of quitar or direccion.
 * Nothing is kept between calls but the reference to the ApiClient, which must outlive both this
 * object and its running tasks.
 */
#include "data/datasources/channel_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"

#include <utility>

namespace {

constexpr const char* kRutaDeCanales = "/api/admin/channels";

// The channel goes in as a path segment of its own, so an id that comes from a caller belongs here
// and not in rutaDeCanales.
QString rutaDelCanal(QStringView canal) {
    return Ruta(QString::fromLatin1(kRutaDeCanales)).segmento(canal).texto();
}

// Joins the text as it stands, with no encoding, so `resto` must be a fixed Latin-1 literal. It
// may hold slashes: "web/tienda" gives "/api/admin/channels/web/tienda".
QString rutaDeCanales(const char* resto) {
    return QString::fromLatin1(kRutaDeCanales) + QLatin1Char('/') + QString::fromLatin1(resto);
}

Json recortadoEnJson(const QString& valor) {
    return aJson(valor.trimmed());
}

// The text of `clave` inside an object "data"; none for any other shape.
std::optional<QString> textoDeLosDatos(const Json& respuesta, std::string_view clave) {
    const Json& datos = miembro(respuesta, "data");
    if (!datos.is_object()) {
        return std::nullopt;
    }
    return comoTextoOpcional(datos, clave);
}

// A value that is none or only spaces leaves the key out altogether, instead of sending null or
// "". So "  " adds nothing, while " 42 " is sent as "42".
void ponerSiNoEstaEnBlanco(Json& cuerpo, const char* clave, const std::optional<QString>& valor) {
    if (valor && !valor->trimmed().isEmpty()) {
        cuerpo[clave] = recortadoEnJson(*valor);
    }
}

}  // namespace

QCoro::Task<ChannelsInfo> ChannelRemoteDataSource::list() {
    const QString ruta = QString::fromLatin1(kRutaDeCanales);
    const Json respuesta = co_await api_.get(ruta);
    // The parser gets the whole answer, not just its "data".
    co_return ChannelsInfo::fromJson(respuesta);
}

QCoro::Task<void> ChannelRemoteDataSource::setEnabled(QString channelId, bool enabled) {
    const QString ruta = rutaDelCanal(channelId);
    Json cuerpo = Json::object();
    cuerpo["isEnabled"] = enabled;
    const Json respuesta = co_await api_.patch(ruta, std::move(cuerpo));
    Q_UNUSED(respuesta);
}

QCoro::Task<void> ChannelRemoteDataSource::connectWhatsApp(QString accessToken, QString appSecret,
                                                           QString phoneNumberId, QString wabaId) {
    const QString ruta = rutaDeCanales("whatsapp");
    Json cuerpo = Json::object();
    // All four keys are written whatever they hold: a field of spaces travels as "", unlike in
    // connectInstagram, where it is left out.
    cuerpo["accessToken"] = recortadoEnJson(accessToken);
    cuerpo["phoneNumberId"] = recortadoEnJson(phoneNumberId);
    cuerpo["appSecret"] = recortadoEnJson(appSecret);
    cuerpo["wabaId"] = recortadoEnJson(wabaId);
    const Json respuesta = co_await api_.put(ruta, std::move(cuerpo));
    Q_UNUSED(respuesta);
}

QCoro::Task<std::optional<QString>> ChannelRemoteDataSource::connectFacebook(QString appSecret,
                                                                             QString pageId,
                                                                             QString pageToken) {
    const QString ruta = rutaDeCanales("facebook");
    Json cuerpo = Json::object();
    cuerpo["pageToken"] = recortadoEnJson(pageToken);
    cuerpo["pageId"] = recortadoEnJson(pageId);
    cuerpo["appSecret"] = recortadoEnJson(appSecret);
    const Json respuesta = co_await api_.put(ruta, std::move(cuerpo));
    // None means only that the answer carried no page name; a failed request has already left
    // through the exception at the co_await.
    co_return textoDeLosDatos(respuesta, "pageName");
}

QCoro::Task<std::optional<QString>> ChannelRemoteDataSource::connectInstagram(
    std::optional<QString> appSecret, std::optional<QString> igId, std::optional<QString> pageId,
    std::optional<QString> pageToken) {
    const QString ruta = rutaDeCanales("instagram");
    // Made an object at once, because a default Json is null: with no usable value the body is
    // still {}.
    Json cuerpo = Json::object();
    ponerSiNoEstaEnBlanco(cuerpo, "pageToken", pageToken);
    ponerSiNoEstaEnBlanco(cuerpo, "pageId", pageId);
    ponerSiNoEstaEnBlanco(cuerpo, "appSecret", appSecret);
    ponerSiNoEstaEnBlanco(cuerpo, "igId", igId);
    const Json respuesta = co_await api_.put(ruta, std::move(cuerpo));
    co_return textoDeLosDatos(respuesta, "usuario");
}

QCoro::Task<std::optional<QString>> ChannelRemoteDataSource::connectTelegram(QString botToken) {
    const QString ruta = rutaDeCanales("telegram");
    Json cuerpo = Json::object();
    cuerpo["botToken"] = recortadoEnJson(botToken);
    const Json respuesta = co_await api_.put(ruta, std::move(cuerpo));
    co_return textoDeLosDatos(respuesta, "username");
}

// This and the other disconnect methods are ordinary functions, not coroutines: they pass on
// quitar's task, and its failures reach whoever awaits it.
QCoro::Task<void> ChannelRemoteDataSource::disconnectWhatsApp() {
    return quitar(QStringLiteral("whatsapp"));
}

QCoro::Task<void> ChannelRemoteDataSource::disconnectFacebook() {
    return quitar(QStringLiteral("facebook"));
}

QCoro::Task<void> ChannelRemoteDataSource::disconnectInstagram() {
    return quitar(QStringLiteral("instagram"));
}

QCoro::Task<void> ChannelRemoteDataSource::disconnectTelegram() {
    return quitar(QStringLiteral("telegram"));
}

QCoro::Task<void> ChannelRemoteDataSource::disconnectTikTok() {
    return quitar(QStringLiteral("tiktok"));
}

QCoro::Task<std::optional<QString>> ChannelRemoteDataSource::inicioDeSesionMeta() {
    return direccion(rutaDeCanales("meta/inicio"));
}

QCoro::Task<std::optional<QString>> ChannelRemoteDataSource::registroWhatsApp() {
    return direccion(rutaDeCanales("whatsapp/registro"));
}

QCoro::Task<std::optional<QString>> ChannelRemoteDataSource::inicioDeSesionTikTok() {
    return direccion(rutaDeCanales("tiktok/inicio"));
}

QCoro::Task<void> ChannelRemoteDataSource::chatEnLaTienda(bool encendido) {
    const QString ruta = rutaDeCanales("web/tienda");
    Json cuerpo = Json::object();
    cuerpo["encendido"] = encendido;
    const Json respuesta = co_await api_.put(ruta, std::move(cuerpo));
    Q_UNUSED(respuesta);
}

QCoro::Task<void> ChannelRemoteDataSource::quitar(QString canal) {
    const QString ruta = rutaDelCanal(canal);
    const Json respuesta = co_await api_.del(ruta);
    Q_UNUSED(respuesta);
}

// `ruta` is taken by value because the callers pass a temporary that is gone once they return,
// while this coroutine may still be waiting.
QCoro::Task<std::optional<QString>> ChannelRemoteDataSource::direccion(QString ruta) {
    const ApiClient::OpcionesGet opciones{.guardar = false};
    const Json respuesta = co_await api_.get(ruta, opciones);
    co_return textoDeLosDatos(respuesta, "url");
}
