// The dashboard and its first-steps guide against the loopback server, through their widgets.
#include "presentation/screens/dashboard/dashboard_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/channel_remote_datasource.h"
#include "data/datasources/conversation_remote_datasource.h"
#include "data/datasources/faq_remote_datasource.h"
#include "data/datasources/user_remote_datasource.h"
#include "data/models/bot_settings_model.h"
#include "data/repositories/faq_repository_impl.h"
#include "data/repositories/user_repository_impl.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/channel_provider.h"
#include "presentation/providers/conversation_provider.h"
#include "presentation/providers/faq_provider.h"
#include "presentation/providers/user_provider.h"
#include "presentation/widgets/app_card.h"

#include "con_sesion.h"
#include "vistazo.h"
#include "widgets.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

using con_sesion::hasta;
using namespace std::chrono_literals;

// Checks the formatting helpers on plain values, with no server or widget. The greeting uses the
// first word of the name, and an empty name gives the neutral title instead.
TEST(CifrasDelTablero, TextsOfTheFigures) {
    EXPECT_EQ(saludoPara(QStringLiteral("Ana María Paz")), QStringLiteral("Hola, Ana"));
    EXPECT_EQ(saludoPara(QStringLiteral("Ana")), QStringLiteral("Hola, Ana"));
    EXPECT_EQ(saludoPara(QString()), QStringLiteral("Inicio"));

    // Zero milliseconds means there is no figure to show, hence the dash. Below 1000 the label
    // stays in milliseconds; from 1000 on it turns to seconds with one decimal and a decimal
    // comma, so 12345 becomes 12.345 and reads "12,3 s".
    const std::pair<qint64, const char*> latencias[] = {{0, "—"},        {1, "1 ms"},
                                                        {999, "999 ms"}, {1000, "1,0 s"},
                                                        {1500, "1,5 s"}, {12345, "12,3 s"}};
    for (const auto& [ms, texto] : latencias) {
        BotStats s;
        s.avgLatencyMs = ms;
        // The input is streamed into the failure message, because the loop would otherwise not
        // tell which pair failed.
        EXPECT_EQ(s.avgLatencyLabel(), QString::fromUtf8(texto)) << ms;
    }

    // A fresh BotStats has no average, which is a different state from an average of zero. Once
    // set, the average is rounded to one decimal: 4.26 reads as 4,3.
    BotStats s;
    EXPECT_EQ(notaDeSatisfaccion(s), QStringLiteral("Aún sin notas"));
    s.satisfaccionMedia = 4.26;
    EXPECT_EQ(notaDeSatisfaccion(s), QStringLiteral("4,3 de 5"));

    // The share is rounded to the nearest whole percent, not cut off: 1 of 3 is 33.3 and gives 33,
    // while 2 of 3 is 66.7 and gives 67.
    EXPECT_EQ(parteDelTotal(3, 4), QStringLiteral("3  ·  75%"));
    EXPECT_EQ(parteDelTotal(1, 3), QStringLiteral("1  ·  33%"));
    EXPECT_EQ(parteDelTotal(2, 3), QStringLiteral("2  ·  67%"));

    // The match is case-sensitive: "FAQ" in capitals lands in unknown, which the dashboard test
    // further down relies on for its second row.
    EXPECT_EQ(resolverDe(QStringLiteral("faq")), MessageResolver::faq);
    EXPECT_EQ(resolverDe(QStringLiteral("FAQ")), MessageResolver::unknown);
    EXPECT_EQ(resolverDe(QStringLiteral("fallback")), MessageResolver::fallback);
}

// Feeds the parser a summary with wrong types in many places. Counts accept a number or a numeric
// text, a fraction loses its decimals (3.9 becomes 3), and a word or a boolean falls back to 0
// instead of failing the whole summary.
TEST(CifrasDelTablero, TheSummaryReadsNumbersAndNumericTextsAndKeepsOnlyObjects) {
    const BotStats s = BotStatsModel::fromJson(Json::parse(R"({
        "conversations": "12", "messages": 3.9, "resolutionRate": "mucho", "avgLatencyMs": true,
        "satisfaccion": {"media": "4.5", "respuestas": 2, "enviadas": "5"},
        "byChannel": [{"channel": "whatsapp", "count": "7"}, 3, "web"],
        "byResolver": [{"resolvedBy": "faq", "count": 2}, null, {"resolvedBy": 5, "count": 1}]
    })"));
    EXPECT_EQ(s.conversations, 12);
    EXPECT_EQ(s.messages, 3);
    EXPECT_EQ(s.resolutionRate, 0);
    EXPECT_EQ(s.avgLatencyMs, 0);
    // The average is stricter than the counts beside it: "4.5" as text leaves it unset, while "5"
    // as text is accepted for enviadas.
    EXPECT_EQ(s.satisfaccionMedia, std::nullopt);
    EXPECT_EQ(s.satisfaccionRespuestas, 2);
    EXPECT_EQ(s.satisfaccionEnviadas, 5);
    ASSERT_EQ(s.byChannel.size(), 1u);
    EXPECT_EQ(s.byChannel[0].count, 7);
    // The null entry is dropped and the two objects stay, so index 1 is the third element of the
    // JSON. Its numeric resolvedBy is kept as the text "5".
    ASSERT_EQ(s.byResolver.size(), 2u);
    EXPECT_EQ(s.byResolver[1].resolvedBy, QStringLiteral("5"));

    // A satisfaccion that is an array rather than an object reads as no survey: zero sent and no
    // average.
    const BotStats sinEncuesta =
        BotStatsModel::fromJson(Json::parse(R"({"satisfaccion": [1, 2]})"));
    EXPECT_EQ(sinEncuesta.satisfaccionEnviadas, 0);
    EXPECT_EQ(sinEncuesta.satisfaccionMedia, std::nullopt);
}

// Fixture that wires real data sources, repositories and providers to the loopback server. A test
// normally registers its answers, signs in with entrarComo, sets the summary with estadisticas and
// then calls abrir; widgets are looked up by object name afterwards.
class DashboardTest : public ConSesion<MemorySecureStorage> {
protected:
    // Default answers for the lists behind the guide: no channels, no questions, one user and an
    // empty agenda. A test that needs other data registers the same route again before opening the
    // screen.
    DashboardTest() {
        AppTheme::light().apply(*qApp);
        e.server.on("GET", "/api/admin/channels", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", "/api/admin/faqs", Respuesta{.body = R"({"data":[]})"});
        e.server.on("GET", "/api/admin/users", Respuesta{.body = R"({"data":[{"id":"u1"}]})"});
        e.server.on("GET", "/api/admin/agenda",
                    Respuesta{.body = R"({"data":{"profesionales":[],"sedes":[]}})"});
    }

    // Registers the login answer for the given role and perfil, then signs in. The id "u1" goes
    // into both the token and the user, and the hiding test builds its preference key from that
    // same id. The ASSERT only leaves this helper, not the calling test.
    void entrarComo(const std::string& rol, const std::string& perfil,
                    const std::string& nombre = "Ana María Paz") {
        // Read once into a local so that the user in the answer and the login itself carry the
        // same address.
        const QString email = correo();
        const std::string usuario = Json{
            {"id", "u1"},
            {"name", nombre},
            {"email", email.toStdString()},
            {"role", rol},
            {"perfil", perfil}}.dump();
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u1").toStdString() + R"(","user":)" +
                                      usuario + "}"});
        ASSERT_TRUE(entrar(email));
    }

    // The data argument is spliced in as raw JSON text, so it must be a complete value. The delay
    // holds the answer back, which lets a test look at the screen while it is still loading.
    void estadisticas(const std::string& data, std::chrono::milliseconds demora = 0ms) {
        e.server.on("GET", "/api/admin/conversations/stats/summary",
                    Respuesta{.body = R"({"data":)" + data + "}", .delay = demora});
    }

    // A fresh dashboard (a new visit), shown and with its first summary in.
    void abrir(QSize tamano = QSize(1280, 900)) {
        // The old screen goes before the count is taken, so the next request counted belongs to
        // the new one. The provider outlives the screens and may still hold a finished state from
        // an earlier visit; waiting for the state alone could therefore end before the new request
        // is made.
        pantalla.reset();
        const auto pedidas = pedidasDeEstadisticas();
        pantalla = std::make_unique<DashboardScreen>(auth, conversaciones, fuentes());
        showWidget(pantalla.get(), tamano);
        ASSERT_TRUE(hasta([&] {
            return pedidasDeEstadisticas() > pedidas &&
                   conversaciones.statsLoadState() != LoadState::loading;
        }));
        // Gives queued events a turn, so the widgets can catch up with the provider before a test
        // reads them.
        QCoreApplication::processEvents();
    }

    // Hands the screen the fixture's own providers. The agenda goes in as a function that returns
    // a reference, and the last callback stands in for navigation. Both lambdas capture this, so
    // the screen must not outlive the fixture.
    FuentesDeLosPasos fuentes() {
        return FuentesDeLosPasos{auth,
                                 canales,
                                 faqs,
                                 cuentas,
                                 [this]() -> AgendaProvider& { return agenda; },
                                 preferencias,
                                 [this](const QString& ruta) {
                                     // Records the route instead of going there, so a test can
                                     // compare the whole list of visits.
                                     rutas << ruta;
                                 }};
    }

    // Counts the summary requests the server has received so far. Callers take the number before
    // an action and wait for it to grow, which tells a new request from an old one.
    int pedidasDeEstadisticas() const {
        int n = 0;
        for (const Peticion& p : e.server.peticiones()) {
            n += p.path == "/api/admin/conversations/stats/summary";
        }
        return n;
    }

    // Searches inside the current screen only and gives null when there is no such widget; several
    // tests use that null as proof that a card was not built.
    template <class T = QWidget>
    T* buscar(const char* nombre) const {
        return findByName<T>(pantalla.get(), QString::fromLatin1(nombre));
    }

    QString texto(const char* nombre) const {
        auto* etiqueta = buscar<QLabel>(nombre);
        // A missing label yields a marker with its name, so a comparison fails with a readable
        // text instead of dereferencing null.
        return etiqueta ? etiqueta->text() : QStringLiteral("<sin %1>").arg(QLatin1String(nombre));
    }

    // A guide that was never built and one that is hidden both count as not visible. isVisibleTo
    // asks about visibility relative to the screen, so the answer doesn't depend on the window
    // itself being shown.
    bool guiaVisible() const {
        auto* guia = buscar<AppCard>("primeros-pasos");
        return guia && guia->isVisibleTo(pantalla.get());
    }

    // The guide appears once its lists are in.
    bool esperarGuia() {
        return hasta([&] { return guiaVisible(); }, 5000);
    }

    // Renders the current screen into an image file. The folder macro must expand to a string
    // literal, since it is joined to "/" at compile time; mkpath also succeeds when the folder
    // already exists.
    void guardarCaptura(const char* nombre) {
        QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS));
        const QString ruta = QStringLiteral(MARVESSA_CAPTURAS "/") + QString::fromLatin1(nombre);
        EXPECT_TRUE(pantalla->grab().save(ruta)) << ruta.toStdString();
    }

    // Members are initialised in declaration order, and each layer is built from objects declared
    // above it: data source, then repository where there is one, then provider. Moving a provider
    // above its source would hand it an object that is not constructed yet.
    ConversationRemoteDataSource remotoDeConversaciones{e.api, e.reloj};
    ConversationRepositoryImpl repositorioDeConversaciones{remotoDeConversaciones};
    ConversationProvider conversaciones{repositorioDeConversaciones, e.reloj};
    ChannelRemoteDataSource remotoDeCanales{e.api};
    ChannelProvider canales{remotoDeCanales};
    FaqRemoteDataSource remotoDeFaqs{e.api};
    FaqRepositoryImpl repositorioDeFaqs{remotoDeFaqs};
    FaqProvider faqs{repositorioDeFaqs, e.reloj};
    UserRemoteDataSource remotoDeCuentas{e.api};
    UserRepositoryImpl repositorioDeCuentas{remotoDeCuentas};
    UserProvider cuentas{repositorioDeCuentas, e.reloj};
    AgendaRemoteDataSource remotoDeAgenda{e.api, e.reloj};
    AgendaProvider agenda{remotoDeAgenda, e.reloj};
    QStringList rutas;
    // Declared last so that it is destroyed first, while the providers and the route list it works
    // with are still alive.
    std::unique_ptr<DashboardScreen> pantalla;
};

TEST_F(DashboardTest, FiguresFollowTheSummaryAndTheRefreshButton) {
    entrarComo("agent", "general");
    // The resolver counts add up to 4, so the rows must read 75% and 25%. The average is present
    // although enviadas is 0, to show that the card depends on surveys sent and not on the
    // average.
    estadisticas(R"({"conversations":128,"messages":1934,"resolutionRate":69,"avgLatencyMs":12345,
                     "satisfaccion":{"media":4.6,"respuestas":3,"enviadas":0},
                     "byResolver":[{"resolvedBy":"faq","count":3},{"resolvedBy":"FAQ","count":1}],
                     "byChannel":[{"channel":"whatsapp","count":86}]})");
    abrir();
    EXPECT_EQ(texto("dashboard-saludo"), QStringLiteral("Hola, Ana"));
    EXPECT_EQ(texto("cifra-conversaciones-valor"), QStringLiteral("128"));
    EXPECT_EQ(texto("cifra-mensajes-valor"), QStringLiteral("1934"));
    EXPECT_EQ(texto("cifra-resueltas-valor"), QStringLiteral("69%"));
    EXPECT_EQ(texto("cifra-respuesta-valor"), QStringLiteral("12,3 s"));
    // At 69 the card shows the hint and the amber colour; the second summary uses 70, where the
    // hint goes and the colour turns green. The two values pin both sides of the limit.
    EXPECT_EQ(texto("cifra-resueltas-pista"), QStringLiteral("Añade FAQs para subirlo"));
    EXPECT_EQ(buscar("cifra-resueltas")->property("color").toString(), QStringLiteral("#fff59e0b"));
    // No survey sent: no satisfaction card, even with an average.
    EXPECT_EQ(buscar("dashboard-satisfaccion"), nullptr);
    auto* resolutores = buscar("dashboard-resolutores");
    ASSERT_NE(resolutores, nullptr);
    // Reads one label of a resolver row by position; a row that doesn't exist gives an empty text,
    // so the comparison fails instead of crashing.
    const auto fila = [&](int i, const char* parte) {
        auto* f = findByName(resolutores, QStringLiteral("resolutor-") + QString::number(i));
        return f ? findByName<QLabel>(f, QString::fromLatin1(parte))->text() : QString();
    };
    EXPECT_EQ(fila(0, "etiqueta"), QStringLiteral("Base de conocimiento"));
    EXPECT_EQ(fila(0, "cuenta"), QStringLiteral("3  ·  75%"));
    EXPECT_EQ(fila(1, "etiqueta"), QStringLiteral("Desconocido"));
    EXPECT_EQ(fila(1, "cuenta"), QStringLiteral("1  ·  25%"));
    auto* canal = findByName(buscar("dashboard-canales"), QStringLiteral("canal-0"));
    ASSERT_NE(canal, nullptr);
    EXPECT_EQ(findByName<QLabel>(canal, QStringLiteral("cuenta"))->text(),
              QStringLiteral("86 conversaciones"));
    // An agent never sees the guide.
    EXPECT_FALSE(guiaVisible());

    // The second summary moves several values across their limits at once: 70 for the resolution
    // rate, 999 ms to stay below seconds, surveys sent without replies, a resolver total of zero,
    // and no byChannel at all.
    estadisticas(R"({"conversations":1,"messages":2,"resolutionRate":70,"avgLatencyMs":999,
                     "satisfaccion":{"respuestas":0,"enviadas":5},
                     "byResolver":[{"resolvedBy":"faq","count":0}]})");
    // Taken before the click. The wait below also asks for the new label text, because a request
    // reaching the server doesn't mean its figures are on screen yet.
    const int antes = pedidasDeEstadisticas();
    QTest::mouseClick(buscar<QToolButton>("dashboard-actualizar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] {
        return pedidasDeEstadisticas() > antes &&
               texto("cifra-respuesta-valor") == QStringLiteral("999 ms");
    }));
    EXPECT_EQ(texto("cifra-resueltas-valor"), QStringLiteral("70%"));
    EXPECT_EQ(buscar("cifra-resueltas-pista"), nullptr);
    EXPECT_EQ(buscar("cifra-resueltas")->property("color").toString(), QStringLiteral("#ff16a34a"));
    EXPECT_EQ(texto("satisfaccion-nota"), QStringLiteral("Aún sin notas"));
    EXPECT_TRUE(texto("satisfaccion-detalle")
                    .endsWith(QStringLiteral("0 de 5 respondieron (últimos 30 días)")));
    // All counts 0: the heading and its text stay, the card goes.
    EXPECT_NE(buscar("dashboard-seccion-resolutores"), nullptr);
    EXPECT_EQ(buscar("dashboard-resolutores"), nullptr);
    EXPECT_EQ(buscar("dashboard-canales"), nullptr);
}

TEST_F(DashboardTest, AFirstLoadShowsOnlyTheSpinnerAndAFailedOneKeepsTheLastFigures) {
    entrarComo("agent", "general", "");
    // The 400 ms delay keeps the first request open long enough to catch the spinner before the
    // figures replace it.
    estadisticas(R"({"messages":7,"conversations":3})", 400ms);
    // Built by hand rather than through abrir, which returns only after loading has ended and
    // would miss the spinner.
    pantalla = std::make_unique<DashboardScreen>(auth, conversaciones, fuentes());
    showWidget(pantalla.get());
    EXPECT_EQ(texto("dashboard-saludo"), QStringLiteral("Inicio"));
    ASSERT_TRUE(hasta([&] { return buscar("dashboard-cargando") != nullptr; }));
    EXPECT_EQ(buscar("cifra-conversaciones"), nullptr);
    ASSERT_TRUE(hasta([&] { return buscar("cifra-conversaciones") != nullptr; }));
    EXPECT_EQ(texto("cifra-conversaciones-valor"), QStringLiteral("3"));

    // Replaces the delayed answer with a failure, so the refresh below ends in the error state.
    e.server.on("GET", "/api/admin/conversations/stats/summary",
                Respuesta{.status = 500, .body = R"({"message":"caído"})"});
    QTest::mouseClick(buscar<QToolButton>("dashboard-actualizar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return conversaciones.statsLoadState() == LoadState::error; }));
    // Lets the screen react to the error first; without this turn the old figure could still be
    // there simply because nothing had been processed yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(texto("cifra-conversaciones-valor"), QStringLiteral("3"));
}

TEST_F(DashboardTest, TheGuideCountsTheStepsOfTheBusinessAndLeadsToTheNextOne) {
    // With a connected channel the first step is done. The default answers leave the questions
    // empty, so the second step becomes the next one and the count is 1 of 3.
    e.server.on("GET", "/api/admin/channels",
                Respuesta{.body = R"({"data":[{"id":"c1","configurable":true,"isConnected":true},
                                              {"id":"c2","configurable":"true","isConnected":true}]})"});
    entrarComo("owner", "general");
    estadisticas(R"({"messages":0})");
    abrir();
    ASSERT_TRUE(esperarGuia());
    EXPECT_EQ(texto("primeros-pasos-cuenta"), QStringLiteral("1 de 3 listos"));
    const auto paso = [&](int n) {
        // The temporary string lives until the end of the full expression, so its c_str() stays
        // valid while buscar runs.
        return buscar((std::string("primeros-pasos-paso-") + std::to_string(n)).c_str());
    };
    EXPECT_TRUE(paso(1)->property("hecho").toBool());
    EXPECT_TRUE(paso(2)->property("siguiente").toBool());
    EXPECT_FALSE(paso(3)->property("siguiente").toBool());
    // Together with the three lookups above, this fixes the length of the guide for the "general"
    // perfil at three steps.
    EXPECT_EQ(paso(4), nullptr);
    // A finished step has no button to go to it; the next one has a filled button.
    EXPECT_EQ(buscar("primeros-pasos-ir-1"), nullptr);
    auto* siguiente = buscar<QPushButton>("primeros-pasos-ir-2");
    ASSERT_NE(siguiente, nullptr);
    EXPECT_EQ(siguiente->text(), QStringLiteral("Agregar preguntas"));
    EXPECT_EQ(siguiente->property("variante").toString(), QStringLiteral("filled"));
    QTest::mouseClick(siguiente, Qt::LeftButton);
    // The click reaches the callback from fuentes, so the list must hold this one route and
    // nothing else.
    EXPECT_EQ(rutas, QStringList{QStringLiteral("/faqs")});
    guardarCaptura("dashboard-primeros-pasos.png");
}

TEST_F(DashboardTest, APracticeHasFiveStepsAndAVenueWithoutAddressKeepsItsStepOpen) {
    // One agenda answer and whether the address step should then count as done. The name goes into
    // the trace, to tell which case failed.
    struct Caso {
        const char* nombre;
        const char* agenda;
        bool direccionLista;
    };
    // The professional with a schedule is the same throughout; only the venues change. An address
    // of blanks counts as missing, one such venue is enough to keep the step open, and an empty
    // venue list doesn't count as complete either.
    const Caso casos[] = {
        {"a venue without address",
         R"({"profesionales":[{"id":"p1","horarios":[{"id":"h1"}]}],
             "sedes":[{"id":"s1","direccion":"Av. Amazonas"},{"id":"s2","direccion":"  "}]})",
         false},
        {"no venue at all",
         R"({"profesionales":[{"id":"p1","horarios":[{"id":"h1"}]}],"sedes":[]})", false},
        {"every venue with an address",
         R"({"profesionales":[{"id":"p1","horarios":[{"id":"h1"}]}],
             "sedes":[{"id":"s1","direccion":"Av. Amazonas"}]})",
         true},
    };
    entrarComo("owner", "medicina");
    estadisticas(R"({"messages":0})");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", "/api/admin/agenda",
                    Respuesta{.body = std::string(R"({"data":)") + c.agenda + "}"});
        // The agenda provider lives through the whole loop, so it is asked to load again after its
        // answer changes, before a new screen is opened.
        agenda.load(false);
        ASSERT_TRUE(hasta([&] { return agenda.loadState() == LoadState::ready; }));
        abrir();
        ASSERT_TRUE(esperarGuia());
        // Step 3 is done in each case thanks to the schedule, and step 4 adds one when the
        // addresses are complete. The first two cases therefore read "1 de 5 listos" and the last
        // "2 de 5 listos"; channels and questions stay empty.
        const int hechos = 1 + (c.direccionLista ? 1 : 0);
        EXPECT_EQ(texto("primeros-pasos-cuenta"),
                  QString::number(hechos) + QStringLiteral(" de 5 listos"));
        EXPECT_TRUE(buscar("primeros-pasos-paso-3")->property("hecho").toBool());
        EXPECT_EQ(buscar("primeros-pasos-paso-4")->property("hecho").toBool(), c.direccionLista);
    }
}

// Follows the flag through three visits: hidden by the button, still hidden on a new screen, and
// back once the flag is removed. It also shows that an admin gets the guide, not just an owner.
TEST_F(DashboardTest, HidingTheGuideLastsForThisUserOnThisDevice) {
    entrarComo("admin", "general");
    estadisticas(R"({"messages":0})");
    abrir();
    ASSERT_TRUE(esperarGuia());
    QTest::mouseClick(buscar<QPushButton>("primeros-pasos-ocultar"), Qt::LeftButton);
    EXPECT_FALSE(guiaVisible());
    // The key is derived from the user id, here the "u1" set at login, which is what ties the
    // choice to one user.
    EXPECT_EQ(preferencias.value(PrimerosPasos::clave(QStringLiteral("u1"))), QVariant(true));

    abrir();
    // An absence can't be waited for, so the guide gets 100 ms in which it could appear before the
    // check.
    QTest::qWait(100);
    EXPECT_FALSE(guiaVisible());
    // Without the stored flag the guide is back.
    preferencias.remove(PrimerosPasos::clave(QStringLiteral("u1")));
    abrir();
    EXPECT_TRUE(esperarGuia());
}

TEST_F(DashboardTest, TheFigureCardsKeepTheirAspectOnTheDesktopAndTheirOwnHeightInTwoColumns) {
    // Created before any screen is opened, so that messages from building and laying out the cards
    // are there for the last check.
    const AvisosDeQt avisos;
    entrarComo("agent", "general");
    estadisticas(R"({"conversations":128,"messages":1934,"resolutionRate":89,"avgLatencyMs":1250,
                     "byResolver":[{"resolvedBy":"faq","count":3}]})");
    // 1280 gives the desktop layout and 640 the two-column one. Each width opens a fresh screen,
    // so neither inherits sizes from the other.
    for (const int ancho : {1280, 640}) {
        SCOPED_TRACE(ancho);
        abrir(QSize(ancho, 900));
        ASSERT_TRUE(hasta([&] { return buscar("dashboard-resolutores") != nullptr; }));
        QCoreApplication::processEvents();
        // Collects the tallest natural height among the four cards. Both layouts are measured
        // against this one value, as cards side by side may differ in content.
        int propia = 0;
        const char* const claves[] = {"cifra-conversaciones", "cifra-mensajes", "cifra-resueltas",
                                      "cifra-respuesta"};
        for (const char* clave : claves) {
            propia = std::max(propia, buscar(clave)->sizeHint().height());
        }
        for (const char* clave : claves) {
            QWidget* tarjeta = buscar(clave);
            if (ancho == 1280) {
                // The height of their aspect, not the spare height of a short page.
                EXPECT_GT(tarjeta->minimumHeight(), propia) << clave;
                // Equality shows that the card was not stretched: any spare height of the page
                // must go elsewhere.
                EXPECT_EQ(tarjeta->height(), tarjeta->minimumHeight()) << clave;
            } else {
                EXPECT_LE(tarjeta->height(), propia) << clave << ": no empty band";
            }
        }
    }
    // 1250 ms is 1.25 s, a tie at one decimal that must round up to 1,3.
    EXPECT_EQ(texto("cifra-respuesta-valor"), QStringLiteral("1,3 s"));
    // Matching messages are joined into one string and compared with an empty one, so a failure
    // prints the messages themselves.
    EXPECT_EQ(avisos.con(QStringLiteral("Point size <= 0")).join(u'\n').toStdString(), "");
}

// Reads a sample file from the demo data folder. It uses EXPECT because ASSERT can't be used in a
// function that returns a value; a file that fails to open is reported with its path and the test
// goes on.
QByteArray datoDeMuestra(const char* ruta) {
    QFile archivo(QStringLiteral(MARVESSA_DATOS_DEMO "/") + QString::fromLatin1(ruta));
    EXPECT_TRUE(archivo.open(QIODevice::ReadOnly)) << ruta;
    return archivo.readAll();
}

TEST_F(DashboardTest, ScreenshotWithTheDemoServersSampleData) {
    // Pairs each route with the file that answers it. These registrations take the place of the
    // fixture's empty defaults, so they must come before the screen is opened.
    for (const auto& [ruta, archivo] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/api/admin/conversations/stats/summary",
              "api/admin/conversations/stats/summary.json"},
             {"/api/admin/channels", "api/admin/channels.json"},
             {"/api/admin/faqs", "api/admin/faqs.json"},
             {"/api/admin/users", "api/admin/users.json"},
             {"/api/admin/agenda", "api/admin/agenda.json"}}) {
        e.server.on("GET", ruta, Respuesta{.body = datoDeMuestra(archivo).toStdString()});
    }
    entrarComo("owner", "medicina", "Demo Consultorio");
    abrir(QSize(1280, 1100));
    // Waits for the five sample users to reach the provider. Checking the guide earlier would
    // prove little, since it also stays away while its lists are still loading.
    ASSERT_TRUE(hasta(
        [&] { return cuentas.loadState() == LoadState::ready && cuentas.users().size() == 5; }));
    // The sample business has its channels, its answers and a team: no first steps left.
    QTest::qWait(100);
    EXPECT_FALSE(guiaVisible());
    EXPECT_NE(buscar("dashboard-satisfaccion"), nullptr);
    EXPECT_NE(buscar("dashboard-resolutores"), nullptr);
    EXPECT_NE(buscar("dashboard-canales"), nullptr);
    guardarCaptura("dashboard.png");
    // Resizes the screen that is already open instead of opening another, so this covers the
    // switch from desktop to two columns on a live page.
    pantalla->resize(640, 1400);
    // The figures are built again for two columns; their layout settles over a few turns.
    QTest::qWait(100);
    // Guards against the cards being removed for the new layout and not built again before the
    // picture is taken.
    EXPECT_NE(buscar("cifra-conversaciones"), nullptr);
    guardarCaptura("dashboard-telefono.png");
}

}  // namespace
