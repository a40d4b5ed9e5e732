#pragma once

#include "core/config/app_config.h"
#include "core/di/app_dependencies.h"
#include "marvessa_app.h"

#include "fake_server.h"
#include "widgets.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

// The whole panel as the program builds it, shown on the test platform, alone or inside
// `ventana` as the host holds it: it talks to `servidor` (saved first as the device's server
// address, as a user would set it), keeps its store under `carpeta` and its secrets in
// `llavero`, and reads the time from `reloj` (the system clock when none). PIN and
// offline-entry rounds are cut to 1000 so that tests stay quick. With a package version it
// also looks after its updates.
inline std::unique_ptr<MarvessaApp> panelDePrueba(const QUrl& servidor,
                                                  const QTemporaryDir& carpeta,
                                                  SecureStorage& llavero, Clock* reloj = nullptr,
                                                  QWidget* ventana = nullptr,
                                                  const QString& version = {}) {
    QSettings preferencias(carpeta.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    preferencias.setValue(QString::fromLatin1(AppConfig::kClave), servidor.toString());
    AppConfig::cargarServidorGuardado(preferencias);
    auto dependencias = AppDependencies::bootstrap(
        llavero, {.servidor = AppConfig::apiBaseUrl(), .carpeta = carpeta.path(), .reloj = reloj});
    auto app = std::make_unique<MarvessaApp>(
        std::move(dependencias),
        MarvessaApp::Opciones{.vueltas = 1000, .versionDelPaquete = version});
    if (ventana) {
        if (!ventana->layout()) {
            auto* columna = new QVBoxLayout(ventana);
            columna->setContentsMargins(0, 0, 0, 0);
        }
        ventana->layout()->addWidget(app.get());
    }
    showWidget(ventana ? ventana : app.get());
    return app;
}

inline std::unique_ptr<MarvessaApp> panelDePrueba(const FakeServer& servidor,
                                                  const QTemporaryDir& carpeta,
                                                  SecureStorage& llavero, Clock* reloj = nullptr,
                                                  QWidget* ventana = nullptr,
                                                  const QString& version = {}) {
    return panelDePrueba(servidor.baseUrl(), carpeta, llavero, reloj, ventana, version);
}
