// The desktop's WebRTC over webrtcbin, against a second webrtcbin over loopback.
#include "webrtc/gst_webrtc.h"

#include "common/glib_ptr.h"
#include "common/gst_elementos.h"

#include "bombear.h"
#include "llamante_de_prueba.h"
#include "printers.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

// What an asynchronous call answered. Its callback may outlive the test's frame (a connection
// that drops it late), so the answers are shared with it.
template <class T>
class Respuestas {
public:
    // The callback holds its own shared_ptr to the list, so it can be stored and called after this
    // object is gone. Each call appends, so a duplicate answer is kept and can be counted instead
    // of overwriting the first.
    std::function<void(T)> anotar() const {
        return [dadas = dadas_](T valor) {
            dadas->push_back(std::move(valor));
        };
    }

    // Read straight after a call, before any event is pumped, a zero shows that the call did not
    // answer synchronously. Read after pumping, it shows that nothing came at all.
    std::size_t cuantas() const { return dadas_->size(); }

    // The one answer, once it came; none when it did not come in time.
    std::optional<T> esperar(int timeoutMs = 10'000) const {
        // Pumping the event loop is what lets a queued callback run, so a plain sleep here would
        // never see an answer.
        if (!bombearHasta([this] { return !dadas_->empty(); }, timeoutMs)) {
            return std::nullopt;
        }
        // A second answer queued with the first would show now.
        QCoreApplication::processEvents();
        // This is EXPECT, not ASSERT, because the method returns a value: a duplicate marks the
        // test as failed and the first answer is still handed back.
        EXPECT_EQ(dadas_->size(), 1u);
        return dadas_->front();
    }

private:
    std::shared_ptr<std::vector<T>> dadas_ = std::make_shared<std::vector<T>>();
};

// A timeout is reported in this same shape, as a null stream with the error "sin respuesta", so a
// caller has a single failure path to check.
struct Microfono {
    std::shared_ptr<MediaStream> stream;
    std::optional<QString> error;
};

struct Descripcion {
    std::optional<RtcSessionDescription> description;
    std::optional<QString> error;
};

// Turns the asynchronous getUserMedia into a blocking call. The lambda folds the two callback
// arguments into one Microfono so that one callback counts as one answer.
Microfono abrirMicrofono(WebRtc& webrtc, MediaConstraints constraints = {}) {
    const Respuestas<Microfono> abierto;
    webrtc.getUserMedia(constraints,
                        [anotar = abierto.anotar()](std::shared_ptr<MediaStream> stream,
                                                    const std::optional<QString>& error) {
                            anotar({std::move(stream), error});
                        });
    // This must come before esperar, which pumps events: after that, a late answer could not be
    // told from one given inside the call.
    EXPECT_EQ(abierto.cuantas(), 0u) << "answered inside the call";
    return abierto.esperar().value_or(Microfono{nullptr, QStringLiteral("sin respuesta")});
}

// The error of a step (none: it worked), checked to come later than the call.
std::optional<QString> paso(const std::function<void(RtcPeerConnection::Done)>& dar) {
    // T is itself optional here, so esperar returns two layers: the outer one is empty when no
    // answer came, the inner one is empty when the step worked.
    const Respuestas<std::optional<QString>> hecho;
    dar(hecho.anotar());
    EXPECT_EQ(hecho.cuantas(), 0u) << "answered inside the call";
    // value_or only replaces the missing outer layer. A step that worked stays nullopt, while a
    // timeout becomes the text "sin respuesta" and so reads as an error.
    return hecho.esperar().value_or(QStringLiteral("sin respuesta"));
}

// The counterpart of paso for calls that answer with a description or an error. A timeout gives no
// description plus an error text, so tests can print the reason when their check on the
// description fails.
Descripcion descripcion(const std::function<void(RtcPeerConnection::DescriptionDone)>& pedir) {
    const Respuestas<Descripcion> dada;
    pedir([anotar = dada.anotar()](const std::optional<RtcSessionDescription>& description,
                                   const std::optional<QString>& error) {
        anotar({description, error});
    });
    EXPECT_EQ(dada.cuantas(), 0u) << "answered inside the call";
    return dada.esperar().value_or(Descripcion{std::nullopt, QStringLiteral("sin respuesta")});
}

GstWebRtc::Options enLoopback(std::function<void(double)> receivedLevel = {}) {
    return GstWebRtc::Options{
        .source = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440"),
        .sink = QStringLiteral("fakesink"),
        .localAddresses = {QStringLiteral("127.0.0.1")},
        .receivedLevel = std::move(receivedLevel)};
}

// What a peak of the received audio (dB, over the last moments) says.
constexpr double kNada = -std::numeric_limits<double>::infinity();
// The thresholds leave a gap between sound and silence: a peak of -50 dB is neither suena nor
// calla, so a level still on its way up or down does not satisfy either check.
bool suena(double pico) {
    return pico > -40.0;
}
// Audio that comes, and is silence.
bool calla(double pico) {
    // The lower bound matters because minus infinity is also below -60. Without it, a track that
    // sends nothing would pass for one that sends silence.
    return pico > kNada && pico < -60.0;
}
// Exact comparison is right for this floating-point value, since minus infinity equals itself and
// no finite peak equals it.
bool noLlega(double pico) {
    return pico == kNada;
}

// Whether the peak turns `como` before `timeoutMs`: a change takes a moment to settle.
bool picoLlega(const std::function<double()>& pico, bool (*como)(double), int timeoutMs = 5'000) {
    // The peak is passed as a function and read again on each poll; a plain number would be fixed
    // at the moment of the call and could never turn.
    return bombearHasta([&] { return como(pico()); }, timeoutMs);
}

// Walks one call from offer to close. The order is that of an answering peer: microphone and track
// first, then the remote offer, the answer, the local description, the end of ICE gathering, and
// only then the answer handed to the caller. The audio checks need the connection up, and muting,
// unmuting and disposing build on one another.
TEST(GstWebRtc, AnswersACallerOverLoopbackWithToneBothWaysAndSilenceWhileDisabled) {
    LlamanteDePrueba llamante;
    const std::optional<QString> oferta = llamante.oferta();
    ASSERT_TRUE(oferta.has_value()) << llamante.motivoDelFallo().toStdString();

    // It starts at minus infinity so that suena cannot hold until receivedLevel has reported
    // something. It is declared before webrtc, which keeps a callback with a reference to it, so
    // it is destroyed after it.
    double picoLocal = kNada;
    GstWebRtc webrtc(enLoopback([&picoLocal](double pico) { picoLocal = pico; }));
    const Microfono microfono = abrirMicrofono(webrtc);
    ASSERT_NE(microfono.stream, nullptr) << microfono.error.value_or(QString()).toStdString();
    ASSERT_EQ(microfono.stream->audioTracks().size(), 1u);
    const std::shared_ptr<MediaStreamTrack> pista = microfono.stream->audioTracks().front();
    EXPECT_EQ(pista->kind(), QStringLiteral("audio"));
    EXPECT_TRUE(pista->enabled());

    QString error;
    std::unique_ptr<RtcPeerConnection> conexion = webrtc.createPeerConnection({}, &error);
    ASSERT_NE(conexion, nullptr) << error.toStdString();
    std::vector<RtcPeerConnectionState> estados;
    std::vector<RtcIceGatheringState> recogidas;
    int pistasRecibidas = 0;
    // The handlers go in before any description is set, so the state lists hold the changes from
    // the start of the negotiation.
    conexion->setHandlers({
        .connectionState = [&](RtcPeerConnectionState estado) { estados.push_back(estado); },
        .iceGatheringState = [&](RtcIceGatheringState estado) { recogidas.push_back(estado); },
        .track = [&] { ++pistasRecibidas; },
    });
    // The track is added before the answer is created, so that the answer offers to send audio as
    // well as receive it.
    conexion->addTrack(pista, microfono.stream);

    EXPECT_EQ(paso([&](auto hecho) {
                  conexion->setRemoteDescription({QStringLiteral("offer"), *oferta}, hecho);
              }),
              std::nullopt);
    // An answer can only be created once the remote offer is in place, because it is built in
    // reply to it.
    const Descripcion respuesta = descripcion([&](auto dada) { conexion->createAnswer({}, dada); });
    ASSERT_TRUE(respuesta.description.has_value())
        << respuesta.error.value_or(QString()).toStdString();
    EXPECT_EQ(respuesta.description->type, QStringLiteral("answer"));
    EXPECT_EQ(
        paso([&](auto hecho) { conexion->setLocalDescription(*respuesta.description, hecho); }),
        std::nullopt);
    // Only the latest gathering state counts, and the empty check has to come first because back()
    // on an empty vector is undefined.
    ASSERT_TRUE(bombearHasta(
        [&] { return !recogidas.empty() && recogidas.back() == RtcIceGatheringState::complete; },
        5'000));

    // The answer goes out once, with its candidates in it, and only on loopback.
    const Descripcion local = descripcion([&](auto dada) { conexion->localDescription(dada); });
    // The description is read back from the connection and not taken from respuesta, which was
    // created before gathering and so could not carry the candidates.
    ASSERT_TRUE(local.description.has_value());
    EXPECT_EQ(local.description->type, QStringLiteral("answer"));
    // The split accepts both CRLF and LF line ends, and the anchored pattern keeps only the lines
    // that begin with the candidate attribute.
    const QStringList candidatos =
        local.description->sdp.split(QRegularExpression(QStringLiteral("\r?\n")))
            .filter(QRegularExpression(QStringLiteral("^a=candidate:")));
    // Without this check, an answer with no candidates would pass the loop below without testing
    // anything.
    EXPECT_FALSE(candidatos.isEmpty());
    for (const QString& candidato : candidatos) {
        EXPECT_TRUE(candidato.contains(QStringLiteral(" 127.0.0.1 "))) << candidato.toStdString();
    }

    ASSERT_TRUE(llamante.contestada(local.description->sdp))
        << llamante.motivoDelFallo().toStdString();
    ASSERT_TRUE(llamante.esperarConexion()) << llamante.motivoDelFallo().toStdString();
    // The count is used as a truth value: it is enough that the connected state was reported at
    // some point, even if another state follows it.
    ASSERT_TRUE(bombearHasta(
        [&] {
            return std::count(estados.begin(), estados.end(), RtcPeerConnectionState::connected);
        },
        10'000));

    const auto picoDelLlamante = [&] {
        return llamante.picoRecibido();
    };
    // Hears the caller's tone arriving at the desktop. The track counter is checked after this,
    // when received audio shows that the track has had time to be announced.
    EXPECT_TRUE(picoLlega([&] { return picoLocal; }, suena)) << picoLocal;
    EXPECT_EQ(pistasRecibidas, 1);
    // The opposite direction: the desktop's tone as measured by the caller. Both ways are needed,
    // since one can work without the other.
    EXPECT_TRUE(picoLlega(picoDelLlamante, suena)) << llamante.picoRecibido();

    // Muted, the track goes on sending: silence, not nothing.
    pista->setEnabled(false);
    EXPECT_FALSE(pista->enabled());
    // calla asks for a finite peak below -60 dB, so the caller must still be receiving buffers
    // while the track is disabled.
    EXPECT_TRUE(picoLlega(picoDelLlamante, calla)) << llamante.picoRecibido();
    pista->setEnabled(true);
    // The tone returns with no new description exchanged, so muting does not depend on
    // renegotiating the call.
    EXPECT_TRUE(picoLlega(picoDelLlamante, suena)) << llamante.picoRecibido();

    // Stopped, it sends nothing more, and the call itself does not fail over it.
    microfono.stream->dispose();
    // Here the peak must fall to minus infinity, which differs from muting: the caller no longer
    // receives even silence.
    EXPECT_TRUE(picoLlega(picoDelLlamante, noLlega)) << llamante.picoRecibido();
    // Looks through the whole history and not just the last state, so a passing failure would show
    // too.
    EXPECT_EQ(std::count(estados.begin(), estados.end(), RtcPeerConnectionState::failed), 0);
    EXPECT_FALSE(llamante.fallo()) << llamante.motivoDelFallo().toStdString();

    conexion->close();
    const std::size_t contados = estados.size() + recogidas.size();
    // The condition is never true, so this simply pumps events for 300 ms. A state handler still
    // queued by close would run now and raise the total taken just before.
    bombearHasta([] { return false; }, 300);
    EXPECT_EQ(estados.size() + recogidas.size(), contados);
}

// Checks which configurations createPeerConnection takes, and that getUserMedia refuses whatever
// is not audio alone. The same GstWebRtc goes through the whole table, so a refused case must not
// spoil the ones after it.
TEST(GstWebRtc, ServesVoiceOverOneStunServerAtMost) {
    // Each inner list is one server with its addresses. Two lists of one address make two servers,
    // while one list of two addresses makes one server; the table refuses both forms.
    const auto servidores = [](std::initializer_list<QStringList> urls) {
        std::vector<RtcIceServer> dados;
        for (const QStringList& una : urls) {
            dados.push_back({una});
        }
        return dados;
    };
    // Besides having no server, the one accepted form here is stun with a host and a port. The
    // port cases sit just outside the valid range of 1 to 65535: 0 below it and 65536 above it.
    const struct {
        const char* caso;
        RtcConfiguration configuracion;
        bool servida;
    } casos[] = {
        {"sin servidores", {}, true},
        {"stun con puerto", {servidores({{"stun:127.0.0.1:3478"}})}, true},
        {"stun sin puerto", {servidores({{"stun:127.0.0.1"}})}, false},
        {"stun sin host", {servidores({{"stun::3478"}})}, false},
        {"puerto cero", {servidores({{"stun:127.0.0.1:0"}})}, false},
        {"puerto de más", {servidores({{"stun:127.0.0.1:65536"}})}, false},
        {"con consulta", {servidores({{"stun:127.0.0.1:3478?transport=udp"}})}, false},
        {"turn", {servidores({{"turn:127.0.0.1:3478"}})}, false},
        {"stuns", {servidores({{"stuns:127.0.0.1:5349"}})}, false},
        {"dos servidores", {servidores({{"stun:127.0.0.1:3478"}, {"stun:127.0.0.1:3479"}})}, false},
        {"dos direcciones", {servidores({{"stun:127.0.0.1:3478", "stun:127.0.0.1:3479"}})}, false},
        {"servidor sin dirección", {servidores({{}})}, false},
        {"plan-b", {.sdpSemantics = QStringLiteral("plan-b")}, false},
    };
    GstWebRtc webrtc(enLoopback());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        QString error;
        const std::unique_ptr<RtcPeerConnection> conexion =
            webrtc.createPeerConnection(caso.configuracion, &error);
        // The connection and the error are checked as opposites: a served case gives a connection
        // and no text, a refused one gives null and a text.
        EXPECT_EQ(conexion != nullptr, caso.servida);
        EXPECT_EQ(error.isEmpty(), caso.servida) << error.toStdString();
    }

    const struct {
        const char* caso;
        MediaConstraints pedido;
    } soloVoz[] = {
        {"con vídeo", {.audio = true, .video = true}},
        {"solo vídeo", {.audio = false, .video = true}},
        {"nada", {.audio = false, .video = false}},
    };
    // Audio together with video is refused whole instead of being cut down to audio, and asking
    // for nothing gives the same message.
    for (const auto& caso : soloVoz) {
        SCOPED_TRACE(caso.caso);
        const Microfono microfono = abrirMicrofono(webrtc, caso.pedido);
        EXPECT_EQ(microfono.stream, nullptr);
        EXPECT_EQ(microfono.error, QStringLiteral("Solo se pueden hacer llamadas de voz."));
    }
}

// Source and sink fail at different points. An unusable source shows in getUserMedia and leaves
// createPeerConnection working; an unusable sink does the reverse. Each row therefore breaks one
// side and keeps the other good.
TEST(GstWebRtc, AMicrophoneOrOutputItCannotUseIsRefusedWithItsReason) {
    const struct {
        const char* fuente;
        const char* salida;
        bool microfono;
        bool conexion;
    } casos[] = {
        // No sound server runs in the tests: the source cannot open its device.
        {"pulsesrc server=unix:/nonexistent/socket", "fakesink", false, true},
        {"filesrc location=/etc/passwd", "fakesink", false, true},
        {"audiotestsrc no-such-property=1", "fakesink", false, true},
        {"no-such-element", "fakesink", false, true},
        {"audiotestsrc is-live=true", "filesink location=/tmp/llamada", true, false},
        {"audiotestsrc is-live=true", "fakesink no-such-property=1", true, false},
        {"audiotestsrc is-live=true", "audiotestsrc", true, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.fuente) + " / " + caso.salida);
        GstWebRtc webrtc(GstWebRtc::Options{.source = QString::fromUtf8(caso.fuente),
                                            .sink = QString::fromUtf8(caso.salida)});
        const Microfono microfono = abrirMicrofono(webrtc);
        EXPECT_EQ(microfono.stream != nullptr, caso.microfono);
        // A missing error and an empty one both count as no error, so a refused microphone must
        // bring an actual text.
        EXPECT_EQ(!microfono.error || microfono.error->isEmpty(), caso.microfono);
        QString error;
        // The connection is tried even when the microphone was refused, which shows that the first
        // failure does not carry over.
        const std::unique_ptr<RtcPeerConnection> conexion = webrtc.createPeerConnection({}, &error);
        EXPECT_EQ(conexion != nullptr, caso.conexion);
        EXPECT_EQ(error.isEmpty(), caso.conexion) << error.toStdString();
    }
}

// Each bad description must answer with an error through the callback. Where the text is fixed it
// is compared whole.
TEST(GstWebRtc, AnOfferItCannotReadOrServeFailsWithItsReason) {
    // A session header with the v= and o= lines the reader asks for. With it in place, the cases
    // that use it get past that check and fail for the reason they name.
    const QString cabecera = QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
    // Opus has to be in an audio section and its payload number has to be listed on the m= line.
    // In the case outside the formats, rtpmap describes 111 but the m= line lists only 0, so that
    // Opus cannot be chosen.
    const struct {
        const char* caso;
        QString tipo;
        QString sdp;
        QString error;  // empty: webrtcbin's own reason
    } casos[] = {
        {"no es SDP", "offer", "esto no es una oferta",
         "La oferta no se pudo leer: no empieza con las líneas v=0 y o=."},
        {"vacía", "offer", "", "La oferta no se pudo leer: está vacía."},
        {"sin audio Opus", "offer",
         cabecera + "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\na=rtpmap:0 PCMU/8000\r\n",
         "La oferta no trae audio Opus."},
        {"Opus en vídeo", "offer",
         cabecera + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 OPUS/48000/2\r\n",
         "La oferta no trae audio Opus."},
        {"Opus fuera de los formatos", "offer",
         cabecera + "m=audio 9 UDP/TLS/RTP/SAVPF 0\r\na=rtpmap:111 opus/48000/2\r\n",
         "La oferta no trae audio Opus."},
        {"tipo desconocido", "oferta", cabecera, "Tipo de descripción desconocido: oferta"},
        {"sin credenciales de ICE ni huella",
         "offer",
         cabecera + "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n",
         {}},
    };
    GstWebRtc webrtc(enLoopback());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        QString error;
        // Each case gets a new connection, so a description that failed cannot affect the next
        // one.
        const std::unique_ptr<RtcPeerConnection> conexion = webrtc.createPeerConnection({}, &error);
        ASSERT_NE(conexion, nullptr) << error.toStdString();
        const std::optional<QString> dado = paso([&](auto hecho) {
            conexion->setRemoteDescription({caso.tipo, caso.sdp}, hecho);
        });
        ASSERT_TRUE(dado.has_value());
        // The wording of webrtcbin's own errors is not fixed here, so for those only the presence
        // of a text is required.
        if (caso.error.isEmpty()) {
            EXPECT_FALSE(dado->isEmpty());
        } else {
            EXPECT_EQ(*dado, caso.error);
        }
    }
}

// Covers both ways of ending a connection with requests in flight: close, which leaves the object
// usable for later calls, and destruction. The lists of answers are shared with the callbacks, so
// a late call would be recorded.
TEST(GstWebRtc, AClosedOrDestroyedConnectionNeverAnswersWhatWasPending) {
    GstWebRtc webrtc(enLoopback());
    const Respuestas<std::optional<QString>> puestas;
    const Respuestas<Descripcion> descritas;
    // Builds a separate callback for each request, since both createAnswer and localDescription
    // need one that takes the description and the error.
    const auto anotarDescripcion = [&descritas] {
        return [anotar = descritas.anotar()](const std::optional<RtcSessionDescription>& d,
                                             const std::optional<QString>& e) {
            anotar({d, e});
        };
    };
    // The three requests are made with no event pumped in between, so all of their answers are
    // still pending when the connection ends.
    const auto pedirTodo = [&](RtcPeerConnection& conexion) {
        // Each of these would answer: an error from webrtcbin, one of ours, a description.
        conexion.createAnswer({}, anotarDescripcion());
        conexion.setRemoteDescription({QStringLiteral("offer"), QStringLiteral("x")},
                                      puestas.anotar());
        conexion.localDescription(anotarDescripcion());
    };
    QString error;
    std::unique_ptr<RtcPeerConnection> cerrada = webrtc.createPeerConnection({}, &error);
    std::unique_ptr<RtcPeerConnection> destruida = webrtc.createPeerConnection({}, &error);
    ASSERT_TRUE(cerrada && destruida) << error.toStdString();
    pedirTodo(*cerrada);
    pedirTodo(*destruida);
    // Closing and destroying follow the requests directly. Pumping events before this point would
    // let the answers arrive legitimately and the counts below would no longer be zero.
    cerrada->close();
    destruida.reset();
    // Gives any answer that was not dropped half a second to show up before the counts are read.
    bombearHasta([] { return false; }, 500);
    EXPECT_EQ(puestas.cuantas(), 0u);
    EXPECT_EQ(descritas.cuantas(), 0u);

    // Asked once closed, it answers, later, that the call is over.
    const std::optional<QString> tarde =
        paso([&](auto hecho) { cerrada->setLocalDescription({}, hecho); });
    // A request made after close does get its answer, unlike those pending when it closed, and
    // paso also checks that it does not come inside the call.
    EXPECT_TRUE(tarde.has_value() && !tarde->isEmpty());
}

// Follows webrtcbin to its ICE object and on to the libnice agent underneath, then checks that
// gstIceSinUpnp turns the agent's upnp property off.
TEST(GstWebRtc, IceAsksNoRouterForAPortMapping) {
    ASSERT_TRUE(gstReady());
    const GObjectPtr<GstElement> webrtc = makeGstElement("webrtcbin");
    ASSERT_TRUE(webrtc);
    // g_object_get hands back a new reference for an object property, so each raw pointer goes
    // into a GObjectPtr that releases it.
    GObject* ice = nullptr;
    g_object_get(webrtc.get(), "ice-agent", &ice, nullptr);
    const GObjectPtr<GObject> agente(ice);
    GObject* nice = nullptr;
    g_object_get(agente.get(), "agent", &nice, nullptr);
    const GObjectPtr<GObject> libnice(nice);
    // This has to be a gboolean and not a bool: g_object_get writes a whole int through the
    // pointer.
    gboolean upnp = FALSE;
    g_object_get(libnice.get(), "upnp", &upnp, nullptr);
    // libnice's default, which would look for routers on every network the machine is on.
    EXPECT_TRUE(upnp);
    EXPECT_TRUE(gstIceSinUpnp(agente.get()));
    // Read again from the same agent, so the value shows the real effect of the call and not just
    // what it returned.
    g_object_get(libnice.get(), "upnp", &upnp, nullptr);
    EXPECT_FALSE(upnp);
    // A null agent is reported as a failure instead of being dereferenced.
    EXPECT_FALSE(gstIceSinUpnp(nullptr));
}

}  // namespace
