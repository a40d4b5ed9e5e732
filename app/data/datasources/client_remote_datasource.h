#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class ApiClient;

// A read-only support visit of a client business: its name and the token to send instead of
// the own one.
struct AccesoDeSoporte {
    QString tenantName;
    QString token;
};

// The superadministrator's calls on client businesses. Failures arrive as ApiException.
class ClientRemoteDataSource {
public:
    explicit ClientRemoteDataSource(ApiClient& api) : api_(api) {}

    // POST "/api/admin/tenants/<id>/soporte" with the signed-in token; empty texts for what
    // the answer lacks.
    QCoro::Task<AccesoDeSoporte> entrarEnCliente(QString id);

private:
    ApiClient& api_;
};
