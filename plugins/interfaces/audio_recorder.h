#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One microphone recorder: at most one recording at a time, into a file the caller names.
// Every call returns at once; the answer comes later (never inside the call), exactly once,
// on the UI thread. Destroying the recorder stops and drops a running recording, and the
// callbacks still pending are dropped unanswered.
class AudioRecording {
public:
    enum class Encoder { aacLc, wav };

    struct Config {
        Encoder encoder = Encoder::aacLc;
        int bitRate = 0;
        int sampleRate = 0;
        int numChannels = 1;
        bool autoGain = false;
        bool echoCancel = false;
        bool noiseSuppress = false;
    };

    using BoolCallback = std::function<void(bool)>;
    // None when the recording started; else why it could not.
    using StartCallback = std::function<void(const std::optional<QString>& error)>;
    // The finished file, none when there is none.
    using StopCallback = std::function<void(const std::optional<QString>& path)>;
    using DoneCallback = std::function<void()>;

    virtual ~AudioRecording() = default;

    // Whether the microphone may be used (the platform may ask the user).
    virtual void hasPermission(BoolCallback done) = 0;
    virtual void isEncoderSupported(Encoder encoder, BoolCallback done) = 0;
    // Records into `path`, which the caller has made (an empty file).
    virtual void start(const Config& config, const QString& path, StartCallback done) = 0;
    // Ends the recording and finishes its file.
    virtual void stop(StopCallback done) = 0;
    // Stops and discards the recording and its file.
    virtual void cancel(DoneCallback done) = 0;
};

// The desktop's audio recorders.
class AudioRecorder {
public:
    static constexpr const char* kInterface = "velarix.audio_recorder";

    virtual ~AudioRecorder() = default;

    // A new recorder; releasing it releases the microphone.
    virtual std::unique_ptr<AudioRecording> create() = 0;
};
