#pragma once

#include <QString>

class PluginRegistrar;

// The plug-ins' module (data/plugins.so) holds the desktop plug-ins and the libraries only they
// need, so the program starts without loading those. Its entry point registers every plug-in,
// asking `source` for the registrar of each name.
using PluginRegistrarSource = PluginRegistrar& (*)(void* context, const QString& pluginName);
using PluginModuleEntryPoint = void (*)(PluginRegistrarSource source, void* context);

inline constexpr char kPluginModuleEntrySymbol[] = "velarix_register_plugins";
