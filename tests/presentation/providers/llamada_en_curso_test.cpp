// An answered WhatsApp call against the loopback server: over the desktop's WebRTC plug-in with
// a GStreamer caller on 127.0.0.1, and over a scripted stack for what a real peer cannot be
// made to do on demand.
#include "presentation/providers/llamada_en_curso.h"

#include "core/llamadas/llamadas_nativas.h"
#include "core/llamadas/timbre.h"
#include "data/datasources/llamadas_remote_datasource.h"
#include "webrtc/gst_webrtc.h"

#include "entorno.h"
#include "llamante_de_prueba.h"
#include "webrtc_de_prueba.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr const char* kDetalle = "/api/admin/llamadas/ll-1";
constexpr const char* kContestar = "/api/admin/llamadas/ll-1/contestar";
constexpr const char* kColgar = "/api/admin/llamadas/ll-1/colgar";

using Fase = LlamadaEnCurso::Fase;

// Sets the server's side of a call, builds the call object over a chosen audio stack, and counts
// the requests it made. The server accepts answering and hanging up unless a test says otherwise;
// the call's detail has no default, so a test sets it before building the call.
class LlamadaEnCursoTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("POST", kContestar, Respuesta{.body = R"({"ok":true})"});
        e.server.on("POST", kColgar, Respuesta{.body = R"({"ok":true})"});
    }

    // The call as the server reports it, with `oferta` as its "sdp" when given.
    void laLlamadaEs(Json llamada) {
        e.server.on("GET", kDetalle, Respuesta{.body = Json{{"data", llamada}}.dump()});
    }

    // Without an offer the "sdp" key is left out altogether, not sent empty.
    Json sonando(const std::optional<QString>& oferta) const {
        Json llamada = {{"id", "ll-1"},
                        {"estado", "sonando"},
                        {"nombre", "Rosa Ibarra"},
                        {"telefono", "593991234567"},
                        {"conversationId", "c-9"}};
        if (oferta) {
            llamada["sdp"] = oferta->toStdString();
        }
        return llamada;
    }

    // The call rings with the caller's offer; false when the caller could not make one.
    bool sonandoCon(LlamanteDePrueba& llamante) {
        const std::optional<QString> oferta = llamante.oferta(10'000);
        laLlamadaEs(sonando(oferta));
        return oferta.has_value();
    }

    // Building the object is what answers: no test calls a start method. The stack is passed as a
    // bare pointer, so it has to outlive the call, and null stands for a desktop without one. The
    // last argument is the name shown until the detail arrives.
    std::unique_ptr<LlamadaEnCurso> contestarCon(WebRtc* webRtc) {
        return std::make_unique<LlamadaEnCurso>(LlamadaEnCurso::Servicios{.llamadas = llamadas,
                                                                          .timbre = timbre,
                                                                          .nativas = nativas,
                                                                          .webRtc = webRtc,
                                                                          .reloj = e.reloj,
                                                                          .stun = QString()},
                                                QStringLiteral("ll-1"),
                                                QStringLiteral("Nombre del aviso"));
    }

    // The limit is in real milliseconds while the event loop turns. It does not move the manual
    // clock, so whatever waits on that clock needs an explicit advance.
    bool hasta(const std::function<bool()>& listo, int ms = 10'000) {
        return bombearHasta(listo, ms);
    }

    std::size_t pedidas(const char* metodo, const char* ruta) const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            // The comparison counts as 0 or 1.
            n += p.method == metodo && p.path == ruta;
        }
        return n;
    }

    // The SDP the last "contestar" carried.
    QString sdpContestado() const {
        // Empty when nothing was posted or the body had no "sdp", so a comparison fails cleanly
        // instead of reading a missing request.
        const std::optional<Peticion> p = ultima("POST", kContestar);
        return p ? QString::fromStdString(Json::parse(p->body).value("sdp", std::string()))
                 : QString();
    }

    // A live test tone stands in for the microphone and the sound received is thrown away, so no
    // audio hardware is needed. Candidates are kept to the loopback address.
    GstWebRtc::Options plugin(QString fuente = QStringLiteral("audiotestsrc is-live=true")) const {
        return GstWebRtc::Options{.source = std::move(fuente),
                                  .sink = QStringLiteral("fakesink"),
                                  .localAddresses = {QStringLiteral("127.0.0.1")}};
    }

    LlamadasRemoteDataSource llamadas{e.api};
    int timbrazos = 0;
    Timbre timbre{e.reloj, [this] {
                      ++timbrazos;
                  }};
    LlamadasNativas nativas;
};

TEST_F(LlamadaEnCursoTest, ACallNoLongerRingingOrWithoutAnOfferEndsWithoutTellingTheServer) {
    WebRtcDePrueba webRtc;
    // The name of who answered is shown when it was someone else. With "esMia" set the text is the
    // general one, even though "atendidaPor" is filled in. A ringing call without an offer has
    // nothing to answer and ends the same way.
    const struct {
        const char* caso;
        Json llamada;
        const char* aviso;
    } casos[] = {
        {"answered by someone else",
         {{"estado", "en_curso"}, {"atendidaPor", "Ana"}, {"nombre", "Rosa"}},
         "Ya la atendió Ana."},
        {"answered here",
         {{"estado", "en_curso"}, {"atendidaPor", "Yo"}, {"esMia", true}},
         "Esa llamada ya terminó."},
        {"ended", {{"estado", "colgada"}}, "Esa llamada ya terminó."},
        {"ringing without an offer",
         {{"estado", "sonando"}, {"telefono", "593990000001"}},
         "Esa llamada ya terminó."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        laLlamadaEs(caso.llamada);
        // The ring is started first so that the check after the construction shows the call
        // silencing it at once, before any reply from the server.
        timbre.sonar();
        auto llamada = contestarCon(&webRtc);
        EXPECT_FALSE(timbre.sonando());
        ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::terminada; }));
        EXPECT_EQ(llamada->estado(), QString::fromUtf8(caso.aviso));
        // Destroying an ended call must not send a hang-up either, so it is destroyed here, before
        // the requests are counted.
        llamada.reset();
        QCoreApplication::processEvents();
    }
    // These totals cover all four cases together: no microphone was opened and neither request
    // went out.
    EXPECT_EQ(webRtc.guion->microfonosAbiertos, 0);
    EXPECT_EQ(pedidas("POST", kColgar), 0u);
    EXPECT_EQ(pedidas("POST", kContestar), 0u);
}

TEST_F(LlamadaEnCursoTest, TheNameShownIsTheCallsNameElseItsNumberElseUnCliente) {
    WebRtcDePrueba webRtc;
    const struct {
        Json llamada;
        const char* nombre;
    } casos[] = {
        {{{"estado", "colgada"}, {"nombre", "Rosa"}, {"telefono", "5939"}}, "Rosa"},
        {{{"estado", "colgada"}, {"telefono", "5939"}}, "5939"},
        {{{"estado", "colgada"}}, "Un cliente"},
    };
    for (const auto& caso : casos) {
        laLlamadaEs(caso.llamada);
        auto llamada = contestarCon(&webRtc);
        // The event loop has not turned yet, so the detail cannot have arrived and the name is
        // still the one given at construction.
        EXPECT_EQ(llamada->nombre(), QStringLiteral("Nombre del aviso"));
        EXPECT_EQ(llamada->estado(), QStringLiteral("Conectando…"));
        ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::terminada; }));
        // Once the detail is in, the name given at construction is dropped even if the detail has
        // none: the last case shows "Un cliente", not "Nombre del aviso".
        EXPECT_EQ(llamada->nombre(), QString::fromUtf8(caso.nombre));
    }
}

TEST_F(LlamadaEnCursoTest, AMicrophoneThatCannotBeOpenedEndsTheCallBeforeAnyAnswer) {
    LlamanteDePrueba llamante;
    ASSERT_TRUE(sonandoCon(llamante));
    // The socket path leads to no sound server, so the source fails to open as a microphone that
    // is denied would.
    GstWebRtc webRtc(plugin(QStringLiteral("pulsesrc server=unix:/sin-servidor/de-sonido")));
    // The casts give both entries one type, which the braced list needs. Having no stack at all
    // must end with the same text as a microphone that fails.
    for (WebRtc* pila : {static_cast<WebRtc*>(&webRtc), static_cast<WebRtc*>(nullptr)}) {
        auto llamada = contestarCon(pila);
        ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::terminada; }));
        EXPECT_EQ(llamada->estado(),
                  QStringLiteral("Sin permiso para el micrófono no se puede contestar. Dale "
                                 "permiso a la app y vuelve a intentarlo."));
    }
    EXPECT_EQ(pedidas("POST", kContestar), 0u);
    EXPECT_EQ(pedidas("POST", kColgar), 0u);
}

TEST_F(LlamadaEnCursoTest, AnAnsweredCallConnectsThenEndsWhenTheServerReportsTheCustomerHungUp) {
    LlamanteDePrueba llamante;
    ASSERT_TRUE(sonandoCon(llamante));
    GstWebRtc webRtc(plugin());
    auto llamada = contestarCon(&webRtc);
    // The call counts as live before the caller has even received the answer, which is handed over
    // further down. The phase does not wait for the audio to connect.
    ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::enCurso; }));
    EXPECT_EQ(llamada->nombre(), QStringLiteral("Rosa Ibarra"));
    EXPECT_EQ(llamada->conversacion(), std::optional<QString>(QStringLiteral("c-9")));
    // One answer, sent with the candidates gathered: none go later.
    EXPECT_EQ(pedidas("POST", kContestar), 1u);
    // With no later channel for candidates, an answer without them would leave the caller nowhere
    // to connect to.
    const QString respuesta = sdpContestado();
    EXPECT_TRUE(respuesta.contains(QStringLiteral("a=candidate"))) << respuesta.toStdString();
    ASSERT_TRUE(llamante.contestada(respuesta, 10'000));
    EXPECT_TRUE(llamante.esperarConexion(15'000));

    // Still zero however long the connection really took, because the duration comes from the
    // manual clock. Advancing it 75 s gives one minute and fifteen seconds.
    EXPECT_EQ(llamada->estado(), QStringLiteral("00:00"));
    e.reloj.advance(75s);
    EXPECT_EQ(llamada->estado(), QStringLiteral("01:15"));

    // The checks meanwhile found it still going; one that finds it ended ends it.
    EXPECT_EQ(llamada->fase(), Fase::enCurso);
    laLlamadaEs(Json{{"id", "ll-1"}, {"estado", "finalizada"}});
    // The checks on the server run by the manual clock, so each pass moves it 2 s and the event
    // loop then has time to bring the reply in.
    ASSERT_TRUE(hasta([&] {
        e.reloj.advance(2s);
        return llamada->fase() == Fase::terminada;
    }));
    EXPECT_EQ(llamada->estado(), QStringLiteral("El cliente colgó."));
    llamada.reset();
    QCoreApplication::processEvents();
    // The server already knows the call is over, so neither the end nor the destruction sends a
    // hang-up.
    EXPECT_EQ(pedidas("POST", kColgar), 0u);
}

TEST_F(LlamadaEnCursoTest, HangingUpWhileConnectingEndsAtOnceAndALateAnswerIsHungUpAgain) {
    LlamanteDePrueba llamante;
    ASSERT_TRUE(sonandoCon(llamante));
    // The delay leaves the answer in flight, so the hang-up falls between the request and its
    // reply.
    e.server.on("POST", kContestar, Respuesta{.body = R"({"ok":true})", .delay = 800ms});
    GstWebRtc webRtc(plugin());
    auto llamada = contestarCon(&webRtc);
    ASSERT_TRUE(hasta([&] { return pedidas("POST", kContestar) == 1; }));

    llamada->colgar();
    // Checked without turning the event loop: the phase changes inside colgar() and does not wait
    // for the server.
    EXPECT_EQ(llamada->fase(), Fase::terminada);
    EXPECT_EQ(llamada->estado(), QStringLiteral("Llamada terminada."));
    // One hang-up goes out at once. The other follows when the delayed answer is accepted, because
    // the server could otherwise take the call as answered after it was hung up.
    ASSERT_TRUE(hasta([&] { return pedidas("POST", kColgar) == 2; }));
    // The mute does nothing once ended, nor does a second hang-up.
    llamada->cambiarSilencio();
    EXPECT_FALSE(llamada->silenciado());
    llamada->colgar();
    llamada.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(pedidas("POST", kColgar), 2u);
}

TEST_F(LlamadaEnCursoTest, WithoutCompleteGatheringTheAnswerGoesAfterThreeSecondsAsTheStackHasIt) {
    laLlamadaEs(sonando(QStringLiteral("v=0 oferta")));
    const struct {
        const char* caso;
        bool sinDescripcionLocal;
        const char* enviada;
    } casos[] = {
        {"the local description", false, "v=0 respuesta con candidatos"},
        {"no local description: the created answer", true, "v=0 respuesta creada"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Declared before the call in each pass, so it is destroyed after it and the call's
        // pointer stays valid to the end.
        WebRtcDePrueba webRtc;
        // The script never reports the gathering as complete, which leaves the time limit as the
        // way forward.
        webRtc.guion->reunir = false;
        webRtc.guion->sinDescripcionLocal = caso.sinDescripcionLocal;
        const std::size_t antes = pedidas("POST", kContestar);
        auto llamada = contestarCon(&webRtc);
        ASSERT_TRUE(hasta([&] { return !webRtc.guion->ofertas.empty(); }));
        EXPECT_EQ(webRtc.guion->ofertas.back(), QStringLiteral("v=0 oferta"));
        // Lets the call reach its wait before the clock moves. An advance made too early would not
        // count towards the three seconds.
        bombearHasta([] { return false; }, 50);
        // 2999 ms must send nothing and the next millisecond, making 3000, must send the answer.
        // The count is compared with the one taken before, since requests add up across cases.
        e.reloj.advance(2999ms);
        bombearHasta([] { return false; }, 50);
        EXPECT_EQ(pedidas("POST", kContestar), antes);
        e.reloj.advance(1ms);
        ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::enCurso; }));
        EXPECT_EQ(sdpContestado(), QString::fromUtf8(caso.enviada));
    }
}

TEST_F(LlamadaEnCursoTest, MuteWorksOnlyOnceLiveAndAFailedConnectionHangsUp) {
    laLlamadaEs(sonando(QStringLiteral("v=0 oferta")));
    WebRtcDePrueba webRtc;
    auto llamada = contestarCon(&webRtc);
    // Called while still connecting, so it must leave the call unmuted and the track untouched.
    llamada->cambiarSilencio();
    EXPECT_FALSE(llamada->silenciado());
    ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::enCurso; }));
    EXPECT_TRUE(webRtc.guion->pistaHabilitada.empty());

    llamada->cambiarSilencio();
    EXPECT_TRUE(llamada->silenciado());
    llamada->cambiarSilencio();
    EXPECT_FALSE(llamada->silenciado());
    // Muting disables the track and unmuting enables it again; the track is not stopped, so the
    // sound can come back.
    EXPECT_EQ(webRtc.guion->pistaHabilitada, (std::vector<bool>{false, true}));

    // WebRTC can recover from a disconnected state, so the call goes on. A failed one is final and
    // ends it.
    webRtc.informar(RtcPeerConnectionState::disconnected);
    QCoreApplication::processEvents();
    EXPECT_EQ(llamada->fase(), Fase::enCurso);
    webRtc.informar(RtcPeerConnectionState::failed);
    ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::terminada; }));
    EXPECT_EQ(llamada->estado(), QStringLiteral("Se cortó el audio."));
    // Ending must release the connection and the microphone track once each.
    EXPECT_EQ(webRtc.guion->conexionesCerradas, 1);
    EXPECT_EQ(webRtc.guion->pistasParadas, 1);
    ASSERT_TRUE(hasta([&] { return pedidas("POST", kColgar) == 1; }));
}

TEST_F(LlamadaEnCursoTest, GoingBeforeTheEndHangsUpAndAfterItSendsNothing) {
    laLlamadaEs(sonando(QStringLiteral("v=0 oferta")));
    WebRtcDePrueba webRtc;
    {
        // The block destroys the call while it is live, which has to tell the server and close the
        // connection.
        auto llamada = contestarCon(&webRtc);
        ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::enCurso; }));
    }
    ASSERT_TRUE(hasta([&] { return pedidas("POST", kColgar) == 1; }));
    EXPECT_EQ(webRtc.guion->conexionesCerradas, 1);

    auto llamada = contestarCon(&webRtc);
    ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::enCurso; }));
    laLlamadaEs(Json{{"estado", "finalizada"}});
    // One step of 2 s is enough for the next check, which finds the call finished.
    e.reloj.advance(2s);
    ASSERT_TRUE(hasta([&] { return llamada->fase() == Fase::terminada; }));
    llamada.reset();
    // Gives a stray hang-up time to reach the server before the count, which must still be the one
    // from the first call.
    bombearHasta([] { return false; }, 100);
    EXPECT_EQ(pedidas("POST", kColgar), 1u);
}

TEST(LlamadaEnCursoTiempo, MinutesAreNotWrappedAtAnHour) {
    // Minutes simply keep growing: 3725 s is 62 times 60 plus 5, so "62:05". A negative duration
    // shows as zero.
    const struct {
        qint64 segundos;
        const char* texto;
    } casos[] = {{0, "00:00"}, {75, "01:15"}, {3'600, "60:00"}, {3'725, "62:05"}, {-3, "00:00"}};
    for (const auto& caso : casos) {
        EXPECT_EQ(LlamadaEnCurso::tiempo(std::chrono::seconds(caso.segundos)),
                  QString::fromUtf8(caso.texto));
    }
}

}  // namespace
