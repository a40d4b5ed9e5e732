#include "audio_recorder_plugin.h"

#include "common/unavailable_channel.h"

void registerAudioRecorderPlugin(PluginRegistrar& registrar) {
    answerAsUnavailable(registrar);
}
