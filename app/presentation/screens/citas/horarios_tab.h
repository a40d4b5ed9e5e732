#pragma once

#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class AgendaProvider;
class AppCard;
class AuthProvider;
class EspecialidadesProvider;
class QMenu;
class QVBoxLayout;

// What the configuration of the agenda works with.
struct ServiciosDeHorarios {
    AgendaProvider& agenda;
    EspecialidadesProvider& especialidades;
    AuthProvider& auth;
    // Makes the "Página de citas" view; its place stays empty without it.
    std::function<QWidget*()> paginaDeCitas{};
};

// The help card "Cuándo se atiende", with the warning that nobody has hours when `hayHorario`
// is false.
AppCard* explicacionDeHorarios(bool hayHorario, QWidget* parent = nullptr);

// The card that switches the patients' reminder and sets how long before it goes. It follows
// the agenda and keeps nothing of its own; its controls rest while any agenda write runs.
class RecordatorioAlPaciente : public QWidget {
    Q_OBJECT
public:
    explicit RecordatorioAlPaciente(AgendaProvider& agenda, QWidget* parent = nullptr);

    // "12 horas antes", "un día antes", "2 días antes".
    static QString enPalabras(qint64 horas);

private:
    void pintar();
    QCoro::Task<void> guardar(std::optional<qint64> horas);
    QCoro::Task<void> elegir();

    AgendaProvider& agenda_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* tarjeta_ = nullptr;
};

// What the signed-in role may do on one professional's card.
struct PermisosDeLaFicha {
    // An owner or an administrator.
    bool gestiona = false;
    // A manager, or a doctor on their own card.
    bool escribeHoras = false;
    bool tramosActivos = false;
    bool consultasActivas = false;
    bool conCalendario = false;

    // `rol` as the session gives it ("agent" without one).
    static PermisosDeLaFicha de(const QString& rol, bool esMiFicha, bool ocupado);
};

// What a weekday row does with its ranges.
struct AccionesDeLaSemana {
    std::function<void(int diaSemana)> anadir;
    std::function<void(const TramoHorario&)> editar;
    std::function<void(const QString& id)> quitar;
};

// One weekday of a professional's week (0 Sunday to 6 Saturday): the name, "no atiende" or one
// chip per range (naming its venue when `nombreDeSede` gives one) and the add button. With
// `inactiva` no chip or button does anything. Named "dia-" + the weekday.
QWidget* filaDia(
    int diaSemana,
    const std::function<std::optional<QString>(const std::optional<QString>&)>& nombreDeSede,
    const std::vector<TramoHorario>& tramos, bool inactiva, AccionesDeLaSemana acciones,
    QWidget* parent = nullptr);

// The card of one person who attends patients: the header, the week from Monday, and the
// places of the consultation and notice blocks. It keeps nothing of its own: the tab shows it
// again after every change of the agenda or the session. Named "profesional-" + its id.
class FichaProfesional : public QWidget {
    Q_OBJECT
public:
    FichaProfesional(ServiciosDeHorarios servicios, ProfesionalAgenda profesional,
                     QWidget* parent = nullptr);

    const ProfesionalAgenda& profesional() const { return profesional_; }
    void mostrar(ProfesionalAgenda profesional);

    // The start and end of a range, asked one after the other; none when either is cancelled.
    // Without a start it proposes 09:00, without an end the start plus 4 hours.
    QCoro::Task<std::optional<std::pair<QString, QString>>> preguntarHoras(
        int diaSemana, std::optional<QTime> desdeActual = std::nullopt,
        std::optional<QTime> hastaActual = std::nullopt);
    // A venue's id, "" for none, or none when the question was dismissed; asked only with two
    // venues or more.
    QCoro::Task<std::optional<QString>> elegirSede(std::optional<QString> actual = std::nullopt);
    QCoro::Task<void> anadir(int diaSemana);
    QCoro::Task<void> editar(TramoHorario tramo);

    // The consultation block: a type created (none given) or changed, the default consultation
    // changed, a type removed once confirmed, and "Añadir tipo de consulta", which first saves
    // the default consultation while there is no type.
    QCoro::Task<void> editarServicio(std::optional<ServicioDeConsulta> servicio = std::nullopt);
    QCoro::Task<void> cambiarConsulta();
    QCoro::Task<void> quitarServicio(ServicioDeConsulta servicio);
    QCoro::Task<void> anadirTipoDeConsulta();

    // The phone notice's choice, the calendar feed switched on and its address, and the doctor
    // account's dialog.
    QCoro::Task<void> cambiarAviso();
    QCoro::Task<void> encenderCalendario();
    QCoro::Task<void> mostrarEnlace(QString direccion);
    QCoro::Task<void> darCuenta();

    // "45 minutos", "una hora" (90 too), "2 horas".
    static QString enPalabras(qint64 minutos);

    // "09:30" as a time; an hour that is not a number reads 9, a minute 0, and what is still no
    // time 09:00.
    static QTime horaDelTramo(const QString& texto);

private:
    void pintar();
    QCoro::Task<void> quitar(QString id);
    // The blocks in the places the card keeps for them.
    QWidget* consultas(const PermisosDeLaFicha& permisos, QWidget* parent);
    QWidget* avisos(const PermisosDeLaFicha& permisos, QWidget* parent);
    void ponerEntradasDelMenu(QMenu* menu);
    QCoro::Task<void> guardarAviso(std::optional<qint64> minutos);
    // Changes the type with `cambio`, else creates it; the failure's text.
    QCoro::Task<std::optional<QString>> guardarServicio(bool cambio, ServicioDeConsulta servicio);
    QCoro::Task<void> apagarCalendario();

    ServiciosDeHorarios servicios_;
    ProfesionalAgenda profesional_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* tarjeta_ = nullptr;
};

// The working-hours view: the explanation, the reminder, who attends patients with the way to
// add one, and one card per professional. It loads the agenda with its spinner when nothing
// was loaded yet; a pull reloads it without. While it shows the list, later changes update the
// cards in place, so a flow started on a card outlives the reloads it causes.
class HorariosTab : public QWidget {
    Q_OBJECT
public:
    explicit HorariosTab(ServiciosDeHorarios servicios, QWidget* parent = nullptr);

private:
    void pintar();
    QWidget* lista();
    void ponerFichas();
    void anadir();

    ServiciosDeHorarios servicios_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
    // Only while the list shows.
    QPointer<QWidget> lista_;
    QVBoxLayout* columna_ = nullptr;
    QPointer<QWidget> explicacion_;
    bool conHorario_ = false;
    QMap<QString, QPointer<FichaProfesional>> fichas_;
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
