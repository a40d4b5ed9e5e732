#pragma once

#include "common/glib_ptr.h"

#include <gst/gst.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// GStreamer pieces the plug-ins share.

struct GstMessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;

struct GstCapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;

// Whether GStreamer could be started in this process; the first call starts it.
bool gstReady();

// A new element of `factory`, owned (no longer floating); null when the factory is missing.
GObjectPtr<GstElement> makeGstElement(const char* factory);

// Adds `chain` to `bin` and links it in order. False when an element cannot be linked to the
// next; what was added stays in the bin.
bool gstAddLinked(GstBin* bin, const std::vector<GstElement*>& chain);

// Brings the elements of a linked chain to their bin's state, the last one first, so that none
// pushes data into one that is not running yet.
void gstStartLinked(const std::vector<GstElement*>& chain);

// Sends what `pad` of `element` gives to a new decodebin beside it, which `prepare` gets first
// (to connect its "pad-added"). False when that cannot be done.
bool gstDecodeFrom(GstElement* element, GstPad* pad,
                   const std::function<void(GstElement* decoder)>& prepare);

// Adds `chain` to the bin that holds the element of `pad`, links it, starts it, and feeds it
// from `pad`. False when the chain cannot be linked.
bool gstPlayFrom(GstPad* pad, const std::vector<GstElement*>& chain);

// Hands every message of `pipeline`'s bus to `handler`, on the thread that posts it, with a
// reference to `shared` as its data (gSharedData), kept until the handler is replaced.
template <class T>
void gstWatchBus(GstElement* pipeline, GstBusSyncHandler handler,
                 const std::shared_ptr<T>& shared) {
    const GObjectPtr<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(bus.get(), handler, new std::shared_ptr<T>(shared),
                             [](gpointer data) { delete static_cast<std::shared_ptr<T>*>(data); });
}

// What a bus sync handler returns for a message it has dealt with. Dropping, it owns the
// message and must free it: otherwise the message, and the element it holds, outlive the
// pipeline.
GstBusSyncReply gstDropMessage(GstMessage* message);

// The loudest channel's peak (dB) of a message of the level element; none for other messages.
std::optional<double> gstLevelPeak(GstMessage* message);

// `given` when it is not blank, else the preference `key` (read now) when it is not, else
// `fallback`.
QString gstElementDescription(const QString& given, const char* key, const char* fallback);

// The source the description names: an element of the audio-source class, then
// "property=value" pairs. Anything else (a file reader, a pipeline) is refused, so that a
// preference cannot route some other data into a recording or a call. Null with `error` set.
GObjectPtr<GstElement> makeGstAudioSource(const QString& description, QString* error);

// The same for an output: an element of the audio-sink class, or "fakesink", which drops what
// it gets.
GObjectPtr<GstElement> makeGstAudioSink(const QString& description, QString* error);

// Turns off UPnP in webrtcbin's ICE agent (its libnice agent), so that gathering asks no router
// on the network for a port mapping: only the STUN server and the peer are ever contacted.
// False when the agent has no such switch.
bool gstIceSinUpnp(GObject* iceAgent);
