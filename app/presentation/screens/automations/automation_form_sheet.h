#pragma once

#include "domain/entities/automation.h"

#include <QCoro/QCoroTask>

#include <optional>

class AutomationProvider;
class Clock;
class QWidget;

// The form that creates a follow-up rule (none given) or edits `regla`, saved through the
// holder. True when saved, false for the cross or "Cancelar", none when dismissed otherwise.
// Over `contexto`: a bottom sheet of 94 % of the height on a phone-wide window, else a dialog
// at most 560 x 760. `reloj` dates the preview's "hoy".
QCoro::Task<std::optional<bool>> showAutomationFormSheet(
    QWidget* contexto, AutomationProvider& automatizaciones, Clock& reloj,
    std::optional<Automation> regla = std::nullopt);
