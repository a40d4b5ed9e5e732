#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

class ApiClient;

// The readers of these records take a text field's value in its text form (an id 7 is "7"),
// a whole-number field's JSON number truncated toward zero (anything else is its default), and
// a boolean only for the JSON value that changes its default.

// One scheduled status: a photo or video published as a story once, every day or on chosen
// weekdays at a fixed time.
struct StatusPost {
    QString id{};
    QString title{};
    std::optional<QString> caption{};
    // A path on the server.
    QString url{};
    bool isVideo = false;
    // Channel keys ("whatsapp", "instagram", "facebook", "tiktok", or others as they come).
    QStringList targets{};
    // "once", "daily" or "weekly".
    QString frequency = QStringLiteral("once");
    qint64 hour = 9;
    qint64 minute = 0;
    std::optional<qint64> weekday{};
    // 1 Monday to 7 Sunday.
    std::vector<qint64> weekdays{};
    bool isActive = true;
    // The server's own description of when it is published.
    QString schedule{};
    // In local time.
    std::optional<QDateTime> lastRunAt{};

    // Throws ErrorDeFormato when "weekdays" is neither a list nor null.
    static StatusPost fromJson(const Json& json);
    // `weekdays` when there are any, else `weekday` alone, else Monday.
    std::vector<qint64> effectiveWeekdays() const;
    bool operator==(const StatusPost&) const = default;
};

// A WhatsApp status that fell due: WhatsApp takes no statuses through its interface, so the
// user publishes it by hand and then marks the reminder as done.
struct StatusReminder {
    QString id{};
    QString postId{};
    QString title{};
    // In local time.
    QDateTime dueAt{};
    // A path on the server.
    QString url{};

    // A missing or unreadable "dueAt" is `ahora`.
    static StatusReminder fromJson(const Json& json, const QDateTime& ahora);
    bool operator==(const StatusReminder&) const = default;
};

// What the status page shows. The empty board has no posts, reminders or targets.
struct StatusBoard {
    static constexpr qint64 kMaxBytes = 32 * 1024 * 1024;

    // In the server's order.
    std::vector<StatusPost> posts{};
    // Due WhatsApp statuses not yet marked as published.
    std::vector<StatusReminder> pending{};
    // Where statuses can be published, as channel keys.
    QStringList targets{};
    // The largest photo or video accepted.
    qint64 maxBytes = kMaxBytes;

    // The answer of GET "/api/admin/status": the objects of "data", the objects of
    // "meta"."pending", the texts of "meta"."targets" ("whatsapp", "instagram", "facebook"
    // without that list) and "meta"."maxBytes" when it is a number. Throws what
    // StatusPost::fromJson throws.
    static StatusBoard fromJson(const Json& respuesta, const QDateTime& ahora);
    bool operator==(const StatusBoard&) const = default;
};

// What a new status is uploaded with.
struct StatusUpload {
    QByteArray bytes{};
    QString caption{};
    // "image/jpeg", "image/png", "image/webp" or "video/mp4".
    QString mediaType{};
    QString frequency{};
    qint64 hour = 9;
    qint64 minute = 0;
    // In the order they were chosen.
    QStringList targets{};
    QString title{};
    std::optional<qint64> weekday{};
    std::optional<std::vector<qint64>> weekdays{};
};

// The scheduled statuses under "/api/admin/status". The board is read through the client's
// cached read, so it comes from the offline copy while the server is away. A new status is
// uploaded at once and never queued; the other writes are sent or queued with patches over the
// stored board, so they show in it at once. Ids go into paths as one encoded segment. Failures
// arrive as ApiException.
class StatusRemoteDataSource {
public:
    // The path of the board, and the key of its stored copy.
    static constexpr const char* kStatus = "/api/admin/status";

    explicit StatusRemoteDataSource(ApiClient& api) : api_(api) {}

    // A reminder with no due time is due at the client's current instant.
    QCoro::Task<StatusBoard> load();
    // POST with the media as the whole body and the settings form-encoded in the query: title
    // and caption trimmed, an empty caption and empty weekdays left out.
    QCoro::Task<void> create(StatusUpload nuevo);
    // PUT of the post's settings; the caption goes untrimmed.
    QCoro::Task<void> update(StatusPost post);
    QCoro::Task<void> remove(QString id);
    // The reminder leaves the stored board at once when the write is queued.
    QCoro::Task<void> markDone(QString reminderId);

private:
    ApiClient& api_;
};
