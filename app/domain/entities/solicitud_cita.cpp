/*
 * Builds appointment requests, the times proposed for them and free slots from JSON. Two date
 * readers make the difference between them: one leaves an unreadable time empty, the other throws.
 * Requests and proposals use the first, so a bad time costs them one field; slots use the second,
 * so it costs the whole slot.
 */
#include "domain/entities/solicitud_cita.h"

#include "core/errors/error_de_formato.h"
#include "core/utils/lectores.h"

#include <string>

namespace {

std::optional<QDateTime> local(const Json& json, std::string_view clave) {
    return fechaLeida(miembro(json, clave));
}

// Puts the key in the message, so the error tells whether "inicio" or "fin" was at fault.
QDateTime estricta(const Json& json, std::string_view clave) {
    const std::optional<QDateTime> leida = local(json, clave);
    if (!leida) {
        throw ErrorDeFormato("un hueco sin " + std::string(clave) + " legible");
    }
    return *leida;
}

}  // namespace

PropuestaDeHora PropuestaDeHora::fromJson(const Json& json) {
    return {.cuando = comoTextoOpcional(json, "cuando"),
            .profesional = comoTextoOpcional(json, "profesional"),
            .aceptadaAt = local(json, "aceptadaAt")};
}

// `ahora` is used only when createdAt is missing or unreadable, and is turned to local time first.
// A request without "estado" becomes "nueva" and so counts as pending.
SolicitudCita SolicitudCita::fromJson(const Json& json, const QDateTime& ahora) {
    const Json& propuesta = miembro(json, "propuesta");
    // Three states are kept: true, false and none, the last for anything but a JSON boolean.
    // sinVentana() compares with false, so a WhatsApp request without this key is not treated as
    // closed.
    const Json& ventana = miembro(json, "ventanaAbierta");
    return {
        .id = comoTexto(json, "id"),
        .conversationId = comoTexto(json, "conversationId"),
        .estado = comoTexto(json, "estado", QStringLiteral("nueva")),
        .tipo = comoTexto(json, "tipo", QStringLiteral("nueva")),
        .citaActual = comoTextoOpcional(json, "citaActual"),
        .canal = comoTexto(json, "canal", QStringLiteral("web")),
        .createdAt = local(json, "createdAt").value_or(ahora.toLocalTime()),
        .especialidad = comoTextoOpcional(json, "especialidad"),
        .servicio = comoTextoOpcional(json, "servicio"),
        .sede = comoTextoOpcional(json, "sede"),
        .preferencia = comoTextoOpcional(json, "preferencia"),
        .paciente = comoTextoOpcional(json, "paciente"),
        .contacto = comoTextoOpcional(json, "contacto"),
        .nombreEnElCanal = comoTextoOpcional(json, "nombreEnElCanal"),
        .profesional = comoTextoOpcional(json, "profesional"),
        .atendidaPor = comoTextoOpcional(json, "atendidaPor"),
        .propuesta = propuesta.is_object() ? std::optional(PropuestaDeHora::fromJson(propuesta))
                                           : std::nullopt,
        .ventanaAbierta = ventana.is_boolean() ? std::optional(ventana.get<bool>()) : std::nullopt,
        .cedula = comoTextoOpcional(json, "cedula")};
}

// Throws at the first unreadable time. Code that reads a list of slots must catch around each one
// if a bad slot is not to lose the others.
HuecoLibre HuecoLibre::fromJson(const Json& json) {
    return {.profesionalId = comoTexto(json, "profesionalId"),
            .profesional = comoTexto(json, "profesional"),
            .inicio = estricta(json, "inicio"),
            .fin = estricta(json, "fin")};
}
