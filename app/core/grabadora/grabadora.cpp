/*
 * Runs voice-note recordings as coroutines over a callback-based platform recorder. Starting asks
 * which of the channel's formats the recorder supports, then tries them in order, each in a newly
 * created file inside a temporary folder. The path of a started recording waits in ruta_ until
 * stopping or cancelling takes it out, so each recording is consumed once. Stopping reads the file
 * back and names the note after the container found in its bytes. The object may be destroyed or
 * closed during any wait, so later steps check for that or work on local values.
 */
#include "core/grabadora/grabadora.h"

#include "core/grabadora/leer_grabacion_io.h"
#include "core/utils/registro.h"
#include "core/utils/respuesta_esperada.h"
#include "interfaces/audio_recorder.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

namespace {

struct AjustesDeGrabacion {
    AudioRecording::Encoder encoder;
    int bitRate;
    int sampleRate;
    const char* extension;
};

AjustesDeGrabacion ajustesDe(FormatoDeGrabacion formato) {
    return formato == FormatoDeGrabacion::aacLc
               ? AjustesDeGrabacion{AudioRecording::Encoder::aacLc, 64'000, 44'100, "m4a"}
               : AjustesDeGrabacion{AudioRecording::Encoder::wav, 128'000, 16'000, "wav"};
}

}  // namespace

// The argument is a factory. What the object keeps is the recording made by create(), and the
// other methods treat a null one as a closed recorder.
GrabadoraDelAparato::GrabadoraDelAparato(AudioRecorder& plataforma, QObject* parent)
    : QObject(parent), plataforma_(plataforma.create()) {}

// Defaulted here because the header only forward-declares AudioRecording and QTemporaryDir, and
// unique_ptr needs complete types to delete them.
GrabadoraDelAparato::~GrabadoraDelAparato() = default;

// The comparison is exact and case-sensitive, so any other spelling of a channel gets both
// formats.
std::vector<FormatoDeGrabacion> GrabadoraDelAparato::preferidos(const QString& canal) {
    if (canal == QLatin1String("whatsapp") || canal == QLatin1String("telegram")) {
        return {FormatoDeGrabacion::aacLc};
    }
    return {FormatoDeGrabacion::aacLc, FormatoDeGrabacion::wav};
}

QString GrabadoraDelAparato::carpeta() const {
    return carpeta_ ? carpeta_->path() : QString();
}

QCoro::Task<bool> GrabadoraDelAparato::permiso() {
    if (!plataforma_) {
        co_return false;
    }
    const RespuestaEsperada<bool> espera(false);
    plataforma_->hasPermission(espera.respuesta());
    const QFuture<bool> futuro = espera.futuro();
    const bool dado = co_await futuro;
    co_return dado;
}

QCoro::Task<std::vector<FormatoDeGrabacion>> GrabadoraDelAparato::formatos(QString canal) {
    // QPointer turns null when the object is destroyed, which lets the code after a wait find out
    // before it touches a member.
    const QPointer<GrabadoraDelAparato> vivo(this);
    std::vector<FormatoDeGrabacion> usables;
    for (const FormatoDeGrabacion formato : preferidos(canal)) {
        // Tested on every turn because cerrar() can run while the previous answer is awaited; the
        // formats already confirmed are still returned.
        if (!plataforma_) {
            break;
        }
        const RespuestaEsperada<bool> espera(false);
        plataforma_->isEncoderSupported(ajustesDe(formato).encoder, espera.respuesta());
        const QFuture<bool> futuro = espera.futuro();
        const bool admitido = co_await futuro;
        if (!vivo) {
            co_return std::vector<FormatoDeGrabacion>{};
        }
        if (admitido) {
            usables.push_back(formato);
        }
    }
    co_return usables;
}

QCoro::Task<bool> GrabadoraDelAparato::puedeGrabar(QString canal) {
    const std::vector<FormatoDeGrabacion> usables = co_await formatos(canal);
    co_return !usables.empty();
}

QCoro::Task<std::optional<QString>> GrabadoraDelAparato::empezarCon(FormatoDeGrabacion formato) {
    const QPointer<GrabadoraDelAparato> vivo(this);
    if (!plataforma_) {
        co_return QStringLiteral("La grabadora ya se cerró.");
    }
    // Created by the first recording and reused by later ones. QTemporaryDir replaces the X's with
    // random characters and deletes the folder when it is destroyed.
    if (!carpeta_) {
        carpeta_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                   QStringLiteral("/marvessa-notas-XXXXXX"));
    }
    // An invalid folder is dropped so that the next attempt creates another instead of meeting the
    // same failure again.
    if (!carpeta_->isValid()) {
        carpeta_.reset();
        co_return QStringLiteral("No se pudo preparar la carpeta de las grabaciones.");
    }
    const AjustesDeGrabacion ajustes = ajustesDe(formato);
    const QString ruta = carpeta_->filePath(QStringLiteral("nota-") +
                                            QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                            QLatin1Char('.') + QLatin1String(ajustes.extension));
    {
        // NewOnly refuses an existing path, so two recordings named in the same millisecond end in
        // an error rather than one overwriting the other. The block closes the file before the
        // recorder is given its path.
        QFile archivo(ruta);
        if (!archivo.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            co_return QStringLiteral("No se pudo crear el archivo de la grabación: ") +
                archivo.errorString();
        }
    }
    const AudioRecording::Config config{.encoder = ajustes.encoder,
                                        .bitRate = ajustes.bitRate,
                                        .sampleRate = ajustes.sampleRate,
                                        .numChannels = 1,
                                        .autoGain = false,
                                        .echoCancel = false,
                                        .noiseSuppress = false};
    const RespuestaEsperada<std::optional<QString>> espera(
        QStringLiteral("La grabadora se cerró antes de empezar."));
    plataforma_->start(config, ruta, espera.respuesta());
    const QFuture<std::optional<QString>> futuro = espera.futuro();
    const std::optional<QString> error = co_await futuro;
    // The file created above is removed, so a failed format leaves nothing behind when empezar
    // goes on to the next one.
    if (error) {
        QFile::remove(ruta);
        co_return error;
    }
    // Set once the start has succeeded. A recorder that refused never leaves a path here for parar
    // or cancelar to act on.
    if (vivo) {
        ruta_ = ruta;
    }
    co_return std::nullopt;
}

QCoro::Task<> GrabadoraDelAparato::empezar(QString canal) {
    const QPointer<GrabadoraDelAparato> vivo(this);
    const std::vector<FormatoDeGrabacion> usables = co_await formatos(canal);
    std::optional<QString> ultimo;
    for (const FormatoDeGrabacion formato : usables) {
        if (!vivo) {
            break;
        }
        const std::optional<QString> error = co_await empezarCon(formato);
        if (!error) {
            co_return;
        }
        // Each failure replaces the one before: if AAC-LC fails to start and then WAV does too,
        // the exception carries the WAV reason.
        ultimo = error;
    }
    throw ErrorDeGrabacion(QStringLiteral("Este equipo no puede grabar notas de voz (") +
                           ultimo.value_or(QString()) + QStringLiteral(")."));
}

QCoro::Task<std::optional<NotaGrabada>> GrabadoraDelAparato::parar() {
    const QPointer<GrabadoraDelAparato> vivo(this);
    if (!plataforma_) {
        co_return std::nullopt;
    }
    const RespuestaEsperada<std::optional<QString>> espera(std::nullopt);
    plataforma_->stop(espera.respuesta());
    const QFuture<std::optional<QString>> futuro = espera.futuro();
    const std::optional<QString> ruta = co_await futuro;
    if (!vivo) {
        co_return std::nullopt;
    }
    // Taken after the wait, so if cancelar ran meanwhile it has already emptied the path and this
    // call returns no note.
    const QString propia = std::exchange(ruta_, QString());
    // Only the file handed to the recorder is read and deleted.
    if (!ruta || propia.isEmpty() || *ruta != propia) {
        // When the recorder reports no path or a different one, our own file is deleted and the
        // reported one is left alone.
        if (!propia.isEmpty()) {
            QFile::remove(propia);
        }
        co_return std::nullopt;
    }
    const QByteArray bytes = leerGrabacion(propia);
    const std::optional<TipoDeGrabacion> tipo = tipoDeGrabacion(bytes);
    // leerGrabacion has already deleted the file by now, so an unrecognised recording is lost and
    // leaves just this warning.
    if (!tipo) {
        qCWarning(lcUi) << "la grabación no tiene un contenedor de sonido conocido";
        co_return std::nullopt;
    }
    // Type and name follow the bytes, not the format requested: a recording that begins with
    // "OggS" becomes nota-de-voz.ogg even if AAC-LC was asked for.
    co_return NotaGrabada{bytes, tipo->mime, QStringLiteral("nota-de-voz.") + tipo->extension};
}

QCoro::Task<> GrabadoraDelAparato::cancelar() {
    const QPointer<GrabadoraDelAparato> vivo(this);
    // Taken before the wait, unlike in parar, so that a parar still in progress finds no path and
    // cannot return the discarded note. The local copy is what gets deleted afterwards.
    const QString ruta = std::exchange(ruta_, QString());
    if (plataforma_) {
        const RespuestaEsperada<bool> espera(false);
        const std::function<void(bool)> respuesta = espera.respuesta();
        // The recorder's callback carries no value, so this wrapper supplies one. It merely marks
        // the end of the wait and is not looked at.
        plataforma_->cancel([respuesta] { respuesta(true); });
        const QFuture<bool> futuro = espera.futuro();
        co_await futuro;
    }
    if (!ruta.isEmpty()) {
        QFile::remove(ruta);
    }
}

// Destroys the recorder before the folder its files are in. Coroutines still waiting find the null
// recorder at their next check.
void GrabadoraDelAparato::cerrar() {
    plataforma_.reset();
    carpeta_.reset();
    ruta_.clear();
}
