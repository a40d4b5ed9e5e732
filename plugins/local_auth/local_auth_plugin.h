#pragma once

class PluginRegistrar;

// Publishes a LocalAuth that is never available here, so callers use their PIN.
void registerLocalAuthPlugin(PluginRegistrar& registrar);
