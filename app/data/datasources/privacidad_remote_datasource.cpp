/*
 * Searches for a person's data, erases it and lists past erasures, one request per call. Search
 * and erasure answer in the same shape, so both go through `leerLoQueHay`.
 */
#include "data/datasources/privacidad_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/utils/clock.h"
#include "data/models/privacidad_model.h"

QCoro::Task<LoQueHay> PrivacidadRemoteDataSource::buscar(QString q) {
    OpcionesDeGet opciones;
    opciones.guardar = false;
    opciones.queryParameters = Json{{"q", q.toStdString()}};
    const QString ruta = QStringLiteral("/api/admin/privacidad/buscar");
    const Json respuesta = co_await api_.get(ruta, opciones);
    co_return leerLoQueHay(respuesta);
}

QCoro::Task<LoQueHay> PrivacidadRemoteDataSource::borrar(QString confirmacion, QString motivo,
                                                         QString q) {
    Json cuerpo = {{"q", q.toStdString()}, {"confirmacion", confirmacion.toStdString()}};
    const QString razon = motivo.trimmed();
    // A blank reason leaves the key out instead of sending an empty text; "  baja " is sent as
    // "baja".
    if (!razon.isEmpty()) {
        cuerpo["motivo"] = razon.toStdString();
    }
    OpcionesDePost opciones;
    opciones.data = std::move(cuerpo);
    const QString ruta = QStringLiteral("/api/admin/privacidad/borrar");
    const Json respuesta = co_await api_.post(ruta, opciones);
    co_return leerLoQueHay(respuesta);
}

QCoro::Task<std::vector<BorradoHecho>> PrivacidadRemoteDataSource::borrados() {
    const QString ruta = QStringLiteral("/api/admin/privacidad/borrados");
    const Json respuesta = co_await api_.get(ruta);
    // The clock is read after the answer has arrived, so the entries are read against that moment
    // and not the moment of asking.
    co_return leerBorrados(respuesta, reloj_.ahora());
}
