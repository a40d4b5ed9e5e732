#pragma once

class PluginRegistrar;

// Not served on this desktop yet: its channel answers "no_disponible".
void registerAudioRecorderPlugin(PluginRegistrar& registrar);
