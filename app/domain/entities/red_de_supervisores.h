#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The resellers' network: supervisors, their businesses, their team and their commissions. The
// server works out every figure; these are its answers as read. Money in whole cents,
// percentages whole. No reader fails: a wrong type or a missing key takes the field's default.

// A supervisor account as the platform operator sees it.
struct Supervisor {
    QString id{};
    QString nombre{};
    QString email{};
    std::optional<QString> telefono{};
    // Only the JSON false makes it inactive.
    bool activo = true;
    std::optional<QString> patrocinadorId{};
    std::optional<QString> patrocinadorNombre{};
    qint64 invitados = 0;
    qint64 empresas = 0;
    qint64 activasEsteMes = 0;
    qint64 pendienteCents = 0;

    static Supervisor fromJson(const Json& json);
    bool operator==(const Supervisor&) const = default;
};

// A business handed from one supervisor to another, as one of the two sees it.
struct Cesion {
    QString id{};
    QString empresa{};
    QString estado{};
    // "sentido" is "hecha": this supervisor offered it; otherwise it is offered to them.
    bool hecha = false;
    std::optional<QString> deNombre{};
    std::optional<QString> aNombre{};

    bool pendiente() const { return estado == u"pendiente"; }
    static Cesion fromJson(const Json& json);
    bool operator==(const Cesion&) const = default;
};

// One of the supervisor's businesses in the running month.
struct EmpresaDelSupervisor {
    QString id{};
    QString nombre{};
    // None when it paid nothing this month.
    std::optional<qint64> pagoEsteMesCents{};
    // Only the JSON true: it paid at least the base plan and counts.
    bool activa = false;

    static EmpresaDelSupervisor fromJson(const Json& json);
    bool operator==(const EmpresaDelSupervisor&) const = default;
};

// A supervisor the signed-in one invited, in the running month.
struct InvitadoDelEquipo {
    QString nombre{};
    qint64 empresasActivas = 0;
    qint64 porcentaje = 0;
    qint64 montoCents = 0;

    static InvitadoDelEquipo fromJson(const Json& json);
    bool operator==(const InvitadoDelEquipo&) const = default;
};

// The signed-in supervisor's running month.
struct ResumenDelSupervisor {
    QString nombre{};
    // "YYYY-MM".
    QString mes{};
    std::optional<QString> patrocinador{};
    std::vector<EmpresaDelSupervisor> empresas{};
    qint64 porcentajeDirecto = 0;
    qint64 empresasActivas = 0;
    // None at the top rate.
    std::optional<qint64> siguientePorcentaje{};
    std::vector<InvitadoDelEquipo> equipo{};
    // The estimates, under "estimado".
    qint64 directaCents = 0;
    qint64 pasivaCents = 0;
    qint64 totalCents = 0;

    static ResumenDelSupervisor fromJson(const Json& json);
    bool operator==(const ResumenDelSupervisor&) const = default;
};

// What one business of a commission line paid, without VAT.
struct DetalleDeComision {
    qint64 baseCents = 0;
    QString nombre{};

    bool operator==(const DetalleDeComision&) const = default;
};

// One commission line of one supervisor and one month.
struct LineaDeComision {
    // None: the line cannot be marked paid from the panel.
    std::optional<QString> id{};
    QString supervisorNombre{};
    // "directa" on the own businesses; any other value a team line.
    QString tipo = QStringLiteral("directa");
    // For a team line, the invitee whose businesses earned it.
    std::optional<QString> deNombre{};
    qint64 empresas = 0;
    qint64 baseCents = 0;
    qint64 porcentaje = 0;
    qint64 montoCents = 0;
    // "pendiente", "pagada" once paid.
    QString estado = QStringLiteral("pendiente");
    std::optional<QString> periodo{};
    std::vector<DetalleDeComision> detalle{};

    bool directa() const { return tipo == u"directa"; }
    static LineaDeComision fromJson(const Json& json);
    bool operator==(const LineaDeComision&) const = default;
};

// The operator's month of commissions.
struct MesDeComisiones {
    bool cerrado = false;
    std::vector<LineaDeComision> lineas{};
    qint64 totalCents = 0;

    static MesDeComisiones fromJson(const Json& json);
    bool operator==(const MesDeComisiones&) const = default;
};

// One invitee in a simulation's answer.
struct EquipoSimulado {
    qint64 empresas = 0;
    qint64 montoCents = 0;
    qint64 noCuentan = 0;
    QString nombre{};
    qint64 porcentaje = 0;

    bool operator==(const EquipoSimulado&) const = default;
};

// The server's answer to a simulation.
struct Simulacion {
    // Under "directa".
    qint64 empresas = 0;
    qint64 baseCents = 0;
    qint64 porcentaje = 0;
    qint64 montoCents = 0;
    qint64 noCuentan = 0;
    std::vector<EquipoSimulado> equipo{};
    qint64 totalCents = 0;
    qint64 planBaseCents = 0;
    // "porcentaje" under "siguiente"; none when that is no object.
    std::optional<qint64> siguientePorcentaje{};

    static Simulacion fromJson(const Json& json);
    bool operator==(const Simulacion&) const = default;
};

// The figures a simulation is asked for: one amount per own business, and per invitee its name
// and one amount per business of theirs, all in cents.
struct InvitadoSimulado {
    QString nombre{};
    std::vector<qint64> montos{};
};
