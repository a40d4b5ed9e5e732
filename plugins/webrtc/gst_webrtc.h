#pragma once

#include "interfaces/webrtc.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QObject;

// Voice calls over GStreamer's webrtcbin. The microphone is an element of the audio-source
// class; each connection is a pipeline of its own that answers the peer's offer, sends Opus
// with the offer's payload type and plays what it receives on the output.
class GstWebRtc final : public WebRtc {
public:
    static constexpr const char* kPreferenciaFuente = "llamadas.fuente";
    static constexpr const char* kPreferenciaSalida = "llamadas.salida";
    static constexpr const char* kFuentePorDefecto = "autoaudiosrc";
    static constexpr const char* kSalidaPorDefecto = "autoaudiosink";

    // Every member has an initializer, so that designated initializers may leave any out.
    struct Options {
        // An audio source element and its properties, "audiotestsrc is-live=true". Empty: the
        // preference kPreferenciaFuente, read at each use, else kFuentePorDefecto.
        QString source{};
        // An audio sink element and its properties, or "fakesink". Empty: the preference
        // kPreferenciaSalida, read at each use, else kSalidaPorDefecto.
        QString sink{};
        // When given, ICE gathers candidates on these addresses only.
        QStringList localAddresses{};
        // When set, told on this thread the peak of the received audio (dB, the loudest
        // channel) about ten times a second.
        std::function<void(double)> receivedLevel{};
        // How long webrtcbin may take over one step of the negotiation.
        std::chrono::milliseconds timeout{5000};
    };

    GstWebRtc();
    explicit GstWebRtc(Options options);
    ~GstWebRtc() override;

    void getUserMedia(MediaConstraints constraints, StreamDone done) override;
    std::unique_ptr<RtcPeerConnection> createPeerConnection(const RtcConfiguration& configuration,
                                                            QString* error) override;

private:
    Options options_;
    // Holds the answers of getUserMedia until the event loop gives them; they go with it.
    std::unique_ptr<QObject> answers_;
};
