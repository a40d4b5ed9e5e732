/*
 * Reads and changes customer areas and campaigns over HTTP, and holds the JSON readers of their
 * records. List answers pass through one template that turns the objects under "data" into
 * records; single results are read from the "data" object. A campaign is built in steps: an
 * estimate for some areas, a creation that gives the id, an optional file uploaded under that id,
 * then the order to send, which can later be stopped. No state is kept between calls, so the
 * caller carries the ids and the confirmed reach from one step to the next.
 */
#include "data/datasources/campanas_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/lectores.h"
#include "core/utils/numeros.h"

#include <numeric>

namespace {

constexpr const char* kListas = "/api/admin/listas";
constexpr const char* kCampanas = "/api/admin/campanas";

// Any JSON number truncated toward zero; anything else, a numeric text included, is 0.
qint64 enteroDeCampana(const Json& json, std::string_view clave) {
    return numeroTruncado(miembro(json, clave));
}

// An object's entries with their values read as counts, in order; anything else is empty.
PersonasPorCanal personasPorCanal(const Json& json, std::string_view clave) {
    PersonasPorCanal cuentas;
    const Json& mapa = miembro(json, clave);
    if (!mapa.is_object()) {
        return cuentas;
    }
    for (const auto& [canal, valor] : mapa.items()) {
        // A channel whose value is not a number stays in the result with 0 people instead of
        // disappearing.
        cuentas.emplace_back(QString::fromStdString(canal), numeroTruncado(valor));
    }
    return cuentas;
}

// Returns the builder rather than its text so that callers can add segments: area "7" gives
// "/api/admin/listas/7", and the member calls add "contactos" to it.
Ruta rutaDeArea(const QString& areaId) {
    Ruta ruta(QString::fromLatin1(kListas));
    ruta.segmento(areaId);
    return ruta;
}

// The campaign counterpart of rutaDeArea: the upload, send and stop calls each add their own last
// segment.
Ruta rutaDeCampana(const QString& campanaId) {
    Ruta ruta(QString::fromLatin1(kCampanas));
    ruta.segmento(campanaId);
    return ruta;
}

// The objects of the answer's "data" list, in order.
template <class T>
std::vector<T> entidadesDe(const Json& respuesta) {
    // T needs a static fromJson that takes a Json object. The result can be shorter than the
    // answer's list, so positions in the two need not match.
    std::vector<T> leidas;
    for (const Json& item : lista(respuesta, "data")) {
        if (item.is_object()) {
            leidas.push_back(T::fromJson(item));
        }
    }
    return leidas;
}

}  // namespace

AreaDeClientes AreaDeClientes::fromJson(const Json& json) {
    return {.id = comoTexto(json, "id"),
            .nombre = comoTexto(json, "nombre"),
            .cuantos = enteroDeCampana(json, "cuantos"),
            .alcanzables = enteroDeCampana(json, "alcanzables")};
}

ContactoDeArea ContactoDeArea::fromJson(const Json& json) {
    // A missing "alcanzable" reads as false, so a person is shown as reachable only when the
    // server says so explicitly.
    return {.conversationId = comoTexto(json, "conversationId"),
            .nombre = comoTexto(json, "nombre"),
            .canal = comoTexto(json, "canal"),
            .alcanzable = booleano(json, "alcanzable", false),
            .pidioBaja = booleano(json, "pidioBaja", false)};
}

Sugerido Sugerido::fromJson(const Json& json) {
    return {.conversationId = comoTexto(json, "conversationId"),
            .nombre = comoTexto(json, "nombre"),
            .canal = comoTexto(json, "canal"),
            .diasDistintos = enteroDeCampana(json, "diasDistintos")};
}

Campana Campana::fromJson(const Json& json) {
    Campana campana;
    campana.id = comoTexto(json, "id");
    campana.nombre = comoTexto(json, "nombre");
    campana.mensaje = comoTexto(json, "mensaje");
    // The field's own initial value is passed as the fallback, so an answer without "estado"
    // leaves the campaign as "borrador". The record is filled member by member to make that
    // default readable here.
    campana.estado = comoTexto(json, "estado", campana.estado);
    campana.enviados = enteroDeCampana(json, "enviados");
    campana.pendientes = enteroDeCampana(json, "pendientes");
    campana.fallados = enteroDeCampana(json, "fallados");
    campana.saltados = enteroDeCampana(json, "saltados");
    return campana;
}

CalculoDeCampana CalculoDeCampana::fromJson(const Json& json) {
    return {.alcanzables = enteroDeCampana(json, "alcanzables"),
            .porCanal = personasPorCanal(json, "porCanal"),
            .fueraDeAlcance = personasPorCanal(json, "fueraDeAlcance"),
            .bajas = enteroDeCampana(json, "bajas"),
            .costeCents = enteroDeCampana(json, "costeCents")};
}

QString CalculoDeCampana::enDolares() const {
    // The amount stays in whole cents until this point; the text is for display only and is not
    // meant for sums.
    return Dinero::deCentavos(costeCents).texto();
}

qint64 CalculoDeCampana::sinAlcance() const {
    // The start value sets the type of the sum: a plain 0 would add up in int and narrow each
    // step. With 2 people on "web" and 3 on "telegram" the result is 5; with no channels it is 0.
    return std::accumulate(fueraDeAlcance.begin(), fueraDeAlcance.end(), qint64(0),
                           [](qint64 suma, const auto& canal) { return suma + canal.second; });
}

QCoro::Task<std::vector<AreaDeClientes>> CampanasRemoteDataSource::areas() {
    const QString ruta = QString::fromLatin1(kListas);
    const Json respuesta = co_await api_.get(ruta);
    co_return entidadesDe<AreaDeClientes>(respuesta);
}

QCoro::Task<std::vector<Campana>> CampanasRemoteDataSource::campanas() {
    const QString ruta = QString::fromLatin1(kCampanas);
    const Json respuesta = co_await api_.get(ruta);
    co_return entidadesDe<Campana>(respuesta);
}

QCoro::Task<std::vector<Sugerido>> CampanasRemoteDataSource::sugerencias() {
    const QString ruta = QString::fromLatin1(kListas) + QStringLiteral("/sugerencias");
    const Json respuesta = co_await api_.get(ruta);
    co_return entidadesDe<Sugerido>(respuesta);
}

QCoro::Task<std::vector<ContactoDeArea>> CampanasRemoteDataSource::contactos(QString areaId) {
    const QString ruta = rutaDeArea(areaId).segmento(u"contactos").texto();
    ApiClient::OpcionesGet opciones;
    opciones.queryParameters = Json::object();
    const Json respuesta = co_await api_.get(ruta, opciones);
    co_return entidadesDe<ContactoDeArea>(respuesta);
}

QCoro::Task<void> CampanasRemoteDataSource::crearArea(QString nombre) {
    OpcionesDePost opciones;
    opciones.data = Json{{"nombre", aJson(nombre)}};
    const QString ruta = QString::fromLatin1(kListas);
    const Json respuesta = co_await api_.post(ruta, opciones);
    Q_UNUSED(respuesta);
}

QCoro::Task<void> CampanasRemoteDataSource::borrarArea(QString areaId) {
    const QString ruta = rutaDeArea(areaId).texto();
    const Json respuesta = co_await api_.del(ruta);
    Q_UNUSED(respuesta);
}

// Posts to the same "contactos" path that contactos() reads and quitar() deletes from; only the
// HTTP method tells the three apart.
QCoro::Task<qint64> CampanasRemoteDataSource::agregar(QString areaId, QStringList conversationIds) {
    OpcionesDePost opciones;
    opciones.data = Json{{"conversationIds", listaDeTextos(conversationIds)}};
    const QString ruta = rutaDeArea(areaId).segmento(u"contactos").texto();
    const Json respuesta = co_await api_.post(ruta, opciones);
    // The count is the server's, not the length of conversationIds, so the two may differ: for
    // three ids sent, an answer of {"data": {"agregados": 2}} gives 2.
    co_return enteroDeCampana(objeto(respuesta, "data"), "agregados");
}

QCoro::Task<void> CampanasRemoteDataSource::quitar(QString areaId, QStringList conversationIds) {
    // The DELETE carries a body because the path names only the area; the people to take out are
    // listed in "conversationIds", as in agregar().
    const std::optional<Json> cuerpo = Json{{"conversationIds", listaDeTextos(conversationIds)}};
    const QString ruta = rutaDeArea(areaId).segmento(u"contactos").texto();
    const Json respuesta = co_await api_.del(ruta, cuerpo);
    Q_UNUSED(respuesta);
}

// A question rather than a change, but sent as a POST with the area ids in the body, so it does
// not go through the cached read that the lists use.
QCoro::Task<CalculoDeCampana> CampanasRemoteDataSource::calcular(QStringList areaIds) {
    OpcionesDePost opciones;
    opciones.data = Json{{"listaIds", listaDeTextos(areaIds)}};
    const QString ruta = QString::fromLatin1(kCampanas) + QStringLiteral("/calculo");
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return CalculoDeCampana::fromJson(objeto(respuesta, "data"));
}

// The id returned here is what subirArchivo(), enviar() and detener() need. Check it for "" before
// going on, since those calls put it straight into their path.
QCoro::Task<QString> CampanasRemoteDataSource::crear(QStringList areaIds, QString mensaje,
                                                     QString nombre) {
    OpcionesDePost opciones;
    opciones.data = Json{{"nombre", aJson(nombre)},
                         {"mensaje", aJson(mensaje)},
                         {"listaIds", listaDeTextos(areaIds)}};
    const QString ruta = QString::fromLatin1(kCampanas);
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return comoTexto(objeto(respuesta, "data"), "id");
}

QCoro::Task<void> CampanasRemoteDataSource::subirArchivo(QString campanaId, QByteArray bytes,
                                                         QString mime, QString nombreDeArchivo) {
    // The body is the file's raw bytes with no form around them, so the query is where the name
    // travels.
    const Consulta consulta{{QStringLiteral("filename"), nombreDeArchivo}};
    const QString ruta = rutaDeCampana(campanaId).segmento(u"archivo").conConsulta(consulta);
    const Json respuesta = co_await api_.postBytes(ruta, bytes, mime);
    Q_UNUSED(respuesta);
}

// Sends the figure exactly as given: nothing here recalculates the reach or compares it with the
// last estimate. The caller must pass the number the user actually saw.
QCoro::Task<void> CampanasRemoteDataSource::enviar(QString campanaId, qint64 confirmoAlcance) {
    OpcionesDePost opciones;
    opciones.data = Json{{"confirmoAlcance", confirmoAlcance}};
    const QString ruta = rutaDeCampana(campanaId).segmento(u"enviar").texto();
    const Json respuesta = co_await api_.post(ruta, opciones);
    Q_UNUSED(respuesta);
}

QCoro::Task<void> CampanasRemoteDataSource::detener(QString campanaId) {
    // The path alone says which campaign to stop, so the POST has no body.
    const QString ruta = rutaDeCampana(campanaId).segmento(u"detener").texto();
    const Json respuesta = co_await api_.post(ruta);
    Q_UNUSED(respuesta);
}
