#pragma once

// A point on the map, in degrees.
struct PuntoEnElMapa {
    double latitud = 0;
    double longitud = 0;

    bool operator==(const PuntoEnElMapa&) const = default;
};
