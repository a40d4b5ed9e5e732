/*
 * Plays a scripted peer for code that opens a microphone and answers an offer. WebRtcDePrueba
 * shares one GuionDeWebRtc with the streams, tracks and connections it makes, so a test can set
 * answers and read counts there even after those objects are gone. Replies are queued as
 * zero-delay timers, so they need a running event loop. Handlers must be set before the queued
 * step of setLocalDescription() runs, or the gathering report reaches nobody.
 */
#pragma once

#include "interfaces/webrtc.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

// What the scripted WebRTC stack answers and what it was asked, shared by all it makes. It is
// for what a real peer cannot be made to do on demand: never finish gathering, lose the local
// description, fail the connection at a chosen moment.
struct GuionDeWebRtc {
    // Gathering reports "complete" once the local description is set.
    bool reunir = true;
    // The local description reads as none.
    bool sinDescripcionLocal = false;
    QString sdpDeLaRespuesta = QStringLiteral("v=0 respuesta creada");
    QString sdpLocal = QStringLiteral("v=0 respuesta con candidatos");

    int microfonosAbiertos = 0;
    int pistasParadas = 0;
    int conexionesCerradas = 0;
    std::vector<QString> ofertas;
    // One entry per setEnabled() call, in order, even when the value did not change; a track's
    // initial enabled state adds none.
    std::vector<bool> pistaHabilitada;
    // Holds a single set: the connection that called setHandlers() last owns it, and a
    // connection's first close() empties it.
    RtcPeerConnection::Handlers handlers;
};

class PistaDePrueba final : public MediaStreamTrack {
public:
    explicit PistaDePrueba(std::shared_ptr<GuionDeWebRtc> guion) : guion_(std::move(guion)) {}
    QString kind() const override { return QStringLiteral("audio"); }
    bool enabled() const override { return habilitada_; }
    void setEnabled(bool habilitada) override {
        habilitada_ = habilitada;
        guion_->pistaHabilitada.push_back(habilitada);
    }
    void stop() override { ++guion_->pistasParadas; }

private:
    std::shared_ptr<GuionDeWebRtc> guion_;
    bool habilitada_ = true;
};

class MicrofonoDePrueba final : public MediaStream {
public:
    explicit MicrofonoDePrueba(std::shared_ptr<GuionDeWebRtc> guion)
        : pista_(std::make_shared<PistaDePrueba>(std::move(guion))) {}
    std::vector<std::shared_ptr<MediaStreamTrack>> audioTracks() const override { return {pista_}; }
    void dispose() override {}

private:
    std::shared_ptr<MediaStreamTrack> pista_;
};

// Answers from the event loop, as the real one does; closing drops what is pending.
class ConexionDePrueba final : public QObject, public RtcPeerConnection {
public:
    explicit ConexionDePrueba(std::shared_ptr<GuionDeWebRtc> guion) : guion_(std::move(guion)) {}
    // Destroying an open connection counts as closing it; after an explicit close() the count
    // stays at one.
    ~ConexionDePrueba() override { close(); }

    void setHandlers(Handlers handlers) override { guion_->handlers = std::move(handlers); }
    void addTrack(std::shared_ptr<MediaStreamTrack>, std::shared_ptr<MediaStream>) override {}
    void setRemoteDescription(RtcSessionDescription descripcion, Done done) override {
        guion_->ofertas.push_back(descripcion.sdp);
        luego([done] { done(std::nullopt); });
    }
    void createAnswer(RtcAnswerOptions, DescriptionDone done) override {
        // Copied now, so changing the script before the queued reply runs does not alter this
        // answer.
        const QString sdp = guion_->sdpDeLaRespuesta;
        luego([done, sdp] {
            done(RtcSessionDescription{QStringLiteral("answer"), sdp}, std::nullopt);
        });
    }
    void setLocalDescription(RtcSessionDescription, Done done) override {
        luego([this, done] {
            done(std::nullopt);
            // Read after done() has run: if that callback closes the connection, the handlers are
            // already empty and no gathering state is reported.
            if (guion_->reunir && guion_->handlers.iceGatheringState) {
                guion_->handlers.iceGatheringState(RtcIceGatheringState::complete);
            }
        });
    }
    void localDescription(DescriptionDone done) override {
        const bool ninguna = guion_->sinDescripcionLocal;
        const QString sdp = guion_->sdpLocal;
        luego([done, ninguna, sdp] {
            if (ninguna) {
                // Neither a description nor an error: the call succeeds but has nothing to give.
                done(std::nullopt, std::nullopt);
            } else {
                done(RtcSessionDescription{QStringLiteral("answer"), sdp}, std::nullopt);
            }
        });
    }
    void close() override {
        if (!cerrada_) {
            cerrada_ = true;
            ++guion_->conexionesCerradas;
            // Releases whatever the handlers captured and turns a later informar() into a no-op.
            guion_->handlers = {};
        }
    }

private:
    template <class F>
    void luego(F fn) {
        // The context object cancels the timer if the connection is destroyed first; the cerrada_
        // check covers one that is closed but still alive.
        QTimer::singleShot(0, this, [this, fn = std::move(fn)] {
            if (!cerrada_) {
                fn();
            }
        });
    }

    std::shared_ptr<GuionDeWebRtc> guion_;
    bool cerrada_ = false;
};

class WebRtcDePrueba final : public QObject, public WebRtc {
public:
    std::shared_ptr<GuionDeWebRtc> guion = std::make_shared<GuionDeWebRtc>();

    void getUserMedia(MediaConstraints, StreamDone done) override {
        const std::shared_ptr<GuionDeWebRtc> g = guion;
        // The lambda holds the script itself, and the timer is dropped if this object goes first,
        // so the microphone is then neither counted nor delivered.
        QTimer::singleShot(0, this, [g, done] {
            ++g->microfonosAbiertos;
            done(std::make_shared<MicrofonoDePrueba>(g), std::nullopt);
        });
    }
    std::unique_ptr<RtcPeerConnection> createPeerConnection(const RtcConfiguration&,
                                                            QString*) override {
        return std::make_unique<ConexionDePrueba>(guion);
    }

    // The connection reports a state, as from its streaming threads.
    void informar(RtcPeerConnectionState estado) {
        // Runs the handler before returning, in the caller's thread, without the event loop.
        if (guion->handlers.connectionState) {
            guion->handlers.connectionState(estado);
        }
    }
};
