#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class AudioRecorder;
class AudioRecording;
class QTemporaryDir;

// A finished voice note: the whole file, its type and name as its bytes tell them.
struct NotaGrabada {
    QByteArray bytes;
    QString mime;    // "audio/mp4"
    QString nombre;  // "nota-de-voz.m4a"

    bool operator==(const NotaGrabada&) const = default;
};

// A recording that could not start or whose file could not be read; mensaje() in Spanish.
class ErrorDeGrabacion : public std::runtime_error {
public:
    explicit ErrorDeGrabacion(const QString& mensaje)
        : std::runtime_error(mensaje.toStdString()), mensaje_(mensaje) {}

    const QString& mensaje() const { return mensaje_; }

private:
    QString mensaje_;
};

enum class FormatoDeGrabacion { aacLc, wav };

// Records voice notes for one conversation channel through the desktop's recorder. Each
// recording goes into a fresh file of a folder of its own (0700) under the temporary
// directory; the file goes once it is read or the recording is cancelled, and the folder with
// cerrar() or the object.
class GrabadoraDelAparato : public QObject {
    Q_OBJECT
public:
    explicit GrabadoraDelAparato(AudioRecorder& plataforma, QObject* parent = nullptr);
    ~GrabadoraDelAparato() override;

    // Whether the microphone may be used; any failure answers false.
    QCoro::Task<bool> permiso();
    // Whether one of the channel's formats can be recorded here.
    QCoro::Task<bool> puedeGrabar(QString canal);
    // Starts the first of the channel's usable formats that starts; throws ErrorDeGrabacion
    // when none does.
    QCoro::Task<> empezar(QString canal);
    // The finished note; none without a file or with a container that is not recognised.
    // A file that cannot be read throws ErrorDeGrabacion.
    QCoro::Task<std::optional<NotaGrabada>> parar();
    // Stops and discards the running recording; failures are ignored.
    QCoro::Task<> cancelar();
    // Releases the desktop's recorder and the folder; nothing works afterwards.
    void cerrar();

    // The formats tried for a channel, in order: AAC-LC alone for WhatsApp and Telegram,
    // then WAV for every other channel.
    static std::vector<FormatoDeGrabacion> preferidos(const QString& canal);
    // Where this recorder's files go, empty before the first recording.
    QString carpeta() const;

private:
    QCoro::Task<std::vector<FormatoDeGrabacion>> formatos(QString canal);
    // None when it started, else why not.
    QCoro::Task<std::optional<QString>> empezarCon(FormatoDeGrabacion formato);

    std::unique_ptr<AudioRecording> plataforma_;
    std::unique_ptr<QTemporaryDir> carpeta_;
    QString ruta_;
};
