/*
 * Reads and writes the agenda, its patients and its venues through ApiClient. A read builds a
 * path, awaits the answer and turns its "data" into models, with empty results when the shape is
 * wrong. Many writes pair the request with a CambioSinConexion, which describes the change,
 * patches stored answers and names the keys to refresh; escribirOEncolar then sends or queues it.
 * The patches find their answers by cache key, so the key helpers have to build the same path and
 * query as the reads. Other writes go directly through post or del.
 */
#include "data/datasources/agenda_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/offline/caminos.h"
#include "core/utils/clock.h"
#include "core/utils/fechas.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"

#include <QDate>

#include <utility>

namespace {

const QString kAgenda = QString::fromLatin1(AgendaRemoteDataSource::kBase);
const QString kPacientes = QStringLiteral("/api/admin/pacientes");
const QString kSedes = QStringLiteral("/api/admin/sedes");

// ruta(kSedes, "7") gives "/api/admin/sedes/7". `despues` is appended as it stands, so it starts
// with its own slash.
QString ruta(const QString& base, const QString& id, const QString& despues = {}) {
    return Ruta(base).segmento(id).texto() + despues;
}

// A list answer: "data" of an object, else the answer itself; empty unless that is a list.
const Json& listaDe(const Json& respuesta) {
    // Static because a reference to it is returned, and a plain local would be gone by then. In
    // the other case the reference points into `respuesta`, so the answer has to outlive the
    // result.
    static const Json vacia = Json::array();
    const Json& valor = respuesta.is_object() ? miembro(respuesta, "data") : respuesta;
    return valor.is_array() ? valor : vacia;
}

// Applies `leer` to the elements that are objects and drops the rest, so a stray null shortens the
// list instead of failing the read: [{...}, null] gives one element.
template <class T, class Leer>
std::vector<T> leerLista(const Json& respuesta, Leer leer) {
    std::vector<T> leidos;
    for (const Json& item : listaDe(respuesta)) {
        if (item.is_object()) {
            leidos.push_back(leer(item));
        }
    }
    return leidos;
}

// An object answer's "data" when both are objects.
const Json* datosDe(const Json& respuesta) {
    // The returned pointer aims into `respuesta` and is good for as long as that answer lives, so
    // callers keep the answer in a local. Null means no usable data; an empty "data" object still
    // gives a pointer.
    if (!respuesta.is_object()) {
        return nullptr;
    }
    const Json& datos = miembro(respuesta, "data");
    return datos.is_object() ? &datos : nullptr;
}

// The null keeps the key in the object. Where a missing key is wanted instead, crearPaciente
// passes the result through sinNulos.
Json textoONulo(const std::optional<QString>& t) {
    return t ? Json(t->toStdString()) : Json(nullptr);
}

// Presence decides, not the value: a coordinate of 0.0 stays a number.
Json numeroONulo(const std::optional<double>& n) {
    return n ? Json(*n) : Json(nullptr);
}

// "id" inside "data" of an answer, as text; none when there is none.
std::optional<QString> idDeLaRespuesta(const Json& respuesta) {
    // The local answers of crearPaciente and apuntarCita have this same {"data": {"id": ...}}
    // shape, so one reader serves them and the server's.
    const Json* datos = datosDe(respuesta);
    if (!datos) {
        return std::nullopt;
    }
    return idDe(miembro(*datos, "id"));
}

Json sinNulos(Json objeto) {
    // erase() returns the element after the removed one, so the iterator moves on in either branch
    // and is not used once invalid. The loop covers the top level alone: {"a": null, "b": {"c":
    // null}} becomes {"b": {"c": null}}.
    for (auto it = objeto.begin(); it != objeto.end();) {
        it = it->is_null() ? objeto.erase(it) : std::next(it);
    }
    return objeto;
}

}  // namespace

// Takes the time from reloj_ and not from the system directly, so the models that receive it
// follow the same clock, in local time.
QDateTime AgendaRemoteDataSource::ahora() const {
    return reloj_.ahora().toLocalTime();
}

// Turns "nothing stored" into a JSON null, so the writes that look up a name or a record can pass
// the result on without a test of their own.
QCoro::Task<Json> AgendaRemoteDataSource::leerGuardado(QString clave) {
    const std::optional<Json> guardado = co_await api_.leerGuardado(std::move(clave));
    co_return guardado.value_or(Json());
}

// Has to match the request of dia(), with the same path and the same `fecha` parameter. Otherwise
// the patches of a booking or a cancellation would go to a key that dia() does not read.
QString AgendaRemoteDataSource::claveDeDia(const QString& fecha) {
    return ApiClient::claveDe(kAgenda + QStringLiteral("/dia"), Json{{"fecha", utf8(fecha)}});
}

// The counterpart for mes(): year and month go in as numbers, just as the read sends them.
QString AgendaRemoteDataSource::claveDeMes(int anio, int mes) {
    return ApiClient::claveDe(kAgenda + QStringLiteral("/mes"), Json{{"anio", anio}, {"mes", mes}});
}

QString AgendaRemoteDataSource::claveDeMesDe(const QString& fecha) {
    // "2025-03-09" gives 2025 and 3. toInt drops the leading zero, so the key equals the one built
    // from plain numbers. A part that is missing or is no number counts as 0.
    const QStringList partes = fecha.split(u'-');
    const int anio = partes.value(0).toInt();
    const int mes = partes.value(1).toInt();
    return claveDeMes(anio, mes);
}

// Used in descriptions of changes. A date that does not parse, or that formats to nothing, comes
// back as it was, so the description still names the day.
QString AgendaRemoteDataSource::fechaLegible(const QString& fecha) {
    const QDate dia = QDate::fromString(fecha, QStringLiteral("yyyy-MM-dd"));
    if (!dia.isValid()) {
        return fecha;
    }
    const QString legible = formatearFecha(dia, u"EEEE d 'de' MMMM");
    return legible.isEmpty() ? fecha : legible;
}

// "23:50" plus 20 minutes is 1430 + 20 = 1450, and 1450 % 1440 = 10, so the result is "00:10". The
// passing of midnight itself is not reported.
QString AgendaRemoteDataSource::sumarMinutos(const QString& hora, qint64 minutos) {
    const QStringList partes = hora.split(u':');
    const qint64 total = partes.value(0).toLongLong() * 60 + partes.value(1).toLongLong() + minutos;
    // Floor division, so a total before midnight still lands within the day.
    const qint64 enElDia = ((total % (24 * 60)) + 24 * 60) % (24 * 60);
    return QStringLiteral("%1:%2")
        .arg(enElDia / 60, 2, 10, QLatin1Char('0'))
        .arg(enElDia % 60, 2, 10, QLatin1Char('0'));
}

// Reads.

QCoro::Task<AgendaListada> AgendaRemoteDataSource::listar() {
    const QString path = kAgenda;
    const Json respuesta = co_await api_.get(path);
    AgendaListada listada;
    const Json* datos = datosDe(respuesta);
    // An answer without usable data yields the default AgendaListada, which holds no professionals
    // and no venues.
    if (!datos) {
        co_return listada;
    }
    for (const Json& p : lista(*datos, "profesionales")) {
        if (p.is_object()) {
            listada.profesionales.push_back(ProfesionalAgenda::fromJson(p));
        }
    }
    for (const Json& s : lista(*datos, "sedes")) {
        if (s.is_object()) {
            listada.sedes.push_back(Sede::fromJson(s));
        }
    }
    // A null or a value of another type leaves the field at its default; numeroTruncado runs on
    // numbers alone.
    if (const Json& horas = miembro(*datos, "recordatorioHoras"); horas.is_number()) {
        listada.recordatorioHoras = numeroTruncado(horas);
    }
    co_return listada;
}

QCoro::Task<std::vector<DiaBloqueado>> AgendaRemoteDataSource::bloqueos() {
    const QString path = kAgenda + QStringLiteral("/bloqueos");
    const Json respuesta = co_await api_.get(path);
    co_return leerLista<DiaBloqueado>(respuesta, &DiaBloqueado::fromJson);
}

QCoro::Task<std::vector<PacienteQueLlamar>> AgendaRemoteDataSource::sinAvisar() {
    const QString path = kAgenda + QStringLiteral("/sin-avisar");
    const Json respuesta = co_await api_.get(path);
    // The clock is read once, after the answer has arrived, so the whole list is measured against
    // the same moment.
    const QDateTime ya = ahora();
    co_return leerLista<PacienteQueLlamar>(
        respuesta, [&](const Json& j) { return PacienteQueLlamar::fromJson(j, ya); });
}

QCoro::Task<std::vector<DiaDeAgenda>> AgendaRemoteDataSource::dia(QString fecha) {
    const QString path = kAgenda + QStringLiteral("/dia");
    // claveDeDia repeats this query. A parameter added here has to be added there too.
    const ApiClient::OpcionesGet opciones{.queryParameters = Json{{"fecha", utf8(fecha)}}};
    const Json respuesta = co_await api_.get(path, opciones);
    std::vector<DiaDeAgenda> dias;
    if (const Json* datos = datosDe(respuesta)) {
        for (const Json& d : lista(*datos, "agenda")) {
            if (d.is_object()) {
                dias.push_back(DiaDeAgenda::fromJson(d));
            }
        }
    }
    co_return dias;
}

QCoro::Task<MesDeAgenda> AgendaRemoteDataSource::mes(int anio, int mes) {
    const QString path = kAgenda + QStringLiteral("/mes");
    const ApiClient::OpcionesGet opciones{.queryParameters = Json{{"anio", anio}, {"mes", mes}}};
    const Json respuesta = co_await api_.get(path, opciones);
    const Json* datos = datosDe(respuesta);
    // `datos` points into `respuesta`, which stays alive until the month is built. Without data
    // the caller gets the empty month and not a failed read.
    co_return datos ? MesDeAgenda::fromJson(*datos) : MesDeAgenda::vacio();
}

QCoro::Task<std::vector<AvisoDeCita>> AgendaRemoteDataSource::avisosDeCita(QString id) {
    const QString path = ruta(kAgenda + QStringLiteral("/citas"), id, QStringLiteral("/avisos"));
    const Json respuesta = co_await api_.get(path);
    const QDateTime ya = ahora();
    co_return leerLista<AvisoDeCita>(respuesta,
                                     [&](const Json& j) { return AvisoDeCita::fromJson(j, ya); });
}

QCoro::Task<std::vector<Conocido>> AgendaRemoteDataSource::conocidos(QString buscar) {
    const QString path = kAgenda + QStringLiteral("/contactos");
    // An empty search still sends `buscar` as "", unlike pacientes(), which then leaves the
    // parameter out.
    const ApiClient::OpcionesGet opciones{.queryParameters =
                                              Json{{"buscar", utf8(buscar.trimmed())}}};
    const Json respuesta = co_await api_.get(path, opciones);
    co_return leerLista<Conocido>(respuesta, &Conocido::fromJson);
}

QCoro::Task<std::vector<PacienteResumen>> AgendaRemoteDataSource::pacientes(QString buscar) {
    const QString path = kPacientes;
    const QString buscado = buscar.trimmed();
    ApiClient::OpcionesGet opciones;
    // With no search the request has no query, so its cache key is that of the bare path, one of
    // those crearPaciente patches.
    if (!buscado.isEmpty()) {
        opciones.queryParameters = Json{{"buscar", utf8(buscado)}};
    }
    const Json respuesta = co_await api_.get(path, opciones);
    co_return leerLista<PacienteResumen>(respuesta, &PacienteResumen::fromJson);
}

QCoro::Task<FichaDelPaciente> AgendaRemoteDataSource::fichaDelPaciente(QString id) {
    const QString path = ruta(kPacientes, id);
    const Json respuesta = co_await api_.get(path);
    const Json* datos = datosDe(respuesta);
    // Missing data is read as an empty object, so fromJson has an object to work on and the caller
    // gets a page without content.
    co_return FichaDelPaciente::fromJson(datos ? *datos : Json::object(), ahora());
}

QCoro::Task<PaginaDelHistorial> AgendaRemoteDataSource::historial(std::optional<QString> buscar,
                                                                  QString estado, int pagina) {
    const QString path = kAgenda + QStringLiteral("/historial");
    Json consulta = Json::object();
    // `buscar` joins the query just when it holds more than blanks. An unsearched page therefore
    // has the query {estado, pagina}, which is the one marcarAsistencia rebuilds for its keys.
    if (buscar && !buscar->trimmed().isEmpty()) {
        consulta["buscar"] = utf8(buscar->trimmed());
    }
    consulta["estado"] = utf8(estado);
    consulta["pagina"] = pagina;
    const ApiClient::OpcionesGet opciones{.queryParameters = consulta};
    const Json respuesta = co_await api_.get(path, opciones);

    const Json& meta = miembro(respuesta, "meta");
    const Json& totales = miembro(meta, "totales");
    PaginaDelHistorial leida;
    // Anything but a JSON true, a missing flag included, reads as no further pages, so a malformed
    // answer does not make the caller ask for more.
    leida.hayMas = miembro(meta, "hayMas") == true;
    leida.resumen = ResumenDelHistorial::fromJson(totales.is_object() ? totales : Json::object());
    for (const Json& v : lista(respuesta, "data")) {
        if (v.is_object()) {
            leida.visitas.push_back(VisitaDelHistorial::fromJson(v));
        }
    }
    co_return leida;
}

QCoro::Task<CitasSiguientes> AgendaRemoteDataSource::siguientes() {
    const QString path = kAgenda + QStringLiteral("/siguientes");
    const Json respuesta = co_await api_.get(path);
    const QDateTime ya = ahora();
    // The local clock is the starting value; the server's own `ahora`, brought to local time,
    // replaces it when the answer has one that can be read.
    CitasSiguientes siguientes{.ahora = ya};
    if (const Json* datos = datosDe(respuesta)) {
        if (const std::optional<QDateTime> delServidor = fechaLeida(miembro(*datos, "ahora"))) {
            siguientes.ahora = delServidor->toLocalTime();
        }
        for (const Json& c : lista(*datos, "citas")) {
            if (c.is_object()) {
                siguientes.citas.push_back(CitaSiguiente::fromJson(c, ya));
            }
        }
    }
    co_return siguientes;
}

QCoro::Task<QStringList> AgendaRemoteDataSource::zonas() {
    const QString path = kAgenda + QStringLiteral("/zonas");
    const Json respuesta = co_await api_.get(path);
    QStringList zonas;
    // The zones are plain values and not objects, so leerLista, which drops whatever is no object,
    // would return nothing here.
    for (const Json& z : listaDe(respuesta)) {
        zonas << textoDeValor(z);
    }
    co_return zonas;
}

QCoro::Task<std::vector<Sede>> AgendaRemoteDataSource::sedes() {
    const QString path = kSedes;
    const Json respuesta = co_await api_.get(path);
    co_return leerLista<Sede>(respuesta, &Sede::fromJson);
}

// Writes.

QCoro::Task<void> AgendaRemoteDataSource::guardarFicha(QString id, QString nombre,
                                                       QStringList especialidades) {
    // The trimmed name is used for the request, the stored record and the description, so the
    // three agree.
    const QString limpio = nombre.trimmed();
    // Starting from an array makes an empty selection go as [] and not as null.
    Json lista_ = Json::array();
    for (const QString& e : std::as_const(especialidades)) {
        lista_.push_back(utf8(e));
    }
    const Json cuerpo = {{"nombre", utf8(limpio)}, {"especialidades", lista_}};
    const QString path =
        ruta(kAgenda + QStringLiteral("/profesionales"), id, QStringLiteral("/ficha"));
    const QString descripcion = QStringLiteral("La ficha de ") + limpio;
    co_await enLaFicha(id, path, cuerpo, cuerpo, descripcion);
}

// Shared by guardarFicha and guardarAjustes. `cuerpo` is what the server receives and `campos`
// what is merged into the stored professional; both callers pass the same object for the two.
QCoro::Task<void> AgendaRemoteDataSource::enLaFicha(QString id, QString path, Json cuerpo,
                                                    Json campos, QString descripcion) {
    const QString clave = ApiClient::claveDe(kAgenda);
    const QString camino = QStringLiteral("data.profesionales");
    const Json idJson = utf8(id);
    // The base names the very record the patch changes. The specialties are refreshed too, since
    // the fields can include a professional's specialties.
    CambioSinConexion cambio(std::move(descripcion),
                             {.parches = {Coleccion::cambio(clave, camino, idJson, campos)},
                              .refrescar = {clave, QStringLiteral("/api/admin/especialidades")},
                              .base = DondeEsta{.clave = clave, .camino = camino, .id = idJson}});
    const QString metodo = QStringLiteral("PUT");
    const std::optional<Json> enviado = std::move(cuerpo);
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    Q_UNUSED(resultado);
}

// Posts directly and hands back the raw answer. No id is made here and no stored list is patched,
// so the caller depends on the server's answer for the new professional.
QCoro::Task<Json> AgendaRemoteDataSource::crearProfesional(QString nombre,
                                                           QStringList especialidades) {
    Json lista_ = Json::array();
    for (const QString& e : std::as_const(especialidades)) {
        lista_.push_back(utf8(e));
    }
    const QString path = kAgenda + QStringLiteral("/profesionales");
    const ApiClient::OpcionesPost opciones{
        .data = Json{{"nombre", utf8(nombre.trimmed())}, {"especialidades", lista_}}};
    Json respuesta = co_await api_.post(path, opciones);
    co_return respuesta;
}

QCoro::Task<QString> AgendaRemoteDataSource::crearPaciente(QString nombre, QString cedula,
                                                           std::optional<QString> contacto) {
    // Made here and sent as `id`, so the stored rows, the local answer and the server's record can
    // share one id, and other changes can refer to the patient before the upload.
    const QString id = nuevoId();
    // The row of the patient list: the fields of the request plus a visit count of 0. Without a
    // contact, sinNulos drops the key.
    const Json fila = sinNulos({{"id", utf8(id)},
                                {"nombre", utf8(nombre)},
                                {"cedula", utf8(cedula)},
                                {"contacto", textoONulo(contacto)},
                                {"visitas", 0}});
    const Json cuerpo = sinNulos({{"id", utf8(id)},
                                  {"nombre", utf8(nombre)},
                                  {"cedula", utf8(cedula)},
                                  {"contacto", textoONulo(contacto)}});
    // The same person in the shape of the contacts list, with `de` in place of the visit count.
    const Json conocido = sinNulos({{"id", utf8(id)},
                                    {"nombre", utf8(nombre)},
                                    {"cedula", utf8(cedula)},
                                    {"contacto", textoONulo(contacto)},
                                    {"de", "ficha"}});
    // No page of this patient is stored yet, so a whole answer is made from the row with no
    // appointments and an empty summary. Opening the new patient without a connection then has
    // something to read.
    Json ficha = fila;
    ficha["citas"] = Json::array();
    ficha["resumen"] = Json::object();
    const QString deLaFicha = ApiClient::claveDe(ruta(kPacientes, id));
    const QString alta = QStringLiteral("pacientes.lista.alta");
    CambioSinConexion cambio(
        QStringLiteral("Ficha de ") + nombre + QStringLiteral(" (cédula ") + cedula +
            QStringLiteral(")"),
        {.id = id,
         .respuestaLocal = Json{{"data", {{"id", utf8(id)}}}},
         .parches = {ParcheGuardado{ApiClient::claveDe(kPacientes), alta, {{"paciente", fila}}},
                     ParcheGuardado{ApiClient::claveDe(kPacientes, Json{{"todos", "1"}}),
                                    alta,
                                    {{"paciente", fila}}},
                     ParcheGuardado{ApiClient::claveDe(kAgenda + QStringLiteral("/contactos"),
                                                       Json{{"todos", "1"}}),
                                    alta,
                                    {{"paciente", conocido}}},
                     ParcheGuardado{deLaFicha,
                                    QStringLiteral("respuesta.nueva"),
                                    {{"respuesta", {{"data", ficha}}}}}},
         .refrescar = {ApiClient::claveDe(kPacientes), deLaFicha}});
    const QString metodo = QStringLiteral("POST");
    const QString path = kPacientes;
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    // An answer without an id gives empty text, so the caller has to test for it before building a
    // path from it.
    co_return idDeLaRespuesta(resultado.datos).value_or(QString());
}

QCoro::Task<QString> AgendaRemoteDataSource::chatDeWhatsApp(QString pacienteId) {
    const QString path = ruta(kPacientes, pacienteId, QStringLiteral("/whatsapp"));
    const Json respuesta = co_await api_.post(path);
    const Json* datos = datosDe(respuesta);
    // Both a missing "data" and a missing conversationId end as empty text; the caller cannot tell
    // one from the other.
    co_return datos ? idDe(miembro(*datos, "conversationId")).value_or(QString()) : QString();
}

QCoro::Task<std::optional<PuntoEnElMapa>> AgendaRemoteDataSource::puntoDeUnEnlace(QString enlace) {
    const QString path = kAgenda + QStringLiteral("/sede/desde-enlace");
    const ApiClient::OpcionesPost opciones{.data = Json{{"enlace", utf8(enlace.trimmed())}}};
    const Json respuesta = co_await api_.post(path, opciones);
    const Json& datos = miembro(respuesta, "data");
    const std::optional<double> latitud = realLeido(miembro(datos, "latitud"));
    const std::optional<double> longitud = realLeido(miembro(datos, "longitud"));
    // Half a point is no point, so both coordinates are needed. The tests are for presence: a
    // latitude of 0 is accepted.
    if (!latitud || !longitud) {
        co_return std::nullopt;
    }
    co_return PuntoEnElMapa{*latitud, *longitud};
}

QCoro::Task<Sede> AgendaRemoteDataSource::cambiarSede(QString id, QString nombre,
                                                      std::optional<QString> direccion,
                                                      std::optional<double> latitud,
                                                      std::optional<double> longitud,
                                                      std::optional<QString> zonaHoraria) {
    // The address and the coordinates are sent even when absent, as null, so saving without them
    // replaces what was stored. The zone is different: without one its key is left out and the
    // stored zone stays.
    Json cuerpo = {{"nombre", utf8(nombre)},
                   {"direccion", textoONulo(direccion)},
                   {"latitud", numeroONulo(latitud)},
                   {"longitud", numeroONulo(longitud)}};
    if (zonaHoraria) {
        cuerpo["zonaHoraria"] = utf8(*zonaHoraria);
    }
    const QString deSedes = ApiClient::claveDe(kSedes);
    const QString deAgenda = ApiClient::claveDe(kAgenda);
    const Json idJson = utf8(id);
    const Json guardadas = co_await leerGuardado(deSedes);
    const QString caminoDeSedes = QStringLiteral("data");
    // The local answer is the stored venue with the changes laid over it, so fields this call does
    // not send, such as `principal` or `tramos`, are kept. With nothing stored it holds the body
    // and the id alone.
    Json local = elementoEn(guardadas, caminoDeSedes, idJson).value_or(Json::object());
    local.update(cuerpo);
    local["id"] = idJson;
    // The agenda keeps a shorter copy of a venue, with the id, name and zone that crearSede gives
    // it, so just the name and the zone are patched there.
    Json enLaAgenda = {{"nombre", utf8(nombre)}};
    if (zonaHoraria) {
        enLaAgenda["zonaHoraria"] = utf8(*zonaHoraria);
    }
    // The base is the venue in its own list, which holds more fields than the agenda's copy.
    CambioSinConexion cambio(
        QStringLiteral("Cambio en la sede «") + nombre + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::cambio(deSedes, caminoDeSedes, idJson, cuerpo),
                     Coleccion::cambio(deAgenda, QStringLiteral("data.sedes"), idJson, enLaAgenda)},
         .refrescar = {deSedes, deAgenda},
         .base = DondeEsta{.clave = deSedes, .camino = caminoDeSedes, .id = idJson}});
    const QString metodo = QStringLiteral("PUT");
    const QString path = ruta(kSedes, id);
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    // `respuestaLocal` is wrapped in "data" like a server answer, so the same reading fits both.
    const Json* datos = datosDe(resultado.datos);
    co_return Sede::fromJson(datos ? *datos : Json::object());
}

QCoro::Task<Sede> AgendaRemoteDataSource::crearSede(QString nombre,
                                                    std::optional<QString> direccion,
                                                    std::optional<double> latitud,
                                                    std::optional<double> longitud) {
    const QString id = nuevoId();
    const QString deSedes = ApiClient::claveDe(kSedes);
    const QString deAgenda = ApiClient::claveDe(kAgenda);
    const Json guardadas = co_await leerGuardado(deSedes);
    // A reference into `guardadas`, which therefore has to stay alive for as long as `yaHay` is
    // used.
    const Json& yaHay = lista(guardadas, "data");

    const Json cuerpo = {{"nombre", utf8(nombre)},
                         {"direccion", textoONulo(direccion)},
                         {"latitud", numeroONulo(latitud)},
                         {"longitud", numeroONulo(longitud)}};
    // The queued body adds the local id as `_id`, matching the record patched into the stored
    // lists; the body sent directly has no id.
    Json enCola = cuerpo;
    enCola["_id"] = utf8(id);

    // A new venue shares the zone of the first one; the first of all is the main one.
    Json zona = "America/Guayaquil";
    // The default zone stays when no venue is stored, or when the first one is no object or has no
    // zone.
    if (!yaHay.empty() && yaHay[0].is_object() && !miembro(yaHay[0], "zonaHoraria").is_null()) {
        zona = miembro(yaHay[0], "zonaHoraria");
    }
    Json local = cuerpo;
    local["id"] = utf8(id);
    local["zonaHoraria"] = zona;
    // Judged by the stored list: with nothing stored the new venue counts as the first one.
    local["principal"] = yaHay.empty();
    // Nothing can refer to a venue that has just been made, so its counts of ranges and coming
    // appointments start at 0.
    local["tramos"] = 0;
    local["citasProximas"] = 0;

    // Two additions go together: the full record to the list of venues and the short one to the
    // agenda. Both use the same id, so later patches by id reach the two copies.
    CambioSinConexion cambio(
        QStringLiteral("Nueva sede: «") + nombre + QStringLiteral("»"),
        {.id = id,
         .respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::alta(deSedes, QStringLiteral("data"), local),
                     Coleccion::alta(
                         deAgenda, QStringLiteral("data.sedes"),
                         Json{{"id", utf8(id)}, {"nombre", utf8(nombre)}, {"zonaHoraria", zona}})},
         .refrescar = {deSedes, deAgenda},
         .cuerpoSinConexion = enCola});
    const QString metodo = QStringLiteral("POST");
    const QString path = kSedes;
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    const Json* datos = datosDe(resultado.datos);
    co_return Sede::fromJson(datos ? *datos : Json::object());
}

QCoro::Task<void> AgendaRemoteDataSource::quitarSede(QString id) {
    const QString deSedes = ApiClient::claveDe(kSedes);
    const QString deAgenda = ApiClient::claveDe(kAgenda);
    const Json idJson = utf8(id);
    const QString caminoDeSedes = QStringLiteral("data");
    // Read before the write, while the stored list still holds the name that the description
    // needs.
    const Json guardadas = co_await leerGuardado(deSedes);
    const std::optional<Json> guardada = elementoEn(guardadas, caminoDeSedes, idJson);
    const QString nombre = guardada ? comoTexto(*guardada, "nombre") : QString();
    // The venue leaves both stored answers. Patching just one would keep it visible through the
    // other until the refresh.
    CambioSinConexion cambio(
        QStringLiteral("Quitar la sede «") + nombre + QStringLiteral("»"),
        {.parches = {Coleccion::quitar(deSedes, caminoDeSedes, idJson),
                     Coleccion::quitar(deAgenda, QStringLiteral("data.sedes"), idJson)},
         .refrescar = {deSedes, deAgenda},
         .base = DondeEsta{.clave = deSedes, .camino = caminoDeSedes, .id = idJson}});
    const QString metodo = QStringLiteral("DELETE");
    const QString path = ruta(kSedes, id);
    const std::optional<Json> sinCuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, sinCuerpo);
    Q_UNUSED(resultado);
}

QCoro::Task<bool> AgendaRemoteDataSource::cancelarCita(QString id, QString fecha, QString hora,
                                                       QString paciente) {
    // The id alone would not do for the patches: the stored answers are kept by day and by month,
    // so the date has to lead to both keys.
    const QString delDia = claveDeDia(fecha);
    const QString delMes = claveDeMesDe(fecha);
    // Joined with commas below, the parts read "Cancelar la cita de X, (the day), a las 10:00".
    const QStringList partes{QStringLiteral("de ") + paciente, fechaLegible(fecha),
                             QStringLiteral("a las ") + hora};
    // The day loses the appointment and the month's count for that date goes down by one.
    // apuntarCita makes the opposite patches, so a booking cancelled before the upload leaves the
    // count where it began.
    CambioSinConexion cambio(
        QStringLiteral("Cancelar la cita ") + partes.join(QStringLiteral(", ")),
        {.parches = {ParcheGuardado{
                         delDia, QStringLiteral("agenda.dia.citaQuitada"), {{"id", utf8(id)}}},
                     ParcheGuardado{delMes,
                                    QStringLiteral("agenda.mes.contar"),
                                    {{"fecha", utf8(fecha)}, {"cambio", -1}}}},
         .refrescar = {delDia, delMes}});
    const QString metodo = QStringLiteral("DELETE");
    const QString path = ruta(kAgenda + QStringLiteral("/citas"), id);
    const std::optional<Json> sinCuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, sinCuerpo);
    // True when the cancellation waits in the queue, so the caller can word its message
    // accordingly.
    co_return resultado.enCola;
}

QCoro::Task<void> AgendaRemoteDataSource::marcarAsistencia(QString id, std::optional<QString> antes,
                                                           std::optional<QString> paciente,
                                                           bool vino) {
    // Only the pages a reload without a search or filter reads; other stored pages wait for
    // the refresh after the upload.
    QStringList paginas;
    // These are the keys historial() produces for "todas", no search and pages 1 to 5. One
    // parameter more or less would name another stored answer.
    for (int pagina = 1; pagina <= 5; ++pagina) {
        paginas << ApiClient::claveDe(kAgenda + QStringLiteral("/historial"),
                                      Json{{"estado", "todas"}, {"pagina", pagina}});
    }
    // The page that holds the visit is not known here, so the same data goes to the five of them.
    // `antes` travels in the patch alone; the request sends just `vino`.
    const Json datos = {
        {"id", utf8(id)}, {"estado", vino ? "cumplida" : "no_vino"}, {"antes", textoONulo(antes)}};
    std::vector<ParcheGuardado> parches;
    for (const QString& clave : std::as_const(paginas)) {
        parches.push_back(ParcheGuardado{clave, QStringLiteral("historial.asistencia"), datos});
    }
    // A missing or blank name adds nothing: "Marcar que vino" instead of "Marcar que X vino".
    const QString quien =
        paciente && !paciente->trimmed().isEmpty() ? QStringLiteral(" ") + *paciente : QString();
    CambioSinConexion cambio(QStringLiteral("Marcar que") + quien +
                                 (vino ? QStringLiteral(" vino") : QStringLiteral(" no vino")),
                             {.parches = std::move(parches), .refrescar = paginas});
    const QString metodo = QStringLiteral("PATCH");
    const QString path =
        ruta(kAgenda + QStringLiteral("/citas"), id, QStringLiteral("/asistencia"));
    const std::optional<Json> enviado = Json{{"vino", vino}};
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    Q_UNUSED(resultado);
}

QCoro::Task<CitaApuntada> AgendaRemoteDataSource::apuntarCita(NuevaCita cita) {
    // The one id goes into the request, the local answer and the stored appointment, so
    // cancelarCita can name the booking while it is still queued.
    const QString id = nuevoId();
    Json cuerpo = {{"id", utf8(id)},
                   {"profesionalId", utf8(cita.profesionalId)},
                   {"fecha", utf8(cita.fecha)},
                   {"hora", utf8(cita.hora)},
                   {"duracionMin", cita.duracionMin},
                   {"paciente", utf8(cita.paciente)}};
    // Blank text counts as absent and leaves the key out. The trimming serves the test; the value
    // goes as it was typed.
    if (!cita.contacto.trimmed().isEmpty()) {
        cuerpo["contacto"] = utf8(cita.contacto);
    }
    if (!cita.cedula.trimmed().isEmpty()) {
        cuerpo["cedula"] = utf8(cita.cedula);
    }
    if (cita.servicioId) {
        cuerpo["servicioId"] = utf8(*cita.servicioId);
    }
    if (cita.conversationId) {
        cuerpo["conversationId"] = utf8(*cita.conversationId);
    }
    // The day stores a start and an end where the request has a start and a length: "10:00" with
    // 30 minutes becomes 10:00 to 10:30. `pendiente` marks this local entry and is not sent.
    const Json local = {{"id", utf8(id)},
                        {"desde", utf8(cita.hora)},
                        {"hasta", utf8(sumarMinutos(cita.hora, cita.duracionMin))},
                        {"paciente", utf8(cita.paciente)},
                        {"estado", "reservada"},
                        {"pendiente", true}};
    const QString delDia = claveDeDia(cita.fecha);
    const QString delMes = claveDeMesDe(cita.fecha);
    // The day's patch needs the professional because the appointment has to go under the right
    // one; the month's patch needs just the date and adds one to its count.
    CambioSinConexion cambio(
        QStringLiteral("Cita de ") + cita.paciente + QStringLiteral(", ") +
            fechaLegible(cita.fecha) + QStringLiteral(" a las ") + cita.hora,
        {.id = id,
         .respuestaLocal = Json{{"data", {{"id", utf8(id)}}}},
         .parches = {ParcheGuardado{delDia,
                                    QStringLiteral("agenda.dia.citaNueva"),
                                    {{"profesionalId", utf8(cita.profesionalId)}, {"cita", local}}},
                     ParcheGuardado{delMes,
                                    QStringLiteral("agenda.mes.contar"),
                                    {{"fecha", utf8(cita.fecha)}, {"cambio", 1}}}},
         .refrescar = {delDia, delMes}});
    const QString metodo = QStringLiteral("POST");
    const QString path = kAgenda + QStringLiteral("/citas");
    const std::optional<Json> enviado = cuerpo;
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, enviado);
    // The id is none when the answer carries none, even if the appointment was accepted, so the
    // caller has to check it apart from the queued flag.
    co_return CitaApuntada{resultado.enCola, idDeLaRespuesta(resultado.datos)};
}

QCoro::Task<bool> AgendaRemoteDataSource::avisarAlPaciente(QString id, QString texto) {
    const QString avisos = ruta(kAgenda + QStringLiteral("/citas"), id, QStringLiteral("/avisos"));
    // There is no patch: a queued notice does not show among the stored ones until they are read
    // again after the upload. `avisos` serves as the request path and, through claveDe, as the key
    // avisosDeCita reads.
    CambioSinConexion cambio(QStringLiteral("Aviso al paciente de una cita"),
                             {.refrescar = {ApiClient::claveDe(avisos)}});
    const QString metodo = QStringLiteral("POST");
    const std::optional<Json> enviado = Json{{"texto", utf8(texto)}};
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, avisos, enviado);
    co_return resultado.enCola;
}

QCoro::Task<void> AgendaRemoteDataSource::marcarAvisado(QString id,
                                                        std::optional<QString> paciente) {
    const QString sinAvisar = kAgenda + QStringLiteral("/sin-avisar");
    const QString descripcion = paciente
                                    ? QStringLiteral("Marcar que ya se le avisó a ") + *paciente
                                    : QStringLiteral("Marcar que ya se le avisó");
    // The entry leaves the stored list by id, under the key sinAvisar() reads, while the request
    // itself goes to the appointment's own path.
    CambioSinConexion cambio(
        descripcion,
        {.parches = {ParcheGuardado{
             ApiClient::claveDe(sinAvisar), QStringLiteral("lista.quitar"), {{"id", utf8(id)}}}},
         .refrescar = {ApiClient::claveDe(sinAvisar)}});
    const QString metodo = QStringLiteral("POST");
    const QString path = ruta(kAgenda + QStringLiteral("/citas"), id, QStringLiteral("/avisado"));
    const std::optional<Json> sinCuerpo;
    // Queued counts as done.
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, sinCuerpo);
    Q_UNUSED(resultado);
}

QCoro::Task<ResumenDelBloqueo> AgendaRemoteDataSource::bloquear(
    std::optional<qint64> confirmoCitas, QString desde, QString hasta, QString motivo,
    std::optional<QString> profesionalId) {
    // `profesionalId` is in the body in either case, as null when absent, whereas `motivo` and
    // `confirmoCitas` are left out.
    Json cuerpo = {{"profesionalId", textoONulo(profesionalId)},
                   {"desde", utf8(desde)},
                   {"hasta", utf8(hasta)}};
    if (const QString limpio = motivo.trimmed(); !limpio.isEmpty()) {
        cuerpo["motivo"] = utf8(limpio);
    }
    // Presence is what counts: a confirmed count of 0 is sent, which differs from sending no
    // confirmation.
    if (confirmoCitas) {
        cuerpo["confirmoCitas"] = *confirmoCitas;
    }
    const QString path = kAgenda + QStringLiteral("/bloqueos");
    // Sent directly and not queued, because the summary returned below is read from the server's
    // answer.
    const ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    const Json respuesta = co_await api_.post(path, opciones);
    const Json* datos = datosDe(respuesta);
    co_return ResumenDelBloqueo::fromJson(datos ? *datos : Json::object());
}

// Goes directly to the server like bloquear(), without a queued change that would carry patches or
// keys to refresh.
QCoro::Task<void> AgendaRemoteDataSource::quitarBloqueo(QString id) {
    const QString path = ruta(kAgenda + QStringLiteral("/bloqueos"), id);
    const Json respuesta = co_await api_.del(path);
    Q_UNUSED(respuesta);
}
