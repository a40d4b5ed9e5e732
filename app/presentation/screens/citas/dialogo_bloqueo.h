#pragma once

#include "domain/entities/agenda.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

// What the days-off dialog gives once "Marcar" is pressed.
struct BloqueoElegido {
    // Exactly as typed: the caller trims it and leaves it out when empty.
    QString motivo;
    // None: the whole practice.
    std::optional<QString> profesionalId;

    bool operator==(const BloqueoElegido&) const = default;
};

// Asks over `sobre` whose days off the marked days are and why: `dias` marked days forming
// `tramos` runs of consecutive days, for one of the active `profesionales` (in the holder's
// order). With `todoElConsultorio` (owners and admins) "Todo el consultorio" comes first and
// every professional is offered; otherwise only the user's own files, and "Marcar" stays
// disabled when there is none. The user's own file is chosen at first, else the whole practice.
// Gives none when cancelled, dismissed, or when `sobre` goes.
//
// The sheet is "bloqueo"; inside: "bloqueo-titulo", "bloqueo-quien" (the drop-down),
// "bloqueo-motivo", "bloqueo-tramos" (the runs line, only for more than one run),
// "bloqueo-cancelar" and "bloqueo-marcar".
QCoro::Task<std::optional<BloqueoElegido>> pedirBloqueo(
    QWidget* sobre, int dias, int tramos, std::vector<ProfesionalAgenda> profesionales,
    bool todoElConsultorio);
