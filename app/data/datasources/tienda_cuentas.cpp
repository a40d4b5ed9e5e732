// The shop's figures for a period through its sales data source.
#include "data/datasources/tienda_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/utils/fechas.h"

// The period goes in the query, so each range is a separate read: March 2024 asks for
// desde=2024-03-01 and hasta=2024-03-31.
QCoro::Task<CuentasTienda> TiendaRemoteDataSource::cuentas(QDate desde, QDate hasta) {
    const QString path = QString::fromLatin1(kCuentas);
    ApiClient::OpcionesGet opciones{.queryParameters = Json{{"desde", utf8(claveDeDia(desde))},
                                                            {"hasta", utf8(claveDeDia(hasta))}}};
    const Json respuesta = co_await api_.get(path, std::move(opciones));
    co_return CuentasTienda::fromJson(objeto(respuesta, "data"));
}
