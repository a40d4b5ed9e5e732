#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The appointment requests that the assistant gathers in chats, and the free slots offered for
// them. Readers never fail, except a slot without a readable start or end (ErrorDeFormato).

// The time last proposed to the patient of a request.
struct PropuestaDeHora {
    // Readable Spanish text: "martes 4 de marzo a las 09:30".
    std::optional<QString> cuando{};
    std::optional<QString> profesional{};
    // None: not accepted yet.
    std::optional<QDateTime> aceptadaAt{};

    static PropuestaDeHora fromJson(const Json& json);
};

struct SolicitudCita {
    QString id{};
    QString conversationId{};
    // "nueva" (pending), "atendida" or "descartada".
    QString estado = QStringLiteral("nueva");
    // "nueva", "reagendar" or "cancelar".
    QString tipo = QStringLiteral("nueva");
    std::optional<QString> citaActual{};
    QString canal = QStringLiteral("web");
    QDateTime createdAt{};
    std::optional<QString> especialidad{};
    std::optional<QString> servicio{};
    std::optional<QString> sede{};
    // When it suits the patient, in the patient's words.
    std::optional<QString> preferencia{};
    std::optional<QString> paciente{};
    std::optional<QString> contacto{};
    std::optional<QString> nombreEnElCanal{};
    std::optional<QString> profesional{};
    std::optional<QString> atendidaPor{};
    std::optional<PropuestaDeHora> propuesta{};
    // WhatsApp's 24-hour window; none counts as open.
    std::optional<bool> ventanaAbierta{};
    std::optional<QString> cedula{};

    bool pendiente() const { return estado == u"nueva"; }
    bool esCambio() const { return tipo == u"reagendar"; }
    bool esCancelacion() const { return tipo == u"cancelar"; }
    // WhatsApp will not deliver a message of the business to this patient.
    bool sinVentana() const { return canal == u"whatsapp" && ventanaAbierta == false; }

    static SolicitudCita fromJson(const Json& json, const QDateTime& ahora);
};

// One free slot.
struct HuecoLibre {
    QString profesionalId{};
    QString profesional{};
    QDateTime inicio{};
    QDateTime fin{};

    // Throws ErrorDeFormato without a readable "inicio" or "fin".
    static HuecoLibre fromJson(const Json& json);
};

struct HorasLibres {
    std::vector<HuecoLibre> huecos{};
    // The server's today and the last day that can be booked, as it writes them.
    std::optional<QDateTime> hoy{};
    std::optional<QDateTime> tope{};
};

// The outcome of booking a request.
struct CitaAgendada {
    std::optional<QString> cuando{};
    // The patient was told.
    bool avisado = false;
    // Why not, or what will happen.
    std::optional<QString> motivo{};
};

// The summary of pending requests.
struct SolicitudesPendientes {
    qint64 masAntiguaMinutos = 0;
    std::vector<SolicitudCita> primeras{};
    qint64 total = 0;
};
