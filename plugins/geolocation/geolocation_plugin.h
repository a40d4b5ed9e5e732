#pragma once

class PluginRegistrar;

// Publishes Geolocation over Qt Positioning's default source (geoclue2 on this desktop).
void registerGeolocationPlugin(PluginRegistrar& registrar);
