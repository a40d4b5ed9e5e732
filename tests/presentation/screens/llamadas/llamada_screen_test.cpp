// The call page over a window like the application view's, against the loopback server and
// a scripted WebRTC stack (the real one is the holder tests' subject): where it lies, what it
// shows in each phase, leaving it, and opening the customer's chat.
#include "presentation/screens/llamadas/llamada_screen.h"

#include "core/llamadas/llamadas_nativas.h"
#include "core/llamadas/timbre.h"
#include "core/theme/app_theme.h"
#include "data/datasources/llamadas_remote_datasource.h"
#include "presentation/widgets/capa_completa.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "webrtc_de_prueba.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The id ll-7 in these two routes is also written out in SetUp(), llamadaEs(), abrir() and the
// object name that pantalla() looks for, so they have to change together.
constexpr const char* kLlamada = "/api/admin/llamadas/ll-7";
constexpr const char* kColgarLaLlamada = "/api/admin/llamadas/ll-7/colgar";

// Each test builds a window, opens the page through abrir() and then steers it from two sides:
// llamadaEs() changes what the server says about the call, and the manual clock decides when time
// passes. The page gets webRtc by address, so the stack has to outlive it; ventana is declared
// after it and is reset in TearDown().
class LlamadaScreenTest : public ConUsuario {
protected:
    LlamadaScreenTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("POST", "/api/admin/llamadas/ll-7/contestar", Respuesta{.body = "{}"});
        e.server.on("POST", kColgarLaLlamada, Respuesta{.body = "{}"});
        llamadaEs("sonando", "Rosa Ibarra");
    }

    // Resetting the window deletes the page inside it before the base class starts its own
    // tear-down.
    void TearDown() override {
        ventana.reset();
        ConUsuario::TearDown();
    }

    // Tests call this again midway to change the state that the next read of the call finds. With
    // "finalizada" the page learns that the call ended on the other side.
    void llamadaEs(const char* estado, const char* nombre) {
        const Json llamada = {{"id", "ll-7"},
                              {"estado", estado},
                              {"nombre", nombre},
                              {"telefono", "593991112233"},
                              {"conversationId", "c-4"},
                              {"sdp", "v=0 oferta"}};
        e.server.on("GET", kLlamada, Respuesta{.body = Json{{"data", llamada}}.dump()});
    }

    // A window with a place of pages marked as the application view's, holding one page.
    void ventanaConPaginas(QSize tamano = QSize(1280, 800)) {
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        lugar = new QWidget(ventana.get());
        // The mark has to be set before abrir() runs: the page is expected as a child of this
        // widget, and pantalla() searches nowhere else.
        marcarRaizDeNavegacion(lugar);
        auto* paginas = new QVBoxLayout(lugar);
        pagina = new QPushButton(QStringLiteral("Una página"), lugar);
        paginas->addWidget(pagina);
        columna->addWidget(lugar);
        showWidget(ventana.get(), tamano);
    }

    // The task completes when the page has closed, so tests keep it and poll isReady(). The
    // callback notes the conversation and also what pantalla() gives at that moment, which lets a
    // test check the order of closing the page and opening the chat.
    QCoro::Task<> abrir() {
        return LlamadaScreen::abrir(pagina,
                                    LlamadaEnCurso::Servicios{.llamadas = llamadas,
                                                              .timbre = timbre,
                                                              .nativas = nativas,
                                                              .webRtc = &webRtc,
                                                              .reloj = e.reloj,
                                                              .stun = QString()},
                                    QStringLiteral("ll-7"), QStringLiteral("Llamante"),
                                    [this](QString conversacion) {
                                        chatAbierto = conversacion;
                                        paginaAlAbrirElChat = pantalla();
                                    });
    }

    // Gives null before the page is opened and after it is gone. The pointer lugar is not cleared
    // when ventana is reset, so a test that resets the window and carries on must set it to null
    // or build a new window before calling this.
    LlamadaScreen* pantalla() const {
        return lugar ? lugar->findChild<LlamadaScreen*>(QStringLiteral("llamada:ll-7")) : nullptr;
    }

    QString estado() const { return requerido<QLabel>(pantalla(), "llamada-estado")->text(); }

    // A page that does not exist counts as not there yet, so this can wait from the moment of
    // opening; a phase that is never reached gives false.
    bool fase(LlamadaEnCurso::Fase f) {
        return waitFor([&] { return pantalla() && pantalla()->llamada().fase() == f; });
    }

    std::size_t colgadas() const {
        return en_pantalla::pedidasA(e.server, "POST", kColgarLaLlamada);
    }

    LlamadasRemoteDataSource llamadas{e.api};
    // The ring callback does nothing, so no sound is played.
    Timbre timbre{e.reloj, [] {
                  }};
    LlamadasNativas nativas;
    WebRtcDePrueba webRtc;
    std::unique_ptr<QWidget> ventana;
    QWidget* lugar = nullptr;
    QWidget* pagina = nullptr;
    // Being optional, it tells a chat that was never opened from one opened with an empty id.
    std::optional<QString> chatAbierto;
    LlamadaScreen* paginaAlAbrirElChat = nullptr;
};

TEST_F(LlamadaScreenTest, ThePageLiesOverEveryPageFollowsTheWindowAndCompletesWhenClosed) {
    ventanaConPaginas();
    QCoro::Task<> abierta = abrir();
    // Read without turning the event loop: the page must already be in place when abrir() hands
    // back its task.
    LlamadaScreen* llamada = pantalla();
    ASSERT_NE(llamada, nullptr);
    EXPECT_EQ(llamada->geometry(), lugar->rect());
    // A page the router lays on later stays under it.
    auto* otra = new QPushButton(QStringLiteral("Otra página"), lugar);
    otra->setGeometry(lugar->rect());
    otra->show();
    const QPoint centro = lugar->rect().center();
    QWidget* arriba = lugar->childAt(centro);
    // Qt stacks a new sibling above the older ones, so the button would cover the page if the page
    // did not come back on top. childAt() gives the innermost widget, which may be a label of the
    // page, hence the ancestor check.
    EXPECT_TRUE(arriba == llamada || llamada->isAncestorOf(arriba));
    ventana->resize(900, 700);
    ASSERT_TRUE(waitFor([&] { return llamada->geometry() == lugar->rect(); }));

    ASSERT_TRUE(fase(LlamadaEnCurso::Fase::enCurso));
    EXPECT_FALSE(abierta.isReady());
    llamadaEs("finalizada", "Rosa Ibarra");
    // The clock is manual, so the page reads the new state after this step and not by waiting.
    e.reloj.advance(2s);
    ASSERT_TRUE(fase(LlamadaEnCurso::Fase::terminada));
    QTest::mouseClick(requerido<QPushButton>(llamada, "llamada-cerrar"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return abierta.isReady() && !pantalla(); }));
    // The call was ended by the server's word, so neither its end nor the close button may post a
    // hang-up.
    EXPECT_EQ(colgadas(), 0u);
}

TEST_F(LlamadaScreenTest, EachPhaseShowsItsLineAndButtons) {
    // The server keeps its requests across both window sizes, so each pass compares with the count
    // before it: 0 to 1 in the first, 1 to 2 in the second.
    std::size_t colgadasAntes = 0;
    for (const QSize tamano : {QSize(1280, 800), QSize(400, 760)}) {
        const bool ancha = tamano.width() > 700;
        SCOPED_TRACE(ancha ? "ancha" : "estrecha");
        ventanaConPaginas(tamano);
        QCoro::Task<> abierta = abrir();
        LlamadaScreen* llamada = pantalla();
        auto* silenciar = requerido<QAbstractButton>(llamada, "llamada-silenciar");
        auto* colgar = requerido<QAbstractButton>(llamada, "llamada-colgar");
        // No event has been processed since opening, so the page still shows the name passed by
        // the caller. The server's name replaces it once the call has been read.
        EXPECT_EQ(estado(), QStringLiteral("Conectando…"));
        EXPECT_EQ(requerido<QLabel>(llamada, "llamada-nombre")->text(), QStringLiteral("Llamante"));
        EXPECT_FALSE(silenciar->isEnabled());
        EXPECT_TRUE(colgar->isEnabled());
        EXPECT_FALSE(requerido<QWidget>(llamada, "llamada-volver")->isVisible());
        en_pantalla::capturar(ventana.get(),
                              ancha ? "llamada-conectando.png" : "llamada-conectando-estrecha.png");

        ASSERT_TRUE(fase(LlamadaEnCurso::Fase::enCurso));
        EXPECT_EQ(requerido<QLabel>(llamada, "llamada-nombre")->text(),
                  QStringLiteral("Rosa Ibarra"));
        EXPECT_TRUE(silenciar->isEnabled());
        QTest::mouseClick(silenciar, Qt::LeftButton);
        EXPECT_TRUE(llamada->llamada().silenciado());
        EXPECT_EQ(silenciar->text(), QStringLiteral("Activar micro"));
        // 157 s are two full minutes (120 s) and 37 s more, so the line must read 02:37; muting
        // does not stop the count.
        e.reloj.advance(157s);
        EXPECT_EQ(estado(), QStringLiteral("02:37"));
        en_pantalla::capturar(ventana.get(),
                              ancha ? "llamada-en-curso.png" : "llamada-en-curso-estrecha.png");
        QTest::mouseClick(silenciar, Qt::LeftButton);
        EXPECT_EQ(silenciar->text(), QStringLiteral("Silenciar"));

        QTest::mouseClick(colgar, Qt::LeftButton);
        // The end shows within the click itself, while the request reaches the server later and
        // has to be waited for.
        EXPECT_EQ(estado(), QStringLiteral("Llamada terminada."));
        EXPECT_TRUE(waitFor([&] { return colgadas() == colgadasAntes + 1; }));
        colgadasAntes = colgadas();
        EXPECT_FALSE(silenciar->isVisible());
        EXPECT_FALSE(colgar->isVisible());
        EXPECT_TRUE(requerido<QWidget>(llamada, "llamada-volver")->isVisible());
        EXPECT_TRUE(requerido<QWidget>(llamada, "llamada-abrir-chat")->isVisible());
        EXPECT_TRUE(requerido<QWidget>(llamada, "llamada-cerrar")->isVisible());
        en_pantalla::capturar(ventana.get(),
                              ancha ? "llamada-terminada.png" : "llamada-terminada-estrecha.png");
        // After the end, leaving closes at once and tells the server nothing more.
        QTest::keyClick(llamada, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return abierta.isReady(); }));
        // The condition is never true, so this runs the event loop for the whole 50 ms. A late
        // second hang-up would arrive in that time; without it the count below would prove
        // nothing.
        bombearHasta([] { return false; }, 50);
        EXPECT_EQ(colgadas(), colgadasAntes);
        ventana.reset();
        lugar = nullptr;
    }
}

TEST_F(LlamadaScreenTest, LeavingBeforeTheEndAsksAndOnlyColgarHangsUpAndCloses) {
    ventanaConPaginas();
    QCoro::Task<> abierta = abrir();
    ASSERT_TRUE(fase(LlamadaEnCurso::Fase::enCurso));

    QTest::keyClick(pantalla(), Qt::Key_Escape);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "llamada-salir");
    ASSERT_NE(hoja, nullptr);
    QTest::mouseClick(requerido<QPushButton>(hoja, "llamada-salir-no"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !hoja->isVisible(); }));
    // Lets the page deal with the "no" before the test checks that the call goes on.
    QCoreApplication::processEvents();
    EXPECT_EQ(pantalla()->llamada().fase(), LlamadaEnCurso::Fase::enCurso);
    EXPECT_EQ(colgadas(), 0u);

    QTest::keyClick(pantalla(), Qt::Key_Escape);
    // The sheet is looked up again because the second Escape has to ask anew, whatever became of
    // the first one.
    hoja = en_pantalla::hojaEn(ventana.get(), "llamada-salir");
    ASSERT_NE(hoja, nullptr);
    QTest::mouseClick(requerido<QPushButton>(hoja, "llamada-salir-si"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return abierta.isReady(); }));
    // Checked without waiting: the hang-up must have reached the server by the time the task is
    // ready.
    EXPECT_EQ(colgadas(), 1u);
    EXPECT_EQ(pantalla(), nullptr);
}

TEST_F(LlamadaScreenTest, OpenChatClosesThePageThenOpensTheConversationAndNamesStayText) {
    llamadaEs("sonando", "<b>Rosa</b> <img src=\"file:///etc/passwd\">");
    ventanaConPaginas();
    QCoro::Task<> abierta = abrir();
    ASSERT_TRUE(fase(LlamadaEnCurso::Fase::enCurso));
    auto* nombre = requerido<QLabel>(pantalla(), "llamada-nombre");
    // A QLabel left to detect its format would take this name for rich text and render the tags,
    // so the plain format is checked as well as the text.
    EXPECT_EQ(nombre->textFormat(), Qt::PlainText);
    EXPECT_EQ(nombre->text(), QStringLiteral("<b>Rosa</b> <img src=\"file:///etc/passwd\">"));

    llamadaEs("finalizada", "Rosa");
    e.reloj.advance(2s);
    ASSERT_TRUE(fase(LlamadaEnCurso::Fase::terminada));
    // An end reported by the server has its own line; hanging up from the page gives "Llamada
    // terminada." instead.
    EXPECT_EQ(estado(), QStringLiteral("El cliente colgó."));
    QTest::mouseClick(requerido<QPushButton>(pantalla(), "llamada-abrir-chat"), Qt::LeftButton);
    // The id comes from the conversationId in llamadaEs(), and the callback has already run when
    // the click returns.
    EXPECT_EQ(chatAbierto, std::optional<QString>(QStringLiteral("c-4")));
    // The page had gone from view before the chat opened.
    EXPECT_TRUE(paginaAlAbrirElChat == nullptr || !paginaAlAbrirElChat->isVisible());
    ASSERT_TRUE(waitFor([&] { return abierta.isReady(); }));
    EXPECT_EQ(colgadas(), 0u);
}

}  // namespace
