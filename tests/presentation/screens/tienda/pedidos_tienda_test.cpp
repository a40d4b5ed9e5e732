// The shop screen, its orders tab and its categories tab over the loopback server and the real
// store.
#include "presentation/screens/tienda/pedidos_tienda.h"
#include "presentation/providers/pedidos_tienda_provider.h"
#include "presentation/screens/productos/productos_screen.h"
#include "presentation/screens/tienda/catalogos/catalogos_tab.h"
#include "presentation/screens/tienda/categorias_tab.h"
#include "presentation/screens/tienda/descuentos/descuentos_tab.h"
#include "presentation/screens/tienda/tienda_screen.h"

#include "data/datasources/productos_remote_datasource.h"
#include "interfaces/url_launcher.h"
#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "selector_de_prueba.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The route stubs and the request counts below use this same path, so a count can't drift away
// from the endpoint that was stubbed.
constexpr const char* kRutaDePedidosDePrueba = "/api/admin/tienda/pedidos";

// Stands in for the system launcher: it keeps every URL it is asked to open, in call order, and
// reports success. Tests read `abiertos` by position, so the number of earlier launches in a test
// matters.
class LanzadorDePedidos : public UrlLauncher {
public:
    // Matching the start of the scheme lets in both http and https, while an app scheme such as
    // "whatsapp" is refused.
    bool puedeAbrir(const QUrl& url) const override { return url.scheme().startsWith(u"http"); }
    bool abrir(const QUrl& url) override {
        // FullyEncoded keeps the percent escapes in the stored text, so a test that looks for a
        // readable message has to decode it first.
        abiertos.push_back(url.toString(QUrl::FullyEncoded));
        return true;
    }
    std::vector<QString> abiertos;
};

// Tests rely on both the states and the positions here. Two orders are confirmado (p7, p8), two
// entregado (p9, p12), two cancelado (p10, p13), one devuelto (p11) and none nuevo. By index, 0
// has only a telefono, 1 only a whatsapp, and 2 a blank whatsapp beside a telefono. Adding or
// moving an order changes the filter counts and the contact checks.
const char* const kPedidosDePrueba = R"({"data":[
 {"id":"p7","numero":7,"estado":"confirmado","cliente":"Ana","telefono":"0991234567",
  "fecha":"2026-03-05T14:05:00","entrega":"envio","direccion":"Av. Amazonas",
  "lineas":[{"nombre":"Aretes","variante":"Dorado","cantidad":2,"precio":8.5},
            {"nombre":"Collar","cantidad":1,"precio":20}],
  "combos":[{"nombre":"Par","veces":1,"ahorro":3.5}],"cupon":"MAMA20","descuento":2.5,
  "total":31.5},
 {"id":"p8","numero":8,"estado":"confirmado","cliente":"Luz","whatsapp":"0987654321",
  "cupon":"ENVIO","envioGratis":true,"total":10},
 {"id":"p9","numero":9,"estado":"entregado","cliente":"Eva","whatsapp":"","telefono":"0991112222"},
 {"id":"p10","numero":10,"estado":"cancelado","cliente":"Mia"},
 {"id":"p11","numero":11,"estado":"devuelto","cliente":"Sol"},
 {"id":"p12","numero":12,"estado":"entregado","cliente":"Rut"},
 {"id":"p13","numero":13,"estado":"cancelado","cliente":"Ines"}]})";

// Goes through the same `fromJson` as a served order, so a case can give just the fields it is
// about and leave the parser to fill in the rest.
PedidoTienda pedidoDePrueba(const char* json) {
    return PedidoTienda::fromJson(Json::parse(json));
}

// These checks call the text functions directly, with no server or window, so a failure here
// points at the wording rules rather than at the screen.
TEST(PedidosTienda, ContactCardLinesAndReceiptTexts) {
    // A blank "whatsapp" is no number: the telefono is.
    EXPECT_EQ(contactoDelPedido(pedidoDePrueba(R"({"whatsapp":"","telefono":"099"})")), "099");
    // With both numbers present, whatsapp wins over telefono.
    EXPECT_EQ(contactoDelPedido(pedidoDePrueba(R"({"whatsapp":"0987","telefono":"099"})")), "0987");
    // An order with neither number gives an empty text, not an error.
    EXPECT_EQ(contactoDelPedido(pedidoDePrueba(R"({})")), "");

    const Json todos = Json::parse(kPedidosDePrueba);
    const PedidoTienda ana = PedidoTienda::fromJson(todos["data"][0]);
    // A product line shows quantity times unit price: 2 × 8.5 gives $17. The combo saving and the
    // coupon discount follow as negative lines of their own. Whole amounts have no decimals, while
    // 3.5 becomes $3,50 with a decimal comma, and the minus is the typographic sign, not a hyphen.
    EXPECT_EQ(lineasDelPedido(ana),
              (QStringList{u"2 × Aretes (Dorado): $17"_qs, u"1 × Collar: $20"_qs,
                           u"Combo Par: −$3,50"_qs, u"Cupón MAMA20: −$2,50"_qs}));
    EXPECT_TRUE(detalleDelPedido(ana).startsWith(u"5 mar, 14:05 · Envío a Av. Amazonas"));
    // This order has no product lines and its coupon carries `envioGratis` instead of a discount,
    // so the coupon line names the free shipping where an amount would stand.
    EXPECT_EQ(lineasDelPedido(PedidoTienda::fromJson(todos["data"][1])),
              QStringList{u"Cupón ENVIO: envío gratis"_qs});
    // A returned order shares the label of a cancelled one, though its stored state stays
    // different.
    EXPECT_EQ(etiquetaDelEstadoDePedido(u"devuelto"_qs), "Cancelado");

    // The last argument decides the stock sentence: false keeps it, true leaves only the question.
    // The screen test further down sees the second form when the confirmation is queued.
    EXPECT_EQ(textoDelRecibo(ana, true, false),
              "El stock ya está descontado. ¿Le mandas el recibo a Ana?");
    EXPECT_EQ(textoDelRecibo(ana, true, true), "¿Le mandas el recibo a Ana?");
    // Neither number is usable here, so the text opens by saying that no phone was left.
    EXPECT_TRUE(textoDelRecibo(pedidoDePrueba(R"({"whatsapp":""})"), false, false)
                    .startsWith(u"No dejó teléfono"));

    struct Caso {
        const char* antes;
        bool enCola;
        const char* mensaje;
    };
    // The stock sentence needs two things at once: the order was confirmado before, and the change
    // was not queued. Each of the other two cases breaks one of them, and the sentence goes away.
    for (const Caso& c : {Caso{"confirmado", false, "Pedido n.º 7 cancelado: el stock volvió."},
                          Caso{"confirmado", true, "Pedido n.º 7 cancelado."},
                          Caso{"nuevo", false, "Pedido n.º 7 cancelado."}}) {
        // `ana` is confirmado in each case, so the "nuevo" case passes only if the message looks
        // at `estadoAntes` and not at the state inside `pedido`.
        PedidosTiendaProvider::Cambio cambio{
            .pedido = ana, .enCola = c.enCola, .estadoAntes = QString::fromUtf8(c.antes)};
        EXPECT_EQ(PedidosTiendaProvider::mensajeDelCambio(cambio, u"cancelar"_qs),
                  QString::fromUtf8(c.mensaje));
    }
    // A name made of spaces counts as blank, so the company name is used in its place.
    std::optional<AjustesTienda> ajustes =
        AjustesTienda::fromJson(Json::parse(R"({"nombre":"  ","nombreEmpresa":"Marvessa"})"));
    EXPECT_EQ(PedidosTiendaProvider::nombreTienda(ajustes), "Marvessa");
    // Without settings the name is empty, which lets a receipt be made even when they could not be
    // read.
    EXPECT_EQ(PedidosTiendaProvider::nombreTienda(std::nullopt), "");
}

// The singular is for exactly one product; zero takes the plural.
TEST(CategoriasTienda, CountsAndRemovalTexts) {
    EXPECT_EQ(productosDeCategoria(1), "1 producto");
    EXPECT_EQ(productosDeCategoria(0), "0 productos");
    // The verb has to agree with the count as well: "queda" for 1, "quedan" for 5.
    EXPECT_EQ(textoAlQuitarCategoria(CategoriaProducto{.id = "a", .nombre = "A", .productos = 1}),
              "Sus 1 producto queda sin categoría. No se borra ninguno.");
    EXPECT_EQ(textoAlQuitarCategoria(CategoriaProducto{.id = "a", .nombre = "A", .productos = 5}),
              "Sus 5 productos quedan sin categoría. No se borra ninguno.");
    // A default-built category has no products, which selects a sentence of its own instead of
    // "Sus 0 productos".
    EXPECT_EQ(textoAlQuitarCategoria(CategoriaProducto{}), "No tiene productos.");
}

// Signs in as an owner, opens a wide window and stubs the three reads that the tabs make. A test
// that needs another answer registers the same route again, and must do so before the load that
// should see it. The tabs are children of the window, which therefore owns and deletes them.
class TiendaTest : public PantallaConSesion {
protected:
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        e.server.on("GET", kRutaDePedidosDePrueba, Respuesta{.body = kPedidosDePrueba});
        e.server.on("GET", "/api/admin/tienda/ajustes",
                    Respuesta{.body = R"({"data":{"nombre":"Marvessa"}})"});
        e.server.on("GET", "/api/admin/productos/categorias",
                    Respuesta{.body = R"({"data":[{"id":"c1","nombre":"Aretes","productos":1},
                        {"id":"c2","nombre":"Vacía","productos":0},
                        {"id":"c3","nombre":"Sets","productos":5}]})"});
    }

    void TearDown() override {
        // The window goes first and takes its child tabs with it, so none of them is still alive
        // when the base class tears down the session.
        ventana.reset();
        PantallaConSesion::TearDown();
    }

    // Returns once the first load has produced a list, so callers can dereference `pedidos()`
    // straight away. This tab gets no file selector; the PDF test builds its own for that reason.
    PedidosTiendaTab* pedidos() {
        auto* tab = new PedidosTiendaTab(
            ServiciosDePedidosTienda{.productos = fuente, .reloj = e.reloj, .lanzador = &lanzador},
            ventana.get());
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_TRUE(waitFor([&] { return tab->estado().pedidos().has_value(); }));
        return tab;
    }

    // Looks through the whole window by object name and by type, and gives null when nothing
    // matches. Tests use that null to prove that a button or card is absent.
    template <class W = QWidget>
    W* buscar(const QString& clave) {
        return ventana->findChild<W*>(clave);
    }

    // A missing label and a label without text both come back empty, so this suits checks for an
    // expected text, not for existence.
    QString texto(const QString& clave) {
        auto* l = buscar<QLabel>(clave);
        return l ? l->text() : QString();
    }

    // Gives false while the button is missing or hidden, so it can be polled inside `waitFor`
    // until a dialog appears. Qt ignores `click()` on a disabled button, yet this still gives
    // true: the result means "found and visible", not "acted on".
    bool pulsarEn(const QString& clave) {
        auto* b = buscar<QAbstractButton>(clave);
        if (!b || !b->isVisible()) {
            return false;
        }
        b->click();
        return true;
    }

    // A loaded tab shows either rows or the empty view, so waiting for one or the other works for
    // both kinds of list. The empty view is dereferenced unchecked, so it must exist, even if
    // hidden, as soon as the tab does.
    CategoriasTab* categorias() {
        auto* tab = new CategoriasTab(fuente, ventana.get());
        ventana->layout()->addWidget(tab);
        tab->show();
        EXPECT_TRUE(waitFor([&] {
            return tab->modelo().rowCount() > 0 || buscar(u"categorias-vacio"_qs)->isVisible();
        }));
        return tab;
    }

    // Opening a tab already reads the list, so tests take this count first and compare with it
    // later instead of expecting a fixed number.
    std::size_t lecturasDeCategorias() const {
        return en_pantalla::pedidasA(e.server, "GET", "/api/admin/productos/categorias");
    }

    // Types `nombre` in the open category-name dialog and saves it.
    void nombrar(const QString& nombre) {
        // Assigned inside the polling condition below, so the field that ended the wait is the one
        // typed into.
        QLineEdit* campo = nullptr;
        EXPECT_TRUE(waitFor([&] {
            return (campo = buscar<QLineEdit>(u"categoria-nombre"_qs)) && campo->isVisible();
        }));
        // A failed EXPECT does not leave the helper, so the field can still be null at this point.
        if (campo) {
            campo->setText(nombre);
        }
        EXPECT_TRUE(pulsarEn(u"categoria-listo"_qs));
    }

    // Built from the base fixture's `e`, which C++ constructs before the members of this class.
    ProductosRemoteDataSource fuente{e.api};
    LanzadorDePedidos lanzador;
    SelectorDePrueba selector;
};

TEST_F(TiendaTest, SixTabsInOrderReachableAtBothWidthsAndAlwaysOpeningOnProducts) {
    const char* const claves[] = {"pestana-tienda-productos",  "pestana-tienda-pedidos",
                                  "pestana-tienda-descuentos", "pestana-tienda-categorias",
                                  "pestana-tienda-ajustes",    "pestana-tienda-catalogos"};
    const char* const etiquetas[] = {"Productos",  "Pedidos",   "Descuentos",
                                     "Categorías", "Tu tienda", "Catálogos"};
    for (const int ancho : {1280, 600}) {
        ventana->resize(ancho, 800);
        // Hides the fixture's selector and outlives the screen, which is given its address: the
        // screen is deleted at the end of the pass, before this goes out of scope.
        SelectorDePrueba selector;
        auto* pantalla = new TiendaScreen(
            ServiciosDeTienda{.api = e.api, .reloj = e.reloj, .selector = &selector, .auth = &auth},
            ventana.get());
        ventana->layout()->addWidget(pantalla);
        pantalla->show();
        QTabBar* barra = pantalla->barra();
        // ASSERT rather than EXPECT, because the loop and the tab switches below depend on there
        // being six tabs.
        ASSERT_EQ(barra->count(), 6);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(barra->tabData(i).toString(), claves[i]);
            EXPECT_EQ(barra->tabText(i), QString::fromUtf8(etiquetas[i]));
        }
        EXPECT_EQ(barra->currentIndex(), 0);
        EXPECT_NE(qobject_cast<ProductosScreen*>(pantalla->contenido()), nullptr);
        EXPECT_LE(barra->width(), 640);
        // The six tabs don't fit in a 600 pixel window, so the bar must offer scroll buttons there
        // and only there.
        EXPECT_EQ(barra->usesScrollButtons(), ancho == 600);
        if (ancho == 1280) {
            // None hidden: the tabs fit the bar.
            EXPECT_LE(barra->tabRect(5).right(), barra->width());
        }
        // Both passes share one server, and the first leaves two order reads behind, so the counts
        // are taken relative to this one.
        const std::size_t antes = en_pantalla::pedidasA(e.server, "GET", kRutaDePedidosDePrueba);
        barra->setCurrentIndex(1);
        EXPECT_TRUE(waitFor([&] {
            return en_pantalla::pedidasA(e.server, "GET", kRutaDePedidosDePrueba) == antes + 1;
        }));
        barra->setCurrentIndex(2);
        // Checked without waiting: the content must be swapped by the time `setCurrentIndex`
        // returns.
        EXPECT_NE(qobject_cast<DescuentosTab*>(pantalla->contenido()), nullptr);
        barra->setCurrentIndex(3);
        EXPECT_NE(qobject_cast<CategoriasTab*>(pantalla->contenido()), nullptr);
        barra->setCurrentIndex(5);
        EXPECT_NE(qobject_cast<CatalogosTab*>(pantalla->contenido()), nullptr);
        barra->setCurrentIndex(1);
        // Coming back reads the orders again.
        EXPECT_TRUE(waitFor([&] {
            return en_pantalla::pedidasA(e.server, "GET", kRutaDePedidosDePrueba) == antes + 2;
        }));
        if (ancho == 600) {
            auto* tab = qobject_cast<PedidosTiendaTab*>(pantalla->contenido());
            ASSERT_NE(tab, nullptr);
            EXPECT_TRUE(waitFor([&] { return tab->estado().pedidos().has_value(); }));
            // None of the stubbed orders is new, so the opening filter would give a picture with
            // no cards.
            tab->estado().setFiltro(u"confirmado"_qs);
            QTest::qWait(50);
            en_pantalla::capturar(ventana.get(), "tienda-estrecha.png");
        }
        // Removes the screen before the next pass adds another, so that two are never in the
        // window together.
        delete pantalla;
    }
}

TEST_F(TiendaTest, OrdersOpenOnNewWithCountsAndCardsAndAFailedRefreshKeepsTheList) {
    PedidosTiendaTab* tab = pedidos();
    // The tab opens on new orders, and with none in the stub the empty view must take the place of
    // the list.
    EXPECT_EQ(tab->estado().filtro(), QStringLiteral("nuevo"));
    EXPECT_TRUE(
        waitFor([&] { return texto(u"empty-state-titulo"_qs) == "No hay pedidos nuevos"; }));
    EXPECT_EQ(buscar<QPushButton>(u"pedidos-filtro-nuevo"_qs)->text(), "Nuevos (0)");
    EXPECT_EQ(buscar<QPushButton>(u"pedidos-filtro-confirmado"_qs)->text(), "Confirmados (2)");
    EXPECT_EQ(buscar<QPushButton>(u"pedidos-filtro-todos"_qs)->text(), "Todos (7)");
    // Counts p10 and p13. The returned p11 stays out, even though its card reads "Cancelado": the
    // filter goes by state, not by label.
    EXPECT_EQ(buscar<QPushButton>(u"pedidos-filtro-cancelado"_qs)->text(), "Cancelados (2)");

    EXPECT_TRUE(pulsarEn(u"pedidos-filtro-todos"_qs));
    EXPECT_TRUE(waitFor([&] { return !tab->estado().filtro().has_value(); }));
    EXPECT_EQ(tab->modelo().rowCount(), 7);
    EXPECT_TRUE(waitFor([&] { return buscar(u"pedido-p7"_qs) != nullptr; }));
    // p11 is the fifth of seven cards, so the list is scrolled down before looking for its widget,
    // and back up afterwards for p7.
    tab->vista()->scrollToBottom();
    EXPECT_TRUE(waitFor([&] { return buscar(u"pedido-p11"_qs) != nullptr; }));
    EXPECT_EQ(texto(u"pedido-estado-p11"_qs), "Cancelado");
    // A returned order is closed, so it offers neither confirming nor cancelling.
    EXPECT_EQ(buscar(u"pedido-confirmar-p11"_qs), nullptr);
    EXPECT_EQ(buscar(u"pedido-cancelar-p11"_qs), nullptr);
    tab->vista()->scrollToTop();
    EXPECT_TRUE(waitFor([&] { return buscar(u"pedido-combo-p7-Par"_qs) != nullptr; }));
    EXPECT_EQ(texto(u"pedido-total-p7"_qs), "Total: $31,50");
    // Only whatsapp: no "Escribirle"; a blank whatsapp with a telefono: "Escribirle".
    EXPECT_NE(buscar(u"pedido-p8"_qs), nullptr);
    EXPECT_EQ(buscar(u"pedido-escribirle-p8"_qs), nullptr);
    EXPECT_TRUE(waitFor([&] { return buscar(u"pedido-escribirle-p9"_qs) != nullptr; }));
    en_pantalla::capturar(ventana.get(), "tienda-pedidos.png");

    // From here on the read fails. The next load must keep the seven orders already shown, and
    // bring up neither the error view nor a message.
    e.server.on("GET", kRutaDePedidosDePrueba, Respuesta{.status = 500, .body = "{}"});
    esperar(tab->cargar());
    EXPECT_EQ(tab->estado().pedidos()->size(), 7u);
    EXPECT_EQ(buscar(u"pedidos-error"_qs), nullptr);
    EXPECT_TRUE(en_pantalla::snackDe(ventana.get()).isEmpty());
}

TEST_F(TiendaTest, ConfirmingOnlineAndQueuedTellsTheStockOnlyWhenItMoved) {
    Json lista = Json::parse(kPedidosDePrueba);
    // Makes p7 new, so that it shows under the opening filter and can be confirmed.
    lista["data"][0]["estado"] = "nuevo";
    e.server.on("GET", kRutaDePedidosDePrueba, Respuesta{.body = lista.dump()});
    e.server.on("POST", "/api/admin/tienda/pedidos/p7/confirmar",
                Respuesta{.body = R"({"data":{"id":"p7","numero":7,"estado":"confirmado",
                    "cliente":"Ana","telefono":"0991234567"}})"});
    PedidosTiendaTab* tab = pedidos();
    EXPECT_TRUE(waitFor([&] { return buscar(u"pedido-confirmar-p7"_qs) != nullptr; }));
    pulsarEn(u"pedido-confirmar-p7"_qs);
    AppSheet* hoja = nullptr;
    EXPECT_TRUE(
        waitFor([&] { return (hoja = en_pantalla::hojaEn(ventana.get(), "recibo-hoja")); }));
    EXPECT_EQ(texto(u"recibo-texto"_qs),
              "El stock ya está descontado. ¿Le mandas el recibo a Ana?");
    // The order stays busy for as long as the receipt dialog is open, and is released only after
    // it is closed.
    EXPECT_TRUE(tab->estado().ocupado(u"p7"_qs));
    // The confirmed order has already left the "nuevo" filter while its dialog is still up.
    EXPECT_EQ(tab->estado().filtrados().size(), 0u);
    pulsarEn(u"recibo-listo"_qs);
    // The same order is confirmed again below, so its busy mark has to clear first.
    EXPECT_TRUE(waitFor([&] { return !tab->estado().ocupado(u"p7"_qs); }));

    // Queued: the same dialog without the stock sentence, the label changed at once.
    esperar(tab->cargar());
    // The stubbed list is fixed, so the reload brought p7 back as new. With no filter its card
    // stays in view after the state changes, and its label can be read.
    tab->estado().setFiltro(std::nullopt);
    EXPECT_TRUE(waitFor([&] { return buscar<QPushButton>(u"pedido-confirmar-p7"_qs) != nullptr; }));
    // Taken down only after the reload, which needs an answer. The confirmation that follows can't
    // reach the server and is queued.
    e.server.bajar();
    pulsarEn(u"pedido-confirmar-p7"_qs);
    EXPECT_TRUE(waitFor([&] {
        return texto(u"recibo-texto"_qs) == "¿Le mandas el recibo a Ana?" &&
               texto(u"pedido-estado-p7"_qs) == "Confirmado";
    }));
    pulsarEn(u"recibo-listo"_qs);
}

TEST_F(TiendaTest, CancellingAsksTheReasonAndBackingOutSendsNothing) {
    e.server.on("POST", "/api/admin/tienda/pedidos/p7/cancelar",
                Respuesta{.body = R"({"data":{"id":"p7","numero":7,"estado":"cancelado"}})"});
    PedidosTiendaTab* tab = pedidos();
    // p7 is confirmado in the stub, so the opening filter would hide it.
    tab->estado().setFiltro(u"confirmado"_qs);
    EXPECT_TRUE(waitFor([&] { return buscar(u"pedido-cancelar-p7"_qs) != nullptr; }));
    pulsarEn(u"pedido-cancelar-p7"_qs);
    EXPECT_TRUE(waitFor([&] { return buscar(u"pedido-motivo"_qs) != nullptr; }));
    // This button leaves the reason dialog without cancelling the order; "pedido-cancelar-si" is
    // the one that goes ahead.
    pulsarEn(u"pedido-motivo-cancelar"_qs);
    // Something that must not happen can't be polled for, so a stray request gets a short time to
    // arrive before the count.
    QTest::qWait(50);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/tienda/pedidos/p7/cancelar"), 0u);

    pulsarEn(u"pedido-cancelar-p7"_qs);
    // `pulsarEn` gives false until the dialog is up, so this waits for the button and presses it
    // in one step.
    EXPECT_TRUE(waitFor([&] { return pulsarEn(u"pedido-cancelar-si"_qs); }));
    // The order was confirmado and the server answered, so the message includes the stock
    // sentence.
    EXPECT_TRUE(waitFor([&] {
        return en_pantalla::snackDe(ventana.get()) == "Pedido n.º 7 cancelado: el stock volvió.";
    }));
    const auto peticiones = e.server.peticiones();
    for (const auto& p : peticiones) {
        if (p.method == "POST" && p.path.find("/pedidos/") != std::string::npos) {
            // With the reason left blank the body is an empty object, not one with an empty field.
            EXPECT_EQ(p.body, "{}");
        }
    }
}

TEST_F(TiendaTest, WritingAndReceiptByWhatsAppUseTheContactNumber) {
    PedidosTiendaTab* tab = pedidos();
    tab->escribirle(tab->estado().pedidos()->at(0));
    ASSERT_EQ(lanzador.abiertos.size(), 1u);
    EXPECT_TRUE(lanzador.abiertos[0].startsWith(u"https://wa.me/0991234567"));
    // The stored URL is percent-encoded, so the greeting can be compared only after decoding.
    EXPECT_TRUE(QUrl::fromPercentEncoding(lanzador.abiertos[0].toUtf8())
                    .contains(u"Hola Ana, te escribimos por tu pedido n.º 7."));
    // Index 2 is p9: its whatsapp is blank, so the link has to carry the telefono.
    esperar(tab->reciboPorWhatsApp(tab->estado().pedidos()->at(2)));
    ASSERT_EQ(lanzador.abiertos.size(), 2u);
    EXPECT_TRUE(lanzador.abiertos[1].startsWith(u"https://wa.me/0991112222"));
    // Index 1 is p8, which has only a whatsapp number.
    esperar(tab->reciboPorWhatsApp(tab->estado().pedidos()->at(1)));
    EXPECT_TRUE(lanzador.abiertos[2].startsWith(u"https://wa.me/0987654321"));
    // Settings read once for several receipts.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", "/api/admin/tienda/ajustes"), 1u);
}

TEST_F(TiendaTest, CategoriesShowCountsAndADropSendsTheWholeNewOrderOnce) {
    e.server.on("PUT", "/api/admin/productos/categorias/orden", Respuesta{.body = "{}"});
    auto* tab = new CategoriasTab(fuente, ventana.get());
    ventana->layout()->addWidget(tab);
    tab->show();
    EXPECT_TRUE(waitFor([&] { return tab->modelo().rowCount() == 3; }));
    EXPECT_EQ(tab->modelo().index(0).data(CategoriasModel::SubtituloRol).toString(), "1 producto");
    EXPECT_EQ(tab->modelo().index(1).data(CategoriasModel::SubtituloRol).toString(), "0 productos");
    en_pantalla::capturar(ventana.get(), "tienda-categorias.png");

    ListaDeCategorias* lista = tab->lista();
    // Both points are measured before the drag starts, since moving a row changes what lies at
    // each position.
    const QPoint asa = lista->rectDe(0, ListaDeCategorias::Parte::asa).center();
    const QPoint abajo = lista->rectDe(2, ListaDeCategorias::Parte::asa).center();
    QTest::mousePress(lista->viewport(), Qt::LeftButton, {}, asa);
    // Built by hand to look like a drag: no button caused the event, but the left one is held
    // down. `sendEvent` delivers it at once, so the list has handled the move before the release
    // below.
    QMouseEvent mover(QEvent::MouseMove, abajo, lista->viewport()->mapToGlobal(abajo), Qt::NoButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(lista->viewport(), &mover);
    QTest::mouseRelease(lista->viewport(), Qt::LeftButton, {}, abajo);
    // The new order is in the model right after the release, without waiting for the server.
    EXPECT_EQ(tab->modelo().index(2).data(CategoriasModel::IdRol).toString(), "c1");
    EXPECT_TRUE(waitFor([&] {
        return en_pantalla::pedidasA(e.server, "PUT", "/api/admin/productos/categorias/orden") == 1;
    }));
    for (const auto& p : e.server.peticiones()) {
        if (p.method == "PUT") {
            // The body lists every id in its new place, not just the one that moved: taking c1
            // from row 0 to row 2 turns c1, c2, c3 into c2, c3, c1.
            EXPECT_EQ(p.body, R"({"ids":["c2","c3","c1"]})");
        }
    }
}

TEST_F(TiendaTest, TheReceiptPdfIsSavedUnderItsNumberAndTheSettingsAreReadAgainAfterAFailure) {
    // The settings fail from the start, so the receipt has to be made without a shop name.
    e.server.on("GET", "/api/admin/tienda/ajustes", Respuesta{.status = 500, .body = "{}"});
    QTemporaryDir carpeta;
    // The test selector answers with this path. The folder and the file in it are removed when
    // `carpeta` goes out of scope.
    selector.destino = carpeta.filePath(u"recibo.pdf"_qs);
    // Built here rather than with `pedidos()`, because saving a PDF needs the file selector.
    auto* tab = new PedidosTiendaTab(
        ServiciosDePedidosTienda{
            .productos = fuente, .reloj = e.reloj, .selector = &selector, .lanzador = &lanzador},
        ventana.get());
    ventana->layout()->addWidget(tab);
    EXPECT_TRUE(waitFor([&] { return tab->estado().pedidos().has_value(); }));
    // A copy, so the order does not depend on the list staying as it is while the receipt is made.
    const PedidoTienda ana = tab->estado().pedidos()->at(0);
    esperar(tab->reciboPdf(ana));
    ASSERT_EQ(selector.guardados.size(), 1u);
    EXPECT_EQ(selector.guardados[0].suggestedName, "recibo-pedido-7.pdf");
    EXPECT_EQ(selector.guardados[0].title, "Guardar el recibo");
    QProcess texto;
    // Needs the `pdftotext` program on the machine; "-" makes it write the text to standard
    // output.
    texto.start(u"pdftotext"_qs, {*selector.destino, u"-"_qs});
    // Also fails when the program could not be started, which stops the test before it reads an
    // empty output.
    ASSERT_TRUE(texto.waitForFinished());
    EXPECT_TRUE(QString::fromUtf8(texto.readAllStandardOutput()).contains(u"Pedido n.º 7"));
    // No settings: the receipt is still made, and the next one asks again.
    EXPECT_EQ(PedidosTiendaProvider::nombreTienda(esperar(tab->estado().tienda())), "");
    e.server.on("GET", "/api/admin/tienda/ajustes",
                Respuesta{.body = R"({"data":{"nombre":"Marvessa"}})"});
    EXPECT_EQ(PedidosTiendaProvider::nombreTienda(esperar(tab->estado().tienda())), "Marvessa");
    EXPECT_EQ(PedidosTiendaProvider::nombreTienda(esperar(tab->estado().tienda())), "Marvessa");
    // One read for the receipt and one for the first `tienda()`, both failing, then one that
    // succeeds. The last call makes no request: a good answer is kept, a failed one is not.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", "/api/admin/tienda/ajustes"), 3u);
}

TEST_F(TiendaTest, WithNoChatOpenAnOrderWithOnlyWhatsAppShowsADash) {
    // Refuses each URL, which forces the path where the chat can't be opened.
    struct SinChat : UrlLauncher {
        bool puedeAbrir(const QUrl&) const override { return false; }
        bool abrir(const QUrl&) override { return false; }
    } sinChat;
    auto* tab = new PedidosTiendaTab(
        ServiciosDePedidosTienda{.productos = fuente, .reloj = e.reloj, .lanzador = &sinChat},
        ventana.get());
    ventana->layout()->addWidget(tab);
    EXPECT_TRUE(waitFor([&] { return tab->estado().pedidos().has_value(); }));
    esperar(tab->reciboPorWhatsApp(tab->estado().pedidos()->at(1)));
    // p8 has a whatsapp but no telefono, and the dash shows that this message does not fall back
    // on the whatsapp number.
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), "No se pudo abrir WhatsApp. Su número: —");
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

TEST_F(TiendaTest, RenamingToTheSameNameSendsNothingAndAnotherCaseIsSent) {
    e.server.on("PUT", "/api/admin/productos/categorias/c1",
                Respuesta{.body = R"({"data":{"id":"c1","nombre":"ARETES"}})"});
    CategoriasTab* tab = categorias();
    // A copy taken before either rename, so both start from the name "Aretes".
    const CategoriaProducto aretes = tab->modelo().categorias()[0];
    const std::size_t antes = lecturasDeCategorias();
    tab->renombrar(aretes);
    nombrar(u"Aretes"_qs);
    QTest::qWait(50);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "PUT", "/api/admin/productos/categorias/c1"), 0u);
    // An unchanged name must cause no reload either, not just no PUT.
    EXPECT_EQ(lecturasDeCategorias(), antes);
    tab->renombrar(aretes);
    // The comparison is case-sensitive, so this counts as a new name: one PUT, then one fresh read
    // of the list.
    nombrar(u"ARETES"_qs);
    EXPECT_TRUE(waitFor([&] {
        return en_pantalla::pedidasA(e.server, "PUT", "/api/admin/productos/categorias/c1") == 1 &&
               lecturasDeCategorias() == antes + 1;
    }));
}

TEST_F(TiendaTest, TheRemovalDialogTellsWhatHappensToItsProducts) {
    CategoriasTab* tab = categorias();
    tab->quitar(tab->modelo().categorias()[0]);
    EXPECT_TRUE(waitFor([&] {
        return en_pantalla::textosDe(ventana.get())
            .contains(u"Sus 1 producto queda sin categoría. No se borra ninguno.");
    }));
    EXPECT_TRUE(pulsarEn(u"categoria-quitar-no"_qs));
    // Gives the first dialog time to close before the next one opens.
    QTest::qWait(50);
    // Index 1 is the category with 0 products, which gets the other sentence.
    tab->quitar(tab->modelo().categorias()[1]);
    EXPECT_TRUE(waitFor(
        [&] { return en_pantalla::textosDe(ventana.get()).contains(u"No tiene productos."); }));
    EXPECT_TRUE(pulsarEn(u"categoria-quitar-no"_qs));
    QTest::qWait(50);
    // Opening the dialog and answering no must not delete anything.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", "/api/admin/productos/categorias/c1"), 0u);
}

TEST_F(TiendaTest, ARefusedReorderShowsTheFirstFieldErrorAndReloadsTheStoredOrder) {
    e.server.on(
        "PUT", "/api/admin/productos/categorias/orden",
        Respuesta{.status = 422,
                  .body = R"({"message":"Revisa los campos.","errors":{"ids":["Falta una."]}})"});
    CategoriasTab* tab = categorias();
    const std::size_t antes = lecturasDeCategorias();
    // Calls the move directly, without a drag, since only the refusal matters here.
    tab->mover(0, 2);
    // The first error under "errors" is shown in preference to the general "message".
    EXPECT_TRUE(waitFor([&] { return en_pantalla::snackDe(ventana.get()) == "Falta una."; }));
    EXPECT_TRUE(waitFor([&] { return lecturasDeCategorias() == antes + 1; }));
    // The stub still lists c1 first, so the reload undoes the local move.
    EXPECT_TRUE(waitFor(
        [&] { return tab->modelo().index(0).data(CategoriasModel::IdRol).toString() == "c1"; }));
}

TEST_F(TiendaTest, WithTheServerDownANewCategoryShowsInTheReloadedList) {
    CategoriasTab* tab = categorias();
    // Taken down after the first load, so three known rows are already there.
    e.server.bajar();
    tab->nueva();
    nombrar(u"Empaques"_qs);
    // Three stored categories plus the new one, which the server can't have returned. It must come
    // last, at index 3.
    EXPECT_TRUE(waitFor([&] { return tab->modelo().rowCount() == 4; }));
    EXPECT_EQ(tab->modelo().index(3).data(Qt::DisplayRole).toString(), "Empaques");
}

TEST_F(TiendaTest, AnEmptyCategoryListShowsTheEmptyViewUnderTheAddButton) {
    // Registered before the tab is made, because the tab reads the list as it opens.
    e.server.on("GET", "/api/admin/productos/categorias", Respuesta{.body = R"({"data":[]})"});
    categorias();
    EXPECT_TRUE(waitFor([&] { return buscar(u"categorias-vacio"_qs)->isVisible(); }));
    // The add button must stay visible with an empty list, or the first category could not be
    // created from here.
    EXPECT_TRUE(buscar(u"categoria-nueva"_qs)->isVisible());
    EXPECT_EQ(texto(u"empty-state-titulo"_qs), "Todavía no hay categorías");
}

}  // namespace
