/*
 * Puts a point into the configured web map's address as its "q" parameter, latitude first, keeping
 * the other parameters.
 */
#include "core/navegador/enlace_al_mapa.h"

#include "core/config/app_config.h"

#include <QLocale>
#include <QUrlQuery>

namespace {

QString coordenadaExacta(double valor) {
    return QString::number(valor, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QUrl enlaceAlMapa(double latitud, double longitud) {
    QUrl url(AppConfig::mapaWeb());
    QUrlQuery consulta(url);
    // Without this, a "q" already in the configured address would stay beside the new one.
    consulta.removeAllQueryItems(QStringLiteral("q"));
    consulta.addQueryItem(QStringLiteral("q"), coordenadaExacta(latitud) + QLatin1Char(',') +
                                                   coordenadaExacta(longitud));
    url.setQuery(consulta);
    return url;
}
