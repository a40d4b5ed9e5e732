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
    // `nombreSugerido` may come from the server: the dialog gets only nombreSeguro() of it.
    QCoro::Task<bool> guardar(QByteArray bytes, QString extension, QString nombreSugerido,
                              QString titulo) const;

    // The last part of `sugerido` as a plain file name: no folders, no control, format or path
    // characters, no dots or blanks at either end, ending in "." + `extension` (added when it
    // ends otherwise), at most 255 bytes in UTF-8 with its ending kept; "documento." +
    // `extension` when nothing is left.
    static QString nombreSeguro(const QString& sugerido, const QString& extension);

private:
    FileSelector& selector_;
};
