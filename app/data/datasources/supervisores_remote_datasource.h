#pragma once

#include "domain/entities/red_de_supervisores.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class ApiClient;

// What a supervisor answers to a hand-over: the receiver accepts or refuses it, the giver takes
// it back.
enum class AccionDeCesion { aceptar, rechazar, retirar };

// The signed-in supervisor's own reads and writes under "/api/supervisor". Reads are kept in the
// offline copy; writes go straight to the server and are never queued. Failures arrive as
// ApiException. Cheap: made by each screen that needs one.
class SupervisorRemoteDataSource {
public:
    explicit SupervisorRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/supervisor/resumen".
    QCoro::Task<ResumenDelSupervisor> resumen();
    // GET "/api/supervisor/cesiones".
    QCoro::Task<std::vector<Cesion>> cesiones();
    // POST "/api/supervisor/cesiones" {"tenantId", "correo"}.
    QCoro::Task<void> ceder(QString tenantId, QString correo);
    // POST "/api/supervisor/cesiones/{id}/<acción>" without a body.
    QCoro::Task<void> resolverCesion(QString id, AccionDeCesion accion);
    // GET "/api/supervisor/comisiones": the closed months' lines.
    QCoro::Task<std::vector<LineaDeComision>> comisiones();
    // POST "/api/supervisor/simular" {"directas": [cents], "equipo": [{"nombre", "montos"}]}.
    QCoro::Task<Simulacion> simular(std::vector<qint64> directas,
                                    std::vector<InvitadoSimulado> equipo);

private:
    ApiClient& api_;
};

// The platform operator's supervisor accounts and their commissions, under
// "/api/admin/supervisores". As above: reads kept, writes never queued.
class SupervisoresAdminRemoteDataSource {
public:
    explicit SupervisoresAdminRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/admin/supervisores", in the server's order.
    QCoro::Task<std::vector<Supervisor>> listar();
    // POST {"nombre", "email", "telefono", "patrocinadorId"}: the temporary password at the
    // answer's top level ("" without one).
    QCoro::Task<QString> crear(QString nombre, QString email, std::optional<QString> telefono,
                               std::optional<QString> patrocinadorId);
    // PUT ".../{id}" {"nombre", "telefono", "patrocinadorId", "activo"}; the e-mail never goes.
    QCoro::Task<void> actualizar(Supervisor supervisor, QString nombre,
                                 std::optional<QString> telefono,
                                 std::optional<QString> patrocinadorId, bool activo);
    // POST ".../{id}/contrasena": the new temporary password inside "data" ("" without one).
    QCoro::Task<QString> nuevaContrasena(QString id);
    // PUT ".../empresas/{tenantId}" {"supervisorId"}: none leaves the business without one.
    QCoro::Task<void> asignarEmpresa(QString tenantId, std::optional<QString> supervisorId);
    // GET ".../comisiones?periodo=YYYY-MM".
    QCoro::Task<MesDeComisiones> comisiones(QString periodo);
    // POST ".../comisiones/{id}/pagar" {"referencia"}.
    QCoro::Task<void> pagarComision(QString id, std::optional<QString> referencia);
    // POST ".../cierres" {"periodo"}.
    QCoro::Task<void> cerrarMes(QString periodo);

private:
    ApiClient& api_;
};
