#pragma once

class PluginRegistrar;

// Publishes WebRtc over GStreamer's webrtcbin, its microphone and output from the preferences.
void registerWebRtcPlugin(PluginRegistrar& registrar);
