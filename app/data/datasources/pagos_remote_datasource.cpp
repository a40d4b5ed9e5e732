#include "data/datasources/pagos_remote_datasource.h"

#include "core/network/api_client.h"

namespace {

// The payment state as the server has it now: never kept in, nor answered from, the offline
// copy, so a failed refresh shows as one.
OpcionesDeGet enVivo() {
    return OpcionesDeGet{.guardar = false};
}

}  // namespace

QCoro::Task<qint64> PagosRemoteDataSource::avisos() {
    const QString ruta = QStringLiteral("/api/pagos/avisos");
    const Json respuesta = co_await api_.get(ruta, enVivo());
    const Json& pendientes = miembro(miembro(respuesta, "data"), "pendientes");
    if (!pendientes.is_number_integer()) {
        throw ErrorDeFormato("pendientes no es un entero");
    }
    co_return pendientes.get<qint64>();
}

QCoro::Task<Json> PagosRemoteDataSource::vigencia() {
    const QString ruta = QStringLiteral("/api/pagos/mi-vigencia");
    const Json respuesta = co_await api_.get(ruta, enVivo());
    const Json& data = miembro(respuesta, "data");
    if (!data.is_object()) {
        throw ErrorDeFormato("la vigencia no es un mapa");
    }
    co_return Json(data);
}
