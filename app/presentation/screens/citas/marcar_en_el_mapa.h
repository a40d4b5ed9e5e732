#pragma once

#include "domain/entities/punto_en_el_mapa.h"
#include "presentation/widgets/editor_del_punto.h"
#include "presentation/widgets/mapa_de_teselas.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class Geolocation;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

// The map as the panel shows it: tiles from the preference "mapa.teselas" (else the built-in
// base), kept on disk in the user's cache folder under "teselas".
OpcionesDelMapa opcionesDelMapa();

// What the picker works with.
struct ServiciosDelMapa {
    Clock& reloj;
    // The device's position; none where the desktop has no such plug-in.
    Geolocation* ubicacion = nullptr;
    OpcionesDelMapa mapa{};
};

// The picker's page, "Marca el consultorio": the map under a fixed pin, the centre's numbers
// and "Usar este punto". Without a starting point it opens on the whole country and, after its
// first frame, goes to where the device is. Keys: "mapa-marcar" (the page), "mapa-donde-estoy",
// "mapa-ubicando", "mapa-coordenadas", "mapa-usar", "mapa-cerrar"; the map is "mapa".
class MarcarEnElMapa : public QWidget {
    Q_OBJECT
public:
    static constexpr PuntoEnElMapa kInicio{-1.8312, -78.1834};
    static constexpr double kZoomInicial = 6;
    static constexpr double kZoomDelPunto = 17;
    // How long the device's position is waited for.
    static constexpr std::chrono::seconds kLimite{12};

    MarcarEnElMapa(std::optional<PuntoEnElMapa> inicio, ServiciosDelMapa servicios,
                   QWidget* parent = nullptr);

    PuntoEnElMapa centro() const { return centro_; }
    double zoom() const { return zoom_; }
    bool ubicando() const { return ubicando_; }
    MapaDeTeselas* mapa() const { return mapa_; }

    // Moves the map to the device's position at zoom 17; a refused permission is said in the
    // message bar, any other failure (the time limit included) leaves the map as it is. One
    // at a time.
    QCoro::Task<void> irADondeEstoy();

    // "-1.831200, -78.183400".
    static QString enTexto(const PuntoEnElMapa& punto);

Q_SIGNALS:
    void elegido(const PuntoEnElMapa& punto);
    void cerrado();

private:
    void pintar();

    ServiciosDelMapa servicios_;
    PuntoEnElMapa centro_;
    double zoom_;
    bool ubicando_ = false;
    MapaDeTeselas* mapa_ = nullptr;
    QToolButton* dondeEstoy_ = nullptr;
    QProgressBar* girando_ = nullptr;
    QLabel* coordenadas_ = nullptr;
};

// Opens the picker over the whole window of `sobre`; the centre chosen with "Usar este punto",
// none when the page is closed otherwise.
QCoro::Task<std::optional<PuntoEnElMapa>> marcarEnElMapa(QWidget* sobre,
                                                         std::optional<PuntoEnElMapa> inicio,
                                                         ServiciosDelMapa servicios);

// marcarEnElMapa with these services, for the screens that take the picker as a function.
MarcadorEnElMapa marcadorEnElMapa(ServiciosDelMapa servicios);
