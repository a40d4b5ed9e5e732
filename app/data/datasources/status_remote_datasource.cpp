/*
 * Reads the board of scheduled statuses and turns each change to it into a request. load() passes
 * the answer to StatusBoard::fromJson, which builds the posts and reminders through their own
 * readers. create() posts the media directly, while update(), remove() and markDone() each
 * describe their effect as patches in a CambioSinConexion and hand it to escribirOEncolar with the
 * method, path and body. Reads and patches must share the key from rutaDeEstados(), or a queued
 * change would not show in the board.
 */
#include "data/datasources/status_remote_datasource.h"

#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/caminos.h"
#include "core/utils/clock.h"
#include "core/utils/lectores.h"

#include <utility>

namespace {

QString rutaDeEstados() {
    return QString::fromLatin1(StatusRemoteDataSource::kStatus);
}

// Gives a JSON string even for digits, so the id 7 is looked up as "7".
Json idDeEstado(const QString& id) {
    return Json(id.toStdString());
}

// Where a post lies in the stored board.
DondeEsta enElTablero(const QString& id) {
    return DondeEsta{
        .clave = rutaDeEstados(), .camino = QStringLiteral("data"), .id = idDeEstado(id)};
}

QStringList textosDeEstado(const Json& valores) {
    QStringList textos;
    for (const Json& valor : valores) {
        textos << textoDeValor(valor);
    }
    return textos;
}

// The days 1, 3 and 5 become "1,3,5", in the order given; this is the query form, while
// listaDeDias makes the array for a JSON body.
QString diasPorComas(const std::vector<qint64>& numeros) {
    QStringList textos;
    for (const qint64 numero : numeros) {
        textos << QString::number(numero);
    }
    return textos.join(u',');
}

Json listaDeDias(const std::vector<qint64>& numeros) {
    Json lista = Json::array();
    for (const qint64 numero : numeros) {
        lista.push_back(numero);
    }
    return lista;
}

// The settings of an upload in the server's key order.
Consulta consultaDeEstadoNuevo(const StatusUpload& nuevo) {
    Consulta consulta;
    consulta.agregar(QStringLiteral("title"), nuevo.title.trimmed())
        .agregar(QStringLiteral("targets"), nuevo.targets.join(u','))
        .agregar(QStringLiteral("frequency"), nuevo.frequency)
        .agregar(QStringLiteral("hour"), QString::number(nuevo.hour))
        .agregar(QStringLiteral("minute"), QString::number(nuevo.minute));
    // A caption of nothing but spaces trims to empty, so its key is left out altogether.
    if (const QString caption = nuevo.caption.trimmed(); !caption.isEmpty()) {
        consulta.agregar(QStringLiteral("caption"), caption);
    }
    // The days are sent whenever they are set, whatever the frequency says; it is up to the caller
    // to leave them unset for a status that is not weekly.
    if (nuevo.weekday) {
        consulta.agregar(QStringLiteral("weekday"), QString::number(*nuevo.weekday));
    }
    if (nuevo.weekdays && !nuevo.weekdays->empty()) {
        consulta.agregar(QStringLiteral("weekdays"), diasPorComas(*nuevo.weekdays));
    }
    return consulta;
}

// The body of an update in the server's key order.
Json cuerpoDeEstadoCambiado(const StatusPost& post) {
    // Days count only for a weekly post. For the others "weekday" goes as an explicit null and
    // "weekdays" is left out, even if the record still holds days from an earlier setting.
    const bool semanal = post.frequency == u"weekly";
    Json cuerpo = {
        {"title", utf8(post.title.trimmed())},
        {"caption", utf8(post.caption.value_or(QString()))},
        {"targets", listaDeTextos(post.targets)},
        {"frequency", utf8(post.frequency)},
        {"hour", post.hour},
        {"minute", post.minute},
        {"weekday", semanal && post.weekday ? Json(*post.weekday) : Json(nullptr)},
    };
    // The list comes from effectiveWeekdays(), so it has at least one day: with no list and
    // weekday 3 it is [3], and with neither it is [1] while "weekday" goes as null.
    if (semanal) {
        cuerpo["weekdays"] = listaDeDias(post.effectiveWeekdays());
    }
    cuerpo["isActive"] = post.isActive;
    return cuerpo;
}

}  // namespace

StatusPost StatusPost::fromJson(const Json& json) {
    StatusPost post;
    post.id = comoTexto(json, "id");
    post.title = comoTexto(json, "title");
    post.caption = comoTextoOpcional(json, "caption");
    post.url = comoTexto(json, "url");
    post.isVideo = booleano(json, "isVideo", false);
    if (const Json& targets = miembro(json, "targets"); targets.is_array()) {
        post.targets = textosDeEstado(targets);
    }
    // The record's own initial values serve as the defaults here and for the time, so a post
    // without them reads as "once" at 9:00.
    post.frequency = comoTexto(json, "frequency", post.frequency);
    post.hour = numeroTruncado(miembro(json, "hour"), post.hour);
    post.minute = numeroTruncado(miembro(json, "minute"), post.minute);
    // Anything but a number leaves the day unset, which effectiveWeekdays() must be able to tell
    // from a real day.
    if (const Json& weekday = miembro(json, "weekday"); weekday.is_number()) {
        post.weekday = numeroTruncado(weekday);
    }
    const Json& weekdays = miembro(json, "weekdays");
    // The one strict check of this reader: a text or a number here throws. StatusBoard::fromJson
    // does not catch it, so a single such post ends the reading of the whole board.
    if (!weekdays.is_array() && !weekdays.is_null()) {
        throw ErrorDeFormato("\"weekdays\" de un estado no es una lista.");
    }
    // Entries that are not numbers are skipped: [1, "2", 3] gives 1 and 3.
    for (const Json& dia : lista(json, "weekdays")) {
        if (dia.is_number()) {
            post.weekdays.push_back(numeroTruncado(dia));
        }
    }
    post.isActive = booleano(json, "isActive", true);
    post.schedule = comoTexto(json, "schedule");
    post.lastRunAt = fechaLeida(miembro(json, "lastRunAt"));
    return post;
}

// Never returns an empty list, which the body of a weekly update relies on. The list wins over the
// single day: {2, 4} with weekday 5 gives {2, 4}.
std::vector<qint64> StatusPost::effectiveWeekdays() const {
    if (!weekdays.empty()) {
        return weekdays;
    }
    return {weekday.value_or(1)};
}

// The fallback is converted to local time so that dueAt keeps to local time on both ways.
StatusReminder StatusReminder::fromJson(const Json& json, const QDateTime& ahora) {
    return {.id = comoTexto(json, "id"),
            .postId = comoTexto(json, "postId"),
            .title = comoTexto(json, "title"),
            .dueAt = fechaLeida(miembro(json, "dueAt")).value_or(ahora.toLocalTime()),
            .url = comoTexto(json, "url")};
}

StatusBoard StatusBoard::fromJson(const Json& respuesta, const QDateTime& ahora) {
    StatusBoard board;
    // Elements that are not objects are dropped here and among the reminders below, so they never
    // become blank entries.
    for (const Json& item : lista(respuesta, "data")) {
        if (item.is_object()) {
            board.posts.push_back(StatusPost::fromJson(item));
        }
    }
    const Json& meta = objeto(respuesta, "meta");
    for (const Json& item : lista(meta, "pending")) {
        if (item.is_object()) {
            board.pending.push_back(StatusReminder::fromJson(item, ahora));
        }
    }
    // An empty list from the server stays empty; the three channels stand in only when there is no
    // list at all.
    if (const Json& targets = miembro(meta, "targets"); targets.is_array()) {
        board.targets = textosDeEstado(targets);
    } else {
        board.targets = {QStringLiteral("whatsapp"), QStringLiteral("instagram"),
                         QStringLiteral("facebook")};
    }
    board.maxBytes = numeroTruncado(miembro(meta, "maxBytes"), kMaxBytes);
    return board;
}

// The clock is read after the answer has arrived, so a reminder without a due time gets the
// instant of reading, not that of the request.
QCoro::Task<StatusBoard> StatusRemoteDataSource::load() {
    const QString ruta = rutaDeEstados();
    const Json respuesta = co_await api_.get(ruta);
    co_return StatusBoard::fromJson(respuesta, api_.reloj().ahora());
}

// The upload is taken by value, so its bytes live in the coroutine until the server has answered.
// Nothing is patched into the stored board; the caller has to load again to see the new post.
QCoro::Task<void> StatusRemoteDataSource::create(StatusUpload nuevo) {
    const QString ruta = Ruta(rutaDeEstados()).conConsulta(consultaDeEstadoNuevo(nuevo));
    const Json respuesta = co_await api_.postBytes(ruta, nuevo.bytes, nuevo.mediaType);
    Q_UNUSED(respuesta);
}

// The same body serves as the patch and as the request, so the stored board shows just the values
// that are sent. A field added to cuerpoDeEstadoCambiado therefore reaches both.
QCoro::Task<void> StatusRemoteDataSource::update(StatusPost post) {
    const Json cuerpo = cuerpoDeEstadoCambiado(post);
    CambioSinConexion cambio(
        QStringLiteral("Cambio en el estado «") + post.title.trimmed() + QStringLiteral("»"),
        {.parches = {Coleccion::cambio(rutaDeEstados(), QStringLiteral("data"), idDeEstado(post.id),
                                       cuerpo)},
         .refrescar = {rutaDeEstados()},
         .base = enElTablero(post.id)});
    const QString metodo = QStringLiteral("PUT");
    const QString ruta = Ruta(rutaDeEstados()).segmento(post.id).texto();
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, enviado);
    Q_UNUSED(resultado);
}

QCoro::Task<void> StatusRemoteDataSource::remove(QString id) {
    const QString clave = rutaDeEstados();
    // Only the id is passed in, so the title for the change's description is looked up in the
    // stored board. This has to come before the write, whose patch takes the post out of that
    // board.
    const std::optional<Json> copia = co_await api_.leerGuardado(clave);
    const std::optional<Json> guardado =
        copia ? elementoEn(*copia, QStringLiteral("data"), idDeEstado(id)) : std::nullopt;
    // Without a stored board, or without the post in it, the title is empty and the description
    // reads «»; the removal goes ahead all the same.
    const QString titulo = guardado ? comoTexto(*guardado, "title") : QString();
    CambioSinConexion cambio(
        QStringLiteral("Quitar el estado «") + titulo + QStringLiteral("»"),
        {.parches = {Coleccion::quitar(clave, QStringLiteral("data"), idDeEstado(id))},
         .refrescar = {clave},
         .base = enElTablero(id)});
    const QString metodo = QStringLiteral("DELETE");
    const QString ruta = Ruta(clave).segmento(id).texto();
    const std::optional<Json> sinCuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, sinCuerpo);
    Q_UNUSED(resultado);
}

// Reminders lie under "meta.pending", apart from the posts in "data", so the patch removes the
// reminder and leaves its post in the board. The id must be the reminder's own, not its postId.
// Unlike update() and remove(), this change carries no base.
QCoro::Task<void> StatusRemoteDataSource::markDone(QString reminderId) {
    CambioSinConexion cambio(
        QStringLiteral("Estado publicado a mano"),
        {.parches = {Coleccion::quitar(rutaDeEstados(), QStringLiteral("meta.pending"),
                                       idDeEstado(reminderId))},
         .refrescar = {rutaDeEstados()}});
    const QString metodo = QStringLiteral("POST");
    const QString ruta =
        Ruta(rutaDeEstados()).segmento(u"reminders").segmento(reminderId).segmento(u"done").texto();
    const std::optional<Json> sinCuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, sinCuerpo);
    Q_UNUSED(resultado);
}
