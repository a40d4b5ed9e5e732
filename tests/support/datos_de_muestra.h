#pragma once

// The demo server's sample data served by the loopback server: each JSON file under
// `carpeta` as the answer to a GET of its path without ".json", its date marks filled for the
// day of `ahora` (the system's clock when none; conFechasDemo), then passed through `cambiar`
// (to mark its texts, say). Gives how many files it serves.

#include "core/utils/json.h"

#include "fake_server.h"
#include "fechas_demo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

inline int servirDatosDeMuestra(FakeServer& servidor, const QString& carpeta,
                                const std::function<Json(const Json&)>& cambiar = {},
                                std::optional<std::chrono::system_clock::time_point> ahora = {}) {
    const auto instante = ahora.value_or(std::chrono::system_clock::now());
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
        const Json datos = Json::parse(conFechasDemo(archivo.readAll().toStdString(), instante));
        servidor.on("GET", ruta.chopped(5).toStdString(),
                    Respuesta{.body = (cambiar ? cambiar(datos) : datos).dump()});
        ++servidos;
    }
    return servidos;
}
