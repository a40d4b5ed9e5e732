#pragma once

#include "core/errors/error_de_formato.h"
#include "core/utils/json.h"
#include "domain/entities/pagos.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <stdexcept>
#include <vector>

class ApiClient;

// The businesses' monthly payments under "/api/pagos", and the service-payment reads of the
// navigation frame. Reads are kept in the offline copy (but for the frame's two); writes go
// straight to the server and are never queued. Ids go into the path as one segment each.
// Failures arrive as ApiException; an answer of another shape as ErrorDeFormato.
class PagosRemoteDataSource {
public:
    explicit PagosRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/pagos/avisos": "pendientes" under "data", the receipts waiting for review.
    QCoro::Task<qint64> avisos();
    // GET "/api/pagos/mi-vigencia": the map under "data" ("recordatorio", "dias", "prueba",
    // "vence").
    QCoro::Task<Json> vigencia();

    // GET "/api/pagos?pagina=&estado=": one page of the history (the first is 0).
    QCoro::Task<PaginaDePagos> historial(int pagina, QString estado);
    // GET "/api/pagos/empresas?q=": "q" goes even when empty.
    QCoro::Task<EmpresasParaPago> empresas(QString q);
    // GET ".../empresas/{tenantId}/plan": the monthly fee in cents.
    QCoro::Task<qint64> mensualidad(QString tenantId);
    // POST "/api/pagos" {"tenantId", "periodo", "totalCents", "metodo", "referencia"}: the new
    // draft's id.
    QCoro::Task<QString> crear(QString tenantId, QString periodo, qint64 totalCents, QString metodo,
                               QString referencia);
    // POST ".../{id}/fotos" with the raw bytes.
    QCoro::Task<void> foto(QString id, QByteArray bytes);
    // GET ".../{id}/fotos", then each photo's bytes one after the other, in the list's order.
    QCoro::Task<std::vector<QByteArray>> fotos(QString id);
    // POST ".../{id}/enviar" and ".../{id}/aprobar" without a body.
    QCoro::Task<void> enviar(QString id);
    QCoro::Task<void> aprobar(QString id);
    // POST ".../{id}/rechazar" and ".../{id}/anular" {"motivo"}.
    QCoro::Task<void> rechazar(QString id, QString motivo);
    QCoro::Task<void> anular(QString id, QString motivo);
    // POST "/api/pagos/pruebas/gratis" {"tenantId", "dias", "motivo"}.
    QCoro::Task<void> prueba(QString tenantId, int dias, QString motivo);

private:
    ApiClient& api_;
};
