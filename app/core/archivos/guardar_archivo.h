#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class FileSelector;

// Saves bytes made in memory to a file the user chooses with the desktop's save dialog.
class GuardarArchivo {
public:
    explicit GuardarArchivo(FileSelector& selector) : selector_(selector) {}

    // `extension` (no dot) is the dialog's only filter. True once the whole content replaced
    // the chosen file and reached the disk; false when the user cancelled. A failed write
    // throws ErrorDeArchivo and leaves an existing file as it was.
    QCoro::Task<bool> guardar(QByteArray bytes, QString extension, QString nombreSugerido,
                              QString titulo) const;

private:
    FileSelector& selector_;
};
