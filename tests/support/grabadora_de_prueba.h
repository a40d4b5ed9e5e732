#pragma once

#include "interfaces/audio_recorder.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <set>
#include <vector>

// What the scripted recorders answer and what they were asked, shared by every recorder made.
struct GuionDeGrabadora {
    using Encoder = AudioRecording::Encoder;

    bool permiso = true;
    std::set<Encoder> admitidos{Encoder::aacLc, Encoder::wav};
    std::map<Encoder, QString> fallaAlEmpezar;
    // Written into the recording's file when it stops: an MP4's first box by default.
    QByteArray contenido = QByteArray(
                               "\0\0\0\x18"
                               "ftypM4A ",
                               12) +
                           QByteArray(64, 'a');
    // Stop answers no file.
    bool sinArchivo = false;
    // Stop leaves a folder where the file was, which cannot be read.
    bool ilegible = false;
    // Stop answers this path instead of the recording's.
    QString otraRuta;
    // Start waits for abrirMicrofono() instead of answering from the event loop.
    bool retenerInicio = false;

    std::vector<AudioRecording::Config> inicios;
    std::vector<QString> rutas;
    int creadas = 0;
    int liberadas = 0;
    int paradas = 0;
    int cancelaciones = 0;
    AudioRecording::StartCallback inicioPendiente;

    void abrirMicrofono(const std::optional<QString>& error = std::nullopt) {
        std::exchange(inicioPendiente, nullptr)(error);
    }
};

// The desktop's recorder, scripted: answers come from the event loop, as the real one's do.
class GrabacionDePrueba final : public QObject, public AudioRecording {
public:
    explicit GrabacionDePrueba(std::shared_ptr<GuionDeGrabadora> guion) : guion_(std::move(guion)) {
        ++guion_->creadas;
    }
    ~GrabacionDePrueba() override { ++guion_->liberadas; }

    void hasPermission(BoolCallback done) override {
        luego([this, done] { done(guion_->permiso); });
    }
    void isEncoderSupported(Encoder encoder, BoolCallback done) override {
        luego([this, done, encoder] { done(guion_->admitidos.count(encoder) > 0); });
    }
    void start(const Config& config, const QString& path, StartCallback done) override {
        guion_->inicios.push_back(config);
        guion_->rutas.push_back(path);
        ruta_ = path;
        std::optional<QString> error;
        if (const auto falla = guion_->fallaAlEmpezar.find(config.encoder);
            falla != guion_->fallaAlEmpezar.end()) {
            error = falla->second;
        }
        if (guion_->retenerInicio && !error) {
            guion_->inicioPendiente = std::move(done);
            return;
        }
        luego([done, error] { done(error); });
    }
    void stop(StopCallback done) override {
        ++guion_->paradas;
        std::optional<QString> ruta;
        if (!guion_->otraRuta.isEmpty()) {
            ruta = guion_->otraRuta;
        } else if (guion_->ilegible && !ruta_.isEmpty()) {
            QFile::remove(ruta_);
            QDir().mkdir(ruta_);
            ruta = ruta_;
        } else if (!guion_->sinArchivo && !ruta_.isEmpty()) {
            QFile archivo(ruta_);
            if (archivo.open(QIODevice::WriteOnly)) {
                archivo.write(guion_->contenido);
                ruta = ruta_;
            }
        }
        luego([done, ruta] { done(ruta); });
    }
    void cancel(DoneCallback done) override {
        ++guion_->cancelaciones;
        if (!ruta_.isEmpty()) {
            QFile::remove(ruta_);
        }
        luego([done] { done(); });
    }

private:
    template <class F>
    void luego(F fn) {
        QTimer::singleShot(0, this, std::move(fn));
    }

    std::shared_ptr<GuionDeGrabadora> guion_;
    QString ruta_;
};

struct GrabadoraDePrueba final : AudioRecorder {
    std::shared_ptr<GuionDeGrabadora> guion = std::make_shared<GuionDeGrabadora>();

    std::unique_ptr<AudioRecording> create() override {
        return std::make_unique<GrabacionDePrueba>(guion);
    }
};
