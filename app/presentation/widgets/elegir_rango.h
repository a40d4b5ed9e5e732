#pragma once

#include "presentation/widgets/elegir_fecha.h"

#include <QDate>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// A period picked on the calendar: its first and its last day (the same day for one).
struct DiasElegidos {
    QDate desde;
    QDate hasta;
    bool operator==(const DiasElegidos&) const = default;
};

// Asks for a period over `sobre` in a sheet: two months side by side (one under the other on a
// narrow window), Monday first, only the days of `rango`, starting with `inicial` marked (moved
// inside the range). The first day clicked starts a period, the next one on or after it ends
// it; a click before the start starts again. "Aceptar" gives the period marked (one day when
// only its start is), "Cancelar", dismissing or the sheet's going none. The sheet is `clave`,
// its calendars `clave` + "-mes-1" and "-mes-2", the month buttons "-anterior" and "-siguiente",
// the line that says the period "-resumen", its buttons "-cancelar" and "-aceptar".
QCoro::Task<std::optional<DiasElegidos>> elegirDias(QWidget* sobre, QString titulo,
                                                    RangoDeFechas rango, DiasElegidos inicial,
                                                    QString clave);
