// The attendance history against the loopback server and the encrypted offline copy: its rows,
// totals, filter chips, search, pager, pull to refresh and marking, online and offline; and
// shots over the demo data.
#include "presentation/screens/citas/historial_tab.h"

#include "core/theme/app_theme.h"
#include "data/datasources/agenda_remote_datasource.h"
#include "presentation/providers/historial_provider.h"
#include "presentation/widgets/app_card.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"
#include "presentation/widgets/tirar_para_refrescar.h"

#include "datos_de_muestra.h"
#include "en_pantalla.h"
#include "entorno.h"
#include "vistazo.h"
#include "widgets.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace {

using namespace std::chrono_literals;

// Both the answering handler and consultas() compare this with the path alone; the query string
// arrives apart, in Peticion::query.
constexpr const char* kRutaDelHistorial = "/api/admin/agenda/historial";

// One visit for each state, each with different gaps: v1 has every detail and a slash in its
// pacienteId, v2 has empty cedula and contacto, v3 has only the minimum and v4 has a patient but
// is cancelled. The totals (5, 2, 1, 3) deliberately differ from the one row per state, so numbers
// counted from the rows would fail.
const char* const kPaginaDeCuatro =
    R"({"data":[)"
    R"({"id":"v1","paciente":"Ana Vera","pacienteId":"pac/1","cedula":"1710034065",)"
    R"("contacto":"0991234567","dia":"2025-03-04","hora":"09:30","estado":"reservada",)"
    R"("profesional":"Dra. Vera","especialidad":"Pediatría"},)"
    R"({"id":"v2","paciente":"Luis Mora","cedula":"","contacto":"","dia":"2025-03-04",)"
    R"("hora":"10:00","estado":"cumplida","marcadaPor":"Marta"},)"
    R"({"id":"v3","paciente":"Eva","dia":"2025-03-03","hora":"16:20","estado":"no_vino"},)"
    R"({"id":"v4","paciente":"Rosa","pacienteId":"pac-4","dia":"2025-03-03","hora":"08:00",)"
    R"("estado":"cancelada"}],)"
    R"("meta":{"hayMas":false,"totales":{"cumplidas":5,"no_vinieron":2,"canceladas":1,)"
    R"("sin_marcar":3}}})";

const char* const kSinVisitas = R"({"data":[],"meta":{"totales":{}}})";

// A page with a single visit, whose row can then be found as "visita-" plus the id: "p1" gives
// "visita-p1". The id goes into the JSON unescaped, so it must not contain quotes or backslashes.
std::string paginaDelHistorialCon(const std::string& id, bool hayMas) {
    return R"({"data":[{"id":")" + id + R"(","paciente":"P","estado":"reservada"}],)" +
           R"("meta":{"hayMas":)" + (hayMas ? "true" : "false") + R"(,"totales":{"cumplidas":1}}})";
}

// Every tab a test opens shares the one provider here, so tests read its state directly, and a
// second tab finds what the first one loaded. Reads of the history are answered by exact query,
// with a common page for the rest, and the answers can change in mid test because they are looked
// up on each request.
class HistorialTabTest : public ConUsuario {
protected:
    // The constructor runs before SetUp(), so the theme is in place before the window or any tab
    // is built.
    HistorialTabTest() { AppTheme::light().apply(*qApp); }

    // The base goes first, since the route is added to the server it prepares. The route stands
    // before any tab exists, because a tab asks for its first page by itself.
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kRutaDelHistorial, [this](const Peticion& p) {
            // The same lock guards responder() and responderSiempre(), so a request served on
            // another thread cannot read the map while a test is changing it.
            const std::lock_guard lock(mutex_);
            // The whole raw query is the key, so the order of its parameters counts: an answer
            // stored for "pagina=1&estado=todas" would not be found for "estado=todas&pagina=1",
            // and the default page would be sent.
            const auto it = respuestas_.find(p.query);
            return it == respuestas_.end() ? Respuesta{.body = porDefecto_} : it->second;
        });
        ventana = ventanaConColumna();
    }

    void TearDown() override {
        // The tabs are children of the window and go with it here, while the provider they use and
        // the base's environment still exist.
        ventana.reset();
        ConUsuario::TearDown();
    }

    // What the server answers to that query (the raw query of the request).
    void responder(const std::string& consulta, Respuesta respuesta) {
        const std::lock_guard lock(mutex_);
        respuestas_[consulta] = std::move(respuesta);
    }
    // Forgets the answers given through responder(), so a test that needs both must call this one
    // first and set its exceptions afterwards.
    void responderSiempre(std::string cuerpo) {
        const std::lock_guard lock(mutex_);
        respuestas_.clear();
        porDefecto_ = std::move(cuerpo);
    }

    // The layout makes the tab a child of the window, which then owns it; the pointer returned is
    // good until the window goes or the test deletes the tab. With an empty verFicha the rows
    // offer no patient card.
    HistorialTab* pestana(std::function<void(QString)> verFicha = {}) {
        auto* tab = new HistorialTab(historial, std::move(verFicha));
        ventana->layout()->addWidget(tab);
        tab->show();
        return tab;
    }

    // The tab with its first page on screen.
    HistorialTab* cargada(std::function<void(QString)> verFicha = {}) {
        HistorialTab* tab = pestana(std::move(verFicha));
        // Both conditions are needed: the provider can be ready a turn before the tab has drawn
        // the rows. On a timeout the test is marked as failed but the tab is still returned.
        EXPECT_TRUE(waitFor([&] {
            return historial.estadoDeCarga() == LoadState::ready &&
                   visible(tab, "historial-visitas");
        }));
        return tab;
    }

    // A row taken out of view stays until the next turn: the one that shows.
    static QWidget* visible(QWidget* raiz, const char* clave) { return visibleEn(raiz, clave); }

    // Gives nullptr both when nothing with that name is in view and when the widget is of another
    // class. EXPECT is used because ASSERT only compiles in functions that return void.
    template <class T>
    static T* aLaVista(QWidget* raiz, const char* clave) {
        T* w = qobject_cast<T*>(visible(raiz, clave));
        EXPECT_NE(w, nullptr) << clave;
        return w;
    }

    // Searches inside the row, because the buttons have the same names in each row. A null result
    // means that the row is out of view or that it has no such button.
    static QPushButton* boton(QWidget* raiz, const char* fila, const char* clave) {
        QWidget* f = visible(raiz, fila);
        return f ? findByName<QPushButton>(f, QString::fromLatin1(clave)) : nullptr;
    }

    // Reads the state from the accessible name of the pill, so it also checks what a screen reader
    // is told. A row out of view gives an empty string.
    static QString pildora(QWidget* raiz, const char* fila) {
        QWidget* f = visible(raiz, fila);
        QWidget* p = f ? findByName(f, QStringLiteral("visita-estado")) : nullptr;
        return p ? p->accessibleName() : QString();
    }

    // The number of the summary chip `clave`; -1 when it is not shown.
    static int total(QWidget* raiz, const char* clave) {
        QWidget* dato = visible(raiz, clave);
        return dato ? requerido<QLabel>(dato, "dato-numero")->text().toInt() : -1;
    }

    // The empty string while the view is not shown lets a waitFor() poll this until the expected
    // title appears.
    static QString tituloVacio(QWidget* raiz) {
        QWidget* vacio = visible(raiz, "historial-vacio");
        return vacio ? requerido<QLabel>(vacio, "empty-state-titulo")->text() : QString();
    }

    // Kept in the order in which the server recorded them, without the PATCH requests or other
    // routes. Tests use the size as a count of reads and back() as the latest one.
    std::vector<std::string> consultas() const {
        std::vector<std::string> v;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "GET" && p.path == kRutaDelHistorial) {
                v.push_back(p.query);
            }
        }
        return v;
    }

    // Looks from the window and not from a tab, so it also finds a message placed outside the tab.
    QString snack() const { return en_pantalla::snackDe(ventana.get()); }

    // The order of these three matters: the provider is built on the source, and members are
    // destroyed in reverse, so the window goes first and the source last.
    AgendaRemoteDataSource fuente{e.api, e.reloj};
    HistorialProvider historial{fuente};
    std::unique_ptr<QWidget> ventana;

private:
    std::mutex mutex_;
    std::map<std::string, Respuesta> respuestas_;
    std::string porDefecto_ = kPaginaDeCuatro;
};

// Needs no server or user, as both functions under test work from their arguments alone; hence a
// plain TEST without the fixture.
TEST(HistorialTabPiezas, StatesAndTotalsAreShownAsTheTablesSay) {
    const AppTheme& tema = AppTheme::light();
    // The last row covers a visit with no state, which must look just like a reserved one.
    const std::tuple<const char*, const char*, QColor> estados[] = {
        {"cumplida", "Vino", QColor(0x16A34A)},
        {"no_vino", "No vino", tema.error},
        {"cancelada", "Cancelada", tema.onSurfaceVariant},
        {"reservada", "Sin apuntar", QColor(0xF59E0B)},
        {"", "Sin apuntar", QColor(0xF59E0B)},
    };
    for (const auto& [estado, etiqueta, color] : estados) {
        const AspectoDeAsistencia aspecto = aspectoDeAsistencia(QString::fromLatin1(estado), tema);
        EXPECT_EQ(aspecto.etiqueta, QString::fromLatin1(etiqueta)) << estado;
        // rgb() leaves transparency out, so only the red, green and blue parts have to match.
        EXPECT_EQ(aspecto.color.rgb(), color.rgb()) << estado;
    }

    struct Caso {
        const char* nombre;
        // No value and four zeros are different inputs with the same result: no summary.
        std::optional<ResumenDelHistorial> resumen;
        // The chips shown, in order, with their numbers; none: no summary at all.
        std::vector<std::pair<QString, int>> datos;
    };
    // Only the "sin marcar" chip disappears at 0. With 7, 0, 2 and 0 three chips remain, and the
    // one for "no vinieron" shows its 0; with just 3 left to mark, all four are there and the
    // first three read 0.
    const Caso casos[] = {
        {"no totals", std::nullopt, {}},
        {"all four at 0", ResumenDelHistorial{}, {}},
        {"nothing left to mark",
         ResumenDelHistorial{.cumplidas = 7, .noVinieron = 0, .canceladas = 2, .sinMarcar = 0},
         {{QStringLiteral("resumen-cumplidas"), 7},
          {QStringLiteral("resumen-no-vinieron"), 0},
          {QStringLiteral("resumen-canceladas"), 2}}},
        {"some left to mark",
         ResumenDelHistorial{.sinMarcar = 3},
         {{QStringLiteral("resumen-cumplidas"), 0},
          {QStringLiteral("resumen-no-vinieron"), 0},
          {QStringLiteral("resumen-canceladas"), 0},
          {QStringLiteral("resumen-sin-marcar"), 3}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The summary is created without a parent, so the test has to own it.
        std::unique_ptr<QWidget> resumen(resumenDelHistorial(c.resumen));
        if (c.datos.empty()) {
            // Nothing to show means no widget at all, not an empty one that would still take up
            // room in a layout.
            EXPECT_EQ(resumen, nullptr);
            continue;
        }
        ASSERT_NE(resumen, nullptr);
        std::vector<std::pair<QString, int>> vistos;
        // Direct children only, so that the chips are collected and not the labels inside them.
        // The vectors are compared whole, which checks the order as well as the numbers.
        for (QWidget* dato : resumen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            vistos.emplace_back(dato->objectName(),
                                requerido<QLabel>(dato, "dato-numero")->text().toInt());
        }
        EXPECT_EQ(vistos, c.datos);
    }
}

TEST_F(HistorialTabTest, TheFirstFrameLoadsAllVisitsAndEachRowFollowsItsVisit) {
    std::vector<QString> fichas;
    HistorialTab* tab = cargada([&](const QString& id) { fichas.push_back(id); });
    // Nobody asked for a load here: showing the tab is enough, and it must send exactly one read.
    EXPECT_EQ(consultas(), std::vector<std::string>{"estado=todas&pagina=1"});
    QStringList orden;
    // findChildren() follows the order of the children, so this checks that the rows keep the
    // order of the server's answer.
    for (const AppCard* fila :
         aLaVista<QWidget>(tab, "historial-visitas")->findChildren<AppCard*>()) {
        orden << fila->objectName();
    }
    EXPECT_EQ(orden, (QStringList{QStringLiteral("visita-v1"), QStringLiteral("visita-v2"),
                                  QStringLiteral("visita-v3"), QStringLiteral("visita-v4")}));

    struct Fila {
        const char* clave;
        const char* estado;
        // The detail lines shown, with their texts.
        std::map<QString, QString> lineas;
        // True where the visit has a pacienteId: v1 and v4, even though v4 is cancelled.
        bool ficha;
        // The "variante" of each button; none when there are no buttons.
        std::optional<std::pair<const char*, const char*>> botones;
    };
    // What kPaginaDeCuatro must turn into. A field that is empty or absent leaves no line, so v2
    // has neither cedula nor contact. The button of the state already set stands out, as "filled"
    // for having come and "peligro" for not having come; v1, still unmarked, has both outlined,
    // and a cancelled visit has no buttons.
    const Fila filas[] = {
        {"visita-v1",
         "Sin apuntar",
         {{QStringLiteral("visita-cuando"), QStringLiteral("4 de marzo de 2025 · 09:30")},
          {QStringLiteral("visita-profesional"), QStringLiteral("Dra. Vera")},
          {QStringLiteral("visita-especialidad"), QStringLiteral("Pediatría")},
          {QStringLiteral("visita-cedula"), QStringLiteral("CI 1710034065")},
          {QStringLiteral("visita-contacto"), QStringLiteral("0991234567")}},
         true,
         std::pair{"outlined", "outlined"}},
        {"visita-v2",
         "Vino",
         {{QStringLiteral("visita-cuando"), QStringLiteral("4 de marzo de 2025 · 10:00")},
          {QStringLiteral("visita-marcada-por"), QStringLiteral("Lo apuntó Marta")}},
         false,
         std::pair{"filled", "outlined"}},
        {"visita-v3",
         "No vino",
         {{QStringLiteral("visita-cuando"), QStringLiteral("3 de marzo de 2025 · 16:20")}},
         false,
         std::pair{"outlined", "peligro"}},
        {"visita-v4",
         "Cancelada",
         {{QStringLiteral("visita-cuando"), QStringLiteral("3 de marzo de 2025 · 08:00")}},
         true,
         std::nullopt},
    };
    for (const Fila& f : filas) {
        SCOPED_TRACE(f.clave);
        QWidget* fila = visible(tab, f.clave);
        ASSERT_NE(fila, nullptr);
        EXPECT_EQ(pildora(tab, f.clave), QString::fromUtf8(f.estado));
        // Gathers each widget of the row that holds a "linea-texto" label, so the comparison fails
        // for an unexpected line as well as for a missing one.
        std::map<QString, QString> lineas;
        for (QWidget* w : fila->findChildren<QWidget*>()) {
            if (w->objectName().startsWith(u"visita-") &&
                w->findChild<QLabel*>(QStringLiteral("linea-texto"))) {
                lineas[w->objectName()] =
                    w->findChild<QLabel*>(QStringLiteral("linea-texto"))->text();
            }
        }
        EXPECT_EQ(lineas, f.lineas);
        EXPECT_EQ(findByName(fila, QStringLiteral("visita-ficha")) != nullptr, f.ficha);
        QPushButton* vino = boton(tab, f.clave, "visita-vino");
        QPushButton* noVino = boton(tab, f.clave, "visita-no-vino");
        if (!f.botones) {
            EXPECT_EQ(vino, nullptr);
            EXPECT_EQ(noVino, nullptr);
            continue;
        }
        ASSERT_NE(vino, nullptr);
        ASSERT_NE(noVino, nullptr);
        EXPECT_EQ(vino->property("variante").toString(), QString::fromLatin1(f.botones->first));
        EXPECT_EQ(noVino->property("variante").toString(), QString::fromLatin1(f.botones->second));
        EXPECT_TRUE(vino->isEnabled());
        EXPECT_TRUE(noVino->isEnabled());
    }
    // These come from the "totales" of the answer: the page itself has just one attended visit and
    // one unmarked.
    EXPECT_EQ(total(tab, "resumen-cumplidas"), 5);
    EXPECT_EQ(total(tab, "resumen-sin-marcar"), 3);
    EXPECT_EQ(visible(tab, "historial-paginas"), nullptr) << "página 1 sin más";

    boton(tab, "visita-v1", "visita-ficha")->click();
    // The id reaches the callback as the server sent it, with its slash not encoded.
    EXPECT_EQ(fichas, std::vector<QString>{QStringLiteral("pac/1")});
    // The state already set does nothing.
    boton(tab, "visita-v2", "visita-vino")->click();
    boton(tab, "visita-v3", "visita-no-vino")->click();
    // Gives a request started by the clicks a chance to go out before the server's are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PATCH", "/api/admin/agenda/citas/v2/asistencia"),
              0u);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PATCH", "/api/admin/agenda/citas/v3/asistencia"),
              0u);
    // Covers what the counts could miss: a mark already started whose request has not yet reached
    // the server.
    EXPECT_FALSE(historial.marcando());

    // Without a way to open a card no row offers it; coming back shows the page left there.
    delete tab;
    // The provider outlived the deleted tab and still holds its page, so the row is expected at
    // once, without a wait.
    HistorialTab* otra = pestana();
    ASSERT_NE(visible(otra, "visita-v1"), nullptr);
    EXPECT_EQ(findByName(otra, QStringLiteral("visita-ficha")), nullptr);
    // A second load would start in this turn, if there were one, and show up in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(consultas().size(), 1u) << "un holder ya cargado no se lee otra vez";
}

TEST_F(HistorialTabTest,
       TwoFiltersBeforeTheFirstAnswerShowOnlyTheSecondAndTheChosenOneSendsNothing) {
    HistorialTab* tab = cargada();
    requerido<QPushButton>(tab, "historial-filtro-todas")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(consultas().size(), 1u) << "el chip ya elegido no manda nada";

    // The first filter is answered 400 ms late and the second at once, so the answers arrive in
    // the opposite order to the clicks. The late one must not replace the rows of the filter now
    // chosen.
    responder("estado=cumplida&pagina=1",
              Respuesta{.body = paginaDelHistorialCon("de-vinieron", false), .delay = 400ms});
    responder("estado=no_vino&pagina=1",
              Respuesta{.body = paginaDelHistorialCon("de-no-vinieron", false)});
    requerido<QPushButton>(tab, "historial-filtro-cumplida")->click();
    requerido<QPushButton>(tab, "historial-filtro-no_vino")->click();
    ASSERT_TRUE(waitFor([&] { return visible(tab, "visita-de-no-vinieron") != nullptr; }));
    // Long enough for the first answer to arrive too.
    bombearHasta([] { return false; }, 600);
    EXPECT_NE(visible(tab, "visita-de-no-vinieron"), nullptr);
    // findByName() and not visible(): the late row must not be in the tab even hidden.
    EXPECT_EQ(findByName(tab, QStringLiteral("visita-de-vinieron")), nullptr);
    EXPECT_EQ(tab->findChild<ChoiceChips*>()->seleccion(), QStringLiteral("no_vino"));
    // The two reads go out together and may reach the server in either order.
    std::vector<std::string> hechas = consultas();
    std::sort(hechas.begin(), hechas.end());
    EXPECT_EQ(hechas,
              (std::vector<std::string>{"estado=cumplida&pagina=1", "estado=no_vino&pagina=1",
                                        "estado=todas&pagina=1"}));
}

TEST_F(HistorialTabTest, TheSearchGoesOnEnterOnceAndBlanksFindNobody) {
    HistorialTab* tab = cargada();
    auto* campo = requerido<QLineEdit>(tab, "historial-buscar");
    auto* limpiar = requerido<QAction>(campo, "historial-limpiar");
    EXPECT_FALSE(limpiar->isVisible());
    QTest::keyClicks(campo, QStringLiteral("A"));
    EXPECT_TRUE(limpiar->isVisible()) << "desde la primera letra";
    QTest::keyClicks(campo, QStringLiteral("na"));
    QCoreApplication::processEvents();
    EXPECT_EQ(consultas().size(), 1u) << "escribir no busca";

    // Enter is pressed twice on the same text, with the first search finished in between. The
    // second must send nothing, which leaves two reads in all.
    QTest::keyClick(campo, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return historial.estadoDeCarga() == LoadState::ready; }));
    QTest::keyClick(campo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(consultas(), (std::vector<std::string>{"estado=todas&pagina=1",
                                                     "buscar=Ana&estado=todas&pagina=1"}));

    // Clearing acts at once, without Enter: it empties the field, drops the search from the
    // provider and reads the full list again, the third read.
    limpiar->trigger();
    EXPECT_EQ(campo->text(), QString());
    EXPECT_FALSE(limpiar->isVisible());
    EXPECT_EQ(historial.busqueda(), QString());
    ASSERT_TRUE(waitFor([&] { return consultas().size() == 3; }));
    EXPECT_EQ(consultas().back(), "estado=todas&pagina=1");

    // Blanks send no search, yet an empty answer reads as nobody found.
    ASSERT_TRUE(waitFor([&] { return visible(tab, "historial-visitas") != nullptr; }));
    // Changed only once the rows are back, so that the reload after clearing still gets its
    // visits.
    responderSiempre(kSinVisitas);
    QTest::keyClicks(campo, QStringLiteral("   "));
    QTest::keyClick(campo, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return visible(tab, "historial-vacio") != nullptr; }));
    EXPECT_EQ(consultas().back(), "estado=todas&pagina=1");
    // The title follows what was typed, not what was sent: the filter is still "todas", whose own
    // title is the one expected further down.
    EXPECT_EQ(tituloVacio(tab), QStringLiteral("Nadie con ese nombre"));

    // Without a search each filter has its own empty view.
    limpiar->trigger();
    EXPECT_TRUE(
        waitFor([&] { return tituloVacio(tab) == QStringLiteral("Todavía no hay visitas"); }));
    requerido<QPushButton>(tab, "historial-filtro-sin_marcar")->click();
    EXPECT_TRUE(
        waitFor([&] { return tituloVacio(tab) == QStringLiteral("No falta nadie por apuntar"); }));
}

TEST_F(HistorialTabTest, ThePagerGoesBothWaysAndPageTwoWithoutMoreOffersOnlyTheEarlierOnes) {
    // Page 1 says there is more and page 2 says there is not, so each end of the pager is reached
    // once.
    responder("estado=todas&pagina=1", Respuesta{.body = paginaDelHistorialCon("p1", true)});
    responder("estado=todas&pagina=2", Respuesta{.body = paginaDelHistorialCon("p2", false)});
    HistorialTab* tab = cargada();
    // The pager shows when there is another page in either direction. The default page, first and
    // last at once, has none; page 2 below keeps it although nothing follows.
    ASSERT_NE(visible(tab, "historial-paginas"), nullptr);
    EXPECT_EQ(aLaVista<QLabel>(tab, "historial-pagina")->text(), QStringLiteral("Página 1"));
    EXPECT_FALSE(aLaVista<QPushButton>(tab, "historial-anteriores")->isEnabled());
    aLaVista<QPushButton>(tab, "historial-siguientes")->click();

    ASSERT_TRUE(waitFor([&] { return visible(tab, "visita-p2") != nullptr; }));
    EXPECT_EQ(consultas().back(), "estado=todas&pagina=2");
    EXPECT_EQ(aLaVista<QLabel>(tab, "historial-pagina")->text(), QStringLiteral("Página 2"));
    EXPECT_TRUE(aLaVista<QPushButton>(tab, "historial-anteriores")->isEnabled());
    EXPECT_FALSE(aLaVista<QPushButton>(tab, "historial-siguientes")->isEnabled());

    aLaVista<QPushButton>(tab, "historial-anteriores")->click();
    // Going back reads page 1 from the server again, as the last query shows.
    ASSERT_TRUE(waitFor([&] { return visible(tab, "visita-p1") != nullptr; }));
    EXPECT_EQ(consultas().back(), "estado=todas&pagina=1");
}

TEST_F(HistorialTabTest, AFilterOnPageThreeLoadsPageOneAndHidesTheTotalsUntilItsAnswer) {
    HistorialTab* tab = cargada();
    // Goes through the provider because the default page has no pager to click. No answer is set
    // for page 3, so the default one comes, with its totals.
    esperar(historial.irA(3));
    ASSERT_NE(visible(tab, "historial-resumen"), nullptr);
    // The 300 ms leave time to see the tab between the click and the answer.
    responder("estado=cancelada&pagina=1",
              Respuesta{.body = paginaDelHistorialCon("anulada", false), .delay = 300ms});
    requerido<QPushButton>(tab, "historial-filtro-cancelada")->click();
    // Checked right after the click, before any event runs: the old totals belong to another
    // filter and must go immediately. The loading view may take some turns to appear, so that one
    // is waited for.
    EXPECT_EQ(visible(tab, "historial-resumen"), nullptr);
    EXPECT_TRUE(waitFor([&] { return visible(tab, "historial-cargando") != nullptr; }));
    EXPECT_EQ(visible(tab, "historial-resumen"), nullptr) << "hasta la respuesta";
    ASSERT_TRUE(waitFor([&] { return visible(tab, "visita-anulada") != nullptr; }));
    EXPECT_EQ(consultas().back(), "estado=cancelada&pagina=1");
    // 1 is the total of the new answer; the old one, 5, would mean that the previous summary had
    // come back.
    EXPECT_EQ(total(tab, "resumen-cumplidas"), 1);
}

TEST_F(HistorialTabTest, AFailedPullShowsTheErrorUntilALoadSucceeds) {
    HistorialTab* tab = cargada();
    auto* tirar = tab->lista()->findChild<TirarParaRefrescar*>();
    ASSERT_NE(tirar, nullptr);
    // Must come before responder(), because it would wipe the failing answer set next.
    responderSiempre(kPaginaDeCuatro);
    responder(
        "estado=todas&pagina=1",
        Respuesta{
            .status = 500, .body = R"({"message":"El historial no responde."})", .delay = 300ms});
    // The delay of the failing answer keeps the refresh running long enough to check that the rows
    // stay until the error replaces them.
    en_pantalla::tirarParaRefrescar(tab->lista());
    ASSERT_TRUE(tirar->refrescando());
    EXPECT_NE(visible(tab, "visita-v1"), nullptr) << "las filas siguen mientras recarga";
    auto* error = esperarVisible(tab, "historial-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(requerido<QLabel>(error, "empty-state-titulo")->text(),
              QStringLiteral("No se pudo cargar el historial"));
    EXPECT_EQ(requerido<QLabel>(error, "empty-state-mensaje")->text(),
              QStringLiteral("El historial no responde."));
    EXPECT_EQ(findByName(tab, QStringLiteral("visita-v1")), nullptr);

    // The first refresh has to end before the second pull, so that the pull starts a read of its
    // own. The count then reaches 3: the first load and two pulls.
    ASSERT_TRUE(waitFor([&] { return !tirar->refrescando(); }));
    en_pantalla::tirarParaRefrescar(tab->lista());
    ASSERT_TRUE(waitFor([&] { return consultas().size() == 3 && !tirar->refrescando(); }));
    // Looked up again instead of reusing `error`, since the second failure may have rebuilt the
    // view.
    QWidget* sigueElError = visible(tab, "historial-error");
    ASSERT_NE(sigueElError, nullptr) << "otra recarga fallida";

    // Also removes the failing answer, so the retry button of the error view gets the four visits.
    responderSiempre(kPaginaDeCuatro);
    requerido<QPushButton>(sigueElError, "empty-state-accion")->click();
    ASSERT_TRUE(waitFor([&] { return visible(tab, "visita-v1") != nullptr; }));
    EXPECT_EQ(findByName(tab, QStringLiteral("historial-error")), nullptr);
}

TEST_F(HistorialTabTest, MarkingOfflineShowsOnTheStoredFirstPageAtOnce) {
    HistorialTab* tab = cargada();
    // Taken down only after the first page has loaded, so there is a stored page for the mark to
    // change.
    e.server.bajar();
    boton(tab, "visita-v1", "visita-vino")->click();
    ASSERT_TRUE(waitFor([&] { return pildora(tab, "visita-v1") == QStringLiteral("Vino"); }));
    // One visit moves from unmarked to attended: 5 becomes 6, and below 3 becomes 2. With the
    // server down, these numbers can only come from the local change.
    EXPECT_EQ(total(tab, "resumen-cumplidas"), 6);
    EXPECT_EQ(total(tab, "resumen-sin-marcar"), 2);
    EXPECT_EQ(boton(tab, "visita-v1", "visita-vino")->property("variante").toString(),
              QStringLiteral("filled"));
    // Being offline is not an error for the user: no message appears, and the mark waits in the
    // queue with a description that names the patient.
    EXPECT_TRUE(snack().isEmpty());
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, QStringLiteral("Marcar que Ana Vera vino"));
}

TEST_F(HistorialTabTest, WhileAMarkIsSavedTheOtherButtonsWaitAndARefusalIsShown) {
    // The delay holds the mark in progress while the buttons are checked, and the 422 then refuses
    // it with a message of its own.
    e.server.on(
        "PATCH", "/api/admin/agenda/citas/v1/asistencia",
        Respuesta{
            .status = 422, .body = R"({"message":"Esa cita todavía no pasa."})", .delay = 300ms});
    HistorialTab* tab = cargada();
    boton(tab, "visita-v1", "visita-no-vino")->click();
    ASSERT_TRUE(waitFor([&] { return historial.marcando(); }));
    // One mark at a time for the whole list: the buttons of other visits are disabled too, not
    // just those of v1.
    EXPECT_FALSE(boton(tab, "visita-v3", "visita-vino")->isEnabled());
    EXPECT_FALSE(boton(tab, "visita-v2", "visita-no-vino")->isEnabled());
    EXPECT_TRUE(boton(tab, "visita-v2", "visita-vino")->isEnabled()) << "la elegida sigue llena";
    ASSERT_TRUE(waitFor([&] { return snack() == QStringLiteral("Esa cita todavía no pasa."); }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    ASSERT_TRUE(waitFor([&] { return !historial.marcando(); }));
    EXPECT_TRUE(boton(tab, "visita-v3", "visita-vino")->isEnabled());
    // After the refusal the row shows its earlier state, without a new read of the page.
    EXPECT_EQ(pildora(tab, "visita-v1"), QStringLiteral("Sin apuntar"));
    EXPECT_EQ(consultas().size(), 1u) << "un rechazo no recarga";
}

TEST_F(HistorialTabTest, Screenshots) {
    // Served before the tab is created, because the tab reads its first page as soon as it is
    // shown.
    servirDatosDeMuestra(e.server, QStringLiteral(MARVESSA_DATOS_DEMO));
    ventana->resize(1280, 1500);
    // The callback does nothing, but it has to be there for the rows to offer the patient card in
    // the shots.
    HistorialTab* tab = cargada([](const QString&) {});
    ASSERT_NE(visible(tab, "visita-cita-181"), nullptr);
    // The condition is never met, so this just runs the event loop for 150 ms and lets the layout
    // settle before it is measured and captured.
    bombearHasta([] { return false; }, 150);
    EXPECT_EQ(filasSolapadas(tab), QStringList());
    EXPECT_EQ(filasVacias(tab), QStringList());
    en_pantalla::capturar(ventana.get(), "citas-pasadas.png");
    // The same tab is made narrow instead of opening another, so the rows must also rearrange
    // without overlapping when the window changes size.
    ventana->resize(420, 900);
    bombearHasta([] { return false; }, 150);
    EXPECT_EQ(filasSolapadas(tab), QStringList());
    en_pantalla::capturar(ventana.get(), "citas-pasadas-estrecha.png");
}

}  // namespace
