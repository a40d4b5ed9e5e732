#pragma once

class PluginRegistrar;

// Publishes SecureStorage over the desktop's Secret Service.
void registerSecureStoragePlugin(PluginRegistrar& registrar);
