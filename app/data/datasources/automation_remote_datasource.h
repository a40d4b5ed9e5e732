#pragma once

#include "core/utils/json.h"
#include "domain/entities/automation.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

class ApiClient;
class CambioSinConexion;

// The REST client of the follow-up rules and their send queue under "/api/admin/automations".
// Rule writes are sent at once or, without the server, queued with patches over the stored
// rule list, which shows them at once; the preview, a cancel and a run of the queue are sent
// directly and fail without the server. Every failure is the client's ApiException; answers
// of an unexpected shape give their defaults, never an error.
class AutomationRemoteDataSource {
public:
    // The stored answer the queued writes patch.
    static constexpr const char* kAutomations = "/api/admin/automations";

    explicit AutomationRemoteDataSource(ApiClient& api) : api_(api) {}

    // In the server's order; answered from the offline copy while the server is away.
    QCoro::Task<std::vector<Automation>> list();
    // In the server's order; a message without its time is dated at the client's "now".
    QCoro::Task<std::vector<ScheduledMessage>> queue();

    // The rule as stored: the server's answer, or, when queued, the rule under its new id, kept
    // first in the stored list and sent later with that id as "_id".
    QCoro::Task<Automation> create(Automation rule);
    // `rule` carries an id. Queued, it answers the stored rule with the body's fields over it,
    // and the queued body carries the stored "updatedAt" as "_base".
    QCoro::Task<Automation> update(Automation rule);
    QCoro::Task<void> borrar(QString id);

    // When a message would go out if its trigger happened now; none when the answer has no
    // readable "sendAt".
    QCoro::Task<std::optional<QDateTime>> preview(qint64 delayDays, qint64 sendAtHour);
    // Cancels one queued message.
    QCoro::Task<void> cancel(QString id);
    // Sends what is due; the number of messages sent, 0 when the answer does not say.
    QCoro::Task<qint64> runNow();

private:
    // The stored rule with that id, or an empty object.
    QCoro::Task<Json> enLaCopia(QString id);
    // Sends or queues a create or update and reads the rule it answers.
    QCoro::Task<Automation> guardarRegla(CambioSinConexion cambio, QString metodo, QString ruta,
                                         Json cuerpo);

    ApiClient& api_;
};
