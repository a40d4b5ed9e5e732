#pragma once

#include <QString>

#include <array>

class PluginRegistrar;

// One desktop plug-in: the name it registers under and its registration entry.
struct PluginEntry {
    const char* registrationName;
    void (*registerWith)(PluginRegistrar& registrar);
};

// The nine plug-ins in the order the host registers them.
const std::array<PluginEntry, 9>& pluginEntries();

// Hands every plug-in the registrar of its own name, in that order.
template <class RegistrarSource>
void attachPlugins(RegistrarSource&& registrarFor) {
    for (const PluginEntry& entry : pluginEntries()) {
        entry.registerWith(registrarFor(QString::fromLatin1(entry.registrationName)));
    }
}
