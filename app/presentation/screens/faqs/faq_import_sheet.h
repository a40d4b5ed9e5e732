#pragma once

#include <QCoro/QCoroTask>

#include <optional>

class FaqProvider;
class QWidget;

// Opens the sheet that imports many entries pasted from a spreadsheet over `contexto`: true
// after an import, false after "Cancelar" or the close button, none when it is dismissed
// otherwise.
QCoro::Task<std::optional<bool>> showFaqImportSheet(QWidget* contexto, FaqProvider& provider);
