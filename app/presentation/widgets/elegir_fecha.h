#pragma once

#include <QDate>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// The days a date picker offers and where it starts.
struct RangoDeFechas {
    QDate primera;
    QDate inicial;
    QDate ultima;
};

// Asks for a day over `sobre` in a sheet: `ayuda` above a month calendar (Monday first) that
// offers only the days of `rango`, starting on its `inicial` (moved inside the range), with
// "Cancelar" and "Aceptar"; a double click or Enter on a day accepts it. Gives the day accepted,
// or none when the sheet is cancelled, dismissed or goes. The sheet is named `clave`, its
// calendar `clave` + "-calendario" and its buttons `clave` + "-cancelar" and "-aceptar".
QCoro::Task<std::optional<QDate>> elegirFecha(QWidget* sobre, QString ayuda, RangoDeFechas rango,
                                              QString clave);
