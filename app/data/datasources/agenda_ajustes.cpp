// The agenda's settings: reminder, notice, consultation, weekly ranges and consultation types,
// queued when the server cannot take them; the calendar feed, the doctor account and the
// removal of a professional, which need the server.
#include "data/datasources/agenda_remote_datasource.h"

#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/caminos.h"
#include "core/utils/fechas.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"

#include <utility>

namespace {

// This path also yields the cache key: claveDe turns it into the key of the stored agenda that the
// patches below change.
const QString kAjustesDeLaAgenda = QString::fromLatin1(AgendaRemoteDataSource::kBase);
const QString kServiciosDeLaAgenda = QStringLiteral("/api/admin/servicios");
// Places inside the stored agenda answer. The first names the list of professionals; the two with
// "*" reach into the list of whichever professional holds the element, so a change needs the
// element's id and not its owner's.
const QString kProfesionalesGuardados = QStringLiteral("data.profesionales");
const QString kTramosGuardados = QStringLiteral("data.profesionales.*.horarios");
const QString kServiciosGuardados = QStringLiteral("data.profesionales.*.servicios");

// The id goes in as one segment through Ruta, while `despues` is appended as it stands and so
// brings its own leading slash.
QString rutaDeAjuste(const QString& base, const QString& id, const QString& despues = {}) {
    return Ruta(base).segmento(id).texto() + despues;
}

// For id "7" and "/consulta" the path ends in "/profesionales/7/consulta".
QString rutaDelProfesional(const QString& id, const QString& despues = {}) {
    return rutaDeAjuste(kAjustesDeLaAgenda + QStringLiteral("/profesionales"), id, despues);
}

// An absent value becomes an explicit null, so its key stays in the body and in the stored record
// instead of being left out.
Json ajusteONulo(const std::optional<QString>& texto) {
    return texto ? Json(utf8(*texto)) : Json(nullptr);
}

// The test is for presence, so 0 stays 0 and just an absent number becomes null.
Json cantidadONula(const std::optional<qint64>& n) {
    return n ? Json(*n) : Json(nullptr);
}

// The `nombre` of the element with `id` in the lists at `camino` of a stored answer; "".
QString nombreGuardadoEn(const Json& guardada, const QString& camino, const QString& id) {
    const std::optional<Json> elemento = elementoEn(guardada, camino, utf8(id));
    return elemento ? comoTexto(*elemento, "nombre") : QString();
}

// "domingo" to "sábado" for 0 to 6.
QString diaDeLaSemana(int diaSemana) {
    // Sunday is 0 in the agenda but 7 for nombreDeDia; the other days have the same number in
    // both, so 0 asks for day 7 and 3 for day 3.
    return nombreDeDia(diaSemana == 0 ? 7 : diaSemana);
}

// What the server keeps of a type, every key present.
Json cuerpoDeServicio(const ServicioDeConsulta& s) {
    // The id is not among these keys: crearServicio adds it to the stored copy, and
    // cambiarServicio needs it in the path instead.
    return {{"nombre", utf8(s.nombre)},       {"duracionMin", s.duracionMin},
            {"precioCents", s.precioCents},   {"indicaciones", ajusteONulo(s.indicaciones)},
            {"modalidad", utf8(s.modalidad)}, {"enlaceVirtual", ajusteONulo(s.enlaceVirtual)}};
}

// The write-or-queue change of a record inside the stored professionals: its base is that
// record, and the agenda is read again after the upload.
CambioSinConexion cambioEnLaAgenda(QString descripcion, ParcheGuardado parche,
                                   std::optional<DondeEsta> base = std::nullopt,
                                   std::optional<Json> cuerpoSinConexion = std::nullopt) {
    // `cuerpoSinConexion` is the body for a write that has to wait in the queue, which for
    // additions differs from the one sent directly. Additions pass no base, as they have no stored
    // record to start from; neither does the reminder, which is no element of a list.
    return CambioSinConexion(std::move(descripcion),
                             {.parches = {std::move(parche)},
                              .refrescar = {ApiClient::claveDe(kAjustesDeLaAgenda)},
                              .cuerpoSinConexion = std::move(cuerpoSinConexion),
                              .base = std::move(base)});
}

// Points at the stored copy of one element by cache key, path and id. Changes and removals of
// ranges and types give it as their base, with the same path and id as their patch.
DondeEsta dondeEstaEn(const QString& camino, const QString& id) {
    return DondeEsta{
        .clave = ApiClient::claveDe(kAjustesDeLaAgenda), .camino = camino, .id = Json(utf8(id))};
}

// Sends the write or queues it; what it answers is not read.
QCoro::Task<void> escribirAjuste(ApiClient& api, CambioSinConexion cambio, QString metodo,
                                 QString path, std::optional<Json> cuerpo) {
    // The strings and the body are parameters by value, so they live in this coroutine's frame for
    // the whole wait. `api` is a reference and has to outlive it.
    const ApiClient::Resultado resultado =
        co_await api.escribirOEncolar(std::move(cambio), metodo, path, cuerpo);
    Q_UNUSED(resultado);
}

}  // namespace

// The reminder belongs to the agenda as a whole and not to a professional, so the patch aims at
// "data" itself with a null id. The names differ on the two sides: the server takes `horas`, while
// the stored agenda keeps `recordatorioHoras`. Without a value both get null.
QCoro::Task<void> AgendaRemoteDataSource::guardarRecordatorio(std::optional<qint64> horas) {
    const Json cuerpo = {{"horas", cantidadONula(horas)}};
    CambioSinConexion cambio = cambioEnLaAgenda(
        QStringLiteral("El recordatorio de las citas"),
        Coleccion::cambio(ApiClient::claveDe(kAjustesDeLaAgenda), QStringLiteral("data"),
                          Json(nullptr), Json{{"recordatorioHoras", cantidadONula(horas)}}));
    const QString metodo = QStringLiteral("PUT");
    const QString path = kAjustesDeLaAgenda + QStringLiteral("/recordatorio");
    const std::optional<Json> enviado = cuerpo;
    co_await escribirAjuste(api_, std::move(cambio), metodo, path, enviado);
}

QCoro::Task<void> AgendaRemoteDataSource::guardarAjustes(QString profesionalId,
                                                         std::optional<qint64> avisoMin) {
    // The stored agenda is read for the professional's name, which the description of the change
    // needs. When the record is not found the name is empty and the write still goes on.
    const Json guardada = co_await leerGuardado(ApiClient::claveDe(kAjustesDeLaAgenda));
    const QString nombre = nombreGuardadoEn(guardada, kProfesionalesGuardados, profesionalId);
    const Json cuerpo = {{"avisoMin", cantidadONula(avisoMin)}};
    const QString path = rutaDelProfesional(profesionalId);
    const QString descripcion = QStringLiteral("Los ajustes de ") + nombre;
    // The body doubles as the fields to merge into the stored professional, hence the same object
    // twice. enLaFicha does the write-or-queue and puts the specialties among the keys to refresh.
    co_await enLaFicha(profesionalId, path, cuerpo, cuerpo, descripcion);
}

// `tocarIndicaciones` tells "leave the instructions alone" from "clear them". When it is false the
// key is missing from the body; when it is true and there is no text, the key goes as null.
QCoro::Task<void> AgendaRemoteDataSource::guardarConsulta(QString profesionalId, qint64 duracionMin,
                                                          qint64 precioCents,
                                                          std::optional<QString> indicaciones,
                                                          bool tocarIndicaciones) {
    const QString clave = ApiClient::claveDe(kAjustesDeLaAgenda);
    const Json guardada = co_await leerGuardado(clave);
    const Json id = utf8(profesionalId);
    const std::optional<Json> guardado = elementoEn(guardada, kProfesionalesGuardados, id);
    const QString nombre = guardado ? comoTexto(*guardado, "nombre") : QString();
    Json cuerpo = {{"duracionMin", duracionMin}, {"precioCents", precioCents}};
    if (tocarIndicaciones) {
        cuerpo["indicaciones"] = ajusteONulo(indicaciones);
    }
    // What changes is merged into the stored consultation, so the instructions saved before
    // stay unless they are changed too. A professional stored without one gets it whole.
    const bool conConsulta = guardado && miembro(*guardado, "consulta").is_object();
    // The ".=" step picks a list element by its id, so for "p1" the path reads
    // data.profesionales.=p1.consulta.
    const QString consulta =
        QStringLiteral("data.profesionales.=") + profesionalId + QStringLiteral(".consulta");
    // The first patch puts the consultation in place when the professional has none and is an
    // empty object otherwise; the second merges the new fields into it. So a stored {duracionMin:
    // 30, indicaciones: "X"} that gets 45 minutes keeps "X". The order matters: the second patch
    // needs a consultation to go into.
    CambioSinConexion cambio(
        QStringLiteral("La consulta de ") + nombre,
        {.parches = {Coleccion::cambio(clave, kProfesionalesGuardados, id,
                                       conConsulta ? Json::object() : Json{{"consulta", cuerpo}}),
                     Coleccion::cambio(clave, consulta, Json(nullptr), cuerpo)},
         .refrescar = {clave, QStringLiteral("/api/admin/especialidades")},
         .base = DondeEsta{.clave = clave, .camino = kProfesionalesGuardados, .id = id}});
    const QString metodo = QStringLiteral("PUT");
    const QString path = rutaDelProfesional(profesionalId, QStringLiteral("/consulta"));
    const std::optional<Json> enviado = cuerpo;
    co_await escribirAjuste(api_, std::move(cambio), metodo, path, enviado);
}

QCoro::Task<void> AgendaRemoteDataSource::anadirTramo(QString desde, int diaSemana, QString hasta,
                                                      QString profesionalId,
                                                      std::optional<QString> sedeId) {
    // This id names the range in the stored agenda before the server has answered.
    const QString id = nuevoId();
    Json cuerpo = {{"profesionalId", utf8(profesionalId)},
                   {"diaSemana", diaSemana},
                   {"desde", utf8(desde)},
                   {"hasta", utf8(hasta)}};
    // Without a venue the key is left out of the body, whereas the stored range below holds
    // `sedeId` as null.
    if (sedeId) {
        cuerpo["sedeId"] = utf8(*sedeId);
    }
    // The queued body carries the local id as `_id`, so the uploaded range can keep the id that
    // the stored agenda already shows. The body sent directly has no id.
    Json enCola = cuerpo;
    enCola["_id"] = utf8(id);
    // The shape of a stored range: `id` in place of `_id`, and no `profesionalId`, because the
    // path already puts it under its professional.
    const Json item = {{"id", utf8(id)},
                       {"diaSemana", diaSemana},
                       {"sedeId", ajusteONulo(sedeId)},
                       {"desde", utf8(desde)},
                       {"hasta", utf8(hasta)}};
    const QString camino =
        QStringLiteral("data.profesionales.=") + profesionalId + QStringLiteral(".horarios");
    // For day 1, "08:00" and "12:00" the description reads "Nuevo horario: lunes de 08:00 a
    // 12:00".
    CambioSinConexion cambio =
        cambioEnLaAgenda(QStringLiteral("Nuevo horario: ") + diaDeLaSemana(diaSemana) +
                             QStringLiteral(" de ") + desde + QStringLiteral(" a ") + hasta,
                         Coleccion::alta(ApiClient::claveDe(kAjustesDeLaAgenda), camino, item),
                         std::nullopt, enCola);
    const QString metodo = QStringLiteral("POST");
    const QString path = kAjustesDeLaAgenda + QStringLiteral("/horarios");
    const std::optional<Json> enviado = cuerpo;
    co_await escribirAjuste(api_, std::move(cambio), metodo, path, enviado);
}

QCoro::Task<void> AgendaRemoteDataSource::cambiarTramo(QString desde, QString hasta, QString id,
                                                       std::optional<QString> sedeId) {
    Json cuerpo = {{"desde", utf8(desde)}, {"hasta", utf8(hasta)}};
    // An absent venue leaves the key out of the body, and since the body is also the patch, the
    // stored range keeps the venue it had.
    if (sedeId) {
        cuerpo["sedeId"] = utf8(*sedeId);
    }
    // The "*" path finds the range by id under any professional, so the caller need not say whose
    // it is. The weekday is not among the fields sent.
    CambioSinConexion cambio = cambioEnLaAgenda(
        QStringLiteral("Cambio de horario: de ") + desde + QStringLiteral(" a ") + hasta,
        Coleccion::cambio(ApiClient::claveDe(kAjustesDeLaAgenda), kTramosGuardados, Json(utf8(id)),
                          cuerpo),
        dondeEstaEn(kTramosGuardados, id));
    const QString metodo = QStringLiteral("PUT");
    const QString path = rutaDeAjuste(kAjustesDeLaAgenda + QStringLiteral("/horarios"), id);
    const std::optional<Json> enviado = cuerpo;
    co_await escribirAjuste(api_, std::move(cambio), metodo, path, enviado);
}

QCoro::Task<void> AgendaRemoteDataSource::quitarTramo(QString id) {
    // Patch and base name the same range: the patch takes it out of the stored agenda, the base
    // says which record the removal is about.
    CambioSinConexion cambio = cambioEnLaAgenda(
        QStringLiteral("Quitar un horario"),
        Coleccion::quitar(ApiClient::claveDe(kAjustesDeLaAgenda), kTramosGuardados, Json(utf8(id))),
        dondeEstaEn(kTramosGuardados, id));
    const QString metodo = QStringLiteral("DELETE");
    const QString path = rutaDeAjuste(kAjustesDeLaAgenda + QStringLiteral("/horarios"), id);
    // An empty optional stands for no body at all, which is not the same as a body holding a JSON
    // null.
    const std::optional<Json> sinCuerpo;
    co_await escribirAjuste(api_, std::move(cambio), metodo, path, sinCuerpo);
}

QCoro::Task<void> AgendaRemoteDataSource::crearServicio(QString profesionalId,
                                                        ServicioDeConsulta servicio) {
    const QString id = nuevoId();
    Json cuerpo = {{"profesionalId", utf8(profesionalId)}};
    // update() merges the type's keys beside `profesionalId`; an assignment would lose that key.
    cuerpo.update(cuerpoDeServicio(servicio));
    Json enCola = cuerpo;
    enCola["_id"] = utf8(id);
    // The stored copy is built apart from the body because it carries `id` and has no
    // `profesionalId`, its place in the path being enough.
    Json item = cuerpoDeServicio(servicio);
    item["id"] = utf8(id);
    const QString camino =
        QStringLiteral("data.profesionales.=") + profesionalId + QStringLiteral(".servicios");
    CambioSinConexion cambio = cambioEnLaAgenda(
        QStringLiteral("Nuevo servicio: «") + servicio.nombre + QStringLiteral("»"),
        Coleccion::alta(ApiClient::claveDe(kAjustesDeLaAgenda), camino, item), std::nullopt,
        enCola);
    const QString metodo = QStringLiteral("POST");
    const QString path = kServiciosDeLaAgenda;
    const std::optional<Json> enviado = cuerpo;
    co_await escribirAjuste(api_, std::move(cambio), metodo, path, enviado);
}

// The whole type is sent and patched rather than what changed, so an optional text left unset
// replaces the stored one with null. `servicio.id` has to be the id of an existing type: it makes
// both the request path and the place of the stored record.
QCoro::Task<void> AgendaRemoteDataSource::cambiarServicio(ServicioDeConsulta servicio) {
    const Json cuerpo = cuerpoDeServicio(servicio);
    CambioSinConexion cambio = cambioEnLaAgenda(
        QStringLiteral("Cambio en el servicio «") + servicio.nombre + QStringLiteral("»"),
        Coleccion::cambio(ApiClient::claveDe(kAjustesDeLaAgenda), kServiciosGuardados,
                          Json(utf8(servicio.id)), cuerpo),
        dondeEstaEn(kServiciosGuardados, servicio.id));
    const QString metodo = QStringLiteral("PUT");
    const QString path = rutaDeAjuste(kServiciosDeLaAgenda, servicio.id);
    const std::optional<Json> enviado = cuerpo;
    co_await escribirAjuste(api_, std::move(cambio), metodo, path, enviado);
}

QCoro::Task<void> AgendaRemoteDataSource::quitarServicio(QString id) {
    // Read before the write, because the removal patch takes the record that holds the name out of
    // the stored agenda. A type that is not found leaves the quotes of the description empty.
    const Json guardada = co_await leerGuardado(ApiClient::claveDe(kAjustesDeLaAgenda));
    const QString nombre = nombreGuardadoEn(guardada, kServiciosGuardados, id);
    CambioSinConexion cambio =
        cambioEnLaAgenda(QStringLiteral("Quitar el servicio «") + nombre + QStringLiteral("»"),
                         Coleccion::quitar(ApiClient::claveDe(kAjustesDeLaAgenda),
                                           kServiciosGuardados, Json(utf8(id))),
                         dondeEstaEn(kServiciosGuardados, id));
    const QString metodo = QStringLiteral("DELETE");
    const QString path = rutaDeAjuste(kServiciosDeLaAgenda, id);
    const std::optional<Json> sinCuerpo;
    co_await escribirAjuste(api_, std::move(cambio), metodo, path, sinCuerpo);
}

// Calls del directly instead of write-or-queue, so there is no description and no patch to the
// stored agenda.
QCoro::Task<void> AgendaRemoteDataSource::apagarCalendario(QString profesionalId) {
    const QString path = rutaDelProfesional(profesionalId, QStringLiteral("/calendario"));
    const Json respuesta = co_await api_.del(path);
    Q_UNUSED(respuesta);
}

QCoro::Task<AgendaRemoteDataSource::Calendario> AgendaRemoteDataSource::encenderCalendario(
    QString profesionalId) {
    const QString path = rutaDelProfesional(profesionalId, QStringLiteral("/calendario"));
    // A POST on the path that apagarCalendario deletes.
    const Json respuesta = co_await api_.post(path);
    // An answer or "data" that is no object reads as not ready, without an address.
    const Json& datos = miembro(respuesta, "data");
    // The comparison holds for a JSON true alone; 1 or the text "true" reads as not ready.
    co_return Calendario{.listo = miembro(datos, "listo") == true,
                         .url = comoTextoOpcional(datos, "calendario")};
}

QCoro::Task<void> AgendaRemoteDataSource::darCuentaDeMedico(QString profesionalId, QString email,
                                                            QString password) {
    const QString path = QStringLiteral("/api/admin/users/para-ficha");
    // Posted directly: no CambioSinConexion is built, so the password does not become part of a
    // queued change.
    const ApiClient::OpcionesPost opciones{.data = Json{{"profesionalId", utf8(profesionalId)},
                                                        {"email", utf8(email)},
                                                        {"password", utf8(password)}}};
    const Json respuesta = co_await api_.post(path, opciones);
    Q_UNUSED(respuesta);
}

QCoro::Task<qint64> AgendaRemoteDataSource::loQueSeCae(QString profesionalId) {
    const QString path = rutaDelProfesional(profesionalId, QStringLiteral("/lo-que-se-cae"));
    const Json respuesta = co_await api_.get(path);
    const Json& citas = miembro(miembro(respuesta, "data"), "citas");
    // A count that is missing or no number has to stop here: a default of 0 would tell the caller
    // that no appointment is lost.
    if (!citas.is_number()) {
        throw ErrorDeFormato("No se pudo verificar cuántas citas se cancelarían.");
    }
    co_return numeroTruncado(citas);
}

QCoro::Task<ResumenDelBloqueo> AgendaRemoteDataSource::darDeBaja(QString profesionalId,
                                                                 qint64 confirmoCitas) {
    const QString path = rutaDelProfesional(profesionalId, QStringLiteral("/baja"));
    // The count goes to the server as the caller gives it, 0 included; it is not compared here
    // with what loQueSeCae reads.
    const ApiClient::OpcionesPost opciones{.data = Json{{"confirmoCitas", confirmoCitas}}};
    const Json respuesta = co_await api_.post(path, opciones);
    co_return ResumenDelBloqueo::fromJson(comoObjeto(miembro(respuesta, "data")));
}
