#include "data/datasources/client_remote_datasource.h"

#include "core/network/api_client.h"
#include "core/network/encoding.h"

QCoro::Task<AccesoDeSoporte> ClientRemoteDataSource::entrarEnCliente(QString id) {
    const QString ruta =
        Ruta(QStringLiteral("/api/admin/tenants")).segmento(id).segmento(u"soporte").texto();
    const OpcionesDePost opciones;
    const Json respuesta = co_await api_.post(ruta, opciones);
    const Json& data = objeto(respuesta, "data");
    co_return AccesoDeSoporte{textoDe(data, "tenantName"), textoDe(data, "token")};
}
