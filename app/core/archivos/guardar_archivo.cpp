#include "core/archivos/guardar_archivo.h"

#include "core/archivos/elegir_archivo.h"
#include "core/archivos/error_de_archivo.h"
#include "interfaces/file_selector.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSaveFile>

#include <unistd.h>

#include <memory>

namespace {

void escribir(const QString& camino, const QByteArray& bytes) {
    // Written beside the file and renamed over it, so a failure never leaves half a file.
    QSaveFile archivo(camino);
    const bool bien = archivo.open(QIODevice::WriteOnly) && archivo.write(bytes) == bytes.size() &&
                      archivo.flush() && ::fsync(archivo.handle()) == 0 && archivo.commit();
    if (!bien) {
        throw ErrorDeArchivo(QStringLiteral("No se pudo guardar el archivo: ") +
                             archivo.errorString());
    }
}

}  // namespace

QCoro::Task<bool> GuardarArchivo::guardar(QByteArray bytes, QString extension,
                                          QString nombreSugerido, QString titulo) const {
    auto promesa = std::make_shared<QPromise<std::optional<QString>>>();
    promesa->start();
    const QFuture<std::optional<QString>> respuesta = promesa->future();
    // The dialog asks before replacing an existing file.
    const FileSelector::SaveRequest pedido{
        .title = titulo,
        .suggestedName = nombreSugerido,
        .nameFilters = ElegirArchivo::filtros({extension}, extension.toUpper())};
    selector_.saveFile(pedido, [promesa](const std::optional<QString>& camino) {
        promesa->addResult(camino);
        promesa->finish();
    });
    const std::optional<QString> camino = co_await respuesta;
    if (!camino) {
        co_return false;
    }
    escribir(*camino, bytes);
    co_return true;
}
