#include "data/datasources/faq_remote_datasource.h"

#include "core/network/api_client.h"

QCoro::Task<std::vector<Faq>> FaqRemoteDataSource::list(QString search,
                                                        std::optional<QString> channel) {
    Json query = {{"page", 1}, {"limit", 20}};
    const QString buscar = search.trimmed();
    if (!buscar.isEmpty()) {
        query["search"] = buscar.toStdString();
    }
    if (channel) {
        query["channel"] = channel->toStdString();
    }
    OpcionesDeGet opciones;
    opciones.queryParameters = query;
    const QString ruta = QStringLiteral("/api/admin/faqs");
    const Json respuesta = co_await api_.get(ruta, opciones);
    const Json* items = &lista(respuesta, "data");
    for (const char* clave : {"items", "faqs"}) {
        if (items->empty()) {
            items = &lista(respuesta, clave);
        }
    }
    std::vector<Faq> faqs;
    for (const Json& f : *items) {
        if (f.is_object()) {
            faqs.push_back({comoTexto(f, "id"), comoTexto(f, "question"), comoTexto(f, "answer")});
        }
    }
    co_return faqs;
}
