/*
 * Builds the paths and stored-copy keys of the clinical-record requests and runs the basic reads
 * and writes over them. Paths and keys both come from ruta(), so a key names the same resource a
 * read asks for. A read awaits the reply and turns its "data" into an entity, while a write hands
 * change and request to ApiClient and reports whether it was queued.
 */
#include "data/datasources/historia_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"

#include <utility>

namespace {

// The object a record is read from: the reply's "data", or an empty object.
Json objetoDe(const Json& respuesta) {
    Json datos = HistoriaRemoteDataSource::data(respuesta);
    return datos.is_object() ? datos : Json::object();
}

}  // namespace

QString HistoriaRemoteDataSource::ruta(std::initializer_list<QStringView> segmentos) {
    Ruta ruta_(QString::fromLatin1(kBase));
    // Order matters: {u"recetas", u"7"} gives "/api/admin/historia/recetas/7". The views are read
    // before returning, so temporaries may be passed.
    for (const QStringView segmento : segmentos) {
        ruta_.segmento(segmento);
    }
    return ruta_.texto();
}

QString HistoriaRemoteDataSource::claveDeFicha(const QString& pacienteId) {
    return ApiClient::claveDe(ruta({u"pacientes", pacienteId}));
}

QString HistoriaRemoteDataSource::claveDePacientes() {
    return ApiClient::claveDe(ruta({u"pacientes"}));
}

QString HistoriaRemoteDataSource::claveDeTodosLosPacientes() {
    // The query is part of the key, keeping the complete list apart from the plain one.
    return ApiClient::claveDe(ruta({u"pacientes"}), Json{{"todos", "1"}});
}

QString HistoriaRemoteDataSource::claveDeReceta(const QString& id) {
    return ApiClient::claveDe(ruta({u"recetas", id}));
}

QString HistoriaRemoteDataSource::claveDeCertificado(const QString& id) {
    return ApiClient::claveDe(ruta({u"certificados", id}));
}

HcReceta HistoriaRemoteDataSource::recetaDe(const Json& respuesta) {
    return HcReceta::fromJson(objetoDe(respuesta));
}

HcCertificado HistoriaRemoteDataSource::certificadoDe(const Json& respuesta) {
    return HcCertificado::fromJson(objetoDe(respuesta));
}

// The id is taken by value because the coroutine can suspend in get() and outlive a caller's
// temporary.
QCoro::Task<HcReceta> HistoriaRemoteDataSource::receta(QString id) {
    const QString path = ruta({u"recetas", id});
    const Json respuesta = co_await api_.get(path);
    co_return recetaDe(respuesta);
}

QCoro::Task<HcCertificado> HistoriaRemoteDataSource::certificado(QString id) {
    const QString path = ruta({u"certificados", id});
    const Json respuesta = co_await api_.get(path);
    co_return certificadoDe(respuesta);
}

QCoro::Task<HistoriaRemoteDataSource::Escrito> HistoriaRemoteDataSource::escribir(
    CambioSinConexion cambio, QString metodo, QString path, std::optional<Json> cuerpo) {
    const ApiClient::Resultado resultado =
        co_await api_.escribirOEncolar(std::move(cambio), metodo, path, cuerpo);
    // Unlike recetaDe(), this does not force the data to be an object, so callers check its shape.
    co_return Escrito{.data = data(resultado.datos), .enCola = resultado.enCola};
}

QCoro::Task<HistoriaRemoteDataSource::Escrito> HistoriaRemoteDataSource::escribirArchivo(
    QByteArray bytes, CambioSinConexion cambio, QString path, QString tipo,
    std::optional<QString> nombre) {
    const OpcionesDeArchivo opciones{.nombre = nombre};
    const ApiClient::Resultado resultado = co_await api_.escribirArchivoOEncolar(
        std::move(bytes), std::move(cambio), path, tipo, opciones);
    co_return Escrito{.data = data(resultado.datos), .enCola = resultado.enCola};
}

// The first two tests judge this error alone; the last asks the client's current state, so the
// same error can give another result later.
bool HistoriaRemoteDataSource::sinServidor(const ApiException& error) const {
    return error.type() == ApiErrorType::network || error.type() == ApiErrorType::timeout ||
           api_.sinServidor();
}
