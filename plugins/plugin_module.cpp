/*
 * Exports the entry point through which a host supplies registrars to the plug-ins.
 */
#include "app_entry.h"
#include "plugin_module_entry.h"
#include "plugin_registrant.h"

VELARIX_APP_EXPORT void velarix_register_plugins(PluginRegistrarSource source, void* context) {
    attachPlugins([&](const QString& name) -> PluginRegistrar& { return source(context, name); });
}
