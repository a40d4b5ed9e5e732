#pragma once

#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>

class ApiClient;

// The REST client of the practice's agenda. Failures arrive as ApiException.
class AgendaRemoteDataSource {
public:
    explicit AgendaRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/admin/agenda": the professionals with their working hours, the venues and the
    // reminder hours of "data".
    QCoro::Task<Agenda> agenda();

private:
    ApiClient& api_;
};
