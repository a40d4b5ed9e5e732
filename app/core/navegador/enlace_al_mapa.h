#pragma once

#include <QUrl>

// The web map (AppConfig::mapaWeb) at a point, each coordinate in its shortest form that reads
// back to the same number: q=-0.18,-78.5.
QUrl enlaceAlMapa(double latitud, double longitud);
