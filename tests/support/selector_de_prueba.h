#pragma once

#include "interfaces/file_selector.h"

#include <QTimer>

#include <vector>

// The desktop's file dialogs, scripted. Answers come from the event loop, as the real dialogs'
// do, unless `retener` keeps them for the test to give with responder*().
struct SelectorDePrueba : FileSelector {
    QStringList elegidos;
    std::optional<QString> destino;
    bool retener = false;

    std::vector<OpenRequest> aperturas;
    std::vector<SaveRequest> guardados;
    FilesCallback aperturaPendiente;
    PathCallback guardadoPendiente;

    void openFiles(const OpenRequest& request, FilesCallback done) override {
        aperturas.push_back(request);
        aperturaPendiente = std::move(done);
        if (!retener) {
            QTimer::singleShot(0, [this] { responderApertura(elegidos); });
        }
    }

    void pickFolder(const QString&, PathCallback done) override { done(std::nullopt); }

    void saveFile(const SaveRequest& request, PathCallback done) override {
        guardados.push_back(request);
        guardadoPendiente = std::move(done);
        if (!retener) {
            QTimer::singleShot(0, [this] { responderGuardado(destino); });
        }
    }

    void responderApertura(const QStringList& caminos) {
        std::exchange(aperturaPendiente, nullptr)(caminos);
    }
    void responderGuardado(const std::optional<QString>& camino) {
        std::exchange(guardadoPendiente, nullptr)(camino);
    }
};
