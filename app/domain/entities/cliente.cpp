/*
 * Turns a tenant's JSON into a Client and holds the client's rules: dormancy, edited copies and
 * equality. ClientModel::fromJson fills the record through tolerant readers, falling back to the
 * defaults the struct declares or to the time passed in. The other methods then work only on the
 * filled record and change nothing in it. Equality goes through camposComparados, which lists the
 * fields that count.
 */
#include "domain/entities/cliente.h"

#include "core/utils/lectores.h"

#include <tuple>

namespace {

constexpr qint64 kMsPorDia = 24LL * 60 * 60 * 1000;

// A number truncated, or a text of a whole number; `def` for anything else.
qint64 contadorDelCliente(const Json& json, std::string_view clave, qint64 def = 0) {
    return enteroLeido(miembro(json, clave)).value_or(def);
}

// Order and duplicates are kept, and an element that is not a text is added in its text form.
// Anything but an array gives an empty list.
QStringList textosDe(const Json& json, std::string_view clave) {
    QStringList textos;
    const Json& valores = miembro(json, clave);
    if (valores.is_array()) {
        for (const Json& valor : valores) {
            textos << textoDeValor(valor);
        }
    }
    return textos;
}

// The tuple holds references into `c`, so it must not outlive that client. A new field of Client
// counts for equality only once it is added here.
auto camposComparados(const Client& c) {
    return std::tie(c.id, c.name, c.slug, c.isActive, c.billingMode, c.perfil, c.historiaClinica,
                    c.facturacion, c.planStatus, c.contactEmail, c.notes, c.faqs, c.conversations,
                    c.conversationsLast7Days, c.users, c.unlockedChannels, c.planUsers,
                    c.giftedUsers, c.giftUntil, c.giftActive, c.contractedUsers, c.freeSeats,
                    c.resolutionRate, c.botMessages, c.lastMessageAt);
}

}  // namespace

// Without a last message, the conversation count decides, so a business that has had no
// conversation yet is not dormant.
bool Client::isDormant(const QDateTime& ahora) const {
    if (!lastMessageAt) {
        return conversations >= 1;
    }
    // Integer division drops the started day: 13 days and 23 hours give 13, so false;
    // 1,209,600,000 ms give exactly 14, so true. A message dated after `ahora` gives zero or less,
    // so false.
    return lastMessageAt->msecsTo(ahora) / kMsPorDia >= 14;
}

// Starts from a full copy, so fields outside Cambios, such as createdAt, carry over. An empty
// optional means no change, so this method cannot unset an email or notes; an empty text is stored
// as a value.
Client Client::copyWith(const Cambios& cambios) const {
    Client copia = *this;
    if (cambios.contactEmail) {
        copia.contactEmail = cambios.contactEmail;
    }
    if (cambios.isActive) {
        copia.isActive = *cambios.isActive;
    }
    if (cambios.name) {
        copia.name = *cambios.name;
    }
    if (cambios.notes) {
        copia.notes = cambios.notes;
    }
    return copia;
}

bool Client::operator==(const Client& otro) const {
    return camposComparados(*this) == camposComparados(otro);
}

Client ClientModel::fromJson(const Json& json, const QDateTime& ahora) {
    Client c;
    c.id = comoTexto(json, "id");
    c.name = comoTexto(json, "name");
    c.slug = comoTexto(json, "slug");
    c.createdAt = fechaLeida(miembro(json, "createdAt")).value_or(ahora.toLocalTime());
    c.contactEmail = comoTextoOpcional(json, "contactEmail");
    c.notes = comoTextoOpcional(json, "notes");
    // A tenant without this member counts as active, unlike giftActive below, which falls back to
    // false.
    c.isActive = booleano(json, "isActive", true);
    // Passing the field's current value as the fallback keeps the default declared in the struct,
    // so that default is written in one place.
    c.billingMode = comoTexto(json, "billingMode", c.billingMode);
    c.planStatus = comoTexto(json, "planStatus", c.planStatus);
    c.perfil = comoTexto(json, "perfil", c.perfil);
    c.tamano = comoTexto(json, "tamano", c.tamano);
    // The two switches lean opposite ways. The clinical record is on only for a JSON true, while
    // invoicing is off only for a JSON false; with both members missing, the first is off and the
    // second on.
    const Json& historia = miembro(json, "historiaClinica");
    c.historiaClinica = historia.is_boolean() && historia.get<bool>();
    const Json& facturacion = miembro(json, "facturacion");
    c.facturacion = !(facturacion.is_boolean() && !facturacion.get<bool>());
    c.fichasSinCuenta = numeroTruncado(miembro(json, "fichasSinCuenta"));
    c.supervisorId = comoTextoOpcional(json, "supervisorId");
    c.faqs = contadorDelCliente(json, "faqs");
    c.faqsPending = contadorDelCliente(json, "faqsPending");
    c.conversations = contadorDelCliente(json, "conversations");
    c.users = contadorDelCliente(json, "users");
    c.channels = textosDe(json, "channels");
    c.unlockedChannels = textosDe(json, "unlockedChannels");
    c.planUsers = contadorDelCliente(json, "planUsers", c.planUsers);
    c.giftedUsers = contadorDelCliente(json, "giftedUsers");
    c.giftUntil = fechaLeida(miembro(json, "giftUntil"));
    c.giftActive = booleano(json, "giftActive", false);
    c.contractedUsers = contadorDelCliente(json, "contractedUsers");
    c.freeSeats = contadorDelCliente(json, "freeSeats");
    c.conversationsLast7Days = contadorDelCliente(json, "conversationsLast7Days");
    c.lastMessageAt = fechaLeida(miembro(json, "lastMessageAt"));
    // Kept optional, unlike the counters, so that an unknown rate is not shown as 0 percent.
    c.resolutionRate = enteroLeido(miembro(json, "resolutionRate"));
    c.botMessages = contadorDelCliente(json, "botMessages");
    c.handedOver = contadorDelCliente(json, "handedOver");
    return c;
}
