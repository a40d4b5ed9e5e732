#pragma once

#include "data/datasources/especialidades_remote_datasource.h"
#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class AgendaProvider;
class EspecialidadesProvider;
class QVBoxLayout;

// The name dialog of the specialities: one field (filled with `inicial`); "Guardar" or Enter
// gives its text trimmed, or none when that is empty; "Cancelar" or a dismissal gives none.
QCoro::Task<std::optional<QString>> pedirNombreDeEspecialidad(QWidget* sobre, QString titulo,
                                                              QString inicial = QString());

// "Quién atiende <name>": one tick row per candidate. Gives the ticked ids in the order they
// came in (the speciality's own people first, in its order, then each new tick, so one
// unticked and ticked again goes last; current attendees without a row stay), or none for
// "Cancelar" or a dismissal.
QCoro::Task<std::optional<QStringList>> quienLaAtiende(QWidget* sobre, Especialidad especialidad,
                                                       std::vector<ProfesionalAgenda> candidatos);

// One speciality's card: its name (struck through while it is off) with its menu, who attends
// it or the amber warning that nobody does, and the line on mixed hours when several do. The
// tab shows each card again after every change, so a flow started on a card keeps its card.
// Named "especialidad-tarjeta-" + the id.
class TarjetaDeEspecialidad : public QWidget {
    Q_OBJECT
public:
    TarjetaDeEspecialidad(AgendaProvider& agenda, EspecialidadesProvider& especialidades,
                          Especialidad especialidad, QWidget* parent = nullptr);

    const Especialidad& especialidad() const { return especialidad_; }
    void mostrar(Especialidad especialidad);

    QCoro::Task<void> encender(bool activa);
    QCoro::Task<void> renombrar();
    QCoro::Task<void> asignar();

private:
    void pintar();

    AgendaProvider& agenda_;
    EspecialidadesProvider& especialidades_;
    Especialidad especialidad_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* tarjeta_ = nullptr;
};

// The "Especialidades" view of the configuration: what the practice attends, as one card per
// speciality under the way to create one. After its first frame it loads the specialities and
// the agenda, each only while it was never loaded; a pull reloads the specialities quietly.
class EspecialidadesTab : public QWidget {
    Q_OBJECT
public:
    EspecialidadesTab(AgendaProvider& agenda, EspecialidadesProvider& especialidades,
                      QWidget* parent = nullptr);

    QCoro::Task<void> crear();

private:
    void pintar();
    QWidget* lista();
    void ponerTarjetas();

    AgendaProvider& agenda_;
    EspecialidadesProvider& especialidades_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
    // Only while the list shows.
    QPointer<QWidget> lista_;
    QVBoxLayout* columna_ = nullptr;
    QWidget* nueva_ = nullptr;
    QPointer<QWidget> vacio_;
    std::vector<QPointer<TarjetaDeEspecialidad>> tarjetas_;
};
