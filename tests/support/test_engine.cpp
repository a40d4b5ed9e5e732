/*
 * Connects the real plug-ins to the test engine's registrars by name.
 */
#include "test_engine.h"

#include "plugin_registrant.h"

void TestEngine::attachRealPlugins() {
    attachPlugins(
        [this](const QString& name) -> PluginRegistrar& { return engine_.registrar(name); });
}
