#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QTime>

#include <optional>

class QWidget;

// Asks for a time of day over `sobre` in a sheet: `ayuda` above a field that always reads on
// the 24-hour clock ("HH:mm"), starting at `inicial`, with "Cancelar" and "Aceptar". Gives the
// time accepted, or none when the sheet is cancelled, dismissed or goes. The sheet is named
// `clave`, its field `clave` + "-hora" and its buttons `clave` + "-cancelar" and "-aceptar".
QCoro::Task<std::optional<QTime>> elegirHora(QWidget* sobre, QString ayuda, QTime inicial,
                                             QString clave);
