#pragma once

#include "domain/entities/cliente.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;
class Clock;

// A read-only support visit of a client business: its name and the token to send instead of
// the own one.
struct AccesoDeSoporte {
    QString tenantName;
    QString token;
};

// The superadministrator's calls on client businesses under "/api/admin/tenants" (and the
// company size, under the price list). Every id and key goes into the path as one encoded
// segment. Reads are kept in the offline copy; writes go at once and are never queued. Failures
// arrive as ApiException; answers of another shape give the defaults.
class ClientRemoteDataSource {
public:
    explicit ClientRemoteDataSource(ApiClient& api) : api_(api) {}

    // The clock of the client: "now" of a business read and of its dormancy.
    Clock& reloj() const;

    // The objects of "data", in the server's order.
    QCoro::Task<std::vector<Client>> list();
    // Name and e-mail trimmed; slug and notes only when something is left after trimming.
    QCoro::Task<NewClient> create(QString contactEmail, QString name, QString notes, QString perfil,
                                  QString slug);
    // PATCH of name, e-mail and notes (trimmed, null when none) and the active flag.
    QCoro::Task<Client> update(Client cliente);
    // POST "/api/admin/tenants/<id>/soporte" with the signed-in token; empty texts for what
    // the answer lacks.
    QCoro::Task<AccesoDeSoporte> entrarEnCliente(QString id);
    QCoro::Task<ContrasenaRestablecida> restablecerContrasena(QString tenantId, QString userId);
    QCoro::Task<std::vector<PropietarioDelCliente>> propietarios(QString tenantId);

    // The operator's switches; their answers are not read.
    QCoro::Task<void> cambiarModoDePago(QString tenantId, QString mode);
    QCoro::Task<void> cambiarPerfil(QString tenantId, QString perfil);
    QCoro::Task<void> cambiarHistoriaClinica(QString tenantId, bool activa);
    QCoro::Task<void> cambiarFacturacion(QString tenantId, bool activa);
    QCoro::Task<void> cambiarTamano(QString tenantId, QString tamano);
    QCoro::Task<void> cambiarPlan(QString tenantId, QString plan);
    QCoro::Task<void> desbloquearCanal(QString tenantId, QString canal, bool unlocked);
    // "until" is the end in UTC, or null for a gift without end.
    QCoro::Task<void> regalarPlazas(QString tenantId, int seats, std::optional<QDateTime> until);

private:
    QCoro::Task<void> poner(QString ruta, Json cuerpo);

    ApiClient& api_;
};
