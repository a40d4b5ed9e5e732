#pragma once

#include "presentation/widgets/editor_del_punto.h"

#include <optional>

// The shop's point on the map at the end of the contact card (the kit's EditorDelPunto), its
// link read by the products data source. Keys: "tienda-punto-editor", "tienda-punto-marcar",
// "tienda-punto-enlace", "tienda-punto-leer", "tienda-punto-aviso" (the message),
// "tienda-punto" (the point's numbers), "tienda-punto-ver", "tienda-punto-quitar".
class PuntoDeLaTienda : public EditorDelPunto {
    Q_OBJECT
public:
    PuntoDeLaTienda(std::optional<double> latitud, std::optional<double> longitud,
                    Servicios servicios, AlCambiar alCambiar, QWidget* parent = nullptr);

    // A point handed in again by the tab (a load or a save): taken when it differs from the
    // one handed in before; the message stays.
    void seguir(std::optional<double> latitud, std::optional<double> longitud);

private:
    std::optional<double> dadaLat_;
    std::optional<double> dadaLng_;
};
