#pragma once

#include "domain/entities/bot_stats.h"

#include <QCoro/QCoroTask>

class ApiClient;

// The REST client of the inbox. Failures arrive as ApiException.
class ConversationRemoteDataSource {
public:
    explicit ConversationRemoteDataSource(ApiClient& api) : api_(api) {}

    // GET "/api/admin/conversations/stats/summary", read under "data".
    QCoro::Task<BotStats> stats();

private:
    ApiClient& api_;
};
