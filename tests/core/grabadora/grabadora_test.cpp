// The voice-note recorder over a scripted desktop recorder and over GStreamer itself, and the
// containers told by a recording's first bytes.
#include "core/grabadora/grabadora.h"
#include "core/grabadora/leer_grabacion_io.h"

#include "audio_recorder/gst_audio_recorder.h"
#include "interfaces/audio_recorder.h"

#include "apoyo.h"
#include "bombear.h"
#include "esperar.h"
#include "grabadora_de_prueba.h"
#include "test_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Encoder = AudioRecording::Encoder;

// Takes ints because values such as 0xFF do not fit a signed char, and a braced list of char would
// reject them as narrowing.
QByteArray bytesDeNota(std::initializer_list<int> valores) {
    QByteArray bytes;
    for (const int v : valores) {
        bytes.append(char(v));
    }
    return bytes;
}

TEST(TipoDeGrabacion, TheFirstBytesTellTheContainer) {
    // Lengths are given wherever the bytes contain zeros, which would otherwise end the string.
    // The "ftyp" literals are split in two because "f" is a hexadecimal digit and would be read as
    // part of \x18. The negative cases mark the limits: "ftyp" counts only at offset 4, FF needs a
    // second byte of F1 or F9, and input too short for its mark gives no type.
    const struct {
        const char* caso;
        QByteArray bytes;
        std::optional<TipoDeGrabacion> tipo;
    } casos[] = {
        {"OggS", QByteArray("OggS\0\x02", 6), TipoDeGrabacion{q("ogg"), q("audio/ogg")}},
        {"1A45DFA3", bytesDeNota({0x1A, 0x45, 0xDF, 0xA3, 0x9F}),
         TipoDeGrabacion{q("webm"), q("audio/webm")}},
        {"ftyp at 4",
         QByteArray("\0\0\0\x18"
                    "ftypM4A ",
                    12),
         TipoDeGrabacion{q("m4a"), q("audio/mp4")}},
        {"RIFF", QByteArray("RIFF\x24\0\0\0WAVE", 12), TipoDeGrabacion{q("wav"), q("audio/wav")}},
        {"FF F1", bytesDeNota({0xFF, 0xF1, 0x50}), TipoDeGrabacion{q("aac"), q("audio/aac")}},
        {"FF F9", bytesDeNota({0xFF, 0xF9}), TipoDeGrabacion{q("aac"), q("audio/aac")}},
        {"ftyp at 0", QByteArray("ftypM4A \0\0\0\0", 12), std::nullopt},
        {"FF F7", bytesDeNota({0xFF, 0xF7, 0x50}), std::nullopt},
        {"a lone FF", bytesDeNota({0xFF}), std::nullopt},
        {"ftyp cut short",
         QByteArray("\0\0\0\x18"
                    "fty",
                    7),
         std::nullopt},
        {"Ogg cut short", QByteArray("Ogg"), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
        {"ID3", QByteArray("ID3\x04"), std::nullopt},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        EXPECT_EQ(tipoDeGrabacion(caso.bytes), caso.tipo);
    }
}

class GrabadoraGuionTest : public ::testing::Test {
protected:
    GuionDeGrabadora& guion() { return *plataforma.guion; }

    // Declared before the recorder, which is built on it and so must be destroyed first. Tests set
    // up the desktop's behaviour through guion() and read from it what the recorder asked for.
    GrabadoraDePrueba plataforma;
    GrabadoraDelAparato grabadora{plataforma};
};

TEST_F(GrabadoraGuionTest, WithoutAacWhatsAppAndTelegramCannotRecordButOtherChannelsRecordWav) {
    // With AAC gone, a channel can record only if it also takes WAV.
    guion().admitidos = {Encoder::wav};
    guion().contenido = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16);
    for (const char* canal : {"whatsapp", "telegram"}) {
        SCOPED_TRACE(canal);
        EXPECT_FALSE(esperar(grabadora.puedeGrabar(q(canal))));
        try {
            esperar(grabadora.empezar(q(canal)));
            ADD_FAILURE() << "started";
        } catch (const ErrorDeGrabacion& error) {
            // The parentheses hold the last error of a failed start. Here no format was tried, so
            // they are empty.
            EXPECT_EQ(error.mensaje(), q("Este equipo no puede grabar notas de voz ()."));
        }
    }
    // The refusal comes before the desktop recorder is asked to start.
    EXPECT_TRUE(guion().inicios.empty());

    EXPECT_TRUE(esperar(grabadora.puedeGrabar(q("facebook"))));
    esperar(grabadora.empezar(q("facebook")));
    ASSERT_EQ(guion().inicios.size(), 1u);
    const AudioRecording::Config& config = guion().inicios.front();
    EXPECT_EQ(config.encoder, Encoder::wav);
    EXPECT_EQ(config.bitRate, 128'000);
    EXPECT_EQ(config.sampleRate, 16'000);
    EXPECT_EQ(config.numChannels, 1);
    EXPECT_FALSE(config.autoGain || config.echoCancel || config.noiseSuppress);

    const std::optional<NotaGrabada> nota = esperar(grabadora.parar());
    ASSERT_TRUE(nota.has_value());
    EXPECT_EQ(nota->nombre, q("nota-de-voz.wav"));
    EXPECT_EQ(nota->mime, q("audio/wav"));
    EXPECT_EQ(nota->bytes, guion().contenido);
    // Stopping reads the bytes into the note and then deletes the file, so the note is the only
    // copy left.
    EXPECT_FALSE(QFile::exists(guion().rutas.front()));
}

TEST_F(GrabadoraGuionTest, AFormatThatFailsToStartIsPassedOverAndTheLastErrorIsNamed) {
    // AAC is reported as supported and fails only on starting, a case that asking beforehand
    // cannot catch.
    guion().fallaAlEmpezar[Encoder::aacLc] = q("sin códec");
    esperar(grabadora.empezar(q("instagram")));
    // The failed attempt is counted too: AAC first, then WAV as the fallback.
    ASSERT_EQ(guion().inicios.size(), 2u);
    EXPECT_EQ(guion().inicios[0].encoder, Encoder::aacLc);
    EXPECT_EQ(guion().inicios[0].bitRate, 64'000);
    EXPECT_EQ(guion().inicios[0].sampleRate, 44'100);
    EXPECT_EQ(guion().inicios[1].encoder, Encoder::wav);
    // The file of the failed start is not left behind.
    EXPECT_FALSE(QFile::exists(guion().rutas[0]));
    // Ends the WAV recording so that the next start begins with nothing in progress.
    esperar(grabadora.cancelar());

    try {
        // WhatsApp has no WAV to fall back on, so the AAC failure is the last error and its text
        // reaches the message.
        esperar(grabadora.empezar(q("whatsapp")));
        ADD_FAILURE() << "started";
    } catch (const ErrorDeGrabacion& error) {
        EXPECT_EQ(error.mensaje(), q("Este equipo no puede grabar notas de voz (sin códec)."));
    }
}

TEST_F(GrabadoraGuionTest, RecordingsGoIntoAFreshPrivateFolderAndLeaveNothingBehind) {
    esperar(grabadora.empezar(q("whatsapp")));
    const QString ruta = guion().rutas.back();
    const QFileInfo archivo(ruta);
    EXPECT_TRUE(archivo.exists());
    EXPECT_EQ(archivo.absolutePath(), grabadora.carpeta());
    EXPECT_TRUE(archivo.fileName().startsWith(q("nota-")));
    EXPECT_TRUE(archivo.fileName().endsWith(q(".m4a")));
    // The folder hangs directly from the system's temporary directory. Both sides go through
    // absolutePath so that they are written the same way.
    EXPECT_EQ(QFileInfo(grabadora.carpeta()).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    // The owner has full access, and group and others have none: mode 0700. Voice notes must not
    // be readable by other users of the machine while they are on disk.
    const QFileDevice::Permissions permisos = QFile::permissions(grabadora.carpeta());
    EXPECT_TRUE(permisos.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner));
    EXPECT_FALSE(permisos &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));

    const std::optional<NotaGrabada> nota = esperar(grabadora.parar());
    ASSERT_TRUE(nota.has_value());
    EXPECT_EQ(nota->nombre, q("nota-de-voz.m4a"));
    EXPECT_EQ(nota->mime, q("audio/mp4"));
    EXPECT_FALSE(QFile::exists(ruta));

    // A second recording on the same object shows that stopping leaves it ready for use, and that
    // cancelling deletes the file just as stopping does.
    esperar(grabadora.empezar(q("whatsapp")));
    const QString cancelada = guion().rutas.back();
    esperar(grabadora.cancelar());
    EXPECT_EQ(guion().cancelaciones, 1);
    EXPECT_FALSE(QFile::exists(cancelada));

    // The path is kept now because closing removes the folder. The recordings were already gone
    // from it, so closing only has to take away the empty folder and release the desktop recorder
    // once.
    const QString carpeta = grabadora.carpeta();
    EXPECT_TRUE(QDir(carpeta).isEmpty());
    grabadora.cerrar();
    EXPECT_EQ(guion().liberadas, 1);
    EXPECT_FALSE(QFileInfo::exists(carpeta));
}

TEST_F(GrabadoraGuionTest, StopGivesNoNoteWithoutAFileOrWithUnknownBytes) {
    // The desktop recorder says that it stopped but gives no file. That is a missing note, not an
    // error: parar returns nothing and does not throw.
    guion().sinArchivo = true;
    esperar(grabadora.empezar(q("web")));
    EXPECT_FALSE(esperar(grabadora.parar()).has_value());
    EXPECT_FALSE(QFile::exists(guion().rutas.back()));

    guion().sinArchivo = false;
    // Here there is a file, but its first bytes match no known container. It gives no note either
    // and is still deleted.
    guion().contenido = QByteArray("ID3\x04 not a container");
    esperar(grabadora.empezar(q("web")));
    EXPECT_FALSE(esperar(grabadora.parar()).has_value());
    EXPECT_FALSE(QFile::exists(guion().rutas.back()));
}

TEST_F(GrabadoraGuionTest, OnlyTheFileHandedToTheRecorderIsReadAndDeleted) {
    QTemporaryDir otra;
    const QString ajena = otra.filePath(q("ajena.m4a"));
    {
        // The inner block closes the file, and so writes its contents to disk, before the
        // recording starts.
        QFile archivo(ajena);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(guion().contenido);
    }
    // The foreign file holds the same contents that the scripted recorder normally gives, so only
    // its path can be the reason for refusing it. It must survive, since deleting whatever path
    // comes back could destroy a file that is not ours, while the file that was handed out is
    // still cleaned up.
    guion().otraRuta = ajena;
    esperar(grabadora.empezar(q("whatsapp")));
    EXPECT_FALSE(esperar(grabadora.parar()).has_value());
    EXPECT_TRUE(QFile::exists(ajena));
    EXPECT_FALSE(QFile::exists(guion().rutas.back()));
}

TEST_F(GrabadoraGuionTest, PermissionFollowsTheDesktopAndAReleasedRecorderAnswersNo) {
    EXPECT_TRUE(esperar(grabadora.permiso()));
    guion().permiso = false;
    EXPECT_FALSE(esperar(grabadora.permiso()));
    grabadora.cerrar();
    // Permission is granted again so that the answers below can only come from the recorder being
    // closed. Calls after closing answer no or give nothing; they do not throw.
    guion().permiso = true;
    EXPECT_FALSE(esperar(grabadora.permiso()));
    EXPECT_FALSE(esperar(grabadora.puedeGrabar(q("web"))));
    EXPECT_FALSE(esperar(grabadora.parar()).has_value());
}

// GStreamer itself, with a test tone for a microphone.
constexpr const char* kTonoDePrueba = "audiotestsrc is-live=true";

// Returns the first box of the given type with its 8-byte header, or nothing if there is none. It
// looks only at the top level: a size of 00 00 00 18 at offset 0 puts the next box at 24, and
// boxes nested inside are stepped over.
QByteArray cajaMp4(const QByteArray& bytes, const char* tipo) {
    // The top-level boxes of an MP4 file: size, type.
    qsizetype desde = 0;
    while (desde + 8 <= bytes.size()) {
        // The size is big-endian. Each byte goes through quint8 first, because a signed char of 80
        // or more would extend its sign over the other bytes.
        const quint32 tam = (quint8(bytes[desde]) << 24) | (quint8(bytes[desde + 1]) << 16) |
                            (quint8(bytes[desde + 2]) << 8) | quint8(bytes[desde + 3]);
        if (bytes.mid(desde + 4, 4) == tipo) {
            return bytes.mid(desde, tam);
        }
        // A size counts its own 8-byte header, so a smaller one cannot be stepped over. A size of
        // 0 would keep the loop at the same place for ever.
        if (tam < 8) {
            break;
        }
        desde += tam;
    }
    return {};
}

// The condition is never true, so the event loop runs for the whole 600 milliseconds while sound
// reaches the file. Stopping at once could leave a recording with no audio in it.
void grabarUnRato(GrabadoraDelAparato& grabadora, const QString& canal) {
    esperar(grabadora.empezar(canal));
    bombearHasta([] { return false; }, 600);
}

TEST(GrabadoraGStreamer, ARealRecordingForWhatsAppIsAFinishedMp4AndLeavesNoFile) {
    { QSettings().setValue(q(GstAudioRecorder::kPreferenciaFuente), q(kTonoDePrueba)); }
    // The engine and its real plugins come up after the preference is stored, so the test tone is
    // already chosen as the source when the recorder is used.
    TestEngine motor;
    motor.attachRealPlugins();
    auto* plataforma = motor.api().plugin<AudioRecorder>();
    ASSERT_NE(plataforma, nullptr);
    GrabadoraDelAparato grabadora(*plataforma);
    EXPECT_TRUE(esperar(grabadora.permiso()));
    ASSERT_TRUE(esperar(grabadora.puedeGrabar(q("whatsapp"))));
    grabarUnRato(grabadora, q("whatsapp"));
    const QString carpeta = grabadora.carpeta();
    const std::optional<NotaGrabada> nota = esperar(grabadora.parar());
    // Removed before the next ASSERT, which could end the test and leave the preference set for
    // the ones that follow.
    QSettings().remove(q(GstAudioRecorder::kPreferenciaFuente));
    ASSERT_TRUE(nota.has_value());
    EXPECT_EQ(nota->nombre, q("nota-de-voz.m4a"));
    EXPECT_EQ(nota->mime, q("audio/mp4"));
    // Stopping waited for the end of the stream: the muxer wrote its index.
    EXPECT_FALSE(cajaMp4(nota->bytes, "moov").isEmpty());
    // The "moov" box describes the tracks, and "mp4a" in it marks an AAC one. "mdat" holds the
    // sound itself, and the minimum size rules out a well-formed file with next to nothing
    // recorded.
    EXPECT_TRUE(cajaMp4(nota->bytes, "moov").contains("mp4a"));
    EXPECT_GT(cajaMp4(nota->bytes, "mdat").size(), 1000);
    EXPECT_TRUE(QDir(carpeta).isEmpty());
    grabadora.cerrar();
    EXPECT_FALSE(QFileInfo::exists(carpeta));
}

TEST(GrabadoraGStreamer, WithoutAnAacEncoderOnlyChannelsThatTakeWavRecord) {
    // Hiding both AAC encoder elements makes GStreamer look as if it lacked them, so the result
    // does not depend on which plugins the machine has installed.
    GstAudioRecorder plataforma(GstAudioRecorder::Options{
        .source = q(kTonoDePrueba), .hiddenFactories = {q("voaacenc"), q("avenc_aac")}});
    GrabadoraDelAparato grabadora(plataforma);
    for (const char* canal : {"whatsapp", "telegram"}) {
        SCOPED_TRACE(canal);
        EXPECT_FALSE(esperar(grabadora.puedeGrabar(q(canal))));
        // Starting must fail by itself as well, for a caller that did not ask puedeGrabar first.
        EXPECT_THROW(esperar(grabadora.empezar(q(canal))), ErrorDeGrabacion);
    }
    ASSERT_TRUE(esperar(grabadora.puedeGrabar(q("facebook"))));
    grabarUnRato(grabadora, q("facebook"));
    const std::optional<NotaGrabada> nota = esperar(grabadora.parar());
    ASSERT_TRUE(nota.has_value());
    EXPECT_EQ(nota->nombre, q("nota-de-voz.wav"));
    EXPECT_EQ(nota->mime, q("audio/wav"));
    // 16-bit mono at 16 kHz: a header, then about 32,000 bytes a second.
    EXPECT_EQ(nota->bytes.mid(8, 4), QByteArray("WAVE"));
    // 600 milliseconds would be about 19,200 bytes; the limit is a quarter of a second's worth, to
    // allow for a slow start of the pipeline.
    EXPECT_GT(nota->bytes.size(), 8'000);
    EXPECT_TRUE(QDir(grabadora.carpeta()).isEmpty());
}

TEST(GrabadoraGStreamer, ACancelledRecordingLeavesNoFile) {
    GstAudioRecorder plataforma(GstAudioRecorder::Options{.source = q(kTonoDePrueba)});
    GrabadoraDelAparato grabadora(plataforma);
    grabarUnRato(grabadora, q("whatsapp"));
    // Makes sure that a file exists during the recording. Otherwise the empty folder after
    // cancelling would prove nothing.
    EXPECT_FALSE(QDir(grabadora.carpeta()).isEmpty());
    esperar(grabadora.cancelar());
    EXPECT_TRUE(QDir(grabadora.carpeta()).isEmpty());
    // And the microphone can be opened again.
    grabarUnRato(grabadora, q("whatsapp"));
    // The second recording gives a note only if cancelling released the source and left the
    // recorder ready to start again.
    EXPECT_TRUE(esperar(grabadora.parar()).has_value());
}

}  // namespace
