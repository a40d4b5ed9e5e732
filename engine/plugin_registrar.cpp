/*
 * Keeps the published services by interface name and hands them out as raw pointers, valid only
 * while something still shares ownership of the service.
 */
#include "plugin_registrar.h"

void ServiceRegistry::publish(std::string_view interfaceName, std::shared_ptr<void> service) {
    // Publishing a name again replaces the earlier service.
    services_[std::string(interfaceName)] = std::move(service);
}

void* ServiceRegistry::find(std::string_view interfaceName) const {
    const auto it = services_.find(interfaceName);
    return it == services_.end() ? nullptr : it->second.get();
}

PluginRegistrar::PluginRegistrar(QString name, BinaryMessenger& messenger,
                                 ServiceRegistry& services)
    : name_(std::move(name)), messenger_(messenger), services_(services) {}
