/*
 * Registers one shared GstAudioRecorder, whose create() makes each separate recording.
 */
#include "audio_recorder_plugin.h"

#include "gst_audio_recorder.h"
#include "plugin_registrar.h"

void registerAudioRecorderPlugin(PluginRegistrar& registrar) {
    registrar.publish<AudioRecorder>(std::make_shared<GstAudioRecorder>());
}
