/*
 * Words the average latency: a dash without a positive figure, milliseconds below 1000, seconds
 * from there on.
 */
#include "domain/entities/bot_stats.h"

#include "core/utils/numeros.h"

QString BotStats::avgLatencyLabel() const {
    if (avgLatencyMs <= 0) {
        return QStringLiteral("—");
    }
    if (avgLatencyMs < 1000) {
        return QString::number(avgLatencyMs) + QStringLiteral(" ms");
    }
    return conComa(double(avgLatencyMs) / 1000.0, 1) + QStringLiteral(" s");
}
