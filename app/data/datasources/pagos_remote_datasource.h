#pragma once

#include "core/errors/error_de_formato.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

class ApiClient;

// The service-payment reads of the navigation frame. Failures arrive as ApiException; an
// answer of another shape as ErrorDeFormato.
class PagosRemoteDataSource {
public:
    explicit PagosRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/pagos/avisos": "pendientes" under "data", the receipts waiting for review.
    QCoro::Task<qint64> avisos();
    // GET "/api/pagos/mi-vigencia": the map under "data" ("recordatorio", "dias", "prueba",
    // "vence").
    QCoro::Task<Json> vigencia();

private:
    ApiClient& api_;
};
