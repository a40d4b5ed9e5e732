#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The dialogs that collect what the clinical record writes; the callers send it.

// The most a change reason takes.
inline constexpr int kMaximoDelMotivoCambio = 500;

// Asks over `contexto` why an entry the file already holds is being corrected: the server keeps
// the answer in the change log, so a correction never goes without one. The reason is checked
// only when "Guardar cambio" is pressed: a blank one shows "Indica el motivo" and keeps the
// dialog. Gives the reason trimmed, or none when cancelled or dismissed. The sheet is
// "motivo-cambio"; its field "motivo-cambio-texto" (two to four lines, at most
// kMaximoDelMotivoCambio characters, counted by "motivo-cambio-contador"), its error line
// "motivo-cambio-error" and its buttons "motivo-cambio-cancelar" and "motivo-cambio-guardar".
QCoro::Task<std::optional<QString>> pedirMotivoCambio(QWidget* contexto);
