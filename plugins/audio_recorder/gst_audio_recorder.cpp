/*
 * Records sound to a WAV or AAC file through a GStreamer pipeline and reports back by callbacks.
 * start() builds the pipeline and asks it to play, stop() sends an end of stream, and the
 * callbacks kept by both are answered later from bus messages, the deadline or cancel(). Bus
 * messages arise on other threads, so relay() queues them to the object's own thread, where phase_
 * and the callbacks are used. teardown() is the common way out: it releases the pipeline and makes
 * messages still in the queue stale.
 */
#include "gst_audio_recorder.h"

#include "common/gst_elementos.h"

#include <QFile>
#include <QObject>
#include <QTimer>

#include <gst/gst.h>

#include <utility>

namespace {

// In order of preference: with both installed, voaacenc is taken.
constexpr const char* kAacEncoders[] = {"voaacenc", "avenc_aac"};

QString gstRecorderText(GError* error) {
    return error && error->message ? QString::fromUtf8(error->message) : QString();
}

// Tells which GStreamer elements can be used. Names in the hidden list count as not installed,
// even when the registry has them.
class GstRecorderFactories {
public:
    explicit GstRecorderFactories(const QStringList& hidden) : hidden_(hidden) {}

    bool has(const char* name) const {
        if (hidden_.contains(QLatin1String(name))) {
            return false;
        }
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory) {
            return false;
        }
        // The lookup returns a reference of its own, which has to be given back even though only
        // existence matters.
        gst_object_unref(factory);
        return true;
    }

    // The first AAC encoder installed, or nullptr.
    const char* aacEncoder() const {
        for (const char* name : kAacEncoders) {
            if (has(name)) {
                return name;
            }
        }
        return nullptr;
    }

    // The names checked here have to keep in step with the elements build() makes, because build()
    // takes them all as present.
    bool supports(AudioRecording::Encoder encoder) const {
        if (!gstReady()) {
            return false;
        }
        const auto all = [this](std::initializer_list<const char*> names) {
            for (const char* name : names) {
                if (!has(name)) {
                    return false;
                }
            }
            return true;
        };
        if (!all({"audioconvert", "audioresample", "capsfilter", "filesink"})) {
            return false;
        }
        if (encoder == AudioRecording::Encoder::wav) {
            return has("wavenc");
        }
        return aacEncoder() && all({"aacparse", "mp4mux"});
    }

private:
    QStringList hidden_;
};

class GstRecording final : public QObject, public AudioRecording {
public:
    explicit GstRecording(GstAudioRecorder::Options options)
        : options_(std::move(options)), factories_(options_.hiddenFactories) {
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, this, [this] { timedOut(); });
    }

    // After a completed stop() the phase is idle, so the finished file stays. In any other phase
    // the file is incomplete and is removed with the object.
    ~GstRecording() override {
        const bool hadFile = phase_ != Phase::idle;
        teardown();
        if (hadFile) {
            QFile::remove(path_);
        }
    }

    // Makes the source element and drops it at once, without playing it. A true answer means that
    // the source could be made, not that sound has come from it.
    void hasPermission(BoolCallback done) override {
        QString error;
        const bool ok = makeGstAudioSource(sourceDescription(), &error) != nullptr;
        later([done = std::move(done), ok] { done(ok); });
    }

    void isEncoderSupported(Encoder encoder, BoolCallback done) override {
        const bool ok = factories_.supports(encoder);
        later([done = std::move(done), ok] { done(ok); });
    }

    void start(const Config& config, const QString& path, StartCallback done) override {
        QString error;
        if (phase_ != Phase::idle) {
            error = QStringLiteral("Ya hay una grabación en curso.");
        } else if (config.autoGain || config.echoCancel || config.noiseSuppress) {
            error = QStringLiteral("Este grabador no procesa el sonido.");
        } else if (!factories_.supports(config.encoder)) {
            error = QStringLiteral("Faltan los componentes para ese formato.");
        } else {
            pipeline_ = build(config, path, &error);
        }
        if (!pipeline_) {
            later([done = std::move(done), error] { done(error); });
            return;
        }
        path_ = path;
        phase_ = Phase::starting;
        // Kept until the pipeline reports PLAYING, an error comes, the deadline passes or cancel()
        // is called.
        startDone_ = std::move(done);
        // The handler has to be in place before the state change, or the first messages would miss
        // it.
        watchBus();
        deadline_.start(options_.timeout);
        if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // The bus carries the reason, queued before this.
            const quint64 generation = generation_;
            later([this, generation] {
                // An error message handled earlier has already run fail(), which changes both the
                // generation and the phase. This general text is therefore used only when no such
                // message came first.
                if (generation == generation_ && phase_ == Phase::starting) {
                    fail(QStringLiteral("No se pudo abrir la fuente de sonido."));
                }
            });
        }
    }

    // Outside the recording phase there is no file to hand over and the answer is nullopt.
    // Otherwise the path is delivered by onMessage() once the end of the stream has passed through
    // the whole pipeline.
    void stop(StopCallback done) override {
        if (phase_ != Phase::recording) {
            later([done = std::move(done)] { done(std::nullopt); });
            return;
        }
        phase_ = Phase::stopping;
        stopDone_ = std::move(done);
        deadline_.start(options_.timeout);
        // The muxer writes the file's index when the end of the stream reaches it.
        gst_element_send_event(pipeline_, gst_event_new_eos());
    }

    void cancel(DoneCallback done) override {
        const bool hadFile = phase_ != Phase::idle;
        // Both callbacks are taken out before the teardown, so each runs at most once and finds
        // the object already idle. They are called directly, while done is queued and follows
        // them.
        StartCallback startDone = std::exchange(startDone_, nullptr);
        StopCallback stopDone = std::exchange(stopDone_, nullptr);
        teardown();
        if (hadFile) {
            QFile::remove(path_);
        }
        if (startDone) {
            startDone(QStringLiteral("La grabación se canceló."));
        }
        if (stopDone) {
            stopDone(std::nullopt);
        }
        later(std::move(done));
    }

private:
    enum class Phase { idle, starting, recording, stopping };

    // What the bus handler needs, fixed when the pipeline starts, so that streaming threads never
    // read generation_ or pipeline_ from the object.
    struct BusLink {
        GstRecording* self;
        quint64 generation;
        GstElement* pipeline;
    };

    QString sourceDescription() const {
        return gstElementDescription(options_.source, GstAudioRecorder::kPreferenciaFuente,
                                     GstAudioRecorder::kFuentePorDefecto);
    }

    // Runs the function from the event loop, after the current call has returned. Qt discards it
    // if this object is destroyed first.
    template <class F>
    void later(F&& fn) {
        QMetaObject::invokeMethod(this, std::forward<F>(fn), Qt::QueuedConnection);
    }

    // Returns a pipeline that the caller has to release, or nullptr with the reason in error.
    GstElement* build(const Config& config, const QString& path, QString* error) {
        const GObjectPtr<GstElement> source = makeGstAudioSource(sourceDescription(), error);
        if (!source) {
            return nullptr;
        }
        GstElement* pipeline = gst_pipeline_new("nota-de-voz");
        const bool aac = config.encoder == Encoder::aacLc;
        // Zero or negative settings take defaults: a rate of 0 becomes 44100 for AAC and 16000 for
        // WAV, and 0 channels become 1.
        const int rate = config.sampleRate > 0 ? config.sampleRate : (aac ? 44100 : 16000);
        const int channels = config.numChannels > 0 ? config.numChannels : 1;
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        // WAV is fixed to 16-bit little-endian samples. For AAC the sample format is left open, so
        // the converter and the encoder can agree on one.
        GstCaps* caps =
            aac ? gst_caps_new_simple("audio/x-raw", "channels", G_TYPE_INT, channels, "rate",
                                      G_TYPE_INT, rate, nullptr)
                : gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "channels",
                                      G_TYPE_INT, channels, "rate", G_TYPE_INT, rate, nullptr);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        GstElement* sink = gst_element_factory_make("filesink", nullptr);
        const QByteArray location = QFile::encodeName(path);
        g_object_set(sink, "location", location.constData(), nullptr);

        // The bin takes a reference of its own.
        gst_bin_add_many(GST_BIN(pipeline), source.get(), convert, resample, filter, nullptr);
        bool linked = gst_element_link_many(source.get(), convert, resample, filter, nullptr);
        if (aac) {
            GstElement* encoder = gst_element_factory_make(factories_.aacEncoder(), nullptr);
            if (config.bitRate > 0) {
                const QByteArray bits = QByteArray::number(config.bitRate);
                // Setting the value from text lets GStreamer convert it to the property's own
                // integer type, which can differ between encoders.
                gst_util_set_object_arg(G_OBJECT(encoder), "bitrate", bits.constData());
            }
            GstElement* parse = gst_element_factory_make("aacparse", nullptr);
            GstElement* mux = gst_element_factory_make("mp4mux", nullptr);
            gst_bin_add_many(GST_BIN(pipeline), encoder, parse, mux, sink, nullptr);
            linked = linked && gst_element_link_many(filter, encoder, parse, mux, sink, nullptr);
        } else {
            GstElement* wav = gst_element_factory_make("wavenc", nullptr);
            gst_bin_add_many(GST_BIN(pipeline), wav, sink, nullptr);
            linked = linked && gst_element_link_many(filter, wav, sink, nullptr);
        }
        if (!linked) {
            *error = QStringLiteral("La fuente no da sonido en un formato que se pueda grabar.");
            // All the elements are in the bin by now, linked or not, so releasing the pipeline
            // releases them too.
            gst_object_unref(pipeline);
            return nullptr;
        }
        return pipeline;
    }

    // Bus messages come from the streaming threads; they are handed to this object's thread.
    void watchBus() {
        ++generation_;
        GstBus* bus = gst_element_get_bus(pipeline_);
        // The bus owns the BusLink from here and deletes it when teardown() replaces the handler.
        gst_bus_set_sync_handler(bus, &GstRecording::relay,
                                 new BusLink{this, generation_, pipeline_},
                                 [](gpointer link) { delete static_cast<BusLink*>(link); });
        gst_object_unref(bus);
    }

    // Runs on whichever thread posts the message, so it only picks out and forwards. Each element
    // reports its own state changes; just those of the pipeline itself say that the whole has
    // started.
    static GstBusSyncReply relay(GstBus*, GstMessage* message, gpointer data) {
        const auto* link = static_cast<BusLink*>(data);
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        const bool wanted = type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS ||
                            (type == GST_MESSAGE_STATE_CHANGED &&
                             GST_MESSAGE_SRC(message) == GST_OBJECT(link->pipeline));
        if (wanted) {
            // This reference keeps the message alive until the queued call has run, and is also
            // released if the call is discarded.
            std::shared_ptr<GstMessage> held(gst_message_ref(message), &gst_message_unref);
            GstRecording* self = link->self;
            const quint64 generation = link->generation;
            QMetaObject::invokeMethod(
                self, [self, generation, held] { self->onMessage(generation, held.get()); },
                Qt::QueuedConnection);
        }
        return gstDropMessage(message);
    }

    void onMessage(quint64 generation, GstMessage* message) {
        // Drops messages of a pipeline already torn down. On a new object the first recording has
        // generation 1 and its teardown moves it to 2, so a message queued with 1 no longer
        // matches.
        if (generation != generation_ || phase_ == Phase::idle) {
            return;
        }
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                const QString text = gstRecorderText(error);
                g_clear_error(&error);
                fail(text.isEmpty() ? QStringLiteral("La grabación falló.") : text);
                break;
            }
            case GST_MESSAGE_STATE_CHANGED: {
                GstState now = GST_STATE_NULL;
                gst_message_parse_state_changed(message, nullptr, &now, nullptr);
                // The pipeline also reports the steps through READY and PAUSED; the start is
                // complete only at PLAYING.
                if (phase_ == Phase::starting && now == GST_STATE_PLAYING) {
                    phase_ = Phase::recording;
                    deadline_.stop();
                    // The member is emptied before the callback runs, and the phase is already
                    // recording, so the callback may call stop() itself.
                    std::exchange(startDone_, nullptr)(std::nullopt);
                }
                break;
            }
            case GST_MESSAGE_EOS:
                if (phase_ == Phase::stopping) {
                    // Going to the NULL state closes the file, so it has to come before the path
                    // is handed over.
                    teardown();
                    std::exchange(stopDone_, nullptr)(path_);
                }
                break;
            default:
                break;
        }
    }

    // One timer serves both waits. It is stopped while recording, so the length of a recording has
    // no limit here.
    void timedOut() {
        if (phase_ == Phase::starting) {
            fail(QStringLiteral("El micrófono no respondió a tiempo."));
        } else if (phase_ == Phase::stopping) {
            fail(QStringLiteral("La grabación no terminó a tiempo."));
        }
    }

    // Ends the recording with its file gone and tells whoever waits.
    void fail(const QString& error) {
        // Saved first because teardown() resets it to idle. While recording no callback is
        // waiting, so a failure then is not announced, and a later stop() answers nullopt.
        const Phase phase = phase_;
        teardown();
        QFile::remove(path_);
        if (phase == Phase::starting) {
            std::exchange(startDone_, nullptr)(error);
        } else if (phase == Phase::stopping) {
            std::exchange(stopDone_, nullptr)(std::nullopt);
        }
    }

    void teardown() {
        deadline_.stop();
        if (pipeline_) {
            // An element must be in the NULL state before its last reference goes. The change also
            // ends the streaming threads, so the handler is removed after they have stopped
            // posting.
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            GstBus* bus = gst_element_get_bus(pipeline_);
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            gst_object_unref(pipeline_);
            pipeline_ = nullptr;
        }
        // Done even without a pipeline, so calls queued earlier with the old number are ignored.
        ++generation_;
        phase_ = Phase::idle;
    }

    // Has to stay declared before factories_, which is initialised from its hiddenFactories.
    GstAudioRecorder::Options options_;
    GstRecorderFactories factories_;
    GstElement* pipeline_ = nullptr;
    Phase phase_ = Phase::idle;
    quint64 generation_ = 0;
    QString path_;
    StartCallback startDone_;
    StopCallback stopDone_;
    QTimer deadline_;
};

}  // namespace

GstAudioRecorder::GstAudioRecorder(Options options) : options_(std::move(options)) {}

// Each recording gets its own copy of the options and its own pipeline and state.
std::unique_ptr<AudioRecording> GstAudioRecorder::create() {
    return std::make_unique<GstRecording>(options_);
}
