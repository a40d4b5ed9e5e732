/*
 * Reads conversations and their chat messages from JSON. An inbox entry and a full detail both
 * start from comun, then each adds the fields that only its answer carries; the detail also reads
 * its messages one by one through ChatMessageModel. Times that must have a value fall back to the
 * clock, while the optional ones stay empty.
 */
#include "data/models/conversation_model.h"

#include "core/utils/lectores.h"

namespace {

// An unknown or mistyped status counts as bot, so a new server state is shown as handled by the
// assistant until it gets a branch here.
ConversationStatus estadoDe(const Json& valor) {
    const QString texto = valor.is_string() ? textoDeValor(valor) : QString();
    if (texto == u"esperando") {
        return ConversationStatus::esperando;
    }
    if (texto == u"human") {
        return ConversationStatus::human;
    }
    if (texto == u"closed") {
        return ConversationStatus::closed;
    }
    return ConversationStatus::bot;
}

// The fallback reads the clock on each call, so the same JSON without a date gives a different
// time on every read.
QDateTime fechaOAhora(const Json& json, std::string_view clave) {
    return fechaLeida(miembro(json, clave)).value_or(QDateTime::currentDateTime());
}

// The fields a list entry and a detail share.
Conversation comun(const Json& json) {
    Conversation c;
    c.id = comoTexto(json, "id");
    c.visitorNo = enteroLeido(miembro(json, "visitorNo"));
    // The field's own initial value is passed as the default, so a missing channel leaves the
    // entity's default in place.
    c.channel = comoTexto(json, "channel", c.channel);
    c.externalId = comoTexto(json, "externalId");
    c.contactName = comoTextoOpcional(json, "contactName");
    c.status = estadoDe(miembro(json, "status"));
    c.waitingSince = fechaLeida(miembro(json, "waitingSince"));
    c.assignedTo = comoTextoOpcional(json, "assignedTo");
    c.assignedToName = comoTextoOpcional(json, "assignedToName");
    return c;
}

}  // namespace

Conversation ConversationModel::fromJson(const Json& json) {
    Conversation c = comun(json);
    c.lastMessage = comoTextoOpcional(json, "lastMessage");
    c.messageCount = numeroTruncado(miembro(json, "messageCount"));
    c.lastMessageAt = fechaOAhora(json, "lastMessageAt");
    c.noVisto = booleano(json, "noVisto", false);
    return c;
}

Conversation ConversationModel::detailFromJson(const Json& json) {
    Conversation c = comun(json);
    // A detail fills lastMessageAt from "createdAt", whereas an inbox entry fills it from
    // "lastMessageAt". The two can differ for the same conversation, so a detail's time should not
    // be used to order the inbox.
    c.lastMessageAt = fechaOAhora(json, "createdAt");
    const Json& ventana = miembro(json, "ventanaAbierta");
    // Absent or null leaves the field as the entity initialises it, which keeps "not told" apart
    // from a real answer. Any other value that is not JSON true, such as 1 or "true", is stored as
    // false.
    if (!ventana.is_null()) {
        c.ventanaAbierta = ventana.is_boolean() && ventana.get<bool>();
    }
    c.personaHasta = fechaLeida(miembro(json, "personaHasta"));
    c.resumenEspera = comoTextoOpcional(json, "resumenEspera");
    // Messages keep the order of the answer; nothing is sorted here, and entries that are not
    // objects are skipped.
    for (const Json& mensaje : lista(json, "messages")) {
        if (mensaje.is_object()) {
            c.messages.push_back(ChatMessageModel::fromJson(mensaje));
        }
    }
    return c;
}

ChatMessage ChatMessageModel::fromJson(const Json& json) {
    ChatMessage m;
    m.id = comoTexto(json, "id");
    m.pendiente = booleano(json, "pendiente", false);
    m.escritoAt = fechaLeida(miembro(json, "escritoAt"));
    const Json& archivo = miembro(json, "archivo");
    // ArchivoDeChat::fromJson is called only with an object; otherwise the message keeps its
    // default of no file read.
    if (archivo.is_object()) {
        m.archivo = ArchivoDeChat::fromJson(archivo);
    }
    m.role = comoTexto(json, "role", m.role);
    m.content = comoTexto(json, "content");
    m.createdAt = fechaOAhora(json, "createdAt");
    m.resolvedBy = resolverDe(comoTexto(json, "resolvedBy"));
    m.confidence = realLeido(miembro(json, "confidence"));
    // Without a readable number the latency stays empty rather than 0, so an unmeasured reply is
    // not taken for an instant one.
    m.latencyMs = enteroLeido(miembro(json, "latencyMs"));
    m.entregaError = comoTextoOpcional(json, "entregaError");
    return m;
}
