// The balance page's request sheets against the loopback server: the top-up's chips, its
// estimate 350 ms after the last change on the manual clock (an answer for another amount
// dropped), its minimum and its success; the help and plan requests' amounts and error boxes.
#include "presentation/screens/saldo/saldo_sheets.h"

#include "presentation/providers/billing_provider.h"
#include "presentation/screens/saldo/billing_screen.h"
#include "presentation/widgets/campos.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

constexpr const char* kEstimarEnLaHoja = "/api/admin/billing/estimar";

// The subtotal is worked out so that the parts always add up: 20'000'000 - 2'608'696 = 17'391'304.
// The three lines are fixed whatever the total. The last costs 0 micros and has no message count,
// which is the line the sheet must leave out. A tax of 0 serves the case without a breakdown.
std::string estimacionDeHoja(qint64 total, qint64 impuesto) {
    return Json{
        {"data",
         {{"totalMicros", total},
          {"impuesto",
           {{"subtotal", total - impuesto}, {"impuesto", impuesto}, {"etiqueta", "IVA 15 %"}}},
          {"estimaciones",
           {{{"label", "Recordatorios y avisos"}, {"micros", 16000}, {"mensajes", 1086}},
            {{"label", "Campañas"}, {"micros", 74000}, {"mensajes", 234}},
            {{"label", "Respuestas dentro de las 24 horas"}, {"micros", 0}}}}}}}
        .dump();
}

// Drives one sheet at a time. An opener starts the sheet and keeps its coroutine in `tarea`, the
// helpers type and press inside `hoja`, and the end is seen through `terminada` and `resultado`.
// Time has two sources: the sheet's wait follows the manual clock, and the server's delays follow
// the real one.
class SaldoSheetsTest : public PantallaConSesion {
protected:
    void SetUp() override {
        entrarComo("owner");
        e.server.on("GET", "/api/admin/billing",
                    Respuesta{.body = R"({"data":{"billingMode":"plataforma","balanceMicros":5,)"
                                      R"("monthlySpend":[{"micros":1}]}})"});
        e.server.on("GET", "/api/admin/billing/movimientos", Respuesta{.body = "{}"});
        e.server.on("GET", "/api/admin/billing/comprobantes", Respuesta{.body = "{}"});
        // The standing answer for estimates. A case that queues its own gets those first.
        e.server.on("POST", kEstimarEnLaHoja,
                    Respuesta{.body = estimacionDeHoja(20'000'000, 2'608'696)});
        abrirVentana(QSize(1280, 900));
        // The provider is loaded before any sheet opens, since the sheets are handed it as it
        // stands.
        esperar(billing.load());
    }

    // The wait ends at once when the sheet has already answered. Its coroutine was given `billing`
    // by reference, so the provider is disposed of only after that.
    void TearDown() override {
        ventana.reset();
        // A sheet still open ends with the window, a turn later: its answer lands here, not in
        // the next case's fixture.
        hasta([&] { return terminada; }, 2000);
        billing.dispose();
        PantallaConSesion::TearDown();
    }

    // Opens a sheet over the window; its answer lands in `resultado`.
    void abrirRecarga() {
        // A QCoro task runs as soon as it is called, up to its first suspension, so the sheet can
        // be looked up on the next line. The task is stored because the sheet is still open when
        // this returns. Passing `e.reloj` puts the wait before an estimate under the test's
        // control.
        tarea = guardarResultado(showRecargaSheet(ventana.get(), billing, e.reloj));
        hoja = en_pantalla::hojaEn(ventana.get(), "hoja-recarga");
        ASSERT_NE(hoja, nullptr);
    }
    void abrirAyuda() {
        // No clock is passed here or to the plan request: these sheets are driven without moving
        // time.
        tarea = guardarResultado(showAyudaSheet(ventana.get(), billing));
        hoja = en_pantalla::hojaEn(ventana.get(), "hoja-ayuda");
        ASSERT_NE(hoja, nullptr);
    }
    void abrirContratar() {
        tarea = guardarResultado(showContratarSheet(ventana.get(), billing));
        hoja = en_pantalla::hojaEn(ventana.get(), "hoja-contratar");
        ASSERT_NE(hoja, nullptr);
    }

    // The task is taken by value so that it lives in this coroutine's own frame; a reference would
    // dangle once the opener returns. `terminada` is set last, so whoever waits for it can read
    // `resultado` straight away. The answer is true after a request that went through and false
    // when the user closes the sheet.
    QCoro::Task<void> guardarResultado(QCoro::Task<std::optional<bool>> abierta) {
        const std::optional<bool> r = co_await std::move(abierta);
        resultado = r;
        terminada = true;
    }

    // Searches inside the sheet, not the window, so a widget of the same name in the page could
    // not be taken for the sheet's.
    template <class T = QWidget>
    T* en(const char* clave) const {
        return visibleEn<T>(hoja, clave);
    }

    QString titulo() const { return en<QLabel>("recarga-titulo")->text(); }
    // A running total since the server started, not since the last look, so cases compare it with
    // 1, 2, 3 as they go.
    std::size_t estimaciones() const {
        return en_pantalla::pedidasA(e.server, "POST", kEstimarEnLaHoja);
    }
    // Moves the clock and lets the answers in.
    void pasar(std::chrono::milliseconds cuanto) {
        // Advancing the manual clock fires what was due. The 60 ms that follow are real time,
        // needed for the request to reach the server and its answer to come back.
        e.reloj.advance(cuanto);
        bombearHasta([] { return false; }, 60);
    }
    // Types key by key, as a user would, after whatever the field already holds: "5", "0" and "0"
    // in three calls make 500. Use borrar() first to replace the text.
    void teclear(const char* clave, const QString& texto) {
        QWidget* campo = en(clave);
        ASSERT_NE(campo, nullptr) << clave;
        if (auto* linea = qobject_cast<QLineEdit*>(campo)) {
            linea->setFocus();
            QTest::keyClicks(linea, texto);
        } else if (auto* caja = qobject_cast<QPlainTextEdit*>(campo)) {
            caja->setFocus();
            QTest::keyClicks(caja, texto);
        }
    }
    // Goes through a key press so that the field sees an edit by the user; QLineEdit does not emit
    // textEdited when its text is set from code.
    void borrar(const char* clave) {
        auto* linea = en<QLineEdit>(clave);
        linea->selectAll();
        QTest::keyClick(linea, Qt::Key_Backspace);
    }
    // A click of the button itself: the sheet may still be taking its new size after a change.
    void pulsar(const char* clave) {
        QPushButton* boton = en<QPushButton>(clave);
        ASSERT_NE(boton, nullptr) << clave;
        boton->click();
    }
    bool errorVisible(const char* clave) const { return en(clave) != nullptr; }
    // No box gives an empty string, so a wait can poll this before the error appears. The cast is
    // unchecked: pass only the name of an error box.
    QString error(const char* clave) const {
        QWidget* caja = en(clave);
        return caja ? static_cast<CajaDeError*>(caja)->texto() : QString();
    }
    // Walks the requests from the newest back, as the same route may have been posted to several
    // times. The fallback is not JSON, so it cannot equal an expected body.
    std::string ultimoCuerpo(const char* ruta) const {
        const std::vector<Peticion> todas = e.server.peticiones();
        for (auto it = todas.rbegin(); it != todas.rend(); ++it) {
            if (it->method == "POST" && it->path == ruta) {
                return it->body;
            }
        }
        return "(ninguna)";
    }

    // Built in this order because `billing` needs `fuente`. `tarea` comes later and is therefore
    // destroyed before the provider its coroutine refers to.
    BillingRemoteDataSource fuente{e.api};
    BillingProvider billing{fuente};
    QCoro::Task<void> tarea;
    AppSheet* hoja = nullptr;
    std::optional<bool> resultado;
    // Stays true after a sheet ends, so a case that opens several must reset it before each one.
    bool terminada = false;
};

TEST_F(SaldoSheetsTest, TheTopUpAsksOneEstimate350MsAfterTheLastChange) {
    abrirRecarga();
    // The sheet opens with 2000 cents chosen and its title already written. The loading mark is
    // there too, before any request has gone out.
    EXPECT_TRUE(en<QPushButton>("recarga-chip-2000")->isChecked());
    EXPECT_EQ(titulo(), "20.00 $ te alcanzan para");
    EXPECT_NE(en("recarga-cargando"), nullptr);
    // 349 ms and then 1 more: the request must leave at 350 and not earlier.
    pasar(349ms);
    EXPECT_EQ(estimaciones(), 0u);
    pasar(1ms);
    ASSERT_TRUE(hasta([&] { return en("recarga-linea-0") != nullptr; }));
    EXPECT_EQ(estimaciones(), 1u);
    EXPECT_EQ(ultimoCuerpo(kEstimarEnLaHoja), R"({"amountCents":2000})");
    // The tax rows, and no row for the free category.
    ASSERT_NE(en("recarga-desglose"), nullptr);
    const QString textos = en_pantalla::textosDe(hoja);
    EXPECT_TRUE(textos.contains("Saldo para tus mensajes"));
    EXPECT_TRUE(textos.contains("IVA 15 %"));
    EXPECT_TRUE(textos.contains("El impuesto ya está incluido en el precio."));
    EXPECT_FALSE(textos.contains("Respuestas dentro de las 24 horas"));
    EXPECT_EQ(en<QLabel>("recarga-linea-0")->text(), "~1086");
    EXPECT_EQ(en("recarga-linea-2"), nullptr);
    EXPECT_EQ(en("recarga-cargando"), nullptr);

    // 5, 50, 500 within 350 ms: one estimate, for the last.
    teclear("recarga-monto", "5");
    pasar(200ms);
    teclear("recarga-monto", "0");
    pasar(200ms);
    teclear("recarga-monto", "0");
    // Each key restarts the wait. Counting from the "5", the keys fall at 0, 200 and 400 ms, so at
    // 749 nothing has been asked and at 750 the request for 500 leaves. Without the restart, one
    // for 50 would have left at 350.
    pasar(349ms);
    EXPECT_EQ(estimaciones(), 1u);
    pasar(1ms);
    ASSERT_TRUE(hasta([&] { return estimaciones() == 2u; }));
    EXPECT_EQ(ultimoCuerpo(kEstimarEnLaHoja), R"({"amountCents":50000})");
    EXPECT_EQ(titulo(), "500.00 $ te alcanzan para");
    // A typed amount marks no chip, even one of a preset's value.
    borrar("recarga-monto");
    teclear("recarga-monto", "10");
    EXPECT_FALSE(en<QPushButton>("recarga-chip-1000")->isChecked());
    EXPECT_FALSE(en<QPushButton>("recarga-chip-2000")->isChecked());
    // Clearing the field and typing "1" and "0" are all edits, but the clock did not move between
    // them, so they add just one request.
    pasar(350ms);
    ASSERT_TRUE(hasta([&] { return estimaciones() == 3u; }));

    // Letters: no amount, no request, the lines of the last estimate stay.
    borrar("recarga-monto");
    teclear("recarga-monto", "abc");
    EXPECT_EQ(titulo(), "Escribe una cantidad");
    // Longer than the 350 ms wait, so an estimate that had been scheduled would have shown up in
    // the count.
    pasar(400ms);
    EXPECT_EQ(estimaciones(), 3u);
    EXPECT_NE(en("recarga-linea-0"), nullptr);
    // An amount whose cents do not fit is no amount either: nothing wrapped is asked.
    borrar("recarga-monto");
    // Twenty nines are already beyond a signed 64-bit integer, which ends near 9.2e18, even before
    // the conversion to cents.
    teclear("recarga-monto", "99999999999999999999");
    EXPECT_EQ(titulo(), "Escribe una cantidad");
    pasar(400ms);
    EXPECT_EQ(estimaciones(), 3u);

    // A chip after typing empties the field and is marked.
    QTest::mouseClick(en<QPushButton>("recarga-chip-5000"), Qt::LeftButton);
    EXPECT_TRUE(en<QLineEdit>("recarga-monto")->text().isEmpty());
    EXPECT_TRUE(en<QPushButton>("recarga-chip-5000")->isChecked());
    EXPECT_EQ(titulo(), "50.00 $ te alcanzan para");
}

TEST_F(SaldoSheetsTest, AnEstimateForAnotherAmountThanTheSheetsIsDropped) {
    // The first answer takes 400 ms of real time, long enough to type another amount while it is
    // on its way. The second comes at once. Their tax is 0.
    e.server.enCola("POST", kEstimarEnLaHoja,
                    {Respuesta{.body = estimacionDeHoja(20'000'000, 0), .delay = 400ms},
                     Respuesta{.body = estimacionDeHoja(50'000'000, 0)}});
    abrirRecarga();
    pasar(350ms);
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    teclear("recarga-monto", "50");
    // The answer for 20 dollars arrives under the title of 50: dropped.
    bombearHasta([] { return false; }, 600);
    EXPECT_EQ(titulo(), "50.00 $ te alcanzan para");
    EXPECT_EQ(en("recarga-linea-0"), nullptr);
    EXPECT_NE(en("recarga-cargando"), nullptr);
    pasar(350ms);
    ASSERT_TRUE(hasta([&] { return en("recarga-linea-0") != nullptr; }));
    // Without tax, no breakdown rows.
    EXPECT_EQ(en("recarga-desglose"), nullptr);
}

TEST_F(SaldoSheetsTest, TheTopUpRefusesLessThanADollarAndClosesOnceAnnounced) {
    e.server.enCola("POST", "/api/admin/billing/recargas",
                    {Respuesta{.status = 422, .body = R"({"message":"Monto no válido"})"},
                     Respuesta{.body = "{}"}});
    abrirRecarga();
    // The comma works as the decimal mark and the title writes it back with a point. 0,99 is 99
    // cents, one short of the minimum, yet the title still accepts it: the minimum is checked on
    // sending.
    teclear("recarga-monto", "0,99");
    EXPECT_EQ(titulo(), "0.99 $ te alcanzan para");
    pulsar("recarga-enviar");
    EXPECT_EQ(error("recarga-error"), "La recarga mínima es de 1 dólar.");
    // The refusal happens in the sheet, with no request made.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/billing/recargas"), 0u);
    // Typing clears it.
    borrar("recarga-monto");
    teclear("recarga-monto", "12,5");
    EXPECT_FALSE(errorVisible("recarga-error"));
    teclear("recarga-referencia", " transferencia 881 ");
    pulsar("recarga-enviar");
    // A refusal from the server goes to the same box with the server's own words, and the sheet
    // stays open with what was typed, ready to be sent again unchanged.
    ASSERT_TRUE(hasta([&] { return error("recarga-error") == "Monto no válido"; }));
    EXPECT_EQ(en<QLineEdit>("recarga-monto")->text(), "12,5");
    pulsar("recarga-enviar");
    ASSERT_TRUE(hasta([&] { return terminada; }));
    EXPECT_EQ(resultado, true);
    // 12,5 becomes 1250 cents, and the spaces around the reference are trimmed.
    EXPECT_EQ(ultimoCuerpo("/api/admin/billing/recargas"),
              R"({"amountCents":1250,"note":"transferencia 881"})");
}

TEST_F(SaldoSheetsTest, ARequestSheetClosesOnlyThroughItsButtonsWhichRestWhileItSends) {
    // The delay keeps the request in flight long enough to see the buttons disabled.
    e.server.on("POST", "/api/admin/billing/recargas", Respuesta{.body = "{}", .delay = 400ms});
    abrirRecarga();
    // Near the corner of the veil, away from the sheet. Neither this click nor Escape may end it,
    // so that a half-written request is not lost by accident.
    QTest::mouseClick(findByName(ventana.get(), QStringLiteral("app-sheet-velo")), Qt::LeftButton,
                      {}, QPoint(4, 4));
    QTest::keyClick(hoja, Qt::Key_Escape);
    bombearHasta([] { return false; }, 60);
    EXPECT_FALSE(terminada);
    ASSERT_TRUE(hoja->isVisible());

    teclear("recarga-monto", "5");
    pulsar("recarga-enviar");
    // The lookup still finds the button while it is disabled, so the wait is for its state and not
    // for its disappearance.
    ASSERT_TRUE(hasta([&] { return !en<QWidget>("recarga-cerrar")->isEnabled(); }));
    EXPECT_FALSE(en<QWidget>("recarga-cancelar")->isEnabled());
    ASSERT_TRUE(hasta([&] { return terminada; }));
    EXPECT_EQ(resultado, true);
}

TEST_F(SaldoSheetsTest, TheHelpAmountIsReadExactlyAndOnlyItsFieldClearsTheError) {
    e.server.on("POST", "/api/admin/billing/ayuda", Respuesta{.body = "{}"});
    // An amount that can be read must reach 100 cents: 0,5 is 50 and -3 is negative, so both are
    // refused, while 1 is exactly enough. 12,345 is 1234.5 cents and rounds to 1235. Text that is
    // not an amount, an exponent such as 1e300 or an empty field does not block the request: it
    // goes without `amountCents`, hence "{}".
    const struct {
        const char* monto;
        const char* cuerpo;  // none: the minimum error
    } casos[] = {
        {"0,5", nullptr},
        {"-3", nullptr},
        {"1", R"({"amountCents":100})"},
        {"12,345", R"({"amountCents":1235})"},
        {"doce", "{}"},
        {"1e300", "{}"},
        {"", "{}"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.monto);
        // The last case's sheet goes first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        terminada = false;
        abrirAyuda();
        teclear("ayuda-monto", QString::fromUtf8(c.monto));
        // Requests pile up over the rows, so a refusal is checked against the count just before
        // pressing.
        const std::size_t antes =
            en_pantalla::pedidasA(e.server, "POST", "/api/admin/billing/ayuda");
        pulsar("ayuda-enviar");
        if (!c.cuerpo) {
            EXPECT_EQ(error("ayuda-error"), "Si pones cantidad, que sea de 1 dólar o más.");
            // The note leaves it; the amount clears it.
            teclear("ayuda-nota", "x");
            EXPECT_TRUE(errorVisible("ayuda-error"));
            // The text becomes "0,50" or "-30", still under the minimum: it is the edit that
            // clears the error, not a valid amount.
            teclear("ayuda-monto", "0");
            EXPECT_FALSE(errorVisible("ayuda-error"));
            EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/billing/ayuda"), antes);
            // Closing without sending must answer false, and must end before the next row opens
            // its sheet.
            QTest::mouseClick(en<QWidget>("ayuda-cerrar"), Qt::LeftButton);
            ASSERT_TRUE(hasta([&] { return terminada; }));
            EXPECT_EQ(resultado, false);
            continue;
        }
        ASSERT_TRUE(hasta([&] { return terminada; }));
        EXPECT_EQ(resultado, true);
        EXPECT_EQ(ultimoCuerpo("/api/admin/billing/ayuda"), c.cuerpo);
    }
}

TEST_F(SaldoSheetsTest, APlanRequestSendsItsNoteAndTypingHidesAFailure) {
    // The first try fails and the second goes through, in the order they are queued.
    e.server.enCola(
        "POST", "/api/admin/billing/contratar",
        {Respuesta{.status = 500, .body = R"({"message":"No llegó"})"}, Respuesta{.body = "{}"}});
    abrirContratar();
    pulsar("contratar-enviar");
    ASSERT_TRUE(hasta([&] { return error("contratar-error") == "No llegó"; }));
    // An empty note is left out of the body instead of being sent as an empty string.
    EXPECT_EQ(ultimoCuerpo("/api/admin/billing/contratar"), "{}");
    teclear("contratar-nota", "Vendo ropa");
    // In this sheet the note does clear the box, unlike in the help sheet, where only the amount
    // does.
    EXPECT_FALSE(errorVisible("contratar-error"));
    pulsar("contratar-enviar");
    ASSERT_TRUE(hasta([&] { return terminada; }));
    EXPECT_EQ(resultado, true);
    EXPECT_EQ(ultimoCuerpo("/api/admin/billing/contratar"), R"({"note":"Vendo ropa"})");
}

TEST_F(SaldoSheetsTest, TopUpScreenshots) {
    abrirRecarga();
    pasar(350ms);
    // Waits for the lines so that the capture does not show the loading state.
    ASSERT_TRUE(hasta([&] { return en("recarga-linea-0") != nullptr; }));
    bombearHasta([] { return false; }, 100);
    en_pantalla::capturar(ventana.get(), "recarga.png");
    ventana->resize(600, 900);
    bombearHasta([] { return false; }, 150);
    en_pantalla::capturar(ventana.get(), "recarga-600.png");
}

}  // namespace
