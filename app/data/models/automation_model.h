#pragma once

#include "core/utils/json.h"
#include "domain/entities/automation.h"

#include <QDateTime>

// The JSON forms of a follow-up rule. Reading never fails: a missing or mistyped value takes
// its default, and whole numbers go through enteroLeido (a text "15" is 15, 2.9 is 2).
class AutomationModel {
public:
    AutomationModel() = delete;

    static Automation fromJson(const Json& json);
    // The body of a create and an update: name, description (null when none), triggerEvent,
    // delayDays, sendAtHour, message, channels and isActive, in that order, the texts trimmed.
    static Json toBody(const Automation& rule);
};

// The JSON form of a queued message, read as leniently.
class ScheduledMessageModel {
public:
    ScheduledMessageModel() = delete;

    // A missing or unreadable "sendAt" is `ahora` (local time).
    static ScheduledMessage fromJson(const Json& json, const QDateTime& ahora);
};
