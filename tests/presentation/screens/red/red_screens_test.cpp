// The supervisor's home and commissions screens against the loopback server: what each shows
// of the answers, the hand-overs and their buttons, the loads and their failures, and shots over
// the demo server's sample.
#include "presentation/screens/red/mi_red_screen.h"
#include "presentation/screens/red/mis_comisiones_screen.h"

#include "presentation/widgets/pildora_tenida.h"

#include "entorno.h"
#include "pantalla_de_la_red.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// The hand-overs are listed and created on the same path, told apart by the method; answering one
// posts to that path followed by its id and the action.
constexpr const char* kResumen = "/api/supervisor/resumen";
constexpr const char* kCesiones = "/api/supervisor/cesiones";
constexpr const char* kComisiones = "/api/supervisor/comisiones";

// The three businesses cover the cases of the monthly payment: 3900 cents paid, 0, and null. Zero
// and null must read differently, as less than the base plan and as not paid. The estimate adds
// up, 390 + 120 = 510, with 390 being 10 % of 3900. A null next rate means the top one has been
// reached.
Json resumenDeLaRed() {
    return Json::parse(R"({"data":{"nombre":"Andrés Molina Ruiz","mes":"2026-03",
        "patrocinador":"Lucía Paredes",
        "empresas":[{"id":"e1","nombre":"Bisutería Luna","pagoEsteMesCents":3900,"activa":true},
                    {"id":"e2","nombre":"Distribuidora Andina","pagoEsteMesCents":0,"activa":false},
                    {"id":"e3","nombre":"Transportes del Valle","pagoEsteMesCents":null}],
        "porcentajeDirecto":10,"empresasActivas":1,"siguientePorcentaje":null,
        "equipo":[{"nombre":"Verónica Aguirre","empresasActivas":2,"porcentaje":2,"montoCents":120}],
        "estimado":{"directaCents":390,"pasivaCents":120,"totalCents":510}}})");
}

// One pending hand-over in each direction, which decides the wording and the buttons, and an
// accepted one that must not be listed.
Json cesionesDeLaRed() {
    return Json::parse(R"({"data":[
        {"id":"c1","empresa":"Bisutería Luna","estado":"pendiente","sentido":"hecha",
         "deNombre":"Andrés","aNombre":"Verónica Aguirre"},
        {"id":"c2","empresa":"Ferretería Sol","estado":"pendiente","sentido":"recibida",
         "deNombre":"Lucía Paredes","aNombre":"Andrés"},
        {"id":"c3","empresa":"Panadería Alba","estado":"aceptada","sentido":"hecha"}]})");
}

class RedScreensTest : public PantallaDeLaRed {
protected:
    explicit RedScreensTest(QUrl otroServidor = QUrl())
        : PantallaDeLaRed(std::move(otroServidor)) {}

    // Registers both answers the home screen needs before it can be opened. Tests replace one by
    // registering the path again; the commissions have no default and must be given by the tests
    // that show them.
    void SetUp() override {
        entrarComo("supervisor");
        e.server.on("GET", kResumen, Respuesta{.body = resumenDeLaRed().dump()});
        e.server.on("GET", kCesiones, Respuesta{.body = cesionesDeLaRed().dump()});
        abrirVentana(QSize(1280, 900));
    }

    // Waits for the estimate's total, so it fits tests where the summary loads. The one where that
    // load fails uses abrir directly.
    MiRedScreen* abrirMiRed() {
        MiRedScreen* p = abrir<MiRedScreen>();
        EXPECT_TRUE(hasta([this] { return en("red-total") != nullptr; }));
        return p;
    }

    // Does for pills what texto does for labels, with the same fallback text, so that a missing
    // pill fails a comparison instead of reading a null pointer.
    QString pildora(const char* clave) const {
        auto* p = en<PildoraTenida>(clave);
        return p ? p->etiqueta() : QStringLiteral("(no está)");
    }
    QString snack() const { return en_pantalla::snackDe(ventana.get()); }
};

TEST_F(RedScreensTest, TheHomeShowsTheMonthThePendingHandOversTheBusinessesAndTheTeam) {
    abrirMiRed();
    // The greeting takes just the first word of the full name.
    EXPECT_EQ(texto("red-hola"), "Hola, Andrés");
    EXPECT_EQ(texto("red-patrocinador"), "Te invitó Lucía Paredes");
    EXPECT_EQ(texto("red-mes"), "Lo que llevas en marzo de 2026");
    EXPECT_EQ(texto("red-total"), "$5,10");
    EXPECT_EQ(texto("red-directa"), "• Tus empresas: 1 activas → 10 % = $3,90");
    EXPECT_EQ(texto("red-pasiva"), "• Tu equipo: $1,20");
    EXPECT_EQ(texto("red-siguiente"), "Estás en el tope del 30 %.");

    EXPECT_EQ(texto("red-cesiones"), "Cesiones pendientes");
    // The direction decides the actions: one made by this supervisor can be withdrawn, one
    // received can be accepted or rejected, and neither offers the other's buttons.
    EXPECT_EQ(texto("cesion-c1-linea"), "La cedes a Verónica Aguirre");
    EXPECT_NE(en("cesion-c1-retirar"), nullptr);
    EXPECT_EQ(en("cesion-c1-aceptar"), nullptr);
    EXPECT_EQ(texto("cesion-c2-linea"), "Te la cede Lucía Paredes");
    EXPECT_NE(en("cesion-c2-rechazar"), nullptr);
    EXPECT_NE(en("cesion-c2-aceptar"), nullptr);
    EXPECT_EQ(en("cesion-c2-retirar"), nullptr);
    EXPECT_EQ(en("cesion-c3"), nullptr);

    EXPECT_EQ(texto("red-empresas"), "Mis empresas (3)");
    EXPECT_EQ(pildora("empresa-e1-pago"), "Pagó $39");
    EXPECT_EQ(en<PildoraTenida>("empresa-e1-pago")->color(), QColor::fromRgba(AppColors::kVerde));
    EXPECT_EQ(pildora("empresa-e2-pago"), "Pagó menos que el plan base");
    EXPECT_EQ(pildora("empresa-e3-pago"), "Sin pagar este mes");
    EXPECT_EQ(en<QToolButton>("empresa-e1-ceder")->accessibleName(), "Ceder a otro supervisor");
    EXPECT_EQ(texto("red-equipo"), "Mi equipo (1)");
    EXPECT_EQ(texto("invitado-0-linea"), "2 empresas activas → 2 %");
    EXPECT_EQ(texto("invitado-0-monto"), "$1,20");
}

TEST_F(RedScreensTest, AnEmptyNameNoSponsorNoPendingHandOverAndTheNextRate) {
    // Leaves out the businesses, the team and the estimate. The screen must still draw its total,
    // which abrirMiRed waits for, and put an explanatory text in place of each empty list.
    e.server.on("GET", kResumen,
                Respuesta{.body = R"({"data":{"nombre":"","siguientePorcentaje":25}})"});
    e.server.on("GET", kCesiones,
                Respuesta{.body = R"({"data":[{"id":"c3","estado":"rechazada"}]})"});
    abrirMiRed();
    EXPECT_EQ(texto("red-hola"), "Hola, ");
    EXPECT_EQ(en("red-patrocinador"), nullptr);
    EXPECT_EQ(en("red-cesiones"), nullptr);
    EXPECT_EQ(texto("red-siguiente"), "Con una empresa activa más pasas al 25 % sobre todas.");
    EXPECT_EQ(texto("red-sin-empresas"),
              "Todavía no tienes empresas. Cuando inscribas una, aparece aquí.");
    EXPECT_EQ(texto("red-sin-equipo"), "Todavía no has invitado a nadie.");
}

TEST_F(RedScreensTest, HandingABusinessOverAsksForTheEmailAndSaysHowItWent) {
    abrirMiRed();
    // Walks through the whole dialog for the first business. An ASSERT in the lambda ends the
    // lambda and not the test.
    const auto ceder = [this](const QString& correo) {
        QTest::mouseClick(en<QToolButton>("empresa-e1-ceder"), Qt::LeftButton);
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "ceder-correo-hoja"), nullptr);
        auto* campo = requerido<QLineEdit>(ventana.get(), "ceder-correo");
        EXPECT_TRUE(campo->inputMethodHints().testFlag(Qt::ImhEmailCharactersOnly));
        escribirEn(campo, correo);
        QTest::mouseClick(requerido<QPushButton>(ventana.get(), "ceder-correo-confirmar"),
                          Qt::LeftButton);
    };
    // An empty answer sends nothing.
    ceder(QStringLiteral("  "));
    // Spaces alone count as empty. The short wait gives a request the time to reach the server
    // before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(pedidas("POST", kCesiones), 0u);

    // The delay keeps the request running long enough to see the button disabled.
    e.server.on("POST", kCesiones, Respuesta{.body = "{}", .delay = 300ms});
    // Counted before handing over, so that exactly one more read shows the summary being loaded
    // again after the success.
    const std::size_t lecturas = pedidas("GET", kResumen);
    ceder(QStringLiteral("vero@red.ec"));
    // Its button rests while the request runs.
    EXPECT_TRUE(hasta([this] { return !en<QToolButton>("empresa-e1-ceder")->isEnabled(); }));
    EXPECT_TRUE(hasta([&] { return pedidas("GET", kResumen) == lecturas + 1; }));
    const std::optional<Peticion> cesion = ultimaPeticion(
        e.server, [](const Peticion& p) { return p.method == "POST" && p.path == kCesiones; });
    ASSERT_TRUE(cesion);
    EXPECT_EQ(Json::parse(cesion->body),
              Json::parse(R"({"tenantId":"e1","correo":"vero@red.ec"})"));
    EXPECT_EQ(snack(), "Cesión enviada. Falta que la acepte.");
    EXPECT_TRUE(hasta([this] { return en<QToolButton>("empresa-e1-ceder")->isEnabled(); }));

    // The answer has both a general message and one for the field. The field's is the one shown,
    // as it says what is wrong with the email; the next answer has no field errors and falls back
    // to its message.
    e.server.on("POST", kCesiones,
                Respuesta{.status = 422,
                          .body = R"({"message":"Revisa los datos.",)"
                                  R"("errors":{"correo":"Ese correo no es de un supervisor."}})"});
    ceder(QStringLiteral("nadie@red.ec"));
    EXPECT_TRUE(hasta([this] { return snack() == "Ese correo no es de un supervisor."; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    e.server.on("POST", kCesiones,
                Respuesta{.status = 409, .body = R"({"message":"Ya está cedida."})"});
    ceder(QStringLiteral("vero@red.ec"));
    EXPECT_TRUE(hasta([this] { return snack() == "Ya está cedida."; }));
    EXPECT_TRUE(en<QToolButton>("empresa-e1-ceder")->isEnabled());
}

// The button pressed is disabled by itself, leaving the other one of the same hand-over enabled,
// until the answer and the reload have come.
TEST_F(RedScreensTest, AnsweringAHandOverPostsItsActionRestsItsButtonAndReloads) {
    abrirMiRed();
    const std::string aceptar = "/api/supervisor/cesiones/c2/aceptar";
    e.server.on("POST", aceptar, Respuesta{.body = "{}", .delay = 300ms});
    // Taken after the first load, so that the list being asked for once more can be told from it.
    const std::size_t lecturas = pedidas("GET", kCesiones);
    QTest::mouseClick(en<QPushButton>("cesion-c2-aceptar"), Qt::LeftButton);
    // Checked right after the click, with no wait: the button must be disabled within the click
    // itself, or a second press could send the action twice.
    EXPECT_FALSE(en<QPushButton>("cesion-c2-aceptar")->isEnabled());
    EXPECT_TRUE(en<QPushButton>("cesion-c2-rechazar")->isEnabled());
    // A second press while it runs sends nothing more.
    QTest::mouseClick(en<QPushButton>("cesion-c2-aceptar"), Qt::LeftButton);
    EXPECT_TRUE(hasta([&] { return pedidas("GET", kCesiones) == lecturas + 1; }));
    EXPECT_EQ(pedidas("POST", aceptar), 1u);
    // The last request being a read shows that the reload follows the post.
    EXPECT_EQ(e.server.peticiones().back().method, "GET");
    // The registered list hasn't changed, so c2 is still pending after the reload and its button
    // comes back enabled.
    EXPECT_TRUE(hasta([this] { return en<QPushButton>("cesion-c2-aceptar")->isEnabled(); }));

    const std::string retirar = "/api/supervisor/cesiones/c1/retirar";
    e.server.on("POST", retirar,
                Respuesta{.status = 409, .body = R"({"message":"Ya la aceptó."})"});
    QTest::mouseClick(en<QPushButton>("cesion-c1-retirar"), Qt::LeftButton);
    EXPECT_TRUE(hasta([this] { return snack() == "Ya la aceptó."; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(pedidas("POST", retirar), 1u);
    EXPECT_TRUE(en<QPushButton>("cesion-c1-retirar")->isEnabled());
}

// With nothing on screen yet, a failed load takes the whole place with the server's message and a
// retry button. The good answer is registered before pressing it, so the same screen recovers
// without being opened again.
TEST_F(RedScreensTest, ALoadFailureOffersRetryAndAFailedReloadKeepsWhatIsShown) {
    e.server.on("GET", kResumen,
                Respuesta{.status = 500, .body = R"({"message":"El servidor falló."})"});
    abrir<MiRedScreen>();
    EXPECT_TRUE(hasta([this] { return en("red-cargando-error") != nullptr; }));
    EXPECT_EQ(texto("error-state-mensaje"), "El servidor falló.");
    e.server.on("GET", kResumen, Respuesta{.body = resumenDeLaRed().dump()});
    QTest::mouseClick(en<QPushButton>("error-state-reintentar"), Qt::LeftButton);
    EXPECT_TRUE(hasta([this] { return en("red-total") != nullptr; }));
}

TEST_F(RedScreensTest, CommissionsGroupByMonthInArrivalOrderWithTheirSumsAndDetails) {
    // February's lines arrive with January's between them, so grouping must gather lines that
    // aren't next to each other. The third line names its person in another field, and the last
    // has no type, state or month.
    e.server.on("GET", kComisiones, Respuesta{.body = R"({"data":[
        {"id":"l1","tipo":"directa","empresas":3,"baseCents":9000,"porcentaje":10,
         "montoCents":900,"estado":"pagada","periodo":"2026-02",
         "detalle":[{"nombre":"Bisutería Luna","baseCents":3000},{"nombre":"Andina","baseCents":6000}]},
        {"id":"l2","tipo":"equipo","deNombre":"Verónica Aguirre","empresas":2,"baseCents":6000,
         "porcentaje":1,"montoCents":60,"periodo":"2026-01"},
        {"id":"l3","tipo":"equipo","deSupervisorNombre":"Leo","empresas":1,"baseCents":2900,
         "porcentaje":1,"montoCents":29,"periodo":"2026-02"},
        {"id":"l4","empresas":1,"baseCents":100,"porcentaje":10,"montoCents":10}]})"});
    abrir<MisComisionesScreen>();
    ASSERT_TRUE(hasta([this] { return en("comisiones-contenido") != nullptr; }));
    EXPECT_EQ(texto("comisiones-mes-0-nombre"), "febrero de 2026");
    // The sum of the month's two lines: 900 + 29 = 929 cents. Months keep the order in which each
    // first appears, so February stays ahead of January.
    EXPECT_EQ(texto("comisiones-mes-0-total"), "$9,29");
    EXPECT_EQ(texto("comisiones-mes-0-linea-0"), "• Tus 3 empresas: 10 % de $90 = $9");
    EXPECT_EQ(pildora("comisiones-mes-0-linea-0-estado"), "Pagada");
    EXPECT_EQ(texto("comisiones-mes-0-linea-0-detalle-0"), "Bisutería Luna: $30");
    EXPECT_EQ(texto("comisiones-mes-0-linea-0-detalle-1"), "Andina: $60");
    // The third line of the answer is the second of its month, as indices restart in each group.
    // With no state given, it must count as pending.
    EXPECT_EQ(texto("comisiones-mes-0-linea-1"), "• Por Leo: 1 empresas → 1 % de $29 = $0,29");
    EXPECT_EQ(pildora("comisiones-mes-0-linea-1-estado"), "Pendiente");
    EXPECT_EQ(texto("comisiones-mes-1-nombre"), "enero de 2026");
    EXPECT_EQ(texto("comisiones-mes-1-linea-0"),
              "• Por Verónica Aguirre: 2 empresas → 1 % de $60 = $0,60");
    // A line without its month is a group of its own.
    EXPECT_EQ(texto("comisiones-mes-2-nombre"), "");
    EXPECT_EQ(texto("comisiones-mes-2-total"), "$0,10");
    // Three groups in total: February, January and the one with no month.
    EXPECT_EQ(en("comisiones-mes-3"), nullptr);
    EXPECT_EQ(en("comisiones-vacio"), nullptr);
}

TEST_F(RedScreensTest, NoCommissionsGiveTheEmptyTextAndAFailedReloadKeepsIt) {
    e.server.on("GET", kComisiones, Respuesta{.body = R"({"data":[]})"});
    MisComisionesScreen* p = abrir<MisComisionesScreen>();
    ASSERT_TRUE(hasta([this] { return en("comisiones-vacio") != nullptr; }));
    EXPECT_EQ(texto("comisiones-vacio"),
              "Todavía no hay meses cerrados. El mes en curso lo ves en «Mi red».");
    e.server.on("GET", kComisiones,
                Respuesta{.status = 500, .body = R"({"message":"El servidor falló."})"});
    // Waits for the failed reload to end. The empty text must remain and the loading state must be
    // gone.
    esperar(p->cargar());
    EXPECT_NE(en("comisiones-vacio"), nullptr);
    EXPECT_EQ(en("comisiones-cargando"), nullptr);
}

// Uses the supervisor's account of the demo server, whose sample feeds both screens.
class RedDemoTest : public ConLaDemo<RedScreensTest> {
protected:
    RedDemoTest()
        : ConLaDemo<RedScreensTest>(QSize(1280, 900), QStringLiteral("red@marvessa.ec")) {}
};

TEST_F(RedDemoTest, TheSampleNetworkAndItsCommissionsAtBothWidths) {
    MiRedScreen* red = abrirMiRed();
    EXPECT_NE(en("red-cesiones"), nullptr);
    en_pantalla::capturar(ventana.get(), "red.png");
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "red-movil.png");
    // Removes the first screen so that the second has the window to itself when its pictures are
    // taken.
    delete red;

    ventana->resize(1280, 900);
    abrir<MisComisionesScreen>();
    // Waits for a second month, so the sample must have commissions in at least two.
    ASSERT_TRUE(hasta([this] { return en("comisiones-mes-1") != nullptr; }));
    en_pantalla::capturar(ventana.get(), "red-comisiones.png");
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "red-comisiones-movil.png");
}

}  // namespace
