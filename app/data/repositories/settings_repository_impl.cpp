/*
 * Sends the settings as the body BotSettingsModel builds, returning the source's result.
 */
#include "data/repositories/settings_repository_impl.h"

#include "data/models/bot_settings_model.h"

QCoro::Task<BotSettings> SettingsRepositoryImpl::updateSettings(BotSettings settings) {
    return source_.update(BotSettingsModel::toBody(settings));
}
