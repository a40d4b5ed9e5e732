#pragma once

#include "interfaces/geolocation.h"

#include <deque>
#include <optional>
#include <utility>

// The device's position, scripted. Permissions answer at once. A position answers at once with
// `respuesta` when it is set; otherwise the call is held until responder() gives it, oldest
// first, and one never answered stays held, as with a source that never speaks.
class UbicacionDePrueba final : public Geolocation {
public:
    PermisoDeUbicacion permisoActual = PermisoDeUbicacion::concedido;
    // What the question gives; permisoActual becomes it too, as the desktop would remember it.
    PermisoDeUbicacion trasPedir = PermisoDeUbicacion::concedido;
    std::optional<ResultadoDeUbicacion> respuesta;

    int vecesPermiso = 0;
    int vecesPedido = 0;
    int vecesPosicion = 0;
    std::chrono::milliseconds ultimoLimite{0};

    void permiso(PermisoCallback done) override {
        ++vecesPermiso;
        done(permisoActual);
    }

    void pedirPermiso(PermisoCallback done) override {
        ++vecesPedido;
        permisoActual = trasPedir;
        done(permisoActual);
    }

    void posicion(std::chrono::milliseconds limite, PosicionCallback done) override {
        ++vecesPosicion;
        ultimoLimite = limite;
        if (respuesta) {
            done(*respuesta);
            return;
        }
        retenidas_.push_back(std::move(done));
    }

    bool esperando() const { return !retenidas_.empty(); }

    // Answers the oldest held call; the callback may ask again, which then waits behind the rest.
    void responder(const ResultadoDeUbicacion& resultado) {
        if (retenidas_.empty()) {
            return;
        }
        PosicionCallback done = std::move(retenidas_.front());
        retenidas_.pop_front();
        done(resultado);
    }

private:
    std::deque<PosicionCallback> retenidas_;
};
