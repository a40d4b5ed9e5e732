#pragma once

#include "core/utils/json.h"
#include "domain/entities/bot_stats.h"

// The JSON form of the assistant's statistics summary (the answer's "data").
class BotStatsModel {
public:
    BotStatsModel() = delete;

    // Counters are whole numbers: a number truncated, a text holding a whole number parsed,
    // anything else 0 ("85.7" gives 0). Wrong shapes give the empty summary's values.
    static BotStats fromJson(const Json& json);
};
