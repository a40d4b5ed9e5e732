#pragma once

#include "host_engine.h"

#include <QString>

#include <memory>

// An engine for tests, with the real plug-ins or with services a test provides.
class TestEngine {
public:
    HostEngine& engine() { return engine_; }
    Engine& api() { return engine_; }

    // Registers the nine real plug-ins, in the host's order.
    void attachRealPlugins();

    template <class T>
    void publish(std::shared_ptr<T> service, const QString& pluginName = QStringLiteral("prueba")) {
        engine_.registrar(pluginName).publish(std::move(service));
    }

private:
    HostEngine engine_;
};
