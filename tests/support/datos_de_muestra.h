#pragma once

// The demo server's sample data served by the loopback server: each JSON file under
// `carpeta` as the answer to a GET of its path without ".json", first passed through
// `cambiar` (to mark its texts, say). Gives how many files it serves.

#include "core/utils/json.h"

#include "fake_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <functional>

inline int servirDatosDeMuestra(FakeServer& servidor, const QString& carpeta,
                                const std::function<Json(const Json&)>& cambiar = {}) {
    const QDir raiz(carpeta);
    QDirIterator archivos(raiz.path(), {QStringLiteral("*.json")}, QDir::Files,
                          QDirIterator::Subdirectories);
    int servidos = 0;
    while (archivos.hasNext()) {
        QFile archivo(archivos.next());
        if (!archivo.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString ruta = QLatin1Char('/') + raiz.relativeFilePath(archivo.fileName());
        const Json datos = Json::parse(archivo.readAll().toStdString());
        servidor.on("GET", ruta.chopped(5).toStdString(),
                    Respuesta{.body = (cambiar ? cambiar(datos) : datos).dump()});
        ++servidos;
    }
    return servidos;
}
