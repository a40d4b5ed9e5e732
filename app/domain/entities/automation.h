#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// What starts a follow-up rule; on the wire each value is its name.
enum class AutomationTrigger { purchase, signup, manual };

// "purchase", "signup", "manual".
QString triggerName(AutomationTrigger trigger);
// "Tras una compra", "Tras darse de alta", "Solo manual".
QString triggerLabel(AutomationTrigger trigger);

// A follow-up rule of the business: `delayDays` after its trigger, at `sendAtHour`, the
// assistant writes `message` to the customer by itself.
struct Automation {
    // None before the rule exists on the server.
    std::optional<QString> id{};
    QString name{};
    std::optional<QString> description{};
    AutomationTrigger trigger = AutomationTrigger::purchase;
    qint64 delayDays = 10;
    // Hour of the day, 0 to 23 when the server keeps to it.
    qint64 sendAtHour = 10;
    QString message{};
    QStringList channels{};
    bool isActive = true;
    // Local time.
    std::optional<QDateTime> createdAt{};

    // The rule a new one starts from: ten days after a purchase at 10:00, on Telegram, active.
    static Automation blank();

    // The six values the rule form edits; those left empty keep the receiver's.
    struct Cambios {
        std::optional<qint64> delayDays{};
        std::optional<bool> isActive{};
        std::optional<QString> message{};
        std::optional<QString> name{};
        std::optional<qint64> sendAtHour{};
        std::optional<AutomationTrigger> trigger{};
    };
    // The rule as the panel saves it: id, description and creation time kept, and always for
    // Telegram alone, the one channel on which the assistant may write first.
    Automation copyWith(const Cambios& cambios) const;

    // "el mismo día, a las 00:00", "al día siguiente, a las 08:00", "a los 10 días, a las 09:00".
    QString scheduleLabel() const;

    // Trigger, description, channels and creation time take no part.
    bool operator==(const Automation& otra) const {
        return id == otra.id && name == otra.name && delayDays == otra.delayDays &&
               sendAtHour == otra.sendAtHour && message == otra.message &&
               isActive == otra.isActive;
    }
};

enum class ScheduledStatus { pending, sent, failed, cancelled };

// One message of a rule's send queue.
struct ScheduledMessage {
    QString id{};
    QString channel{};
    std::optional<QString> contactName{};
    std::optional<qint64> visitorNo{};
    QString message{};
    // Local time.
    QDateTime sendAt{};
    ScheduledStatus status = ScheduledStatus::pending;
    std::optional<QDateTime> sentAt{};
    std::optional<QString> error{};
    std::optional<QString> reference{};

    // The contact's name as stored when it is not blank, else "Visitante #" and the visitor's
    // number, else "Contacto".
    QString displayName() const;

    bool operator==(const ScheduledMessage& otro) const {
        return id == otro.id && status == otro.status && sendAt == otro.sendAt;
    }
};
