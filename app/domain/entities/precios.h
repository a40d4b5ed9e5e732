#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

// The platform's price list as the operator sets it. Prices are whole cents; Meta's tariffs,
// the AI caps and the AI spend whole micro-dollars (1,000,000 to the dollar). Every `fromJson`
// takes texts in their text form and whole numbers from JSON numbers (truncated), each with its
// default otherwise; other keys are not kept.

// The display name of a company size: "Pequeña empresa", "Mediana empresa", "Gran empresa";
// any other key as it is.
QString nombreDelTamano(const QString& tamano);

// One item of the list.
struct Precio {
    // The base plan's is "base".
    QString key{};
    qint64 cents = 0;
    QString label{};
    // "plan", "canal", "equipo" (each person beyond the plan's) or "ficha" (each professional
    // without an account).
    QString kind = QStringLiteral("canal");

    bool esBase() const { return kind == u"plan" || key == u"base"; }
    bool esCanal() const { return kind == u"canal"; }
    bool esEquipo() const { return kind == u"equipo"; }
    bool esFicha() const { return kind == u"ficha"; }
    bool incluidoEnLaBase() const { return !esBase() && cents == 0; }

    bool operator==(const Precio&) const = default;
    static Precio fromJson(const Json& json);
};

// What Meta charges per message of one category.
struct TarifaMeta {
    QString category{};
    qint64 micros = 0;
    QString label{};

    bool operator==(const TarifaMeta&) const = default;
    static TarifaMeta fromJson(const Json& json);
};

// A price of one item for one company size, in place of the item's own.
struct PrecioPersonalizado {
    QString tamano{};
    // The `key` of the Precio it replaces.
    QString key{};
    qint64 cents = 0;

    bool operator==(const PrecioPersonalizado&) const = default;
    static PrecioPersonalizado fromJson(const Json& json);
};

// How many companies have one size.
struct EmpresasPorTamano {
    QString tamano{};
    qint64 cuantas = 0;

    bool operator==(const EmpresasPorTamano&) const = default;
    static EmpresasPorTamano fromJson(const Json& json);
};

// The monthly AI spend cap of one size: none is no cap, 0 no AI at all.
struct TopeIA {
    QString tamano{};
    std::optional<qint64> micros{};

    bool operator==(const TopeIA&) const = default;
    static TopeIA fromJson(const Json& json);
};

// One company's AI use this month.
struct ConsumoIAEmpresa {
    QString nombre{};
    qint64 llamadas = 0;
    qint64 gastadoMicros = 0;
    std::optional<qint64> topeMicros{};

    bool operator==(const ConsumoIAEmpresa&) const = default;
    static ConsumoIAEmpresa fromJson(const Json& json);
};
