#pragma once

#include "data/datasources/supervisores_remote_datasource.h"
#include "presentation/screens/red/red_partes.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;

// The supervisor's home ("/red"): the running month with its estimate, the hand-overs waiting,
// the businesses with what each paid (and the hand-over of one), and the team. Loaded on
// opening, on "Reintentar" and when the loaded list is pulled down; a failed reload keeps what
// is shown. A hand-over's buttons rest while their own request runs.
class MiRedScreen : public ListaDeLaRed {
    Q_OBJECT
public:
    explicit MiRedScreen(ServiciosDeLaRed servicios, QWidget* parent = nullptr);
    ~MiRedScreen() override;

    // The summary and the hand-overs, asked for together.
    QCoro::Task<void> cargar() override;

private:
    QWidget* contenido();
    QWidget* tarjetaDelMes(QWidget* parent);
    QWidget* tarjetaDeCesion(const Cesion& cesion, QWidget* parent);
    QWidget* tarjetaDeEmpresa(const EmpresaDelSupervisor& empresa, QWidget* parent);
    QWidget* tarjetaDeInvitado(const InvitadoDelEquipo& invitado, int indice, QWidget* parent);
    QPushButton* botonDeAccion(const QString& texto, const QString& clave, const char* variante,
                               QWidget* parent);
    QCoro::Task<void> ceder(EmpresaDelSupervisor empresa);
    QCoro::Task<void> resolver(Cesion cesion, AccionDeCesion accion);
    void terminar(const QString& clave);

    SupervisorRemoteDataSource datos_;
    std::optional<ResumenDelSupervisor> resumen_;
    std::vector<Cesion> cesiones_;
    std::optional<QString> error_;
    // The buttons whose request runs, by objectName: built again, they stay off.
    QSet<QString> enCurso_;
};
