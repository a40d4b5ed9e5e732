#pragma once

#include "core/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ApiClient;
class NotificacionesDeEscritorio;

// The user's choice to mute notices and calls on every device.
struct PreferenciasDeAvisos {
    bool avisos = false;
    bool llamadas = false;

    bool operator==(const PreferenciasDeAvisos&) const = default;
};

// Shows the server's running list of notices of the signed-in user as desktop notifications
// while the panel runs: a poll every 8 seconds asks for what is newer than the last mark seen.
// The first answer only sets the mark. One per session; the notification service is the
// process's and is started once.
class AvisosEnEscritorio : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPeriodo{8};

    // With `activo` it starts polling at once; otherwise it stays idle for its whole life.
    // `servicio` is the process's service unless a test hands its own.
    AvisosEnEscritorio(ApiClient& client, Clock& reloj, bool activo,
                       NotificacionesDeEscritorio* servicio = nullptr, QObject* parent = nullptr);
    ~AvisosEnEscritorio() override;

    // Final: no poll starts after it, and a poll still waiting shows nothing more.
    void cerrar();
    bool cerrado() const { return cerrado_; }
    bool activo() const { return bool(timer_); }
    std::optional<qint64> ultimo() const { return ultimo_; }

    // GET "/api/admin/push/preferencias"; nothing when they cannot be read. Never throws.
    static QCoro::Task<std::optional<PreferenciasDeAvisos>> cargarPreferencias(ApiClient& client);

Q_SIGNALS:
    // A poll ended, whatever its outcome.
    void preguntado();

private:
    void arrancar();
    QCoro::Task<void> preguntar();
    QCoro::Task<void> unaPregunta();

    ApiClient& client_;
    Clock& reloj_;
    NotificacionesDeEscritorio& servicio_;
    TimerHandle timer_;
    std::optional<qint64> ultimo_;
    bool ocupado_ = false;
    bool cerrado_ = false;
};

// The phone and browser notices of the panel's other platforms. On the desktop they do nothing:
// no one taps a desktop notice into the panel, so the observables stay as they start.
class AvisosDeEstados : public QObject {
    Q_OBJECT
public:
    static AvisosDeEstados& instancia();

    // Openings of status, waiting-list and appointment-request notices.
    int apertura() const { return apertura_; }
    int aperturaEspera() const { return aperturaEspera_; }
    int aperturaCitas() const { return aperturaCitas_; }

    // Appointment requests and reminders as phone notices; nothing here.
    static QCoro::Task<void> mostrarCita(QString cuerpo, int numero, QString titulo,
                                         std::function<bool()> sigueQueriendose);

Q_SIGNALS:
    void aperturaCambio();
    void aperturaEsperaCambio();
    void aperturaCitasCambio();

private:
    int apertura_ = 0;
    int aperturaEspera_ = 0;
    int aperturaCitas_ = 0;
};

// The last tapped phone notice: its route and a tap count.
struct AvisoTocado {
    QString url;
    int vez = 0;
};

class AvisosAlTelefono : public QObject {
    Q_OBJECT
public:
    static AvisosAlTelefono& instancia();
    const std::optional<AvisoTocado>& tocado() const { return tocado_; }

Q_SIGNALS:
    void tocadoCambio();

private:
    std::optional<AvisoTocado> tocado_;
};

namespace AvisosWeb {
// Whether this browser is subscribed to notices: never on the desktop.
QCoro::Task<bool> yaSuscrito();
}  // namespace AvisosWeb
