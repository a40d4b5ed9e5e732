#pragma once

#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class AgendaProvider;
class AgendaRemoteDataSource;
class AppCard;
class AppRouter;
class AuthProvider;
class Clock;
class HistoriaRemoteDataSource;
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
};

// What a professional's day card does with a tap.
struct AccionesDelDia {
    // A free time, "HH:mm".
    std::function<void(const QString& hora)> apuntar;
    std::function<void(const CitaDelDia& cita)> cancelar;
    // Empty: appointments offer no attending.
    std::function<void(const CitaDelDia& cita)> atender;
    std::function<void(const QString& enlace)> videollamada;
};

// The card of one professional's day: name, time ranges or "No atiende este día", the count,
// the blocked stretches, then the appointments and free times by time. While `deshabilitada`
// booking, cancelling and attending do nothing; the video call stays. Named "dia-" + its id;
// its rows "libre-HH:mm" and "cita-" + the appointment id.
AppCard* fichaDelDia(const DiaDeAgenda& dia, bool deshabilitada, AccionesDelDia acciones,
                     QWidget* parent = nullptr);

// Opens, or takes up again, the consultation of an appointment and goes to the patient's file;
// a refusal is shown in the message bar.
QCoro::Task<void> atender(QWidget* contexto, HistoriaRemoteDataSource& historia, AppRouter& router,
                          CitaDelDia cita);

// The day the agenda holder has open: its title, its error with "Reintentar", and one card per
// professional; booking into a free time, cancelling and attending an appointment.
class DiaAbierto : public QWidget {
    Q_OBJECT
public:
    explicit DiaAbierto(ServiciosDeLaAgenda servicios, QWidget* parent = nullptr);

    QCoro::Task<void> apuntar(DiaDeAgenda dia, QString hora);
    QCoro::Task<void> cancelar(CitaDelDia cita);

private:
    void pintar();

    ServiciosDeLaAgenda servicios_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};

// The "Agenda" tab of the appointments page: the open day, in a scrolling column. Opening it
// opens the calendar and loads the professionals when nothing was loaded yet.
class AgendaTab : public QWidget {
    Q_OBJECT
public:
    explicit AgendaTab(ServiciosDeLaAgenda servicios, QWidget* parent = nullptr);
};
