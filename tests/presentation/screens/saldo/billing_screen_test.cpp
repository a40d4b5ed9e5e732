// The balance page against the loopback server and the user's encrypted store: the head card by
// plan and mode, the balance and the AI quota in their colours, the movements and receipts, a
// receipt saved through the scripted save dialog, a cancelled top-up, and the demo's sample.
#include "presentation/screens/saldo/billing_screen.h"

#include "presentation/providers/billing_provider.h"
#include "presentation/widgets/estados.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "vistazo.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using con_sesion::hasta;

// servir() answers these three routes together, so a case that changes the balance also restates
// its movements and receipts instead of keeping those of the state before.
constexpr const char* kSaldoDeLaPantalla = "/api/admin/billing";
constexpr const char* kMovimientosDeLaPantalla = "/api/admin/billing/movimientos";
constexpr const char* kComprobantesDeLaPantalla = "/api/admin/billing/comprobantes";

// The smallest answer that puts the page in the mode with a balance and a top-up button. Amounts
// are in micros, a million to the dollar: -1'500'000 shows as "-1.50 $". Cases that need more add
// their keys under "data"; left as it is, it carries no pending top-ups, which is what the
// cancelling case reloads with.
Json saldoDePlataforma(qint64 micros) {
    return {{"data", {{"billingMode", "plataforma"}, {"balanceMicros", micros}}}};
}

// Keeps one page and one provider for a whole case. A case either sets the answers with servir()
// and then opens, so that the first load brings them, or opens first and goes through several
// states with mostrar(), which also checks that the same page redraws from one to the next.
class BillingScreenTest : public PantallaConSesion {
protected:
    // Cases build the fixture with the empty default; the parameter is there for a derived fixture
    // that hands the base another server.
    explicit BillingScreenTest(QUrl otroServidor = QUrl())
        : PantallaConSesion(std::move(otroServidor)) {}

    // The answers are in place before any page exists, because a page gets its data as soon as it
    // opens. A zero balance is the neutral start: no error colour and no line about lacking
    // balance.
    void SetUp() override {
        entrarComo("owner");
        servir(saldoDePlataforma(0));
        abrirVentana(QSize(1280, 900));
    }

    // The order matters. The page is a child of the window and works with `billing`, so the window
    // goes first, the provider is disposed of once nothing draws from it, and the base ends last
    // because it owns the server and the API that the provider's source was built on.
    void TearDown() override {
        ventana.reset();
        billing.dispose();
        PantallaConSesion::TearDown();
    }

    // A later call replaces the earlier answers for the same routes. With the defaults both lists
    // come back empty, so a case that wants its movements kept across a reload must pass them
    // again.
    void servir(const Json& estado, const Json& movimientos = Json{{"data", Json::array()}},
                const Json& comprobantes = Json{{"data", Json::array()}}) {
        e.server.on("GET", kSaldoDeLaPantalla, Respuesta{.body = estado.dump()});
        e.server.on("GET", kMovimientosDeLaPantalla, Respuesta{.body = movimientos.dump()});
        e.server.on("GET", kComprobantesDeLaPantalla, Respuesta{.body = comprobantes.dump()});
    }

    // No load is asked for here: opening the page is what takes the provider to `ready`, so the
    // wait also covers that. The check is an EXPECT because a fatal assertion cannot be used in a
    // function that returns a value. A load that is meant to fail cannot go through here, since
    // `ready` would not come.
    BillingScreen* abrir() {
        auto* p = new BillingScreen(
            BillingScreen::Servicios{.billing = billing, .reloj = e.reloj, .selector = &selector},
            ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        EXPECT_TRUE(hasta([&] { return billing.state() == LoadState::ready; }));
        // The condition is never true, so this simply runs the event loop for 50 ms and lets the
        // page draw the state the provider has just reached. The same idiom serves as a short
        // pause in the rest of the cases.
        bombearHasta([] { return false; }, 50);
        pantalla = p;
        return p;
    }

    // A fresh load of `estado` with the page already open.
    void mostrar(const Json& estado, const Json& movimientos = Json{{"data", Json::array()}},
                 const Json& comprobantes = Json{{"data", Json::array()}}) {
        // The answers must change before the load that reads them. abrir() has to come first in
        // the case, as the lookups that follow search inside `pantalla`.
        servir(estado, movimientos, comprobantes);
        esperar(billing.load(false));
        bombearHasta([] { return false; }, 30);
    }

    // A null result is how the cases state that a card or a button is not shown. Look widgets up
    // again after each mostrar() instead of keeping the pointer, because the reload may have
    // rebuilt them.
    template <class T = QWidget>
    T* a(const char* clave) const {
        return visibleEn<T>(pantalla, clave);
    }

    // Reads the dynamic property that carries the label's colour role. A label without a role
    // gives an empty string, so a missing label answers with a text of its own: otherwise a check
    // for "no role" would pass with no label at all.
    QString rolDe(const char* clave) const {
        QLabel* l = a<QLabel>(clave);
        return l ? l->property("rol").toString() : QStringLiteral("(no está)");
    }

    // Declaration order is construction order: `billing` takes `fuente`, which takes the base's
    // API, so these two cannot be swapped. They are destroyed the other way round, provider first.
    BillingRemoteDataSource fuente{e.api};
    BillingProvider billing{fuente};
    SelectorDePrueba selector;
    // Not owned: the window is its parent and deletes it, so it dangles once TearDown() has reset
    // the window.
    BillingScreen* pantalla = nullptr;
};

TEST_F(BillingScreenTest, TheHeadCardFollowsThePlanAndWhoPaysTheMessages) {
    abrir();
    // The free version with a request received: no button, the pending card below.
    mostrar(Json::parse(R"({"data":{"planStatus":"prueba","billingMode":"plataforma",)"
                        R"("pendingRecharges":[{"id":"p1","micros":0}],)"
                        R"("subscription":{"baseCents":2900},"aiUsage":{"llamadas":1}}})"));
    // `planStatus` "prueba" decides the whole layout. The answer does carry an AI call and the
    // platform mode, yet the AI card and the top-up button stay away, so it is the plan that hides
    // them and not a lack of data.
    ASSERT_NE(a("saldo-oferta"), nullptr);
    EXPECT_EQ(a<QLabel>("saldo-recibida")->text(),
              "Ya tenemos tu solicitud. Te escribimos enseguida para arreglar el pago.");
    EXPECT_EQ(a("saldo-quiero"), nullptr);
    ASSERT_NE(a("saldo-pendientes"), nullptr);
    // Rows are named by their position in the list, not by the request's id, which is "p1" here.
    // Its amount of 0 micros is a request with no top-up behind it.
    EXPECT_NE(a("saldo-pendiente-0-cancelar"), nullptr);
    EXPECT_GT(a("saldo-pendientes")->y(), a("saldo-oferta")->y());
    for (const char* ausente : {"saldo-para-cuanto", "saldo-plan", "saldo-ia", "saldo-recargar"}) {
        EXPECT_EQ(a(ausente), nullptr) << ausente;
    }
    // `baseCents` is in cents, unlike the micros of the balance: 2900 / 100 gives 29.00.
    EXPECT_TRUE(en_pantalla::textosDe(pantalla).contains("Desde 29.00 $ al mes."));

    // Meta charges the business's card: no top-up, nothing of what a balance buys.
    mostrar(Json::parse(R"({"data":{"billingMode":"cliente","monthlySpend":[)"
                        R"({"category":"marketing","mensajes":40,"micros":2960000},)"
                        R"({"category":"service","mensajes":3,"micros":0}],)"
                        R"("estimaciones":[{"label":"Texto","micros":8000}]}})"));
    // In this mode the large figure is the month's spending, not a balance: 2'960'000 + 0 micros
    // is 2.96 $. Estimates are sent too, so the missing "Para cuánto te da" is down to the mode.
    ASSERT_NE(a("saldo-gasto"), nullptr);
    EXPECT_EQ(a<QLabel>("saldo-monto")->text(), "2.96 $");
    EXPECT_EQ(a("saldo-para-cuanto"), nullptr);
    EXPECT_EQ(a("saldo-recargar"), nullptr);
    EXPECT_NE(a("saldo-ayuda"), nullptr);
    const QString textos = en_pantalla::textosDe(pantalla);
    EXPECT_TRUE(textos.contains("40 promociones"));
    // A category that cost nothing still gets its line: three messages at 0 micros.
    EXPECT_TRUE(textos.contains("3 respuestas"));
    EXPECT_FALSE(textos.contains("Para cuánto te da"));
}

TEST_F(BillingScreenTest, ANegativeBalanceShowsInTheErrorColourWithTheNextTopUpLine) {
    abrir();
    // The two rows sit on either side of the rule: below zero the amount takes the error role and
    // the extra line appears, while exactly zero has neither.
    const struct {
        qint64 micros;
        const char* texto;
        const char* rol;
        bool linea;
    } casos[] = {{-1'500'000, "-1.50 $", "error", true}, {0, "0.00 $", "", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.micros);
        mostrar(saldoDePlataforma(c.micros));
        EXPECT_EQ(a<QLabel>("saldo-monto")->text(), c.texto);
        EXPECT_EQ(rolDe("saldo-monto"), c.rol);
        EXPECT_EQ(a("saldo-sin-saldo") != nullptr, c.linea);
        // The top-up button and the estimates do not depend on the sign of the balance, so they
        // are expected in both rows.
        EXPECT_NE(a("saldo-recargar"), nullptr);
        EXPECT_NE(a("saldo-para-cuanto"), nullptr);
    }
}

TEST_F(BillingScreenTest, TheAiQuotaTakesItsColourAndTextFromTheFirstRuleThatFits) {
    abrir();
    // The rows pin the order of the rules. 79 and 80 are the two sides of the amber threshold. At
    // 130 with `agotado` the error role wins over amber, the bar stops at 100 and the "little
    // left" line goes. A cap of 0 means a plan without AI, even though `agotado` is set as well,
    // while a missing cap means no limit: neither has a bar, but only the first also loses its
    // FAQ.
    const struct {
        const char* cupo;
        const char* rol;
        int barra;  // -1: no bar
        bool poco;
        bool faq;
        const char* empieza;
    } casos[] = {
        {R"({"topeMicros":10000000,"porcentaje":79,"llamadas":3})", "", 79, false, true,
         "Llevas el 79 % del cupo de este mes (se usó 3 veces). Vuelve a empezar el mes que "
         "viene."},
        {R"({"topeMicros":10000000,"porcentaje":80,"llamadas":1})", "aviso-ambar", 80, true, true,
         "Llevas el 80 % del cupo de este mes (se usó 1 vez)."},
        {R"({"topeMicros":10000000,"porcentaje":130,"agotado":true})", "error", 100, false, true,
         "Llegaste al cupo de este mes. Hasta el mes que viene"},
        {R"({"topeMicros":0,"agotado":true})", "error", -1, false, false, "Tu plan no incluye IA"},
        {R"({"llamadas":0})", "", -1, false, true,
         "Este mes la IA se usó 0 veces. Tu plan no tiene tope."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cupo);
        // Five micros keep the balance just above zero, so the quota is the only thing that
        // changes between rows.
        Json estado = saldoDePlataforma(5);
        estado["data"]["aiUsage"] = Json::parse(c.cupo);
        mostrar(estado);
        ASSERT_NE(a("consumo-ia"), nullptr);
        EXPECT_EQ(rolDe("consumo-ia-texto"), c.rol);
        // Only the start is compared, as some rows give just the first part of a longer text. The
        // message prints the whole label when it differs.
        EXPECT_TRUE(a<QLabel>("consumo-ia-texto")->text().startsWith(QString::fromUtf8(c.empieza)))
            << a<QLabel>("consumo-ia-texto")->text().toStdString();
        QProgressBar* barra = a<QProgressBar>("consumo-ia-barra");
        // A missing bar reads as -1, so one column of the table covers both its presence and its
        // value.
        EXPECT_EQ(barra ? barra->value() : -1, c.barra);
        EXPECT_EQ(a("consumo-ia-poco") != nullptr, c.poco);
        EXPECT_EQ(a("consumo-ia-faq") != nullptr, c.faq);
    }
}

TEST_F(BillingScreenTest, TwentyMovementsShowAndAReceiptSaysItsTaxOnlyWhenThereIsOne) {
    Json movimientos = Json::array();
    // Twenty-five entries against a page that draws twenty. The first is money in and the rest are
    // charges, which gives both signs in rows 0 and 1.
    for (int i = 0; i < 25; ++i) {
        movimientos.push_back({{"micros", i == 0 ? 20'000'000 : -16'000},
                               {"concept", "Movimiento " + std::to_string(i)}});
    }
    // Served before abrir(), so it is the page's first load that brings the lists.
    servir(saldoDePlataforma(5), {{"data", movimientos}},
           Json::parse(R"({"data":[{"number":7,"url":"/c/7.pdf","micros":11500000,)"
                       R"("subtotalMicros":10000000,"taxMicros":1500000},)"
                       R"({"number":8,"url":"/c/8.pdf","micros":1000000,"taxMicros":0}]})"));
    abrir();
    // Rows count from 0, so 19 is the twentieth and 20 must not exist.
    EXPECT_NE(a("saldo-movimiento-19"), nullptr);
    EXPECT_EQ(a("saldo-movimiento-20"), nullptr);
    EXPECT_EQ(a<QLabel>("saldo-movimiento-0-monto")->text(), "+20.00 $");
    EXPECT_EQ(rolDe("saldo-movimiento-0-monto"), "bien");
    // -16'000 micros is 0.016 $, rounded to 0.02. The sign here is U+2212, the true minus, whereas
    // the balance above uses a plain hyphen; the two texts are not interchangeable.
    EXPECT_EQ(a<QLabel>("saldo-movimiento-1-monto")->text(), QStringLiteral("\u22120.02 $"));
    EXPECT_EQ(a<QLabel>("saldo-comprobante-0")->text(), QStringLiteral("N.º 7 · 11.50 $"));
    // The parts add up to the total in the row: 10.00 + 1.50 = 11.50. The second receipt has a tax
    // of 0 and so gets no breakdown.
    EXPECT_EQ(a<QLabel>("saldo-comprobante-0-desglose")->text(),
              "10.00 $ de saldo + 1.50 $ de impuesto");
    EXPECT_EQ(a("saldo-comprobante-1-desglose"), nullptr);
}

TEST_F(BillingScreenTest, AReceiptIsSavedFromTheApisOriginOnly) {
    QTemporaryDir carpeta;
    // One receipt for each outcome: 7 downloads, 8 answers with an empty body, and 9 has an
    // absolute address on another origin.
    servir(saldoDePlataforma(5), {{"data", Json::array()}},
           Json{{"data",
                 {{{"number", 7}, {"url", "/c/7.pdf"}},
                  {{"number", 8}, {"url", "/c/8.pdf"}},
                  {{"number", 9}, {"url", "https://otro.example/c/9.pdf"}}}}});
    e.server.on("GET", "/c/7.pdf", Respuesta{.body = "%PDF-1.4 siete", .contentType = ""});
    e.server.on("GET", "/c/8.pdf", Respuesta{.body = "", .contentType = ""});
    abrir();

    // The path the scripted dialog will return. It has to be set before the click, because the
    // dialog is answered while the save is under way.
    selector.destino = carpeta.filePath("recibo.pdf");
    QTest::mouseClick(a<QPushButton>("saldo-comprobante-0-guardar"), Qt::LeftButton);
    ASSERT_TRUE(
        hasta([&] { return en_pantalla::snackDe(ventana.get()) == "Comprobante guardado"; }));
    // The dialog was asked once, and the name it proposes comes from the receipt's number, not
    // from the file name chosen here.
    ASSERT_EQ(selector.guardados.size(), 1u);
    EXPECT_EQ(selector.guardados[0].suggestedName, "comprobante-7.pdf");
    EXPECT_EQ(selector.guardados[0].title, "Guardar comprobante");
    QFile guardado(carpeta.filePath("recibo.pdf"));
    ASSERT_TRUE(guardado.open(QIODevice::ReadOnly));
    EXPECT_EQ(guardado.readAll(), "%PDF-1.4 siete");

    for (const char* boton : {"saldo-comprobante-1-guardar", "saldo-comprobante-2-guardar"}) {
        SCOPED_TRACE(boton);
        // Both receipts fail with the same words, so the previous message must go first; otherwise
        // the second wait would end on the first one's message.
        hideAppSnack(ventana.get());
        QTest::mouseClick(a<QPushButton>(boton), Qt::LeftButton);
        ASSERT_TRUE(hasta([&] {
            return en_pantalla::snackDe(ventana.get()) == "No se pudo descargar el comprobante.";
        }));
        EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    }
    // Still the one dialog from receipt 7: a download that fails ends before the user is asked
    // where to save.
    EXPECT_EQ(selector.guardados.size(), 1u);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", "/c/9.pdf"), 0u);

    // A file that cannot be written.
    hideAppSnack(ventana.get());
    // The folder "no-hay" does not exist, so the file cannot be created. Receipt 7 downloads well
    // again, which is why the message speaks of saving and not of downloading.
    selector.destino = carpeta.filePath("no-hay/recibo.pdf");
    QTest::mouseClick(a<QPushButton>("saldo-comprobante-0-guardar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] {
        return en_pantalla::snackDe(ventana.get()) == "No se pudo guardar el comprobante.";
    }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(BillingScreenTest, ACancelledTopUpLeavesOnTheReloadAndARefusalKeepsItsRow) {
    Json estado = saldoDePlataforma(5);
    // The inner braces make an object and the outer ones the list that holds it. The id is a
    // number here, where other cases send a string, and it becomes the last part of the DELETE
    // path.
    estado["data"]["pendingRecharges"] = {{{"id", 42}, {"micros", 20'000'000}}};
    servir(estado);
    // The queued answers go out in order, one per request: the first click is refused with a 409
    // and the second is accepted.
    e.server.enCola("DELETE", "/api/admin/billing/recargas/42",
                    {Respuesta{.status = 409, .body = R"({"message":"Ya se confirmó"})"},
                     Respuesta{.body = "{}"}});
    abrir();
    EXPECT_EQ(a<QLabel>("saldo-pendiente-0-texto")->text(),
              QStringLiteral("Recarga de 20.00 $ esperando confirmación. Entra en cuanto "
                             "comprobemos el pago."));
    QTest::mouseClick(a<QPushButton>("saldo-pendiente-0-cancelar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return en_pantalla::snackDe(ventana.get()) == "Ya se confirmó"; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_NE(a("saldo-pendiente-0-texto"), nullptr);

    // Set before the second click, because the accepted cancellation reloads the balance and this
    // answer, with no pending list, is what removes the card.
    servir(saldoDePlataforma(5));
    QTest::mouseClick(a<QPushButton>("saldo-pendiente-0-cancelar"), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return a("saldo-pendientes") == nullptr; }));
    // One request per click: the refusal is not tried again by itself.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", "/api/admin/billing/recargas/42"), 2u);
}

TEST_F(BillingScreenTest, AFailedLoadShowsTheErrorViewAndItsRetry) {
    e.server.on("GET", kSaldoDeLaPantalla,
                Respuesta{.status = 500, .body = R"({"message":"El saldo no responde"})"});
    // Built by hand because abrir() waits for `ready`, which a failed load does not reach.
    // `pantalla` has to be set before the first lookup.
    auto* p = new BillingScreen(
        BillingScreen::Servicios{.billing = billing, .reloj = e.reloj, .selector = &selector},
        ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    pantalla = p;
    ErrorState* error = nullptr;
    // The pointer is kept from inside the condition so that the retry button can be reached below.
    // It is not used after the click, which replaces this view.
    ASSERT_TRUE(hasta([&] { return (error = a<ErrorState>("saldo-error")) != nullptr; }));
    EXPECT_TRUE(en_pantalla::textosDe(error).contains("El saldo no responde"));
    // Good answers go in before the retry, which asks for the same routes again.
    servir(saldoDePlataforma(5));
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(hasta([&] { return a("saldo-saldo") != nullptr; }));
}

TEST_F(BillingScreenTest, Screenshots) {
    // `meta` sits beside `data`, not inside it.
    servir(Json::parse(R"({"data":{"planStatus":"prueba","billingMode":"plataforma",)"
                       R"("pendingRecharges":[{"id":"p1","micros":0}],)"
                       R"("subscription":{"baseCents":2900}},)"
                       R"("meta":{"gratis":["Tus Estados programados"]}})"));
    abrir();
    en_pantalla::capturar(ventana.get(), "saldo-prueba.png");
    ventana->resize(600, 900);
    // The resize needs some turns of the event loop before the layout settles; a capture taken at
    // once could show the old one.
    bombearHasta([] { return false; }, 100);
    en_pantalla::capturar(ventana.get(), "saldo-prueba-600.png");

    // Loaded while the window is still 600 wide, so this state is captured narrow first and wide
    // afterwards.
    mostrar(Json::parse(R"({"data":{"billingMode":"cliente","monthlySpend":[)"
                        R"({"category":"utility","mensajes":212,"micros":3392000},)"
                        R"({"category":"marketing","mensajes":40,"micros":2960000},)"
                        R"({"category":"authentication","mensajes":12,"micros":420000}],)"
                        R"("subscription":{"baseCents":2900,"totalCents":2900},)"
                        R"("aiUsage":{"llamadas":688}},)"
                        R"("meta":{"explicacionDelPago":"Meta cobra los mensajes a la tarjeta )"
                        R"(de tu cuenta de WhatsApp Business."}})"));
    en_pantalla::capturar(ventana.get(), "saldo-cliente-600.png");
    ventana->resize(1280, 900);
    bombearHasta([] { return false; }, 100);
    en_pantalla::capturar(ventana.get(), "saldo-cliente.png");
}

#ifdef SERVIDOR_DEMO
// The demo's sample: the platform pays Meta, the balance is below zero with a top-up waiting,
// two plan extras, the AI at 82 %, receipts and 25 movements.
class BillingScreenDemoTest : public ConLaDemo<BillingScreenTest> {
protected:
    BillingScreenDemoTest() : ConLaDemo(QSize(1280, 2400)) {}
};

TEST_F(BillingScreenDemoTest, Screenshots) {
    abrir();
    // Fatal, because the next two lines dereference it.
    ASSERT_TRUE(billing.saldo());
    EXPECT_LT(billing.saldo()->balanceMicros, 0);
    EXPECT_EQ(billing.saldo()->pendingRecharges.size(), 1u);
    // The provider keeps all 25 movements; the limit of twenty belongs to the page.
    EXPECT_EQ(billing.movimientos().size(), 25u);
    // The values come from the demo's data, so changing that sample can break these checks with
    // the page untouched.
    EXPECT_EQ(rolDe("saldo-monto"), "error");
    EXPECT_EQ(rolDe("consumo-ia-texto"), "aviso-ambar");
    EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
    en_pantalla::capturar(ventana.get(), "saldo-plataforma.png");
    ventana->resize(600, 2900);
    bombearHasta([] { return false; }, 100);
    // Checked again after the resize: at 600 wide the texts wrap differently, and rows that fitted
    // before could overlap.
    EXPECT_EQ(filasSolapadas(ventana.get()), QStringList());
    en_pantalla::capturar(ventana.get(), "saldo-plataforma-600.png");
}
#endif

}  // namespace
