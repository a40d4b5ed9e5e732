/*
 * Registers a default-built GstWebRtc under the WebRtc interface, so its empty options fall back
 * to the preferences.
 */
#include "webrtc_plugin.h"

#include "gst_webrtc.h"
#include "plugin_registrar.h"

void registerWebRtcPlugin(PluginRegistrar& registrar) {
    registrar.publish<WebRtc>(std::make_shared<GstWebRtc>());
}
