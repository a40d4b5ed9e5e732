/*
 * Translates follow-up rules and their queued messages from JSON, and rules back into a request
 * body. Readers map unknown enum texts to a fixed fallback and replace unusable numbers or dates
 * with a default or with no value. Queued messages are only read here, and they need the current
 * time from the caller for one of those defaults.
 */
#include "data/models/automation_model.h"

#include "core/utils/lectores.h"

namespace {

// The match is exact and case-sensitive. Any other text, such as "Signup", and any value that is
// not a text end at purchase, so a new trigger needs its own branch here or it is read as a
// purchase.
AutomationTrigger disparadorLeido(const Json& valor) {
    const QString texto = valor.is_string() ? textoDeValor(valor) : QString();
    if (texto == u"signup") {
        return AutomationTrigger::signup;
    }
    if (texto == u"manual") {
        return AutomationTrigger::manual;
    }
    return AutomationTrigger::purchase;
}

// Works like disparadorLeido with pending as the fallback: an unknown state is shown as still
// waiting, not as sent or failed.
ScheduledStatus estadoDeEnvioLeido(const Json& valor) {
    const QString texto = valor.is_string() ? textoDeValor(valor) : QString();
    if (texto == u"sent") {
        return ScheduledStatus::sent;
    }
    if (texto == u"failed") {
        return ScheduledStatus::failed;
    }
    if (texto == u"cancelled") {
        return ScheduledStatus::cancelled;
    }
    return ScheduledStatus::pending;
}

// Every element as text, a null one as "null".
QStringList canalesLeidos(const Json& valor) {
    QStringList canales;
    // A single text in place of a list is not taken as one channel; it gives an empty list.
    if (valor.is_array()) {
        for (const Json& item : valor) {
            canales.append(item.is_null() ? QStringLiteral("null") : textoDeValor(item));
        }
    }
    return canales;
}

// Only an absent text becomes null. One made of blanks is trimmed to "" and sent as an empty text.
Json textoRecortadoONulo(const std::optional<QString>& texto) {
    return texto ? Json(utf8(texto->trimmed())) : Json(nullptr);
}

}  // namespace

Automation AutomationModel::fromJson(const Json& json) {
    Automation regla;
    regla.id = comoTextoOpcional(json, "id");
    regla.name = comoTexto(json, "name");
    regla.description = comoTextoOpcional(json, "description");
    regla.trigger = disparadorLeido(miembro(json, "triggerEvent"));
    // The default of 10 steps in only when no whole number can be read, so a delay of 0 days is
    // kept as 0. The same holds for the hour below, where 0 stays 0.
    regla.delayDays = enteroLeido(miembro(json, "delayDays")).value_or(10);
    regla.sendAtHour = enteroLeido(miembro(json, "sendAtHour")).value_or(10);
    regla.message = comoTexto(json, "message");
    regla.channels = canalesLeidos(miembro(json, "channels"));
    regla.isActive = booleano(json, "isActive", true);
    regla.createdAt = fechaLeida(miembro(json, "createdAt"));
    return regla;
}

// The rule's id and createdAt are left out, so for an update the caller has to identify the rule
// outside this body.
Json AutomationModel::toBody(const Automation& rule) {
    return Json{{"name", utf8(rule.name.trimmed())},
                {"description", textoRecortadoONulo(rule.description)},
                {"triggerEvent", utf8(triggerName(rule.trigger))},
                {"delayDays", rule.delayDays},
                {"sendAtHour", rule.sendAtHour},
                {"message", utf8(rule.message.trimmed())},
                {"channels", listaDeTextos(rule.channels)},
                {"isActive", rule.isActive}};
}

ScheduledMessage ScheduledMessageModel::fromJson(const Json& json, const QDateTime& ahora) {
    ScheduledMessage mensaje;
    mensaje.id = comoTexto(json, "id");
    mensaje.channel = comoTexto(json, "channel");
    mensaje.contactName = comoTextoOpcional(json, "contactName");
    // No default is applied here: an unreadable number leaves the visitor without one, which stays
    // distinct from visitor 0.
    mensaje.visitorNo = enteroLeido(miembro(json, "visitorNo"));
    mensaje.message = comoTexto(json, "message");
    // sendAt must hold a date, so the caller's `ahora` fills the gap; sentAt below stays empty
    // instead, because a made-up date would say that the message had gone out.
    mensaje.sendAt = fechaLeida(miembro(json, "sendAt")).value_or(ahora.toLocalTime());
    mensaje.status = estadoDeEnvioLeido(miembro(json, "status"));
    mensaje.sentAt = fechaLeida(miembro(json, "sentAt"));
    mensaje.error = comoTextoOpcional(json, "error");
    mensaje.reference = comoTextoOpcional(json, "reference");
    return mensaje;
}
