#pragma once

#include "interfaces/url_launcher.h"

#include <QStringList>

#include <vector>

// The desktop's link opener, scripted: which schemes have a program and which fail to open.
struct LanzadorDePrueba : UrlLauncher {
    QStringList conPrograma;
    QStringList fallan;
    // Every link asked about and every one handed over, fully encoded.
    mutable std::vector<QString> preguntados;
    std::vector<QString> abiertos;

    bool puedeAbrir(const QUrl& url) const override {
        preguntados.push_back(url.toString(QUrl::FullyEncoded));
        return conPrograma.contains(url.scheme());
    }

    bool abrir(const QUrl& url) override {
        abiertos.push_back(url.toString(QUrl::FullyEncoded));
        return conPrograma.contains(url.scheme()) && !fallan.contains(url.scheme());
    }
};
