#include "data/datasources/conversation_remote_datasource.h"

#include "core/network/api_client.h"
#include "data/models/bot_stats_model.h"

QCoro::Task<BotStats> ConversationRemoteDataSource::stats() {
    const QString ruta = QStringLiteral("/api/admin/conversations/stats/summary");
    const Json respuesta = co_await api_.get(ruta);
    co_return BotStatsModel::fromJson(objeto(respuesta, "data"));
}
