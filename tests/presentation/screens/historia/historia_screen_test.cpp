// The clinical record's screen and its patient list against the loopback server and the
// encrypted offline copy, on a clock set by hand: the search's pause and late answers, the
// empty, failed and refused views, adding a patient, the two-step nudge, the export; the row
// texts as plain functions; and shots over the demo server.
#include "presentation/screens/historia/historia_screen.h"

#include "data/datasources/historia_remote_datasource.h"
#include "data/datasources/segundo_factor_remote_datasource.h"
#include "domain/entities/ficha_clinica.h"
#include "presentation/router/app_router.h"
#include "presentation/screens/historia/ficha_clinica.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/pila_de_paginas.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "respuestas_por_consulta.h"
#include "selector_de_prueba.h"
#include "widgets.h"
#include "zona_del_equipo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

constexpr const char* kLista = "/api/admin/historia/pacientes";
constexpr const char* kSegundoFactor = "/api/admin/auth/2fa";
constexpr const char* kExportar = "/api/admin/historia/exportar";

// A list answer with one patient per name, ids "hc-<n>" from 1.
std::string pacientesLlamados(std::initializer_list<const char*> nombres) {
    // Every row gets the same cédula and age, so tests tell rows apart by name or id. The counter
    // rises before use, which makes the first id "hc-1".
    Json datos = Json::array();
    int n = 0;
    for (const char* nombre : nombres) {
        datos.push_back({{"id", "hc-" + std::to_string(++n)},
                         {"nombre", nombre},
                         {"cedula", "1710034065"},
                         {"edad", 30}});
    }
    return Json{{"data", datos}}.dump();
}

std::string segundoFactor(bool activado) {
    return Json{{"data", {{"activado", activado}, {"respaldosQueQuedan", 8}}}}.dump();
}

void pausa(int ms) {
    // The condition is not met on purpose, so the event loop runs for the whole time. It suits
    // checks that something did not happen; the hand-set clock is moved separately, through
    // `e.reloj`.
    bombearHasta([] { return false; }, ms);
}

// Every label text under `raiz`.
QStringList textos(const QWidget* raiz) {
    // The search is recursive and takes in hidden labels as well, so callers first make sure that
    // the container they pass is the visible one.
    QStringList vistos;
    for (const QLabel* l : raiz->findChildren<QLabel*>()) {
        vistos << l->text();
    }
    return vistos;
}

class HistoriaScreenTest : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;

    void SetUp() override {
        // The session and the routes must be in place before a screen is built, because the screen
        // asks for the list and the two-step state as it loads.
        entrarConHistorias("owner");
        // The handler reads `lista_` when a request arrives, so a test can script answers after
        // SetUp has run, as long as it does so before the request.
        e.server.on("GET", kLista, [this](const Peticion& p) { return lista_(p); });
        e.server.on("GET", kSegundoFactor, Respuesta{.body = segundoFactor(true)});
        router = std::make_unique<AppRouter>(auth);
        abrirVentana();
    }

    void TearDown() override {
        // The window goes first because the screens inside it hold a reference to the router; the
        // session they also use is taken down last, by the base class.
        ventana.reset();
        router.reset();
        PantallaConSesion::TearDown();
    }

    // Signs in a user of that role who keeps clinical records (the route rules ask for it).
    void entrarConHistorias(const char* rol) {
        // Can be called again within a test to change role, as the export test does for four
        // roles: it replaces the login and profile answers and signs in anew. Its ASSERT leaves
        // only this helper, so a failed sign-in does not stop the calling test.
        const QString email = correo();
        const std::string usuario =
            Json{{"id", "u-1"}, {"name", "Ana"},        {"email", email.toStdString()},
                 {"role", rol}, {"perfil", "medicina"}, {"historiaClinica", true}}
                .dump();
        // Login and profile return the same user text, so the role does not depend on which of the
        // two the session reads.
        e.server.on("POST", "/api/admin/auth/login",
                    Respuesta{.body = R"({"token":")" + jwt("u-1").toStdString() + R"(","user":)" +
                                      usuario + "}"});
        e.server.on("GET", "/api/admin/auth/me", Respuesta{.body = R"({"user":)" + usuario + "}"});
        ASSERT_TRUE(entrar(email));
    }

    // The answers to a list read with that raw query, in turn; the last one repeats.
    void responder(const std::string& consulta, std::vector<Respuesta> respuestas) {
        // The key is the query as sent, without the question mark: "" is the unfiltered list and
        // "buscar=ana" a search.
        lista_.responder(consulta, std::move(respuestas));
    }

    ServiciosDeHistoria servicios() {
        // The services point at members of the fixture, so a screen must not outlive the test's
        // fixture.
        ServiciosDeHistoria s{.historia = historia,
                              .segundoFactor = dosPasos,
                              .reloj = e.reloj,
                              .auth = auth,
                              .router = *router,
                              .preferencias = &preferencias,
                              .selector = &selector};
        // Without this callback the screen opens its own identification dialog. The choice is made
        // here, so `conAlta` has to be set before `pantalla` is called.
        if (conAlta) {
            s.altaDePaciente = [this](QWidget*, QString nombre) {
                return alta(std::move(nombre));
            };
        }
        return s;
    }

    QCoro::Task<std::optional<QString>> alta(QString nombre) {
        // Records the name first, so a cancelled attempt is counted too. `idDeAlta` is read at the
        // call: empty means cancelled, a value is the id of the new patient.
        nombresDeAlta << nombre;
        co_return idDeAlta;
    }

    // The screen in the window; with `esperar`, once its first load was answered.
    HistoriaScreen* pantalla(std::optional<QString> paciente = std::nullopt,
                             std::optional<QString> consulta = std::nullopt, bool esperar = true) {
        // Adding it to the layout makes the window its owner, so TearDown destroys it. Tests that
        // build several screens delete each one themselves, or the earlier ones would stay in the
        // window.
        auto* h = new HistoriaScreen(servicios(), std::move(paciente), std::move(consulta));
        ventana->layout()->addWidget(h);
        h->show();
        // `lista()` is null when the address opens a patient's file, and then there is no list
        // load to wait for.
        if (esperar && h->lista()) {
            EXPECT_TRUE(hasta([&] { return !h->lista()->cargando(); }));
        }
        return h;
    }

    // The raw queries of the list reads, in order.
    std::vector<std::string> busquedas() const {
        std::vector<std::string> consultas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "GET" && p.path == kLista) {
                consultas.push_back(p.query);
            }
        }
        return consultas;
    }

    std::size_t pedidas(const char* camino) const {
        return en_pantalla::pedidasA(e.server, "GET", camino);
    }

    static QStringList nombres(const ListaDeHistorias* lista) {
        QStringList todos;
        // Read from the model and not from what is painted, so the names are available even while
        // the view is hidden.
        const QAbstractItemModel* modelo = lista->lista()->model();
        for (int i = 0; i < modelo->rowCount(); ++i) {
            todos << modelo->index(i, 0).data().toString();
        }
        return todos;
    }

    // Puts `texto` in the search (QTest types ASCII only) and lets the pause run out; waits
    // for the answer.
    void buscarYa(ListaDeHistorias* lista, const QString& texto) {
        // Counted before the text changes, since the wait needs a new request as well as an idle
        // list: before the request leaves, `cargando` may still be false from the previous load.
        // The text must therefore be one that makes the list ask again.
        const std::size_t antes = busquedas().size();
        lista->buscar()->setText(texto);
        e.reloj.advance(350ms);
        ASSERT_TRUE(hasta([&] { return busquedas().size() > antes && !lista->cargando(); }));
    }

    HistoriaRemoteDataSource historia{e.api};
    SegundoFactorRemoteDataSource dosPasos{e.api};
    SelectorDePrueba selector;
    std::unique_ptr<AppRouter> router;
    // False makes the "add" button open the identification dialog instead of calling `alta`.
    bool conAlta = true;
    QStringList nombresDeAlta;
    std::optional<QString> idDeAlta;

private:
    RespuestasPorConsulta lista_;
};

TEST_F(HistoriaScreenTest, TypingWithinThePauseSendsOneSearchAndAnOlderAnswerIsDropped) {
    // The first load answers last.
    responder("", {Respuesta{.body = pacientesLlamados({"Zoila Vera"}), .delay = 700ms}});
    responder("buscar=ana", {Respuesta{.body = pacientesLlamados({"Ana Mora"})}});
    // Does not wait for the first load, whose answer is held back 700 ms so that it arrives after
    // the search's.
    HistoriaScreen* h = pantalla(std::nullopt, std::nullopt, false);
    ListaDeHistorias* lista = h->lista();
    ASSERT_NE(lista, nullptr);
    ASSERT_TRUE(hasta([&] { return busquedas().size() == 1; }));

    for (const char letra : {'a', 'n', 'a'}) {
        // Each key restarts the pause. The last one is followed by 100 ms here and 249 ms below,
        // 349 in all, so the single millisecond added after the check completes the 350.
        QTest::keyClick(lista->buscar(), letra);
        e.reloj.advance(100ms);
    }
    e.reloj.advance(249ms);
    pausa(100);
    EXPECT_EQ(busquedas().size(), 1u) << "nothing before 350 ms after the last key";
    e.reloj.advance(1ms);
    ASSERT_TRUE(hasta([&] { return nombres(lista) == QStringList{u"Ana Mora"_qs}; }));
    // Past the first load's late answer.
    pausa(1000);
    // One second exceeds the 700 ms delay, so the older answer has arrived by now and would have
    // put "Zoila Vera" back if it were accepted.
    EXPECT_EQ(nombres(lista), QStringList{u"Ana Mora"_qs});
    EXPECT_FALSE(lista->cargando());
    EXPECT_EQ(busquedas(), (std::vector<std::string>{"", "buscar=ana"}));
    EXPECT_EQ(lista->pedidos(), 2);
}

TEST_F(HistoriaScreenTest, TheEmptyListTitlesTheSearchAndBlanksSearchLikeNothing) {
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    struct Caso {
        QString escrito;
        std::string consulta;
        QString titulo;
    };
    // Three spaces are trimmed to nothing and send the plain query, so the title speaks of having
    // no patients. "0102" does filter, so the title speaks of the search. No answers are scripted:
    // the test counts on an empty list for both queries.
    const Caso casos[] = {
        {u"   "_qs, "", u"Todavía no hay pacientes"_qs},
        {u"0102"_qs, "buscar=0102", u"Nadie con ese nombre o cédula"_qs},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.escrito.toStdString());
        buscarYa(lista, c.escrito);
        EXPECT_EQ(busquedas().back(), c.consulta);
        QWidget* vacio = visibleEn(lista, "historia-vacio");
        ASSERT_NE(vacio, nullptr);
        const QStringList vistos = textos(vacio);
        EXPECT_TRUE(vistos.contains(c.titulo)) << vistos.join(u'|').toStdString();
        EXPECT_TRUE(
            vistos.contains(u"Un paciente aparece aquí en cuanto tiene una cita con su "
                            u"cédula, o si lo agregas a mano."_qs));
        EXPECT_FALSE(lista->lista()->isVisible());
    }
}

TEST_F(HistoriaScreenTest, AddingStartsFromTheSearchedNameUnlessItHoldsADigit) {
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    // A search with digits is taken for a cédula, so the name handed to the new patient is empty.
    buscarYa(lista, u"0102"_qs);
    // From the empty view's own button, then from the header's.
    QWidget* vacio = visibleEn(lista, "historia-vacio");
    ASSERT_NE(vacio, nullptr);
    QPushButton* delVacio = nullptr;
    // Found by its text, to tell it apart from the header's button, which is looked up by its
    // object name.
    for (QPushButton* b : vacio->findChildren<QPushButton*>()) {
        if (b->text() == u"Agregar paciente") {
            delVacio = b;
        }
    }
    ASSERT_NE(delVacio, nullptr);
    const QString antes = router->ubicacion();
    delVacio->click();
    buscarYa(lista, u"  Ana María  "_qs);
    requerido<QPushButton>(lista, "historia-agregar")->click();
    ASSERT_TRUE(hasta([&] { return nombresDeAlta.size() == 2; }));
    // The digits gave an empty name, and "  Ana María  " lost its outer spaces but kept the inner
    // one.
    EXPECT_EQ(nombresDeAlta, (QStringList{QString(), u"Ana María"_qs}));
    EXPECT_EQ(router->ubicacion(), antes) << "cancelled: nowhere to go";

    // A created patient's file opens in place of the list.
    idDeAlta = u"hc 9"_qs;
    // The id holds a space to show that it is encoded in the address: "hc 9" becomes "hc+9".
    requerido<QPushButton>(lista, "historia-agregar")->click();
    EXPECT_TRUE(hasta([&] { return router->ubicacion() == u"/historia?paciente=hc+9"; }))
        << router->ubicacion().toStdString();
}

TEST_F(HistoriaScreenTest, TheIdentificationDialogStartsWithTheSearchedFirstName) {
    // Must come before the screen is built, as the services are put together at that point.
    conAlta = false;
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    const QString antes = router->ubicacion();
    // The dialog has a field for the first name alone, so "Ana María" fills in just "Ana"; a
    // cédula leaves it blank.
    for (const auto& [buscado, primerNombre] :
         {std::pair{u"0102"_qs, QString()}, std::pair{u"Ana María"_qs, u"Ana"_qs}}) {
        SCOPED_TRACE(buscado.toStdString());
        buscarYa(lista, buscado);
        requerido<QPushButton>(lista, "historia-agregar")->click();
        AppSheet* hoja = nullptr;
        ASSERT_TRUE(hasta([&] {
            hoja = en_pantalla::hojaEn(ventana.get(), "identificacion");
            return hoja && hoja->isVisible();
        }));
        auto* nombre = visibleEn<QLineEdit>(hoja, "id-primer-nombre");
        ASSERT_NE(nombre, nullptr);
        EXPECT_EQ(nombre->text(), primerNombre);
        requerido<QPushButton>(hoja, "id-cancelar")->click();
        ASSERT_TRUE(hasta([&] { return !hoja || !hoja->isVisible(); }));
        pausa(50);
    }
    EXPECT_EQ(router->ubicacion(), antes);
}

TEST_F(HistoriaScreenTest, TheTwoStepNudgeShowsOnlyWhileVerificationIsKnownOff) {
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        ListaDeHistorias::SegundoFactor estado;
    };
    // An unreadable state is not treated as off: a failing server must not make the nudge appear.
    const Caso casos[] = {
        {"unreadable", Respuesta{.status = 500, .body = R"({"message":"Falló."})"},
         ListaDeHistorias::SegundoFactor::desconocido},
        {"on", Respuesta{.body = segundoFactor(true)}, ListaDeHistorias::SegundoFactor::activado},
        {"off", Respuesta{.body = segundoFactor(false)}, ListaDeHistorias::SegundoFactor::apagado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", kSegundoFactor, c.respuesta);
        // Earlier rounds have already asked for this state, so the wait compares with the count so
        // far instead of with zero.
        const std::size_t antes = pedidas(kSegundoFactor);
        HistoriaScreen* h = pantalla();
        ListaDeHistorias* lista = h->lista();
        ASSERT_TRUE(hasta([&] { return pedidas(kSegundoFactor) > antes; }));
        // The server counts a request when it arrives; the pause gives the answer time to reach
        // the list. Waiting for a change of state would not do, since the unreadable case ends as
        // unknown.
        pausa(300);
        EXPECT_EQ(lista->segundoFactor(), c.estado);
        const bool conCaja = c.estado == ListaDeHistorias::SegundoFactor::apagado;
        EXPECT_EQ(visibleEn(lista, "historia-segundo-factor") != nullptr, conCaja);
        delete h;
    }
}

TEST_F(HistoriaScreenTest, ActivatingOpensTheSetUpAndChecksAgainOnceItIsLeft) {
    e.server.on("GET", kSegundoFactor, Respuesta{.body = segundoFactor(false)});
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    QPushButton* activar = nullptr;
    // The assignment inside the condition is intended: it keeps the button found, and the wait
    // ends once the pointer is not null.
    ASSERT_TRUE(
        hasta([&] { return (activar = visibleEn<QPushButton>(lista, "historia-activar")); }));
    activar->click();
    // The set-up page lies on top of the list, which stays alive below it; that is why `lista` can
    // still be used after going back.
    ASSERT_EQ(h->pila()->profundidad(), 1);
    EXPECT_NE(visibleEn(h, "historia-pagina-segundo-factor"), nullptr);

    // Switched on meanwhile: back on the list the nudge goes.
    e.server.on("GET", kSegundoFactor, Respuesta{.body = segundoFactor(true)});
    // The new answer is in place before leaving the page, because going back is what triggers the
    // second check.
    h->pila()->volver();
    EXPECT_TRUE(
        hasta([&] { return lista->segundoFactor() == ListaDeHistorias::SegundoFactor::activado; }));
    EXPECT_EQ(visibleEn(lista, "historia-segundo-factor"), nullptr);
}

TEST_F(HistoriaScreenTest, AListRefusedForWantOfTwoStepReplacesTheWholeScreen) {
    // The "segundoFactor" entry in the errors comes with the 403 here; the plain 500 of the next
    // test leaves the header in place and shows an ordinary error.
    responder("", {Respuesta{.status = 403,
                             .body = R"({"message":"Activa la verificación en dos pasos.",)"
                                     R"("errors":{"segundoFactor":"requerido"}})"}});
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    QWidget* falta = visibleEn(lista, "historia-falta-segundo-factor");
    ASSERT_NE(falta, nullptr);
    const QStringList vistos = textos(falta);
    EXPECT_TRUE(vistos.contains(u"Falta la verificación en dos pasos"_qs));
    EXPECT_TRUE(vistos.contains(u"Activa la verificación en dos pasos."_qs));
    EXPECT_EQ(visibleEn(lista, "historia-buscar"), nullptr) << "the header goes too";
    EXPECT_EQ(visibleEn(lista, "historia-exportar"), nullptr);
    // This button leaves for the settings address, unlike the nudge's button, which opens a page
    // inside the screen.
    requerido<QPushButton>(falta, "historia-ir-a-ajustes")->click();
    EXPECT_EQ(router->ubicacion(), u"/settings"_qs);
}

TEST_F(HistoriaScreenTest, AFailedListShowsItsMessageAndRetryClearsItAtOnce) {
    // The answers are used in turn: the load fails and the retry succeeds. The 300 ms delay leaves
    // a stretch in which the error is gone and the new list has not come.
    responder("", {Respuesta{.status = 500, .body = R"({"message":"Se cayó la base."})"},
                   Respuesta{.body = pacientesLlamados({"Rosa Chimbo"}), .delay = 300ms}});
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    QWidget* error = visibleEn(lista, "historia-error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(textos(error).contains(u"Se cayó la base."_qs));
    EXPECT_NE(visibleEn(lista, "historia-buscar"), nullptr) << "the header stays";
    QPushButton* reintentar = nullptr;
    // Keeps the last button found, so this relies on the error view holding just the retry button.
    for (QPushButton* b : error->findChildren<QPushButton*>()) {
        reintentar = b;
    }
    ASSERT_NE(reintentar, nullptr);
    reintentar->click();
    // Cleared before the answer comes.
    EXPECT_TRUE(hasta([&] { return visibleEn(lista, "historia-error") == nullptr; }, 200));
    // The wait above is limited to 200 ms, less than the answer's 300, so the error went away
    // because of the click and not because of the new list.
    EXPECT_TRUE(lista->cargando());
    ASSERT_TRUE(hasta([&] { return !lista->cargando(); }));
    EXPECT_EQ(nombres(lista), QStringList{u"Rosa Chimbo"_qs});
    EXPECT_TRUE(lista->lista()->isVisible());
}

TEST_F(HistoriaScreenTest, RowsCarryTheirTextsAndOpenTheirFile) {
    const ZonaDelEquipo zona("America/Guayaquil");
    // The first row has every optional field and a name with markup, which must come through as
    // plain text. The second has an empty name and lacks age, allergies and last visit, so those
    // parts must be left out instead of shown as blanks.
    responder("", {Respuesta{.body = R"({"data":[
        {"id":"hc-1","nombre":"rosa <b>Chimbo</b>","cedula":"0204567890","edad":1,
         "tieneAlergias":true,"ultimaConsulta":"2026-03-07T15:00:00Z"},
        {"id":"hc 2","nombre":"","cedula":"1710034065"}]})"}});
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    const QAbstractItemModel* m = lista->lista()->model();
    ASSERT_EQ(m->rowCount(), 2);
    const QModelIndex primera = m->index(0, 0);
    EXPECT_EQ(primera.data().toString(), u"rosa <b>Chimbo</b>"_qs);
    // The initial is put in upper case although the name is written "rosa"; with no name the
    // avatar falls back to "?".
    EXPECT_EQ(primera.data(RowDelegate::AvatarRole).toString(), u"R"_qs);
    EXPECT_EQ(primera.data(RowDelegate::SubtitleRole).toString(),
              u"CI 0204567890 · 1 año · última consulta 7 mar 2026"_qs);
    EXPECT_EQ(primera.data(RowDelegate::TrailingIconRole).userType(), QMetaType::QIcon);
    EXPECT_EQ(primera.data(RowDelegate::TrailingIconToolTipRole).toString(), u"Tiene alergias"_qs);
    const QModelIndex segunda = m->index(1, 0);
    EXPECT_EQ(segunda.data(RowDelegate::AvatarRole).toString(), u"?"_qs);
    EXPECT_EQ(segunda.data(RowDelegate::SubtitleRole).toString(), u"CI 1710034065"_qs);
    EXPECT_FALSE(segunda.data(RowDelegate::TrailingIconRole).isValid());

    // `visualRect` gives viewport coordinates, so the click goes to the viewport and not to the
    // list widget itself.
    const QRect fila = lista->lista()->visualRect(segunda);
    QTest::mouseClick(lista->lista()->viewport(), Qt::LeftButton, {}, fila.center());
    EXPECT_EQ(router->ubicacion(), u"/historia?paciente=hc+2"_qs);
}

TEST(TextosDeHistoria, RowSubtitleAgeAndLastVisit) {
    const ZonaDelEquipo zona("America/Guayaquil");
    struct Caso {
        std::optional<qint64> edad;
        std::optional<QDateTime> ultima;
        QString esperado;
    };
    // Guayaquil is five hours behind UTC, so 02:00 on the 8th is 21:00 on the 7th there.
    // Formatting the UTC date would show the wrong day.
    const QDateTime marzo = QDateTime(QDate(2026, 3, 8), QTime(2, 0), Qt::UTC);
    // One year takes the singular, zero and eighteen the plural. Zero must still be shown: an age
    // of 0 is a known age, unlike an absent one.
    const Caso casos[] = {
        {1, std::nullopt, u"CI 0102 · 1 año"_qs},
        {0, std::nullopt, u"CI 0102 · 0 años"_qs},
        {18, std::nullopt, u"CI 0102 · 18 años"_qs},
        // Local date in Ecuador: still the 7th.
        {std::nullopt, marzo, u"CI 0102 · última consulta 7 mar 2026"_qs},
        {std::nullopt, std::nullopt, u"CI 0102"_qs},
    };
    for (const Caso& c : casos) {
        HcPacienteResumen p{.id = u"x"_qs, .nombre = u"Ana"_qs, .cedula = u"0102"_qs};
        p.edad = c.edad;
        p.ultimaConsulta = c.ultima;
        EXPECT_EQ(subtituloDeHistoria(p), c.esperado);
    }
}

TEST(TextosDeHistoria, InitialNameToAddAndExportName) {
    // The accented "é" must become "É", which an ASCII-only conversion would miss, and "<b>" must
    // give "<" because names are not read as markup.
    const std::pair<QString, QString> iniciales[] = {
        {u"ana"_qs, u"A"_qs}, {u"élida"_qs, u"É"_qs}, {QString(), u"?"_qs}, {u"<b>"_qs, u"<"_qs}};
    for (const auto& [nombre, inicial] : iniciales) {
        EXPECT_EQ(inicialDelNombre(nombre), inicial) << nombre.toStdString();
    }
    // A single digit anywhere discards the whole text: "Ana 2" gives an empty name, not "Ana".
    const std::pair<QString, QString> aAgregar[] = {{u"  Ana María "_qs, u"Ana María"_qs},
                                                    {u"0102"_qs, QString()},
                                                    {u"Ana 2"_qs, QString()},
                                                    {u"   "_qs, QString()}};
    for (const auto& [buscado, nombre] : aAgregar) {
        EXPECT_EQ(nombreParaAgregar(buscado), nombre) << buscado.toStdString();
    }
    // The month and day are padded to two digits, so March the 7th becomes "03-07" and the names
    // sort by date.
    EXPECT_EQ(nombreDeLaExportacion(QDate(2026, 3, 7)), u"historias-2026-03-07.zip"_qs);
    EXPECT_EQ(nombreDeLaExportacion(QDate(2026, 12, 25)), u"historias-2026-12-25.zip"_qs);
}

TEST_F(HistoriaScreenTest, TheAddressChoosesTheListOrAFileMadeForItsPair) {
    struct Caso {
        std::optional<QString> paciente;
        std::optional<QString> consulta;
        bool ficha;
    };
    e.server.on(
        "GET", "/api/admin/historia/pacientes/hc-3",
        Respuesta{.body = R"({"data":{"paciente":{"id":"hc-3","nombre":"Sofía Pazmiño"}}})"});
    // An empty patient id counts as none: the second case opens the list even though a
    // consultation is given.
    const Caso casos[] = {
        {std::nullopt, std::nullopt, false},
        {QString(), u"c-1"_qs, false},
        {u"hc-3"_qs, std::nullopt, true},
        {u"hc-3"_qs, u"c-1"_qs, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.paciente.value_or(u"-"_qs).toStdString());
        // Does not wait for a load, because what is checked first, list or file, is decided when
        // the screen is built.
        HistoriaScreen* h = pantalla(c.paciente, c.consulta, false);
        EXPECT_EQ(h->ficha() != nullptr, c.ficha);
        EXPECT_EQ(h->lista() != nullptr, !c.ficha);
        if (c.ficha) {
            EXPECT_EQ(h->ficha()->pacienteId(), u"hc-3"_qs);
            EXPECT_EQ(h->ficha()->consultaId(), c.consulta);
            // The file exists at once, but the name arrives with the server's answer, so it has to
            // be waited for.
            EXPECT_TRUE(hasta([&] {
                auto* nombre = findByName<QLabel>(h, u"ficha-nombre"_qs);
                return nombre && nombre->text() == u"Sofía Pazmiño";
            }));
            requerido<QPushButton>(h, "ficha-volver")->click();
            EXPECT_EQ(router->ubicacion(), u"/historia"_qs);
        }
        delete h;
    }
}

TEST_F(HistoriaScreenTest, ExportingAsksThenSavesTheZipUnderTodaysName) {
    const ZonaDelEquipo zona("America/Guayaquil");
    // 03:00 UTC on the 8th is 22:00 on the 7th in Guayaquil, so the suggested name must carry the
    // 7th, the local date.
    e.reloj.setNow(QDateTime(QDate(2026, 3, 8), QTime(3, 0), Qt::UTC));
    e.server.on("GET", kExportar,
                Respuesta{.body = "PK\x03\x04zip", .contentType = "application/zip"});
    QTemporaryDir carpeta;
    // The path the test's selector hands back in place of a file dialog; the folder is removed
    // when `carpeta` goes out of scope.
    selector.destino = carpeta.filePath(u"salida.zip"_qs);
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    auto* exportar = visibleEn<QPushButton>(lista, "historia-exportar");
    ASSERT_NE(exportar, nullptr);
    EXPECT_EQ(exportar->text(), u"Exportar todo"_qs);

    // Dismissed: nothing is asked of the server.
    exportar->click();
    AppSheet* pregunta = nullptr;
    ASSERT_TRUE(hasta([&] {
        return (pregunta = en_pantalla::hojaEn(ventana.get(), "historia-confirmar-exportacion"));
    }));
    requerido<QPushButton>(pregunta, "historia-confirmar-exportacion-no")->click();
    // Leaves time for a request to reach the server, so that the count of zero means something.
    pausa(100);
    EXPECT_EQ(pedidas(kExportar), 0u);
    EXPECT_FALSE(lista->exportando());

    exportar->click();
    ASSERT_TRUE(hasta([&] {
        pregunta = en_pantalla::hojaEn(ventana.get(), "historia-confirmar-exportacion");
        // Visibility is checked too, because the sheet dismissed before has the same name and
        // might still be found.
        return pregunta && pregunta->isVisible();
    }));
    requerido<QPushButton>(pregunta, "historia-confirmar-exportacion-si")->click();
    // The message is awaited first: it announces that the file is written, so reading it back
    // below does not race with the save.
    ASSERT_TRUE(
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == u"Exportación guardada."; }));
    ASSERT_EQ(selector.guardados.size(), 1u);
    EXPECT_EQ(selector.guardados[0].suggestedName, u"historias-2026-03-07.zip"_qs);
    EXPECT_EQ(selector.guardados[0].title, u"Guardar la exportación"_qs);
    QFile escrito(*selector.destino);
    ASSERT_TRUE(escrito.open(QIODevice::ReadOnly));
    EXPECT_EQ(escrito.readAll(), QByteArray("PK\x03\x04zip"));
    EXPECT_FALSE(lista->exportando());
    EXPECT_TRUE(exportar->isEnabled());
}

TEST_F(HistoriaScreenTest, AFailedExportSaysWhyAndFreesTheButton) {
    // One case for each place where an export can stop: the server's refusal, the writing of the
    // file, and the missing two-step verification.
    struct Caso {
        const char* nombre;
        Respuesta respuesta;
        QString destino;
        QString aviso;  // the error bar, or nothing when the two-step question comes instead
    };
    const Caso casos[] = {
        {"refused", Respuesta{.status = 500, .body = R"({"message":"No se pudo armar el ZIP."})"},
         QString(), u"No se pudo armar el ZIP."_qs},
        {"unwritable", Respuesta{.body = "PK", .contentType = "application/zip"},
         u"/no/existe/salida.zip"_qs, u"No se pudo guardar la exportación."_qs},
        {"two-step",
         Respuesta{
             .status = 403,
             .body = R"({"message":"Activa la verificación.","errors":{"segundoFactor":"x"}})"},
         QString(), QString()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        e.server.on("GET", kExportar, c.respuesta);
        selector.destino = c.destino;
        HistoriaScreen* h = pantalla();
        ListaDeHistorias* lista = h->lista();
        requerido<QPushButton>(lista, "historia-exportar")->click();
        AppSheet* pregunta = nullptr;
        ASSERT_TRUE(hasta([&] {
            pregunta = en_pantalla::hojaEn(ventana.get(), "historia-confirmar-exportacion");
            return pregunta && pregunta->isVisible();
        }));
        requerido<QPushButton>(pregunta, "historia-confirmar-exportacion-si")->click();
        // An empty `aviso` marks the two-step case, which asks a question in a sheet instead of
        // showing the error bar.
        if (!c.aviso.isEmpty()) {
            EXPECT_TRUE(hasta([&] { return en_pantalla::snackDe(ventana.get()) == c.aviso; }))
                << en_pantalla::snackDe(ventana.get()).toStdString();
            EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
        } else {
            AppSheet* activar = nullptr;
            ASSERT_TRUE(hasta([&] {
                activar = en_pantalla::hojaEn(ventana.get(), "historia-exportar-segundo-factor");
                return activar && activar->isVisible();
            }));
            EXPECT_TRUE(textos(activar).contains(u"Activa la verificación."_qs));
            // Accepting opens the same kind of page over the list as the nudge does, seen here as
            // a depth of 1.
            requerido<QPushButton>(activar, "historia-exportar-segundo-factor-si")->click();
            EXPECT_TRUE(hasta([&] { return h->pila()->profundidad() == 1; }));
        }
        // Checked after each kind of failure: a flag left set or a disabled button would keep the
        // user from trying again.
        EXPECT_FALSE(lista->exportando());
        EXPECT_TRUE(requerido<QPushButton>(lista, "historia-exportar")->isEnabled());
        delete h;
        pausa(50);
    }
}

TEST_F(HistoriaScreenTest, OnlyOwnersAndAdministratorsSeeTheExport) {
    for (const char* rol : {"owner", "admin", "agent", "medico"}) {
        SCOPED_TRACE(rol);
        // SetUp has already signed in an owner; this signs in the role under test before its
        // screen is built.
        entrarConHistorias(rol);
        HistoriaScreen* h = pantalla();
        const bool puede = std::string(rol) == "owner" || std::string(rol) == "admin";
        // The screen has finished loading by now, so a missing button is due to the role and not
        // to a load still under way.
        EXPECT_EQ(visibleEn(h, "historia-exportar") != nullptr, puede);
        delete h;
    }
}

#ifdef SERVIDOR_DEMO
using HistoriaEnLaDemo = ConLaDemo<HistoriaScreenTest>;

TEST_F(HistoriaEnLaDemo, Screenshots) {
    const ZonaDelEquipo zona("America/Guayaquil");
    router = std::make_unique<AppRouter>(auth);
    HistoriaScreen* h = pantalla();
    ListaDeHistorias* lista = h->lista();
    // Depends on the demo data holding exactly twelve patients; a change there has to be matched
    // here.
    ASSERT_EQ(lista->lista()->model()->rowCount(), 12);
    // One width on either side of the 600 limit checked below: at 1280 the "add" button keeps its
    // text, at 420 it has none but must still be present.
    for (const auto& [ancho, nombre] :
         {std::pair{1280, "historia-lista.png"}, std::pair{420, "historia-lista-angosta.png"}}) {
        SCOPED_TRACE(ancho);
        ventana->resize(ancho, 900);
        // Lets the new layout settle before the button is checked and the window captured.
        pausa(200);
        const bool conTexto = ancho >= 600;
        EXPECT_EQ(requerido<QPushButton>(lista, "historia-agregar")->text().isEmpty(), !conTexto);
        en_pantalla::capturar(ventana.get(), nombre);
    }
}
#endif

}  // namespace
