#include "core/archivos/elegir_archivo.h"

#include "core/archivos/error_de_archivo.h"
#include "interfaces/file_selector.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <memory>

QString ElegirArchivo::extensionDe(const QString& nombre) {
    const qsizetype punto = nombre.lastIndexOf(u'.');
    return (punto < 0 ? nombre : nombre.mid(punto + 1)).toLower();
}

QStringList ElegirArchivo::filtros(const QStringList& extensiones, const QString& rotulo) {
    if (extensiones.isEmpty()) {
        return {};
    }
    // The dialog matches names case by case on this platform, so "Foto.JPG" needs its own
    // pattern.
    QStringList patrones;
    for (const QString& extension : extensiones) {
        patrones << QStringLiteral("*.") + extension.toLower()
                 << QStringLiteral("*.") + extension.toUpper();
    }
    patrones.removeDuplicates();
    return {rotulo + QStringLiteral(" (") + patrones.join(u' ') + QLatin1Char(')')};
}

QCoro::Task<std::optional<ArchivoElegido>> ElegirArchivo::pedir(QStringList extensiones) const {
    auto promesa = std::make_shared<QPromise<QStringList>>();
    promesa->start();
    const QFuture<QStringList> respuesta = promesa->future();
    const FileSelector::OpenRequest pedido{
        .title = QStringLiteral("Elegir archivo"),
        .nameFilters = filtros(extensiones, QStringLiteral("Archivos")),
        .multiple = false};
    selector_.openFiles(pedido, [promesa](const QStringList& caminos) {
        promesa->addResult(caminos);
        promesa->finish();
    });
    const QStringList caminos = co_await respuesta;
    if (caminos.isEmpty()) {
        co_return std::nullopt;
    }
    QFile archivo(caminos.first());
    if (!archivo.open(QIODevice::ReadOnly)) {
        throw ErrorDeArchivo(QStringLiteral("No se pudo leer el archivo: ") +
                             archivo.errorString());
    }
    const QString nombre = QFileInfo(archivo.fileName()).fileName();
    co_return ArchivoElegido{nombre, archivo.readAll(), extensionDe(nombre)};
}
