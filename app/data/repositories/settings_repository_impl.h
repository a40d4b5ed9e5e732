#pragma once

#include "data/datasources/conversation_remote_datasource.h"
#include "domain/entities/bot_settings.h"

#include <QCoro/QCoroTask>

// The assistant-settings holder's view of the data source.
class SettingsRepositoryImpl {
public:
    explicit SettingsRepositoryImpl(SettingsRemoteDataSource& source) : source_(source) {}

    QCoro::Task<BotSettings> fetchSettings() { return source_.get(); }
    // Sends all 17 fields of `settings`; gives what the write results in.
    QCoro::Task<BotSettings> updateSettings(BotSettings settings);

private:
    SettingsRemoteDataSource& source_;
};
