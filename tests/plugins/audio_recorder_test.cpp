// The GStreamer recorder's own rules: which sources it takes, and failures it reports.
#include "audio_recorder/gst_audio_recorder.h"

#include "bombear.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Encoder = AudioRecording::Encoder;

// Runs one asynchronous request to its end and returns the answer. An empty result means that none
// came within ten seconds, which stays distinct from an answered false. Callers name T because it
// cannot be deduced from a lambda. When T is itself optional, the outer level says whether an
// answer came and the inner one holds its content.
template <class T>
std::optional<T> respuestaDeGrabadora(const std::function<void(std::function<void(T)>)>& pedir) {
    std::optional<T> respuesta;
    pedir([&respuesta](T valor) { respuesta = std::move(valor); });
    // The answer never comes inside the call.
    EXPECT_FALSE(respuesta.has_value());
    EXPECT_TRUE(bombearHasta([&] { return respuesta.has_value(); }, 10'000));
    return respuesta;
}

// The recorder is a temporary that is gone when this returns, so the recording has to work without
// it.
std::unique_ptr<AudioRecording> grabadoraCon(const char* fuente, QStringList ocultas = {}) {
    return GstAudioRecorder(GstAudioRecorder::Options{.source = QString::fromUtf8(fuente),
                                                      .hiddenFactories = std::move(ocultas)})
        .create();
}

// The permission answer doubles as the check of the source text. A filesrc is a real element but
// no audio source, and a description with a link is refused although it starts with a valid
// source. An unknown property or element is refused too.
TEST(GstAudioRecorder, OnlyAnAudioSourceWithKnownPropertiesIsTaken) {
    const struct {
        const char* fuente;
        bool permiso;
    } casos[] = {
        {"audiotestsrc is-live=true", true},
        {"audiotestsrc is-live=true wave=sine", true},
        {"filesrc location=/etc/passwd", false},
        {"audiotestsrc ! filesink location=/tmp/x", false},
        {"audiotestsrc no-such-property=1", false},
        {"no-such-element", false},
        {"   ", true},  // blank: the default source, which can always be made
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.fuente);
        auto grabadora = grabadoraCon(caso.fuente);
        const std::optional<bool> dado = respuestaDeGrabadora<bool>(
            [&](std::function<void(bool)> listo) { grabadora->hasPermission(std::move(listo)); });
        // Comparing the optional with a bool makes a missing answer fail on both kinds of row.
        EXPECT_EQ(dado, caso.permiso);
    }
}

// Hiding factories stands in for a machine that lacks them. AAC needs mp4mux and one of two
// encoders, so hiding voaacenc alone changes nothing, while WAV needs wavenc. Both need
// audioconvert. The first row hides nothing and expects both formats, so the machine running the
// test must have these GStreamer elements.
TEST(GstAudioRecorder, SupportIsTheFactoriesOfEachFormat) {
    const struct {
        QStringList ocultas;
        bool aac;
        bool wav;
    } casos[] = {
        {{}, true, true},
        {{"voaacenc"}, true, true},
        {{"voaacenc", "avenc_aac"}, false, true},
        {{"mp4mux"}, false, true},
        {{"wavenc"}, true, false},
        {{"audioconvert"}, false, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.ocultas.join(u',').toStdString());
        auto grabadora = grabadoraCon("audiotestsrc is-live=true", caso.ocultas);
        for (const auto& [encoder, esperado] :
             {std::pair{Encoder::aacLc, caso.aac}, std::pair{Encoder::wav, caso.wav}}) {
            const std::optional<bool> admitido =
                respuestaDeGrabadora<bool>([&](std::function<void(bool)> listo) {
                    grabadora->isEncoderSupported(encoder, std::move(listo));
                });
            EXPECT_EQ(admitido, esperado);
        }
    }
}

TEST(GstAudioRecorder, AStartThatCannotOpenItsFileFailsAndAStopWithoutRecordingHasNoFile) {
    auto grabadora = grabadoraCon("audiotestsrc is-live=true");
    const AudioRecording::Config config{
        .encoder = Encoder::aacLc, .bitRate = 64'000, .sampleRate = 44'100};
    const auto error = respuestaDeGrabadora<std::optional<QString>>(
        [&](std::function<void(std::optional<QString>)> listo) {
            grabadora->start(config, QStringLiteral("/sin-carpeta/nota.m4a"), std::move(listo));
        });
    ASSERT_TRUE(error.has_value());
    // For start() the inner value is the error message, so a filled one means failure.
    EXPECT_TRUE(error->has_value());
    // The failed start must leave nothing recording: stop() still answers, but with no path.
    const auto ruta = respuestaDeGrabadora<std::optional<QString>>(
        [&](std::function<void(std::optional<QString>)> listo) {
            grabadora->stop(std::move(listo));
        });
    ASSERT_TRUE(ruta.has_value());
    EXPECT_FALSE(ruta->has_value());
}

TEST(GstAudioRecorder, ProcessingSwitchesAreRefusedAndACancelledOrReleasedRecordingDropsItsFile) {
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("nota.wav"));
    {
        auto grabadora = grabadoraCon("audiotestsrc is-live=true");
        // Echo cancelling is asked for and refused with an error, not silently ignored. The next
        // start uses the same recorder and path without it, so a refusal must leave the recorder
        // usable.
        const auto error = respuestaDeGrabadora<std::optional<QString>>(
            [&](std::function<void(std::optional<QString>)> listo) {
                grabadora->start(
                    AudioRecording::Config{
                        .encoder = Encoder::wav, .sampleRate = 16'000, .echoCancel = true},
                    ruta, std::move(listo));
            });
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->has_value());
        const auto empezo = respuestaDeGrabadora<std::optional<QString>>(
            [&](std::function<void(std::optional<QString>)> listo) {
                grabadora->start(
                    AudioRecording::Config{.encoder = Encoder::wav, .sampleRate = 16'000}, ruta,
                    std::move(listo));
            });
        ASSERT_TRUE(empezo.has_value());
        EXPECT_FALSE(empezo->has_value()) << empezo->value_or(QString()).toStdString();
        bool cancelada = false;
        // The callback of cancel() carries no value, so a flag takes the place of the helper. The
        // file must already be gone when the callback has run.
        grabadora->cancel([&] { cancelada = true; });
        EXPECT_TRUE(bombearHasta([&] { return cancelada; }, 5'000));
        EXPECT_FALSE(QFile::exists(ruta));

        // Starting again on the same path shows that cancelling released the recorder and the file
        // name.
        const auto otra = respuestaDeGrabadora<std::optional<QString>>(
            [&](std::function<void(std::optional<QString>)> listo) {
                grabadora->start(
                    AudioRecording::Config{.encoder = Encoder::wav, .sampleRate = 16'000}, ruta,
                    std::move(listo));
            });
        ASSERT_TRUE(otra.has_value());
        EXPECT_FALSE(otra->has_value());
        // The file has to exist by the time the start is answered; otherwise the check after the
        // block would prove nothing.
        EXPECT_TRUE(QFile::exists(ruta));
    }
    // The block's end destroyed the recorder in the middle of a recording. The file is checked
    // with no event loop in between, so the destructor itself must remove it. The folder is
    // declared outside the block, so its own clean-up cannot be the cause.
    EXPECT_FALSE(QFile::exists(ruta));
}

}  // namespace
