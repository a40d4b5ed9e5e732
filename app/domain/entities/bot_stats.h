#pragma once

#include "domain/entities/conversation.h"

#include <QString>

#include <optional>
#include <vector>

struct ChannelCount {
    // A channel name as the server sends it.
    QString channel{};
    qint64 count = 0;
    bool operator==(const ChannelCount&) const = default;
};

struct ResolverCount {
    // "faq", "claude", "local", "fallback" or any other name the server sends.
    QString resolvedBy{};
    qint64 count = 0;

    MessageResolver resolver() const { return resolverDe(resolvedBy); }
    bool operator==(const ResolverCount&) const = default;
};

// The summary of the assistant's work that the dashboard shows. The defaults are the empty
// summary shown before the first load.
struct BotStats {
    // Mean score of the satisfaction survey (1 to 5).
    std::optional<double> satisfaccionMedia{};
    qint64 satisfaccionRespuestas = 0;
    qint64 satisfaccionEnviadas = 0;
    qint64 conversations = 0;
    qint64 messages = 0;
    qint64 resolvedByBot = 0;
    qint64 fallbacks = 0;
    // Whole per cent.
    qint64 resolutionRate = 0;
    qint64 avgLatencyMs = 0;
    std::vector<ChannelCount> byChannel{};
    std::vector<ResolverCount> byResolver{};

    // "—", "999 ms", "1,5 s" (the decimal comma of every figure).
    QString avgLatencyLabel() const;

    bool operator==(const BotStats&) const = default;
};
