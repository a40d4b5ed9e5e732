#pragma once

#include "core/errors/error_de_formato.h"
#include "core/utils/json.h"

#include <QString>

#include <stdexcept>

// A release of the Windows program as the server's version file announces it.
struct AppRelease {
    // The one path the installer is ever fetched from.
    static constexpr const char* kRutaDelInstalador = "/descargas/velarix-windows.exe";

    QString version;
    qint64 buildNumber = 0;
    // 64 lower-case hexadecimal characters.
    QString sha256;
    qint64 size = 0;
    // The lowest installed build that may keep running without updating.
    qint64 minimo = 0;

    // Throws ErrorDeFormato("Información de versión inválida") for a missing or mistyped key,
    // an integer written with a decimal point, a value out of range or another installer path.
    static AppRelease parse(const Json& json);

    bool operator==(const AppRelease&) const = default;
};
