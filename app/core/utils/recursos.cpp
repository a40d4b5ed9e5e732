/*
 * Finds files relative to the folder the library was loaded from and reads them whole; a file that
 * does not open is logged and read as empty.
 */
#include "core/utils/recursos.h"

#include "core/utils/registro.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

// The folder of the shared object that holds this function.
QString carpetaDeLaBiblioteca() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&carpetaDeLaBiblioteca), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    // The loader gives a path in bytes, so decodeName makes it a QString; canonicalPath then
    // resolves symbolic links.
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
}

}  // namespace

QString rutaDeRecurso(const QString& relativa) {
    return carpetaDeLaBiblioteca() + u'/' + relativa;
}

QByteArray leerRecurso(const QString& relativa) {
    QFile archivo(rutaDeRecurso(relativa));
    if (!archivo.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage).noquote() << "no se pudo leer" << relativa;
        return {};
    }
    return archivo.readAll();
}
