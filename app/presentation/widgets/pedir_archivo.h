#pragma once

#include "core/archivos/elegir_archivo.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

class FileSelector;
class QWidget;

// One file of `extensiones` from the desktop's open dialog, for a screen. A file that cannot be
// read shows its error in the screen's message bar (error form). None then, when the dialog is
// closed without a file, or when `pantalla` has gone meanwhile.
QCoro::Task<std::optional<ArchivoElegido>> pedirArchivo(QWidget* pantalla, FileSelector& selector,
                                                        QStringList extensiones);
