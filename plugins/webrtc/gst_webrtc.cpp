/*
 * Carries voice calls over GStreamer's webrtcbin: opens the microphone, builds one pipeline per
 * connection, negotiates SDP and plays what the peer sends. GStreamer calls back on its own
 * threads, and RtcGstLink queues each step on the connection's thread, where the handlers and the
 * table of pending answers need no lock. A negotiation step files its answer under a number;
 * whichever comes first of reply, timeout and close() takes it out, so it is called at most once.
 * Tracks added before the peer's offer wait for it, because the offer sets the Opus payload type.
 */
#include "gst_webrtc.h"

#include "common/glib_ptr.h"
#include "common/gst_elementos.h"

#ifndef GST_USE_UNSTABLE_API
// The WebRTC library of GStreamer 1.22 still calls its API unstable, and warns without this.
#define GST_USE_UNSTABLE_API
#endif
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QObject>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct RtcSdpFree {
    void operator()(GstSDPMessage* message) const { gst_sdp_message_free(message); }
};
using RtcSdpPtr = std::unique_ptr<GstSDPMessage, RtcSdpFree>;

// Frees the SDP message inside the description too, so a message given to a description must have
// left its RtcSdpPtr.
struct RtcDescriptionFree {
    void operator()(GstWebRTCSessionDescription* description) const {
        gst_webrtc_session_description_free(description);
    }
};
using RtcDescriptionPtr = std::unique_ptr<GstWebRTCSessionDescription, RtcDescriptionFree>;

QString rtcVoiceOnly() {
    return QStringLiteral("Solo se pueden hacer llamadas de voz.");
}

QString rtcClosed() {
    return QStringLiteral("La llamada ya terminó.");
}

// The match is exact and case-sensitive: "offer" is found, "Offer" gives none.
std::optional<GstWebRTCSDPType> rtcSdpType(const QString& type) {
    const std::pair<const char*, GstWebRTCSDPType> types[] = {
        {"offer", GST_WEBRTC_SDP_TYPE_OFFER},
        {"pranswer", GST_WEBRTC_SDP_TYPE_PRANSWER},
        {"answer", GST_WEBRTC_SDP_TYPE_ANSWER},
        {"rollback", GST_WEBRTC_SDP_TYPE_ROLLBACK},
    };
    for (const auto& [name, value] : types) {
        if (type == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

// How an error names a description of this type.
QString rtcSdpNoun(GstWebRTCSDPType type) {
    switch (type) {
        case GST_WEBRTC_SDP_TYPE_OFFER:
            return QStringLiteral("La oferta");
        case GST_WEBRTC_SDP_TYPE_PRANSWER:
            return QStringLiteral("La respuesta provisional");
        default:
            return QStringLiteral("La respuesta");
    }
}

// The description for webrtcbin; null with `error` set when it cannot be read. A rollback
// carries no SDP.
RtcDescriptionPtr rtcReadDescription(const RtcSessionDescription& given, QString* error) {
    const std::optional<GstWebRTCSDPType> type = rtcSdpType(given.type);
    if (!type) {
        *error = QStringLiteral("Tipo de descripción desconocido: ") + given.type;
        return nullptr;
    }
    // The message is owned from here on, so the early returns below free it.
    GstSDPMessage* raw = nullptr;
    gst_sdp_message_new(&raw);
    RtcSdpPtr message(raw);
    const QByteArray text = given.sdp.toUtf8();
    if (*type != GST_WEBRTC_SDP_TYPE_ROLLBACK && text.trimmed().isEmpty()) {
        *error = rtcSdpNoun(*type) + QStringLiteral(" no se pudo leer: está vacía.");
        return nullptr;
    }
    if (*type != GST_WEBRTC_SDP_TYPE_ROLLBACK) {
        const GstSDPResult parsed =
            gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()),
                                         static_cast<guint>(text.size()), message.get());
        // The parser passes over every line it does not know, so that a text which is no SDP
        // at all reads as an empty message: one without its first two lines is refused here.
        const GstSDPOrigin* origin = gst_sdp_message_get_origin(message.get());
        // g_strcmp0 accepts null, so a message without a version compares as different from "0"
        // and is refused too.
        if (parsed != GST_SDP_OK || g_strcmp0(gst_sdp_message_get_version(message.get()), "0") ||
            !origin || !origin->sess_id) {
            *error = rtcSdpNoun(*type) +
                     QStringLiteral(" no se pudo leer: no empieza con las líneas v=0 y o=.");
            return nullptr;
        }
    }
    // The description takes the message over, hence release() and not get().
    return RtcDescriptionPtr(gst_webrtc_session_description_new(*type, message.release()));
}

// The payload type of Opus in the first audio m-line that offers it.
std::optional<int> rtcOpusPayload(const GstSDPMessage* message) {
    // Reads the value of an rtpmap line: "111 opus/48000/2" gives 111, and "97 OPUS/48000" gives
    // 97.
    static const QRegularExpression rtpmap(QStringLiteral("^(\\d{1,3})\\s+opus/48000(/\\d+)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "audio") != 0) {
            continue;
        }
        QStringList formats;
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            formats << QString::fromUtf8(gst_sdp_media_get_format(media, f));
        }
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(media, a);
            if (g_strcmp0(attribute->key, "rtpmap") != 0) {
                continue;
            }
            const auto match = rtpmap.match(QString::fromUtf8(attribute->value).trimmed());
            const int payload = match.captured(1).toInt();
            // A payload type has seven bits, so 128 to 999 match the pattern but are passed over.
            // The number must also stand among the formats of the m-line, or the peer does not
            // really offer it. Without a match captured(1) is empty and payload is 0, which
            // hasMatch() keeps from being taken for a real type.
            if (match.hasMatch() && payload <= 127 && formats.contains(match.captured(1))) {
                return payload;
            }
        }
    }
    return std::nullopt;
}

// webrtcbin's "stun://host:port" for "stun:host:port".
std::optional<QString> rtcStunServer(const QString& url) {
    // The host is a name, an IPv4 address or an IPv6 address in brackets, which stay in the
    // result. A URL without a port, or with another scheme such as "turn:", gives none.
    static const QRegularExpression form(
        QStringLiteral("^stun:([^\\s/?#@:\\[\\]]+|\\[[0-9A-Fa-f:.]+\\]):(\\d{1,5})$"));
    const auto match = form.match(url);
    const int port = match.captured(2).toInt();
    if (!match.hasMatch() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return QStringLiteral("stun://%1:%2").arg(match.captured(1)).arg(port);
}

// Both enumerations list the states in the same order as webrtcbin's.
static_assert(GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED == 5 &&
              GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE == 2);

// The state is used as an index, so 2 gives connected; the assertion above guards the length of
// the lists. A value outside the table reads as fresh.
RtcPeerConnectionState rtcConnectionState(GstWebRTCPeerConnectionState state) {
    using S = RtcPeerConnectionState;
    constexpr S states[] = {S::fresh,        S::connecting, S::connected,
                            S::disconnected, S::failed,     S::closed};
    return state >= 0 && state < int(std::size(states)) ? states[state] : S::fresh;
}

RtcIceGatheringState rtcGatheringState(GstWebRTCICEGatheringState state) {
    using S = RtcIceGatheringState;
    constexpr S states[] = {S::fresh, S::gathering, S::complete};
    return state >= 0 && state < int(std::size(states)) ? states[state] : S::fresh;
}

// Copies type and text into Qt strings, so the result no longer depends on the GStreamer
// description and can cross threads.
RtcSessionDescription rtcDescriptionOf(const GstWebRTCSessionDescription* description) {
    const GCharPtr text(gst_sdp_message_as_text(description->sdp));
    return {QString::fromUtf8(gst_webrtc_sdp_type_to_string(description->type)),
            QString::fromUtf8(text.get())};
}

// What a step of the negotiation came back with.
struct RtcGstReply {
    // Both empty means success with nothing to describe, as after setting a description or reading
    // a local one that is not there yet.
    std::optional<RtcSessionDescription> description{};
    std::optional<QString> error{};
};

// Read on the thread that replied, while the promise still holds its reply. `field` names the
// description the reply carries, if any.
RtcGstReply rtcReadReply(GstPromise* promise, const char* field) {
    RtcGstReply reply;
    // The wait returns at once when the promise is already settled, as it is inside its change
    // callback. An interrupted or expired promise has no reply to read.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        reply.error = QStringLiteral("La llamada se interrumpió.");
        return reply;
    }
    const GstStructure* structure = gst_promise_get_reply(promise);
    // A refused step still counts as replied; its reason comes in an "error" field. A null reply
    // is normal for steps that return nothing, so it is no error in itself.
    if (structure && gst_structure_has_field_typed(structure, "error", G_TYPE_ERROR)) {
        GErrorSlot error;
        gst_structure_get(structure, "error", G_TYPE_ERROR, error.out(), nullptr);
        reply.error = error ? error.message() : QStringLiteral("La llamada no se pudo negociar.");
        return reply;
    }
    if (field) {
        GstWebRTCSessionDescription* raw = nullptr;
        if (structure) {
            gst_structure_get(structure, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &raw, nullptr);
        }
        // gst_structure_get hands out a copy of the description, which is freed here.
        const RtcDescriptionPtr description(raw);
        if (description) {
            reply.description = rtcDescriptionOf(description.get());
        } else {
            reply.error = QStringLiteral("La llamada no dio su descripción.");
        }
    }
    return reply;
}

// Takes `source` to READY, where it opens its device; false with the element's own reason.
bool rtcOpenSource(GstElement* source, QString* error) {
    // A bus of its own catches the error the element posts before its state change fails.
    const GObjectPtr<GstBus> bus(gst_bus_new());
    gst_element_set_bus(source, bus.get());
    const bool opened = gst_element_set_state(source, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
    if (!opened) {
        // The pop does not wait: the error was posted while the state change was failing, so it is
        // already on the bus. Other messages ahead of it are discarded.
        const GstMessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        GErrorSlot reason;
        if (message) {
            gst_message_parse_error(message.get(), reason.out(), nullptr);
        }
        *error = reason ? QStringLiteral("No se pudo abrir el micrófono: ") + reason.message()
                        : QStringLiteral("No se pudo abrir el micrófono.");
        // A failed element may have been left half open, and GStreamer requires NULL before the
        // last reference goes.
        gst_element_set_state(source, GST_STATE_NULL);
    }
    // The private bus has done its work; a pipeline that takes the source later gives it its own.
    gst_element_set_bus(source, nullptr);
    return opened;
}

// The microphone: an opened source element, which a connection moves into its pipeline.
class RtcGstTrack final : public MediaStreamTrack {
public:
    explicit RtcGstTrack(GObjectPtr<GstElement> source) : source_(std::move(source)) {}

    ~RtcGstTrack() override {
        // Inside a pipeline the element lives on until the connection ends.
        if (!GST_OBJECT_PARENT(source_.get())) {
            // No pipeline took the source, so nobody else would close the device before the
            // element is freed.
            gst_element_set_state(source_.get(), GST_STATE_NULL);
        }
    }

    QString kind() const override { return QStringLiteral("audio"); }
    bool enabled() const override { return enabled_; }

    void setEnabled(bool enabled) override {
        enabled_ = enabled;
        applyMute();
    }

    // Stops for good, and a second call does nothing. The order is flush, lock, then NULL: the
    // flush frees a blocked streaming thread, and the lock keeps the pipeline from starting the
    // source again.
    void stop() override {
        if (stopped_) {
            return;
        }
        stopped_ = true;
        if (GST_OBJECT_PARENT(source_.get())) {
            // Its streaming thread may be held downstream (webrtcbin holds what it sends until
            // the transport is up) with the stream lock taken, and the state change below would
            // wait for it for ever: a flush, which goes out of band, lets it go first.
            const GObjectPtr<GstPad> salida(gst_element_get_static_pad(source_.get(), "src"));
            if (salida) {
                gst_pad_push_event(salida.get(), gst_event_new_flush_start());
            }
        }
        // Locked, the pipeline's later state changes leave the released device alone.
        gst_element_set_locked_state(source_.get(), TRUE);
        gst_element_set_state(source_.get(), GST_STATE_NULL);
    }

    bool stopped() const { return stopped_; }
    GstElement* source() const { return source_.get(); }

    // The send chain's volume, which mutes what goes out while the track is disabled.
    void sendThrough(GstElement* volume) {
        // Takes its own reference, so that setEnabled() stays valid even after the pipeline that
        // held the volume has gone.
        volume_.reset(GST_ELEMENT(gst_object_ref(volume)));
        // A track disabled before it was sent must go out muted from its first sample.
        applyMute();
    }

private:
    // Until a connection gives the track its volume element, the flag alone keeps the choice.
    // Muting leaves the stream running, so the peer gets silence and not a gap.
    void applyMute() {
        if (volume_) {
            g_object_set(volume_.get(), "mute", enabled_ ? FALSE : TRUE, nullptr);
        }
    }

    GObjectPtr<GstElement> source_;
    GObjectPtr<GstElement> volume_;
    bool enabled_ = true;
    bool stopped_ = false;
};

class RtcGstStream final : public MediaStream {
public:
    explicit RtcGstStream(std::vector<std::shared_ptr<MediaStreamTrack>> tracks)
        : tracks_(std::move(tracks)) {}

    std::vector<std::shared_ptr<MediaStreamTrack>> audioTracks() const override { return tracks_; }

    // The tracks stay listed after they stop, and since stopping twice is harmless, so is
    // disposing twice.
    void dispose() override {
        for (const auto& track : tracks_) {
            track->stop();
        }
    }

private:
    std::vector<std::shared_ptr<MediaStreamTrack>> tracks_;
};

class RtcGstConnection;

// What the connection's GStreamer callbacks hold: how to build what plays a received stream,
// and the way back to the connection's thread, which close() cuts.
class RtcGstLink final : public std::enable_shared_from_this<RtcGstLink> {
public:
    RtcGstLink(RtcGstConnection* connection, QString sink, bool level)
        : sink(std::move(sink)), level(level), connection_(connection) {}

    // These two are constant, so GStreamer's threads read them without taking the mutex.
    const QString sink;
    const bool level;

    // From any thread: `step` runs on the connection's thread, unless close() came first.
    void post(std::function<void(RtcGstConnection&)> step);

    // Waits for a post() in progress, which holds the same mutex. Once this returns, no thread can
    // reach the connection through the link.
    void cut() {
        const std::lock_guard lock(mutex_);
        connection_ = nullptr;
    }

    // The pointer outlives the lock, so it may be used only on the connection's own thread, where
    // close() cannot run at the same time. The steps queued by post() use it there.
    RtcGstConnection* connection() const {
        const std::lock_guard lock(mutex_);
        return connection_;
    }

private:
    mutable std::mutex mutex_;
    RtcGstConnection* connection_;
};

using RtcGstLinkHandle = std::shared_ptr<RtcGstLink>;

RtcGstLink& rtcLinkOf(gpointer data) {
    return gSharedData<RtcGstLink>(data);
}

// What a promise carries until it is settled. It holds the link and not the connection, so a reply
// that comes after close() finds something valid and is dropped there. `answer` is the number in
// answers_, and `field` must be a string literal or null, because the pointer alone is kept.
struct RtcGstPromiseData {
    RtcGstLinkHandle link;
    quint64 answer;
    const char* field;
};

class RtcGstConnection final : public QObject, public RtcPeerConnection {
public:
    RtcGstConnection(GstWebRtc::Options options, const QString& sink,
                     GObjectPtr<GstElement> pipeline, GstElement* webrtc)
        : options_(std::move(options)),
          pipeline_(std::move(pipeline)),
          webrtc_(webrtc),
          link_(std::make_shared<RtcGstLink>(this, sink, bool(options_.receivedLevel))) {}

    ~RtcGstConnection() override { close(); }

    // Connects the callbacks and starts the pipeline; false when it cannot run.
    bool start() {
        // The callbacks and the bus are connected before PLAYING, so that no early state change or
        // error is missed.
        signals_ = {
            gConnectShared(webrtc_, "notify::connection-state", G_CALLBACK(&onConnectionState),
                           link_),
            gConnectShared(webrtc_, "notify::ice-gathering-state", G_CALLBACK(&onGatheringState),
                           link_),
            gConnectShared(webrtc_, "pad-added", G_CALLBACK(&onReceivedPad), link_),
        };
        gstWatchBus(pipeline_.get(), &onBusMessage, link_);
        // A change that goes on asynchronously is no failure; an error that comes later arrives
        // through the bus.
        return gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) !=
               GST_STATE_CHANGE_FAILURE;
    }

    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }

    void addTrack(std::shared_ptr<MediaStreamTrack> track, std::shared_ptr<MediaStream>) override {
        // The track must come from this implementation, since its source element goes into the
        // pipeline. Another kind, a track already added or a closed connection is ignored without
        // a word.
        auto own = std::dynamic_pointer_cast<RtcGstTrack>(track);
        if (closed_ || !own || std::count(pending_.begin(), pending_.end(), own) ||
            std::count(sent_.begin(), sent_.end(), own)) {
            return;
        }
        if (opusPayload_) {
            send(own);
        } else {
            // Its payload type comes with the peer's offer.
            pending_.push_back(std::move(own));
        }
    }

    void setRemoteDescription(RtcSessionDescription description, Done done) override {
        QString error;
        RtcDescriptionPtr remote = closed_ ? nullptr : rtcReadDescription(description, &error);
        // The payload type is taken from offers; an answer or a rollback goes straight on to
        // webrtcbin.
        if (remote && remote->type == GST_WEBRTC_SDP_TYPE_OFFER) {
            const std::optional<int> payload = rtcOpusPayload(remote->sdp);
            if (!payload) {
                error = QStringLiteral("La oferta no trae audio Opus.");
                remote.reset();
            } else if (!opusPayload_) {
                // The first offer with Opus settles the payload type for the whole connection. The
                // waiting tracks are sent before webrtcbin gets the offer, so their transceivers
                // are there when its audio m-line looks for one. The list is emptied first, and
                // send() files the tracks that worked in sent_.
                opusPayload_ = payload;
                for (const auto& track : std::exchange(pending_, {})) {
                    send(track);
                }
            }
        }
        // With no `remote` the error says why. On a closed connection it is still empty, but ask()
        // then answers with its own text.
        ask("set-remote-description", remote.get(), nullptr, doneWith(std::move(done)),
            remote ? std::nullopt : std::optional(error));
    }

    void createAnswer(RtcAnswerOptions options, DescriptionDone done) override {
        // The null argument means no options for webrtcbin. Asking to receive video is refused
        // here without reaching it.
        ask("create-answer", nullptr, "answer", describedWith(std::move(done)),
            options.offerToReceiveVideo ? std::optional(rtcVoiceOnly()) : std::nullopt);
    }

    void setLocalDescription(RtcSessionDescription description, Done done) override {
        QString error;
        const RtcDescriptionPtr local = closed_ ? nullptr : rtcReadDescription(description, &error);
        ask("set-local-description", local.get(), nullptr, doneWith(std::move(done)),
            local ? std::nullopt : std::optional(error));
    }

    void localDescription(DescriptionDone done) override {
        RtcGstReply reply;
        if (closed_) {
            reply.error = rtcClosed();
        } else {
            // webrtcbin adds each candidate it gathers to the description as an a=candidate
            // line.
            GstWebRTCSessionDescription* raw = nullptr;
            // Read now, though told later: candidates gathered between this call and its answer
            // are not in it. The property comes as a copy, freed by the pointer below. Before any
            // description is set it is null, and the reply stays empty without an error.
            g_object_get(webrtc_, "local-description", &raw, nullptr);
            if (const RtcDescriptionPtr description(raw); description) {
                reply.description = rtcDescriptionOf(description.get());
            }
        }
        answerLater(describedWith(std::move(done)), std::move(reply));
    }

    // Runs on the connection's thread, also from the destructor, and does its work once. The link
    // is cut before the pipeline stops, so whatever GStreamer's threads still report while
    // stopping is dropped.
    void close() override {
        if (closed_) {
            return;
        }
        // Set first: destroying the callbacks below may destroy objects that call back into this
        // connection, and they must find it closed.
        closed_ = true;
        link_->cut();
        // Destroyed without a call.
        const auto dropped = std::exchange(answers_, {});
        // Disconnected while webrtc_ is still valid; the pipeline that holds it goes at the end.
        for (const gulong handler : signals_) {
            g_signal_handler_disconnect(webrtc_, handler);
        }
        // Going to NULL ends the streaming threads and releases the devices, which must happen
        // before the elements are freed.
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        const GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        // The bus handler was set with the link as its data, so it is removed along with the rest.
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        pending_.clear();
        sent_.clear();
        webrtc_ = nullptr;
        pipeline_.reset();
    }

private:
    using Answer = std::function<void(const RtcGstReply&)>;

    static Answer doneWith(Done done) {
        return [done = std::move(done)](const RtcGstReply& reply) {
            done(reply.error);
        };
    }

    static Answer describedWith(DescriptionDone done) {
        return [done = std::move(done)](const RtcGstReply& reply) {
            done(reply.description, reply.error);
        };
    }

    // Keeps `answer` until its reply comes, or the time runs out, or the connection closes.
    quint64 awaitReply(Answer answer) {
        // Numbers start at 1 and are not reused, so a late timer or reply cannot hit the answer of
        // another step.
        const quint64 id = ++lastAnswer_;
        answers_.emplace(id, std::move(answer));
        // The timer is not cancelled when the reply comes first; it then finds no answer under its
        // number and does nothing. With `this` as context, it dies with the connection.
        QTimer::singleShot(options_.timeout, this, [this, id] {
            replied(id, {.error = QStringLiteral("La llamada no respondió a tiempo.")});
        });
        return id;
    }

    // Hands `answer` webrtcbin's reply to `step`, an action that takes `argument` and a promise
    // (`field` names the description the reply carries); or, without asking, why not.
    void ask(const char* step, gconstpointer argument, const char* field, Answer answer,
             const std::optional<QString>& refusal) {
        // Being closed wins over any other refusal, so each step asked after close() gets the same
        // error.
        if (closed_ || refusal) {
            answerLater(std::move(answer), {.error = closed_ ? rtcClosed() : *refusal});
            return;
        }
        // The answer is filed before the action is emitted, because the promise has to carry its
        // number.
        GstPromise* promise = promiseFor(awaitReply(std::move(answer)), field);
        g_signal_emit_by_name(webrtc_, step, argument, promise);
        // webrtcbin keeps its own reference for as long as it needs the promise; this drops ours.
        gst_promise_unref(promise);
    }

    void answerLater(Answer answer, RtcGstReply reply) {
        // Goes through the same table as real replies, so that close() drops this answer as well.
        // The queued call keeps the callback from running inside the method that asked.
        const quint64 id = awaitReply(std::move(answer));
        QMetaObject::invokeMethod(
            this, [this, id, reply = std::move(reply)] { replied(id, reply); },
            Qt::QueuedConnection);
    }

    // The meeting point of replies, timeouts and refusals. The first to come takes the answer out,
    // and later ones with the same number find nothing.
    void replied(quint64 id, const RtcGstReply& reply) {
        const auto found = answers_.find(id);
        if (found == answers_.end()) {
            return;
        }
        // Taken out of the table before the call, because the callback may ask for another step or
        // destroy the connection. Nothing of the connection is touched after it.
        const Answer answer = std::move(found->second);
        answers_.erase(found);
        answer(reply);
    }

    GstPromise* promiseFor(quint64 answer, const char* field) {
        // The data is deleted together with the promise, whether or not a reply came.
        return gst_promise_new_with_change_func(
            &onPromise, new RtcGstPromiseData{link_, answer, field},
            [](gpointer data) { delete static_cast<RtcGstPromiseData*>(data); });
    }

    // source → audioconvert → audioresample → volume → opusenc → rtpopuspay → webrtcbin.
    void send(const std::shared_ptr<RtcGstTrack>& track) {
        GstElement* source = track->source();
        // An element can have a single parent, so a source that already sits in one call's
        // pipeline cannot go into another.
        if (track->stopped() || GST_OBJECT_PARENT(source)) {
            qWarning("webrtc: la pista está parada o ya va por otra llamada; no se envía");
            return;
        }
        const GObjectPtr<GstElement> convert = makeGstElement("audioconvert");
        const GObjectPtr<GstElement> resample = makeGstElement("audioresample");
        const GObjectPtr<GstElement> volume = makeGstElement("volume");
        const GObjectPtr<GstElement> encoder = makeGstElement("opusenc");
        const GObjectPtr<GstElement> payloader = makeGstElement("rtpopuspay");
        if (!convert || !resample || !volume || !encoder || !payloader) {
            qWarning("webrtc: faltan elementos de GStreamer para enviar el sonido");
            return;
        }
        // The packets must carry the number the peer chose: if its offer maps 111 to Opus, the
        // payloader writes 111.
        g_object_set(payloader.get(), "pt", guint(*opusPayload_), nullptr);
        const std::vector<GstElement*> chain{source,       convert.get(), resample.get(),
                                             volume.get(), encoder.get(), payloader.get()};
        // Requesting the pad also makes webrtcbin create the transceiver that is set up below.
        const GObjectPtr<GstPad> into(gst_element_request_pad_simple(webrtc_, "sink_%u"));
        const GObjectPtr<GstPad> out(gst_element_get_static_pad(payloader.get(), "src"));
        if (!gstAddLinked(GST_BIN(pipeline_.get()), chain) || !into ||
            gst_pad_link(out.get(), into.get()) != GST_PAD_LINK_OK) {
            qWarning("webrtc: la pista no se pudo enlazar con la llamada");
            return;
        }
        // The pad's transceiver, made with it, takes the offer's audio m-line. With these
        // preferences the answer names Opus with the offer's payload type, and offers to send,
        // whatever caps have reached the pad by then (a microphone may be slow to start).
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(into.get(), "transceiver", &transceiver, nullptr);
        // g_object_get returned a new reference, released when this goes out of scope.
        const GObjectPtr<GstWebRTCRTPTransceiver> held(transceiver);
        const GstCapsPtr caps(gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING,
                                                  "audio", "encoding-name", G_TYPE_STRING, "OPUS",
                                                  "payload", G_TYPE_INT, *opusPayload_,
                                                  "clock-rate", G_TYPE_INT, 48000, nullptr));
        if (held) {
            g_object_set(held.get(), "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                         "codec-preferences", caps.get(), nullptr);
        }
        // Comes before the chain starts, so that a disabled track lets no sound through at the
        // beginning.
        track->sendThrough(volume.get());
        // Started after linking, since a source that pushes into an unlinked pad stops with an
        // error.
        gstStartLinked(chain);
        // Keeps the track alive for the length of the call and lets addTrack recognise it if it is
        // added again.
        sent_.push_back(track);
    }

    void tellState(RtcPeerConnectionState state) {
        // A handler may replace the handlers, or close and destroy this connection.
        if (const auto told = handlers_.connectionState) {
            told(state);
        }
    }

    void tellGathering(RtcIceGatheringState state) {
        if (const auto told = handlers_.iceGatheringState) {
            told(state);
        }
    }

    void tellTrack() {
        if (const auto told = handlers_.track) {
            told();
        }
    }

    void tellLevel(double peak) {
        // Copied before the call for the same reason as the handlers: the callback may destroy the
        // connection and its options.
        if (const auto told = options_.receivedLevel) {
            told(peak);
        }
    }

    void failed(const QString& reason) {
        qWarning("webrtc: la llamada falló: %s", qUtf8Printable(reason));
        // One breakdown can make several elements post errors. Each is logged, but the handler
        // hears of the first alone; a failed state that webrtcbin itself reports comes through
        // tellState and does not pass this flag.
        if (!failed_) {
            failed_ = true;
            tellState(RtcPeerConnectionState::failed);
        }
    }

    // Callbacks on GStreamer's threads; each hands what it found to the connection's thread.

    static void onConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
        GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
        // The notification brings no value, so the property is read here, and the step carries the
        // state as it was at this moment.
        g_object_get(webrtc, "connection-state", &state, nullptr);
        rtcLinkOf(data).post(
            [state](RtcGstConnection& self) { self.tellState(rtcConnectionState(state)); });
    }

    static void onGatheringState(GstElement* webrtc, GParamSpec*, gpointer data) {
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        rtcLinkOf(data).post(
            [state](RtcGstConnection& self) { self.tellGathering(rtcGatheringState(state)); });
    }

    static void onPromise(GstPromise* promise, gpointer data) {
        const auto* waiting = static_cast<RtcGstPromiseData*>(data);
        const quint64 answer = waiting->answer;
        // The reply is read here and travels as plain values, because the promise may be gone by
        // the time the step runs.
        waiting->link->post([answer, reply = rtcReadReply(promise, waiting->field)](
                                RtcGstConnection& self) { self.replied(answer, reply); });
    }

    // Runs on whichever thread posts the message, so it does no more than read it and queue a
    // step.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        RtcGstLink& link = rtcLinkOf(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GErrorSlot error;
            gst_message_parse_error(message, error.out(), nullptr);
            link.post([reason = error.message()](RtcGstConnection& self) { self.failed(reason); });
        } else if (const std::optional<double> peak =
                       link.level ? gstLevelPeak(message) : std::nullopt) {
            link.post([peak = *peak](RtcGstConnection& self) { self.tellLevel(peak); });
        }
        // Nobody reads this bus otherwise.
        return gstDropMessage(message);
    }

    // webrtcbin's pad of a received stream → decodebin.
    static void onReceivedPad(GstElement* webrtc, GstPad* pad, gpointer data) {
        // pad-added also fires for the sink pads that send() requests, and those carry nothing
        // received.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
            return;
        }
        RtcGstLink& link = rtcLinkOf(data);
        // The decoder outputs its sound later, through onDecodedPad, which needs the link as well;
        // it gets a share of its own.
        const bool decoding = gstDecodeFrom(webrtc, pad, [&link](GstElement* decoder) {
            gConnectShared(decoder, "pad-added", G_CALLBACK(&onDecodedPad),
                           link.shared_from_this());
        });
        if (!decoding) {
            qWarning("webrtc: el sonido recibido no se pudo enlazar");
            return;
        }
        // Told once the pad is joined to a decoder; when that fails, the handler hears nothing.
        link.post([](RtcGstConnection& self) { self.tellTrack(); });
    }

    // decodebin's audio → audioconvert → audioresample → [level] → the output.
    static void onDecodedPad(GstElement*, GstPad* pad, gpointer data) {
        const RtcGstLink& link = rtcLinkOf(data);
        // The pad may have no fixed caps yet, so it is asked what it can produce. Their first
        // structure decides: "audio/x-raw" passes, anything outside "audio/" is left unconnected.
        const GstCapsPtr caps(gst_pad_query_caps(pad, nullptr));
        const GstStructure* format = caps && !gst_caps_is_empty(caps.get())
                                         ? gst_caps_get_structure(caps.get(), 0)
                                         : nullptr;
        if (!format || !g_str_has_prefix(gst_structure_get_name(format), "audio/")) {
            return;
        }
        QString error;
        const GObjectPtr<GstElement> convert = makeGstElement("audioconvert");
        const GObjectPtr<GstElement> resample = makeGstElement("audioresample");
        const GObjectPtr<GstElement> level = link.level ? makeGstElement("level") : nullptr;
        const GObjectPtr<GstElement> sink = makeGstAudioSink(link.sink, &error);
        std::vector<GstElement*> chain{convert.get(), resample.get(), sink.get()};
        if (level) {
            // Goes just before the sink: convert, resample, level, sink.
            chain.insert(chain.end() - 1, level.get());
        }
        // The chain may hold null pointers up to here, so the elements are checked before
        // gstPlayFrom uses them. A missing level counts only if it was wanted.
        if (!convert || !resample || (link.level && !level) || !sink || !gstPlayFrom(pad, chain)) {
            qWarning("webrtc: el sonido recibido no se puede reproducir %s", qUtf8Printable(error));
        }
    }

    // Declared before link_, whose construction already reads receivedLevel from it.
    GstWebRtc::Options options_;
    GObjectPtr<GstElement> pipeline_;
    // Borrowed: the pipeline holds the element. Null once closed.
    GstElement* webrtc_;
    RtcGstLinkHandle link_;
    std::vector<gulong> signals_;
    Handlers handlers_;
    // Tracks waiting for the first offer; send() moves them on to sent_.
    std::vector<std::shared_ptr<RtcGstTrack>> pending_;
    std::vector<std::shared_ptr<RtcGstTrack>> sent_;
    std::optional<int> opusPayload_;
    // Answers still due, by number. Used on the connection's thread alone, hence without a mutex.
    std::map<quint64, Answer> answers_;
    quint64 lastAnswer_ = 0;
    bool closed_ = false;
    bool failed_ = false;
};

void RtcGstLink::post(std::function<void(RtcGstConnection&)> step) {
    const std::lock_guard lock(mutex_);
    // Under the lock the connection cannot be gone; a step it still finds queued once closed
    // is dropped.
    if (connection_) {
        // Queued even when already on the right thread: a step run here, under the mutex, would
        // deadlock on connection() or cut(). The step holds a share of the link, so the mutex
        // outlives the connection.
        QMetaObject::invokeMethod(
            connection_,
            [link = shared_from_this(), step = std::move(step)] {
                if (RtcGstConnection* connection = link->connection()) {
                    step(*connection);
                }
            },
            Qt::QueuedConnection);
    }
}

// A connection over one webrtcbin, bundling everything on one transport.
std::unique_ptr<RtcPeerConnection> rtcConnectionOver(const GstWebRtc::Options& options,
                                                     const QString& stunServer, const QString& sink,
                                                     QString* error) {
    GObjectPtr<GstElement> pipeline;
    if (GstElement* made = gstReady() ? gst_pipeline_new(nullptr) : nullptr) {
        // A new pipeline has a floating reference; sinking it makes the pointer its real owner.
        pipeline.reset(GST_ELEMENT(gst_object_ref_sink(made)));
    }
    const GObjectPtr<GstElement> webrtc = makeGstElement("webrtcbin");
    if (!pipeline || !webrtc) {
        *error = QStringLiteral("Este equipo no tiene instalado lo necesario para las llamadas.");
        return nullptr;
    }
    // Set by name, so the value is converted to the property's enumeration.
    gst_util_set_object_arg(G_OBJECT(webrtc.get()), "bundle-policy", "max-bundle");
    if (!stunServer.isEmpty()) {
        g_object_set(webrtc.get(), "stun-server", stunServer.toUtf8().constData(), nullptr);
    }
    GstWebRTCICE* agent = nullptr;
    g_object_get(webrtc.get(), "ice-agent", &agent, nullptr);
    const GObjectPtr<GstWebRTCICE> ice(agent);
    // The ICE agent is set up before the pipeline starts, as gathering will use these settings. If
    // UPnP cannot be turned off, no connection is made.
    if (!gstIceSinUpnp(G_OBJECT(ice.get()))) {
        *error = QStringLiteral("La llamada no pudo prepararse sin UPnP.");
        return nullptr;
    }
    // With addresses given, candidates are gathered on those alone; with none, the agent finds the
    // local ones by itself. Without an agent `added` stays false, so a requested address is
    // refused and not silently ignored.
    for (const QString& address : options.localAddresses) {
        gboolean added = FALSE;
        if (ice) {
            g_signal_emit_by_name(ice.get(), "add-local-ip-address", address.toUtf8().constData(),
                                  &added);
        }
        if (!added) {
            *error = QStringLiteral("La dirección local no sirve para las llamadas: ") + address;
            return nullptr;
        }
    }
    // The pipeline takes its own reference, which is what keeps the raw pointer given to the
    // connection valid.
    gst_bin_add(GST_BIN(pipeline.get()), webrtc.get());
    auto connection =
        std::make_unique<RtcGstConnection>(options, sink, std::move(pipeline), webrtc.get());
    // On failure the connection is destroyed on return, and its close() takes the pipeline back to
    // NULL.
    if (!connection->start()) {
        *error = QStringLiteral("La llamada no pudo arrancar.");
        return nullptr;
    }
    return connection;
}

}  // namespace

GstWebRtc::GstWebRtc() : GstWebRtc(Options{}) {}

// answers_ is the context of the queued microphone answers: they run on the thread that made this
// object, and those still queued when it is destroyed are dropped.
GstWebRtc::GstWebRtc(Options options)
    : options_(std::move(options)), answers_(std::make_unique<QObject>()) {}

GstWebRtc::~GstWebRtc() = default;

void GstWebRtc::getUserMedia(MediaConstraints constraints, StreamDone done) {
    std::shared_ptr<MediaStream> stream;
    // Starts as the refusal for anything but audio alone; a failure to make or open the source
    // writes its own reason over it.
    QString error = rtcVoiceOnly();
    if (constraints.audio && !constraints.video) {
        GObjectPtr<GstElement> source = makeGstAudioSource(
            gstElementDescription(options_.source, kPreferenciaFuente, kFuentePorDefecto), &error);
        // The device is opened within the call, so a busy or missing microphone is known now; just
        // the answer is put off.
        if (source && rtcOpenSource(source.get(), &error)) {
            stream = std::make_shared<RtcGstStream>(std::vector<std::shared_ptr<MediaStreamTrack>>{
                std::make_shared<RtcGstTrack>(std::move(source))});
        }
    }
    // If the answer is dropped, the stream held in it goes too, and the track's destructor closes
    // the microphone.
    QMetaObject::invokeMethod(
        answers_.get(),
        [done = std::move(done), stream = std::move(stream), error] {
            done(stream, stream ? std::nullopt : std::optional<QString>(error));
        },
        Qt::QueuedConnection);
}

std::unique_ptr<RtcPeerConnection> GstWebRtc::createPeerConnection(
    const RtcConfiguration& configuration, QString* error) {
    QString refusal;
    QString stunServer;
    if (configuration.sdpSemantics != QLatin1String("unified-plan")) {
        refusal = QStringLiteral("Las llamadas solo negocian con la semántica unified-plan.");
    } else if (configuration.iceServers.size() > 1) {
        refusal = QStringLiteral("Las llamadas admiten un solo servidor STUN.");
    } else if (configuration.iceServers.size() == 1) {
        const QStringList& urls = configuration.iceServers.front().urls;
        // Exactly one URL is accepted; an entry with none or with two ends in the refusal below.
        // With no server at all stunServer stays empty and is not set on webrtcbin.
        const std::optional<QString> stun =
            urls.size() == 1 ? rtcStunServer(urls.front()) : std::nullopt;
        if (stun) {
            stunServer = *stun;
        } else {
            refusal = QStringLiteral(
                "El servidor de las llamadas debe tener una sola dirección stun:host:puerto.");
        }
    }
    const QString sink =
        gstElementDescription(options_.sink, kPreferenciaSalida, kSalidaPorDefecto);
    std::unique_ptr<RtcPeerConnection> connection;
    // The sink made here is a trial and is dropped at once. An output that cannot be made refuses
    // the call now, and not when the peer's sound arrives.
    if (refusal.isEmpty() && makeGstAudioSink(sink, &refusal)) {
        connection = rtcConnectionOver(options_, stunServer, sink, &refusal);
    }
    // `error` may be null when the caller does not want the reason.
    if (!connection && error) {
        *error = refusal;
    }
    return connection;
}
