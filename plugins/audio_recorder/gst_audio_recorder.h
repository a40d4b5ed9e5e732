#pragma once

#include "interfaces/audio_recorder.h"

#include <QString>
#include <QStringList>

#include <chrono>

// Voice notes through GStreamer: the source, then either AAC-LC in MP4 (voaacenc, else
// avenc_aac) or 16-bit PCM in WAV. An encoder counts as supported when every element factory
// its pipeline needs is installed.
class GstAudioRecorder final : public AudioRecorder {
public:
    static constexpr const char* kPreferenciaFuente = "grabadora.fuente";
    static constexpr const char* kFuentePorDefecto = "autoaudiosrc";

    struct Options {
        // An audio source element and its properties, "audiotestsrc is-live=true". Empty: the
        // preference kPreferenciaFuente, read at each use, else kFuentePorDefecto.
        QString source;
        // Factories taken as missing, as on a desktop without them.
        QStringList hiddenFactories;
        // How long the source may take to open and the file to be finished.
        std::chrono::milliseconds timeout{5000};
    };

    GstAudioRecorder() : GstAudioRecorder(Options{}) {}
    explicit GstAudioRecorder(Options options);

    std::unique_ptr<AudioRecording> create() override;

private:
    Options options_;
};
