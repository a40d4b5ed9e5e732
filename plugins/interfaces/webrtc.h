#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// WebRTC for voice calls: capturing the microphone and peer connections, audio only, shaped
// after the browser's API. Every call returns at once; its answer comes later (never inside the
// call), at most once, on the thread that made the object. Closing or destroying an object
// drops the answers still pending unanswered (their callbacks are destroyed without a call), and
// its events stop.

// An SDP with its type: "offer", "answer", "pranswer" or "rollback".
struct RtcSessionDescription {
    QString type;
    QString sdp;

    bool operator==(const RtcSessionDescription&) const = default;
};

// One captured track. A disabled track goes on sending, silence.
class MediaStreamTrack {
public:
    virtual ~MediaStreamTrack() = default;

    // "audio".
    virtual QString kind() const = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Ends the track and releases its device; it never starts again.
    virtual void stop() = 0;
};

class MediaStream {
public:
    virtual ~MediaStream() = default;

    virtual std::vector<std::shared_ptr<MediaStreamTrack>> audioTracks() const = 0;
    // Releases the stream: every track of it stops.
    virtual void dispose() = 0;
};

struct MediaConstraints {
    bool audio = true;
    bool video = false;
};

struct RtcIceServer {
    // "stun:host:port".
    QStringList urls;
};

struct RtcConfiguration {
    std::vector<RtcIceServer> iceServers{};
    QString sdpSemantics = QStringLiteral("unified-plan");
};

struct RtcAnswerOptions {
    bool offerToReceiveAudio = true;
    bool offerToReceiveVideo = false;
};

enum class RtcPeerConnectionState { fresh, connecting, connected, disconnected, failed, closed };
enum class RtcIceGatheringState { fresh, gathering, complete };

// One peer connection. The received audio plays on the desktop's output by itself.
class RtcPeerConnection {
public:
    // None when it worked, else why not.
    using Done = std::function<void(const std::optional<QString>& error)>;
    // The description, or none and why not (a reading that finds none has no error either).
    using DescriptionDone =
        std::function<void(const std::optional<RtcSessionDescription>& description,
                           const std::optional<QString>& error)>;

    struct Handlers {
        std::function<void(RtcPeerConnectionState)> connectionState{};
        std::function<void(RtcIceGatheringState)> iceGatheringState{};
        // A remote track came; it plays without anything more.
        std::function<void()> track{};
    };

    virtual ~RtcPeerConnection() = default;

    // Replaces the handlers; the states before the call are not told again.
    virtual void setHandlers(Handlers handlers) = 0;
    // Sends `track` of `stream` to the peer.
    virtual void addTrack(std::shared_ptr<MediaStreamTrack> track,
                          std::shared_ptr<MediaStream> stream) = 0;
    virtual void setRemoteDescription(RtcSessionDescription description, Done done) = 0;
    virtual void createAnswer(RtcAnswerOptions options, DescriptionDone done) = 0;
    // Starts gathering candidates.
    virtual void setLocalDescription(RtcSessionDescription description, Done done) = 0;
    // The local description as it stands, with the candidates gathered so far; none before one
    // was set.
    virtual void localDescription(DescriptionDone done) = 0;
    // Ends the connection and drops every pending answer.
    virtual void close() = 0;
};

// The desktop's WebRTC stack.
class WebRtc {
public:
    static constexpr const char* kInterface = "velarix.webrtc";

    // The stream, or none and why the microphone could not be opened.
    using StreamDone = std::function<void(std::shared_ptr<MediaStream> stream,
                                          const std::optional<QString>& error)>;

    virtual ~WebRtc() = default;

    // Opens the microphone.
    virtual void getUserMedia(MediaConstraints constraints, StreamDone done) = 0;
    // A new connection, or none with `error` set when the configuration cannot be served (an
    // ICE server that is no "stun:host:port", video, another SDP semantics).
    virtual std::unique_ptr<RtcPeerConnection> createPeerConnection(
        const RtcConfiguration& configuration, QString* error) = 0;
};
