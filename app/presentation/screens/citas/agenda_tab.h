#pragma once

#include "domain/entities/agenda.h"
#include "presentation/screens/citas/marcar_en_el_mapa.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class AgendaProvider;
class AgendaRemoteDataSource;
class AppCard;
class AppRouter;
class AuthProvider;
class Clock;
class HistoriaRemoteDataSource;
class HistorialProvider;
class RecordatoriosProvider;
class QScrollArea;
class QVBoxLayout;
class UrlLauncher;

// What the agenda's views work with.
struct ServiciosDeLaAgenda {
    AgendaProvider& agenda;
    AgendaRemoteDataSource& fuente;
    HistoriaRemoteDataSource& historia;
    AuthProvider& auth;
    AppRouter& router;
    Clock& reloj;
    UrlLauncher* lanzador = nullptr;
    // The attendance history of "Pasadas"; without it that view stays empty.
    HistorialProvider* historial = nullptr;
    // The reminders of "Avisar mañana"; without them that view stays empty.
    RecordatoriosProvider* recordatorios = nullptr;
    // The map picker of the venues' points.
    MarcadorEnElMapa marcarEnElMapa{};
};

// What a professional's day card does with a tap.
struct AccionesDelDia {
    // A free time, "HH:mm".
    std::function<void(const QString& hora)> apuntar;
    std::function<void(const CitaDelDia& cita)> cancelar;
    // Empty: appointments offer no attending.
    std::function<void(const CitaDelDia& cita)> atender;
    std::function<void(const QString& enlace)> videollamada;
    // Empty: appointments offer no notice to the patient.
    std::function<void(const CitaDelDia& cita)> avisar;
};

// One row of a day card: an appointment at its start, or a free time.
struct RenglonDelDia {
    QString hora;
    std::optional<CitaDelDia> cita;
};

// What a day card writes.
struct DiaDeAgendaEnTexto {
    // "09:00–13:00  ·  15:00–19:00", or "No atiende este día" without a range.
    static QString rangos(const DiaDeAgenda& dia);
    // "1 cita", "n citas".
    static QString cuenta(std::size_t citas);
    // Appointments and free times together, by the text of their time.
    static std::vector<RenglonDelDia> entradas(const DiaDeAgenda& dia);
};

// The card of one professional's day: name, time ranges or "No atiende este día", the count,
// the blocked stretches, then (only on a working day) the appointments and free times by time.
// While `deshabilitada` booking, cancelling, attending and the notice do nothing; the video call
// and the booking-page details stay. Named "dia-" + its id, with "dia-nombre", "dia-horario",
// "dia-cuenta", "dia-bloqueo" and "dia-sin-huecos"; its rows "libre-HH:mm" and "cita-" + the
// appointment id, whose text is "cita-texto" ("cita-pendiente-" + the id while it waits to be
// uploaded) and whose buttons are "cita-atender", "cita-videollamada", "cita-avisar" and
// "cita-cancelar".
AppCard* fichaDelDia(const DiaDeAgenda& dia, bool deshabilitada, AccionesDelDia acciones,
                     QWidget* parent = nullptr);

// What the booking-page details of an appointment say.
struct DeLaPaginaEnTexto {
    // "Ana · N.º 12".
    QString titulo;
    QString frase;
    // Label and value in the dialog's order; blank values are left out.
    std::vector<std::pair<QString, QString>> lineas;
    // The note for a patient without a file; empty otherwise.
    QString sinFicha;

    static DeLaPaginaEnTexto de(const CitaDelDia& cita);
};

// Shows the booking-page details of `cita` in the sheet "de-la-pagina" over `contexto`'s window
// and completes when it closes. Nothing is written.
QCoro::Task<void> verDeLaPagina(QWidget* contexto, CitaDelDia cita);

// Opens a video-call link in the browser; one that is not a web link, or that the desktop does
// not open, goes to the clipboard with a line in the message bar. Never an error.
void entrarALaSala(QWidget* contexto, UrlLauncher* lanzador, const QString& enlace);

// Opens, or takes up again, the consultation of an appointment and goes to the patient's file;
// a refusal is shown in the message bar.
QCoro::Task<void> atender(QWidget* contexto, HistoriaRemoteDataSource& historia, AppRouter& router,
                          CitaDelDia cita);

// The day the agenda holder has open: its title, its error with "Reintentar", and one card per
// professional; booking into a free time, cancelling and attending an appointment. While that
// day reloads its cards stay, locked, so the page keeps its height and place.
class DiaAbierto : public QWidget {
    Q_OBJECT
public:
    explicit DiaAbierto(ServiciosDeLaAgenda servicios, QWidget* parent = nullptr);

    QCoro::Task<void> apuntar(DiaDeAgenda dia, QString hora);
    QCoro::Task<void> cancelar(CitaDelDia cita);

private:
    void pintar();
    void llenar(QWidget* cuerpo);

    ServiciosDeLaAgenda servicios_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};

// The amber notice of the patients whose appointment was cancelled without telling them: one
// line each with "Ya le llamé", which marks the patient as told. Hidden while there is none.
// Named "por-llamar", with "por-llamar-titulo" and one "llamada-" + the appointment id each
// (inside "-quien", "-cuando", "-telefono" and "-hecho").
class PorLlamar : public QWidget {
    Q_OBJECT
public:
    explicit PorLlamar(AgendaProvider& agenda, QWidget* parent = nullptr);

    // "dom 5 feb, 09:05".
    static QString cuando(const QDateTime& inicio);

    QCoro::Task<void> marcar(QString id, QString paciente);

private:
    void pintar();

    AgendaProvider& agenda_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};

// One step of what the assistant still lacks to offer appointments.
struct PasoQueFalta {
    QString texto;
    QString boton;
    // A venue without address (a warning sign); otherwise the missing hours (an empty circle).
    bool aviso = false;
};

// What the missing-steps card says; none when nothing is missing.
struct LoQueFalta {
    QString titulo;
    QString texto;
    std::vector<PasoQueFalta> pasos;

    static std::optional<LoQueFalta> de(bool hayHorario, const std::vector<Sede>& sedes);
};

// The calendar view of the agenda, one scrolling column that can be pulled to refresh: what is
// still missing to offer appointments (with the way to each fix), the patients to call, the month
// calendar with the days off, the venues card and the open day. After its first frame it
// opens the calendar and loads the professionals when nothing was loaded yet.
class AgendaTab : public QWidget {
    Q_OBJECT
public:
    // `abrirConfiguracion` brings the page's "Configuración" tab forward.
    AgendaTab(ServiciosDeLaAgenda servicios, std::function<void()> abrirConfiguracion,
              QWidget* parent = nullptr);

    // Scrolls the venues card into view, in 300 ms.
    void irASedes();

private:
    void pintarLoQueFalta();
    QCoro::Task<void> refrescar();

    ServiciosDeLaAgenda servicios_;
    std::function<void()> abrirConfiguracion_;
    QScrollArea* desplazable_ = nullptr;
    QVBoxLayout* lugarDeLoQueFalta_ = nullptr;
    QWidget* loQueFalta_ = nullptr;
    QWidget* sedes_ = nullptr;
};

enum class VistaDeLaAgenda { proximas, pasadas, avisar };

// The "Agenda" tab of the appointments page: "Próximas" (the calendar view), "Pasadas" (the
// attendance history) and "Avisar mañana" (tomorrow's reminders) under a segmented control
// named "agenda-vistas". It starts on "Próximas"; a view is built when chosen.
class AgendaConVistas : public QWidget {
    Q_OBJECT
public:
    AgendaConVistas(ServiciosDeLaAgenda servicios, std::function<void()> abrirConfiguracion,
                    QWidget* parent = nullptr);

    VistaDeLaAgenda vista() const { return vista_; }
    QWidget* contenido() const { return contenido_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void mostrar(VistaDeLaAgenda vista);

    ServiciosDeLaAgenda servicios_;
    std::function<void()> abrirConfiguracion_;
    VistaDeLaAgenda vista_ = VistaDeLaAgenda::proximas;
    QWidget* cabeza_ = nullptr;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};
