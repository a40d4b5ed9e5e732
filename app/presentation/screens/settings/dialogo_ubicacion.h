#pragma once

#include "core/navegador/enlace_al_mapa.h"
#include "presentation/screens/settings/servicios_del_menu.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;
class UrlLauncher;

// The place the dialog gives back: the name trimmed and its point.
struct UbicacionElegida {
    QString nombre;
    double latitud = 0;
    double longitud = 0;

    bool operator==(const UbicacionElegida&) const = default;
};

// Asks over `sobre` for a named place, its point read from a maps link by `leer` or marked on
// the map with `marcar`; none when cancelled or dismissed. It writes nothing itself.
QCoro::Task<std::optional<UbicacionElegida>> pedirUbicacion(QWidget* sobre, LectorDeEnlace leer,
                                                            MarcadorEnElMapa marcar,
                                                            UrlLauncher* lanzador);
