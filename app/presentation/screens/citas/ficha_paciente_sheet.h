#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class AgendaRemoteDataSource;
class AppRouter;
class AuthProvider;
class Clock;
class QDateTime;
class QWidget;
struct AppTheme;
struct AspectoDeAsistencia;
struct CitaDeLaFicha;

// What the patient screens work with: the agenda's data source for the files, the clock (the
// search's pause, whether an appointment is still ahead), the session (the role decides the
// explanation and the chat button) and the router (the patient's WhatsApp conversation).
struct ServiciosDePacientes {
    AgendaRemoteDataSource& agenda;
    Clock& reloj;
    AuthProvider& auth;
    AppRouter& router;
};

// How an appointment of the file shows its state at `ahora`: "Vino", "No vino" and "Cancelada"
// as in the history, any other state "Pendiente" (a clock, indigo) while it is ahead, else
// "Sin apuntar".
AspectoDeAsistencia aspectoDeCitaDeLaFicha(const CitaDeLaFicha& cita, const QDateTime& ahora,
                                           const AppTheme& tema);

// Owners, administrators and agents open chats; any other role, or nobody signed in, does not.
bool puedeAbrirChats(const AuthProvider& auth);

// Has the server find or open the patient's WhatsApp conversation and goes to it in the inbox.
// With `cerrarAntes` the sheet that holds `contexto` closes first. A refusal of the server is
// shown in the message bar while `contexto` is there, and nothing closes or moves.
QCoro::Task<void> escribirPorWhatsApp(QWidget* contexto, AgendaRemoteDataSource& agenda,
                                      AppRouter& router, QString pacienteId,
                                      bool cerrarAntes = false);

// Shows the agenda's file of one patient over `contexto` until it is closed: a sheet of 85 % of
// the window's height on a phone, else a dialog at most 560 × 720. It reads the file once it is
// shown, and again on "Reintentar". The sheet is "ficha-paciente"; its parts "ficha-nombre",
// "ficha-cerrar", "ficha-cedula", "ficha-contacto", "ficha-whatsapp", "ficha-otros-nombres",
// the tiles "cuenta-vino", "cuenta-no-vino", "cuenta-canceladas" and "cuenta-sin-marcar" in
// "ficha-cuentas", "ficha-proxima", and the rows "ficha-cita-<n>" from 0; while it reads,
// "ficha-cargando"; after a failure "ficha-error" and "ficha-reintentar".
QCoro::Task<void> verFichaDelPaciente(QWidget* contexto, ServiciosDePacientes servicios,
                                      QString pacienteId);
