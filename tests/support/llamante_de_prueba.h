#pragma once

#include <QString>

#include <memory>
#include <optional>

// The other end of a voice call, over plain GStreamer: a webrtcbin that sends a sine tone as Opus
// with payload type 111, measures what it receives, and makes the offer. Candidates are
// gathered on 127.0.0.1 only, with no STUN server. Every wait is bounded and runs the Qt event
// loop, so that code under test on the same thread goes on meanwhile.
class LlamanteDePrueba {
public:
    LlamanteDePrueba();
    ~LlamanteDePrueba();
    LlamanteDePrueba(const LlamanteDePrueba&) = delete;
    LlamanteDePrueba& operator=(const LlamanteDePrueba&) = delete;

    // Makes the offer, sets it as the local description and waits until the candidates are
    // gathered: its SDP with them. None when a step failed or `timeoutMs` passed first.
    std::optional<QString> oferta(int timeoutMs = 5000);
    // Sets the peer's answer; false when it was refused or `timeoutMs` passed first.
    bool contestada(const QString& sdpAnswer, int timeoutMs = 5000);

    bool conectado() const;
    // False when `timeoutMs` passed before the connection was up.
    bool esperarConexion(int timeoutMs = 10000);

    // The loudest peak (dB) of the audio received over the last 300 ms; -infinity when none
    // came.
    double picoRecibido() const;
    // Whether the pipeline reported an error or the connection failed, and what went wrong.
    bool fallo() const;
    QString motivoDelFallo() const;

private:
    struct Partes;
    std::unique_ptr<Partes> partes_;
};
