/*
 * Reads appointment requests and sends the staff's decisions about them, online or through the
 * offline queue. Reads turn the "data" of an answer into entities, skipping elements that are not
 * objects. Each write builds a CambioSinConexion, with the patches for the stored answers and the
 * keys to refresh, and gives it to escribirOEncolar together with the real method, path and body.
 * The two halves meet in the storage keys: laCola and delResumen must be built from the same path
 * and parameters that listar and pendientes use, or the patches would miss the stored copies.
 */
#include "data/datasources/cita_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/lectores.h"

#include <utility>

namespace {

QString base() {
    return QString::fromLatin1(CitaRemoteDataSource::kBase);
}

QString rutaDe(const QString& id, const QString& despues = {}) {
    return Ruta(base()).segmento(id).texto() + despues;
}

// Anything but an array gives an empty list. All requests of one answer get the same `ahora`, so
// they are measured against a single moment.
std::vector<SolicitudCita> solicitudesDe(const Json& lista_, const QDateTime& ahora) {
    std::vector<SolicitudCita> solicitudes;
    if (!lista_.is_array()) {
        return solicitudes;
    }
    for (const Json& s : lista_) {
        if (s.is_object()) {
            solicitudes.push_back(SolicitudCita::fromJson(s, ahora));
        }
    }
    return solicitudes;
}

// A value that is missing or not a string gives none, so the field it fills stays empty.
std::optional<QDateTime> comoLlega(const Json& valor) {
    if (!valor.is_string()) {
        return std::nullopt;
    }
    return leerInstanteLocal(textoDeValor(valor));
}

}  // namespace

// Must match the read that listar("nueva") makes: same path, same single parameter. Adding a
// parameter there without adding it here would leave the patches pointing at another entry.
QString CitaRemoteDataSource::laCola() {
    return ApiClient::claveDe(base(), Json{{"estado", "nueva"}});
}

// The counterpart of the read in pendientes, which uses this path with no parameters.
QString CitaRemoteDataSource::delResumen() {
    return ApiClient::claveDe(base() + QStringLiteral("/pendientes"));
}

std::vector<ParcheGuardado> CitaRemoteDataSource::fueraDeLaCola(const QString& id) {
    return {ParcheGuardado{laCola(), QStringLiteral("lista.quitar"), {{"id", utf8(id)}}}};
}

// Converts to local time before wording it: 14:30 UTC reads "a las 09:30" on a device five hours
// behind. The quoted parts of the pattern are literal text.
QString CitaRemoteDataSource::cuando(const QDateTime& instante) {
    return formatearFecha(instante.toLocalTime(), u"EEEE d 'de' MMMM 'a las' HH:mm");
}

QCoro::Task<std::vector<SolicitudCita>> CitaRemoteDataSource::listar(QString estado) {
    const QString path = base();
    const ApiClient::OpcionesGet opciones{.queryParameters = Json{{"estado", utf8(estado)}}};
    const Json respuesta = co_await api_.get(path, opciones);
    co_return solicitudesDe(miembro(respuesta, "data"), reloj_.ahora());
}

QCoro::Task<SolicitudesPendientes> CitaRemoteDataSource::pendientes() {
    const QString path = base() + QStringLiteral("/pendientes");
    const Json respuesta = co_await api_.get(path);
    const Json& datos = miembro(respuesta, "data");
    SolicitudesPendientes resumen;
    // Without an object in "data" the caller gets the summary as default-built, not an error.
    if (!datos.is_object()) {
        co_return resumen;
    }
    resumen.primeras = solicitudesDe(miembro(datos, "solicitudes"), reloj_.ahora());
    // The total is the server's own figure and not the length of `primeras`, so the two may
    // differ.
    resumen.total = numeroTruncado(miembro(datos, "pendientes"));
    resumen.masAntiguaMinutos = numeroTruncado(miembro(datos, "masAntiguaMinutos"));
    co_return resumen;
}

QCoro::Task<void> CitaRemoteDataSource::cambiarEstado(QString id, QString estado) {
    const QString descripcion = estado == u"descartada" ? QStringLiteral("Descartar una solicitud")
                                : estado == u"atendida"
                                    ? QStringLiteral("Marcar como atendida una solicitud")
                                    : QStringLiteral("Cambiar una solicitud");
    std::vector<ParcheGuardado> parches;
    // Any state but "nueva" takes the request out of both the stored list and the stored summary.
    // Going back to "nueva" patches nothing, since there is no request data here to put in; the
    // refresh keys below are given in either case.
    if (estado != u"nueva") {
        const Json quitar = {{"id", utf8(id)}};
        parches = {ParcheGuardado{laCola(), QStringLiteral("lista.quitar"), quitar},
                   ParcheGuardado{delResumen(), QStringLiteral("lista.quitar"), quitar}};
    }
    CambioSinConexion cambio(
        descripcion, {.parches = std::move(parches), .refrescar = {laCola(), delResumen()}});
    // Method, path and body are named locals, so they live in the coroutine's frame until the
    // write ends.
    const QString metodo = QStringLiteral("PATCH");
    const QString path = rutaDe(id);
    const std::optional<Json> cuerpo = Json{{"estado", utf8(estado)}};
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(resultado);
}

QCoro::Task<HorasLibres> CitaRemoteDataSource::huecos(QString id, QDate desde, QDate hasta) {
    const QString path = rutaDe(id, QStringLiteral("/huecos"));
    const ApiClient::OpcionesGet opciones{
        .queryParameters =
            Json{{"desde", utf8(claveDeDia(desde))}, {"hasta", utf8(claveDeDia(hasta))}}};
    const Json respuesta = co_await api_.get(path, opciones);
    const bool objeto_ = respuesta.is_object();
    // Accepts two shapes: an object with "data" and "meta", or the bare array of slots. With the
    // bare array there is no "meta", so `hoy` and `tope` stay none.
    const Json& lista_ = objeto_ ? miembro(respuesta, "data") : respuesta;
    // One branch is a temporary, so the conditional yields a temporary as well; binding it to the
    // const reference keeps it alive to the end of the function.
    const Json& meta = objeto_ ? miembro(respuesta, "meta") : Json::object();
    HorasLibres horas;
    if (lista_.is_array()) {
        for (const Json& h : lista_) {
            if (h.is_object()) {
                horas.huecos.push_back(HuecoLibre::fromJson(h));
            }
        }
    }
    horas.hoy = comoLlega(miembro(meta, "hoy"));
    horas.tope = comoLlega(miembro(meta, "tope"));
    co_return horas;
}

QCoro::Task<void> CitaRemoteDataSource::proponer(QString id, QDateTime inicio, QDateTime fin,
                                                 QString profesionalId) {
    // What the stored list shows until it is refreshed: the time already worded for reading, no
    // professional, and the present moment as the sending time. The professional's id goes only
    // into the body below.
    const Json propuesta = {{"cuando", utf8(cuando(inicio))},
                            {"profesional", nullptr},
                            {"mandadaAt", utf8(isoUtc(reloj_.ahora()))}};
    CambioSinConexion cambio(
        QStringLiteral("Hora propuesta al paciente"),
        {.parches = {ParcheGuardado{laCola(),
                                    QStringLiteral("lista.marcar"),
                                    {{"id", utf8(id)}, {"campos", {{"propuesta", propuesta}}}}}},
         .refrescar = {laCola()}});
    const QString metodo = QStringLiteral("POST");
    const QString path = rutaDe(id, QStringLiteral("/proponer"));
    // The server gets both ends as UTC instants, while the patch above carries the local wording.
    const std::optional<Json> cuerpo = Json{{"profesionalId", utf8(profesionalId)},
                                            {"inicio", utf8(isoUtc(inicio))},
                                            {"fin", utf8(isoUtc(fin))}};
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(resultado);
}

QCoro::Task<CitaAgendada> CitaRemoteDataSource::agendar(QString id, QDateTime inicio,
                                                        QString mensaje, QString profesionalId) {
    const QString legible = cuando(inicio);
    Json cuerpo = {{"profesionalId", utf8(profesionalId)}, {"inicio", utf8(isoUtc(inicio))}};
    // A message of only spaces leaves the key out, so the body then has just the professional and
    // the start.
    if (const QString limpio = mensaje.trimmed(); !limpio.isEmpty()) {
        cuerpo["mensaje"] = utf8(limpio);
    }
    CambioSinConexion cambio(
        QStringLiteral("Cita dada al paciente (") + legible + QStringLiteral(")"),
        {.respuestaLocal =
             Json{{"data",
                   {{"cuando", utf8(legible)}, {"avisado", false}, {"motivo", kSinConexion}}}},
         .parches = fueraDeLaCola(id),
         .refrescar = {laCola()}});
    const QString metodo = QStringLiteral("POST");
    const QString path = rutaDe(id, QStringLiteral("/agendar"));
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    const Json& datos = miembro(resultado.datos, "data");
    co_return CitaAgendada{.cuando = comoTextoOpcional(datos, "cuando"),
                           .avisado = miembro(datos, "avisado") == true,
                           .motivo = comoTextoOpcional(datos, "motivo")};
}

QCoro::Task<void> CitaRemoteDataSource::confirmar(QString id, QString mensaje) {
    // With no message the body is an empty object, not null.
    Json cuerpo = Json::object();
    if (const QString limpio = mensaje.trimmed(); !limpio.isEmpty()) {
        cuerpo["mensaje"] = utf8(limpio);
    }
    CambioSinConexion cambio(QStringLiteral("Cita confirmada al paciente"),
                             {.parches = fueraDeLaCola(id), .refrescar = {laCola()}});
    const QString metodo = QStringLiteral("POST");
    const QString path = rutaDe(id, QStringLiteral("/confirmar"));
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    Q_UNUSED(resultado);
}
