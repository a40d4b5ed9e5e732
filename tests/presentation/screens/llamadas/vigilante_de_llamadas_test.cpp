// The incoming-call watcher around a frame, over the session holder and the loopback server,
// with a manual clock: who it watches, the notice and the ringtone, the three actions, and what
// stops it. The whole panel, over the sample data, for the notice's shot.
#include "presentation/screens/llamadas/vigilante_de_llamadas.h"

#include "core/llamadas/llamadas_nativas.h"
#include "core/llamadas/timbre.h"
#include "core/theme/app_theme.h"
#include "presentation/screens/llamadas/llamada_screen.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/capa_completa.h"

#include "con_sesion.h"
#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "memory_secure_storage.h"
#include "panel_de_prueba.h"
#include "webrtc_de_prueba.h"
#include "widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using con_sesion::hasta;

constexpr const char* kAjustes = "/api/admin/llamadas/ajustes";
constexpr const char* kActivas = "/api/admin/llamadas/activas";

// A name or telephone that is not given is left out of the object altogether, not sent as null,
// which is how the tests describe a caller of whom one of the two is unknown.
Json llamadaQueSuena(const char* id, std::optional<const char*> nombre,
                     std::optional<const char*> telefono, const char* estado = "sonando") {
    Json llamada = {{"id", id}, {"estado", estado}};
    if (nombre) {
        llamada["nombre"] = *nombre;
    }
    if (telefono) {
        llamada["telefono"] = *telefono;
    }
    return llamada;
}

// Tests set the server's answers first, sign in with entrarComo(), build the window with vigilar()
// and then move the manual clock one poll at a time with unaRevision(). The services live in the
// fixture and the widgets in ventana, which TearDown() resets first, so the watcher is gone before
// the ringtone and the WebRTC stack it was given.
class VigilanteDeLlamadasTest : public ConSesion<MemorySecureStorage> {
protected:
    VigilanteDeLlamadasTest() { AppTheme::light().apply(*qApp); }

    // The starting point is calls switched on, the user allowed to answer and nothing ringing.
    // Tests that need something else replace these answers before vigilar(), because the watcher
    // reads them as soon as it starts.
    void SetUp() override {
        ajustesSon(true, true);
        sonando({});
        e.server.on("POST", "/api/admin/llamadas/c1/rechazar", Respuesta{.body = "{}"});
    }

    void TearDown() override {
        ventana.reset();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    void ajustesSon(bool activo, bool puedeContestar) {
        e.server.on("GET", kAjustes,
                    Respuesta{.body = Json{{"data",
                                            {{"activo", activo},
                                             {"puedeContestar", puedeContestar},
                                             {"puedeCambiar", true}}}}
                                          .dump()});
    }

    // Replaces the whole list, so a call left out of the next one has stopped being active for the
    // watcher.
    void sonando(const std::vector<Json>& llamadas) {
        e.server.on("GET", kActivas, Respuesta{.body = Json{{"data", llamadas}}.dump()});
    }

    // The role decides whether the watcher starts at all. The server has to accept the login
    // before entrar() tries it.
    void entrarComo(const std::string& rol) {
        const QString email = correo();
        aceptarLogin(email, "u1", rol);
        ASSERT_TRUE(entrar(email));
    }

    // The watcher around a page, in a window whose place of pages takes the call page.
    void vigilar(QSize tamano = QSize(1280, 800)) {
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        auto* lugar = new QWidget(ventana.get());
        marcarRaizDeNavegacion(lugar);
        auto* paginas = new QVBoxLayout(lugar);
        paginas->setContentsMargins(0, 0, 0, 0);
        ciclo = new AppLifecycle(lugar, lugar);
        // The notice belongs to the watcher, which wraps the label standing in for the frame,
        // while the call page goes over the marked place around it. Opening a chat is recorded in
        // chats.
        vigilante = new VigilanteDeLlamadas(
            VigilanteDeLlamadas::Servicios{
                .auth = auth,
                .llamadas = llamadas,
                .timbre = timbre,
                .nativas = nativas,
                .reloj = e.reloj,
                .ciclo = ciclo,
                .webRtc = &webRtc,
                .servidor = [] { return QStringLiteral("https://servidor.ec"); },
                .stun = [] { return QString(); },
                .abrirChat =
                    [this](const QString& id) {
                        chats.push_back(id);
                    }},
            new QLabel(QStringLiteral("El marco"), lugar), lugar);
        paginas->addWidget(vigilante);
        columna->addWidget(lugar);
        showWidget(ventana.get(), tamano);
    }

    std::size_t pedidas(const char* metodo, const char* ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }

    // rfind() with position 0 matches only at the start of the path, and the result adds 0 or 1.
    // It counts settings, polls and actions alike, whatever the method, so an unchanged total
    // means the watcher has been silent.
    std::size_t pedidasALlamadas() const {
        std::size_t n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.path.rfind("/api/admin/llamadas", 0) == 0;
        }
        return n;
    }

    // Moves the clock past one poll and waits for the server's answer to be shown.
    bool unaRevision() {
        // The poll before must have been answered, or this tick finds the watcher busy.
        pausa();
        // Counted after the pause, so that a request still on its way from the poll before is not
        // taken for the new one.
        const std::size_t antes = pedidas("GET", kActivas);
        e.reloj.advance(3s);
        // The request shows on the server before its answer has been handled by the watcher, so a
        // second pause follows. pausa() returns true just so that it can be chained here.
        return hasta([&] { return pedidas("GET", kActivas) > antes; }) && pausa();
    }

    // The condition never holds, so the event loop runs for the full time. Tests that expect
    // nothing to happen need this, as there is no event to wait for.
    static bool pausa(int ms = 60) {
        bombearHasta([] { return false; }, ms);
        return true;
    }

    // Null while the notice has not been created, which is why avisoVisible() checks the pointer
    // first.
    QWidget* aviso() const {
        return ventana->findChild<QWidget*>(QStringLiteral("aviso-de-llamada"));
    }
    bool avisoVisible() const { return aviso() && aviso()->isVisible(); }
    QString texto(const char* clave) const {
        return requerido<QLabel>(ventana.get(), clave)->text();
    }
    void pulsar(const char* clave) {
        QTest::mouseClick(requerido<QPushButton>(ventana.get(), clave), Qt::LeftButton);
    }

    LlamadasRemoteDataSource llamadas{e.api};
    int timbrazos = 0;
    Timbre timbre{e.reloj, [this] {
                      ++timbrazos;
                  }};
    LlamadasNativas nativas;
    WebRtcDePrueba webRtc;
    std::unique_ptr<QWidget> ventana;
    // These two point into the tree owned by ventana and dangle once it is reset; vigilar() sets
    // them again.
    AppLifecycle* ciclo = nullptr;
    VigilanteDeLlamadas* vigilante = nullptr;
    std::vector<QString> chats;
};

TEST_F(VigilanteDeLlamadasTest, PollsEveryThreeSecondsAfterReadingTheSettings) {
    entrarComo("agent");
    vigilar();
    // The first poll follows the settings at once, without the clock being moved.
    ASSERT_TRUE(hasta([&] { return pedidas("GET", kActivas) == 1; }));
    const std::vector<Peticion> peticiones = e.server.peticiones();
    std::vector<std::string> orden;
    for (const Peticion& p : peticiones) {
        if (p.path.rfind("/api/admin/llamadas", 0) == 0) {
            // Requests outside the calls routes, such as the login, are left out so that the order
            // can be compared exactly.
            orden.push_back(p.path);
        }
    }
    EXPECT_EQ(orden, (std::vector<std::string>{kAjustes, kActivas}));
    EXPECT_TRUE(vigilante->vigilando());
    ASSERT_TRUE(unaRevision());
    ASSERT_TRUE(unaRevision());
    // One poll at the start and one for each of the two steps of 3 s.
    EXPECT_EQ(pedidas("GET", kActivas), 3u);
    // Without a native side no token is held, so the watch goes on in the background too.
    ventana->hide();
    // The poll below proves something only if the application has already left the foreground, so
    // that is waited for.
    ASSERT_TRUE(hasta([&] { return ciclo->state() != AppLifecycle::State::resumed; }));
    ASSERT_TRUE(unaRevision());
    EXPECT_EQ(pedidas("POST", "/api/admin/llamadas/dispositivos"), 0u);
}

TEST_F(VigilanteDeLlamadasTest, NobodyIsWatchedWhereCallsCannotBeAnswered) {
    // ajustesLeidos separates two reasons for not watching. With 0 the role is enough and the
    // settings are not even requested; with 1 the role would do, but the settings that were read
    // say no.
    const struct {
        const char* caso;
        std::string rol;
        bool activo;
        bool puedeContestar;
        std::size_t ajustesLeidos;
    } casos[] = {
        {"superadmin", "superadmin", true, true, 0}, {"supervisor", "supervisor", true, true, 0},
        {"medico", "medico", true, true, 0},         {"calls off", "owner", false, true, 1},
        {"may not answer", "admin", true, false, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Clears the requests of the case before, since the counts below are for one case; the
        // settings are then set for this one.
        e.server.limpiar();
        ajustesSon(caso.activo, caso.puedeContestar);
        entrarComo(caso.rol);
        vigilar();
        pausa(200);
        // Ten seconds would hold three polls of 3 s, so a watcher that had started by mistake
        // would show in the count.
        e.reloj.advance(10s);
        pausa(100);
        EXPECT_EQ(pedidas("GET", kAjustes), caso.ajustesLeidos);
        EXPECT_EQ(pedidas("GET", kActivas), 0u);
        EXPECT_FALSE(vigilante->vigilando());
        ventana.reset();
        // Signs out after the watcher is gone, so the next case can enter with another role.
        esperar(auth.logout());
    }
}

TEST_F(VigilanteDeLlamadasTest, ASupportVisitIsNotWatched) {
    const std::string propio = con_sesion::usuarioJson("su1", "root@plataforma.ec", "superadmin");
    // The answer depends on the token: the support token gets an owner, the other one the
    // superadmin. During the visit the role alone would allow watching, so the test shows that the
    // visit itself is what prevents it.
    e.server.on("GET", "/api/admin/auth/me", [propio](const Peticion& p) {
        const bool visita = p.header("Authorization") == std::string("Bearer soporte-1");
        return Respuesta{.body = R"({"data":)" +
                                 (visita ? std::string(R"({"id":"v1","role":"owner"})") : propio) +
                                 "}"};
    });
    e.server.on("POST", "/api/admin/tenants/t-9/soporte",
                Respuesta{.body = R"({"data":{"tenantName":"Clínica Sur","token":"soporte-1"}})"});
    // The session is stored and then checked, as when a saved one is resumed, without going
    // through the login.
    esperar(e.tokens.saveSession(jwt("su1")));
    esperar(auth.checkSession());
    vigilar();
    EXPECT_EQ(esperar(auth.entrarEnCliente(QStringLiteral("t-9"))), std::nullopt);
    ASSERT_TRUE(auth.clienteEnVisita());
    pausa(200);
    // 61 s would hold twenty polls of 3 s. The count below also covers the settings, which must
    // not be read either.
    e.reloj.advance(61s);
    pausa(100);
    EXPECT_EQ(pedidasALlamadas(), 0u);
}

TEST_F(VigilanteDeLlamadasTest, TheNoticeShowsTheFirstCallAndTheCloseButtonSilencesItHereOnly) {
    // Two of the three calls ring and c3 is already in progress, so the title shows the first and
    // "y 1 más": 2 ringing less the 1 on show.
    sonando({llamadaQueSuena("c1", "Rosa Ibarra", "593991112233"),
             llamadaQueSuena("c2", std::nullopt, "593990000002"),
             llamadaQueSuena("c3", "Luis", std::nullopt, "en_curso")});
    entrarComo("owner");
    vigilar();
    ASSERT_TRUE(hasta([&] { return avisoVisible(); }));
    EXPECT_EQ(texto("aviso-llamada-titulo"), QStringLiteral("Llamada de WhatsApp · y 1 más"));
    EXPECT_EQ(requerido<TituloRecortado>(ventana.get(), "aviso-llamada-nombre")->completo(),
              QStringLiteral("Rosa Ibarra"));
    EXPECT_EQ(texto("aviso-llamada-telefono"), QStringLiteral("+593991112233"));
    EXPECT_TRUE(timbre.sonando());
    EXPECT_LE(aviso()->width(), 460);
    en_pantalla::capturar(ventana.get(), "aviso-de-llamada-solo.png");
    ventana->resize(400, 760);
    // In the narrow window the notice takes the width less 24 pixels, 400 - 24 = 376; in the wide
    // one it stops at 460 or less.
    ASSERT_TRUE(hasta([&] { return aviso()->width() == 376; }));
    en_pantalla::capturar(ventana.get(), "aviso-de-llamada-estrecho.png");

    pulsar("aviso-llamada-ignorar");
    // With c1 closed one call is left, so the title drops its count. c2 has no name and its number
    // takes that place, without the plus sign that the second line adds.
    EXPECT_EQ(texto("aviso-llamada-titulo"), QStringLiteral("Llamada de WhatsApp"));
    EXPECT_EQ(requerido<TituloRecortado>(ventana.get(), "aviso-llamada-nombre")->completo(),
              QStringLiteral("593990000002"));
    // Only the number is known: no second line.
    EXPECT_FALSE(requerido<QLabel>(ventana.get(), "aviso-llamada-telefono")->isVisible());
    // Closing one call does not silence the other.
    EXPECT_TRUE(timbre.sonando());

    // Closed, it stays hidden while it rings.
    ASSERT_TRUE(unaRevision());
    // The server still lists c1 as ringing, so the poll must not bring it back; closing it is
    // remembered by the watcher.
    ASSERT_EQ(vigilante->visibles().size(), 1u);
    EXPECT_EQ(vigilante->visibles().front().id, QStringLiteral("c2"));
    // Once it has left the list it is forgotten: ringing again, it shows again.
    sonando({llamadaQueSuena("c2", std::nullopt, "593990000002")});
    ASSERT_TRUE(unaRevision());
    // c1 was missing from the poll before, so its closing no longer counts and both calls show.
    sonando({llamadaQueSuena("c1", "Rosa Ibarra", "593991112233"),
             llamadaQueSuena("c2", std::nullopt, "593990000002")});
    ASSERT_TRUE(unaRevision());
    EXPECT_EQ(vigilante->visibles().size(), 2u);

    // Answered by someone else: gone within one poll, and silence once none is left.
    sonando({llamadaQueSuena("c2", std::nullopt, "593990000002"),
             llamadaQueSuena("c1", "Rosa Ibarra", "593991112233", "en_curso")});
    // c1 is still in the list but as "en_curso". Being listed is not enough; a call has to be
    // ringing to be shown.
    ASSERT_TRUE(unaRevision());
    ASSERT_EQ(vigilante->visibles().size(), 1u);
    EXPECT_TRUE(timbre.sonando());
    sonando({});
    ASSERT_TRUE(unaRevision());
    EXPECT_FALSE(avisoVisible());
    EXPECT_FALSE(timbre.sonando());
}

TEST_F(VigilanteDeLlamadasTest, RejectingHidesTheCallPostsItAndShowsARefusal) {
    sonando({llamadaQueSuena("c1", "Rosa", "5939")});
    // Replaces the success set in SetUp(), so the rejection reaches the server and is refused.
    e.server.on("POST", "/api/admin/llamadas/c1/rechazar",
                Respuesta{.status = 409, .body = R"({"message":"Esa llamada ya no suena."})"});
    entrarComo("owner");
    vigilar();
    ASSERT_TRUE(hasta([&] { return avisoVisible(); }));
    pulsar("aviso-llamada-rechazar");
    // Checked straight after the click, before the server can have answered: the notice and the
    // ring do not wait for the reply.
    EXPECT_FALSE(avisoVisible());
    EXPECT_FALSE(timbre.sonando());
    ASSERT_TRUE(
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == u"Esa llamada ya no suena."; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(pedidas("POST", "/api/admin/llamadas/c1/rechazar"), 1u);
    // The list still has c1 ringing and the rejection failed, yet the call stays hidden here.
    ASSERT_TRUE(unaRevision());
    EXPECT_FALSE(avisoVisible());
}

TEST_F(VigilanteDeLlamadasTest, AnsweringSilencesTheRingUntilTheCallPageClosesThenPollsAtOnce) {
    // The second call keeps the notice on screen after the first is answered, which the second
    // attempt to answer needs.
    sonando({llamadaQueSuena("c1", "Rosa", "5939"), llamadaQueSuena("c2", "Luis", "5938")});
    // The call has ended by the time the page reads it, so the page shows its end at once.
    e.server.on("GET", "/api/admin/llamadas/c1",
                Respuesta{.body = R"({"data":{"id":"c1","estado":"finalizada",
                                              "conversationId":"k-1"}})"});
    entrarComo("owner");
    vigilar();
    ASSERT_TRUE(hasta([&] { return avisoVisible(); }));
    pulsar("aviso-llamada-contestar");
    LlamadaScreen* pagina = nullptr;
    ASSERT_TRUE(hasta([&] {
        pagina = ventana->findChild<LlamadaScreen*>(QStringLiteral("llamada:c1"));
        return pagina && pagina->isVisible();
    }));
    // c2 is still ringing on the server, so this silence comes from the open page, and the poll
    // below must not break it.
    EXPECT_FALSE(timbre.sonando());
    ASSERT_TRUE(unaRevision());
    EXPECT_FALSE(timbre.sonando());
    // A second answer meanwhile opens nothing.
    ASSERT_TRUE(avisoVisible());
    // This click answers c2. No second page may open while the one for c1 is there, so the count
    // below stays at 1.
    pulsar("aviso-llamada-contestar");
    pausa(100);
    EXPECT_EQ(ventana->findChildren<LlamadaScreen*>().size(), 1);

    ASSERT_TRUE(hasta([&] { return pagina->llamada().fase() == LlamadaEnCurso::Fase::terminada; }));
    // Counted before the page closes. The clock is not moved afterwards, so a new request can come
    // only from the closing itself and not from the 3 s interval.
    const std::size_t antes = pedidas("GET", kActivas);
    QTest::mouseClick(requerido<QPushButton>(pagina, "llamada-abrir-chat"), Qt::LeftButton);
    EXPECT_EQ(chats, (std::vector<QString>{QStringLiteral("k-1")}));
    ASSERT_TRUE(hasta([&] { return pedidas("GET", kActivas) > antes; }));
    // The list has not changed, so once the page is gone the ring starts again.
    ASSERT_TRUE(hasta([&] { return timbre.sonando(); }));
}

TEST_F(VigilanteDeLlamadasTest, ARefusedPollStopsUntilTheSettingsAllowItAgain) {
    sonando({llamadaQueSuena("c1", "Rosa", "5939")});
    entrarComo("owner");
    vigilar();
    ASSERT_TRUE(hasta([&] { return avisoVisible(); }));
    e.server.on("GET", kActivas, Respuesta{.status = 403, .body = R"({"message":"No."})"});
    // The refusal counts as an answer: it takes down the notice, stops the ring and ends the
    // watch, instead of being tried again.
    ASSERT_TRUE(unaRevision());
    EXPECT_FALSE(avisoVisible());
    EXPECT_FALSE(timbre.sonando());
    EXPECT_FALSE(vigilante->vigilando());
    const std::size_t antes = pedidas("GET", kActivas);
    // Thirty seconds would hold ten polls; none may be sent while the watch is stopped.
    e.reloj.advance(30s);
    pausa(100);
    EXPECT_EQ(pedidas("GET", kActivas), antes);

    sonando({llamadaQueSuena("c1", "Rosa", "5939")});
    // With the 3 s of the refused poll and the 30 s before, the clock has now moved 63 s. By then
    // the watcher has started again by itself, with no notice of saved settings.
    e.reloj.advance(30s);
    ASSERT_TRUE(hasta([&] { return avisoVisible(); }));
    EXPECT_TRUE(vigilante->vigilando());
}

TEST_F(VigilanteDeLlamadasTest, SavedSettingsTakeEffectAtOnceAndSigningOutStopsEverything) {
    ajustesSon(false, true);
    sonando({llamadaQueSuena("c1", "Rosa", "5939")});
    entrarComo("owner");
    vigilar();
    ASSERT_TRUE(hasta([&] { return pedidas("GET", kAjustes) == 1; }));
    // The request has been seen, but its answer may still be on the way; the pause lets the
    // watcher read that calls are off.
    pausa(100);
    EXPECT_FALSE(vigilante->vigilando());

    ajustesSon(true, true);
    // The new answer has to be on the server before this signal, because the watcher reads the
    // settings again on it. The clock does not move, so the notice that follows is due to the
    // signal.
    VigilanteDeLlamadas::ajustesCambiados().aumentar();
    ASSERT_TRUE(hasta([&] { return avisoVisible(); }));
    EXPECT_TRUE(timbre.sonando());

    esperar(auth.logout());
    ASSERT_TRUE(hasta([&] { return !avisoVisible(); }));
    EXPECT_FALSE(timbre.sonando());
    EXPECT_FALSE(vigilante->vigilando());
    // Taken once the watch has stopped, so requests made before signing out are not counted
    // against it.
    const std::size_t antes = pedidasALlamadas();
    e.reloj.advance(61s);
    pausa(100);
    EXPECT_EQ(pedidasALlamadas(), antes);
}

// The whole panel over the sample data, two calls ringing, for a look at the notice.
TEST(VigilanteEnElPanel, TheNoticeFloatsOverTheFrame) {
    // This test has no fixture, so it applies the theme itself.
    AppTheme::light().apply(*qApp);
    FakeServer servidor;
    ASSERT_GT(servirDatosDeMuestra(servidor, QStringLiteral(MARVESSA_DATOS_DEMO)), 10);
    // Set after the sample data, so that the list of active calls holds these two ringing ones.
    servidor.on("GET", kActivas,
                Respuesta{.body = Json{{"data",
                                        {llamadaQueSuena("c1", "Rosa Ibarra", "593991112233"),
                                         llamadaQueSuena("c2", "Luis", "593990000002")}}}
                                      .dump()});
    const Json usuario = {{"id", "u1"},
                          {"name", "Ana Pérez"},
                          {"email", "ana@ejemplo.ec"},
                          {"role", "owner"},
                          {"perfil", "general"}};
    servidor.on(
        "POST", "/api/admin/auth/login",
        Respuesta{.body = Json{{"token", jwt("u1").toStdString()}, {"user", usuario}}.dump()});
    servidor.on("GET", "/api/admin/auth/me", Respuesta{.body = Json{{"user", usuario}}.dump()});
    // The folder and the store are declared before the panel that uses them, so they are destroyed
    // after it.
    QTemporaryDir carpeta;
    MemorySecureStorage llavero;
    auto app = panelDePrueba(servidor, carpeta, llavero);
    app->resize(1280, 800);
    ASSERT_TRUE(esperar(app->auth().login(QString(), QStringLiteral("ana@ejemplo.ec"),
                                          QStringLiteral("demo1234"), true)));
    QWidget* aviso = nullptr;
    // The notice appears once the whole panel has signed in and made its first poll, so this wait
    // is given up to ten seconds.
    ASSERT_TRUE(waitFor(
        [&] {
            aviso = app->findChild<QWidget*>(QStringLiteral("aviso-de-llamada"));
            return aviso && aviso->isVisible();
        },
        10'000));
    // The device lock's offer, which a first sign-in brings, is put aside for the shot.
    if (AppSheet* oferta = en_pantalla::hojaEn(app.get(), "oferta-del-candado")) {
        oferta->reject();
    }
    // Gives the dismissed sheet time to leave the window before the picture is taken.
    bombearHasta([] { return false; }, 300);
    en_pantalla::capturar(app.get(), "aviso-de-llamada.png");
    // The two calls are still ringing on the server when the test ends, so the ringtone is stopped
    // by hand.
    app->dependencies().timbre.callar();
}

}  // namespace
