#include "domain/entities/bot_stats.h"

QString BotStats::avgLatencyLabel() const {
    if (avgLatencyMs <= 0) {
        return QStringLiteral("—");
    }
    if (avgLatencyMs < 1000) {
        return QString::number(avgLatencyMs) + QStringLiteral(" ms");
    }
    return QString::number(double(avgLatencyMs) / 1000.0, 'f', 1) + QStringLiteral(" s");
}
