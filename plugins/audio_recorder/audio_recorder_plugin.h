#pragma once

class PluginRegistrar;

// Publishes AudioRecorder over GStreamer, its source from the preferences.
void registerAudioRecorderPlugin(PluginRegistrar& registrar);
