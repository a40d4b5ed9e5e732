// The cash register offscreen over the loopback server and the real store: the grid and its
// header, entry by code, the ticket beside the grid or in its sheet, and the checkout with the
// server up or down. Writes the wide, narrow and after-sale shots.
#include "presentation/screens/tienda/vender_screen.h"

#include "core/theme/app_theme.h"

#include "con_sesion.h"
#include "en_pantalla.h"
#include "lanzador_de_prueba.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Logs in, opens the register on a fixed catalogue and sells with mouse and keyboard events, then
// checks the ticket, the passing messages, the requests, the offline queue and the saved receipts.
// A sale goes from the tiles to the ticket, from there to the payment sheet, and ends in the sheet
// of the finished sale or back at the ticket with a message. Taking the server down before
// charging sends the same clicks along the offline path. Replies are registered before the action
// that needs them, and some tests write to the ticket directly and then announce the change so
// that the panel follows.
constexpr const char* kRutaDeCajaVender = "/api/admin/tienda/caja";
// Sales are posted here; sending the receipt of one adds its id and "/recibo" to this route.
constexpr const char* kVentasDeCajaVender = "/api/admin/tienda/caja/ventas";

// Today: 10 and 8.75 counted, 50 cancelled. Collar: 3 in stock, none reserved.
constexpr const char* kCajaDeVender = R"({"data":{
  "tienda":{"nombre":"Tienda Demo"},
  "sociosPalabra":"socia",
  "socias":[],
  "categorias":[{"id":"c1","nombre":"Aretes"},{"id":"c2","nombre":"Otros"}],
  "productos":[
    {"id":"are","nombre":"Aretes","categoriaId":"c1","precio":8,"controlaStock":true,
     "variantes":[{"id":"d","nombre":"Dorado","codigo":"ABC123","precio":8,"stock":3},
                  {"id":"p","nombre":"Plateado","precio":9,"stock":0}]},
    {"id":"col","nombre":"Collar de perlas de río","categoriaId":"c2","codigo":"COL",
     "precio":4.5,"precioAntes":6,"controlaStock":true,"stock":3},
    {"id":"bol","nombre":"Bolsa","categoriaId":"c2","codigo":"BOL","precio":3.5},
    {"id":"tob","nombre":"Tobillera","categoriaId":"c2","precio":5,"controlaStock":true,
     "foto":"@otro.host/x.png","variantes":[{"id":"s","nombre":"S","precio":5,"stock":0}]}],
  "combos":[{"id":"k","nombre":"Par","tipo":"precio","valor":5.5,
             "items":[{"cantidad":2,"productoId":"bol"}]}],
  "hoy":{"ventas":[
    {"id":"v1","numero":11,"total":10,"fecha":"2027-01-15T10:00:00Z"},
    {"id":"v2","numero":12,"total":8.75,"fecha":"2027-01-15T11:00:00Z"},
    {"id":"v3","numero":13,"total":50,"estado":"cancelado","fecha":"2027-01-15T12:00:00Z"}]}}})";

// Each test starts with a logged-in user and the catalogue ready on the server, but opens the
// screen itself, because the size and the client vary.
class VenderScreenTest : public ConSesion<MemorySecureStorage> {
protected:
    VenderScreenTest() { AppTheme::light().apply(*qApp); }

    // The login has to succeed before the screen can load anything. A failed assertion here keeps
    // the body of the test from running.
    void SetUp() override {
        const QString email = correo();
        aceptarLogin(email, "u1", "owner", "tienda");
        ASSERT_TRUE(entrar(email));
        e.server.on("GET", kRutaDeCajaVender, Respuesta{.body = kCajaDeVender});
    }

    // The screen was handed the client, the session and the test doubles, so it goes before the
    // session is taken down.
    void TearDown() override {
        ventana.reset();
        ConSesion::TearDown();
    }

    // Returns once the catalogue has loaded, so tests can tap tiles straight away. A test may pass
    // its own client; otherwise the fixture's is used.
    void abrir(QSize tam, ApiClient* api = nullptr) {
        ventana = ventanaConColumna(tam);
        pantalla = new VenderScreen(VenderScreen::Servicios{.api = api ? *api : e.api,
                                                            .auth = auth,
                                                            .reloj = e.reloj,
                                                            .selector = &selector,
                                                            .lanzador = &lanzador},
                                    ventana.get());
        ventana->layout()->addWidget(pantalla);
        ASSERT_TRUE(waitFor([&] { return pantalla->caja().caja().has_value(); }));
        QCoreApplication::processEvents();
    }

    // Waits up to two seconds for a visible widget with that name, and records a failure if there
    // is none. To check that something is absent use visibleEn directly, since this one would wait
    // in vain and fail the test.
    template <class T = QWidget>
    T* w(const QString& clave) {
        T* x = nullptr;
        // A panel drawn again shows its new pieces a turn later.
        waitFor(
            [&] {
                x = visibleEn<T>(ventana.get(), clave.toLatin1().constData());
                return x != nullptr;
            },
            2000);
        EXPECT_NE(x, nullptr) << clave.toStdString();
        return x;
    }
    // Looks for the common base class, so it serves both push buttons and tool buttons. It sends a
    // real click, which a disabled button ignores.
    void pulsar(const QString& clave) {
        QAbstractButton* b = w<QAbstractButton>(clave);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // The tile "caja-producto-<id>": the grid's row carrying that id.
    void tocar(const char* id) {
        // The tiles are rows drawn by a list view and not widgets, so there is nothing to find by
        // name. The row is found by its id in the model and the click goes to the centre of its
        // rectangle, in the coordinates of the viewport.
        auto* rejilla = w<QListView>(QStringLiteral("caja-rejilla"));
        ASSERT_NE(rejilla, nullptr);
        for (int i = 0; i < rejilla->model()->rowCount(); ++i) {
            const QModelIndex ix = rejilla->model()->index(i, 0);
            if (QStringLiteral("caja-producto-") +
                    ix.data(ProductosDeCajaModel::IdRol).toString() ==
                QStringLiteral("caja-producto-") + QLatin1String(id)) {
                QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {},
                                  rejilla->visualRect(ix).center());
                QCoreApplication::processEvents();
                return;
            }
        }
        // Reached when no row carries the id, for example while a category or a search filters it
        // out.
        ADD_FAILURE() << "caja-producto-" << id;
    }

    // Sets the whole text at once and submits it with Return.
    void codigo(const QString& texto) {
        auto* campo = w<QLineEdit>(QStringLiteral("caja-codigo"));
        campo->setFocus();
        campo->setText(texto);
        QTest::keyClick(campo, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // Reads a button or a label. Another kind of widget gives an empty string, which one test uses
    // to tell a row from a label.
    QString texto(const QString& clave) {
        QWidget* x = w(clave);
        if (auto* b = qobject_cast<QAbstractButton*>(x)) {
            return b->text();
        }
        auto* l = qobject_cast<QLabel*>(x);
        return l ? l->text() : QString();
    }

    QString snack() { return en_pantalla::snackDe(ventana.get()); }

    // Pays in cash with "Confirmar venta" once the payment sheet shows.
    void confirmarPago(const QString& recibido = {}) {
        // The sheet has to be open already. Without an amount, the field for the cash received
        // stays as the sheet set it up.
        ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "cobrar"), nullptr);
        if (!recibido.isEmpty()) {
            w<QLineEdit>(QStringLiteral("cobrar-recibido"))->setText(recibido);
        }
        pulsar(QStringLiteral("cobrar-confirmar"));
    }

    // Stands in for the save dialog: a test sets the destination it answers with and reads back
    // the requests it got.
    SelectorDePrueba selector;
    // Stands in for the system launcher and records the addresses opened, so no chat really
    // starts.
    LanzadorDePrueba lanzador;
    std::unique_ptr<QWidget> ventana;
    // Belongs to the window, so it must not be used once the window is reset.
    VenderScreen* pantalla = nullptr;
};

// Goes through the register without paying: the header, the stock limits, the combo, the category
// filter, a manual discount and the reserved units.
TEST_F(VenderScreenTest, ElCatalogoCuentaVentasStockYPrecios) {
    abrir(QSize(1280, 800));
    // Two sales and 10 + 8.75 = 18.75: the cancelled one is left out of the count as well as the
    // sum.
    EXPECT_EQ(texto(QStringLiteral("caja-ventas-hoy")), "Hoy: 2 · $18,75");
    EXPECT_EQ(texto(QStringLiteral("caja-sin-internet")), "Vender sin internet");
    EXPECT_TRUE(w(QStringLiteral("ticket-panel")));
    EXPECT_EQ(w(QStringLiteral("ticket-panel"))->width(), 380);
    // An empty ticket cannot be charged.
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("ticket-cobrar"))->isEnabled());
    EXPECT_TRUE(w(QStringLiteral("caja-codigo"))->hasFocus());

    // The sold-out tile does nothing.
    tocar("tob");
    // Its one variant has no stock, so the product as a whole counts as sold out.
    EXPECT_TRUE(pantalla->caja().ticket().lineas.empty());

    // Four taps with three in stock: the last one adds nothing and gives the message.
    tocar("col");
    tocar("col");
    tocar("col");
    tocar("col");
    EXPECT_EQ(snack(), "No hay más: quedan 3.");
    // Lines are named by product and variant, with a dash when there is no variant; a variant's
    // line reads "are:d".
    EXPECT_EQ(texto(QStringLiteral("ticket-cantidad-col:-")), "3");
    // The plus button keeps to the same limit as the tile.
    pulsar(QStringLiteral("ticket-mas-col:-"));
    EXPECT_EQ(texto(QStringLiteral("ticket-cantidad-col:-")), "3");
    pulsar(QStringLiteral("ticket-menos-col:-"));
    EXPECT_EQ(texto(QStringLiteral("ticket-cantidad-col:-")), "2");

    // Two bags at 3.50 are 7, and the combo sells the pair for 5.50, hence the 1.50 off. With the
    // two necklaces left the total is 2 * 4.50 + 5.50 = 14.50.
    tocar("bol");
    tocar("bol");
    EXPECT_EQ(texto(QStringLiteral("ticket-combo-0")).isEmpty(), true);  // a row, not a label
    EXPECT_NE(en_pantalla::textosDe(w(QStringLiteral("ticket-combo-0"))).indexOf("Combo Par"), -1);
    EXPECT_NE(en_pantalla::textosDe(w(QStringLiteral("ticket-combo-0"))).indexOf("−$1,50"), -1);
    EXPECT_EQ(texto(QStringLiteral("ticket-total")), "$14,50");

    // Category chips: twice on one is all of them again.
    pulsar(QStringLiteral("caja-cat-c1"));
    // Only "Aretes" belongs to c1; without the filter there are four products again.
    EXPECT_EQ(w<QListView>(QStringLiteral("caja-rejilla"))->model()->rowCount(), 1);
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("caja-cat-todo"))->isChecked());
    pulsar(QStringLiteral("caja-cat-c1"));
    EXPECT_EQ(w<QListView>(QStringLiteral("caja-rejilla"))->model()->rowCount(), 4);
    EXPECT_TRUE(w<QPushButton>(QStringLiteral("caja-cat-todo"))->isChecked());
    en_pantalla::capturar(ventana.get(), "vender-ancho.png");

    // Written straight into the ticket, without the sheet for discounts. The panel learns of it
    // through avisar, so the label is read after that call.
    pantalla->caja().ticket().descuentoManual = DescuentoManual{QStringLiteral("monto"), 1.65};
    pantalla->caja().ticket().avisar();
    EXPECT_EQ(texto(QStringLiteral("ticket-descuento")), "Descuento: −$1,65");

    // Units reserved on this device show on the offline chip.
    std::string conApartado = kCajaDeVender;
    // Puts the list of reserved units in front of the combos; 8 is the length of the key with its
    // quotes, which the new text writes back.
    conApartado.replace(conApartado.find("\"combos\""), 8,
                        R"("apartados":[{"productoId":"col","cantidad":2},
                                        {"productoId":"are","varianteId":"d","cantidad":3}],
                           "combos")");
    e.server.on("GET", kRutaDeCajaVender, Respuesta{.body = conApartado});
    // A new reply changes nothing by itself, so the register is loaded again. The chip adds up
    // units over products and variants: 2 + 3 = 5.
    esperar(pantalla->caja().cargar());
    EXPECT_EQ(texto(QStringLiteral("caja-sin-internet")), "Apartado: 5");
}

// A full code adds its line at once, an unknown one gives a message, and part of a code works as a
// search.
TEST_F(VenderScreenTest, ElCodigoAgregaLaVarianteOBuscaSinoHay) {
    abrir(QSize(1280, 800));
    // The spaces around the code do not count. It belongs to a variant, so that variant is added
    // without asking which one.
    codigo(QStringLiteral(" ABC123 "));
    EXPECT_EQ(texto(QStringLiteral("ticket-cantidad-are:d")), "1");
    // After a hit the field is empty and focused, ready for the next code. After a miss the text
    // stays, as the next check shows, so it can be corrected.
    EXPECT_TRUE(w<QLineEdit>(QStringLiteral("caja-codigo"))->text().isEmpty());
    EXPECT_TRUE(w(QStringLiteral("caja-codigo"))->hasFocus());

    codigo(QStringLiteral("ZZ"));
    EXPECT_EQ(snack(), "Ningún producto con el código «ZZ».");
    EXPECT_EQ(w<QLineEdit>(QStringLiteral("caja-codigo"))->text(), "ZZ");

    // Takes away the message about "ZZ", so that it does not get mixed up with the result of the
    // next entry.
    hideAppSnack(ventana.get());
    codigo(QStringLiteral("co"));  // part of a code: a search, no message
    EXPECT_EQ(w<QListView>(QStringLiteral("caja-rejilla"))->model()->rowCount(), 1);
    EXPECT_TRUE(snack().isEmpty() || snack() != "Ningún producto con el código «co».");

    // A product's own code with variants asks which one.
    e.server.on("GET", kRutaDeCajaVender, Respuesta{.body = kCajaDeVender});
    auto* campo = w<QLineEdit>(QStringLiteral("caja-codigo"));
    // The search for "co" left one tile in the grid, so it has to be cleared before the earrings
    // can be tapped.
    campo->clear();
    pantalla->caja().ticket().vaciar();
    pantalla->caja().ticket().avisar();
    tocar("are");
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "caja-variante"), nullptr);
    // The product has stock in its other variant, so it can be tapped, but this variant has none
    // and the choice is refused.
    pulsar(QStringLiteral("caja-variante-p"));
    EXPECT_EQ(snack(), "No hay Aretes (Plateado).");
}

// At 600 pixels there is no room for the side panel. A button with the count and the total opens
// the ticket in a sheet, and it appears once there is something to charge.
TEST_F(VenderScreenTest, EnAngostoElTicketVaEnSuHojaYCobrarLaCierraPrimero) {
    abrir(QSize(600, 900));
    EXPECT_FALSE(visibleEn(ventana.get(), "ticket-panel"));
    EXPECT_FALSE(visibleEn(ventana.get(), "ticket-abrir"));
    tocar("col");
    tocar("col");
    tocar("bol");
    // The 3 counts units and not lines: 2 * 4.50 + 3.50 = 12.50.
    EXPECT_EQ(texto(QStringLiteral("ticket-abrir")), "Ticket (3) · $12,50");
    en_pantalla::capturar(ventana.get(), "vender-estrecho.png");
    pulsar(QStringLiteral("ticket-abrir"));
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "ticket"), nullptr);
    pulsar(QStringLiteral("ticket-cobrar"));
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "cobrar"), nullptr);
    // The panel sits inside the ticket sheet here, so its disappearance shows that the sheet
    // closed and left the payment sheet alone.
    EXPECT_TRUE(waitFor([&] { return !visibleEn(ventana.get(), "ticket-panel"); }));
}

// A coupon is settled by the server, so an offline sale cannot take one: it is refused and not put
// in the queue.
TEST_F(VenderScreenTest, SinServidorElCuponSeRechazaYElTicketQueda) {
    abrir(QSize(1280, 800));
    tocar("col");
    pantalla->caja().ticket().cupon = QStringLiteral("MAMA20");
    pantalla->caja().ticket().avisar();
    // No amount appears yet, because the discount is not known until the sale is charged.
    EXPECT_EQ(texto(QStringLiteral("ticket-descuento")), "Cupón MAMA20 (se aplica al cobrar)");
    e.server.bajar();
    pulsar(QStringLiteral("ticket-cobrar"));
    confirmarPago();
    EXPECT_TRUE(waitFor([&] {
        return snack() ==
               "Sin conexión no se pueden usar cupones. Quítalo o usa un descuento a mano.";
    }));
    // The refusal costs nothing: the line stays and the charge button works again.
    EXPECT_EQ(pantalla->caja().ticket().lineas.size(), 1u);
    EXPECT_TRUE(w<QPushButton>(QStringLiteral("ticket-cobrar"))->isEnabled());
    // The queue of this user is empty, so the refused sale will not be uploaded later.
    EXPECT_TRUE(esperar(e.sinConexion.cola(QStringLiteral("t1_u1"))).empty());
}

TEST_F(VenderScreenTest, SinCopiaEnEsteAparatoNiSeApartaNiSeVendeSinServidor) {
    // A client that keeps no offline copy here has no device id, as in a browser.
    SinConexion sinCopia{[] { return std::optional<QString>(); }, e.claves, e.reloj};
    // It uses the same tokens and server as the usual client, so the user is still logged in and
    // the missing device id is the one difference.
    ApiClient sinAparato{sinCopia, e.tokens, e.reloj, e.server.baseUrl()};
    abrir(QSize(1280, 800), &sinAparato);
    // Reserving units needs a device to reserve them for, so the chip gives an error instead of
    // opening its sheet.
    pulsar(QStringLiteral("caja-sin-internet"));
    EXPECT_EQ(snack(), "Para vender sin internet, usa la app de Windows o la del teléfono.");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    // Both are accepted: the sheet was not created, or it exists and is hidden.
    auto* hoja = ventana->findChild<QWidget*>(QStringLiteral("sin-internet"));
    EXPECT_TRUE(hoja == nullptr || !hoja->isVisible());

    tocar("bol");
    // The server goes down only now, since the screen needed it to load.
    e.server.bajar();
    pulsar(QStringLiteral("ticket-cobrar"));
    confirmarPago();
    EXPECT_TRUE(waitFor([&] {
        return snack() == "Sin conexión no se puede vender desde el navegador. Usa la app.";
    }));
    // Nothing could be stored, so the ticket has to survive for another attempt.
    EXPECT_EQ(pantalla->caja().ticket().lineas.size(), 1u);
    // The screen goes before the client it was handed.
    ventana.reset();
}

// Follows a good sale to its end: one request, the change, the receipt as a PDF and the register
// ready for the next customer.
TEST_F(VenderScreenTest, UnCobroALaVezYDespuesLaVentaHecha) {
    abrir(QSize(1280, 800));
    tocar("col");
    tocar("col");
    // The delay keeps the sale on its way long enough to look at the button and call again. The
    // figures agree with the ticket: 2 * 4.50 = 9, and 20 - 9 = 11 of change.
    e.server.on("POST", kVentasDeCajaVender,
                Respuesta{.body = R"({"data":{"id":"s15","numero":15,"total":9,"vuelto":11,
                                      "lineas":[]}})",
                          .delay = std::chrono::milliseconds(300)});
    pulsar(QStringLiteral("ticket-cobrar"));
    confirmarPago(QStringLiteral("20"));
    // While the sale is on its way the charge button waits, and a second call does nothing.
    EXPECT_FALSE(w<QPushButton>(QStringLiteral("ticket-cobrar"))->isEnabled());
    // Calls the method directly, because the disabled button would not let a click through. The
    // request count below shows that it added no second sale.
    QCoro::Task<void> otra = pantalla->cobrar();
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "hecha"), nullptr);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kVentasDeCajaVender), 1u);
    EXPECT_EQ(texto(QStringLiteral("hecha-titulo")), "Venta n.º 15");
    EXPECT_EQ(texto(QStringLiteral("hecha-vuelto")), "Vuelto: $11");
    // The reply brings no phone number, so there is nobody to send the receipt to.
    EXPECT_FALSE(visibleEn(ventana.get(), "hecha-whatsapp"));
    EXPECT_TRUE(pantalla->caja().ticket().lineas.empty());
    en_pantalla::capturar(ventana.get(), "vender-hecha.png");
    QTemporaryDir dir;
    const QString archivo = dir.filePath(QStringLiteral("recibo-15.pdf"));
    selector.destino = archivo;
    pulsar(QStringLiteral("hecha-recibo"));
    ASSERT_TRUE(waitFor([&] { return !selector.guardados.empty(); }));
    EXPECT_EQ(selector.guardados.back().suggestedName, "recibo-15.pdf");
    EXPECT_EQ(selector.guardados.back().title, "Guardar el recibo");
    // The dialog answers before the file is written, so its size is waited for separately.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(archivo).size() > 0; }));
    // Reads the document's properties and not its pages, so "Recibo 15" is looked for in the
    // metadata. The program has to be installed: if it cannot start, the wait below returns false
    // and the test fails.
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {archivo});
    ASSERT_TRUE(pdfinfo.waitForFinished(10000));
    EXPECT_NE(
        QString::fromUtf8(pdfinfo.readAllStandardOutput()).indexOf(QStringLiteral("Recibo 15")),
        -1);
    pulsar(QStringLiteral("hecha-nueva"));
    // Closing the finished sale gives the focus back to the code field.
    EXPECT_TRUE(waitFor([&] { return w(QStringLiteral("caja-codigo"))->hasFocus(); }));
}

// A refusal by the server is not the same as having no connection: nothing is stored, the ticket
// stays and the user may charge again.
TEST_F(VenderScreenTest, UnRechazoDelServidorDejaElTicketYOtroCobroLlevaOtroId) {
    abrir(QSize(1280, 800));
    tocar("bol");
    e.server.on("POST", kVentasDeCajaVender,
                Respuesta{.status = 422,
                          .body = R"({"message":"No se pudo","errors":{"lineas":["Sin stock"]}})"});
    pulsar(QStringLiteral("ticket-cobrar"));
    confirmarPago();
    // The message shown is the one for the field, "Sin stock", and not the general "No se pudo".
    EXPECT_TRUE(waitFor([&] { return snack() == "Sin stock"; }));
    EXPECT_EQ(pantalla->caja().ticket().lineas.size(), 1u);
    // Takes the last POST of any route, which is the sale just refused.
    const std::string primera = *ultimaPeticion(e.server, [](const Peticion& p) {
                                     return p.method == "POST";
                                 })->header("Idempotency-Key");
    // Charging is possible again only after the first attempt has ended; an earlier click would be
    // ignored.
    ASSERT_TRUE(
        waitFor([&] { return w<QPushButton>(QStringLiteral("ticket-cobrar"))->isEnabled(); }));
    pulsar(QStringLiteral("ticket-cobrar"));
    confirmarPago();
    // The first POST also matches, so the count has to reach two before the second key is read.
    ASSERT_TRUE(
        waitFor([&] { return en_pantalla::pedidasA(e.server, "POST", kVentasDeCajaVender) == 2; }));
    const std::string segunda = *ultimaPeticion(e.server, [](const Peticion& p) {
                                     return p.method == "POST";
                                 })->header("Idempotency-Key");
    // The retry is a new operation. With the same key, a server that remembers keys could repeat
    // the first refusal without looking at the ticket.
    EXPECT_NE(primera, segunda);
}

// With the server down a plain cash sale is finished on the device: it goes into the queue, and
// the sheet explains that the number comes later.
TEST_F(VenderScreenTest, SinServidorLaVentaQuedaGuardadaConSuReciboPorElId) {
    abrir(QSize(1280, 800));
    tocar("bol");
    e.server.bajar();
    pulsar(QStringLiteral("ticket-cobrar"));
    confirmarPago(QStringLiteral("5"));
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "hecha"), nullptr);
    EXPECT_EQ(texto(QStringLiteral("hecha-titulo")), "Venta guardada");
    EXPECT_EQ(texto(QStringLiteral("hecha-nota")),
              "Sin conexión: se sube sola al volver, y ahí recibe su número.");
    // Worked out without the server: 5 - 3.50 = 1.50. One bag alone does not make the combo.
    EXPECT_EQ(texto(QStringLiteral("hecha-vuelto")), "Vuelto: $1,50");
    EXPECT_FALSE(visibleEn(ventana.get(), "hecha-whatsapp"));
    const std::vector<OperacionGuardada> enCola =
        esperar(e.sinConexion.cola(QStringLiteral("t1_u1")));
    ASSERT_EQ(enCola.size(), 1u);
    pulsar(QStringLiteral("hecha-recibo"));
    ASSERT_TRUE(waitFor([&] { return !selector.guardados.empty(); }));
    // There is no sale number yet, so the file is named after the first 8 characters of the id of
    // the queued operation.
    EXPECT_EQ(selector.guardados.back().suggestedName,
              QStringLiteral("recibo-") + enCola[0].id.left(8) + QStringLiteral(".pdf"));
}

// When the server cannot send the receipt, it is saved by hand and the customer's chat is opened.
// Three attempts on the same sale cover a cancelled save, a completed one and the server sending
// it after all.
TEST_F(VenderScreenTest, PorWhatsAppUn409LlevaAGuardarYAbrirElChat) {
    abrir(QSize(1280, 800));
    tocar("bol");
    // The total differs from the ticket's 3.50 on purpose for the check below: the text of the
    // chat takes the 12.50 of the reply. The phone number is what makes the WhatsApp button
    // appear.
    e.server.on("POST", kVentasDeCajaVender,
                Respuesta{.body = R"({"data":{"id":"s15","numero":15,"total":12.5,
                                      "whatsapp":"593991234567","lineas":[]}})"});
    e.server.on("POST", "/api/admin/tienda/caja/ventas/s15/recibo",
                Respuesta{.status = 409, .body = R"({"message":"Sin WhatsApp de la tienda"})"});
    pulsar(QStringLiteral("ticket-cobrar"));
    confirmarPago();
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "hecha"), nullptr);

    // A cancelled save opens no chat.
    selector.destino.reset();
    pulsar(QStringLiteral("hecha-whatsapp"));
    ASSERT_TRUE(waitFor([&] { return selector.guardados.size() == 1; }));
    EXPECT_EQ(selector.guardados.back().title, "Guardar el recibo para mandarlo");
    // Nothing signals that a chat did not open, so a short wait gives one the time to show up.
    QTest::qWait(50);
    EXPECT_TRUE(lanzador.abiertos.empty());

    QTemporaryDir dir;
    selector.destino = dir.filePath(QStringLiteral("recibo-15.pdf"));
    // Declares https as the one scheme with a program to open it, so the chat has to go through a
    // web address.
    lanzador.conPrograma = {QStringLiteral("https")};
    pulsar(QStringLiteral("hecha-whatsapp"));
    ASSERT_TRUE(waitFor([&] { return !lanzador.abiertos.empty(); }));
    // The message travels percent-encoded inside the address, so it is decoded before looking for
    // the text.
    EXPECT_NE(QUrl::fromPercentEncoding(lanzador.abiertos.back().toUtf8())
                  .indexOf(QStringLiteral("Tu recibo de Tienda Demo, venta n.º 15: total $12,50. "
                                          "¡Gracias por tu compra!")),
              -1)
        << lanzador.abiertos.back().toStdString();
    EXPECT_EQ(snack(),
              "Se abrió su chat: adjunta el recibo que acabas de guardar "
              "(recibo-15.pdf).");

    // From here the server accepts the request, so the message names the number that came with the
    // sale.
    e.server.on("POST", "/api/admin/tienda/caja/ventas/s15/recibo",
                Respuesta{.body = R"({"data":{"enviadoA":""}})"});
    pulsar(QStringLiteral("hecha-whatsapp"));
    EXPECT_TRUE(waitFor(
        [&] { return snack() == "Recibo enviado por el WhatsApp de la tienda a 593991234567."; }));
}

// Needs no screen or server. Without a number the name takes the first 8 characters of the id as
// they are, slash included; once there is a number, it wins over the id. The extension is not part
// of this name.
TEST(ReciboDeCaja, ElNombreLlevaElNumeroOElComienzoDelId) {
    VentaCaja v;
    v.id = QStringLiteral("ab/cdefghij");
    EXPECT_EQ(VenderScreen::nombreDelRecibo(v), "recibo-ab/cdefg");
    v.numero = 15;
    EXPECT_EQ(VenderScreen::nombreDelRecibo(v), "recibo-15");
}

}  // namespace
