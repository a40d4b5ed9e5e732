// The price list page against the loopback server: its cards and rows, the amount dialog with
// its exact reading, the AI caps and spend, a failed reload, and the demo server's sample.
#include "presentation/screens/precios/precios_screen.h"

#include "data/datasources/precios_remote_datasource.h"
#include "presentation/providers/precios_provider.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/estados.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "vistazo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using con_sesion::hasta;

// Works the price page through its rows and dialogs and checks both ends: the texts it shows and
// the JSON that a save sends. The fixture signs in and scripts the three GET answers from the
// samples below; each page test then calls abrir(), which adds the page and waits until it is
// loaded. From there a test taps a row, types an amount and compares the PUT, changing a server
// answer just before the step that should meet it. One test checks the amount functions without a
// page, and with SERVIDOR_DEMO defined a derived fixture saves captures.
constexpr const char* kRutaDeLaLista = "/api/admin/precios";
constexpr const char* kRutaPersonalizada = "/api/admin/precios/personalizados";
constexpr const char* kRutaDeIA = "/api/admin/precios/ia";

// Prices are in cents and tariffs in micros, millionths of the unit shown. "whatsapp" has no kind
// and "raro" has one the page does not know; both are there on purpose for the card test.
const char* const kPreciosDePrueba = R"({"data":{"precios":[
    {"key":"base","cents":0,"label":"Plan base","kind":"canal"},
    {"key":"whatsapp","cents":0,"label":"WhatsApp"},
    {"key":"instagram","cents":500,"label":"Instagram","kind":"canal"},
    {"key":"equipo","cents":500,"label":"Cada persona más","kind":"equipo"},
    {"key":"ficha","cents":300,"label":"Cada profesional sin cuenta","kind":"ficha"},
    {"key":"raro","cents":100,"label":"Otro","kind":"raro"}],
  "tarifas":[{"category":"marketing","micros":12345,"label":"Marketing"},
             {"category":"service","micros":0,"label":"Servicio"}]}})";

// Only "mediana" has a price of its own, for the base plan, so "grande" shows what happens without
// one. The counts 1 and 3 cover singular and plural.
const char* const kPersonalizadosDePrueba = R"({"data":{
  "empresas":[{"tamano":"mediana","cuantas":1},{"tamano":"grande","cuantas":3}],
  "precios":[{"tamano":"mediana","key":"base","cents":4900}]}})";

// Three edges of the spend: a cap of zero with something spent, a spend one micro below its cap,
// and a company with no calls. Among the caps, null means no cap at all.
const char* const kIADePrueba = R"({"data":{
  "empresas":[{"nombre":"Sur","llamadas":1,"gastadoMicros":20,"topeMicros":0},
              {"nombre":"Norte","llamadas":7,"gastadoMicros":999999,"topeMicros":1000000},
              {"nombre":"Quieta","llamadas":0,"gastadoMicros":0,"topeMicros":1000000}],
  "topes":[{"tamano":"pequena","micros":10000000},{"tamano":"grande","micros":null}]}})";

class PreciosScreenTest : public PantallaConSesion {
protected:
    explicit PreciosScreenTest(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    // The answers are in place before a test can create the page, because its first load asks for
    // all three.
    void SetUp() override {
        entrarComo("superadmin");
        e.server.on("GET", kRutaDeLaLista, Respuesta{.body = kPreciosDePrueba});
        e.server.on("GET", kRutaPersonalizada, Respuesta{.body = kPersonalizadosDePrueba});
        e.server.on("GET", kRutaDeIA, Respuesta{.body = kIADePrueba});
        abrirVentana();
    }

    // The window goes first and takes the page with it, since the page uses `precios`; only then
    // is the provider disposed of and the session closed by the base.
    void TearDown() override {
        ventana.reset();
        precios.dispose();
        PantallaConSesion::TearDown();
    }

    // The layout hands the page to the window, which deletes it, so tests keep the pointer but
    // never free it.
    PreciosScreen* abrir() {
        auto* p = new PreciosScreen(precios);
        ventana->layout()->addWidget(p);
        EXPECT_TRUE(hasta([&] { return precios.state() == LoadState::ready; }));
        // The condition never holds, so this runs events for the full 50 ms and lets the page
        // build its rows after the state turns ready.
        bombearHasta([] { return false; }, 50);
        return p;
    }

    // A missing label fails the test by name and yields an empty string, so the comparison in the
    // caller fails too instead of crashing.
    QString texto(const char* clave) {
        auto* l = visibleEn<QLabel>(ventana.get(), clave);
        EXPECT_NE(l, nullptr) << clave;
        return l ? l->text() : QString();
    }

    // The amount dialog opened by the row `clave`.
    AppSheet* tocar(const char* clave) {
        auto* fila = visibleEn<QPushButton>(ventana.get(), clave);
        EXPECT_NE(fila, nullptr) << clave;
        if (!fila) {
            return nullptr;
        }
        // click() works on a row that is scrolled out of view, which a mouse click at a position
        // would not reach.
        fila->click();
        return en_pantalla::hojaEn(ventana.get(), "precios-cantidad");
    }

    QLineEdit* campo(AppSheet* hoja) {
        return requerido<QLineEdit>(hoja, "precios-cantidad-campo");
    }

    // Types `cantidad` and presses "Guardar".
    void guardarCon(AppSheet* hoja, const QString& cantidad) {
        // The typed text replaces what the dialog held, so the same sheet can be used for several
        // amounts.
        escribirEn(campo(hoja), cantidad);
        requerido<QPushButton>(hoja, "precios-cantidad-guardar")->click();
    }

    // The body of the last PUT to `ruta`, once it came.
    Json puesto(const std::string& ruta) {
        // Takes the last PUT recorded for the path. A test that saves twice to the same path must
        // clear the record in between, or the first body would answer at once for the second.
        std::optional<Peticion> p;
        EXPECT_TRUE(hasta([&] {
            p = ultimaPeticion(
                e.server, [&](const Peticion& x) { return x.method == "PUT" && x.path == ruta; });
            return p.has_value();
        })) << ruta;
        // When no PUT came this is a null JSON value, which differs from the bodies the tests
        // expect.
        return p ? Json::parse(p->body) : Json();
    }

    // Declared before the provider that is built on it, so it also outlives it.
    PreciosRemoteDataSource fuente{e.api};
    PreciosProvider precios{fuente};
};

TEST_F(PreciosScreenTest, TheCardsComeInOrderWithTheirTotalsAndRows) {
    PreciosScreen* p = abrir();
    QStringList tarjetas;
    // Cards are told apart by name prefix and class name. findChildren() follows the order of the
    // widget tree, so the comparison below also fixes the order of the cards.
    for (const QWidget* w : p->findChildren<QWidget*>()) {
        if (w->objectName().startsWith(u"precios-") && w->inherits("AppCard")) {
            tarjetas << w->objectName();
        }
    }
    EXPECT_EQ(tarjetas, (QStringList{"precios-totales", "precios-plan", "precios-canales",
                                     "precios-equipo", "precios-fichas", "precios-personalizados",
                                     "precios-meta", "precios-ia"}));
    // 0 + 0 + 500 + 500 + 300 + 100 = 1400 cents. The entry of unknown kind counts in the total
    // even though it gets no row.
    EXPECT_EQ(texto("precios-total"), QStringLiteral("14.00 $ al mes"));
    EXPECT_EQ(texto("precios-solo-base"), QStringLiteral("Con solo el plan base: 0.00 $."));
    EXPECT_EQ(texto("precio-base-valor"), QStringLiteral("0.00 $"));
    // A channel that costs zero reads as included, while the base plan at zero still shows its
    // amount.
    EXPECT_EQ(texto("precio-whatsapp-valor"), QStringLiteral("Incluido"));
    EXPECT_EQ(texto("precio-instagram-valor"), QStringLiteral("5.00 $"));
    EXPECT_EQ(visibleEn<QWidget>(p, "precio-raro"), nullptr) << "otro tipo no tiene tarjeta";
    // Its entry carries no kind, and it must still land in the card of the channels.
    EXPECT_NE(p->findChild<QWidget*>("precios-canales")->findChild<QWidget*>("precio-whatsapp"),
              nullptr);
    // 12345 micros are 0.012345; the row shows four decimals and the dialog all six.
    EXPECT_EQ(texto("tarifa-marketing-valor"), QStringLiteral("0.0123 $"));
    EXPECT_EQ(texto("tarifa-service-valor"), QStringLiteral("Sin coste"));
    EXPECT_EQ(texto("escalon-mediana"), QStringLiteral("Mediana empresa · 1 empresa"));
    EXPECT_EQ(texto("escalon-grande"), QStringLiteral("Gran empresa · 3 empresas"));
    EXPECT_EQ(texto("escalon-mediana-base-valor"), QStringLiteral("$49.00"));
    EXPECT_EQ(texto("escalon-mediana-base-normal"), QStringLiteral("Normal: $0.00"));
    // Without a price of its own this size shows the normal one, here zero, and the line that
    // compares it with the normal price is left out.
    EXPECT_EQ(texto("escalon-grande-base-valor"), QStringLiteral("$0.00"));
    EXPECT_EQ(visibleEn<QLabel>(p, "escalon-grande-base-normal"), nullptr);
    EXPECT_EQ(visibleEn<QWidget>(p, "escalon-mediana-instagram"), nullptr);
}

TEST_F(PreciosScreenTest, TheDialogReadsTheTypedAmountExactlyAndRefusesWhatIsNoAmount) {
    abrir();
    e.server.on("PUT", "/api/admin/precios/instagram", Respuesta{.body = "{}"});
    AppSheet* hoja = tocar("precio-instagram");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(campo(hoja)->text(), QStringLiteral("5.00"));
    // A negative, a word, an exponent and a number with far too many digits. Each refusal leaves
    // the dialog open, so one sheet serves all four.
    for (const char* mal : {"-3", "diez", "1e40", "99999999999999999"}) {
        SCOPED_TRACE(mal);
        guardarCon(hoja, QString::fromUtf8(mal));
        EXPECT_EQ(texto("precios-cantidad-error"), QStringLiteral("Escribe una cantidad válida"));
        EXPECT_TRUE(hoja->isVisible());
    }
    QTest::keyClick(campo(hoja), Qt::Key_1);
    EXPECT_FALSE(requerido<QLabel>(hoja, "precios-cantidad-error")->isVisible())
        << "al escribir se borra el error";
    // The decimal comma is accepted like a point: 7,25 becomes 725 cents.
    guardarCon(hoja, QStringLiteral("7,25"));
    EXPECT_EQ(puesto("/api/admin/precios/instagram"), j(R"({"cents":725})"));
    EXPECT_TRUE(
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == u"Precio actualizado"; }));

    // Clears the PUT of 725, which puesto() would otherwise return again for the next save.
    e.server.limpiar();
    hoja = tocar("precio-instagram");
    ASSERT_NE(hoja, nullptr);
    // 1,005 is 100.5 cents and rounds up to 101. Multiplying in floating point gives slightly less
    // than 100.5 and would send 100, so the digits have to be read exactly.
    guardarCon(hoja, QStringLiteral("1,005"));
    EXPECT_EQ(puesto("/api/admin/precios/instagram"), j(R"({"cents":101})"));

    hoja = tocar("precio-base");
    ASSERT_NE(hoja, nullptr);
    // Zero is a readable amount, but the base plan refuses it with a message of its own.
    guardarCon(hoja, QStringLiteral("0"));
    EXPECT_EQ(texto("precios-cantidad-error"), QStringLiteral("No puede ser cero"));
    requerido<QPushButton>(hoja, "precios-cantidad-cancelar")->click();
    EXPECT_TRUE(hasta([&] { return !hoja->isVisible(); }));
}

TEST_F(PreciosScreenTest, AnUnchangedAmountSendsNothingAndATariffOpensExact) {
    abrir();
    AppSheet* hoja = tocar("tarifa-marketing");
    ASSERT_NE(hoja, nullptr);
    // The row shows 0.0123, but the dialog must open with every digit: from the short form, an
    // untouched save would turn 12345 micros into 12300.
    EXPECT_EQ(campo(hoja)->text(), QStringLiteral("0.012345"));
    // Drops the requests of the page load, so that an empty record below speaks only for the save.
    e.server.limpiar();
    requerido<QPushButton>(hoja, "precios-cantidad-guardar")->click();
    // Nothing is expected to arrive, so the full 300 ms are spent giving a stray request or
    // message time to appear.
    bombearHasta([] { return false; }, 300);
    EXPECT_TRUE(e.server.peticiones().empty());
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QString());

    e.server.on("PUT", "/api/admin/precios/tarifas/marketing", Respuesta{.body = "{}"});
    hoja = tocar("tarifa-marketing");
    ASSERT_NE(hoja, nullptr);
    // Seven decimals, one more than a micro can hold: 12345.6 rounds to 12346.
    guardarCon(hoja, QStringLiteral("0.0123456"));
    EXPECT_EQ(puesto("/api/admin/precios/tarifas/marketing"), j(R"({"micros":12346})"));
}

TEST_F(PreciosScreenTest, CustomPricesAndCapsOfferTheirRemovalOnlyWhenThereIsOne) {
    abrir();
    e.server.on("PUT", "/api/admin/precios/personalizados/mediana/base", Respuesta{.body = "{}"});
    AppSheet* hoja = tocar("escalon-mediana-base");
    ASSERT_NE(hoja, nullptr);
    requerido<QPushButton>(hoja, "precios-cantidad-quitar")->click();
    // Removal is sent as an explicit null on the same path as a save, not as zero, which would be
    // a price.
    EXPECT_EQ(puesto("/api/admin/precios/personalizados/mediana/base"), j(R"({"cents":null})"));
    EXPECT_TRUE(
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == u"Vuelve al precio normal"; }));

    hoja = tocar("escalon-grande-equipo");
    ASSERT_NE(hoja, nullptr);
    // The sample has no custom price for this size, so there is nothing to remove and the button
    // is not created.
    EXPECT_EQ(hoja->findChild<QPushButton*>("precios-cantidad-quitar"), nullptr);
    hoja->reject();
    EXPECT_TRUE(hasta([&] { return !hoja->isVisible(); }));

    e.server.on("PUT", "/api/admin/precios/ia/topes/grande", Respuesta{.body = "{}"});
    hoja = tocar("tope-ia-grande");
    ASSERT_NE(hoja, nullptr);
    // This cap is null in the sample, so 5.00 is an amount the dialog proposes and not one the
    // server sent. Having no cap, it offers no removal either.
    EXPECT_EQ(campo(hoja)->text(), QStringLiteral("5.00"));
    EXPECT_EQ(hoja->findChild<QPushButton*>("precios-cantidad-quitar"), nullptr);
    guardarCon(hoja, QStringLiteral("3"));
    // Caps are sent in micros, so 3 becomes 3000000, where a price would become 300 cents.
    EXPECT_EQ(puesto("/api/admin/precios/ia/topes/grande"), j(R"({"micros":3000000})"));

    e.server.on("PUT", "/api/admin/precios/ia/topes/pequena", Respuesta{.body = "{}"});
    hoja = tocar("tope-ia-pequena");
    ASSERT_NE(hoja, nullptr);
    EXPECT_EQ(campo(hoja)->text(), QStringLiteral("10.00"));
    requerido<QPushButton>(hoja, "precios-cantidad-quitar")->click();
    EXPECT_EQ(puesto("/api/admin/precios/ia/topes/pequena"), j(R"({"micros":null})"));
    EXPECT_TRUE(hasta([&] { return en_pantalla::snackDe(ventana.get()) == u"Sin tope"; }));
}

TEST_F(PreciosScreenTest, TheAISpendShowsPercentagesOfTheCapAndOnlyCompaniesThatUsedIt) {
    PreciosScreen* p = abrir();
    EXPECT_EQ(texto("tope-ia-pequena-valor"), QStringLiteral("10.00 $ al mes"));
    EXPECT_EQ(texto("tope-ia-grande-valor"), QStringLiteral("Sin tope"));
    // 20 + 999999 + 0 = 1000019 micros, shown with two decimals.
    EXPECT_EQ(texto("gasto-ia-del-mes"), QStringLiteral("1.00 $"));
    EXPECT_EQ(texto("consumo-ia-0"), QStringLiteral("Sur · 1 uso"));
    // The cap is zero, so no percentage can be divided out; any spend against it reads as 100 %
    // and is marked as an error. The 20 micros themselves round to 0.00.
    EXPECT_EQ(texto("consumo-ia-0-valor"), QStringLiteral("0.00 $ · 100 %"));
    EXPECT_EQ(visibleEn<QLabel>(p, "consumo-ia-0-valor")->property("rol"), QStringLiteral("error"));
    EXPECT_EQ(texto("consumo-ia-1"), QStringLiteral("Norte · 7 usos"));
    // 999999 of 1000000 is 99.9999 %. The percentage is cut to 99, so it does not read 100 before
    // the cap is reached, while the amount beside it rounds to 1.00.
    EXPECT_EQ(texto("consumo-ia-1-valor"), QStringLiteral("1.00 $ · 99 %"));
    EXPECT_FALSE(visibleEn<QLabel>(p, "consumo-ia-1-valor")->property("rol").isValid());
    // This company made no calls, so it gets no row although the server lists it.
    EXPECT_EQ(visibleEn<QLabel>(p, "consumo-ia-2"), nullptr);

    e.server.on("GET", kRutaDeIA, Respuesta{.body = R"({"data":{"empresas":[
        {"nombre":"Quieta","llamadas":0,"gastadoMicros":0}],"topes":[{"tamano":"pequena","micros":0}]}})"});
    esperar(precios.load(false));
    bombearHasta([] { return false; }, 50);
    // A cap of zero means no AI at all, unlike null, which means no cap.
    EXPECT_EQ(texto("tope-ia-pequena-valor"), QStringLiteral("Sin IA"));
    EXPECT_EQ(texto("consumo-ia-ninguno"),
              QStringLiteral("Este mes ninguna empresa ha usado IA todavía."));

    // An answer without caps and a failed answer must look the same: the AI card goes away and the
    // rest of the page stays ready.
    for (const Respuesta& sinTopes :
         {Respuesta{.body = R"({"data":{"empresas":[],"topes":[]}})"},
          Respuesta{.status = 500, .body = R"({"message":"Sin IA."})"}}) {
        e.server.on("GET", kRutaDeIA, sinTopes);
        esperar(precios.load(false));
        bombearHasta([] { return false; }, 50);
        EXPECT_EQ(precios.state(), LoadState::ready);
        EXPECT_EQ(visibleEn<QWidget>(p, "precios-ia"), nullptr);
        EXPECT_NE(visibleEn<QWidget>(p, "precios-meta"), nullptr);
    }
}

TEST_F(PreciosScreenTest, ASaveWhoseReloadFailsShowsTheErrorViewThatRetries) {
    abrir();
    e.server.on("PUT", "/api/admin/precios/instagram", Respuesta{.body = "{}"});
    // Set after the page has loaded, so the save goes through and only the reload behind it fails.
    e.server.on("GET", kRutaDeLaLista,
                Respuesta{.status = 500, .body = R"({"message":"La lista no cargó."})"});
    AppSheet* hoja = tocar("precio-instagram");
    ASSERT_NE(hoja, nullptr);
    // Must differ from the 5.00 the dialog opens with, because an unchanged amount sends nothing.
    guardarCon(hoja, QStringLiteral("6"));
    ASSERT_TRUE(hasta([&] { return visibleEn<ErrorState>(ventana.get(), "precios-error"); }));
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get()).contains(u"La lista no cargó."));
    // The save itself worked, so its message still shows next to the error view of the reload.
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), QStringLiteral("Precio actualizado"));

    // The good list is back before the retry is pressed; that one click has to bring the cards
    // back.
    e.server.on("GET", kRutaDeLaLista, Respuesta{.body = kPreciosDePrueba});
    visibleEn<ErrorState>(ventana.get(), "precios-error")->retryButton()->click();
    EXPECT_TRUE(hasta([&] { return visibleEn<QWidget>(ventana.get(), "precios-tarjetas"); }));

    e.server.on("PUT", "/api/admin/precios/instagram",
                Respuesta{.status = 422, .body = R"({"message":"Precio inválido."})"});
    hoja = tocar("precio-instagram");
    ASSERT_NE(hoja, nullptr);
    guardarCon(hoja, QStringLiteral("8"));
    // When the save is refused, the server's own words are shown, and in an error snack bar.
    EXPECT_TRUE(hasta([&] { return en_pantalla::snackDe(ventana.get()) == u"Precio inválido."; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST(CantidadDePreciosTest, AmountsAreWrittenAndReadExactly) {
    EXPECT_EQ(cantidadExacta(12345, 6, 4), QStringLiteral("0.012345"));
    // Padded with zeros to at least four decimals, while 12345 above keeps all six: the exact form
    // never drops a digit that counts.
    EXPECT_EQ(cantidadExacta(74000, 6, 4), QStringLiteral("0.0740"));
    EXPECT_EQ(cantidadExacta(5'000'000, 6, 2), QStringLiteral("5.00"));
    EXPECT_EQ(cantidadExacta(725, 2, 2), QStringLiteral("7.25"));
    EXPECT_EQ(cantidadConPunto(12345, 6, 4), QStringLiteral("0.0123"));
    // This form rounds to a fixed number of decimals, so 999999 micros read 1.00. It suits rows
    // but not the dialog, which would send the rounded amount back.
    EXPECT_EQ(cantidadConPunto(999'999, 6, 2), QStringLiteral("1.00"));
    EXPECT_EQ(leerCantidad(QStringLiteral(" 1,005 "), 2, 0).cantidad, 101);
    EXPECT_EQ(leerCantidad(QStringLiteral("0.0123456"), 6, 0).cantidad, 12346);
    // Rounded up this would be 10^15 cents; it is refused with the usual message instead of being
    // returned.
    EXPECT_EQ(leerCantidad(QStringLiteral("9999999999999.995"), 2, 0).error,
              QStringLiteral("Escribe una cantidad válida"));
}

#ifdef SERVIDOR_DEMO
// The demo's price list as the platform operator sees it, at both widths, and its dialog.
class PreciosScreenDemoTest : public ConLaDemo<PreciosScreenTest> {
protected:
    // The size and the account to sign in with go to ConLaDemo, which wraps the fixture above, so
    // abrir() and tocar() serve here too.
    PreciosScreenDemoTest()
        : ConLaDemo(QSize(1280, 2100), QStringLiteral("plataforma@marvessa.ec")) {}
};

TEST_F(PreciosScreenDemoTest, Screenshots) {
    PreciosScreen* p = abrir();
    ASSERT_EQ(precios.state(), LoadState::ready);
    // The AI card is hidden when there are no caps, and the capture would then lack it.
    ASSERT_FALSE(precios.topesIA().empty());
    bombearHasta([] { return false; }, 200);
    // Compared with an empty list, so a failure prints the rows that overlap.
    EXPECT_EQ(filasSolapadas(p), QStringList());
    en_pantalla::capturar(ventana.get(), "precios.png");
    AppSheet* hoja = tocar("escalon-mediana-base");
    ASSERT_NE(hoja, nullptr);
    bombearHasta([] { return false; }, 200);
    en_pantalla::capturar(ventana.get(), "precios-dialogo.png");
    hoja->reject();
    // The sheet must be gone before the window is resized, or it would still be in the narrow
    // capture.
    ASSERT_TRUE(hasta([&] { return !hoja->isVisible(); }));

    ventana->resize(600, 2600);
    // Gives the page time to lay itself out at 600 wide before its rows are checked again.
    bombearHasta([] { return false; }, 300);
    EXPECT_EQ(filasSolapadas(p), QStringList());
    en_pantalla::capturar(ventana.get(), "precios-600.png");
    // The window is made shorter before the dialog opens, so the sheet is placed for the height
    // that is captured.
    ventana->resize(600, 1000);
    hoja = tocar("tarifa-marketing");
    ASSERT_NE(hoja, nullptr);
    bombearHasta([] { return false; }, 300);
    en_pantalla::capturar(ventana.get(), "precios-dialogo-600.png");
    hoja->reject();
}
#endif

}  // namespace
