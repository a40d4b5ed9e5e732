// The commission simulator against the loopback server and a clock that moves only when told:
// the request its fields make, the wait after the last change, the answer's texts, its errors,
// and a late answer that a newer request overtook.
#include "presentation/screens/red/simulador_screen.h"

#include "pantalla_de_la_red.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

constexpr const char* kSimular = "/api/supervisor/simular";

// Amounts are in cents. The total is the sum of its parts, 807 + 81 + 150 = 1038. The first team
// entry has an empty name and the second has no "noCuentan", so both cases pass through the texts
// checked below.
constexpr const char* kSimulacionDePrueba =
    R"({"data":{"directa":{"empresas":3,"baseCents":8070,"porcentaje":10,"montoCents":807,)"
    R"("noCuentan":2},"equipo":[{"nombre":"","empresas":3,"montoCents":81,"noCuentan":0,)"
    R"("porcentaje":1},{"nombre":"Vero Aguirre","empresas":5,"montoCents":150,"porcentaje":2}],)"
    R"("totalCents":1038,"planBaseCents":2900,"siguiente":{"porcentaje":12}}})";

class SimuladorTest : public PantallaDeLaRed {
protected:
    // The route must answer before a screen opens, because opening one sends a request without
    // waiting for the clock.
    void SetUp() override {
        entrarComo("supervisor");
        e.server.on("POST", kSimular, Respuesta{.body = kSimulacionDePrueba});
        abrirVentana(QSize(1280, 900));
    }

    // Hides the base's template of the same name and keeps the pointer, so a test can delete the
    // screen while the fixture lives on.
    SimuladorScreen* abrir() {
        pantalla = PantallaDeLaRed::abrir<SimuladorScreen>();
        return pantalla;
    }

    std::size_t enviadas() const { return pedidas("POST", kSimular); }
    // Searches from the newest request back and gives a null Json when none was sent to this
    // route, so a comparison fails instead of reading a body that isn't there.
    Json ultimoCuerpo() const {
        const std::vector<Peticion> todas = e.server.peticiones();
        for (auto it = todas.rbegin(); it != todas.rend(); ++it) {
            if (it->path == kSimular) {
                return Json::parse(it->body);
            }
        }
        return nullptr;
    }
    // Opens the screen and waits for the first answer.
    void abrirListo() {
        abrir();
        EXPECT_TRUE(hasta([this] { return en("sim-total") != nullptr; }));
    }
    QLineEdit* campo(const QString& clave) const {
        return visibleEn<QLineEdit>(ventana.get(), clave.toLatin1().constData());
    }
    // Types into a field as the user does, each key an edit.
    void teclear(const QString& clave, const QString& texto) {
        QLineEdit* c = campo(clave);
        // With everything selected, one Backspace empties the field, so an empty text leaves it
        // blank.
        c->selectAll();
        QTest::keyClick(c, Qt::Key_Backspace);
        QTest::keyClicks(c, texto);
    }
    // Moves past the quiet time and waits for the request it sends.
    void calcularYa() {
        // Counted before the clock moves, so the wait is for one request more than those already
        // sent. It ends when the request reaches the server; the answer may not be on screen yet.
        const std::size_t antes = enviadas();
        e.reloj.advance(SimuladorScreen::kQuietud);
        EXPECT_TRUE(hasta([&] { return enviadas() == antes + 1; }));
    }

    // Null until abrir() runs.
    SimuladorScreen* pantalla = nullptr;
};

TEST_F(SimuladorTest, OpeningSendsTheStartingFiguresAtOnceAndShowsTheAnswer) {
    abrirListo();
    // The clock has not moved, so this first request did not go through the quiet time.
    EXPECT_EQ(enviadas(), 1u);
    EXPECT_EQ(ultimoCuerpo(), Json::parse(R"({"directas":[3000,3000,3000],)"
                                          R"("equipo":[{"nombre":"Invitado 1",)"
                                          R"("montos":[3000,3000,3000]}]})"));
    EXPECT_EQ(texto("sim-total"), "$10,38");
    EXPECT_EQ(texto("sim-activas"), "• 3 empresas activas → 10 %");
    EXPECT_EQ(texto("sim-base"), "• Pagan $80,70 al mes sin IVA");
    EXPECT_EQ(texto("sim-directa"), "• 10 % de $80,70 = $8,07");
    EXPECT_EQ(texto("sim-no-cuentan"), "• 2 no cuentan: pagan menos que el plan base ($29).");
    EXPECT_EQ(en("sim-no-cuentan")->property("rol").toString(), "error");
    EXPECT_EQ(texto("sim-siguiente"), "• Con una empresa más: 12 % sobre todas.");
    // The empty name of the answer reads "Invitado", though the field says "Invitado 1".
    EXPECT_EQ(texto("sim-equipo-linea-0"), "• Invitado: 3 empresas → 1 % = $0,81");
    EXPECT_EQ(texto("sim-equipo-linea-1"), "• Vero Aguirre: 5 empresas → 2 % = $1,50");
}

TEST_F(SimuladorTest, TheFieldsBecomeTheRequestAsTheyStand) {
    abrirListo();
    // Zero, a lone comma and an empty field all drop out of "directas", which leaves just the
    // fourth field.
    teclear("sim-directa-0", "0");
    teclear("sim-directa-1", ",");
    teclear("sim-directa-2", "");
    QTest::mouseClick(en<QPushButton>("sim-anadir-empresa"), Qt::LeftButton);
    // 1.005 dollars are 100.5 cents and must go out as 101. The double nearest to 1.005 lies
    // slightly below it, so multiplying by 100 and rounding would give 100.
    teclear("sim-directa-3", "1.005");
    teclear("sim-equipo-nombre-0", "   ");
    teclear("sim-equipo-empresas-0", "500");
    QTest::mouseClick(en<QPushButton>("sim-anadir-invitado"), Qt::LeftButton);
    teclear("sim-equipo-empresas-1", "");
    QTest::mouseClick(en<QPushButton>("sim-anadir-invitado"), Qt::LeftButton);
    teclear("sim-equipo-empresas-2", "2");
    teclear("sim-equipo-monto-2", "");
    calcularYa();
    const Json cuerpo = ultimoCuerpo();
    EXPECT_EQ(cuerpo["directas"], Json::parse("[101]"));
    ASSERT_EQ(cuerpo["equipo"].size(), 3u);
    EXPECT_EQ(cuerpo["equipo"][0]["nombre"], "");
    // The 500 businesses typed are cut to 200, each at the starting 3000 cents. The name made of
    // spaces goes out empty.
    EXPECT_EQ(cuerpo["equipo"][0]["montos"], Json(std::vector<qint64>(200, 3000)));
    EXPECT_EQ(cuerpo["equipo"][1], Json::parse(R"({"nombre":"Invitado 2","montos":[]})"));
    // An empty amount counts as 0 here and keeps its two places, whereas the direct list leaves
    // zeros out.
    EXPECT_EQ(cuerpo["equipo"][2], Json::parse(R"({"nombre":"Invitado 3","montos":[0,0]})"));

    // Removing every business sends an empty list.
    for (int i = 0; i < 4; ++i) {
        // The same key works four times because the remaining rows are renumbered from 0: three
        // rows from the start and the one added.
        QTest::mouseClick(en<QToolButton>("sim-quitar-empresa-0"), Qt::LeftButton);
    }
    EXPECT_EQ(en("sim-directa-0"), nullptr);
    calcularYa();
    EXPECT_EQ(ultimoCuerpo()["directas"], Json::array());
}

TEST_F(SimuladorTest, ABurstOfEditsSendsOneRequestHalfASecondAfterTheLast) {
    abrirListo();
    teclear("sim-directa-0", "40");
    // Two steps of 300 ms pass the half second together, so a request would go out here if each
    // edit did not restart the wait.
    e.reloj.advance(300ms);
    teclear("sim-directa-1", "50");
    e.reloj.advance(300ms);
    teclear("sim-equipo-monto-0", "20");
    e.reloj.advance(499ms);
    // Real time for a request sent too early to reach the server; without it the count could still
    // be 1 by luck.
    QTest::qWait(100);
    EXPECT_EQ(enviadas(), 1u);
    e.reloj.advance(1ms);
    EXPECT_TRUE(hasta([this] { return enviadas() == 2u; }));
    QTest::qWait(100);
    EXPECT_EQ(enviadas(), 2u);
    EXPECT_EQ(ultimoCuerpo()["directas"], Json::parse("[4000,5000,3000]"));

    // Closing within the wait sends nothing.
    teclear("sim-directa-2", "60");
    // Deleting a widget also takes it off its parent, so it isn't deleted a second time. The
    // pending wait has to end with it.
    delete pantalla;
    e.reloj.advance(1s);
    QTest::qWait(100);
    EXPECT_EQ(enviadas(), 2u);
}

TEST_F(SimuladorTest, AnErrorShowsOnlyUntilAnAnswerHasShown) {
    // Replaces the good answer of SetUp() before the screen opens, so the failure comes while
    // there is no result to show.
    e.server.on("POST", kSimular,
                Respuesta{.status = 500, .body = R"({"message":"No se pudo calcular."})"});
    abrir();
    EXPECT_TRUE(hasta([this] { return en("sim-error") != nullptr; }));
    EXPECT_EQ(texto("sim-error"), "No se pudo calcular.");
    e.server.on("POST", kSimular, Respuesta{.body = kSimulacionDePrueba});
    teclear("sim-directa-0", "40");
    calcularYa();
    EXPECT_TRUE(hasta([this] { return en("sim-total") != nullptr; }));
    e.server.on("POST", kSimular,
                Respuesta{.status = 500, .body = R"({"message":"No se pudo calcular."})"});
    teclear("sim-directa-0", "45");
    calcularYa();
    // calcularYa() returns once the request arrives, so the failed answer needs this time to come
    // back before checking that the old total stays and no error appears.
    QTest::qWait(150);
    EXPECT_EQ(en("sim-error"), nullptr);
    EXPECT_EQ(texto("sim-total"), "$10,38");
}

TEST_F(SimuladorTest, ALateAnswerToAnOlderRequestIsDropped) {
    // Answers are handed out in order: the opening gets 100, the edit to 40 gets 200 after 600 ms,
    // and the edit to 41 gets 300 at once. The last wait of 800 ms outlasts that delay.
    e.server.enCola("POST", kSimular,
                    {Respuesta{.body = R"({"data":{"totalCents":100}})"},
                     Respuesta{.body = R"({"data":{"totalCents":200}})", .delay = 600ms},
                     Respuesta{.body = R"({"data":{"totalCents":300}})"}});
    abrirListo();
    EXPECT_EQ(texto("sim-total"), "$1");
    teclear("sim-directa-0", "40");
    calcularYa();
    teclear("sim-directa-0", "41");
    calcularYa();
    EXPECT_TRUE(hasta([this] { return texto("sim-total") == "$3"; }));
    // The slow answer to the older request comes after and changes nothing.
    QTest::qWait(800);
    EXPECT_EQ(texto("sim-total"), "$3");
}

TEST_F(SimuladorTest, SideBySideFromNineHundredPixelsAndTheResultFirstBelow) {
    abrirListo();
    QWidget* resultado = en("sim-resultado");
    QWidget* entradas = en("sim-entradas");
    en_pantalla::capturar(ventana.get(), "simulador.png");
    // Both positions are mapped to the window, since x() and y() alone are relative to each
    // widget's own parent.
    EXPECT_LT(entradas->mapTo(ventana.get(), QPoint()).x(),
              resultado->mapTo(ventana.get(), QPoint()).x());
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "simulador-movil.png");
    EXPECT_LT(resultado->mapTo(ventana.get(), QPoint()).y(),
              entradas->mapTo(ventana.get(), QPoint()).y());
}

}  // namespace
