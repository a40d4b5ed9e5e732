/*
 * Gives automations their stored names, Spanish labels, starting values and edited copies, and
 * picks the name shown for a scheduled message. Both blank and copyWith set the channel list to
 * telegram alone.
 */
#include "domain/entities/automation.h"

QString triggerName(AutomationTrigger trigger) {
    switch (trigger) {
        case AutomationTrigger::signup:
            return QStringLiteral("signup");
        case AutomationTrigger::manual:
            return QStringLiteral("manual");
        // Purchase leaves the switch and shares the final return. With no default case, compilers
        // can warn when a new trigger is not handled.
        case AutomationTrigger::purchase:
            break;
    }
    return QStringLiteral("purchase");
}

QString triggerLabel(AutomationTrigger trigger) {
    switch (trigger) {
        case AutomationTrigger::signup:
            return QStringLiteral("Tras darse de alta");
        case AutomationTrigger::manual:
            return QStringLiteral("Solo manual");
        case AutomationTrigger::purchase:
            break;
    }
    return QStringLiteral("Tras una compra");
}

Automation Automation::blank() {
    return Automation{.channels = {QStringLiteral("telegram")}};
}

// A change left empty keeps the current value. The channels are not carried over: the copy gets
// telegram whatever the source had.
Automation Automation::copyWith(const Cambios& cambios) const {
    Automation copia = *this;
    copia.delayDays = cambios.delayDays.value_or(delayDays);
    copia.isActive = cambios.isActive.value_or(isActive);
    copia.message = cambios.message.value_or(message);
    copia.name = cambios.name.value_or(name);
    copia.sendAtHour = cambios.sendAtHour.value_or(sendAtHour);
    copia.trigger = cambios.trigger.value_or(trigger);
    copia.channels = {QStringLiteral("telegram")};
    return copia;
}

QString Automation::scheduleLabel() const {
    QString dia;
    if (delayDays == 0) {
        dia = QStringLiteral("el mismo día");
    } else if (delayDays == 1) {
        dia = QStringLiteral("al día siguiente");
    } else {
        dia = QStringLiteral("a los %1 días").arg(delayDays);
    }
    // The hour is padded to two digits: a delay of 3 and hour 9 give "a los 3 días, a las 09:00".
    return dia + QStringLiteral(", a las %1:00").arg(sendAtHour, 2, 10, QLatin1Char('0'));
}

QString ScheduledMessage::displayName() const {
    // A blank name counts as none, then the visitor number is tried, then the general word.
    if (contactName && !contactName->trimmed().isEmpty()) {
        return *contactName;
    }
    if (visitorNo) {
        return QStringLiteral("Visitante #%1").arg(*visitorNo);
    }
    return QStringLiteral("Contacto");
}
