#pragma once

#include "core/utils/clock.h"
#include "domain/entities/solicitud_cita.h"
#include "presentation/providers/medical_notifier.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class AgendaRemoteDataSource;
class CitaRemoteDataSource;

// The appointment requests of one medical business: the inbox's list with its filter, the
// pending count that badges "/citas", and the writes of the inbox and the slot sheet. While a
// session key is given it watches the pending summary at once and every 60 s, refreshing the
// list when something changed and handing a notice for each new request, and a reminder for
// requests waiting an hour or more, to the notice sink. While an inbox is on screen it also
// refreshes silently every 15 s. UI thread only.
class CitaProvider : public MedicalNotifier {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kCadaVigilancia{60};
    static constexpr std::chrono::seconds kCadaRefresco{15};
    static constexpr int kAvisoDeLasViejas = 2000001;

    // Body, notice id, title, and a check that answers whether the notice is still wanted.
    using Aviso = std::function<QCoro::Task<void>(QString cuerpo, int numero, QString titulo,
                                                  std::function<bool()> sigueQueriendose)>;

    // The agenda source is held for the slot sheet of other platforms; nothing here uses it.
    // Without `aviso` the notices go to the desktop's facility, which shows nothing.
    CitaProvider(CitaRemoteDataSource& source, AgendaRemoteDataSource& agenda, Clock& reloj,
                 Aviso aviso = {}, QObject* parent = nullptr);

    LoadState estado() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }
    bool guardando() const { return guardando_; }
    qint64 pendientes() const { return pendientes_; }
    const QString& filtro() const { return filtro_; }
    std::vector<SolicitudCita> solicitudes() const { return solicitudes_; }
    const std::optional<QString>& sessionKey() const { return sesion_; }
    // The 15-second refresh runs.
    bool refrescando() const { return bool(refresco_); }

    // The list of the filter and the pending count; only the newest load changes anything.
    QCoro::Task<void> load(bool showSpinner = true);
    // Without spinner, once a list was loaded and while nothing else runs.
    void refrescarEnSilencio();
    void cambiarFiltro(const QString& filtro);

    // The failure's text, or none.
    QCoro::Task<std::optional<QString>> marcar(QString id, QString estado);
    QCoro::Task<std::optional<QString>> proponer(QString id, QDateTime inicio, QDateTime fin,
                                                 QString profesionalId);
    QCoro::Task<std::optional<QString>> confirmar(QString id, QString mensaje);

    struct Horas {
        std::optional<QString> error{};
        std::optional<HorasLibres> horas{};
    };
    QCoro::Task<Horas> huecos(QString id, QDate desde, QDate hasta);

    struct Agendada {
        std::optional<QString> error{};
        std::optional<CitaAgendada> hecha{};
        // The slot was taken meanwhile (409 with "hora" "ocupada").
        bool ocupada = false;
    };
    QCoro::Task<Agendada> agendar(QString id, QDateTime inicio, QString mensaje,
                                  QString profesionalId);

    // A new key starts the watch over; none stops it and the count goes to 0.
    void cambiarSesion(std::optional<QString> clave);
    // One pass; the first of a session announces nothing.
    QCoro::Task<void> vigilar(bool primera = false);

    // Counted: the refresh stops when the last inbox stops looking.
    void empezarAMirar();
    void dejarDeMirar();

    void dispose() override;

    // 2100000 to 2899999, the same for the same request every time.
    static int numeroDeAviso(const QString& id);
    // "1 hora", "23 horas", "más de 1 día", "más de 2 días".
    static QString cuantoEspera(qint64 minutos);

private:
    QCoro::Task<std::optional<QString>> guardandoCon(std::function<QCoro::Task<void>()> accion);
    QCoro::Task<void> recordarLasViejas(SolicitudesPendientes resumen);
    void ponerGuardando(bool guardando);
    bool vigilando() const { return !disposed() && sesion_.has_value(); }

    CitaRemoteDataSource& source_;
    AgendaRemoteDataSource& agenda_;
    Clock& reloj_;
    Aviso aviso_;
    std::vector<SolicitudCita> solicitudes_;
    QString filtro_ = QStringLiteral("nueva");
    bool guardando_ = false;
    qint64 pendientes_ = 0;
    TimerHandle vigilancia_;
    std::optional<QString> sesion_;
    std::optional<QDateTime> ultimoRecordatorio_;
    int mirando_ = 0;
    TimerHandle refresco_;
    QSet<QString> conocidas_;
};
