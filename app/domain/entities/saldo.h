#pragma once

#include "core/utils/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// The business's account with the service as the server sends it under "/api/admin/billing".
// Money keeps the unit of its key: cents for what the business pays the platform (plan, extras,
// seats), micro-dollars (1 dollar = 1,000,000) for what messages and the AI cost. Every reader
// is tolerant and never throws: a whole-number field takes any JSON number truncated toward
// zero, a text field the text form of any value that is not null, a list only its objects; any
// other value gives the field's default.

// This month's spend in one message category.
struct GastoDelMes {
    // "marketing", "utility", "authentication"; anything else counts as service replies.
    QString category{};
    qint64 mensajes = 0;
    qint64 micros = 0;

    static GastoDelMes fromJson(const Json& json);
    bool operator==(const GastoDelMes&) const = default;
};

// What a balance or an amount buys in one message category.
struct Estimacion {
    QString label{};
    // The price of one message; 0 is free.
    qint64 micros = 0;
    // About how many messages; none when the server gave no number.
    std::optional<qint64> mensajes{};

    static Estimacion fromJson(const Json& json);
    bool operator==(const Estimacion&) const = default;
};

// A further monthly line of the plan.
struct ExtraDelPlan {
    QString label{};
    qint64 cents = 0;

    static ExtraDelPlan fromJson(const Json& json);
    bool operator==(const ExtraDelPlan&) const = default;
};

// A top-up announced and waiting for the staff's confirmation.
struct RecargaPendiente {
    // The text form of the server's id.
    QString id{};
    qint64 micros = 0;

    static RecargaPendiente fromJson(const Json& json);
    bool operator==(const RecargaPendiente&) const = default;
};

// A balance movement: negative is spend, positive credit.
struct Movimiento {
    qint64 micros = 0;
    // What it was ("concept"; the word is taken in C++20).
    QString concepto{};

    static Movimiento fromJson(const Json& json);
    bool operator==(const Movimiento&) const = default;
};

// The receipt of a confirmed top-up.
struct Comprobante {
    qint64 number = 0;
    // Where its PDF is fetched: a server path or an address.
    QString url{};
    qint64 micros = 0;
    std::optional<qint64> subtotalMicros{};
    std::optional<qint64> taxMicros{};
    std::optional<QString> taxLabel{};

    static Comprobante fromJson(const Json& json);
    bool operator==(const Comprobante&) const = default;
};

// This month's AI quota.
struct CupoDeIA {
    qint64 llamadas = 0;
    // None: no cap; 0: the plan includes no AI.
    std::optional<qint64> topeMicros{};
    std::optional<qint64> porcentaje{};
    // Only JSON true.
    bool agotado = false;
    // A text with a zone designator gives a UTC time, one without a local time; neither is
    // converted afterwards, so its date is the one the server wrote.
    std::optional<QDateTime> reinicia{};

    static CupoDeIA fromJson(const Json& json);
    bool operator==(const CupoDeIA&) const = default;
};

// The tax breakdown of an estimated top-up, in micro-dollars.
struct Desglose {
    qint64 totalMicros = 0;
    // The part that becomes balance.
    qint64 subtotal = 0;
    qint64 impuesto = 0;
    QString etiqueta{};

    bool operator==(const Desglose&) const = default;
};

// The server's estimate for an amount: its breakdown and what it buys.
struct EstimacionDeRecarga {
    Desglose desglose{};
    std::vector<Estimacion> estimaciones{};

    // The answer of POST "/api/admin/billing/estimar".
    static EstimacionDeRecarga fromJson(const Json& respuesta);
    bool operator==(const EstimacionDeRecarga&) const = default;
};

// The business's billing state, one per load.
struct EstadoDelSaldo {
    // Only "prueba" (the free version) is told apart.
    QString planStatus = QStringLiteral("activo");
    // "cliente": Meta charges the business's own card; any other value: the platform pays Meta
    // and the business keeps a balance with it.
    QString billingMode = QStringLiteral("cliente");
    std::vector<GastoDelMes> monthlySpend{};
    QString explicacionDelPago{};
    // Negative when the assistant went on answering without balance.
    qint64 balanceMicros = 0;
    std::vector<Estimacion> estimaciones{};
    qint64 baseCents = 0;
    std::vector<ExtraDelPlan> extras{};
    qint64 totalCents = 0;
    qint64 capacidadEquipo = 0;
    qint64 plazasContratadas = 0;
    qint64 personasEnEquipo = 0;
    qint64 plazasLibres = 0;
    // 0: extra seats cannot be bought.
    qint64 centsPorUsuario = 0;
    // In the free version a pending entry also stands for a plan request received.
    std::vector<RecargaPendiente> pendingRecharges{};
    QStringList gratis{};
    QString avisoTarifas{};
    std::optional<CupoDeIA> aiUsage{};

    bool enPrueba() const { return planStatus == u"prueba"; }
    bool pagaElCliente() const { return billingMode == u"cliente"; }
    // Micro-dollars.
    qint64 gastoTotalDelMes() const;

    // The answer of GET "/api/admin/billing": "data", its "subscription" and "meta".
    static EstadoDelSaldo fromJson(const Json& respuesta);
    bool operator==(const EstadoDelSaldo&) const = default;
};

// The objects of the answer's "data" list, each read by `T::fromJson`.
std::vector<Movimiento> movimientosDe(const Json& respuesta);
std::vector<Comprobante> comprobantesDe(const Json& respuesta);
