/*
 * Reads the inbox and the assistant's settings from the server and writes replies, files and state
 * changes that can also wait for a connection. Each write that may be queued is packed into a
 * CambioSinConexion with patches for the stored copies and the keys to refresh, and ApiClient then
 * sends or queues it. Conversation patches come in pairs, one for the stored conversation and one
 * for its inbox entry, so the two views stay in step. Replies and files add a check of the reply
 * window that runs before queueing. Message stamps and that check use the same injected clock.
 */
#include "data/datasources/conversation_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"
#include "data/models/bot_settings_model.h"
#include "data/models/conversation_model.h"

#include <utility>

namespace {

QString base() {
    return QString::fromLatin1(ConversationRemoteDataSource::kBase);
}

// Requests and the storage key of a conversation are both built from this path. If they drifted
// apart, patches would no longer land on the copy that getById() reads.
QString rutaDe(const QString& id) {
    return Ruta(base()).segmento(id).texto();
}

std::vector<EnEspera> enEsperaDe(const Json& datos, std::string_view clave) {
    std::vector<EnEspera> entradas;
    for (const Json& item : lista(datos, clave)) {
        if (item.is_object()) {
            entradas.push_back(EnEspera::fromJson(item));
        }
    }
    return entradas;
}

// The fields a reply or file sets on its conversation: a person answers now.
Json camposDeRespuesta(const std::optional<QString>& usuario) {
    Json campos = {{"status", "human"}, {"waitingSince", nullptr}};
    // An unknown user leaves "assignedTo" out instead of setting it to null, so the patch does not
    // claim that nobody holds the conversation.
    if (usuario) {
        campos["assignedTo"] = usuario->toStdString();
    }
    return campos;
}

// Gives a refusal decided on the device the same type as a server failure, with status 400, so
// callers handle both in one way. The texts hold accented letters, hence fromUtf8.
ApiException rechazo(const char* mensaje) {
    return ApiException(QString::fromUtf8(mensaje), 400, ApiErrorType::unknown);
}

}  // namespace

Json ConversationRemoteDataSource::unwrap(const Json& respuesta) {
    return desenvuelto(respuesta);
}

QString ConversationRemoteDataSource::claveDeDetalle(const QString& id) {
    return ApiClient::claveDe(rutaDe(id));
}

QString ConversationRemoteDataSource::claveDeLista() {
    return ApiClient::claveDe(base(), Json{{"todos", "1"}});
}

QCoro::Task<PagedResult<Conversation>> ConversationRemoteDataSource::list(
    QString channel, int page, QString search, std::optional<QString> vista) {
    // An empty channel or a blank search is left out of the query, while `vista` is sent whenever
    // it is given, even if empty. Page 2 with no filters asks just for page=2 and limit=30.
    Json query = {{"page", page}, {"limit", kPorPagina}};
    if (!channel.isEmpty()) {
        query["channel"] = channel.toStdString();
    }
    if (const QString buscado = search.trimmed(); !buscado.isEmpty()) {
        query["search"] = buscado.toStdString();
    }
    if (vista) {
        query["vista"] = vista->toStdString();
    }
    OpcionesDeGet opciones;
    opciones.queryParameters = std::move(query);
    const QString ruta = base();
    const Json respuesta = co_await api_.get(ruta, opciones);
    const Json cuerpo = comoObjeto(respuesta);
    PagedResult<Conversation> pagina;
    for (const Json& item : lista(cuerpo, "data")) {
        if (item.is_object()) {
            pagina.items.push_back(ConversationModel::fromJson(item));
        }
    }
    // Without a numeric total the count covers this page alone: 30 entries read give 30, even if
    // the server holds more.
    const Json& total = miembro(objeto(cuerpo, "meta"), "total");
    pagina.total = total.is_number() ? int(numeroTruncado(total)) : int(pagina.items.size());
    co_return pagina;
}

QCoro::Task<Conversation> ConversationRemoteDataSource::getById(QString id) {
    const QString ruta = rutaDe(id);
    const Json respuesta = co_await api_.get(ruta);
    co_return ConversationModel::detailFromJson(unwrap(respuesta));
}

QCoro::Task<std::vector<ConversacionesPorRed>> ConversationRemoteDataSource::porRed() {
    const QString ruta = base() + QStringLiteral("/canales");
    const Json respuesta = co_await api_.get(ruta);
    std::vector<ConversacionesPorRed> redes;
    for (const Json& item : lista(objeto(respuesta, "data"), "canales")) {
        if (item.is_object()) {
            redes.push_back(ConversacionesPorRed::fromJson(item));
        }
    }
    co_return redes;
}

QCoro::Task<ListaDeEspera> ConversationRemoteDataSource::esperando() {
    const QString ruta = base() + QStringLiteral("/esperando");
    const Json respuesta = co_await api_.get(ruta);
    const Json& datos = objeto(respuesta, "data");
    ListaDeEspera espera;
    espera.avisar = booleano(datos, "avisar", false);
    espera.conversaciones = enEsperaDe(datos, "conversaciones");
    espera.sinRespuesta = enEsperaDe(datos, "sinRespuesta");
    co_return espera;
}

QCoro::Task<BotStats> ConversationRemoteDataSource::stats() {
    const QString ruta = base() + QStringLiteral("/stats/summary");
    const Json respuesta = co_await api_.get(ruta);
    co_return BotStatsModel::fromJson(unwrap(respuesta));
}

// Posts without a patch of its own, unlike a reply, which also sets "noVisto" to false in the
// stored inbox entry.
QCoro::Task<void> ConversationRemoteDataSource::marcarVisto(QString id) {
    const QString ruta = rutaDe(id) + QStringLiteral("/visto");
    const Json respuesta = co_await api_.post(ruta);
    Q_UNUSED(respuesta);
}

QCoro::Task<void> ConversationRemoteDataSource::saludar(QString id) {
    const QString ruta = rutaDe(id) + QStringLiteral("/saludo");
    const Json respuesta = co_await api_.post(ruta);
    Q_UNUSED(respuesta);
}

// Both patches share the status fields, but the inbox entry also gets the preview text, its time
// and "noVisto" false, because it holds no message list to take them from. The two patch names
// select different operations, so each must keep its own body shape: "mensaje" with "campos", or
// "id" with "campos".
std::vector<ParcheGuardado> ConversationRemoteDataSource::parchesDeUnMensaje(
    const QString& id, const std::optional<QString>& usuario, const Json& mensaje) {
    const Json campos = camposDeRespuesta(usuario);
    Json deLaLista = campos;
    deLaLista["lastMessage"] = miembro(mensaje, "content");
    deLaLista["lastMessageAt"] = miembro(mensaje, "createdAt");
    deLaLista["noVisto"] = false;
    return {
        ParcheGuardado{claveDeDetalle(id), QStringLiteral("conversacion.mensaje"),
                       Json{{"mensaje", mensaje}, {"campos", campos}}},
        ParcheGuardado{claveDeLista(), QStringLiteral("lista.marcar"),
                       Json{{"id", id.toStdString()}, {"campos", deLaLista}}},
    };
}

// The message id is made here, before anything is sent, and goes into the request, the queued body
// and the local message alike, so all three name the same message.
QCoro::Task<void> ConversationRemoteDataSource::responder(QString id, QString texto) {
    const QString mensajeId = nuevoId();
    const QString cuando = isoUtc(reloj_.ahora());
    const std::optional<QString> usuario = co_await api_.idPropio();
    const Json mensaje = {{"id", mensajeId.toStdString()},
                          {"role", "agent"},
                          {"content", texto.toStdString()},
                          {"createdAt", cuando.toStdString()}};
    const Json cuerpo = {{"text", texto.toStdString()}, {"id", mensajeId.toStdString()}};
    // Copied before "cuando" is added: a reply sent at once carries no time, while a queued one
    // tells when it was written, which may be long before it goes out.
    Json enCola = cuerpo;
    enCola["cuando"] = cuando.toStdString();
    // The check runs only if the reply is about to be queued. The lambda holds `this`, so the data
    // source must outlive the call; the id is copied and stays valid on its own.
    CambioSinConexion cambio(QStringLiteral("Respuesta en una conversación"),
                             {.respuestaLocal = Json{{"data", mensaje}},
                              .parches = parchesDeUnMensaje(id, usuario, mensaje),
                              .refrescar = {claveDeDetalle(id), claveDeLista()},
                              .cuerpoSinConexion = enCola,
                              .antesDeEncolar = [this, id] {
                                  return seVaAPoderMandar(id);
                              }});
    const QString metodo = QStringLiteral("POST");
    const QString ruta = rutaDe(id) + QStringLiteral("/reply");
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, enviado);
    Q_UNUSED(resultado);
}

QCoro::Task<void> ConversationRemoteDataSource::enviarArchivo(QString id, QByteArray bytes,
                                                              QString mime, QString nombre,
                                                              std::optional<QString> texto,
                                                              bool voz) {
    const QString mensajeId = nuevoId();
    const QString cuando = isoUtc(reloj_.ahora());
    const std::optional<QString> usuario = co_await api_.idPropio();
    const QString escrito = texto.value_or(QString()).trimmed();

    Consulta consulta{{QStringLiteral("filename"), nombre}};
    if (!escrito.isEmpty()) {
        consulta.agregar(QStringLiteral("texto"), escrito);
    }
    if (voz) {
        consulta.agregar(QStringLiteral("voz"), QStringLiteral("1"));
    }
    consulta.agregar(QStringLiteral("id"), mensajeId);
    // The order matters: `ruta` is taken before "cuando" joins the query, and `rutaEnCola` after
    // it. A voice note without text is sent with filename, voz=1 and id, and queued with the same
    // three plus cuando. The body is the raw bytes, so these values have no other place to travel.
    const QString archivos = rutaDe(id) + QStringLiteral("/archivos?");
    const QString ruta = archivos + consulta.texto();
    consulta.agregar(QStringLiteral("cuando"), cuando);
    const QString rutaEnCola = archivos + consulta.texto();

    // A caption of blanks counts as none: "  " with foto.jpg shows "📎 foto.jpg" and sends no
    // "texto".
    const QString contenido = escrito.isEmpty() ? QStringLiteral("📎 ") + nombre : escrito;
    const Json mensaje = {{"id", mensajeId.toStdString()},
                          {"role", "agent"},
                          {"content", contenido.toStdString()},
                          {"createdAt", cuando.toStdString()}};
    CambioSinConexion cambio(
        QStringLiteral("Archivo «") + nombre + QStringLiteral("» en una conversación"),
        {.id = mensajeId,
         .parches = parchesDeUnMensaje(id, usuario, mensaje),
         .refrescar = {claveDeDetalle(id), claveDeLista()},
         .antesDeEncolar = [this, id] {
             return seVaAPoderMandar(id);
         }});
    const OpcionesDeArchivo opciones{.nombre = nombre, .rutaSinConexion = rutaEnCola};
    const ApiClient::Resultado resultado = co_await api_.escribirArchivoOEncolar(
        std::move(bytes), std::move(cambio), ruta, mime, opciones);
    Q_UNUSED(resultado);
}

QCoro::Task<void> ConversationRemoteDataSource::tomar(QString id) {
    const std::optional<QString> usuario = co_await api_.idPropio();
    // Here an unknown user does become null, unlike in a reply: a takeover replaces the previous
    // holder in the stored copies even when the new one cannot be named.
    const Json campos = {{"assignedTo", usuario ? Json(usuario->toStdString()) : Json(nullptr)},
                         {"status", "human"},
                         {"waitingSince", nullptr}};
    const QString metodo = QStringLiteral("POST");
    const QString sufijo = QStringLiteral("/tomar");
    const QString descripcion = QStringLiteral("Tomar una conversación");
    co_await cambio(metodo, id, sufijo, descripcion, campos, std::nullopt);
}

QCoro::Task<void> ConversationRemoteDataSource::soltar(QString id) {
    // Status is not touched, so a conversation that was "human" stays so after its release;
    // handing it back to the assistant is the separate step in cambiarEstado().
    const Json campos = {{"assignedTo", nullptr}, {"assignedToName", nullptr}};
    const QString metodo = QStringLiteral("POST");
    const QString sufijo = QStringLiteral("/soltar");
    const QString descripcion = QStringLiteral("Soltar una conversación");
    co_await cambio(metodo, id, sufijo, descripcion, campos, std::nullopt);
}

QCoro::Task<void> ConversationRemoteDataSource::cambiarEstado(QString id) {
    // `campos` changes the stored copies and `cuerpo` is what the server receives. Clearing
    // "waitingSince" is thus a local effect that the request does not mention. The empty suffix
    // aims the PATCH at the conversation itself.
    const Json campos = {{"status", "bot"}, {"waitingSince", nullptr}};
    const std::optional<Json> cuerpo = Json{{"status", "bot"}};
    const QString metodo = QStringLiteral("PATCH");
    const QString sufijo;
    const QString descripcion = QStringLiteral("Devolver una conversación al bot");
    co_await cambio(metodo, id, sufijo, descripcion, campos, cuerpo);
}

// Shared by tomar(), soltar() and cambiarEstado(). The same fields are patched into the
// conversation and its inbox entry. No reply window check is attached, since nothing is written to
// the customer, so these changes can be queued however old the last message is.
QCoro::Task<void> ConversationRemoteDataSource::cambio(QString metodo, QString id, QString sufijo,
                                                       QString descripcion, Json campos,
                                                       std::optional<Json> cuerpo) {
    CambioSinConexion cambio(
        std::move(descripcion),
        {.parches = {ParcheGuardado{claveDeDetalle(id), QStringLiteral("datos.campos"),
                                    Json{{"campos", campos}}},
                     ParcheGuardado{claveDeLista(), QStringLiteral("lista.marcar"),
                                    Json{{"id", id.toStdString()}, {"campos", campos}}}},
         .refrescar = {claveDeDetalle(id), claveDeLista()}});
    const QString ruta = rutaDe(id) + sufijo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, cuerpo);
    Q_UNUSED(resultado);
}

QCoro::Task<std::optional<ApiException>> ConversationRemoteDataSource::seVaAPoderMandar(
    QString id) {
    const QString clave = claveDeDetalle(id);
    const std::optional<Json> guardada = co_await api_.leerGuardado(clave);
    // Without a stored conversation there is nothing to judge by, so the message may be queued.
    if (!guardada || !guardada->is_object() || !miembro(*guardada, "data").is_object()) {
        co_return std::nullopt;
    }
    const Json& datos = miembro(*guardada, "data");
    const QString canal = comoTexto(datos, "channel");
    std::optional<QDateTime> ultimo;
    // Takes the latest date among the "user" messages instead of trusting their order. Messages
    // with an unreadable date are skipped; if none is left, `ultimo` stays empty and the window
    // counts as closed.
    for (const Json& mensaje : lista(datos, "messages")) {
        if (!mensaje.is_object() || comoTexto(mensaje, "role") != u"user") {
            continue;
        }
        const std::optional<QDateTime> cuando = fechaLeida(miembro(mensaje, "createdAt"));
        if (cuando && (!ultimo || *cuando > *ultimo)) {
            ultimo = cuando;
        }
    }
    const QDateTime ahora = reloj_.ahora();
    // With the last message at 10:00, 09:54 the next day is 86,040 seconds later and passes; 09:55
    // is 86,100, no longer below the limit, and goes on to the channel rules. A message dated
    // ahead of the clock gives a negative span and passes too.
    const bool reciente = ultimo && ultimo->secsTo(ahora) < kVentanaEnSegundos;
    if (reciente) {
        co_return std::nullopt;
    }
    if (canal == u"whatsapp") {
        co_return rechazo(kFueraDe24Horas);
    }
    // These two channels have a second chance: "personaHasta" keeps them open while it lies in the
    // future. A missing or unreadable date refuses. Channels not named here have no window and are
    // allowed.
    if (canal == u"facebook" || canal == u"instagram") {
        const std::optional<QDateTime> hasta = fechaLeida(miembro(datos, "personaHasta"));
        if (hasta && *hasta > ahora) {
            co_return std::nullopt;
        }
        co_return rechazo(kFueraDe7Dias);
    }
    co_return std::nullopt;
}

QCoro::Task<BotSettings> SettingsRemoteDataSource::get() {
    const QString ruta = QString::fromLatin1(kRuta);
    const Json respuesta = co_await api_.get(ruta);
    co_return BotSettingsModel::fromJson(ConversationRemoteDataSource::unwrap(respuesta));
}

// `body` must be a JSON object, because merging anything else throws. The merge replaces whole
// top-level keys: stored {a:1, b:2} with body {b:3} gives {a:1, b:3}, and a nested object in the
// body replaces the stored one entirely. With nothing stored, the local answer is the body alone.
QCoro::Task<BotSettings> SettingsRemoteDataSource::update(Json body) {
    const QString ruta = QString::fromLatin1(kRuta);
    const QString datos = QStringLiteral("data");
    const std::optional<Json> guardado = co_await api_.leerGuardado(ruta);
    Json fundidos = guardado ? objeto(*guardado, "data") : Json::object();
    fundidos.update(body);
    // The patch carries only `body`, not the merged settings, and a null id because "data" is a
    // single object here and not a list. The local answer is wrapped in "data" like the server's,
    // so one unwrap() below serves both.
    CambioSinConexion cambio(QStringLiteral("Los ajustes del bot"),
                             {.respuestaLocal = Json{{"data", fundidos}},
                              .parches = {Coleccion::cambio(ruta, datos, Json(), body)},
                              .refrescar = {ruta},
                              .base = DondeEsta{.clave = ruta, .camino = datos}});
    const QString metodo = QStringLiteral("PUT");
    const std::optional<Json> enviado = body;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, enviado);
    co_return BotSettingsModel::fromJson(ConversationRemoteDataSource::unwrap(resultado.datos));
}
