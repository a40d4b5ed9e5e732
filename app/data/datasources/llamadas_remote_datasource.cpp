/*
 * Reads and changes WhatsApp calls, the business's call settings and the phones registered for
 * call notices, through ApiClient. Each read takes the "data" part of the answer and passes it to
 * a fromJson function, which fills in defaults for what is missing, so callers get complete
 * structs. The three actions on a call differ only in their last path segment and their body, and
 * share one helper. Methods without a result still wait for the answer and then drop it, so their
 * success shows only as the absence of an exception.
 */
#include "data/datasources/llamadas_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/lectores.h"

#include <utility>

namespace {

const QString kRecursoDeLlamadas = QString::fromLatin1(LlamadasRemoteDataSource::kBase);
// Built from the constant above, so it must stay below it: constants in one source file are
// initialized from top to bottom.
const QString kAjustesDeLlamadas = kRecursoDeLlamadas + QStringLiteral("/ajustes");
const QString kTelefonosDeLlamadas = kRecursoDeLlamadas + QStringLiteral("/dispositivos");

// "/api/admin/llamadas/{id}", then `accion` when given.
QString rutaDeLlamada(const QString& id, QStringView accion = {}) {
    Ruta ruta(kRecursoDeLlamadas);
    ruta.segmento(id);
    if (!accion.isEmpty()) {
        ruta.segmento(accion);
    }
    return ruta.texto();
}

// POST "/api/admin/llamadas/{id}/<accion>"; the answer holds nothing that callers use.
QCoro::Task<void> actuarSobreLaLlamada(ApiClient& api, QString id, QString accion,
                                       ApiClient::OpcionesPost opciones = {}) {
    // `id`, `accion` and `opciones` are taken by value because contestar(), rechazar() and
    // colgar() return this task without awaiting it, and their own locals are gone by the time it
    // resumes. `api` is a reference and must outlive the task.
    const QString path = rutaDeLlamada(id, accion);
    const Json respuesta = co_await api.post(path, std::move(opciones));
    Q_UNUSED(respuesta);
}

}  // namespace

LlamadaEntrante LlamadaEntrante::fromJson(const Json& json) {
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // new field goes at the same place in both.
    return {.id = comoTexto(json, "id"),
            .estado = comoTexto(json, "estado"),
            .nombre = comoTextoOpcional(json, "nombre"),
            .telefono = comoTextoOpcional(json, "telefono"),
            .conversationId = comoTextoOpcional(json, "conversationId"),
            .sdp = comoTextoOpcional(json, "sdp"),
            .atendidaPor = comoTextoOpcional(json, "atendidaPor"),
            .esMia = booleano(json, "esMia", false)};
}

bool LlamadaEntrante::sonando() const {
    return estado == u"sonando";
}

bool LlamadaEntrante::terminada() const {
    // Lists the live states instead of the ended ones, so a state this client doesn't know counts
    // as ended. "conectando" and "en_curso" are false both here and in sonando().
    return estado != u"sonando" && estado != u"conectando" && estado != u"en_curso";
}

QString LlamadaEntrante::nombreMostrado() const {
    // Trimming only decides whether a text is blank; the text is returned with its own spaces. A
    // name of "  " and a phone of "5939" give "5939".
    for (const std::optional<QString>* texto : {&nombre, &telefono}) {
        if (*texto && !(*texto)->trimmed().isEmpty()) {
            return **texto;
        }
    }
    return QStringLiteral("Un cliente");
}

TramoLlamadas TramoLlamadas::fromJson(const Json& json) {
    // A default range supplies the fallbacks, so the values in the struct's declaration hold here
    // too: an empty object reads as day 1, 09:00 to 18:00.
    const TramoLlamadas def;
    return {.dia = numeroTruncado(miembro(json, "dia"), def.dia),
            .desde = comoTexto(json, "desde", def.desde),
            .hasta = comoTexto(json, "hasta", def.hasta)};
}

Json TramoLlamadas::toJson() const {
    return {{"dia", dia}, {"desde", utf8(desde)}, {"hasta", utf8(hasta)}};
}

AjustesLlamadas AjustesLlamadas::fromJson(const Json& json) {
    AjustesLlamadas a;
    a.activo = booleano(json, "activo", false);
    for (const Json& tramo : lista(json, "horario")) {
        if (tramo.is_object()) {
            a.horario.push_back(TramoLlamadas::fromJson(tramo));
        }
    }
    a.zona = comoTexto(json, "zona", a.zona);
    const QString estado = comoTexto(json, "metaEstado");
    // "pendiente" needs no branch, as it is already the field's default; a new state must be added
    // here or it will read as "pendiente".
    if (estado == u"aplicado" || estado == u"error" || estado == u"sin_whatsapp") {
        a.metaEstado = estado;
    }
    a.metaError = comoTextoOpcional(json, "metaError");
    a.puedeCambiar = booleano(json, "puedeCambiar", false);
    a.puedeContestar = booleano(json, "puedeContestar", false);
    a.avisosConAppCerrada = booleano(json, "avisosConAppCerrada", false);
    return a;
}

QCoro::Task<std::vector<LlamadaEntrante>> LlamadasRemoteDataSource::activas() {
    const QString path = kRecursoDeLlamadas + QStringLiteral("/activas");
    const Json respuesta = co_await api_.get(path);
    std::vector<LlamadaEntrante> llamadas;
    for (const Json& llamada : lista(respuesta, "data")) {
        // Entries that are no objects are dropped, since they would otherwise become calls with an
        // empty id that count as ended.
        if (llamada.is_object()) {
            llamadas.push_back(LlamadaEntrante::fromJson(llamada));
        }
    }
    co_return llamadas;
}

QCoro::Task<LlamadaEntrante> LlamadasRemoteDataSource::detalle(QString id) {
    const QString path = rutaDeLlamada(id);
    const Json respuesta = co_await api_.get(path);
    co_return LlamadaEntrante::fromJson(objeto(respuesta, "data"));
}

QCoro::Task<void> LlamadasRemoteDataSource::contestar(QString id, QString sdp) {
    ApiClient::OpcionesPost opciones{.data = Json{{"sdp", utf8(sdp)}}};
    return actuarSobreLaLlamada(api_, std::move(id), QStringLiteral("contestar"),
                                std::move(opciones));
}

QCoro::Task<void> LlamadasRemoteDataSource::rechazar(QString id) {
    return actuarSobreLaLlamada(api_, std::move(id), QStringLiteral("rechazar"));
}

QCoro::Task<void> LlamadasRemoteDataSource::colgar(QString id) {
    return actuarSobreLaLlamada(api_, std::move(id), QStringLiteral("colgar"));
}

QCoro::Task<AjustesLlamadas> LlamadasRemoteDataSource::ajustes() {
    const QString path = kAjustesDeLlamadas;
    const Json respuesta = co_await api_.get(path);
    co_return AjustesLlamadas::fromJson(objeto(respuesta, "data"));
}

QCoro::Task<AjustesLlamadas> LlamadasRemoteDataSource::guardar(bool activo,
                                                               std::vector<TramoLlamadas> horario,
                                                               QString zona) {
    // An explicit array, so that no ranges are sent as [] and not as null; an empty schedule has a
    // meaning of its own, calls at any time.
    Json tramos = Json::array();
    for (const TramoLlamadas& tramo : horario) {
        tramos.push_back(tramo.toJson());
    }
    const QString path = kAjustesDeLlamadas;
    const Json cuerpo = {{"activo", activo}, {"horario", std::move(tramos)}, {"zona", utf8(zona)}};
    const Json respuesta = co_await api_.put(path, cuerpo);
    co_return AjustesLlamadas::fromJson(objeto(respuesta, "data"));
}

QCoro::Task<void> LlamadasRemoteDataSource::registrarTelefono(QString token,
                                                              std::optional<QString> clave) {
    Json cuerpo = {{"token", utf8(token)}};
    // Without a value the key is left out altogether, not sent as null; an empty text is still
    // sent.
    if (clave) {
        cuerpo["clave"] = utf8(*clave);
    }
    const QString path = kTelefonosDeLlamadas;
    const ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    const Json respuesta = co_await api_.post(path, opciones);
    Q_UNUSED(respuesta);
}

QCoro::Task<void> LlamadasRemoteDataSource::olvidarTelefono(QString token) {
    const QString path = kTelefonosDeLlamadas;
    // The token travels in the body of the DELETE, so the path is the same one that
    // registrarTelefono() posts to.
    const std::optional<Json> cuerpo = Json{{"token", utf8(token)}};
    const Json respuesta = co_await api_.del(path, cuerpo);
    Q_UNUSED(respuesta);
}
