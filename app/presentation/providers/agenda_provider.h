#pragma once

#include "data/datasources/agenda_remote_datasource.h"
#include "domain/entities/agenda.h"
#include "presentation/providers/medical_notifier.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Clock;

// The agenda of a medical practice for one session: the professionals with their hours and
// types, the venues and the reminder hours; the month shown by the calendar with its overview;
// the open day; the blocked days; the patients to call; the days marked for blocking; and the
// busy and queued flags of booking and cancelling. Day and month loads carry their own request
// counters, so only the newest answer counts. UI thread only.
class AgendaProvider : public MedicalNotifier {
    Q_OBJECT
public:
    AgendaProvider(AgendaRemoteDataSource& source, Clock& reloj, QObject* parent = nullptr);

    // The professionals load: idle, then loading (with spinner), ready or error.
    LoadState estado() const { return loadState(); }
    const std::optional<QString>& error() const { return errorText(); }
    std::vector<ProfesionalAgenda> profesionales() const { return agenda_.profesionales; }
    std::vector<Sede> sedes() const { return agenda_.sedes; }
    std::optional<qint64> recordatorioHoras() const { return agenda_.recordatorioHoras; }
    // Some professional has at least one working time range.
    bool hayHorario() const;

    bool guardando() const { return guardando_; }
    // The first day of the month the calendar shows.
    QDate mesVisible() const { return mesVisible_; }
    // The open day (only its date counts).
    QDateTime diaElegido() const { return diaElegido_; }
    const MesDeAgenda& resumenDelMes() const { return resumenDelMes_; }
    // One element per professional of the open day, in the server's order.
    std::vector<DiaDeAgenda> dia() const { return dia_; }
    bool cargandoDia() const { return cargandoDia_; }
    const std::optional<QString>& errorDelDia() const { return errorDelDia_; }
    const std::optional<QString>& errorDelMes() const { return errorDelMes_; }
    std::vector<PacienteQueLlamar> porLlamar() const { return porLlamar_; }
    std::vector<DiaBloqueado> bloqueos() const { return bloqueos_; }
    // Day keys in the order they were marked.
    const QStringList& diasMarcados() const { return diasMarcados_; }
    bool marcando() const { return !diasMarcados_.isEmpty(); }
    // The last booking or cancellation was only kept on this device.
    bool enCola() const { return enCola_; }

    // Failures end in error(): the server's message or "No se pudo cargar la agenda.".
    QCoro::Task<void> load(bool showSpinner = true);
    QCoro::Task<void> recargarSedes();
    // The month, the day, the patients to call and the blocks, together; without `recargar`
    // nothing when a day is already shown without an error.
    QCoro::Task<void> abrirCalendario(bool recargar = false);
    // Failures keep the old list, silently.
    QCoro::Task<void> cargarBloqueos();
    QCoro::Task<void> cargarPorLlamar();
    // Another day empties the shown list at once.
    QCoro::Task<void> abrirDia(QDateTime dia);
    // Months forward (back when negative); 0 reloads the month without clearing its overview.
    QCoro::Task<void> cambiarMes(int meses);
    void alternarMarca(const QString& clave);
    // Unmarks every day.
    void limpiarMarcas();

    // The failure's text, or none.
    QCoro::Task<std::optional<QString>> guardarFicha(QString id, QString nombre,
                                                     QStringList especialidades);
    QCoro::Task<std::optional<QString>> crearProfesional(QString nombre,
                                                         QStringList especialidades);
    // On the open day. enCola() tells afterwards whether it was only kept on this device.
    QCoro::Task<std::optional<QString>> cancelarCita(QString id, QString hora, QString paciente);

    // The patient of that appointment was phoned: it leaves porLlamar(), also when the change
    // is only queued. The failure's text, or none; the busy flag is not touched.
    QCoro::Task<std::optional<QString>> marcarAvisado(QString id);
    // Exactly one of the two.
    struct ResultadoDelBloqueo {
        std::optional<QString> error{};
        std::optional<ResumenDelBloqueo> resumen{};
    };
    // One run of days off (see AgendaRemoteDataSource::bloquear). Accepted, it unmarks every day
    // and reloads the calendar; refused, the marks stay.
    QCoro::Task<ResultadoDelBloqueo> bloquear(std::optional<qint64> confirmoCitas, QString desde,
                                              QString hasta, QString motivo,
                                              std::optional<QString> profesionalId);
    // Then the calendar again. The failure's text, or none.
    QCoro::Task<std::optional<QString>> quitarBloqueo(QString id);

    struct NuevaCita {
        QDate fecha{};
        QString hora{};
        QString profesionalId{};
        QString paciente{};
        QString contacto{};
        QString cedula{};
        qint64 duracionMin = 30;
        std::optional<QString> servicioId{};
        std::optional<QString> conversationId{};
    };
    QCoro::Task<std::optional<QString>> apuntarCita(NuevaCita cita);

    // "yyyy-MM-dd" of the local date.
    static QString clave(const QDate& fecha);

    // The agenda's settings. Each write sets guardando() until it and a quiet reload have
    // ended, and gives the failure's text (the server's, else "No se pudo guardar el cambio.")
    // or none; a failed write is not followed by a reload. None ends the reminder or notice.
    QCoro::Task<std::optional<QString>> cambiarRecordatorio(std::optional<qint64> horas);
    QCoro::Task<std::optional<QString>> cambiarAviso(QString profesionalId,
                                                     std::optional<qint64> minutos);
    QCoro::Task<std::optional<QString>> cambiarConsulta(
        QString profesionalId, qint64 duracionMin, qint64 precioCents,
        std::optional<QString> indicaciones = std::nullopt, bool tocarIndicaciones = false);
    QCoro::Task<std::optional<QString>> anadirTramo(QString desde, int diaSemana, QString hasta,
                                                    QString profesionalId,
                                                    std::optional<QString> sedeId);
    QCoro::Task<std::optional<QString>> cambiarTramo(QString desde, QString hasta, QString id,
                                                     std::optional<QString> sedeId);
    QCoro::Task<std::optional<QString>> quitarTramo(QString id);
    // The type's id is not read.
    QCoro::Task<std::optional<QString>> crearServicio(QString profesionalId,
                                                      ServicioDeConsulta servicio);
    QCoro::Task<std::optional<QString>> cambiarServicio(ServicioDeConsulta servicio);
    QCoro::Task<std::optional<QString>> quitarServicio(QString id);
    QCoro::Task<std::optional<QString>> apagarCalendario(QString profesionalId);
    QCoro::Task<std::optional<QString>> darCuentaDeMedico(QString profesionalId, QString email,
                                                          QString password);

    struct CalendarioEncendido {
        std::optional<QString> error{};
        bool listo = false;
        std::optional<QString> url{};
    };
    // Busy like the writes above; any other failure reads "No se pudo encender.".
    QCoro::Task<CalendarioEncendido> encenderCalendario(QString profesionalId);
    // Failures are thrown.
    QCoro::Task<qint64> loQueSeCae(QString profesionalId);

    struct BajaDelProfesional {
        std::optional<QString> error{};
        std::optional<ResumenDelBloqueo> resumen{};
    };
    // Leaves guardando() alone; any other failure reads "No se pudo dar de baja.".
    QCoro::Task<BajaDelProfesional> darDeBaja(QString profesionalId, qint64 confirmoCitas);

    // The venue's name; none with fewer than two venues, without an id or without a match.
    std::optional<QString> nombreDeSede(const std::optional<QString>& id) const;

private:
    // The frame of the settings writes above.
    QCoro::Task<std::optional<QString>> guardandoAjuste(
        std::function<QCoro::Task<void>()> escritura);

private:
    QCoro::Task<AgendaListada> pedir();
    void guardar(AgendaListada agenda);
    QCoro::Task<void> cargarDia();
    QCoro::Task<void> cargarMes();
    QCoro::Task<void> recargarDiaYMes();
    void ponerGuardando(bool guardando);
    // Replaces the list with what `lectura` reads; a failure keeps the old one, silently.
    template <class T>
    QCoro::Task<void> reemplazar(QCoro::Task<std::vector<T>> lectura,
                                 std::vector<T> AgendaProvider::*lista, const char* que);
    // A booking or cancellation: busy meanwhile, `enCola_` from what `escribir` gives, then
    // the day and the month again; the failure's text (`siFalla` unless the server says).
    QCoro::Task<std::optional<QString>> escribirEnElDia(std::function<QCoro::Task<bool>()> escribir,
                                                        const char* siFalla);
    QCoro::Task<bool> apuntarEnLaFuente(NuevaCita cita);

    AgendaRemoteDataSource& source_;
    AgendaListada agenda_;
    bool guardando_ = false;
    QDate mesVisible_;
    QDateTime diaElegido_;
    MesDeAgenda resumenDelMes_;
    std::vector<DiaDeAgenda> dia_;
    bool cargandoDia_ = false;
    int pedidoDelDia_ = 0;
    int pedidoDelMes_ = 0;
    std::optional<QString> errorDelDia_;
    std::optional<QString> errorDelMes_;
    std::vector<PacienteQueLlamar> porLlamar_;
    std::vector<DiaBloqueado> bloqueos_;
    QStringList diasMarcados_;
    bool enCola_ = false;
};
