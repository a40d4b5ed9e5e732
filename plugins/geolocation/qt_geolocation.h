#pragma once

#include "interfaces/geolocation.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// The device's position through Qt Positioning: the desktop's default source (geoclue2 here,
// which asks the user through its own agent) or a source named with its parameters. The source
// is looked up at the first position asked for and kept for the object's life.
//
// Calls that overlap share the source: the first position it gives answers all of them, and
// each one ends at its own limit. Requests still waiting when the object goes are dropped
// without an answer.
class QtGeolocation final : public Geolocation {
public:
    struct Opciones {
        // A Qt Positioning source by name ("geoclue2", "nmea"); empty: the default source.
        QString fuente;
        // Its parameters: {"nmea.source": "file:///…/recorrido.nmea"} replays a recording.
        QVariantMap parametros;
    };

    QtGeolocation();
    explicit QtGeolocation(Opciones opciones);
    ~QtGeolocation() override;

    // Qt Positioning has no permission question and the desktop's agent asks on its own, so
    // both answer concedido; a refusal arrives as sinPermiso from posicion().
    void permiso(PermisoCallback done) override;
    void pedirPermiso(PermisoCallback done) override;
    void posicion(std::chrono::milliseconds limite, PosicionCallback done) override;

private:
    class Fuente;

    Opciones opciones_;
    std::unique_ptr<Fuente> fuente_;
};
