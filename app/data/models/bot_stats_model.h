#pragma once

#include "core/utils/json.h"
#include "domain/entities/bot_stats.h"

// The JSON form of the statistics summary.
class BotStatsModel {
public:
    BotStatsModel() = delete;

    // Every count from a number or a numeric text, else 0; list entries that are not objects
    // are skipped; no average unless "satisfaccion"."media" is a number.
    static BotStats fromJson(const Json& json);

    // A whole count from a number (truncated) or a numeric text; 0 otherwise.
    static qint64 cuenta(const Json& obj, std::string_view key);
};
