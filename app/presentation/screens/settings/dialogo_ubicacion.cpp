#include "presentation/screens/settings/dialogo_ubicacion.h"

QUrl enlaceAlMapa(double, double) { return {}; }

QCoro::Task<std::optional<UbicacionElegida>> pedirUbicacion(QWidget*, LectorDeEnlace,
                                                            MarcarEnElMapa, UrlLauncher*) {
    co_return std::nullopt;
}
