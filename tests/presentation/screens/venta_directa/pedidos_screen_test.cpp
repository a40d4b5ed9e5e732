// The direct-sales orders screen against the loopback server: the history line, the stale-answer
// guard, paging, who may create, and the road from a new order to its detail.
#include "presentation/screens/venta_directa/pedidos_screen.h"

#include "presentation/screens/venta_directa/pedido_dialogos.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/estados.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "venta_directa.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// The list is read with GET and an order is created with POST on this same path, so stubs and
// request checks must name the method as well.
constexpr const char* kListaDePedidos = "/api/admin/venta-directa/pedidos";

// Builds one page of the list's answer. `siguiente` is raw JSON text rather than a bool, so a test
// can send true, the string "true" or the number 1, and an empty string leaves the key out. Each
// order's id is "id-" plus its number: "A1" opens at /pedidos/id-A1. The shipping cost is null,
// meaning not yet known.
std::string paginaDePedidos(const std::vector<std::string>& numeros, const std::string& siguiente) {
    Json data = Json::array();
    for (const std::string& numero : numeros) {
        data.push_back({{"id", "id-" + numero},
                        {"numero", numero},
                        {"nombre", "Cliente " + numero},
                        {"estado", "pendiente"},
                        {"ciudad", "Ambato"},
                        {"subtotal_cents", 1000},
                        {"envio_cents", nullptr}});
    }
    Json pagina{{"data", data}};
    if (!siguiente.empty()) {
        pagina["siguiente"] = Json::parse(siguiente);
    }
    return pagina.dump();
}

// Pins the history line piece by piece. A null `responsable` reads as "Cliente / bot", underscores
// in the action become spaces, and a null state drops the arrow. The state "pagado" has a label of
// its own, while "devuelto" is shown as it came. The time loses what follows the fraction's dot,
// so 14:05:33.120Z ends at the seconds, but 14:05:33Z has no dot and keeps its Z.
TEST(HistorialDePedidoTest, OneEntryReadsAsDateWhoActionAndTheStateItLedTo) {
    const struct {
        const char* entrada;
        const char* linea;
    } casos[] = {
        {R"({"created_at":"2026-03-09T14:05:33.120Z","responsable":null,"accion":"pago_confirmado",)"
         R"("detalle":{"estado":"pagado"}})",
         "2026-03-09 14:05:33 · Cliente / bot · pago confirmado → Pago confirmado"},
        {R"({"created_at":"2026-03-09T14:05:33Z","responsable":"Ana","accion":"nota",)"
         R"("detalle":{"estado":"devuelto"}})",
         "2026-03-09 14:05:33Z · Ana · nota → devuelto"},
        {R"({"created_at":"2026-03-09T08:00:00.5","responsable":"Ana","accion":"envio_cambiado",)"
         R"("detalle":{"estado":null}})",
         "2026-03-09 08:00:00 · Ana · envio cambiado"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(historialTexto(Json::parse(c.entrada)), QString::fromUtf8(c.linea)) << c.entrada;
    }
}

// A null shipping cost and a zero one are different things: null means not settled, so just the
// products are shown, while 0 is a settled price and gives a total. With 450 the sum is 2550 + 450
// = 3000 cents, shown as $30.00.
TEST(HistorialDePedidoTest, WithoutShippingTheProductsShowAndWithZeroTheTotal) {
    EXPECT_EQ(totalDePedido(Json::parse(R"({"subtotal_cents":2550,"envio_cents":null})")),
              "Productos: $25.50 · envío por confirmar");
    EXPECT_EQ(totalDePedido(Json::parse(R"({"subtotal_cents":2550,"envio_cents":0})")),
              "Total: $25.50");
    EXPECT_EQ(totalDePedido(Json::parse(R"({"subtotal_cents":2550,"envio_cents":450})")),
              "Total: $30.00");
}

// Tests must call empezar() before abrirPantalla(): it signs in, opens the window and creates the
// router that servicios() dereferences.
class PedidosScreenTest : public VentaDirectaTest {
protected:
    // The window owns the screen, so lookups that start at `ventana` find its widgets, and the
    // fixture's TearDown destroys it with the window, before the router it refers to.
    PedidosScreen* abrirPantalla() {
        auto* p = new PedidosScreen(servicios(), ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        return p;
    }

    QPushButton* boton(const char* clave) { return requerido<QPushButton>(ventana.get(), clave); }

    // Compares the whole path, so requests for the catalogue or for one order, which have longer
    // paths, are not counted, and neither is the POST that creates. The copies are in the order
    // the server recorded them.
    std::vector<Peticion> listas() {
        std::vector<Peticion> vistas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "GET" && p.path == kListaDePedidos) {
                vistas.push_back(p);
            }
        }
        return vistas;
    }
};

TEST_F(PedidosScreenTest, TheAnswerOfAnOlderLoadNeverReplacesTheListOfANewerOne) {
    empezar();
    // The first load gets two rows and each filter gets one, so the row count tells when a
    // filter's answer has replaced the first list.
    e.server.on("GET", kListaDePedidos, [](const Peticion& p) {
        if (p.query.find("estado=pendiente") != std::string::npos) {
            return Respuesta{.body = paginaDePedidos({"LENTO"}, "false"), .delay = 600ms};
        }
        if (p.query.find("estado=pagado") != std::string::npos) {
            return Respuesta{.body = paginaDePedidos({"RAPIDO"}, "false")};
        }
        return Respuesta{.body = paginaDePedidos({"A1", "A2"}, "false")};
    });
    PedidosScreen* p = abrirPantalla();
    ASSERT_TRUE(hasta([&] { return p->filas().size() == 2; }));
    EXPECT_EQ(listas().front().query, "pagina=0&estado=todos&q=");
    // Clicked back to back with no wait between, so the slow "pendiente" load is still out when
    // the "pagado" one starts.
    boton("pedidos-filtro-pendiente")->click();
    boton("pedidos-filtro-pagado")->click();
    ASSERT_TRUE(hasta([&] { return p->filas().size() == 1; }));
    // The condition never holds, so this keeps events running for the full 900 ms, past the 600 ms
    // delay, and the late answer gets its chance to do damage.
    bombearHasta([] { return false; }, 900);
    ASSERT_EQ(p->filas().size(), 1u);
    // Both filters answer with one row, so the count alone would not show which answer won; the
    // number does.
    EXPECT_EQ(comoTexto(p->filas()[0], "numero"), "RAPIDO");
    // The first load plus two filters: the slow request really went out, and its answer was
    // dropped on arrival.
    EXPECT_EQ(listas().size(), 3u);
}

TEST_F(PedidosScreenTest, AFailedPageChangeKeepsTheNewPageAndTheWayBack) {
    empezar();
    e.server.on("GET", kListaDePedidos, [](const Peticion& p) {
        if (p.query.find("pagina=1") != std::string::npos) {
            return Respuesta{.status = 500, .body = R"({"message":"Servidor caído."})"};
        }
        return Respuesta{.body = paginaDePedidos({"A1"}, "true")};
    });
    PedidosScreen* p = abrirPantalla();
    // The next button starts working once an answer with "siguiente": true is in, so this also
    // waits for the first page.
    ASSERT_TRUE(hasta([&] { return boton("pedidos-siguiente")->isEnabled(); }));
    EXPECT_FALSE(boton("pedidos-anterior")->isEnabled());
    boton("pedidos-siguiente")->click();
    ASSERT_TRUE(hasta([&] { return visibleEn<ErrorState>(ventana.get(), "pedidos-error"); }));
    // pagina() counts from 0 and the label from 1, so page 1 reads "Página 2". The page moves on
    // although its load failed, and going back must stay possible.
    EXPECT_EQ(p->pagina(), 1);
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "pedidos-pagina")->text(), "Página 2");
    EXPECT_TRUE(boton("pedidos-anterior")->isEnabled());
    EXPECT_TRUE(en_pantalla::textosDe(ventana.get()).contains("Servidor caído."));
    EXPECT_EQ(listas().back().query, "pagina=1&estado=todos&q=");
}

// The string "true", the number 1 and a missing key must each leave the next button off; a loose
// conversion to bool would let the first two through.
TEST_F(PedidosScreenTest, OnlyATrueNextMeansAFurtherPage) {
    empezar();
    for (const char* siguiente : {R"("true")", "1", ""}) {
        SCOPED_TRACE(siguiente);
        e.server.on("GET", kListaDePedidos, Respuesta{.body = paginaDePedidos({"A1"}, siguiente)});
        PedidosScreen* p = abrirPantalla();
        ASSERT_TRUE(hasta([&] { return p->filas().size() == 1; }));
        EXPECT_FALSE(requerido<QPushButton>(p, "pedidos-siguiente")->isEnabled());
        // Removes this turn's screen from the window, so the next turn does not run beside it with
        // widgets of the same names.
        delete p;
    }
}

TEST_F(PedidosScreenTest, TheSearchGoesTrimmedAndStartsAtTheFirstPage) {
    empezar();
    e.server.on("GET", kListaDePedidos, Respuesta{.body = paginaDePedidos({"A1"}, "true")});
    PedidosScreen* p = abrirPantalla();
    ASSERT_TRUE(hasta([&] { return boton("pedidos-siguiente")->isEnabled(); }));
    // Moves off the first page beforehand; otherwise "pagina=0" after the search would prove
    // nothing about the reset.
    boton("pedidos-siguiente")->click();
    ASSERT_TRUE(hasta([&] { return listas().size() == 2; }));
    auto* buscar = requerido<QLineEdit>(ventana.get(), "pedidos-buscar");
    escribirEn(buscar, "  Rosa Ñ ");
    QTest::keyClick(buscar, Qt::Key_Return);
    ASSERT_TRUE(hasta([&] { return listas().size() == 3; }));
    // "  Rosa Ñ " is trimmed to "Rosa Ñ", the inner space becomes "+", and Ñ is sent as its two
    // UTF-8 bytes, %C3%91.
    EXPECT_EQ(listas().back().query, "pagina=0&estado=todos&q=Rosa+%C3%91");
    EXPECT_EQ(p->pagina(), 0);
}

TEST_F(PedidosScreenTest, AnAgentCreatesNothingAndReadsTheDetailOnly) {
    empezar("agent");
    e.server.on("GET", kListaDePedidos, Respuesta{.body = paginaDePedidos({"A1"}, "")});
    e.server.on("GET", "/api/admin/venta-directa/pedidos/id-A1",
                Respuesta{.body = Json{{"data", pedidoDePrueba("pendiente")}}.dump()});
    PedidosScreen* p = abrirPantalla();
    ASSERT_TRUE(hasta([&] { return p->filas().size() == 1; }));
    // For an agent the create button exists but is hidden, whereas the detail's save button,
    // checked at the end, is not built at all.
    EXPECT_FALSE(findByName<QPushButton>(ventana.get(), "pedidos-nuevo")->isVisible());
    auto* lista = requerido<AppListView>(ventana.get(), "pedidos-lista");
    // The click goes to the viewport at the middle of the first row's rectangle, because rows of
    // an item view are painted from the model and are not child widgets that could be looked up.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      lista->visualRect(lista->model()->index(0, 0)).center());
    ASSERT_NE(en_pantalla::hojaEn(ventana.get(), "detalle-pedido-hoja"), nullptr);
    auto* detalle = esperarVisible<DetallePedido>(ventana.get(), "detalle-pedido");
    ASSERT_TRUE(hasta([&] { return detalle->pedido().has_value(); }));
    EXPECT_FALSE(detalle->editable());
    EXPECT_EQ(findByName<QPushButton>(detalle, "detalle-pedido-guardar"), nullptr);
}

// The request log is what proves the order here: the POST, then the list again, then the detail of
// the id the POST returned.
TEST_F(PedidosScreenTest, ANewOrderReloadsTheListFirstAndThenOpensItsDetailToEdit) {
    empezar();
    e.server.on("GET", kListaDePedidos, Respuesta{.body = paginaDePedidos({}, "")});
    e.server.on(
        "GET", "/api/admin/venta-directa/pedidos/catalogo",
        Respuesta{.body = R"({"data":[{"id":"pr-1","nombre":"Detergente","precio":12.5}]})"});
    // The answer carries nothing but the id, so the rest of what the detail shows has to come from
    // its own GET on /pedidos/p-1.
    e.server.on("POST", kListaDePedidos, Respuesta{.body = R"({"data":{"id":"p-1"}})"});
    e.server.on("GET", "/api/admin/venta-directa/pedidos/p-1",
                Respuesta{.body = Json{{"data", pedidoDePrueba("pendiente")}}.dump()});
    PedidosScreen* p = abrirPantalla();
    ASSERT_TRUE(hasta([&] { return visibleEn<EmptyState>(ventana.get(), "pedidos-vacio"); }));
    boton("pedidos-nuevo")->click();
    auto* nuevo = esperarVisible<NuevoPedido>(ventana.get(), "nuevo-pedido");
    ASSERT_NE(nuevo, nullptr);
    // The product box may not be there as soon as the form shows, so the test waits for it before
    // filling in anything.
    ASSERT_TRUE(hasta([&] { return findByName<QWidget>(nuevo, "nuevo-pedido-producto"); }));
    escribirEn(requerido<QLineEdit>(nuevo, "nuevo-pedido-nombre"), "Rosa");
    escribirEn(requerido<QLineEdit>(nuevo, "nuevo-pedido-ciudad"), "Ambato");
    QTest::keyClicks(requerido<QWidget>(nuevo, "nuevo-pedido-direccion"), "Centro");
    auto* producto = requerido<QComboBox>(nuevo, "nuevo-pedido-producto");
    producto->setCurrentIndex(0);
    requerido<QPushButton>(nuevo, "nuevo-pedido-anadir")->click();
    requerido<QPushButton>(nuevo, "nuevo-pedido-registrar")->click();
    auto* detalle = esperarVisible<DetallePedido>(ventana.get(), "detalle-pedido");
    ASSERT_NE(detalle, nullptr);
    // Once the order is in, its GET has been answered, so the log read below already holds it.
    ASSERT_TRUE(hasta([&] { return detalle->pedido().has_value(); }));
    EXPECT_TRUE(detalle->editable());
    std::vector<std::string> orden;
    for (const Peticion& r : e.server.peticiones()) {
        orden.push_back(r.method + " " + r.path);
    }
    // Searches from the POST on, so the list load made when the screen opened cannot be mistaken
    // for the reload.
    const auto post = std::find(orden.begin(), orden.end(), std::string("POST ") + kListaDePedidos);
    ASSERT_NE(post, orden.end());
    // Makes sure two requests follow the POST before post + 1 and post + 2 are dereferenced.
    ASSERT_GE(orden.end() - post, 3);
    EXPECT_EQ(*(post + 1), std::string("GET ") + kListaDePedidos);
    EXPECT_EQ(*(post + 2), "GET /api/admin/venta-directa/pedidos/p-1");
    Q_UNUSED(p);
}

}  // namespace
