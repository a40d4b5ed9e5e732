/*
 * Builds GStreamer elements from names or user-written descriptions and wires them into pipelines,
 * including ones already running. Audio sources and sinks go through one parser, parameterised by
 * a table of class name and error sentences, which checks an element's class before creating it.
 * Elements come back as owned, non-floating handles, so a bin that adopts one takes a reference of
 * its own and the caller's handle can go. The remaining helpers read level messages, choose
 * between a given and a saved description, and switch off UPnP.
 */
#include "gst_elementos.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace {

// The sentences one kind of element is refused with.
struct GstElementKind {
    // Compared with whole segments of the factory's class string, so "Source" matches
    // "Source/Audio".
    const char* klass;
    const char* missingDescription;
    const char* notInstalled;
    const char* wrongClass;
    const char* unknownProperty;
};

constexpr GstElementKind kGstAudioSource{
    "Source", "No hay una fuente de sonido configurada.", "La fuente de sonido no está instalada: ",
    "No es una fuente de sonido: ", "Propiedad desconocida de la fuente: "};
constexpr GstElementKind kGstAudioSink{
    "Sink", "No hay una salida de sonido configurada.", "La salida de sonido no está instalada: ",
    "No es una salida de sonido: ", "Propiedad desconocida de la salida: "};

// Both the kind's word and "Audio" must appear as segments, in any order: "Source/Audio" passes
// for a source, while "Source/Video" and "Sink/Audio" do not.
bool gstFactoryIsOf(GstElementFactory* factory, const GstElementKind& kind) {
    const QString klass =
        QString::fromUtf8(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS));
    const QStringList classes = klass.split(u'/');
    return classes.contains(QLatin1String(kind.klass)) && classes.contains(QLatin1String("Audio"));
}

GObjectPtr<GstElement> makeGstElementOf(const GstElementKind& kind, const QString& description,
                                        QString* error) {
    // Splitting on whitespace means a property value cannot contain spaces; padding around the
    // description does no harm.
    const QStringList parts =
        description.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        *error = QString::fromUtf8(kind.missingDescription);
        return nullptr;
    }
    // GStreamer must be initialised before the registry is searched for a factory.
    if (!gstReady()) {
        *error = QStringLiteral("El sistema de sonido no se pudo iniciar.");
        return nullptr;
    }
    const QByteArray name = parts.first().toUtf8();
    GstElementFactory* factory = gst_element_factory_find(name.constData());
    if (!factory) {
        *error = QString::fromUtf8(kind.notInstalled) + parts.first();
        return nullptr;
    }
    // The kind is recognised by address, so callers must pass the constant itself, not a copy.
    // fakesink needs this exception because its class lacks the "Audio" segment.
    const bool fakeSink = &kind == &kGstAudioSink && name == "fakesink";
    GObjectPtr<GstElement> element;
    if (fakeSink || gstFactoryIsOf(factory, kind)) {
        element.reset(gst_element_factory_create(factory, nullptr));
    }
    // The lookup gave us a reference to the factory, released here before the null check so that
    // both outcomes drop it.
    gst_object_unref(factory);
    if (!element) {
        *error = QString::fromUtf8(kind.wrongClass) + parts.first();
        return nullptr;
    }
    // A new element is floating; sinking it turns that into the reference the handle releases.
    // Otherwise the first bin to add it would claim the same reference.
    gst_object_ref_sink(element.get());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // The first "=" divides name from value: "is-live=true" gives igual 7, key "is-live" and
        // value "true". Without "=" igual is -1, and with an empty name it is 0; both are refused.
        // Later "=" signs stay in the value.
        const qsizetype igual = parts[i].indexOf(u'=');
        const QByteArray key = parts[i].left(igual).toUtf8();
        if (igual <= 0 ||
            !g_object_class_find_property(G_OBJECT_GET_CLASS(element.get()), key.constData())) {
            *error = QString::fromUtf8(kind.unknownProperty) + parts[i];
            return nullptr;
        }
        const QByteArray value = parts[i].mid(igual + 1).toUtf8();
        // Converts the text to the property's own type, so numbers, booleans and enums can all be
        // written as strings.
        gst_util_set_object_arg(G_OBJECT(element.get()), key.constData(), value.constData());
    }
    return element;
}

}  // namespace

bool gstReady() {
    // The static runs the initialisation once, even with concurrent first calls. A failure is
    // remembered too and not retried.
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

GObjectPtr<GstElement> makeGstElement(const char* factory) {
    GstElement* element = gstReady() ? gst_element_factory_make(factory, nullptr) : nullptr;
    if (element) {
        gst_object_ref_sink(element);
    }
    return GObjectPtr<GstElement>(element);
}

bool gstAddLinked(GstBin* bin, const std::vector<GstElement*>& chain) {
    // All elements enter the bin before any linking, since linking expects them to share a parent.
    for (GstElement* element : chain) {
        gst_bin_add(bin, element);
    }
    GstElement* previous = nullptr;
    for (GstElement* element : chain) {
        if (previous && !gst_element_link(previous, element)) {
            return false;
        }
        previous = element;
    }
    return true;
}

void gstStartLinked(const std::vector<GstElement*>& chain) {
    std::for_each(chain.rbegin(), chain.rend(),
                  [](GstElement* element) { gst_element_sync_state_with_parent(element); });
}

bool gstDecodeFrom(GstElement* element, GstPad* pad,
                   const std::function<void(GstElement* decoder)>& prepare) {
    // Taking the parent returns a reference, which keeps the bin alive until this function ends.
    const GObjectPtr<GstObject> bin(gst_object_get_parent(GST_OBJECT(element)));
    const GObjectPtr<GstElement> decoder = makeGstElement("decodebin");
    if (!bin || !decoder) {
        return false;
    }
    // Runs before the decoder is added or started, so a "pad-added" handler is connected before
    // any pad can appear.
    prepare(decoder.get());
    gst_bin_add(GST_BIN(bin.get()), decoder.get());
    // The decoder reaches the bin's state before the pad is linked, so data does not arrive at an
    // element that is still stopped.
    gst_element_sync_state_with_parent(decoder.get());
    const GObjectPtr<GstPad> into(gst_element_get_static_pad(decoder.get(), "sink"));
    return gst_pad_link(pad, into.get()) == GST_PAD_LINK_OK;
}

// The chain must not be empty, as its front element supplies the sink pad. Linking the feeding pad
// comes last, once every element has been told to follow the bin's state. On failure, elements
// already added remain in the bin.
bool gstPlayFrom(GstPad* pad, const std::vector<GstElement*>& chain) {
    const GObjectPtr<GstElement> element(gst_pad_get_parent_element(pad));
    const GObjectPtr<GstObject> bin(element ? gst_object_get_parent(GST_OBJECT(element.get()))
                                            : nullptr);
    if (!bin || !gstAddLinked(GST_BIN(bin.get()), chain)) {
        return false;
    }
    gstStartLinked(chain);
    const GObjectPtr<GstPad> into(gst_element_get_static_pad(chain.front(), "sink"));
    return gst_pad_link(pad, into.get()) == GST_PAD_LINK_OK;
}

GstBusSyncReply gstDropMessage(GstMessage* message) {
    gst_message_unref(message);
    return GST_BUS_DROP;
}

std::optional<double> gstLevelPeak(GstMessage* message) {
    const GstStructure* structure = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT
                                        ? gst_message_get_structure(message)
                                        : nullptr;
    if (!structure || !gst_structure_has_name(structure, "level")) {
        return std::nullopt;
    }
    // The level element of GStreamer 1.22 still posts its peaks as a GValueArray.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const GValue* peaks = gst_structure_get_value(structure, "peak");
    const GValueArray* channels = peaks && G_VALUE_HOLDS(peaks, g_value_array_get_type())
                                      ? static_cast<const GValueArray*>(g_value_get_boxed(peaks))
                                      : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!channels) {
        return std::nullopt;
    }
    // Starting at minus infinity lets any real peak win: channels at -20 and -6 dB give -6. An
    // array without channels yields minus infinity, not an empty optional.
    double loudest = -std::numeric_limits<double>::infinity();
    for (guint i = 0; i < channels->n_values; ++i) {
        loudest = std::max(loudest, g_value_get_double(&channels->values[i]));
    }
    return loudest;
}

// Blankness is judged on trimmed text, but the chosen string is returned untrimmed.
QString gstElementDescription(const QString& given, const char* key, const char* fallback) {
    if (!given.trimmed().isEmpty()) {
        return given;
    }
    const QString saved = QSettings().value(QLatin1String(key)).toString();
    return saved.trimmed().isEmpty() ? QString::fromLatin1(fallback) : saved;
}

GObjectPtr<GstElement> makeGstAudioSource(const QString& description, QString* error) {
    return makeGstElementOf(kGstAudioSource, description, error);
}

GObjectPtr<GstElement> makeGstAudioSink(const QString& description, QString* error) {
    return makeGstElementOf(kGstAudioSink, description, error);
}

bool gstIceSinUpnp(GObject* iceAgent) {
    // Each property is looked up before use because its presence depends on the agent's class.
    if (!iceAgent || !g_object_class_find_property(G_OBJECT_GET_CLASS(iceAgent), "agent")) {
        return false;
    }
    GObject* nice = nullptr;
    g_object_get(iceAgent, "agent", &nice, nullptr);
    // Reading an object property hands over a reference, which this handle releases on every
    // return path.
    const GObjectPtr<GObject> agente(nice);
    if (!agente || !g_object_class_find_property(G_OBJECT_GET_CLASS(agente.get()), "upnp")) {
        return false;
    }
    g_object_set(agente.get(), "upnp", FALSE, nullptr);
    return true;
}
