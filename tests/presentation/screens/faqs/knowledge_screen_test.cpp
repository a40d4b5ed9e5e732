// The knowledge screen's tabs by business profile, their width, and each tab's content built
// when it is shown and gone with it; the sample owner's "Botones" tab for the record.
#include "presentation/screens/faqs/knowledge_screen.h"

#include "data/datasources/menu_remote_datasource.h"
#include "presentation/providers/menu_provider.h"
#include "presentation/screens/faqs/faq_list_screen.h"
#include "presentation/screens/faqs/mejorar_screen.h"
#include "presentation/screens/settings/menu_screen.h"

#include "demo_en_marcha.h"
#include "pantallas_de_faqs.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Opens the knowledge screen under different business profiles and widths and checks which tabs it
// offers, how the tab row is laid out and what lives inside the current tab. Signing in fixes the
// profile, the screen derives its tabs from that, and a change of tab destroys the old content and
// builds the new. Tab positions therefore depend on the profile: with five tabs "Botones" is index
// 2, with four it is index 1. The fixture owns the providers, the router and the manual clock that
// the screen borrows, so they must outlive it.
class KnowledgeScreenTest : public ConPantallaDeFaqs {
protected:
    explicit KnowledgeScreenTest(QUrl otroServidor = QUrl())
        : ConPantallaDeFaqs(std::move(otroServidor)) {}

    void entrarConPerfil(const std::string& perfil) {
        const QString email = correo();
        aceptarLogin(email, "o1", "owner", perfil);
        // A fatal assertion leaves only this helper, not the test that called it; the caller
        // carries on and fails at its own checks.
        ASSERT_TRUE(entrar(email));
    }

    ServiciosDelConocimiento servicios() {
        // The answers provider and the menu services are handed over as functions that capture the
        // fixture, so they are resolved when called. The router is dereferenced here, so it must
        // exist before a screen is opened.
        return ServiciosDelConocimiento{
            .auth = auth,
            .faqs = [this]() -> FaqProvider& { return provider; },
            .menu =
                [this] {
                    return ServiciosDelMenu{.auth = auth, .menu = menu};
                },
            .api = e.api,
            .router = *router,
            .reloj = e.reloj,
            .vistas = {}};
    }

    KnowledgeScreen* abrir(QSize tamano = QSize(1280, 800)) {
        // Assigning a new window destroys the one before together with its screen, so a test can
        // open several in turn. The margins are zero so that the width given to the window is also
        // the width the screen gets.
        ventana = std::make_unique<QWidget>();
        ventana->setLayout(new QVBoxLayout);
        ventana->layout()->setContentsMargins(0, 0, 0, 0);
        auto* pantalla = new KnowledgeScreen(servicios());
        mostrar(pantalla, tamano);
        return pantalla;
    }

    static QStringList etiquetas(const KnowledgeScreen* pantalla) {
        QStringList lista;
        for (int i = 0; i < pantalla->barra()->count(); ++i) {
            lista << pantalla->barra()->tabText(i);
        }
        return lista;
    }

    MenuRemoteDataSource fuenteDelMenu{e.api};
    // Built from the data source above it; members are constructed in the order of declaration, so
    // the two lines cannot be swapped.
    MenuProvider menu{fuenteDelMenu};
};

TEST_F(KnowledgeScreenTest, TheTabsFollowTheBusinessProfileAndOpenOnTheAnswers) {
    e.server.on("GET", "/api/admin/faqs", Respuesta{.body = kTres});
    const QStringList cinco = {QStringLiteral("Respuestas"), QStringLiteral("Productos"),
                               QStringLiteral("Botones"), QStringLiteral("Estados"),
                               QStringLiteral("Mejorar")};
    const QStringList cuatro = {QStringLiteral("Respuestas"), QStringLiteral("Botones"),
                                QStringLiteral("Estados"), QStringLiteral("Mejorar")};
    // Two profiles have the products tab and so five tabs; the other three profiles go without it
    // and have four.
    const struct {
        const char* perfil;
        QStringList pestanas;
    } casos[] = {{"general", cinco},
                 {"venta_directa", cinco},
                 {"tienda", cuatro},
                 {"medicina", cuatro},
                 {"flotas", cuatro}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.perfil);
        entrarConPerfil(c.perfil);
        KnowledgeScreen* pantalla = abrir();
        EXPECT_EQ(etiquetas(pantalla), c.pestanas);
        EXPECT_EQ(pantalla->barra()->currentIndex(), 0);
        EXPECT_NE(qobject_cast<FaqListScreen*>(pantalla->contenido()), nullptr);
        const bool conProductos = c.pestanas.size() == 5;
        // Checks the tab by its data and not by its label: index 1 is the products tab only when
        // there are five.
        EXPECT_EQ(pantalla->barra()->tabData(1).toString() == u"pestana-productos", conProductos);
        // One side is turned into a std::string because comparing two char pointers would compare
        // addresses.
        if (c.perfil == std::string("general")) {
            ASSERT_TRUE(waitFor([&] { return findByName(ventana.get(), QStringLiteral("faq:f2")); }));
            // The condition is never true, so this simply runs the event loop for 100 ms and lets
            // the screen settle before the picture is taken.
            bombearHasta([] { return false; }, 100);
            captura(ventana.get(), "conocimiento-cinco-pestanas.png");
        }
    }

    // Another user signs in over the open screen: its tabs are worked out again.
    KnowledgeScreen* pantalla = abrir();
    // The last profile of the loop, "flotas", is still signed in, hence four tabs.
    EXPECT_EQ(pantalla->pestanas().size(), 4u);
    // Moves off the first tab, so that the return to index 0 after the next sign-in is a real
    // change.
    pantalla->barra()->setCurrentIndex(2);
    entrarConPerfil("general");
    EXPECT_EQ(etiquetas(pantalla), cinco);
    EXPECT_EQ(pantalla->barra()->currentIndex(), 0);
    EXPECT_NE(qobject_cast<FaqListScreen*>(pantalla->contenido()), nullptr);
}

TEST_F(KnowledgeScreenTest, FiveTabsScrollOnAPhoneWidthAndFourNever) {
    // Only five tabs on a 420 wide window need scrolling; four fit there, and at 1280 both sets
    // fit.
    const struct {
        const char* perfil;
        int ancho;
        bool desliza;
    } casos[] = {{"general", 420, true},
                 {"general", 1280, false},
                 {"medicina", 420, false},
                 {"medicina", 1280, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.perfil) + " " + std::to_string(c.ancho));
        entrarConPerfil(c.perfil);
        KnowledgeScreen* pantalla = abrir(QSize(c.ancho, 800));
        EXPECT_EQ(pantalla->barra()->usesScrollButtons(), c.desliza);
        // The two modes exclude each other: a row that scrolls keeps its tabs at their own width,
        // and one that does not stretches them to fill the bar.
        EXPECT_EQ(pantalla->barra()->expanding(), !c.desliza);
        EXPECT_EQ(ventana->width(), c.ancho) << "the row never holds the window wider";
        // The bar may be as wide as the window when it scrolls; otherwise it is capped at 640 for
        // five tabs and 520 for four. At 1280 the caps are what counts, while at 420 the window
        // width checked above is the tighter limit.
        EXPECT_LE(pantalla->barra()->width(),
                  c.desliza ? c.ancho : (c.perfil == std::string("general") ? 640 : 520));
        // A first tab starting at 0 shows that the row opens unscrolled and without a gap on the
        // left.
        EXPECT_EQ(pantalla->barra()->tabRect(0).left(), 0);
    }
}

TEST_F(KnowledgeScreenTest, LeavingATabDropsItsContentAndTheImprovementPoll) {
    e.server.on("GET", "/api/admin/faqs", Respuesta{.body = kTres});
    e.server.on("GET", "/api/admin/agentes/estado", Respuesta{.body = R"({"data":{"claude":true}})"});
    e.server.on("GET", "/api/admin/agentes/revision", Respuesta{.body = R"({"data":{}})"});
    e.server.on("POST", "/api/admin/agentes/revision", Respuesta{.body = R"({"data":{"id":7}})"});
    e.server.on("GET", "/api/admin/agentes/trabajos/7",
                Respuesta{.body = R"({"data":{"estado":"en_curso"}})"});
    e.server.on("GET", "/api/admin/menu", Respuesta{.body = R"({"data":{"options":[]}})"});
    KnowledgeScreen* pantalla = abrir();
    // A QPointer turns null when the widget is destroyed, which is how the test learns that the
    // old tab's content is really gone and not just hidden.
    QPointer<QWidget> respuestas = pantalla->contenido();

    pantalla->barra()->setCurrentIndex(4);
    EXPECT_TRUE(waitFor([&] { return !respuestas; })) << "the answers tab went";
    ASSERT_NE(qobject_cast<MejorarScreen*>(pantalla->contenido()), nullptr);
    auto* generar = esperarVisible<QPushButton>(ventana.get(), "mejorar-generar");
    ASSERT_NE(generar, nullptr);
    // The button becomes usable only after the tab has read its state; a click on a disabled
    // button would be lost.
    ASSERT_TRUE(waitFor([&] { return generar->isEnabled(); }));
    QTest::mouseClick(generar, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return pedidas("POST", "/api/admin/agentes/revision") == 1; }));
    const char* trabajo = "/api/admin/agentes/trabajos/7";
    ASSERT_TRUE(waitFor([&] {
        // The poll can start only once the reply with the job id has been handled, and that moment
        // is not visible from here. The clock is therefore advanced on each try until the first
        // read of the job is counted.
        e.reloj.advance(MejorarScreen::kSondeo);
        return pedidas("GET", trabajo) >= 1;
    }));

    QPointer<QWidget> mejorar = pantalla->contenido();
    pantalla->barra()->setCurrentIndex(2);
    ASSERT_NE(qobject_cast<MenuScreen*>(pantalla->contenido()), nullptr);
    ASSERT_TRUE(waitFor([&] { return !mejorar; }));
    // Taken after the old content has been destroyed, so any read counted later would come from a
    // poll that outlived its tab.
    const std::size_t leidas = pedidas("GET", trabajo);
    for (int i = 0; i < 3; ++i) {
        e.reloj.advance(MejorarScreen::kSondeo);
        // Each of the three periods also gets some real time in the event loop, because a request
        // needs it to reach the server and be counted.
        bombearHasta([] { return false; }, 50);
    }
    EXPECT_EQ(pedidas("GET", trabajo), leidas) << "no job read after leaving the tab";
    ASSERT_TRUE(waitFor([&] { return menu.state() == LoadState::ready; }));
}

TEST_F(KnowledgeScreenTest, ASidewaysSwipeOverTheContentMovesOneTab) {
    e.server.on("GET", "/api/admin/faqs", Respuesta{.body = kTres});
    e.server.on("GET", "/api/admin/menu", Respuesta{.body = R"({"data":{"options":[]}})"});
    KnowledgeScreen* pantalla = abrir();
    ASSERT_EQ(pantalla->pestanas().size(), 5u);
    // As if from the window system, over whatever stands in the middle of the tab (its
    // scrolling page lets a sideways scroll it cannot use go on to its parents).
    const auto girar = [&](QPoint giro, quint64 cuando) {
        // Looked up anew for each turn, since a change of tab replaces the content.
        QWidget* contenido = pantalla->contenido();
        QWidget* sobre = contenido->childAt(contenido->rect().center());
        // childAt gives null where no child covers the centre; the event then goes to the content
        // itself.
        sobre = sobre ? sobre : contenido;
        const QPointF dentro = sobre->rect().center();
        QWheelEvent evento(dentro, sobre->mapToGlobal(dentro), QPoint(), giro, Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
        // The time is made up by the test, so pauses between swipes need no real waiting: 1000 to
        // 1100 reads as one swipe, while a step of 1000 starts another.
        evento.setTimestamp(cuando);
        QSpontaneKeyEvent::setSpontaneous(&evento);
        qApp->notify(sobre, &evento);
    };
    // Each step gives the turn, its time and the tab expected afterwards. A single -120 is not
    // enough, and a second one 50 ms later brings the swipe to -240 and moves from tab 0 to tab 1.
    // A lone turn of 240 is enough by itself.
    const struct {
        QPoint giro;
        quint64 cuando;
        int pestana;
    } pasos[] = {
        {{-120, 0}, 1000, 0},   // not far enough yet
        {{-120, 0}, 1050, 1},   // far enough: the next tab
        {{-240, 0}, 1100, 1},   // the same swipe moves one tab only
        {{0, -480}, 2000, 1},   // an upright scroll is the content's
        {{240, 0}, 3000, 0},    // a new swipe the other way
        {{240, 0}, 4000, 0},    // nothing before the first tab
        {{-240, 0}, 5000, 1},
        {{-240, 0}, 6000, 2},
    };
    for (const auto& paso : pasos) {
        SCOPED_TRACE(paso.cuando);
        girar(paso.giro, paso.cuando);
        EXPECT_EQ(pantalla->barra()->currentIndex(), paso.pestana);
    }
    EXPECT_NE(qobject_cast<MenuScreen*>(pantalla->contenido()), nullptr);
}

// The sample owner of a practice on the demo server: four tabs, the "Botones" tab.
class KnowledgeScreenDemoTest : private DemoEnMarcha, public KnowledgeScreenTest {
protected:
    KnowledgeScreenDemoTest() : KnowledgeScreenTest(base()) {}

    void SetUp() override {
        // Stands in for the inherited set-up, which is not called: it signs in the sample owner
        // and then creates the router that opening a screen dereferences.
        ASSERT_TRUE(entrar(QStringLiteral("demo@marvessa.ec"), QStringLiteral("demo1234")));
        router = std::make_unique<AppRouter>(auth);
    }
};

TEST_F(KnowledgeScreenDemoTest, Screenshots) {
    KnowledgeScreen* pantalla = abrir(QSize(1280, 900));
    ASSERT_EQ(pantalla->pestanas().size(), 4u);
    // With four tabs there is no products tab, so "Botones" is at index 1.
    pantalla->barra()->setCurrentIndex(1);
    ASSERT_TRUE(waitFor([&] { return menu.state() == LoadState::ready && !menu.busy(); }));
    ASSERT_NE(findByName(ventana.get(), QStringLiteral("opcion:opt-cita-control")), nullptr);
    bombearHasta([] { return false; }, 100);
    captura(ventana.get(), "conocimiento-botones.png");
    ventana->resize(420, 900);
    // The new size has to pass through the event loop before the layout is right for the second
    // picture.
    bombearHasta([] { return false; }, 100);
    captura(ventana.get(), "conocimiento-botones-estrecha.png");
}

}  // namespace
