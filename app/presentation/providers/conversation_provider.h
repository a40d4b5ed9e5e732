#pragma once

#include "domain/entities/bot_stats.h"
#include "presentation/providers/session_notifier.h"

#include <QCoro/QCoroTask>

class ApiClient;
class ConversationRemoteDataSource;

// The inbox of the business; so far the assistant's statistics summary that the dashboard
// shows, with a load state of its own. One per business session.
class ConversationProvider : public SessionNotifier {
    Q_OBJECT
public:
    // The client's session generation drops a summary asked for by an earlier session.
    ConversationProvider(ConversationRemoteDataSource& source, ApiClient& api,
                         QObject* parent = nullptr);

    // The last summary that arrived; zeros before the first.
    const BotStats& stats() const { return stats_; }
    LoadState statsLoadState() const { return statsLoadState_; }

    // Loading while it runs (the summary stays); ready with the new summary, or error alone.
    QCoro::Task<void> loadStats();

private:
    ConversationRemoteDataSource& source_;
    ApiClient& api_;
    BotStats stats_;
    LoadState statsLoadState_ = LoadState::idle;
    quint64 pedidoDeStats_ = 0;
};
