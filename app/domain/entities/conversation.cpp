/*
 * Gives the chat screens their texts and rules: filter names, visitor names, waiting times and
 * whether a chat can still be answered. The filter functions map one enum to the server's view key
 * and to the label people read. The rules about the reply window combine the channel with the
 * stored window state, and those with a deadline take the current time from the caller. The
 * fromJson readers fill plain records, keeping declared defaults for missing texts.
 */
#include "domain/entities/conversation.h"

#include "core/utils/lectores.h"

// The filter for all conversations has no view key, so it gives nothing, while etiquetaDe has a
// label for it too.
std::optional<QString> vistaDe(ConversationFilter filtro) {
    switch (filtro) {
        case ConversationFilter::all:
            return std::nullopt;
        case ConversationFilter::pending:
            return QStringLiteral("pendientes");
        case ConversationFilter::mine:
            return QStringLiteral("mias");
        case ConversationFilter::unassigned:
            return QStringLiteral("sin_asignar");
        case ConversationFilter::closed:
            return QStringLiteral("cerradas");
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new filter is not handled; etiquetaDe is built the same way.
    return std::nullopt;
}

// The match is exact, and any other text, the empty one included, becomes `unknown` instead of
// failing.
MessageResolver resolverDe(const QString& resolvedBy) {
    if (resolvedBy == u"faq") {
        return MessageResolver::faq;
    }
    if (resolvedBy == u"claude") {
        return MessageResolver::claude;
    }
    if (resolvedBy == u"local") {
        return MessageResolver::local;
    }
    if (resolvedBy == u"fallback") {
        return MessageResolver::fallback;
    }
    return MessageResolver::unknown;
}

QString etiquetaDe(ConversationFilter filtro) {
    switch (filtro) {
        case ConversationFilter::all:
            return QStringLiteral("Todas");
        case ConversationFilter::pending:
            return QStringLiteral("Pendientes");
        case ConversationFilter::mine:
            return QStringLiteral("Mías");
        case ConversationFilter::unassigned:
            return QStringLiteral("Sin asignar");
        case ConversationFilter::closed:
            return QStringLiteral("Cerradas");
    }
    return {};
}

ArchivoDeChat ArchivoDeChat::fromJson(const Json& json) {
    ArchivoDeChat archivo;
    archivo.id = comoTexto(json, "id", archivo.id);
    archivo.tipo = comoTexto(json, "tipo", archivo.tipo);
    archivo.mime = comoTexto(json, "mime", archivo.mime);
    archivo.nombre = comoTexto(json, "nombre", archivo.nombre);
    archivo.tamano = numeroTruncado(miembro(json, "tamano"));
    archivo.disponible = booleano(json, "disponible", false);
    archivo.enLinea = booleano(json, "enLinea", false);
    archivo.url = comoTextoOpcional(json, "url");
    archivo.problema = comoTextoOpcional(json, "problema");
    archivo.caducaAt = fechaLeida(miembro(json, "caducaAt"));
    archivo.borradoAt = fechaLeida(miembro(json, "borradoAt"));
    return archivo;
}

// Tries the contact's name, then the visitor number, then the external id. Trimming only tests for
// a blank name; the name itself is returned as stored.
QString Conversation::displayName() const {
    if (contactName && !contactName->trimmed().isEmpty()) {
        return *contactName;
    }
    if (visitorNo) {
        return QStringLiteral("Visitante #") + QString::number(*visitorNo);
    }
    // Up to 14 characters the id is shown whole, such as the 12 digits of "593991234567". A longer
    // one, say of 20 characters, is cut to its last six after the word "Visitante".
    if (externalId.size() <= 14) {
        return externalId;
    }
    return QStringLiteral("Visitante ") + externalId.right(6);
}

std::optional<QString> Conversation::visitorLabel() const {
    if (!visitorNo) {
        return std::nullopt;
    }
    return QStringLiteral("#") + QString::number(*visitorNo);
}

bool Conversation::whatsappSinVentana() const {
    return channel == u"whatsapp" && ventanaAbierta == false;
}

namespace {

bool deMeta(const QString& channel) {
    return channel == u"facebook" || channel == u"instagram";
}

}  // namespace

// The deadline must lie after `ahora`; at the exact moment it ends, or without one, this is false.
bool Conversation::soloContestaUnaPersona(const QDateTime& ahora) const {
    return deMeta(channel) && ventanaAbierta == false && personaHasta && *personaHasta > ahora;
}

// The complement of soloContestaUnaPersona for Facebook and Instagram chats with a closed window:
// given the same `ahora`, exactly one of the two is true. Other channels give false in both.
bool Conversation::metaSinPlazo(const QDateTime& ahora) const {
    return deMeta(channel) && ventanaAbierta == false && !soloContestaUnaPersona(ahora);
}

EnEspera EnEspera::fromJson(const Json& json) {
    EnEspera entrada;
    entrada.id = comoTexto(json, "id", entrada.id);
    entrada.contacto = comoTexto(json, "contacto", entrada.contacto);
    entrada.canal = comoTexto(json, "canal", entrada.canal);
    return entrada;
}

ConversacionesPorRed ConversacionesPorRed::fromJson(const Json& json) {
    ConversacionesPorRed red;
    red.channel = comoTexto(json, "channel");
    red.sinVer = numeroTruncado(miembro(json, "sinVer"));
    return red;
}

// The limits are tested from small to large, so each branch relies on the ones before it.
// Divisions drop the remainder: 3,599 seconds give 59 min and 7,199 give 1 h. A `desde` later than
// `ahora` gives a negative number and reads as "ahora mismo".
QString esperaEnPalabras(const QDateTime& desde, const QDateTime& ahora) {
    const qint64 segundos = desde.secsTo(ahora);
    if (segundos < 60) {
        return QStringLiteral("ahora mismo");
    }
    if (segundos < 3600) {
        return QStringLiteral("hace %1 min").arg(segundos / 60);
    }
    if (segundos < 24 * 3600) {
        return QStringLiteral("hace %1 h").arg(segundos / 3600);
    }
    const qint64 dias = segundos / (24 * 3600);
    // One day needs the singular: 90,000 seconds give 1 and "hace 1 día", while 172,800 give 2 and
    // "hace 2 días".
    return dias == 1 ? QStringLiteral("hace 1 día") : QStringLiteral("hace %1 días").arg(dias);
}
