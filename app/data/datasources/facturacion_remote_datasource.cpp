/*
 * Maps the invoicing operations onto HTTP requests: each coroutine builds a path, awaits a single
 * call on the shared ApiClient and turns the answer into a domain type. The helpers at the top
 * carry the common steps: joining path segments, reading one document and reading a list. A
 * document moves through the methods by its id: guardarComprobante creates or updates it, numerar
 * answers with its XML, and firmado posts an XML back for the same id. Nothing is remembered
 * between calls, so the caller carries the id and the XML from one step to the next.
 */
#include "data/datasources/facturacion_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"
#include "core/utils/lectores.h"

#include <utility>

namespace {

const QString kFacturacion = QStringLiteral("/api/admin/facturacion");
const QString kComprobantes = QStringLiteral("/api/admin/facturacion/comprobantes");
const QString kEmisores = QStringLiteral("/api/admin/facturacion/emisores");
const QString kServicios = QStringLiteral("/api/admin/servicios");

// The invoicing answers never go into the offline copy.
const ApiClient::OpcionesGet kSinGuardar{.guardar = false};

// Appends the id and, when there is one, the action: id "7" with action "xml" gives
// "/api/admin/facturacion/comprobantes/7/xml". An empty action adds no segment, so the path then
// names the resource itself.
QString rutaDe(const QString& base, const QString& id, QStringView accion = {}) {
    Ruta ruta(base);
    ruta.segmento(id);
    if (!accion.isEmpty()) {
        ruta.segmento(accion);
    }
    return ruta.texto();
}

QString rutaDelComprobante(const QString& id, QStringView accion = {}) {
    return rutaDe(kComprobantes, id, accion);
}

// For answers read for the document alone. guardarComprobante and numerar take "data" themselves,
// because they also need a member that lies beside it.
FactComprobante comprobanteDe(const Json& respuesta) {
    return FactComprobante::fromJson(lecturaFiscal::mapa(lecturaFiscal::data(respuesta)));
}

// An answer without a value, or whose value is no array, gives an empty list instead of an error,
// so callers cannot tell it from a list with no rows.
template <class T>
std::vector<T> listaDe(const Json& respuesta) {
    const std::optional<Json> valor = lecturaFiscal::data(respuesta);
    // The optional is tested first; asking is_array() of an empty one would be undefined
    // behaviour.
    if (!valor || !valor->is_array()) {
        return {};
    }
    return lecturaFiscal::elementos<T>(*valor);
}

}  // namespace

Clock& FacturacionRemoteDataSource::reloj() const {
    return api_.reloj();
}

QCoro::Task<FactConfig> FacturacionRemoteDataSource::config() {
    // The path is a named local, so it lives in the coroutine's frame until the awaited call ends,
    // however the client takes its argument.
    const QString path = kFacturacion + QStringLiteral("/config");
    const Json respuesta = co_await api_.get(path, kSinGuardar);
    co_return FactConfig::fromJson(lecturaFiscal::mapa(lecturaFiscal::data(respuesta)));
}

// The version is taken by value: the coroutine keeps its own copy while suspended, and the
// caller's string may go away meanwhile.
QCoro::Task<void> FacturacionRemoteDataSource::aceptarTerminos(QString version) {
    const QString path = kFacturacion + QStringLiteral("/terminos");
    const ApiClient::OpcionesPost opciones{.data = Json{{"version", version.toStdString()}}};
    const Json respuesta = co_await api_.post(path, opciones);
    // Nothing in the body is needed; returning without an exception is the sign of success.
    Q_UNUSED(respuesta);
}

QCoro::Task<void> FacturacionRemoteDataSource::elegirModo(QString modo) {
    const QString path = kFacturacion + QStringLiteral("/config");
    // The mode is sent as given, to the same path that config() reads; it is not compared here
    // with the values listed in the header.
    const Json cuerpo = {{"modo", modo.toStdString()}};
    const Json respuesta = co_await api_.put(path, cuerpo);
    Q_UNUSED(respuesta);
}

QCoro::Task<std::vector<FactComprobante>> FacturacionRemoteDataSource::comprobantes() {
    const QString path = kComprobantes;
    const Json respuesta = co_await api_.get(path, kSinGuardar);
    co_return listaDe<FactComprobante>(respuesta);
}

QCoro::Task<FactComprobante> FacturacionRemoteDataSource::comprobante(QString id) {
    const QString path = rutaDelComprobante(id);
    const Json respuesta = co_await api_.get(path, kSinGuardar);
    co_return comprobanteDe(respuesta);
}

// An update is a PUT to the document's own path and a creation a POST to the collection. Both
// branches fill the same answer, so the reading below is common to them, and the body is moved in
// just one of the two.
QCoro::Task<ComprobanteGuardado> FacturacionRemoteDataSource::guardarComprobante(
    std::optional<QString> id, Json cuerpo) {
    Json respuesta;
    // What counts is whether the optional holds a value: an empty string inside it would still
    // take the update branch, so creating needs nullopt.
    if (id) {
        const QString path = rutaDelComprobante(*id);
        respuesta = co_await api_.put(path, std::move(cuerpo));
    } else {
        const QString path = kComprobantes;
        const ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
        respuesta = co_await api_.post(path, opciones);
    }
    // The warnings stand beside "data", not inside it, which is why the whole answer is kept up to
    // here.
    co_return ComprobanteGuardado{
        .avisos = lecturaFiscal::textos(respuesta, "avisos"),
        .comprobante = FactComprobante::fromJson(lecturaFiscal::mapa(miembro(respuesta, "data")))};
}

QCoro::Task<QString> FacturacionRemoteDataSource::xmlPrevio(QString id) {
    const QString path = rutaDelComprobante(id, u"xml-previo");
    const Json respuesta = co_await api_.get(path, kSinGuardar);
    // The answer itself is turned into text; there is no "data" member to unwrap.
    co_return textoDeValor(respuesta);
}

QCoro::Task<ComprobanteNumerado> FacturacionRemoteDataSource::numerar(QString id) {
    const QString path = rutaDelComprobante(id, u"numerar");
    const Json respuesta = co_await api_.post(path);
    // The document comes from "data" and the XML from its sibling "xml", both out of one answer,
    // so they belong to the same numbering.
    co_return ComprobanteNumerado{
        .comprobante = FactComprobante::fromJson(lecturaFiscal::mapa(miembro(respuesta, "data"))),
        .xml = comoTexto(respuesta, "xml")};
}

QCoro::Task<FactComprobante> FacturacionRemoteDataSource::firmado(QString id, QString xml) {
    const QString path = rutaDelComprobante(id, u"firmado");
    const ApiClient::OpcionesPost opciones{.data = Json{{"xml", xml.toStdString()}}};
    const Json respuesta = co_await api_.post(path, opciones);
    co_return comprobanteDe(respuesta);
}

// The sequence number travels as a JSON integer and the date as the text received, with no
// reformatting here.
QCoro::Task<FactComprobante> FacturacionRemoteDataSource::registrarNotaDeVenta(QString id,
                                                                               QString fecha,
                                                                               qint64 secuencial) {
    const QString path = rutaDelComprobante(id, u"registrar");
    Json cuerpo = Json::object();
    cuerpo["secuencial"] = secuencial;
    cuerpo["fecha"] = fecha.toStdString();
    const ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
    const Json respuesta = co_await api_.post(path, opciones);
    co_return comprobanteDe(respuesta);
}

QCoro::Task<void> FacturacionRemoteDataSource::descartar(QString id) {
    const QString path = rutaDelComprobante(id, u"descartar");
    const Json respuesta = co_await api_.post(path);
    // The answer is dropped, so a caller that wants to show the document's new state has to read
    // it again.
    Q_UNUSED(respuesta);
}

QCoro::Task<FactComprobante> FacturacionRemoteDataSource::copiar(QString id) {
    const QString path = rutaDelComprobante(id, u"copiar");
    const Json respuesta = co_await api_.post(path);
    co_return comprobanteDe(respuesta);
}

// Posts to the "enviar" action without a body: unlike firmado, it sends no XML, and only the id in
// the path says which document is meant.
QCoro::Task<FactComprobante> FacturacionRemoteDataSource::reenviar(QString id) {
    const QString path = rutaDelComprobante(id, u"enviar");
    const Json respuesta = co_await api_.post(path);
    co_return comprobanteDe(respuesta);
}

QCoro::Task<std::optional<QByteArray>> FacturacionRemoteDataSource::xmlAutorizado(QString id) {
    const QString path = rutaDelComprobante(id, u"xml");
    const QByteArray bytes = co_await api_.getBytes(path);
    // An empty body becomes nullopt, so callers need not check for zero bytes; ride() hands its
    // bytes over as they come, even when empty.
    co_return bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes);
}

QCoro::Task<QByteArray> FacturacionRemoteDataSource::ride(QString id) {
    const QString path = rutaDelComprobante(id, u"ride");
    const QByteArray bytes = co_await api_.getBytes(path);
    co_return bytes;
}

// Chooses between PUT and POST as guardarComprobante does, over the issuers' path, and returns the
// issuer alone, with no warnings.
QCoro::Task<FactEmisor> FacturacionRemoteDataSource::guardarEmisor(std::optional<QString> id,
                                                                   Json cuerpo) {
    Json respuesta;
    if (id) {
        const QString path = rutaDe(kEmisores, *id);
        respuesta = co_await api_.put(path, std::move(cuerpo));
    } else {
        const QString path = kEmisores;
        const ApiClient::OpcionesPost opciones{.data = std::move(cuerpo)};
        respuesta = co_await api_.post(path, opciones);
    }
    co_return FactEmisor::fromJson(lecturaFiscal::mapa(lecturaFiscal::data(respuesta)));
}

QCoro::Task<std::vector<FactServicio>> FacturacionRemoteDataSource::servicios() {
    const QString path = kServicios;
    // The one JSON read here that leaves out kSinGuardar; adding it would take the services out of
    // the offline copy.
    const Json respuesta = co_await api_.get(path);
    co_return listaDe<FactServicio>(respuesta);
}
