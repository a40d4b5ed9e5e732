#pragma once

#include "domain/entities/privacidad.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

class ApiClient;
class Clock;

// The erasure of a person's data under "/api/admin/privacidad". Failures of the server arrive
// as ApiException; an answer whose counts are not numbers as ErrorDeFormato.
class PrivacidadRemoteDataSource {
public:
    PrivacidadRemoteDataSource(ApiClient& api, Clock& reloj) : api_(api), reloj_(reloj) {}

    // What the server holds about the person with this phone or identity number. The answer
    // names the person, so it is never kept for offline reading.
    QCoro::Task<LoQueHay> buscar(QString q);
    // Erases what `q` finds; `confirmacion` is what the user typed to confirm. A blank reason
    // is left out, any other is sent trimmed. Sent at once, never queued.
    QCoro::Task<LoQueHay> borrar(QString confirmacion, QString motivo, QString q);
    // Every erasure done so far, in the server's order.
    QCoro::Task<std::vector<BorradoHecho>> borrados();

private:
    ApiClient& api_;
    Clock& reloj_;
};
