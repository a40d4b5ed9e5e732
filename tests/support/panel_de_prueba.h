#pragma once

#include "core/config/app_config.h"
#include "core/di/app_dependencies.h"
#include "marvessa_app.h"

#include "fake_server.h"
#include "widgets.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// The whole panel as the program builds it, shown on the test platform: it talks to
// `servidor` (saved first as the device's server address, as a user would set it), keeps its
// store under `carpeta` and its secrets in `llavero`. PIN and offline-entry rounds are cut to
// 1000 so that tests stay quick. With a package version it also looks after its updates.
inline std::unique_ptr<MarvessaApp> panelDePrueba(const FakeServer& servidor,
                                                  const QTemporaryDir& carpeta,
                                                  SecureStorage& llavero,
                                                  const QString& version = {}) {
    QSettings preferencias(carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    preferencias.setValue(QString::fromLatin1(AppConfig::kClave), servidor.baseUrl().toString());
    AppConfig::cargarServidorGuardado(preferencias);
    auto dependencias = AppDependencies::bootstrap(
        llavero, {.servidor = AppConfig::apiBaseUrl(), .carpeta = carpeta.path()});
    auto app = std::make_unique<MarvessaApp>(
        std::move(dependencias),
        MarvessaApp::Opciones{.vueltas = 1000, .versionDelPaquete = version});
    showWidget(app.get());
    return app;
}
