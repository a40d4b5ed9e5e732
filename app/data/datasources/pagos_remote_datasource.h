#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

class ApiClient;

// The service-payment reads of the navigation frame. Failures arrive as ApiException; an
// answer of another shape as ErrorDeForma.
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

// An answer whose shape is not the expected one.
class ErrorDeForma : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
