#include "webrtc_plugin.h"

#include "common/unavailable_channel.h"

void registerWebRtcPlugin(PluginRegistrar& registrar) {
    answerAsUnavailable(registrar);
}
