#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The businesses' monthly payments to the platform, as the history lists them. A payment is a
// draft ("borrador") until it is sent for review ("pendiente"); the review approves
// ("aprobado") or rejects it ("rechazado"), and an approved one may be annulled ("anulado").
// The server owns these changes.
struct PagoRegistrado {
    QString id{};
    QString empresa{};
    // The month paid: four-digit year, "-", two-digit month.
    QString periodo{};
    qint64 totalCents = 0;
    QString estado{};
    // "transferencia", "deposito", "tarjeta", "efectivo" or "otro".
    QString metodo{};
    QString referencia{};
    // The server's reason for the state.
    std::optional<QString> motivo{};
    std::optional<QString> presentado{};
    std::optional<QString> revisado{};
    std::optional<QString> vigenteHasta{};
    qint64 fotos = 0;

    bool operator==(const PagoRegistrado&) const = default;
};

// A company a payment may be recorded for.
struct EmpresaParaPago {
    QString id{};
    QString nombre{};

    bool operator==(const EmpresaParaPago&) const = default;
};

// One page of the history and whether a further one exists.
struct PaginaDePagos {
    std::vector<PagoRegistrado> pagos{};
    bool siguiente = false;
};

// The companies found, and the month a payment recorded now is received in.
struct EmpresasParaPago {
    std::vector<EmpresaParaPago> empresas{};
    QString periodo{};
};
