// The "Citas" page and its requests tab against the loopback server: the tabs by role and the
// one it opens on, the list kept fresh while the tab is on screen and in the foreground, the
// marking of a request; and shots over the demo server's sample practice.
#include "presentation/screens/citas/citas_screen.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "data/datasources/cita_remote_datasource.h"
#include "data/datasources/especialidades_remote_datasource.h"
#include "data/datasources/historia_remote_datasource.h"
#include "domain/entities/admin_user.h"
#include "presentation/providers/agenda_provider.h"
#include "presentation/providers/cita_provider.h"
#include "presentation/providers/especialidades_provider.h"
#include "presentation/router/app_router.h"
#include "presentation/router/app_routes.h"
#include "presentation/screens/citas/ficha_de_solicitud.h"
#include "presentation/screens/citas/horarios_tab.h"
#include "presentation/screens/citas/proponer_hora_sheet.h"
#include "presentation/screens/citas/solicitudes_tab.h"
#include "presentation/widgets/app_lifecycle.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"

#include "con_sesion.h"
#include "demo_en_marcha.h"
#include "en_pantalla.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string_view>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

constexpr const char* kLista = "/api/admin/citas";

// The two requests differ on purpose. The first changes an existing appointment of a known
// patient; the second has no patient, just the name used on the channel, and no channel or type.
const char* const kPendientes =
    R"({"data":[{"id":"s1","paciente":"Rosa Quispe","tipo":"reagendar",)"
    R"("citaActual":"martes 4 de marzo a las 09:00","canal":"whatsapp"},)"
    R"({"id":"s2","nombreEnElCanal":"Luis","preferencia":"tardes"}]})";
const char* const kAtendidas =
    R"({"data":[{"id":"s3","paciente":"Ana","estado":"atendida","atendidaPor":"Marta"}]})";

// Signs in, scripts the server's answers and offers a window in which a test puts either the whole
// page or the requests tab alone. The providers live in the fixture, so a test can load them
// before the widgets exist, and can destroy a widget and look at what it left behind.
class CitasScreenTest : public ConSesion<MemorySecureStorage> {
protected:
    // The address is a parameter so that the demo fixture further down can point the same session
    // at its own server.
    explicit CitasScreenTest(QUrl otroServidor = QUrl())
        : ConSesion<MemorySecureStorage>(std::move(otroServidor)) {
        AppTheme::light().apply(*qApp);
    }

    void SetUp() override {
        entrarComo("owner");
        listas["estado=nueva"] = kPendientes;
        listas["estado=atendida"] = kAtendidas;
        // The answer is picked by the exact query string, so "estado=nueva" and "estado=atendida"
        // get different lists from one path. A query with no entry gets an empty list, not an
        // error.
        e.server.on("GET", kLista, [this](const Peticion& p) {
            // The handler and the helper that replaces a list share the map, so both take this
            // mutex.
            const std::lock_guard lock(mutex);
            const auto it = listas.find(p.query);
            return it == listas.end() ? Respuesta{.body = R"({"data":[]})"}
                                      : Respuesta{.body = it->second};
        });
        // This endpoint gives a separate count. It stays at 0 in tests that load pending requests,
        // which lets them tell a count taken from the list from one taken here.
        pendientes(0);
        e.server.on("PATCH", "/api/admin/citas/s1", Respuesta{.body = R"({"data":{}})"});
        e.server.on("PATCH", "/api/admin/citas/s2", Respuesta{.body = R"({"data":{}})"});
        e.server.on("PATCH", "/api/admin/citas/s3", Respuesta{.body = R"({"data":{}})"});
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        ciclo = new AppLifecycle(ventana.get(), ventana.get());
        // On screen and settled before any tab comes, as the application's window is.
        showWidget(ventana.get(), QSize(1280, 800));
        // Runs the event loop briefly, so that events left over from showing the window are not
        // mistaken for something a tab caused.
        QTest::qWait(20);
    }

    // The order matters. The window goes first because its widgets refer to the providers. The
    // server is stopped next because its list handler captures this fixture and reads the map and
    // mutex, which are destroyed before the base class's members.
    void TearDown() override {
        ventana.reset();
        e.server.bajar();
        ConSesion<MemorySecureStorage>::TearDown();
    }

    // The login answer has to be registered before signing in. The assertion ends this helper
    // alone, so a failed sign-in is recorded but the caller goes on.
    void entrarComo(const std::string& rol) {
        const QString email = correo();
        aceptarLogin(email, "o1", rol, "medicina");
        ASSERT_TRUE(entrar(email));
    }

    // Signed in with the user's `historiaClinica`.
    void entrarConHistorias(const std::string& rol, const std::string& perfil, bool historias) {
        const QString email = correo();
        // Starts from the standard user and changes one field, so the rest of the account matches
        // what the other sign-in helper uses.
        Json usuario = Json::parse(con_sesion::usuarioJson("o1", email, rol, perfil));
        usuario["historiaClinica"] = historias;
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = Json{{"token", jwt("o1").toStdString()}, {"user", usuario}}
                                          .dump()});
        // The same user is given for the profile read as for the login; otherwise a later read of
        // the profile could undo the flag that decides the tabs.
        e.server.on("GET", "/api/admin/auth/me", Respuesta{.body = Json{{"user", usuario}}.dump()});
        ASSERT_TRUE(entrar(email));
    }

    void pendientes(int total) {
        e.server.on("GET", "/api/admin/citas/pendientes",
                    Respuesta{.body = R"({"data":{"pendientes":)" + std::to_string(total) + "}}"});
    }

    // Replaces the body for one query. A provider that has already loaded keeps its old list until
    // it reads again, so tests call this before loading.
    void lista(const char* query, const char* cuerpo) {
        const std::lock_guard lock(mutex);
        listas[query] = cuerpo;
    }

    // Counts the list reads recorded since the server's record was last cleared, whatever their
    // filter.
    std::size_t leidas() const { return en_pantalla::pedidasA(e.server, "GET", kLista); }

    template <class W>
    W* mostrar(W* pantalla, QSize tamano = QSize(1280, 800)) {
        ventana->resize(tamano);
        // Adding the widget to the layout makes the window its parent. A test may still delete it
        // by hand, since a deleted child removes itself from its parent, and otherwise it goes
        // with the window.
        ventana->layout()->addWidget(pantalla);
        pantalla->show();
        return pantalla;
    }

    // The tab by itself, without the session or the router. Tests that need the conversation
    // button build their own with both.
    SolicitudesTab* bandeja() {
        return mostrar(new SolicitudesTab(
            SolicitudesTab::Servicios{.citas = citas, .reloj = e.reloj, .ciclo = ciclo}));
    }

    CitasScreen* pantalla(QSize tamano = QSize(1280, 800)) {
        return mostrar(new CitasScreen(CitasScreen::Servicios{.auth = auth,
                                                              .citas = citas,
                                                              .agenda = agendaDelConsultorio,
                                                              .fuenteDeAgenda = agenda,
                                                              .historia = historia,
                                                              .router = router,
                                                              .reloj = e.reloj,
                                                              .ciclo = ciclo,
                                                              .especialidades = &especialidades}),
                       tamano);
    }

    // Loaded, and nothing under way.
    void cargar() {
        // Waits for the read and then insists that it succeeded, so a broken load shows up here
        // and not as a missing card later.
        esperar(citas.load());
        ASSERT_EQ(citas.estado(), LoadState::ready);
    }

    QString snack() const { return en_pantalla::snackDe(ventana.get()); }

    // The segments of the configuration tab's switch on screen; 0 without one, -1 when the
    // tab shown is not the configuration.
    static int segmentosDeConfiguracion(const CitasScreen* p) {
        // The cast yields null when another tab is showing. That gives -1, which keeps "wrong tab"
        // apart from the valid "no switch" result of 0.
        auto* configuracion = qobject_cast<Configuracion*>(p->contenido());
        if (!configuracion) {
            return -1;
        }
        auto* control =
            findByName<SegmentedButton>(configuracion, QStringLiteral("configuracion-vistas"));
        return control ? control->count() : 0;
    }

    // From here on the order is one of dependency: sources first, then the providers that refer to
    // them. Destruction runs backwards, so a provider goes before its source.
    CitaRemoteDataSource fuente{e.api, e.reloj};
    AgendaRemoteDataSource agenda{e.api, e.reloj};
    CitaProvider citas{fuente, agenda, e.reloj};
    HistoriaRemoteDataSource historia{e.api};
    AgendaProvider agendaDelConsultorio{agenda, e.reloj};
    AppRouter router{auth};
    EspecialidadesRemoteDataSource fuenteDeEspecialidades{e.api};
    EspecialidadesProvider especialidades{fuenteDeEspecialidades};
    std::unique_ptr<QWidget> ventana;
    // Goes with the window.
    AppLifecycle* ciclo = nullptr;
    std::mutex mutex;
    std::map<std::string, std::string> listas;
};

// The patients tab is withheld from a doctor who keeps clinical records. A doctor who doesn't, an
// owner even with records, and nobody signed in get the four tabs.
TEST(CitasScreenPiezas, TabsByRoleHeaderPillAndEmptyViews) {
    AppTheme::light().apply(*qApp);
    const auto usuario = [](const char* rol, bool historias) {
        AdminUser u;
        u.role = QString::fromLatin1(rol);
        u.perfil = QStringLiteral("medicina");
        u.historiaClinica = historias;
        return std::optional<AdminUser>(u);
    };
    using P = PestanaDeCitas;
    const std::vector<P> cuatro{P::agenda, P::solicitudes, P::pacientes, P::configuracion};
    EXPECT_EQ(CitasScreen::pestanasPara(usuario("medico", true)),
              (std::vector<P>{P::agenda, P::solicitudes, P::configuracion}));
    EXPECT_EQ(CitasScreen::pestanasPara(usuario("medico", false)), cuatro);
    EXPECT_EQ(CitasScreen::pestanasPara(usuario("owner", true)), cuatro);
    EXPECT_EQ(CitasScreen::pestanasPara(std::nullopt), cuatro);

    EXPECT_EQ(CabeceraDeSolicitudes::pildora(0), QString());
    EXPECT_EQ(CabeceraDeSolicitudes::pildora(1), QStringLiteral("1 por llamar"));
    EXPECT_EQ(CabeceraDeSolicitudes::pildora(12), QStringLiteral("12 por llamar"));

    // The last row is a filter the view does not know: it falls back to the text of the pending
    // list.
    const std::pair<const char*, const char*> vacios[] = {
        {"nueva", "No queda nadie por llamar"},
        {"atendida", "Todavía no has agendado ninguna"},
        {"descartada", "Nada descartado"},
        {"todas", "Aún no ha pedido cita nadie"},
        {"otra", "No queda nadie por llamar"}};
    for (const auto& [filtro, titulo] : vacios) {
        std::unique_ptr<QWidget> vacio(vacioDeSolicitudes(QString::fromLatin1(filtro)));
        QStringList textos;
        // The title is looked for among the view's labels, so the test does not depend on where in
        // the view it sits.
        for (const QLabel* l : vacio->findChildren<QLabel*>()) {
            textos << l->text();
        }
        EXPECT_TRUE(textos.contains(QString::fromUtf8(titulo))) << filtro;
    }
    // An unknown filter leaves the chips without a selection instead of choosing one that does not
    // match the list.
    FiltrosDeSolicitudes filtros(QStringLiteral("otra"), [](const QString&) {});
    EXPECT_EQ(filtros.findChild<ChoiceChips*>()->seleccion(), QString()) << "ningún chip elegido";
}

// The cases sit on the edges of the steps. The age goes by elapsed seconds, not by calendar day:
// 86399 seconds before 10:00 is 10:00:01 the day before and still reads "hace 23 h", and one
// second more makes it "ayer". From 2 × 86400 seconds the days are counted.
TEST(CitasScreenPiezas, HowLongAgoARequestCame) {
    const QDateTime ahora(QDate(2025, 3, 9), QTime(10, 0));
    const std::pair<qint64, const char*> casos[] = {
        {-120, "ahora mismo"},   {30, "ahora mismo"},       {59 * 60, "hace 59 min"},
        {3600, "hace 1 h"},      {86399, "hace 23 h"},      {86400, "ayer"},
        {2 * 86400 - 1, "ayer"}, {2 * 86400, "hace 2 días"}};
    for (const auto& [segundos, texto] : casos) {
        // Subtracting a negative age gives a moment ahead of now: -120 becomes 10:02 against a
        // clock of 10:00. A request from the future, as with clocks that disagree, reads "ahora
        // mismo".
        EXPECT_EQ(haceCuanto(ahora.addSecs(-segundos), ahora), QString::fromUtf8(texto))
            << segundos;
    }
}

TEST_F(CitasScreenTest, OpensOnTheRequestsWhileAnyIsPendingElseOnTheAgenda) {
    for (const int cuantas : {1, 0}) {
        SCOPED_TRACE(cuantas);
        lista("estado=nueva", cuantas > 0 ? R"({"data":[{"id":"s2"}]})" : R"({"data":[]})");
        cargar();
        // The count endpoint still answers 0, so the 1 expected in the first round must come from
        // the list just loaded.
        ASSERT_EQ(citas.pendientes(), cuantas);
        CitasScreen* p = pantalla();
        EXPECT_EQ(p->barra()->count(), 4);
        EXPECT_EQ(p->barra()->tabData(3).toString(), QStringLiteral("citas-configuracion"));
        // The opening tab depends on that count: index 1, the requests, with one pending, and
        // index 0, the agenda, with none.
        EXPECT_EQ(p->barra()->currentIndex(), cuantas > 0 ? 1 : 0);
        EXPECT_EQ(qobject_cast<SolicitudesTab*>(p->contenido()) != nullptr, cuantas > 0);
        p->irAConfiguracion();
        EXPECT_EQ(p->barra()->currentIndex(), 3);
        EXPECT_NE(qobject_cast<Configuracion*>(p->contenido()), nullptr);
        delete p;
        // Outside an event loop, widgets handed to deleteLater would linger. Sending their
        // deletion events now lets the next round start without remains of this page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CitasScreenTest, TabsCallbackAndConfigurationFollowTheSignedInUser) {
    struct Caso {
        const char* nombre;
        const char* rol;
        const char* perfil;
        bool historias;
        QStringList pestanas;
        int configuracion;
        // Segments of the configuration's switch; 0 without one.
        int segmentos;
    };
    const QStringList cuatro{"Agenda", "Solicitudes", "Pacientes", "Configuración"};
    // The configuration's index moves with the tab set: it is 2 when the patients tab is left out
    // and 3 otherwise. The last number varies separately, with three segments for an owner, two
    // with nobody signed in and no switch for a doctor.
    const Caso casos[] = {
        {"a doctor who keeps records", "medico", "medicina", true,
         {"Agenda", "Solicitudes", "Configuración"}, 2, 0},
        {"a doctor who does not", "medico", "medicina", false, cuatro, 3, 0},
        {"the owner of a practice", "owner", "medicina", false, cuatro, 3, 3},
        {"nobody signed in", nullptr, nullptr, false, cuatro, 3, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A case without a role signs out the user left by the previous round, so it has to check
        // that nobody remains.
        if (c.rol) {
            entrarConHistorias(c.rol, c.perfil, c.historias);
        } else {
            esperar(auth.logout());
            ASSERT_FALSE(auth.user());
        }
        CitasScreen* p = pantalla();
        QStringList textos;
        for (int i = 0; i < p->barra()->count(); ++i) {
            textos << p->barra()->tabText(i);
        }
        EXPECT_EQ(textos, c.pestanas);
        // The configuration is recognised by its data key, not its position, and it closes the bar
        // in each of the cases.
        EXPECT_EQ(p->barra()->tabData(p->barra()->count() - 1).toString(),
                  QStringLiteral("citas-configuracion"));
        // No requests have been loaded in this test, so the page starts on the agenda.
        EXPECT_EQ(p->barra()->currentIndex(), 0);
        p->irAConfiguracion();
        EXPECT_EQ(p->barra()->currentIndex(), c.configuracion);
        EXPECT_EQ(segmentosDeConfiguracion(p), c.segmentos);
        delete p;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The pending count decides the opening tab once, when the page is built. If later counts moved it
// too, a request arriving would pull the user away from what they were doing.
TEST_F(CitasScreenTest, ALaterChangeOfThePendingCountMovesNoTab) {
    lista("estado=nueva", R"({"data":[]})");
    cargar();
    CitasScreen* p = pantalla();
    ASSERT_EQ(p->barra()->currentIndex(), 0);
    lista("estado=nueva", R"({"data":[{"id":"s2"}]})");
    cargar();
    ASSERT_EQ(citas.pendientes(), 1);
    // Gives a queued reaction time to run; without the wait the check could pass before a late tab
    // change.
    QTest::qWait(20);
    EXPECT_EQ(p->barra()->currentIndex(), 0);
}

TEST_F(CitasScreenTest, TheHeadersGuideOpensOnItsEightNumberedSteps) {
    SolicitudesTab* tab = bandeja();
    auto* guia = requerido<GuiaDeSolicitudes>(tab, "guia-de-solicitudes");
    ASSERT_NE(guia, nullptr);
    EXPECT_EQ(guia->cabecera()->text(), QStringLiteral("Cómo se trabaja esta bandeja"));
    EXPECT_FALSE(guia->abierta());
    // The steps' labels exist while the guide is closed, merely hidden, so they can be found
    // before the header is clicked.
    EXPECT_FALSE(requerido<QLabel>(guia, "guia-de-solicitudes-paso-1")->isVisible());
    guia->cabecera()->click();
    ASSERT_TRUE(guia->abierta());
    const QStringList pasos = GuiaDeSolicitudes::pasos();
    ASSERT_EQ(pasos.size(), 8);
    for (int i = 1; i <= 8; ++i) {
        // The labels are numbered from 1 and the list of texts from 0, so label 3 shows the text
        // at index 2.
        const std::string clave = "guia-de-solicitudes-paso-" + std::to_string(i);
        auto* paso = requerido<QLabel>(guia, clave.c_str());
        ASSERT_NE(paso, nullptr);
        EXPECT_TRUE(paso->isVisible());
        EXPECT_EQ(paso->text(), pasos[i - 1]);
    }
    EXPECT_TRUE(pasos[2].contains(QStringLiteral("Nunca le pregunta qué le pasa — eso")));
    guia->cabecera()->click();
    EXPECT_FALSE(guia->abierta());
}

// The first request changes an appointment that already exists, so there is no new time to ask
// for: the button sends the new state straight away.
TEST_F(CitasScreenTest, DoneOnAChangeMarksItWithoutASheet) {
    cargar();
    SolicitudesTab* tab = bandeja();
    auto* ficha = requerido<QWidget>(tab, "solicitud-s1");
    ASSERT_NE(ficha, nullptr);
    requerido<QPushButton>(ficha, "ya-esta")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Marcada como agendada."); }));
    EXPECT_EQ(ventana->findChild<ProponerHoraSheet*>(), nullptr);
    const std::optional<Peticion> marcada =
        ultimaPeticion(e.server, [](const Peticion& p) { return p.method == "PATCH"; });
    ASSERT_TRUE(marcada);
    // Both sides are parsed, so spacing does not matter, but an extra field in the body would make
    // them differ.
    EXPECT_EQ(Json::parse(marcada->body), Json::parse(R"({"estado":"atendida"})"));
}

TEST_F(CitasScreenTest, TheConversationOpensInPlaceOfThePageExceptForADoctor) {
    lista("estado=nueva", R"({"data":[{"id":"s1","conversationId":"c-7"}]})");
    for (const char* rol : {"medico", "owner"}) {
        SCOPED_TRACE(rol);
        entrarConHistorias(rol, "medicina", false);
        cargar();
        // This tab gets the session and the router, which the plain helper leaves out: the role
        // decides whether the button is there, and the router takes the click.
        SolicitudesTab* tab = mostrar(new SolicitudesTab(SolicitudesTab::Servicios{
            .citas = citas, .reloj = e.reloj, .ciclo = ciclo, .auth = &auth, .router = &router}));
        auto* ficha = requerido<QWidget>(tab, "solicitud-s1");
        ASSERT_NE(ficha, nullptr);
        auto* chat = findByName<QPushButton>(ficha, QStringLiteral("ver-conversacion"));
        // Compares the text; comparing the two character pointers would not be reliable.
        if (std::string_view(rol) == "medico") {
            EXPECT_EQ(chat, nullptr);
        } else {
            ASSERT_NE(chat, nullptr);
            chat->click();
            // The location changes while nothing is stacked, which shows that the conversation
            // took the page's place and was not pushed on top of it.
            EXPECT_EQ(router.ubicacion(), AppRoutes::conversacion(u"c-7"));
            EXPECT_EQ(router.apiladas(), 0);
        }
        delete tab;
    }
}

TEST_F(CitasScreenTest, TheConfigurationOffersItsViewsByRole) {
    struct Caso {
        const char* rol;
        int segmentos;
    };
    // An owner gets a switch with three views. A doctor gets none, which the helper reports as 0
    // and not as -1, so the configuration itself did open.
    for (const Caso& c : {Caso{"owner", 3}, Caso{"medico", 0}}) {
        SCOPED_TRACE(c.rol);
        entrarComo(c.rol);
        CitasScreen* p = pantalla();
        p->irAConfiguracion();
        EXPECT_EQ(segmentosDeConfiguracion(p), c.segmentos);
        delete p;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(CitasScreenTest, LeavingTheRequestsTabStopsItsRefresh) {
    cargar();
    CitasScreen* p = pantalla();
    // Two requests are pending, so the page opens on their tab. The refresh begins some time after
    // the tab is built, hence the wait.
    ASSERT_TRUE(hasta([&] { return citas.refrescando(); }));
    p->barra()->setCurrentIndex(0);
    // The tab goes once control returns to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(citas.refrescando());
    // Coming back builds the tab again, and the refresh has to start anew.
    p->barra()->setCurrentIndex(1);
    EXPECT_TRUE(hasta([&] { return citas.refrescando(); }));
}

TEST_F(CitasScreenTest, AHolderAlreadyLoadedShowsItsListAtOnceWithoutReading) {
    cargar();
    // Forgets the read made by the load above, so that the count further down covers what the tab
    // itself asks for. The scripted answers stay.
    e.server.limpiar();
    SolicitudesTab* tab = bandeja();
    EXPECT_NE(findByName(tab, QStringLiteral("solicitud-s1")), nullptr);
    EXPECT_NE(findByName(tab, QStringLiteral("solicitud-s2")), nullptr);
    // A check for "no reads" means little before the tab knows it is on screen. The test waits for
    // that moment and then allows 50 ms for a stray read to show up.
    ASSERT_TRUE(hasta([&] { return tab->mirando(); }));
    QTest::qWait(50);
    EXPECT_EQ(leidas(), 0u);
    EXPECT_EQ(findByName(tab, QStringLiteral("cargando-solicitudes")), nullptr);
}

TEST_F(CitasScreenTest, AnIdleHolderIsLoadedWhenTheTabOpens) {
    SolicitudesTab* tab = bandeja();
    EXPECT_NE(findByName(tab, QStringLiteral("solicitudes-vacio")), nullptr)
        << "antes de la primera carga, la vista vacía";
    // Building the tab must not start the load by itself, so the provider is still idle until
    // control returns to the event loop.
    EXPECT_EQ(citas.estado(), LoadState::idle) << "la carga empieza tras el primer cuadro";
    ASSERT_TRUE(hasta([&] { return findByName(tab, QStringLiteral("solicitud-s2")) != nullptr; }));
    // One read and no more: opening the tab and starting its refresh must not both fetch the list.
    EXPECT_EQ(leidas(), 1u);
}

TEST_F(CitasScreenTest, TheBackgroundStopsTheRefreshAndComingBackRefreshesAtOnceCountedOnce) {
    cargar();
    SolicitudesTab* tab = bandeja();
    ASSERT_TRUE(hasta([&] { return citas.refrescando(); }));

    // Emits the signal by hand in place of the system moving the application to the background.
    Q_EMIT ciclo->stateChanged(AppLifecycle::State::paused);
    EXPECT_FALSE(citas.refrescando());
    e.server.limpiar();
    // Two whole refresh periods pass on the clock, so a timer still running would have fired.
    e.reloj.advance(CitaProvider::kCadaRefresco * 2);
    QTest::qWait(50);
    EXPECT_EQ(leidas(), 0u);

    // The clock is not advanced after this, so the read that follows comes from the return itself
    // and not from a period running out.
    Q_EMIT ciclo->stateChanged(AppLifecycle::State::resumed);
    EXPECT_TRUE(citas.refrescando());
    ASSERT_TRUE(hasta([&] { return leidas() == 1 && citas.estado() == LoadState::ready; }));
    // A second return with no departure in between must not be counted again. If it were, the
    // single departure on the next line would leave the refresh running.
    Q_EMIT ciclo->stateChanged(AppLifecycle::State::resumed);
    Q_EMIT ciclo->stateChanged(AppLifecycle::State::hidden);
    EXPECT_FALSE(citas.refrescando()) << "dos vueltas cuentan como una";
    Q_EMIT ciclo->stateChanged(AppLifecycle::State::resumed);
    ASSERT_TRUE(citas.refrescando());
    // Deleting the tab in the foreground must also give up its share of the refresh, or the
    // provider would keep reading for a tab that is gone.
    delete tab;
    EXPECT_FALSE(citas.refrescando());
}

TEST_F(CitasScreenTest, MarkingSaysWhatWasDoneOnlineAndOffline) {
    struct Caso {
        const char* nombre;
        const char* filtro;
        const char* ficha;
        const char* boton;
        const char* estado;
        const char* texto;
        bool sinConexion;
    };
    // Each row names the list to open, the card and button to press and the message expected. The
    // last repeats the second with the server down: the user sees the same words either way.
    const Caso casos[] = {
        {"a change done", "nueva", "solicitud-s1", "ya-esta", "atendida", "Marcada como agendada.",
         false},
        {"not materialised", "nueva", "solicitud-s2", "no-se-concreto", "descartada",
         "Marcada como no concretada.", false},
        {"back to pending", "atendida", "solicitud-s3", "volver-a-pendientes", "nueva",
         "Devuelta a pendientes.", false},
        {"not materialised, offline", "nueva", "solicitud-s2", "no-se-concreto", "descartada",
         "Marcada como no concretada.", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        citas.cambiarFiltro(QString::fromLatin1(c.filtro));
        cargar();
        SolicitudesTab* tab = bandeja();
        auto* ficha = requerido<QWidget>(tab, c.ficha);
        ASSERT_NE(ficha, nullptr);
        // The server goes down after the list has loaded, so the card is there to be pressed and
        // it is the marking that finds no connection.
        if (c.sinConexion) {
            e.server.bajar();
        }
        requerido<QPushButton>(ficha, c.boton)->click();
        ASSERT_TRUE(hasta([&] { return snack() == QString::fromUtf8(c.texto); }))
            << snack().toStdString();
        EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
        if (!c.sinConexion) {
            // Skips the ten characters of "solicitud-" to reach the request's id: "solicitud-s3"
            // gives "s3" and the path ends in /citas/s3.
            const std::string ruta = std::string("/api/admin/citas/") + (c.ficha + 10);
            EXPECT_EQ(en_pantalla::pedidasA(e.server, "PATCH", ruta), 1u);
        } else {
            // The server comes back so that the clean-up and a row added later would find it
            // running.
            e.server.subir();
        }
        e.server.limpiar();
        delete tab;
    }
}

// Once a slot is proposed the message bar says so, and the focus stays in the list, though the
// list was built anew meanwhile.
TEST_F(CitasScreenTest, AProposalSaysItWentAndTheFocusStaysOnItsCard) {
    // Puts the clock on the date of the slot offered below, which the answer also gives as its own
    // "today".
    e.reloj.setNow(QDateTime(QDate(2025, 3, 9), QTime(10, 0)));
    e.server.on("GET", "/api/admin/citas/s1/huecos",
                Respuesta{.body = R"({"data":[{"profesionalId":"p1","profesional":"Ana",)"
                                  R"("inicio":"2025-03-09T18:00:00-05:00",)"
                                  R"("fin":"2025-03-09T18:30:00-05:00"}],)"
                                  R"("meta":{"hoy":"2025-03-09T00:00:00-05:00"}})"});
    e.server.on("POST", "/api/admin/citas/s1/proponer", Respuesta{.body = R"({"data":{}})"});
    ventana->activateWindow();
    // Qt reports no focus widget for an inactive window, so the check at the end would fail for
    // the wrong reason without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
    cargar();
    SolicitudesTab* tab = bandeja();
    auto* proponer = requerido<QPushButton>(requerido(tab, "solicitud-s1"), "proponer-hora");
    ASSERT_NE(proponer, nullptr);
    // A simulated mouse press can move the focus to the button, as a user's press does; calling
    // click() would not.
    QTest::mouseClick(proponer, Qt::LeftButton);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "hoja-de-horas");
    ASSERT_NE(hoja, nullptr);
    QPushButton* hora = nullptr;
    // The slots arrive from the server after the sheet opens, so the search is repeated until a
    // visible, enabled button whose name starts with "hora-" turns up.
    ASSERT_TRUE(hasta([&] {
        for (QPushButton* b : hoja->findChildren<QPushButton*>()) {
            if (b->objectName().startsWith(u"hora-") && b->isVisible() && b->isEnabled()) {
                hora = b;
                return true;
            }
        }
        return false;
    }));
    QTest::mouseClick(hora, Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Hora propuesta al paciente."); }));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/citas/s1/proponer"), 1u);
    // The message can appear while the provider is still busy. The focus is examined after the
    // saving ends and the list has had 50 ms to settle, since a rebuild destroys the button that
    // held the focus.
    ASSERT_TRUE(hasta([&] { return !citas.guardando(); }));
    QTest::qWait(50);
    QWidget* foco = QApplication::focusWidget();
    ASSERT_NE(foco, nullptr);
    EXPECT_TRUE(tab->isAncestorOf(foco)) << "not the window's first control";
}

// When the server refuses, its own message is shown word for word and in the error style, in
// contrast with the offline case, which reads as done.
TEST_F(CitasScreenTest, ARefusedMarkingShowsTheServersTextAsAnError) {
    e.server.on("PATCH", "/api/admin/citas/s2",
                Respuesta{.status = 422, .body = R"({"message":"Ya estaba cerrada."})"});
    cargar();
    SolicitudesTab* tab = bandeja();
    auto* ficha = requerido<QWidget>(tab, "solicitud-s2");
    ASSERT_NE(ficha, nullptr);
    requerido<QPushButton>(ficha, "no-se-concreto")->click();
    ASSERT_TRUE(hasta([&] { return snack() == QStringLiteral("Ya estaba cerrada."); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(CitasScreenTest, AFailedLoadAfterAGoodOneShowsTheErrorUntilARefreshSucceeds) {
    cargar();
    SolicitudesTab* tab = bandeja();
    ASSERT_NE(findByName(tab, QStringLiteral("solicitud-s1")), nullptr);
    e.server.on("GET", kLista,
                Respuesta{.status = 500, .body = R"({"message":"El servidor no responde."})"});
    // The view and the provider differ on purpose after this failure: the cards give way to the
    // error, while the provider keeps its two requests.
    esperar(citas.load(false));
    auto* error = esperarVisible<ErrorState>(tab, "solicitudes-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(findByName(tab, QStringLiteral("solicitud-s1")), nullptr);
    EXPECT_EQ(citas.solicitudes().size(), 2u) << "el holder sigue con la lista de antes";

    // From here the list path gives the pending requests whatever the query. The silent refresh
    // then has to remove the error and bring the cards back without the user pressing anything.
    e.server.on("GET", kLista, Respuesta{.body = kPendientes});
    citas.refrescarEnSilencio();
    EXPECT_TRUE(hasta([&] { return findByName(tab, QStringLiteral("solicitud-s1")) != nullptr; }));
    EXPECT_EQ(findByName(tab, QStringLiteral("solicitudes-error")), nullptr);
}

TEST_F(CitasScreenTest, TheCardsActionsFollowTheRequestAndTheBusyFlag) {
    // Four stages of a request: one asking to cancel, one whose messaging window is closed, one
    // with a time proposed and one whose proposed time was accepted.
    lista("estado=nueva",
          R"({"data":[{"id":"s1","tipo":"cancelar","citaActual":"lunes 3 de marzo"},)"
          R"({"id":"s2","canal":"whatsapp","ventanaAbierta":false},)"
          R"({"id":"s4","propuesta":{"cuando":"martes 4 de marzo a las 10:00"}},)"
          R"({"id":"s5","propuesta":{"cuando":"martes 4 de marzo a las 10:00",)"
          R"("aceptadaAt":"2025-03-08T10:00:00-05:00"}}]})");
    // The delay holds the confirmation open long enough to look at the other cards while it is
    // being saved.
    e.server.on("POST", "/api/admin/citas/s5/confirmar",
                Respuesta{.body = R"({"data":{}})", .delay = 300ms});
    cargar();
    SolicitudesTab* tab = bandeja();
    // Looks up the card and its button anew on each call, since the list may be rebuilt between
    // two checks. A missing card gives null rather than a crash.
    const auto boton = [&](const char* ficha, const char* clave) {
        QWidget* f = findByName(tab, QString::fromLatin1(ficha));
        return f ? findByName<QPushButton>(f, QString::fromLatin1(clave)) : nullptr;
    };
    ASSERT_NE(boton("solicitud-s1", "proponer-hora"), nullptr);
    EXPECT_EQ(boton("solicitud-s1", "ya-esta")->text(), QStringLiteral("Ya la cancelé"));
    // A closed window blocks proposing a time, which needs a message to the patient. Booking
    // directly and discarding stay available.
    EXPECT_FALSE(boton("solicitud-s2", "proponer-hora")->isEnabled()) << "sin ventana";
    EXPECT_TRUE(boton("solicitud-s2", "dar-cita")->isEnabled());
    EXPECT_TRUE(boton("solicitud-s2", "no-se-concreto")->isEnabled());
    EXPECT_EQ(boton("solicitud-s4", "proponer-hora")->text(),
              QStringLiteral("Proponerle otra hora"));
    QPushButton* confirmar = boton("solicitud-s5", "confirmar-hora");
    ASSERT_NE(confirmar, nullptr);
    EXPECT_EQ(confirmar->text(), QStringLiteral("Confirmar y avisarle"));

    // The button opens a sheet, and it is the sheet's own button that sends the confirmation.
    confirmar->click();
    AppSheet* dialogo = en_pantalla::hojaEn(ventana.get(), "confirmar-la-cita");
    ASSERT_NE(dialogo, nullptr);
    requerido<QPushButton>(dialogo, "confirmar-enviar")->click();
    ASSERT_TRUE(hasta([&] { return citas.guardando(); }));
    // While one request is being saved, the others must not start an action. A button that is
    // absent at that moment passes too; what fails is one that is present and enabled.
    for (const char* clave : {"proponer-hora", "dar-cita", "no-se-concreto"}) {
        EXPECT_FALSE(boton("solicitud-s2", clave) && boton("solicitud-s2", clave)->isEnabled())
            << clave;
    }
    ASSERT_TRUE(hasta([&] { return !citas.guardando(); }));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/citas/s5/confirmar"), 1u);
    // The second card's button works again once the saving ends, so the busy state is not left
    // behind.
    EXPECT_TRUE(boton("solicitud-s2", "no-se-concreto")->isEnabled());
}

// The sample practice on the demo server, on today's date: its four pending requests, and the
// booking sheet of the one whose slots belong to two professionals.
class CitasScreenDemoTest : private DemoEnMarcha, public CitasScreenTest {
protected:
    // Bases are built in the order listed, so the demo server is already up when its address is
    // passed on here, and it outlives the session that uses it.
    CitasScreenDemoTest() : CitasScreenTest(base()) {}

    // Replaces the parent's set-up without calling it, so none of the scripted answers are
    // registered and the data comes from the demo server. The window and the lifecycle object
    // therefore have to be made again here.
    void SetUp() override {
        e.reloj.setNow(QDateTime::currentDateTime());
        ASSERT_TRUE(entrar(QStringLiteral("demo@marvessa.ec"), QStringLiteral("demo1234")));
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(0, 0, 0, 0);
        ciclo = new AppLifecycle(ventana.get(), ventana.get());
        showWidget(ventana.get(), QSize(1280, 900));
    }
};

TEST_F(CitasScreenDemoTest, Screenshots) {
    esperar(citas.load());
    ASSERT_EQ(citas.pendientes(), 6);
    CitasScreen* p = pantalla(QSize(1280, 900));
    EXPECT_EQ(p->barra()->currentIndex(), 1);
    ASSERT_TRUE(
        hasta([&] { return findByName(p, QStringLiteral("solicitud-sol-101")) != nullptr; }));
    // The condition is false for good, so this simply runs the event loop for the whole time given
    // and lets the layout and animations settle before the shot.
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-solicitudes.png");
    ventana->resize(420, 900);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-solicitudes-estrecha.png");
    ventana->resize(340, 900);
    bombearHasta([] { return false; }, 100);
    // At 340 pixels the page must still accept the width it is given. If the tab row asked for
    // room for its full content, the minimum width would grow beyond it.
    EXPECT_LE(p->minimumSizeHint().width(), 340) << "la fila de pestañas se desliza, no ensancha";
    ventana->resize(1280, 900);
    bombearHasta([] { return false; }, 100);

    requerido<QPushButton>(findByName(p, QStringLiteral("solicitud-sol-105")), "confirmar-hora")
        ->click();
    AppSheet* confirmacion = en_pantalla::hojaEn(ventana.get(), "confirmar-la-cita");
    ASSERT_NE(confirmacion, nullptr);
    requerido<QPlainTextEdit>(confirmacion, "confirmar-mensaje")
        ->insertPlainText(QStringLiteral("Trae tus exámenes anteriores y llega 10 minutos antes."));
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-confirmar.png");
    // Leaves the sheet without sending, so the request stays as it was for the steps that follow.
    requerido<QPushButton>(confirmacion, "confirmar-ahora-no")->click();
    bombearHasta([] { return false; }, 100);

    QWidget* ficha = findByName(p, QStringLiteral("solicitud-sol-101"));
    requerido<QPushButton>(ficha, "dar-cita")->click();
    ProponerHoraSheet* hoja = nullptr;
    // The sheet is ready when it is visible, has finished loading and has chosen a day; before
    // that, its day cells could lack their counts.
    ASSERT_TRUE(hasta([&] {
        hoja = ventana->findChild<ProponerHoraSheet*>();
        return hoja && hoja->isVisible() && !hoja->cargando() && hoja->diaElegido();
    }));
    // The day of the week with the most slots, for a fuller shot.
    QAbstractButton* masLleno = nullptr;
    int mas = 0;
    for (QAbstractButton* celda : hoja->findChildren<QAbstractButton*>()) {
        // The count is the third line of the cell's text. A text with fewer lines, or one that is
        // not a number, converts to 0, and the strict comparison with 0 then leaves that day out.
        // On a tie the first day found is kept.
        const int cuantas = celda->text().section(QLatin1Char('\n'), 2).toInt();
        if (celda->objectName().startsWith(QStringLiteral("dia-")) && cuantas > mas) {
            masLleno = celda;
            mas = cuantas;
        }
    }
    ASSERT_NE(masLleno, nullptr);
    masLleno->click();
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-proponer-hora.png");
    ventana->resize(420, 900);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "citas-proponer-hora-estrecha.png");
    requerido<QToolButton>(hoja, "cerrar-hoja")->click();
}

}  // namespace
