#pragma once

#include "domain/entities/agenda.h"
#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class AgendaProvider;
class AgendaRemoteDataSource;
class AuthProvider;
class PuntoDeLaSede;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class UrlLauncher;

// What the venues card works with.
struct ServiciosDeSedes {
    AuthProvider& auth;
    AgendaRemoteDataSource& fuente;
    AgendaProvider& agenda;
    MarcadorEnElMapa marcar{};
    UrlLauncher* lanzador = nullptr;
};

// The practice's venues in the agenda: one row per venue, each with its form (name, address,
// the practice's time zone on the main venue, the map point) for owners and administrators,
// who may also add venues and remove any but the last. It reads the venues on its own after
// its first frame and again after every save or removal, then reloads the agenda's quietly.
// Named "sedes"; keys "sedes-titulo", "sedes-vacio", "sedes-anadir", "sedes-error",
// "sedes-reintentar", "sedes-nueva-titulo", a row "sede-" + id (inside "sede-nombre",
// "sede-detalle", "sede-sin-direccion", "sede-cambiar", "sede-quitar") and the form
// "sede-formulario" ("sede-nombre-campo", "sede-direccion-campo", "sede-zona", "sede-error",
// "sede-cancelar", "sede-guardar").
class SedeCard : public QWidget {
    Q_OBJECT
public:
    // The marker of the new venue's form.
    static constexpr const char* kNueva = "__nueva__";

    explicit SedeCard(ServiciosDeSedes servicios, QWidget* parent = nullptr);

    const std::vector<Sede>& sedes() const { return sedes_; }
    const QStringList& zonas() const { return zonas_; }
    std::optional<QString> zonaElegida() const { return zonaElegida_; }
    // The id of the venue whose form is open, kNueva, or none.
    std::optional<QString> abierta() const { return abierta_; }
    bool cargando() const { return cargando_; }
    bool guardando() const { return guardando_; }
    // The form's point as the point block last reported it.
    std::optional<double> latitud() const { return latitud_; }
    std::optional<double> longitud() const { return longitud_; }

    QCoro::Task<void> cargar();
    void abrir(const std::optional<Sede>& sede);
    QCoro::Task<void> guardar(std::optional<Sede> sede);
    QCoro::Task<void> quitar(Sede sede);

private:
    bool puedeEditar() const;
    void cerrar();
    void pintar();
    void pintarGuardando();
    QWidget* fila(const Sede& sede, QWidget* parent);
    QWidget* formulario(const std::optional<Sede>& sede);

    ServiciosDeSedes servicios_;
    std::vector<Sede> sedes_;
    QStringList zonas_;
    std::optional<QString> zonaElegida_;
    std::optional<QString> abierta_;
    std::optional<double> latitud_;
    std::optional<double> longitud_;
    bool cargando_ = true;
    bool guardando_ = false;
    std::optional<QString> error_;
    // The last load's failure; once one load worked the card offers adding.
    std::optional<QString> errorDeCarga_;
    bool cargadaAlgunaVez_ = false;
    int cargas_ = 0;

    QVBoxLayout* columna_ = nullptr;
    QWidget* cuerpo_ = nullptr;
    // The open form lives until it closes, so its fields are never made anew while shown.
    QPointer<QWidget> formulario_;
    QLineEdit* nombre_ = nullptr;
    QLineEdit* direccion_ = nullptr;
    QLabel* lineaDeError_ = nullptr;
    QPushButton* cancelar_ = nullptr;
    QPushButton* guardar_ = nullptr;
    PuntoDeLaSede* punto_ = nullptr;
};
