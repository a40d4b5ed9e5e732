/*
 * Awaits a file choice and turns a file error into an empty result, after telling the screen if it
 * still exists.
 */
#include "presentation/widgets/pedir_archivo.h"

#include "core/archivos/error_de_archivo.h"
#include "presentation/widgets/app_snack.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<std::optional<ArchivoElegido>> pedirArchivo(QWidget* pantalla, FileSelector& selector,
                                                        QStringList extensiones) {
    // The screen can be destroyed while the choice is awaited, so it is tested through this
    // pointer before anything is shown or returned.
    const QPointer<QWidget> vivo(pantalla);
    const ElegirArchivo elegir(selector);
    std::optional<ArchivoElegido> archivo;
    try {
        const std::optional<ArchivoElegido> elegido = co_await elegir.pedir(extensiones);
        archivo = elegido;
    } catch (const ErrorDeArchivo& e) {
        if (vivo) {
            showAppSnack(vivo, QString::fromUtf8(e.what()), true);
        }
        co_return std::nullopt;
    }
    if (!vivo) {
        co_return std::nullopt;
    }
    co_return archivo;
}
