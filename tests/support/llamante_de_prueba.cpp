/*
 * Plays the calling side of a WebRTC audio call inside a test. The constructor builds and starts
 * the sending pipeline, and GStreamer callbacks then write connection state, gathering state,
 * sound peaks and the first failure into one shared state that the public methods read from the
 * test's thread. The expected order is oferta(), contestada() with the peer's answer,
 * esperarConexion(), then picoRecibido(). If setup stops early, oferta() and contestada() give up
 * at once and motivoDelFallo() holds the reason.
 */
#include "llamante_de_prueba.h"

#include "bombear.h"
#include "common/glib_ptr.h"
#include "common/gst_elementos.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API
#endif
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

namespace {

// What GStreamer's threads report, read by the test's thread.
struct EstadoDelLlamante {
    using Reloj = std::chrono::steady_clock;

    // The two atomics hold GStreamer enum values as ints and are polled without the mutex, which
    // guards only picos and fallo.
    std::atomic<int> conexion{GST_WEBRTC_PEER_CONNECTION_STATE_NEW};
    std::atomic<int> recogida{GST_WEBRTC_ICE_GATHERING_STATE_NEW};
    mutable std::mutex mutex;
    std::deque<std::pair<Reloj::time_point, double>> picos;
    QString fallo;

    // Only the first reason is kept, so failures that follow from it do not hide it.
    void fallar(const QString& motivo) {
        const std::lock_guard lock(mutex);
        if (fallo.isEmpty()) {
            fallo = motivo;
        }
    }

    // The time is taken under the lock, so picos stays sorted from oldest to newest. The loop
    // needs no check for empty because the entry just added is never older than a second: at 10.0
    // s, one from 8.9 s goes and one from 9.0 s stays.
    void medir(double pico) {
        const std::lock_guard lock(mutex);
        const Reloj::time_point ahora = Reloj::now();
        picos.emplace_back(ahora, pico);
        while (picos.front().first < ahora - std::chrono::seconds(1)) {
            picos.pop_front();
        }
    }
};

using EstadoCompartido = std::shared_ptr<EstadoDelLlamante>;

// Whether a promise of webrtcbin has been replied, kept apart from the promise so that a reply
// after the test gave up writes into nothing that is gone.
class PromesaDelLlamante {
public:
    // The promise owns a heap copy of the shared_ptr and deletes it through its destroy notify, so
    // the flag outlives whichever side goes first. The flag rises on any change of the promise,
    // not only on a reply, so cumplida() still checks the result.
    PromesaDelLlamante() : lista_(std::make_shared<std::atomic<bool>>(false)) {
        promesa_ = gst_promise_new_with_change_func(
            [](GstPromise*, gpointer lista) {
                (*static_cast<std::shared_ptr<std::atomic<bool>>*>(lista))->store(true);
            },
            new std::shared_ptr<std::atomic<bool>>(lista_),
            [](gpointer lista) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(lista); });
    }
    PromesaDelLlamante(const PromesaDelLlamante&) = delete;
    PromesaDelLlamante& operator=(const PromesaDelLlamante&) = delete;
    ~PromesaDelLlamante() { gst_promise_unref(promesa_); }

    GstPromise* get() const { return promesa_; }

    // Whether it was replied within `timeoutMs`, without an error.
    bool cumplida(int timeoutMs) const {
        // By the time gst_promise_wait runs, the flag has shown that the promise is settled, so it
        // gives the result without blocking the event loop.
        if (!bombearHasta([this] { return lista_->load(); }, timeoutMs) ||
            gst_promise_wait(promesa_) != GST_PROMISE_RESULT_REPLIED) {
            return false;
        }
        // A reply without a structure counts as success, so a caller that needs data must also
        // check respuesta() for null.
        const GstStructure* dada = respuesta();
        return !dada || !gst_structure_has_field(dada, "error");
    }

    // What it was replied with, if anything, once cumplida().
    const GstStructure* respuesta() const { return gst_promise_get_reply(promesa_); }

private:
    std::shared_ptr<std::atomic<bool>> lista_;
    GstPromise* promesa_;
};

EstadoDelLlamante& estadoDelLlamante(gpointer datos) {
    return gSharedData<EstadoDelLlamante>(datos);
}

// decodebin's audio → audioconvert → level → fakesink.
void alDecodificarEnElLlamante(GstElement*, GstPad* pad, gpointer datos) {
    const GObjectPtr<GstElement> convertir = makeGstElement("audioconvert");
    const GObjectPtr<GstElement> nivel = makeGstElement("level");
    const GObjectPtr<GstElement> sumidero = makeGstElement("fakesink");
    if (!gstPlayFrom(pad, {convertir.get(), nivel.get(), sumidero.get()})) {
        estadoDelLlamante(datos).fallar(QStringLiteral("el sonido recibido no se pudo medir"));
    }
}

// webrtcbin's pad of the received stream → decodebin.
void alRecibirEnElLlamante(GstElement* webrtc, GstPad* pad, gpointer datos) {
    // The user data points at a shared_ptr rather than at the state itself, because the same
    // shared_ptr is needed again to connect the decoder's signal.
    const EstadoCompartido& estado = *static_cast<EstadoCompartido*>(datos);
    // A pad that is not a source brings no received sound, so it counts as handled and no decoder
    // is made for it.
    const bool decodifica = GST_PAD_DIRECTION(pad) != GST_PAD_SRC ||
                            gstDecodeFrom(webrtc, pad, [&estado](GstElement* decodificador) {
                                gConnectShared(decodificador, "pad-added",
                                               G_CALLBACK(&alDecodificarEnElLlamante), estado);
                            });
    if (!decodifica) {
        estado->fallar(QStringLiteral("el sonido recibido no se pudo decodificar"));
    }
}

// The notify signal carries no value, so the state is read back from the property. FAILED also
// records a reason, which lets esperarConexion() end before its timeout.
void alCambiarLaConexionDelLlamante(GstElement* webrtc, GParamSpec*, gpointer datos) {
    GstWebRTCPeerConnectionState estado = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &estado, nullptr);
    estadoDelLlamante(datos).conexion = estado;
    if (estado == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) {
        estadoDelLlamante(datos).fallar(QStringLiteral("la conexión falló"));
    }
}

// Publishes the gathering state that oferta() waits on before it reads the final SDP.
void alRecogerEnElLlamante(GstElement* webrtc, GParamSpec*, gpointer datos) {
    GstWebRTCICEGatheringState estado = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc, "ice-gathering-state", &estado, nullptr);
    estadoDelLlamante(datos).recogida = estado;
}

// A sync handler runs on the thread that posted the message, so it needs no GLib main loop, and it
// touches nothing but the shared state. Errors become the failure reason and level readings become
// peaks.
GstBusSyncReply alMensajeDelLlamante(GstBus*, GstMessage* mensaje, gpointer datos) {
    if (GST_MESSAGE_TYPE(mensaje) == GST_MESSAGE_ERROR) {
        GErrorSlot error;
        gst_message_parse_error(mensaje, error.out(), nullptr);
        estadoDelLlamante(datos).fallar(error.message());
    } else if (const std::optional<double> pico = gstLevelPeak(mensaje)) {
        estadoDelLlamante(datos).medir(*pico);
    }
    return gstDropMessage(mensaje);
}

}  // namespace

// webrtc is a borrowed pointer that lives as long as the pipeline holding the element. It stays
// null until the constructor has wired everything, and the other methods take null as "not
// usable".
struct LlamanteDePrueba::Partes {
    EstadoCompartido estado = std::make_shared<EstadoDelLlamante>();
    GObjectPtr<GstElement> tuberia;
    GstElement* webrtc = nullptr;
};

LlamanteDePrueba::LlamanteDePrueba() : partes_(std::make_unique<Partes>()) {
    const EstadoCompartido& estado = partes_->estado;
    if (!gstReady()) {
        estado->fallar(QStringLiteral("GStreamer no arrancó"));
        return;
    }
    // gst_pipeline_new returns a floating reference; sinking it makes it one that tuberia owns.
    partes_->tuberia.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("llamante"))));
    GstBin* tuberia = GST_BIN(partes_->tuberia.get());
    const GObjectPtr<GstElement> webrtc = makeGstElement("webrtcbin");
    const GObjectPtr<GstElement> tono = makeGstElement("audiotestsrc");
    const GObjectPtr<GstElement> convertir = makeGstElement("audioconvert");
    const GObjectPtr<GstElement> remuestrear = makeGstElement("audioresample");
    const GObjectPtr<GstElement> codificar = makeGstElement("opusenc");
    const GObjectPtr<GstElement> empaquetar = makeGstElement("rtpopuspay");
    const std::vector<GstElement*> cadena{tono.get(), convertir.get(), remuestrear.get(),
                                          codificar.get(), empaquetar.get()};
    if (!webrtc || !gstAddLinked(tuberia, cadena)) {
        estado->fallar(QStringLiteral("faltan elementos de GStreamer"));
        return;
    }
    // A live source produces sound at the pace of the clock instead of as fast as the pipeline
    // accepts it.
    g_object_set(tono.get(), "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(tono.get()), "wave", "sine");
    // This payload type has to match the payload=111 in the codec preferences below.
    g_object_set(empaquetar.get(), "pt", 111, nullptr);
    gst_util_set_object_arg(G_OBJECT(webrtc.get()), "bundle-policy", "max-bundle");
    GstWebRTCICE* agente = nullptr;
    g_object_get(webrtc.get(), "ice-agent", &agente, nullptr);
    const GObjectPtr<GstWebRTCICE> ice(agente);
    // The agent is set up before webrtcbin joins the pipeline, so gathering cannot start without
    // the loopback restriction. The signal writes its result into the same flag, so a refusal at
    // either step ends in the check after the pads are requested.
    gboolean anadida = gstIceSinUpnp(G_OBJECT(ice.get()));
    if (anadida) {
        g_signal_emit_by_name(ice.get(), "add-local-ip-address", "127.0.0.1", &anadida);
    }
    gst_bin_add(tuberia, webrtc.get());

    const GObjectPtr<GstPad> salida(gst_element_get_static_pad(empaquetar.get(), "src"));
    // Requesting the sink pad also creates the transceiver that is configured below.
    const GObjectPtr<GstPad> entrada(gst_element_request_pad_simple(webrtc.get(), "sink_%u"));
    if (!anadida || !entrada || gst_pad_link(salida.get(), entrada.get()) != GST_PAD_LINK_OK) {
        estado->fallar(QStringLiteral("el tono no se pudo enlazar con webrtcbin"));
        return;
    }
    // So that the offer names Opus before the first packet has told webrtcbin its caps.
    GstWebRTCRTPTransceiver* transceptor = nullptr;
    g_object_get(entrada.get(), "transceiver", &transceptor, nullptr);
    const GObjectPtr<GstWebRTCRTPTransceiver> transceiver(transceptor);
    const GstCapsPtr formato(gst_caps_from_string(
        "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
        "encoding-params=(string)2"));
    g_object_set(transceiver.get(), "codec-preferences", formato.get(), nullptr);

    // The handlers are connected before the pipeline plays, so that no pad or state change is
    // missed.
    gConnectShared(webrtc.get(), "pad-added", G_CALLBACK(&alRecibirEnElLlamante), estado);
    gConnectShared(webrtc.get(), "notify::connection-state",
                   G_CALLBACK(&alCambiarLaConexionDelLlamante), estado);
    gConnectShared(webrtc.get(), "notify::ice-gathering-state", G_CALLBACK(&alRecogerEnElLlamante),
                   estado);
    gstWatchBus(partes_->tuberia.get(), &alMensajeDelLlamante, estado);
    partes_->webrtc = webrtc.get();
    if (gst_element_set_state(partes_->tuberia.get(), GST_STATE_PLAYING) ==
        GST_STATE_CHANGE_FAILURE) {
        estado->fallar(QStringLiteral("la tubería no arrancó"));
    }
}

// The callbacks hold the state they write into, so they may run on while the pipeline stops.
LlamanteDePrueba::~LlamanteDePrueba() {
    // The pipeline is null when GStreamer did not start. Otherwise it must reach the NULL state
    // before its last reference is dropped.
    if (partes_->tuberia) {
        gst_element_set_state(partes_->tuberia.get(), GST_STATE_NULL);
    }
}

// The three waits each get the full timeoutMs: creating the offer, setting it, and gathering. With
// the default of 5000 they can add up to 15 s.
std::optional<QString> LlamanteDePrueba::oferta(int timeoutMs) {
    if (!partes_->webrtc) {
        return std::nullopt;
    }
    const PromesaDelLlamante creada;
    g_signal_emit_by_name(partes_->webrtc, "create-offer", nullptr, creada.get());
    GstWebRTCSessionDescription* oferta = nullptr;
    if (!creada.cumplida(timeoutMs) || !creada.respuesta() ||
        !gst_structure_get(creada.respuesta(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                           &oferta, nullptr)) {
        partes_->estado->fallar(QStringLiteral("no hubo oferta"));
        return std::nullopt;
    }
    // Setting the local description is what starts gathering, so the wait for COMPLETE comes after
    // it. A promise is replied once, so this step needs its own.
    const PromesaDelLlamante puesta;
    g_signal_emit_by_name(partes_->webrtc, "set-local-description", oferta, puesta.get());
    gst_webrtc_session_description_free(oferta);
    if (!puesta.cumplida(timeoutMs) ||
        !bombearHasta(
            [this] { return partes_->estado->recogida == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE; },
            timeoutMs)) {
        partes_->estado->fallar(
            QStringLiteral("la oferta no se pudo poner o no se recogieron candidatos"));
        return std::nullopt;
    }
    // The description is read back because the one first created was made before any candidate was
    // gathered.
    GstWebRTCSessionDescription* local = nullptr;
    g_object_get(partes_->webrtc, "local-description", &local, nullptr);
    if (!local) {
        return std::nullopt;
    }
    // The text is made before the description is freed, since the SDP message belongs to it.
    const GCharPtr texto(gst_sdp_message_as_text(local->sdp));
    gst_webrtc_session_description_free(local);
    return QString::fromUtf8(texto.get());
}

bool LlamanteDePrueba::contestada(const QString& sdpAnswer, int timeoutMs) {
    GstSDPMessage* sdp = nullptr;
    if (!partes_->webrtc ||
        gst_sdp_message_new_from_text(sdpAnswer.toUtf8().constData(), &sdp) != GST_SDP_OK) {
        return false;
    }
    // The description takes ownership of sdp, so freeing the description frees both.
    GstWebRTCSessionDescription* respuesta =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    const PromesaDelLlamante puesta;
    g_signal_emit_by_name(partes_->webrtc, "set-remote-description", respuesta, puesta.get());
    gst_webrtc_session_description_free(respuesta);
    if (!puesta.cumplida(timeoutMs)) {
        partes_->estado->fallar(QStringLiteral("la respuesta no se pudo poner"));
        return false;
    }
    return true;
}

bool LlamanteDePrueba::conectado() const {
    return partes_->estado->conexion == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED;
}

// The wait ends on success or on any recorded failure, so the second conectado() tells the two
// apart.
bool LlamanteDePrueba::esperarConexion(int timeoutMs) {
    return bombearHasta([this] { return conectado() || fallo(); }, timeoutMs) && conectado();
}

// The window is counted back from the moment of the call, so sound that has stopped fades out of
// the result. With -6 dB from 400 ms ago and -20 dB from 100 ms ago, the answer is -20.
double LlamanteDePrueba::picoRecibido() const {
    const std::lock_guard lock(partes_->estado->mutex);
    const EstadoDelLlamante::Reloj::time_point desde =
        EstadoDelLlamante::Reloj::now() - std::chrono::milliseconds(300);
    double pico = -std::numeric_limits<double>::infinity();
    for (const auto& [cuando, valor] : partes_->estado->picos) {
        if (cuando >= desde) {
            pico = std::max(pico, valor);
        }
    }
    return pico;
}

// True for any recorded reason, including a failed setup or offer. It takes the mutex through
// motivoDelFallo(), so it must not be called with that mutex held.
bool LlamanteDePrueba::fallo() const {
    return !motivoDelFallo().isEmpty();
}

QString LlamanteDePrueba::motivoDelFallo() const {
    const std::lock_guard lock(partes_->estado->mutex);
    return partes_->estado->fallo;
}
