/*
 * Lists, creates, edits and deletes saved catalogues over HTTP, and gives typed access to their
 * JSON. A record keeps the server's map as it came and reads each field on demand, with defaults
 * for what is missing. Creating and editing can be queued without a connection: both build a local
 * answer and a patch over the stored list, so the change shows at once. The other writes are sent
 * directly. Writes that return a catalogue read it through one function, which throws ApiException
 * when "data" is not an object.
 */
#include "data/datasources/catalogos_remote_datasource.h"

#include "core/errors/api_exception.h"
#include "core/errors/error_de_formato.h"
#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/offline/cambio_sin_conexion.h"
#include "core/utils/ids.h"
#include "core/utils/lectores.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

// The member of the stored list answer that holds the catalogues. The patches and the edit's base
// look there, so it must match the key lista() reads.
const QString kCaminoDeCatalogos = QStringLiteral("data");

// One string serves as both the request path and the key of the stored answer; the offline patches
// find the list only while lista() asks for this same path.
QString claveDeCatalogos() {
    return QString::fromLatin1(CatalogosRemoteDataSource::kCatalogos);
}

Ruta rutaDeCatalogo(const QString& id) {
    Ruta ruta(claveDeCatalogos());
    ruta.segmento(id);
    return ruta;
}

// `resto` is added as a single segment, so the two-level paths of the assistant uploads chain
// segmento() themselves instead of using this.
QString rutaBajoCatalogo(const QString& id, QStringView resto) {
    return rutaDeCatalogo(id).segmento(resto).texto();
}

// A catalogue the panel cannot read is reported like any failed call: screens catch only that.
ApiException catalogoGuardadoIlegible() {
    return ApiException(QStringLiteral("El servidor mandó un catálogo que no se puede leer."),
                        std::nullopt, ApiErrorType::unknown);
}

// Reads server answers and the local answers of queued writes alike, which is why crear() and
// guardar() wrap their local record in "data".
CatalogoGuardado catalogoDe(const Json& respuesta) {
    const Json& data = miembro(respuesta, "data");
    if (!data.is_object()) {
        throw catalogoGuardadoIlegible();
    }
    return CatalogoGuardado(data);
}

// The keys a client may write. "id", "principal", "enlace" and "updatedAt" are absent, so passing
// a whole record to a save does not send them back. A new editable field must be added here, with
// the array's size raised, or it is silently dropped.
constexpr std::array<std::string_view, 20> kClavesDelCuerpo = {
    "nombre",    "modelo",         "secciones",    "comboIds",     "mostrarPrecios",
    "precios",   "agotados",       "orden",        "cortes",       "conLista",
    "titulo",    "texto",          "colores",      "letraTitulos", "letraTexto",
    "verPrecio", "verDescripcion", "verVariantes", "verCodigo",    "condicionMayorista",
};

QString siONoDeLaSubida(bool si) {
    return si ? QStringLiteral("si") : QStringLiteral("no");
}

// False only for JSON false: a missing key, null, 0 or the text "false" all give true. Used for
// options that are on unless switched off.
bool salvoFalso(const Json& mapa, std::string_view clave) {
    const Json& valor = miembro(mapa, clave);
    return !(valor.is_boolean() && !valor.get<bool>());
}

// The strict opposite of salvoFalso: only JSON true counts, so a missing key or the number 1 gives
// false.
bool soloVerdadero(const Json& mapa, std::string_view clave) {
    const Json& valor = miembro(mapa, clave);
    return valor.is_boolean() && valor.get<bool>();
}

}  // namespace

// Assistant material.

QStringList ParaElBot::archivos() const {
    QStringList archivos;
    for (const Json& archivo : lista(mapa_, "archivos")) {
        archivos.append(textoDeValor(archivo));
    }
    return archivos;
}

ParaElBot::Como ParaElBot::como() const {
    // Material without a "como" object reads as high quality and combos both on, and `que` keeps
    // the default of its struct.
    const Json& como = objeto(mapa_, "como");
    Como leido;
    leido.alta = salvoFalso(como, "alta");
    leido.combos = salvoFalso(como, "combos");
    leido.que = comoTexto(como, "que", leido.que);
    return leido;
}

bool ParaElBot::esPdf() const {
    return comoTexto(mapa_, "tipo") == u"pdf";
}

QString ParaElBot::estado() const {
    // Material that carries no state counts as up to date, and alDia() inherits that because it
    // asks here instead of reading the map.
    return comoTexto(mapa_, "estado", QStringLiteral("alDia"));
}

bool ParaElBot::alDia() const {
    return estado() == u"alDia";
}

std::optional<QDateTime> ParaElBot::subido() const {
    return fechaLeida(miembro(mapa_, "subido"));
}

qint64 ParaElBot::cuantas() const {
    return numeroTruncado(miembro(mapa_, "cuantas"));
}

// The record.

QString CatalogoGuardado::id() const {
    return textoDeValor(miembro(mapa_, "id"));
}

QString CatalogoGuardado::nombre() const {
    return comoTexto(mapa_, "nombre");
}

bool CatalogoGuardado::principal() const {
    return soloVerdadero(mapa_, "principal");
}

std::optional<QString> CatalogoGuardado::enlace() const {
    return comoTextoOpcional(mapa_, "enlace");
}

std::vector<SeccionElegida> CatalogoGuardado::secciones() const {
    std::vector<SeccionElegida> secciones;
    for (const Json& seccion : lista(mapa_, "secciones")) {
        if (!seccion.is_object()) {
            // Sections are checked when they are asked for, not when the catalogue is loaded. One
            // bad element rejects the whole list, and it does so with ErrorDeFormato, not the
            // ApiException of the calls.
            throw ErrorDeFormato("Una sección del catálogo no es un mapa.");
        }
        secciones.push_back(SeccionElegida::de(seccion));
    }
    return secciones;
}

AjustesCatalogo CatalogoGuardado::ajustes() const {
    // The settings lie beside "id" and "nombre" at the top level of the record, so the whole map
    // is handed over.
    return ajustesDesdeServidor(mapa_);
}

std::optional<ParaElBot> CatalogoGuardado::paraElBot() const {
    const Json& material = miembro(mapa_, "paraElBot");
    if (!material.is_object()) {
        return std::nullopt;
    }
    return ParaElBot(material);
}

bool CatalogoGuardado::enCola() const {
    // crear() leaves "updatedAt" null in the local record, and that marks a catalogue not yet
    // created on the server. An edit queued by guardar() keeps the old date, so it does not count
    // as queued here.
    return miembro(mapa_, "updatedAt").is_null();
}

bool CatalogoGuardado::mostrarPrecios() const {
    return salvoFalso(mapa_, "mostrarPrecios");
}

std::optional<QString> CatalogoGuardado::creadoPor() const {
    return comoTextoOpcional(mapa_, "creadoPor");
}

std::optional<QString> CatalogoGuardado::cambiadoPor() const {
    return comoTextoOpcional(mapa_, "cambiadoPor");
}

std::optional<QDateTime> CatalogoGuardado::cambiado() const {
    return fechaLeida(miembro(mapa_, "updatedAt"));
}

Modelo CatalogoGuardado::modelo() const {
    const QString nombre = comoTexto(mapa_, "modelo");
    // Finds the model by comparing names over the enum's values, so `album` must stay the last one
    // and the values must run from 0 without gaps. An unknown or missing name falls back to
    // `cuadricula`.
    for (int i = 0; i <= static_cast<int>(Modelo::album); ++i) {
        if (nombreDeModelo(static_cast<Modelo>(i)) == nombre) {
            return static_cast<Modelo>(i);
        }
    }
    return Modelo::cuadricula;
}

// Copies only the listed keys that are present, so a partial edit stays partial: {"nombre": "A",
// "id": "7"} gives {"nombre": "A"}. A key present with null is copied as null. Input that is not
// an object gives an empty body.
Json cuerpoDelCatalogo(const Json& datos) {
    Json cuerpo = Json::object();
    if (!datos.is_object()) {
        return cuerpo;
    }
    for (std::string_view clave : kClavesDelCuerpo) {
        const auto it = datos.find(clave);
        if (it != datos.end()) {
            cuerpo[std::string(clave)] = *it;
        }
    }
    return cuerpo;
}

// The data source.

QCoro::Task<std::vector<CatalogoGuardado>> CatalogosRemoteDataSource::lista() {
    const QString ruta = claveDeCatalogos();
    const Json respuesta = co_await api_.get(ruta);
    std::vector<CatalogoGuardado> catalogos;
    const Json& data = miembro(respuesta, "data");
    // A "data" that is not a list means no catalogues, but a list with one element that is not an
    // object fails as a whole, so a catalogue never goes missing unnoticed.
    if (!data.is_array()) {
        co_return catalogos;
    }
    for (const Json& item : data) {
        if (!item.is_object()) {
            throw catalogoGuardadoIlegible();
        }
        catalogos.emplace_back(item);
    }
    co_return catalogos;
}

QCoro::Task<CatalogoDeLaTienda> CatalogosRemoteDataSource::datos() {
    const QString ruta = claveDeCatalogos() + QStringLiteral("/datos");
    const Json respuesta = co_await api_.get(ruta);
    const Json& data = miembro(respuesta, "data");
    if (!data.is_object()) {
        throw catalogoGuardadoIlegible();
    }
    // The parser reports bad data with its own error type; it is turned into ApiException here
    // because that is what callers of this class handle.
    try {
        co_return CatalogoDeLaTienda::de(data);
    } catch (const ErrorDeFormato&) {
        throw catalogoGuardadoIlegible();
    }
}

QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::crear(Json datos) {
    const QString clave = claveDeCatalogos();
    // The id is made before sending because the local record and the queued body must share it:
    // the catalogue shown offline is then the one created later. The body for a direct send
    // carries no id.
    const QString id = nuevoId();
    const Json cuerpo = cuerpoDelCatalogo(datos);
    Json local = cuerpo;
    local["id"] = utf8(id);
    // Fields the body does not carry are filled in so the local record reads like a server one:
    // not the main catalogue, no link and no date.
    local["principal"] = false;
    local["enlace"] = nullptr;
    local["updatedAt"] = nullptr;
    Json encolado = cuerpo;
    encolado["_id"] = utf8(id);
    CambioSinConexion cambio(
        QStringLiteral("Nuevo catálogo: «") + comoTexto(cuerpo, "nombre") + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::alta(clave, kCaminoDeCatalogos, local, {.alFinal = false})},
         .refrescar = {clave},
         .cuerpoSinConexion = encolado});
    const QString metodo = QStringLiteral("POST");
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, clave, cuerpo);
    // The data is the server's answer or, when the change was queued, the local answer built
    // above; both have the same shape.
    co_return catalogoDe(resultado.datos);
}

QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::guardar(CatalogoGuardado catalogo,
                                                                 Json cambios) {
    const QString clave = claveDeCatalogos();
    const QString id = catalogo.id();
    const QString ruta = rutaDeCatalogo(id).texto();
    const Json cuerpo = cuerpoDelCatalogo(cambios);
    // The name is only for the queued change's label: the new one if the edit renames the
    // catalogue, otherwise the current one.
    const QString nombre = comoTexto(cuerpo, "nombre", catalogo.nombre());
    Json local = catalogo.mapa().is_object() ? catalogo.mapa() : Json::object();
    // Replaces whole top-level values without merging inside them, so an edit that carries
    // "colores" or "secciones" must bring them complete. Keys that are not in the body keep their
    // old value.
    local.update(cuerpo);
    CambioSinConexion cambio(
        QStringLiteral("Cambio en el catálogo «") + nombre + QStringLiteral("»"),
        {.respuestaLocal = Json{{"data", local}},
         .parches = {Coleccion::cambio(clave, kCaminoDeCatalogos, utf8(id), cuerpo)},
         .refrescar = {clave},
         .base = DondeEsta{.clave = clave, .camino = kCaminoDeCatalogos, .id = utf8(id)}});
    const QString metodo = QStringLiteral("PUT");
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, ruta, cuerpo);
    co_return catalogoDe(resultado.datos);
}

// Sent directly and with no patch over the stored list, unlike crear() and guardar().
QCoro::Task<void> CatalogosRemoteDataSource::borrar(QString id) {
    const QString ruta = rutaDeCatalogo(id).texto();
    co_await api_.del(ruta);
}

// The only way here to change "principal", since cuerpoDelCatalogo() drops that key from a save.
QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::marcarPrincipal(QString id,
                                                                         bool principal) {
    ApiClient::OpcionesPost opciones;
    opciones.data = Json{{"principal", principal}};
    const QString ruta = rutaBajoCatalogo(id, u"principal");
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return catalogoDe(respuesta);
}

QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::duplicar(QString id) {
    const QString ruta = rutaBajoCatalogo(id, u"duplicar");
    const Json respuesta = co_await api_.post(ruta);
    co_return catalogoDe(respuesta);
}

QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::quitarDelBot(QString id) {
    const QString ruta = rutaBajoCatalogo(id, u"bot");
    const Json respuesta = co_await api_.del(ruta);
    co_return catalogoDe(respuesta);
}

QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::subirPdfParaElBot(QString id,
                                                                           QByteArray pdf,
                                                                           QString huella) {
    // The body is the bare PDF, so `huella` travels in the query.
    const QString ruta = rutaDeCatalogo(id)
                             .segmento(QStringLiteral("bot"))
                             .segmento(QStringLiteral("pdf"))
                             .conConsulta(Consulta{{QStringLiteral("huella"), huella}});
    const QString tipo = QStringLiteral("application/pdf");
    const Json respuesta = co_await api_.postBytes(ruta, std::move(pdf), tipo);
    co_return catalogoDe(respuesta);
}

QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::subirImagenesParaElBot(
    QString id, std::vector<QByteArray> imagenes, bool alta, bool combos, QString huella,
    QString que) {
    const QString ruta =
        rutaDeCatalogo(id)
            .segmento(QStringLiteral("bot"))
            .segmento(QStringLiteral("imagenes"))
            .conConsulta(Consulta{{QStringLiteral("huella"), huella},
                                  {QStringLiteral("alta"), siONoDeLaSubida(alta)},
                                  {QStringLiteral("que"), que},
                                  {QStringLiteral("combos"), siONoDeLaSubida(combos)}});
    // The images are joined back to back in the order given, with no separator, count or lengths
    // added: 100 and 50 bytes make one body of 150. The order of the vector is therefore part of
    // what is sent.
    QByteArray juntas;
    for (const QByteArray& imagen : imagenes) {
        juntas.append(imagen);
    }
    // The joined bytes are no longer a single image, so they go as plain binary instead of under
    // an image type.
    const QString tipo = QStringLiteral("application/octet-stream");
    const Json respuesta = co_await api_.postBytes(ruta, std::move(juntas), tipo);
    co_return catalogoDe(respuesta);
}

QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::subirImagen(QString id, QString que,
                                                                     QByteArray bytes,
                                                                     QString tipo) {
    // `que` becomes the last path segment and so chooses which image is set; quitarImagen() needs
    // the same value to remove it. The caller must give the `tipo` that matches the bytes.
    const QString ruta = rutaBajoCatalogo(id, que);
    const Json respuesta = co_await api_.postBytes(ruta, std::move(bytes), tipo);
    co_return catalogoDe(respuesta);
}

QCoro::Task<CatalogoGuardado> CatalogosRemoteDataSource::quitarImagen(QString id, QString que) {
    const QString ruta = rutaBajoCatalogo(id, que);
    const Json respuesta = co_await api_.del(ruta);
    co_return catalogoDe(respuesta);
}
