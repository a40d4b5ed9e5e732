#pragma once

#include "core/utils/json.h"
#include "domain/entities/bot_settings.h"
#include "domain/entities/bot_stats.h"

// The JSON form of the assistant's statistics summary (the answer's "data").
class BotStatsModel {
public:
    BotStatsModel() = delete;

    // Counters are whole numbers: a number truncated, a text holding a whole number parsed,
    // anything else 0 ("85.7" gives 0). Wrong shapes give the empty summary's values.
    static BotStats fromJson(const Json& json);
};

// The JSON form of the assistant's settings (the keys are the field names).
class BotSettingsModel {
public:
    BotSettingsModel() = delete;

    // Given the settings object. Texts: missing or null gives the default, any other value its
    // text form (123 gives "123"). The six behaviour switches only from a JSON boolean;
    // bandejaPorEspera and encuestaEnabled true only for JSON true. Minutes only from a JSON
    // number, truncated ("20" gives the default). updatedAt only from an ISO 8601 text.
    static BotSettings fromJson(const Json& json);

    // The 17 keys in their order, the five free texts trimmed; never updatedAt.
    static Json toBody(const BotSettings& settings);
};
