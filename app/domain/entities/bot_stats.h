#pragma once

#include <QString>

#include <optional>
#include <vector>

// Which layer of the assistant resolved a message.
enum class MessageResolver { faq, claude, local, fallback, unknown };

// "faq", "claude", "local", "fallback" exactly; any other text is unknown.
MessageResolver resolverDe(const QString& resolvedBy);

struct ChannelCount {
    QString channel;
    qint64 count = 0;
};

struct ResolverCount {
    QString resolvedBy;
    qint64 count = 0;

    MessageResolver resolver() const { return resolverDe(resolvedBy); }
};

// The assistant's statistics summary of the period. The default is the summary before the
// first answer: every count 0, no lists, no average.
struct BotStats {
    qint64 conversations = 0;
    qint64 messages = 0;
    qint64 resolvedByBot = 0;
    qint64 fallbacks = 0;
    qint64 resolutionRate = 0;
    qint64 avgLatencyMs = 0;
    std::optional<double> satisfaccionMedia;
    qint64 satisfaccionRespuestas = 0;
    qint64 satisfaccionEnviadas = 0;
    std::vector<ChannelCount> byChannel;
    std::vector<ResolverCount> byResolver;

    // "—" below 1 ms, "999 ms" up to 999, else the seconds with one decimal point: "1.5 s".
    QString avgLatencyLabel() const;
};
