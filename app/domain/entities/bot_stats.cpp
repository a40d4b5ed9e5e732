#include "domain/entities/bot_stats.h"

MessageResolver resolverDe(const QString& resolvedBy) {
    if (resolvedBy == QLatin1String("faq")) {
        return MessageResolver::faq;
    }
    if (resolvedBy == QLatin1String("claude")) {
        return MessageResolver::claude;
    }
    if (resolvedBy == QLatin1String("local")) {
        return MessageResolver::local;
    }
    if (resolvedBy == QLatin1String("fallback")) {
        return MessageResolver::fallback;
    }
    return MessageResolver::unknown;
}

QString BotStats::avgLatencyLabel() const {
    if (avgLatencyMs < 1) {
        return QStringLiteral("—");
    }
    if (avgLatencyMs < 1000) {
        return QString::number(avgLatencyMs) + QStringLiteral(" ms");
    }
    return QString::number(double(avgLatencyMs) / 1000.0, 'f', 1) + QStringLiteral(" s");
}
