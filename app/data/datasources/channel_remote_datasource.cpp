#include "data/datasources/channel_remote_datasource.h"

#include "core/network/api_client.h"

QCoro::Task<std::vector<Channel>> ChannelRemoteDataSource::list() {
    const QString ruta = QStringLiteral("/api/admin/channels");
    const Json respuesta = co_await api_.get(ruta);
    std::vector<Channel> canales;
    for (const Json& c : lista(respuesta, "data")) {
        if (!c.is_object()) {
            continue;
        }
        canales.push_back({comoTexto(c, "id"), comoTexto(c, "type"),
                           booleano(c, "configurable", false), booleano(c, "isConnected", false)});
    }
    co_return canales;
}
