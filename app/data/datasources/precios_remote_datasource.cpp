/*
 * Reads and writes the platform's prices through the API client. A read goes through `datosDe`,
 * which fetches a path and narrows the answer to its "data" object; `leidos` then turns the lists
 * inside into entities. A write builds its path with `Ruta`, one segment at a time, puts one
 * amount in the body and hands both to `poner`. Nothing is remembered between calls, so a caller
 * sees a saved price only by loading again.
 */
#include "data/datasources/precios_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"

namespace {

const char* const kPrecios = "/api/admin/precios";

// The objects of the list `clave`, each read by `leer`; other elements are skipped.
template <class T>
std::vector<T> leidos(const Json& datos, std::string_view clave) {
    std::vector<T> elementos;
    for (const Json& elemento : lista(datos, clave)) {
        if (elemento.is_object()) {
            elementos.push_back(T::fromJson(elemento));
        }
    }
    return elementos;
}

// None becomes an explicit null, so the key stays in the body: 1500 gives {"cents": 1500} and none
// gives {"cents": null}.
Json entero(const std::optional<qint64>& valor) {
    return valor ? Json(*valor) : Json(nullptr);
}

}  // namespace

// Gives back a Json of its own, since `respuesta` ends with this coroutine.
QCoro::Task<Json> PreciosRemoteDataSource::datosDe(QString ruta) {
    const Json respuesta = co_await api_.get(ruta);
    co_return Json(objeto(respuesta, "data"));
}

QCoro::Task<PreciosRemoteDataSource::Lista> PreciosRemoteDataSource::cargar() {
    const QString ruta = QString::fromLatin1(kPrecios);
    const Json datos = co_await datosDe(ruta);
    co_return Lista{.precios = leidos<Precio>(datos, "precios"),
                    .tarifas = leidos<TarifaMeta>(datos, "tarifas")};
}

// The key "precios" is read here as PrecioPersonalizado, while in `cargar` the same key holds
// Precio; the two answers are not interchangeable.
QCoro::Task<PreciosRemoteDataSource::Personalizados> PreciosRemoteDataSource::personalizados() {
    const QString ruta = Ruta(QString::fromLatin1(kPrecios)).segmento(u"personalizados").texto();
    const Json datos = co_await datosDe(ruta);
    co_return Personalizados{.empresas = leidos<EmpresasPorTamano>(datos, "empresas"),
                             .precios = leidos<PrecioPersonalizado>(datos, "precios")};
}

QCoro::Task<PreciosRemoteDataSource::UsoDeIA> PreciosRemoteDataSource::ia() {
    const QString ruta = Ruta(QString::fromLatin1(kPrecios)).segmento(u"ia").texto();
    const Json datos = co_await datosDe(ruta);
    co_return UsoDeIA{.empresas = leidos<ConsumoIAEmpresa>(datos, "empresas"),
                      .topes = leidos<TopeIA>(datos, "topes")};
}

// The answer's content is dropped, but the call is still awaited, so a failure reaches whoever
// awaits the save.
QCoro::Task<void> PreciosRemoteDataSource::poner(QString ruta, Json cuerpo) {
    const Json respuesta = co_await api_.put(ruta, cuerpo);
    Q_UNUSED(respuesta);
}

QCoro::Task<void> PreciosRemoteDataSource::guardarPrecio(QString key, qint64 cents) {
    const QString ruta = Ruta(QString::fromLatin1(kPrecios)).segmento(key).texto();
    const Json cuerpo = {{"cents", cents}};
    co_await poner(ruta, cuerpo);
}

QCoro::Task<void> PreciosRemoteDataSource::guardarTarifa(QString category, qint64 micros) {
    const QString ruta =
        Ruta(QString::fromLatin1(kPrecios)).segmento(u"tarifas").segmento(category).texto();
    const Json cuerpo = {{"micros", micros}};
    co_await poner(ruta, cuerpo);
}

// The size comes before the key in the path, the reverse of the parameters: key "k" and size "t"
// go to "/api/admin/precios/personalizados/t/k".
QCoro::Task<void> PreciosRemoteDataSource::guardarPersonalizado(std::optional<qint64> cents,
                                                                QString key, QString tamano) {
    const QString ruta = Ruta(QString::fromLatin1(kPrecios))
                             .segmento(u"personalizados")
                             .segmento(tamano)
                             .segmento(key)
                             .texto();
    const Json cuerpo = {{"cents", entero(cents)}};
    co_await poner(ruta, cuerpo);
}

// Shares the "ia" segment with the read in `ia`, followed by "topes" and the size.
QCoro::Task<void> PreciosRemoteDataSource::guardarTopeIA(QString tamano,
                                                         std::optional<qint64> micros) {
    const QString ruta = Ruta(QString::fromLatin1(kPrecios))
                             .segmento(u"ia")
                             .segmento(u"topes")
                             .segmento(tamano)
                             .texto();
    const Json cuerpo = {{"micros", entero(micros)}};
    co_await poner(ruta, cuerpo);
}
