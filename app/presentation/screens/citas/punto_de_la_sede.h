#pragma once

#include "domain/entities/agenda.h"
#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AgendaRemoteDataSource;
class CampoDeEnlace;
class QLabel;
class QPushButton;
class UrlLauncher;

// What the venue's point block works with.
struct ServiciosDelPunto {
    AgendaRemoteDataSource& fuente;
    // Opens the map picker; none leaves "Marcar en el mapa" without effect.
    MarcadorEnElMapa marcar{};
    // Opens "Ver en el mapa" in the browser; none leaves it without effect.
    UrlLauncher* lanzador = nullptr;
};

// The venue form's map point: set from a pasted maps link (read by the server), marked on the
// map, seen in the browser or taken away. Every change of the point is reported through
// `alCambiar` (both none when it is taken away), the only way the block tells it. Keys:
// "sede-punto-marcar", "sede-punto-enlace", "sede-punto-leer", "sede-punto-leyendo",
// "sede-punto-mensaje" (with its text "sede-punto-mensaje-texto"), "sede-punto-caja",
// "sede-punto-coordenadas", "sede-punto-ver", "sede-punto-quitar".
class PuntoDeLaSede : public QWidget {
    Q_OBJECT
public:
    using AlCambiar =
        std::function<void(std::optional<double> latitud, std::optional<double> longitud)>;

    PuntoDeLaSede(std::optional<Sede> sede, ServiciosDelPunto servicios, AlCambiar alCambiar,
                  QWidget* parent = nullptr);

    // The block now edits `sede`: it takes that venue's point only when it had no venue
    // before.
    void ponerSede(const std::optional<Sede>& sede);

    bool tienePunto() const { return latitud_ && longitud_; }
    std::optional<double> latitud() const { return latitud_; }
    std::optional<double> longitud() const { return longitud_; }
    std::optional<QString> mensaje() const { return mensaje_; }
    bool mensajeEsFallo() const { return esFallo_; }
    bool leyendo() const { return leyendo_; }

    // Reads the pasted link through the server; a blank link does nothing.
    QCoro::Task<void> desdeElEnlace();
    QCoro::Task<void> marcarEnMapa();
    void verEnElMapa();

private:
    void poner(std::optional<double> latitud, std::optional<double> longitud,
               std::optional<QString> bien);
    void fallo(const QString& texto);
    void pintar();

    bool conSede_;
    ServiciosDelPunto servicios_;
    AlCambiar alCambiar_;
    std::optional<double> latitud_;
    std::optional<double> longitud_;
    bool leyendo_ = false;
    std::optional<QString> mensaje_;
    bool esFallo_ = true;

    QPushButton* marcar_ = nullptr;
    CampoDeEnlace* enlace_ = nullptr;
    QWidget* lineaDeMensaje_ = nullptr;
    QLabel* glifoDelMensaje_ = nullptr;
    QLabel* textoDelMensaje_ = nullptr;
    QWidget* caja_ = nullptr;
    QLabel* coordenadas_ = nullptr;
};
