#pragma once

class PluginRegistrar;

// Publishes FileSelector over Qt's file dialogs.
void registerFileSelectorPlugin(PluginRegistrar& registrar);
