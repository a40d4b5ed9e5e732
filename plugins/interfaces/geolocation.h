#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Whether the user lets the panel read the device's position.
enum class PermisoDeUbicacion { concedido, denegado, denegadoParaSiempre };

// Where the device is, in degrees (WGS 84).
struct PosicionDelAparato {
    double latitud = 0;
    double longitud = 0;
    // Radius of the horizontal accuracy in metres; none when the source gives none.
    std::optional<double> precisionMetros{};
    QDateTime cuando{};
};

// Why no position came.
enum class FalloDeUbicacion {
    // The user (or the system's agent) refused access.
    sinPermiso,
    // No location source on this device.
    sinFuente,
    // The source answered nothing within the time limit.
    tiempoAgotado,
    // Any other failure of the source.
    error,
};

struct ResultadoDeUbicacion {
    std::optional<PosicionDelAparato> posicion{};
    // Set when there is no position.
    FalloDeUbicacion fallo = FalloDeUbicacion::error;

    bool ok() const { return posicion.has_value(); }
};

// The device's position. Every call returns at once; the answer comes later, exactly once,
// through the callback on the UI thread (possibly before the call returns).
class Geolocation {
public:
    static constexpr const char* kInterface = "velarix.geolocation";

    using PermisoCallback = std::function<void(PermisoDeUbicacion permiso)>;
    using PosicionCallback = std::function<void(const ResultadoDeUbicacion& resultado)>;

    virtual ~Geolocation() = default;

    // What is known of the permission now, without asking the user.
    virtual void permiso(PermisoCallback done) = 0;
    // Asks the user for the permission where the desktop has such a question; otherwise
    // answers as permiso().
    virtual void pedirPermiso(PermisoCallback done) = 0;
    // One position of the best accuracy the source offers, within `limite`.
    virtual void posicion(std::chrono::milliseconds limite, PosicionCallback done) = 0;
};
