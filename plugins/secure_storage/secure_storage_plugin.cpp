/*
 * Hands the registrar a shared SecretServiceStorage under the SecureStorage interface.
 */
#include "secure_storage_plugin.h"

#include "plugin_registrar.h"
#include "secret_service_storage.h"

void registerSecureStoragePlugin(PluginRegistrar& registrar) {
    registrar.publish<SecureStorage>(std::make_shared<SecretServiceStorage>());
}
