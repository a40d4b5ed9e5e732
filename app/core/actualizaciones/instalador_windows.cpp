#include "core/actualizaciones/instalador_windows.h"

#include "core/actualizaciones/app_release.h"
#include "core/utils/registro.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

InstaladorWindows::~InstaladorWindows() {
    if (carpeta_) {
        QDir(*carpeta_).removeRecursively();
    }
}

QString InstaladorWindows::rutaDeDescarga(qint64 buildNumber) {
    if (!carpeta_) {
        // mkdtemp makes the folder exclusively with mode 0700.
        QByteArray plantilla =
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/velarix-actualizacion-XXXXXX"));
        if (::mkdtemp(plantilla.data()) == nullptr) {
            throw ErrorDeFormato("No se pudo preparar la carpeta de la descarga");
        }
        carpeta_ = QFile::decodeName(plantilla);
    }
    return *carpeta_ + QStringLiteral("/velarix-actualizacion-") + QString::number(buildNumber) +
           QStringLiteral(".exe");
}

int InstaladorWindows::crearArchivo(const QString& ruta) {
    const QByteArray nombre = QFile::encodeName(ruta);
    ::unlink(nombre.constData());
    return ::open(nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

void InstaladorWindows::verificar(const QString& ruta, const QString& sha256, qint64 size) {
    const QByteArray nombre = QFile::encodeName(ruta);
    const int fd = ::open(nombre.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    QFile archivo;
    if (fd < 0 || !archivo.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw ErrorDeFormato("El instalador no tiene el tamaño anunciado");
    }
    if (archivo.size() != size) {
        throw ErrorDeFormato("El instalador no tiene el tamaño anunciado");
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&archivo) || QString::fromLatin1(hash.result().toHex()) != sha256.toLower()) {
        throw ErrorDeFormato("El instalador no es el anunciado");
    }
}

void InstaladorWindows::borrar(const QString& ruta) {
    if (!QFile::remove(ruta)) {
        qCDebug(lcStorage) << "El instalador no se pudo borrar o ya no estaba.";
    }
}
