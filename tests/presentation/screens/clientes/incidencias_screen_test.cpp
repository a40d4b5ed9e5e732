// The platform incidents page against the loopback server, its poll on the manual clock: the
// present state, starting an investigation and watching it, one request at a time, the
// incident cards and closing one.
#include "presentation/screens/clientes/incidencias_screen.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// The list is read with GET and an investigation started with POST on this same path; the tests
// append "/<id>" to watch one incident and "/<id>/cerrar" to close it.
constexpr const char* kRutaDeIncidencias = "/api/admin/plataforma/incidencias";

// The signals leave out memoriaProcesoMb and have no claude key, so the first test can see the
// tiles for absent values: "—" for the memory and "sin clave" for the key.
Json senalesDePrueba() {
    return {{"baseMs", 4},
            {"entregasFallidasHora", 0},
            {"webhooksAtascados", 0},
            {"webhooksConErrorHora", 1},
            {"recordatoriosFallidos", 0},
            {"programadosVencidos", 0},
            {"archivosConProblemaDia", 2},
            {"discoLibreGb", 41},
            {"modeloLocal", "listo"},
            {"arrancadoHaceMin", 90}};
}

// Builds the body of a list answer. The claude flag sits beside senales, not inside it, so the
// note under the headline and the claude tile can disagree: with true here the note is gone while
// the tile still says "sin clave".
std::string lecturaDe(const Json& alarmas, bool claude, const Json& incidencias) {
    return Json{{"data",
                 {{"senales", senalesDePrueba()},
                  {"alarmas", alarmas},
                  {"claude", claude},
                  {"incidencias", incidencias}}}}
        .dump();
}

// Starts from an open, fully investigated incident and overwrites its top-level keys with cambios.
// A key given as nullptr stays in the answer as null, and an object such as an empty informe
// replaces the whole report instead of being merged into it.
Json incidenciaDePrueba(const char* id, const Json& cambios = Json::object()) {
    Json base = {
        {"id", id},
        {"gravedad", "alta"},
        {"origen", "automatica"},
        {"createdAt", "2025-03-05T09:07:00"},
        {"estado", "abierta"},
        {"causa", "El disco se llenó."},
        {"investigadaAt", "2025-03-05T09:10:00"},
        {"alarmas", {"Disco libre bajo 5 GB"}},
        {"informe", {{"evidencias", {"Quedaban 3 GB."}}, {"pasos", {"Borrar", "Limpiar"}}}},
        {"error", ""}};
    base.update(cambios);
    return base;
}

// Fixture for a page that lives in a session's window. SetUp logs in and opens the window, a test
// scripts its answers and calls abrir(), and from then on it counts the requests that reached the
// server. The poll moves when tic() advances the manual clock, while the answers travel in real
// time and need the event loop pumped.
class IncidenciasScreenTest : public PantallaConSesion {
protected:
    void SetUp() override {
        entrarComo("superadmin");
        abrirVentana(QSize(1280, 900));
    }
    // The window owns the page, so resetting it deletes the page too; this happens before the base
    // class takes down the session.
    void TearDown() override {
        pagina = nullptr;
        ventana.reset();
        PantallaConSesion::TearDown();
    }

    // The answer is registered before the page is built, so the first read already finds it. The
    // page counts as open once the section named incidencias-ahora exists. A failed ASSERT leaves
    // this helper but does not end the test that called it.
    void abrir(const std::string& lectura) {
        e.server.on("GET", kRutaDeIncidencias, Respuesta{.body = lectura});
        pagina = new IncidenciasScreen(e.api, e.reloj, ventana.get());
        ventana->layout()->addWidget(pagina);
        ASSERT_TRUE(hasta([&] { return pagina->findChild<QWidget*>("incidencias-ahora"); }));
        // The predicate never holds, so this pumps events for the whole timeout and lets the new
        // widgets settle before a test measures or clicks them.
        bombearHasta([] { return false; }, 10);
    }
    // The label must be visible on the page, since the result of the search is dereferenced at
    // once.
    QString texto(const QString& clave) const {
        return visibleEn<QLabel>(pagina, clave.toLatin1().constData())->text();
    }
    // Searched again on each call, because the button may be missing or replaced while the page
    // changes. Waiting conditions therefore test the pointer before they read the text or the
    // enabled state.
    QPushButton* investigar() const {
        return visibleEn<QPushButton>(pagina, "incidencias-investigar");
    }
    std::size_t pedidas(const char* metodo, const std::string& ruta) const {
        return en_pantalla::pedidasA(e.server, metodo, ruta);
    }
    std::size_t lecturas() const { return pedidas("GET", kRutaDeIncidencias); }
    // Moves the poll's clock by three seconds, then pumps events so that a request sent by the
    // tick can reach the server and be counted.
    void tic() {
        e.reloj.advance(3s);
        bombearHasta([] { return false; }, 20);
    }

    // Not owned here. A test that deletes the page itself sets this back to null.
    IncidenciasScreen* pagina = nullptr;
};

TEST_F(IncidenciasScreenTest, NoAlarmsReadsAllInOrderAndMissingSignalsShowADash) {
    abrir(lecturaDe(Json::array(), true, Json::array()));
    EXPECT_EQ(texto("incidencias-titular"), "Todo en orden ahora mismo");
    EXPECT_NE(pagina->findChild<QLabel*>("incidencias-en-orden"), nullptr);
    EXPECT_EQ(pagina->findChild<QLabel*>("incidencias-alarma-linea"), nullptr);
    EXPECT_EQ(texto("senal-memoriaProcesoMb-valor"), "—");
    EXPECT_EQ(texto("senal-baseMs-valor"), "4 ms");
    // The tile reads the key inside the signals, the note the answer's own.
    EXPECT_EQ(texto("senal-claude-valor"), "sin clave");
    EXPECT_EQ(pagina->findChild<QLabel*>("incidencias-sin-clave"), nullptr);
    EXPECT_EQ(visibleEn<QWidget>(pagina, "senal-baseMs")->width(), 180);
    EXPECT_NE(pagina->findChild<QWidget*>("incidencias-vacio"), nullptr);
}

TEST_F(IncidenciasScreenTest, ThreeAlarmsAreCountedAndListedInRed) {
    // The braces make a JSON array of three strings, giving a count of 3 and three lines; claude
    // is false, which brings up the note about the key.
    abrir(lecturaDe({"Uno", "Dos", "Tres"}, false, Json::array()));
    EXPECT_EQ(texto("incidencias-titular"), "3 alarma(s) ahora mismo");
    EXPECT_EQ(pagina->findChildren<QLabel*>("incidencias-alarma-linea").size(), 3);
    EXPECT_NE(pagina->findChild<QLabel*>("incidencias-sin-clave"), nullptr);
}

TEST_F(IncidenciasScreenTest, TilesAreNarrowerOnAPhone) {
    // The window shrinks before the page is built, so the tiles are laid out for 600 px from the
    // start: 150 px wide instead of 180.
    ventana->resize(600, 900);
    abrir(lecturaDe(Json::array(), true, Json::array()));
    EXPECT_EQ(visibleEn<QWidget>(pagina, "senal-baseMs")->width(), 150);
}

TEST_F(IncidenciasScreenTest, AnAnswerWithoutIdIsUnexpectedAndTheButtonComesBack) {
    abrir(lecturaDe(Json::array(), true, Json::array()));
    // The POST succeeds but its data has no id, so there is nothing to watch: the page must show
    // the error, enable the button again and leave the poll stopped.
    e.server.on("POST", kRutaDeIncidencias, Respuesta{.body = R"({"data":{}})"});
    QTest::mouseClick(investigar(), Qt::LeftButton);
    ASSERT_TRUE(
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == "Respuesta inesperada"; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    ASSERT_TRUE(hasta([&] { return investigar() && investigar()->isEnabled(); }));
    EXPECT_FALSE(pagina->sondeando());
}

TEST_F(IncidenciasScreenTest, TheInvestigationIsWatchedOneRequestAtATimeUntilItEnds) {
    abrir(lecturaDe(Json::array(), true, Json::array()));
    // The id "inc/9" holds a slash, which must travel as %2F; unescaped it would split the path
    // into one more segment and miss this route.
    const std::string ruta = std::string(kRutaDeIncidencias) + "/inc%2F9";
    e.server.on("POST", kRutaDeIncidencias, Respuesta{.body = R"({"data":{"id":"inc/9"}})"});
    const std::size_t antes = lecturas();
    QTest::mouseClick(investigar(), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return pagina->sondeando(); }));
    bombearHasta([] { return false; }, 20);
    // Starting an investigation reads the list once more, hence one read above the count taken
    // before the click.
    EXPECT_EQ(lecturas(), antes + 1);
    ASSERT_NE(investigar(), nullptr);
    EXPECT_EQ(investigar()->text(), "Investigando…");
    EXPECT_FALSE(investigar()->isEnabled());

    // A slow answer: the ticks meanwhile send nothing more.
    e.server.on("GET", ruta,
                Respuesta{.body = R"({"data":{"investigadaAt":null}})", .delay = 400ms});
    tic();
    ASSERT_TRUE(hasta([&] { return pedidas("GET", ruta) == 1; }));
    // These two ticks pass while the 400 ms answer is still on its way, so the count must stay at
    // one.
    tic();
    tic();
    EXPECT_EQ(pedidas("GET", ruta), 1u);
    // Longer than the 400 ms delay, so the first answer has arrived and the next tick is free to
    // ask again. Its investigadaAt was null, which keeps the poll going.
    bombearHasta([] { return false; }, 500);
    tic();
    ASSERT_TRUE(hasta([&] { return pedidas("GET", ruta) == 2; }));

    e.server.on("GET", ruta,
                Respuesta{.body = R"({"data":{"investigadaAt":"2025-03-05T09:10:00"}})"});
    // Waits out the second request as well; otherwise the next tick would find it pending and send
    // nothing.
    bombearHasta([] { return false; }, 500);
    tic();
    // A date in investigadaAt ends the poll, and the list is read again to show the result: two
    // reads above the starting count, one at the start and one at the end.
    ASSERT_TRUE(hasta([&] { return !pagina->sondeando() && lecturas() == antes + 2; }));
    ASSERT_TRUE(hasta([&] { return investigar() && investigar()->text() == "Investigar ahora"; }));
    EXPECT_TRUE(investigar()->isEnabled());
    const std::size_t despues = pedidas("GET", ruta);
    tic();
    EXPECT_EQ(pedidas("GET", ruta), despues);
}

TEST_F(IncidenciasScreenTest, LeavingThePageStopsThePoll) {
    abrir(lecturaDe(Json::array(), true, Json::array()));
    const std::string ruta = std::string(kRutaDeIncidencias) + "/inc-9";
    e.server.on("POST", kRutaDeIncidencias, Respuesta{.body = R"({"data":{"id":"inc-9"}})"});
    // With investigadaAt null the investigation does not finish by itself, so what stops the
    // requests later on is the deletion of the page.
    e.server.on("GET", ruta, Respuesta{.body = R"({"data":{"investigadaAt":null}})"});
    QTest::mouseClick(investigar(), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return pagina->sondeando(); }));
    tic();
    ASSERT_TRUE(hasta([&] { return pedidas("GET", ruta) == 1; }));
    // Deleting a widget detaches it from its parent, so the window will not delete it a second
    // time. The ticks that follow would send a second request if the poll had outlived the page.
    delete pagina;
    pagina = nullptr;
    tic();
    tic();
    EXPECT_EQ(pedidas("GET", ruta), 1u);
}

TEST_F(IncidenciasScreenTest, TheCardsTellTheReportAndAClosedOneIsDimmedWithoutClose) {
    // Three states side by side: i-1 is closed with a full report, i-2 has neither cause nor
    // investigation date and so reads as under way, and i-3 has a date but no cause and so reads
    // as ended without a conclusion.
    abrir(lecturaDe(Json::array(), true,
                    {incidenciaDePrueba("i-1", {{"estado", "cerrada"}}),
                     incidenciaDePrueba("i-2", {{"causa", nullptr},
                                                {"investigadaAt", nullptr},
                                                {"gravedad", nullptr},
                                                {"informe", Json::object()}}),
                     incidenciaDePrueba("i-3", {{"causa", nullptr}, {"gravedad", "media"}})}));
    QWidget* cerrada = visibleEn<QWidget>(pagina, "incidencia-i-1");
    ASSERT_NE(cerrada, nullptr);
    EXPECT_TRUE(cerrada->property("cerrada").toBool());
    EXPECT_EQ(cerrada->findChild<QPushButton*>("incidencia-cerrar-i-1"), nullptr);
    EXPECT_TRUE(requerido<QLabel>(cerrada, "incidencia-origen")->text().endsWith(" · cerrada"));
    EXPECT_TRUE(
        requerido<QLabel>(cerrada, "incidencia-origen")->text().startsWith("Automática · "));
    // The steps arrive as plain strings, "Borrar" and "Limpiar"; the card adds the numbers.
    const QString textos = en_pantalla::textosDe(cerrada);
    EXPECT_TRUE(textos.contains("Pruebas"));
    EXPECT_TRUE(textos.contains("1. Borrar"));
    EXPECT_TRUE(textos.contains("2. Limpiar"));

    QWidget* enCurso = visibleEn<QWidget>(pagina, "incidencia-i-2");
    EXPECT_EQ(requerido<QLabel>(enCurso, "incidencia-causa")->text(), "Investigando…");
    // An empty report must not leave the "Pruebas" heading standing over nothing.
    EXPECT_FALSE(en_pantalla::textosDe(enCurso).contains("Pruebas"));
    QWidget* sinCausa = visibleEn<QWidget>(pagina, "incidencia-i-3");
    EXPECT_EQ(requerido<QLabel>(sinCausa, "incidencia-causa")->text(), "Sin conclusión.");

    const std::string cerrar = std::string(kRutaDeIncidencias) + "/i-2/cerrar";
    e.server.on("POST", cerrar, Respuesta{.body = "{}"});
    const std::size_t antes = lecturas();
    QTest::mouseClick(requerido<QPushButton>(enCurso, "incidencia-cerrar-i-2"), Qt::LeftButton);
    // Closing is followed by a fresh read of the list. Waiting for that read also ensures the POST
    // has been handled before it is counted.
    ASSERT_TRUE(hasta([&] { return lecturas() == antes + 1; }));
    EXPECT_EQ(pedidas("POST", cerrar), 1u);
}

}  // namespace
