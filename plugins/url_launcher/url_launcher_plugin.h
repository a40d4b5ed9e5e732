#pragma once

class PluginRegistrar;

// Publishes UrlLauncher over the desktop's default programs (GIO).
void registerUrlLauncherPlugin(PluginRegistrar& registrar);
