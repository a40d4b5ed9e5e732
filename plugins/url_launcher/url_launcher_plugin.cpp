/*
 * Hands the registrar a shared GioUrlLauncher under the UrlLauncher interface.
 */
#include "url_launcher_plugin.h"

#include "gio_url_launcher.h"
#include "plugin_registrar.h"

void registerUrlLauncherPlugin(PluginRegistrar& registrar) {
    registrar.publish<UrlLauncher>(std::make_shared<GioUrlLauncher>());
}
