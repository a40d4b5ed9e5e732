/*
 * Walks the absolute path from the root down, trying to make each folder on it, and then checks
 * the last one for its kind and its mode.
 */
#include "core/utils/carpeta_privada.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <cerrno>

bool crearCarpetaPrivada(const QString& ruta) {
    const QString absoluta = QDir::cleanPath(QDir(ruta).absolutePath());
    QString camino;
    for (const QString& parte : absoluta.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        camino += QLatin1Char('/') + parte;
        const QByteArray nombre = QFile::encodeName(camino);
        // Trying first and reading EEXIST afterwards leaves no gap between looking and making.
        // EEXIST also covers a plain file: as a parent it makes the next mkdir fail, and as the
        // last part S_ISDIR catches it.
        if (::mkdir(nombre.constData(), S_IRWXU) == 0) {
            // A umask may have taken the owner's own bits.
            ::chmod(nombre.constData(), S_IRWXU);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    const QByteArray nombre = QFile::encodeName(absoluta);
    struct stat datos {};
    if (::stat(nombre.constData(), &datos) != 0 || !S_ISDIR(datos.st_mode)) {
        return false;
    }
    // The mask takes in the setuid, setgid and sticky bits, so a folder with one of them is reset
    // too.
    return (datos.st_mode & 07777) == S_IRWXU || ::chmod(nombre.constData(), S_IRWXU) == 0;
}
