/*
 * Publishes a QtGeolocation with default options; its position source is created later, on first
 * use.
 */
#include "geolocation_plugin.h"

#include "plugin_registrar.h"
#include "qt_geolocation.h"

void registerGeolocationPlugin(PluginRegistrar& registrar) {
    registrar.publish<Geolocation>(std::make_shared<QtGeolocation>());
}
