#pragma once

#include "domain/entities/punto_en_el_mapa.h"
#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CampoDeEnlace;
class QLabel;
class QPushButton;
class UrlLauncher;

// Reads a maps share link into a point (none when the link holds none); may throw.
using LectorDeEnlace = std::function<QCoro::Task<std::optional<PuntoEnElMapa>>(QString enlace)>;

// The shop's point on the map, at the end of the contact card: marked on the map picker or read
// from a pasted maps link, seen in the browser ("Ver") or taken away. It saves nothing: every
// new point (both none when taken away) goes to `alCambiar`. Keys: "tienda-punto-marcar",
// "tienda-punto-enlace", "tienda-punto-leer", "tienda-punto-aviso", "tienda-punto" (the
// point's numbers), "tienda-punto-ver", "tienda-punto-quitar".
class PuntoDeLaTienda : public QWidget {
    Q_OBJECT
public:
    using AlCambiar =
        std::function<void(std::optional<double> latitud, std::optional<double> longitud)>;

    PuntoDeLaTienda(std::optional<double> latitud, std::optional<double> longitud,
                    LectorDeEnlace lector, MarcadorEnElMapa marcar, UrlLauncher* lanzador,
                    AlCambiar alCambiar, QWidget* parent = nullptr);

    // A point handed in again by the tab (a load or a save): taken when it differs; the
    // message stays.
    void seguir(std::optional<double> latitud, std::optional<double> longitud);

    bool tienePunto() const { return lat_ && lng_; }
    std::optional<double> latitud() const { return lat_; }
    std::optional<double> longitud() const { return lng_; }
    std::optional<QString> mensaje() const { return mensaje_; }
    bool mensajeEsFallo() const { return esFallo_; }

    QCoro::Task<void> desdeElEnlace();
    QCoro::Task<void> marcarEnMapa();
    void ver();

private:
    void poner(std::optional<double> latitud, std::optional<double> longitud,
               std::optional<QString> bien);
    void fallo(const QString& texto);
    void pintar();

    LectorDeEnlace lector_;
    MarcadorEnElMapa marcar_;
    UrlLauncher* lanzador_;
    AlCambiar alCambiar_;
    std::optional<double> lat_;
    std::optional<double> lng_;
    std::optional<double> dadaLat_;
    std::optional<double> dadaLng_;
    bool leyendo_ = false;
    std::optional<QString> mensaje_;
    bool esFallo_ = false;

    QPushButton* botonMarcar_ = nullptr;
    CampoDeEnlace* enlace_ = nullptr;
    QLabel* aviso_ = nullptr;
    QWidget* caja_ = nullptr;
    QLabel* coordenadas_ = nullptr;
};
