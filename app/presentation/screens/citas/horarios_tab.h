#pragma once

#include "domain/entities/agenda.h"

#include <QWidget>

#include <functional>

class AgendaProvider;
class AppCard;
class AuthProvider;
class EspecialidadesProvider;
class QVBoxLayout;

// What the configuration of the agenda works with.
struct ServiciosDeHorarios {
    AgendaProvider& agenda;
    EspecialidadesProvider& especialidades;
    AuthProvider& auth;
};

// The help card "Cuándo se atiende", with the warning that nobody has hours when `hayHorario`
// is false.
AppCard* explicacionDeHorarios(bool hayHorario, QWidget* parent = nullptr);

// The card of one professional: the name, the specialities and the weekly time ranges; for an
// owner or administrator (`gestiona`) its menu offers "Nombre y especialidades", which calls
// `editar`. Named "profesional-" + its id.
AppCard* fichaProfesional(const ProfesionalAgenda& profesional, bool gestiona,
                          std::function<void()> editar, QWidget* parent = nullptr);

// The working-hours view: who attends patients, with the way to add one. It loads the agenda
// with its spinner when nothing was loaded yet; a pull reloads it without.
class HorariosTab : public QWidget {
    Q_OBJECT
public:
    explicit HorariosTab(ServiciosDeHorarios servicios, QWidget* parent = nullptr);

private:
    void pintar();
    void anadir();

    ServiciosDeHorarios servicios_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};

// The "Configuración" tab: "Horarios", "Especialidades" and, with `paginaDeCitas`, "Página de
// citas" under the segmented control "configuracion-vistas"; without `todasLasVistas` (a
// doctor) the working hours alone, without the control. It starts on "Horarios".
class Configuracion : public QWidget {
    Q_OBJECT
public:
    Configuracion(ServiciosDeHorarios servicios, bool todasLasVistas, bool paginaDeCitas,
                  QWidget* parent = nullptr);

    int vista() const { return vista_; }
    QWidget* contenido() const { return contenido_; }

private:
    void mostrar(int vista);

    ServiciosDeHorarios servicios_;
    int vista_ = 0;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};
