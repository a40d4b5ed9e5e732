#include "core/offline/respuestas_relacionadas.h"

bool prefiereLaListaEntera(const QString& ruta) {
    Q_UNUSED(ruta);
    return false;  // no path prefers the full list until answers from related copies exist
}

QCoro::Task<std::optional<Json>> contestarSinCopiaExacta(QString ruta, std::optional<Json> query,
                                                         LeerCopia leer,
                                                         std::optional<QString> miId) {
    Q_UNUSED(ruta);
    Q_UNUSED(query);
    Q_UNUSED(leer);
    Q_UNUSED(miId);
    co_return std::nullopt;  // answers built from related copies come later
}

Json ajustarCopia(const QString& ruta, Json respuesta, const QDateTime& ahora) {
    Q_UNUSED(ruta);
    Q_UNUSED(ahora);
    return respuesta;  // time-dependent answers are adjusted once related copies are built
}
