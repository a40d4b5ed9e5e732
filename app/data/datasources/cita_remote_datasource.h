#pragma once

#include "core/offline/parche_guardado.h"
#include "domain/entities/solicitud_cita.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

class ApiClient;
class Clock;

// The REST client of the appointment requests under "/api/admin/citas". Every write goes at
// once or is queued with patches that take the request out of the stored pending list (or
// show the proposal), so every screen agrees before the upload. Holds no state. Failures
// arrive as ApiException; a slot without a readable time throws ErrorDeFormato.
class CitaRemoteDataSource {
public:
    static constexpr const char* kBase = "/api/admin/citas";
    static constexpr const char* kSinConexion =
        "Sin conexión: se le escribe al paciente al volver. Si para entonces ya no se puede (más "
        "de 24 horas en WhatsApp) o la hora se ocupó, te lo diremos.";

    CitaRemoteDataSource(ApiClient& api, Clock& reloj) : api_(api), reloj_(reloj) {}

    // "nueva", "atendida", "descartada" or "todas".
    QCoro::Task<std::vector<SolicitudCita>> listar(QString estado);
    QCoro::Task<SolicitudesPendientes> pendientes();
    QCoro::Task<void> cambiarEstado(QString id, QString estado);
    // The days from `desde` to `hasta`, both included.
    QCoro::Task<HorasLibres> huecos(QString id, QDate desde, QDate hasta);
    QCoro::Task<void> proponer(QString id, QDateTime inicio, QDateTime fin, QString profesionalId);
    // Offline: not told, with kSinConexion as the reason.
    QCoro::Task<CitaAgendada> agendar(QString id, QDateTime inicio, QString mensaje,
                                      QString profesionalId);
    // Confirms the time the patient accepted; `mensaje` trimmed, sent only when not empty.
    QCoro::Task<void> confirmar(QString id, QString mensaje);

    // Where the pending list is stored: the requests read with "estado=nueva".
    static QString laCola();
    static QString delResumen();
    // Takes a booked or confirmed request out of the stored pending list.
    static std::vector<ParcheGuardado> fueraDeLaCola(const QString& id);
    // "martes 4 de marzo a las 09:30", in local time.
    static QString cuando(const QDateTime& instante);

private:
    ApiClient& api_;
    Clock& reloj_;
};
