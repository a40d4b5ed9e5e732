#pragma once

#include "domain/entities/lectura_clinica.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A consultation of the clinical record, as the patient's file holds it: a draft that the
// editor saves, then finalised, after which it only takes addenda.

// One of the nine free-text sections of a consultation.
struct SeccionDeConsulta {
    QString clave;
    // Lines of the section's field in the editor, at least.
    int lineas;
    QString nombre;
};

// The nine sections in their fixed order, from "motivo" to "seguimiento".
const std::vector<SeccionDeConsulta>& seccionesDeConsulta();

// An ICD-10 diagnosis of a consultation, prescription or certificate.
struct HcDiagnostico {
    QString codigo{};
    QString descripcion{};
    // "PRE" (presumptive) or "DEF" (definitive).
    QString tipo = QStringLiteral("PRE");

    static HcDiagnostico fromJson(const Json& json);
    // The objects of a list; anything but a list gives none.
    static std::vector<HcDiagnostico> deLista(const Json& valor);
    // {codigo, descripcion, tipo}: how a diagnosis is sent.
    Json toJson() const;

    bool operator==(const HcDiagnostico&) const = default;
};

// An addendum written after finalisation.
struct HcAdenda {
    QString motivo{};
    QString texto{};
    std::optional<QString> autor{};
    std::optional<QDateTime> creadaAt{};
    std::optional<QDateTime> anotadaAt{};
    // Written on this device and not uploaded yet.
    bool pendiente = false;

    static HcAdenda fromJson(const Json& json);
};

struct HcConsulta {
    QString id{};
    // "borrador" or "finalizada".
    QString estado = QStringLiteral("borrador");
    QString profesional{};
    // Sent back with every save of the draft.
    qint64 revision = 1;
    std::optional<QString> citaId{};
    std::optional<QString> especialidad{};
    std::optional<QString> autorId{};
    std::optional<QString> autor{};
    // The sections that hold text, trimmed, in section order.
    TextosPorClave textos{};
    TextosPorClave signos{};
    std::optional<QDateTime> creadaAt{};
    std::optional<QDateTime> finalizadaAt{};
    // When the server recorded the finalisation.
    std::optional<QDateTime> finalizadaAnotadaAt{};
    bool pendiente = false;
    std::vector<HcAdenda> adendas{};
    std::vector<HcDiagnostico> diagnosticosCie{};
    // Why vital signs are missing.
    std::optional<QString> signosIncompletos{};
    TextosPorClave nutricion{};
    TextosPorClave psicologia{};
    TextosPorClave pediatria{};
    // Untrimmed; an empty text stays.
    std::optional<QString> notaPrivada{};

    bool finalizada() const { return estado == u"finalizada"; }

    // Throws ErrorDeFormato for a `revision` that is not a number.
    static HcConsulta fromJson(const Json& json);
};
