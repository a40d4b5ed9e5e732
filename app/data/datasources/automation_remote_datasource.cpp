/*
 * Reads and changes the automation rules and the queue of messages they schedule. create, update
 * and borrar each describe their change as a CambioSinConexion, with patches over the stored rule
 * list, and hand it to escribirOEncolar, which sends or queues it. preview, cancel and runNow call
 * the server directly and carry no patch. The rule list's path is also its storage key, so reads,
 * patches and refreshes must all use the same text.
 */
#include "data/datasources/automation_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/caminos.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"
#include "data/models/automation_model.h"

#include <utility>

namespace {

QString listaDeReglas() {
    return QString::fromLatin1(AutomationRemoteDataSource::kAutomations);
}

QString rutaDeRegla(const QString& id) {
    return Ruta(listaDeReglas()).segmento(id).texto();
}

// Where a rule lies in the stored list.
DondeEsta reglaEnLaLista(const QString& id) {
    return DondeEsta{.clave = listaDeReglas(), .camino = QStringLiteral("data"), .id = aJson(id)};
}

}  // namespace

// Looks the rule up in the stored list without asking the server. With no stored list, or no such
// id in it, the result is an empty object, so callers can merge into it or read from it without a
// separate case.
QCoro::Task<Json> AutomationRemoteDataSource::enLaCopia(QString id) {
    const QString clave = listaDeReglas();
    const std::optional<Json> copia = co_await api_.leerGuardado(clave);
    if (!copia) {
        co_return Json::object();
    }
    const std::optional<Json> regla = elementoEn(*copia, QStringLiteral("data"), aJson(id));
    co_return regla.value_or(Json::object());
}

QCoro::Task<std::vector<Automation>> AutomationRemoteDataSource::list() {
    const QString ruta = listaDeReglas();
    const OpcionesDeGet opciones;
    const Json respuesta = co_await api_.get(ruta, opciones);
    std::vector<Automation> reglas;
    // Entries that are not objects are skipped, so the result can be shorter than "data".
    for (const Json& item : lista(respuesta, "data")) {
        if (item.is_object()) {
            reglas.push_back(AutomationModel::fromJson(item));
        }
    }
    co_return reglas;
}

QCoro::Task<std::vector<ScheduledMessage>> AutomationRemoteDataSource::queue() {
    const QString ruta = listaDeReglas() + QStringLiteral("/queue");
    const OpcionesDeGet sinConsulta;
    const Json respuesta = co_await api_.get(ruta, sinConsulta);
    // Read once, so that every message of the answer is measured against the same instant.
    const QDateTime ahora = api_.reloj().ahora();
    std::vector<ScheduledMessage> mensajes;
    for (const Json& item : lista(respuesta, "data")) {
        if (item.is_object()) {
            mensajes.push_back(ScheduledMessageModel::fromJson(item, ahora));
        }
    }
    co_return mensajes;
}

// The last step of create and update. Both wrap their respuestaLocal in "data", so desenvuelto and
// fromJson can read a local answer just as they read the server's.
QCoro::Task<Automation> AutomationRemoteDataSource::guardarRegla(CambioSinConexion cambio,
                                                                 QString metodo, QString ruta,
                                                                 Json cuerpo) {
    const std::optional<Json> enviado = std::move(cuerpo);
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, enviado);
    co_return AutomationModel::fromJson(desenvuelto(resultado.datos));
}

QCoro::Task<Automation> AutomationRemoteDataSource::create(Automation rule) {
    const QString id = nuevoId();
    // Three versions of the rule grow from this body. For a new id "a1", cuerpo goes to the server
    // without any id, local adds "id" and "createdAt" to be shown like a stored rule, and enCola
    // adds only "_id" for the queued upload.
    const Json cuerpo = AutomationModel::toBody(rule);
    Json local = cuerpo;
    local["id"] = utf8(id);
    local["createdAt"] = utf8(isoUtc(api_.reloj().ahora()));
    // Offline the rule is already shown under this id, so the server is asked to keep it.
    Json enCola = cuerpo;
    enCola["_id"] = utf8(id);
    // With alFinal false the new rule goes to the head of the stored list. No base is given, as
    // there is no earlier rule to start from.
    CambioSinConexion cambio(
        QStringLiteral("Nueva automatización: «") + rule.name.trimmed() + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::alta(listaDeReglas(), QStringLiteral("data"), local,
                                     {.alFinal = false})},
         .refrescar = {listaDeReglas()},
         .cuerpoSinConexion = enCola});
    return guardarRegla(std::move(cambio), QStringLiteral("POST"), listaDeReglas(), cuerpo);
}

// Expects a rule that already has its id: the lookup, the path, the patch and the base all use it,
// and a missing one becomes an empty text.
QCoro::Task<Automation> AutomationRemoteDataSource::update(Automation rule) {
    const QString id = rule.id.value_or(QString());
    const Json cuerpo = AutomationModel::toBody(rule);
    const Json guardada = co_await enLaCopia(id);
    // The stored rule's fields, overwritten by the body's.
    Json local = guardada;
    // Keeps what the body lacks: stored {"name": "A", "createdAt": t} with body {"name": "B"}
    // gives name "B" and still t. Only top-level keys are merged, so a nested object in the body
    // replaces the stored one whole. Without a stored rule, local is just the body plus the id.
    local.update(cuerpo);
    local["id"] = utf8(id);
    CambioSinConexion cambio(
        QStringLiteral("Cambio en la automatización «") + rule.name.trimmed() + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::cambio(listaDeReglas(), QStringLiteral("data"), aJson(id), cuerpo)},
         .refrescar = {listaDeReglas()},
         .base = reglaEnLaLista(id)});
    const QString metodo = QStringLiteral("PUT");
    const QString ruta = rutaDeRegla(id);
    const Automation cambiada = co_await guardarRegla(std::move(cambio), metodo, ruta, cuerpo);
    co_return cambiada;
}

QCoro::Task<void> AutomationRemoteDataSource::borrar(QString id) {
    // Read before the write, because the patch below takes the rule out of the stored list and its
    // name is needed to describe the change.
    const Json guardada = co_await enLaCopia(id);
    CambioSinConexion cambio(
        QStringLiteral("Borrar la automatización «") + comoTexto(guardada, "name") +
            QStringLiteral("»"),
        {.parches = {Coleccion::quitar(listaDeReglas(), QStringLiteral("data"), aJson(id))},
         .refrescar = {listaDeReglas()},
         .base = reglaEnLaLista(id)});
    const QString metodo = QStringLiteral("DELETE");
    const QString ruta = rutaDeRegla(id);
    const std::optional<Json> sinCuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, sinCuerpo);
    Q_UNUSED(resultado);
}

// The date is worked out by the server from the two values, not here; the result is empty when
// "sendAt" holds no readable date.
QCoro::Task<std::optional<QDateTime>> AutomationRemoteDataSource::preview(qint64 delayDays,
                                                                          qint64 sendAtHour) {
    OpcionesDePost opciones;
    opciones.data = Json{{"delayDays", delayDays}, {"sendAtHour", sendAtHour}};
    const QString ruta = listaDeReglas() + QStringLiteral("/preview");
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return fechaLeida(miembro(desenvuelto(respuesta), "sendAt"));
}

// Cancels one queued message: id "m7" gives the list's path followed by "/queue/m7". Nothing
// stored is patched here, so a list already obtained from queue() keeps the message until it is
// asked for again.
QCoro::Task<void> AutomationRemoteDataSource::cancel(QString id) {
    const QString ruta = Ruta(listaDeReglas()).segmento(u"queue").segmento(id).texto();
    const std::optional<Json> sinCuerpo;
    const Json respuesta = co_await api_.del(ruta, sinCuerpo);
    Q_UNUSED(respuesta);
}

QCoro::Task<qint64> AutomationRemoteDataSource::runNow() {
    const QString ruta = listaDeReglas() + QStringLiteral("/queue/run");
    const OpcionesDePost sinCuerpo;
    const Json respuesta = co_await api_.post(ruta, sinCuerpo);
    // 0 stands both for a run that sent nothing and for an answer without a readable "sent".
    co_return enteroLeido(miembro(desenvuelto(respuesta), "sent")).value_or(0);
}
