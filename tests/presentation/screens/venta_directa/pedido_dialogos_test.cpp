// The new-order dialog and the order detail against the loopback server: the units and lines
// limits, the request id, the change body, the two questions, the proofs and what each state
// offers.
#include "presentation/screens/venta_directa/pedido_dialogos.h"

#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "venta_directa.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using con_sesion::hasta;

// Drives the two order dialogs as a user would and then reads the server's log to see what was
// sent. Each fixture registers the answers, puts the dialog into the window's layout and finds its
// fields by name; the dialog asks for its own data as it opens. Limits and bad input are checked
// through the error label and the absence of requests, good input through the JSON body. The
// dialogs report their end through callbacks, which the fixtures record in a member for the test
// to look at.
constexpr const char* kCatalogoDePrueba = "/api/admin/venta-directa/pedidos/catalogo";
constexpr const char* kPedidosDePrueba = "/api/admin/venta-directa/pedidos";
constexpr const char* kPedidoUno = "/api/admin/venta-directa/pedidos/p-1";

// Ids start at 1 while the positions in the product box start at 0, so position 0 is pr-1 and
// position 1 is pr-2.
std::string catalogoDe(int productos) {
    Json data = Json::array();
    for (int i = 1; i <= productos; ++i) {
        data.push_back({{"id", "pr-" + std::to_string(i)},
                        {"nombre", "Producto " + std::to_string(i)},
                        {"precio", 2.5}});
    }
    return Json{{"data", data}}.dump();
}

// Fixture for the new-order dialog. It keeps what the dialog reported on finishing, so a test uses
// it for one outcome.
class NuevoPedidoTest : public VentaDirectaTest {
protected:
    // Forty products by default, more than the 30 lines an order may hold, so the limit can be
    // reached with different products.
    NuevoPedido* abrirDialogo(int productos = 40) {
        e.server.on("GET", kCatalogoDePrueba, Respuesta{.body = catalogoDe(productos)});
        auto* d = new NuevoPedido(
            PedidosRemoteDataSource(e.api), [this](std::optional<QString> id) { terminado = id; },
            ventana.get());
        ventana->layout()->addWidget(d);
        d->show();
        return d;
    }

    // The product is given by its position in the box. Adding a line is local to the dialog, so
    // the result can be checked right after the click.
    void anadir(NuevoPedido* d, int producto, const QString& cantidad) {
        requerido<QComboBox>(d, "nuevo-pedido-producto")->setCurrentIndex(producto);
        escribirEn(requerido<QLineEdit>(d, "nuevo-pedido-cantidad"), cantidad);
        requerido<QPushButton>(d, "nuevo-pedido-anadir")->click();
    }

    QString error(NuevoPedido* d) {
        auto* linea = requerido<QLabel>(d, "nuevo-pedido-error");
        // A hidden label counts as no error, whatever text it may still hold from before.
        return linea->isVisible() ? linea->text() : QString();
    }

    // City and address are fixed, valid values; the name is the one field a test varies.
    void rellenar(NuevoPedido* d, const QString& nombre) {
        escribirEn(requerido<QLineEdit>(d, "nuevo-pedido-nombre"), nombre);
        escribirEn(requerido<QLineEdit>(d, "nuevo-pedido-ciudad"), "Ambato");
        requerido<QPlainTextEdit>(d, "nuevo-pedido-direccion")->setPlainText("Av. Cevallos 12");
    }

    // The outer optional says whether the dialog has finished, the inner one with which order.
    // Finishing without an order would still fill the outer one, so the two cases can be told
    // apart.
    std::optional<std::optional<QString>> terminado;
};

// One message covers all the refusals here: a bad quantity, too many units and one line too many.
constexpr const char* kUnidades = "Selecciona un producto y entre 1 y 999 unidades.";

// Adding a product that is already there raises its line instead of making a new one, and the
// limits apply to the result: 999 units in a line, 30 lines in the order.
TEST_F(NuevoPedidoTest, UnitsStayWithin999AProductAndLinesWithin30) {
    empezar();
    NuevoPedido* d = abrirDialogo();
    // The product box comes with the catalogue, so it has to be waited for before anything can be
    // added.
    ASSERT_TRUE(hasta([&] { return findByName<QComboBox>(d, "nuevo-pedido-producto"); }));
    anadir(d, 0, "600");
    // 600 and 500 would make 1,100, so the whole addition is refused and the line stays at 600.
    // The 399 that follows fits exactly, at 999.
    anadir(d, 0, "500");
    EXPECT_EQ(error(d), kUnidades);
    anadir(d, 0, "399");
    EXPECT_EQ(error(d), "");
    ASSERT_EQ(d->lineas().size(), 1u);
    EXPECT_EQ(d->lineas()[0].second, 999);
    for (const char* mala : {"0", "-1", "1.5", "dos", ""}) {
        anadir(d, 1, mala);
        EXPECT_EQ(error(d), kUnidades) << mala;
    }
    // Product 0 already has a line; positions 1 to 29 bring the total to 30. The bad quantities
    // tried above left no line behind, or the count would be off.
    for (int i = 1; i < 30; ++i) {
        anadir(d, i, "1");
    }
    ASSERT_EQ(d->lineas().size(), 30u);
    anadir(d, 30, "1");
    EXPECT_EQ(error(d), kUnidades);
    EXPECT_EQ(d->lineas().size(), 30u);
    anadir(d, 5, "3");
    EXPECT_EQ(error(d), "");
    EXPECT_EQ(d->lineas()[5].second, 4);
}

TEST_F(NuevoPedidoTest, IncompleteDeliveryDataSendsNothing) {
    empezar();
    NuevoPedido* d = abrirDialogo();
    ASSERT_TRUE(hasta([&] { return findByName<QComboBox>(d, "nuevo-pedido-producto"); }));
    anadir(d, 0, "2");
    // Trimmed, the name is a single letter, which is too short. The rest is valid, so the name
    // alone stops the order.
    rellenar(d, "  R ");
    requerido<QPushButton>(d, "nuevo-pedido-registrar")->click();
    EXPECT_EQ(error(d), "Completa los datos de entrega y añade al menos un producto.");
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", kPedidosDePrueba), 0u);
}

// The first attempt fails on the server and the second goes through. Both must carry the same
// request id, so that the server can tell a retry from a second order.
TEST_F(NuevoPedidoTest, TwoAttemptsOfOneDialogCarryOneRequestIdInKeyOrder) {
    empezar();
    e.server.enCola("POST", kPedidosDePrueba,
                    {Respuesta{.status = 500, .body = R"({"message":"Se cayó."})"},
                     Respuesta{.body = R"({"data":{"id":77}})"}});
    NuevoPedido* d = abrirDialogo();
    ASSERT_TRUE(hasta([&] { return findByName<QComboBox>(d, "nuevo-pedido-producto"); }));
    // The second product goes in first: the lines must be sent in the order they were added and
    // not in that of the catalogue.
    anadir(d, 1, "3");
    anadir(d, 0, "1");
    rellenar(d, " Rosa Cando ");
    requerido<QPushButton>(d, "nuevo-pedido-registrar")->click();
    ASSERT_TRUE(hasta([&] { return error(d) == "Se cayó."; }));
    requerido<QPushButton>(d, "nuevo-pedido-registrar")->click();
    ASSERT_TRUE(hasta([&] { return terminado.has_value(); }));
    // The server gives the id as a number and the callback receives it as text.
    EXPECT_EQ(*terminado, std::optional<QString>("77"));

    std::vector<Json> cuerpos;
    for (const Peticion& p : e.server.peticiones()) {
        if (p.method == "POST" && p.path == kPedidosDePrueba) {
            cuerpos.push_back(Json::parse(p.body));
        }
    }
    ASSERT_EQ(cuerpos.size(), 2u);
    EXPECT_EQ(cuerpos[0], cuerpos[1]);
    const QString id = comoTexto(cuerpos[0], "solicitudId");
    // The shape of a version 4 UUID in lower case: a 4 opens the third group and one of 8, 9, a or
    // b the fourth.
    EXPECT_TRUE(
        QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
            .match(id)
            .hasMatch())
        << id.toStdString();
    std::vector<std::string> claves;
    // Works because Json keeps the keys in the order of the text. A type that sorts them would put
    // ciudad first and hide the order in which they were sent.
    for (const auto& [clave, valor] : cuerpos[0].items()) {
        claves.push_back(clave);
    }
    EXPECT_EQ(claves,
              (std::vector<std::string>{"solicitudId", "nombre", "ciudad", "direccion", "lineas"}));
    EXPECT_EQ(cuerpos[0]["nombre"], "Rosa Cando");
    EXPECT_EQ(cuerpos[0]["lineas"].dump(),
              R"([{"productoId":"pr-2","cantidad":3},{"productoId":"pr-1","cantidad":1}])");

    NuevoPedido* otro = abrirDialogo();
    // The id belongs to the dialog and not to the order data, so a new dialog starts with another
    // one.
    EXPECT_NE(otro->solicitudId(), id);
}

TEST_F(NuevoPedidoTest, AnEmptyOrMalformedCatalogueAsksToEnableProducts) {
    empezar();
    // An empty list, an object where the list should be, and no data at all: the three end in the
    // same notice and a disabled button, not in a read error.
    for (const char* respuesta : {R"({"data":[]})", R"({"data":{"id":1}})", R"({})"}) {
        SCOPED_TRACE(respuesta);
        e.server.on("GET", kCatalogoDePrueba, Respuesta{.body = respuesta});
        // Built by hand because abrirDialogo() would register a good catalogue over the one being
        // tried.
        auto* d = new NuevoPedido(
            PedidosRemoteDataSource(e.api), [](std::optional<QString>) {}, ventana.get());
        ventana->layout()->addWidget(d);
        d->show();
        auto* aviso = esperarVisible<QLabel>(d, "nuevo-pedido-sin-catalogo");
        ASSERT_NE(aviso, nullptr);
        EXPECT_EQ(aviso->text(),
                  "Activa productos disponibles en Conocimiento › Productos antes "
                  "de crear un pedido.");
        EXPECT_FALSE(requerido<QPushButton>(d, "nuevo-pedido-registrar")->isEnabled());
        delete d;
    }
}

// Fixture for the order detail. It opens one order from a JSON the test prepares and counts how
// often the dialog asks to be closed.
class DetallePedidoTest : public VentaDirectaTest {
protected:
    // Both answers are in place before the dialog exists, since it reads the order on opening.
    // Saving is answered with an empty object, and reading again gives back the same order.
    // Returns once the order is loaded.
    DetallePedido* abrirDetalle(const Json& pedido, bool permiso = true) {
        e.server.on("GET", kPedidoUno, Respuesta{.body = Json{{"data", pedido}}.dump()});
        e.server.on("PUT", kPedidoUno, Respuesta{.body = "{}"});
        auto* d = new DetallePedido(
            DetallePedido::Servicios{.datos = PedidosRemoteDataSource(e.api),
                                     .router = router.get(),
                                     .selector = &selector},
            "p-1", permiso, [this] { ++cerrado; }, ventana.get());
        ventana->layout()->addWidget(d);
        d->show();
        EXPECT_TRUE(hasta([&] { return d->pedido().has_value(); }));
        return d;
    }

    // The saved bodies in the order they reached the server; an empty result means that nothing
    // was saved.
    std::vector<Json> guardados() {
        std::vector<Json> cuerpos;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT") {
                cuerpos.push_back(Json::parse(p.body));
            }
        }
        return cuerpos;
    }

    // The buttons of the actions row, in order.
    QStringList acciones(DetallePedido* d) {
        QStringList textos;
        for (const char* clave : {"detalle-pedido-cerrar", "detalle-pedido-cancelar",
                                  "detalle-pedido-guardar", "detalle-pedido-avanzar"}) {
            // A button that is hidden or does not exist is left out. The texts follow the order of
            // this list.
            if (QPushButton* b = visibleEn<QPushButton>(d, clave)) {
                textos << b->text();
            }
        }
        return textos;
    }

    int cerrado = 0;
};

TEST_F(DetallePedidoTest, AShippingCostThatIsNoAmountStopsTheSaveAndAnEmptyOneIsNull) {
    empezar();
    DetallePedido* d = abrirDetalle(pedidoDePrueba("pendiente"));
    auto* envio = requerido<QLineEdit>(d, "detalle-pedido-envio");
    // A comma is a decimal mark here, so "1,234" has three decimals and is no amount, while "3,5"
    // in the next test is. Neither value may send a request.
    for (const char* malo : {"abc", "1,234"}) {
        escribirEn(envio, malo);
        visibleEn<QPushButton>(d, "detalle-pedido-guardar")->click();
        EXPECT_EQ(requerido<QLabel>(d, "detalle-pedido-error")->text(),
                  "Indica un costo de envío válido.");
    }
    EXPECT_TRUE(guardados().empty());
    // An empty cost means it is not known yet and goes out as null, which is not the same as a
    // cost of 0.
    envio->clear();
    escribirEn(requerido<QLineEdit>(d, "detalle-pedido-guia"), " G-12 ");
    visibleEn<QPushButton>(d, "detalle-pedido-guardar")->click();
    // Also waits until the dialog is no longer busy, so the save has ended and not merely been
    // sent.
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1 && !d->ocupado(); }));
    const Json cuerpo = guardados()[0];
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : cuerpo.items()) {
        claves.push_back(clave);
    }
    EXPECT_EQ(claves,
              (std::vector<std::string>{"version", "estado", "envioCents", "transportista", "guia",
                                        "seguimientoUrl", "nota", "metodoPago", "referenciaPago"}));
    EXPECT_EQ(cuerpo["version"], 4);
    EXPECT_EQ(cuerpo["estado"], "pendiente");
    EXPECT_TRUE(cuerpo["envioCents"].is_null());
    EXPECT_EQ(cuerpo["guia"], "G-12");
}

TEST_F(DetallePedidoTest, ConfirmingThePaymentAsksWithSubtotalAndTypedShipping) {
    empezar();
    DetallePedido* d = abrirDetalle(pedidoDePrueba("confirmado"));
    escribirEn(requerido<QLineEdit>(d, "detalle-pedido-envio"), "3,5");
    EXPECT_EQ(visibleEn<QPushButton>(d, "detalle-pedido-avanzar")->text(), "Confirmar pago");
    visibleEn<QPushButton>(d, "detalle-pedido-avanzar")->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "detalle-pedido-confirmar-pago");
    ASSERT_NE(pregunta, nullptr);
    // The typed "3,5" is 3.50, and with the subtotal of 25.00 the question says $28.50. It uses
    // what is in the field now and not a cost saved earlier; the same figure is then sent as 350
    // cents.
    EXPECT_TRUE(en_pantalla::textosDe(pregunta).contains("¿Verificaste que recibiste $28.50?"));
    requerido<QPushButton>(pregunta, "detalle-pedido-confirmar-pago-si")->click();
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1; }));
    EXPECT_EQ(guardados()[0]["estado"], "pagado");
    EXPECT_EQ(guardados()[0]["envioCents"], 350);
}

TEST_F(DetallePedidoTest, AFixedPaymentIsSentUnchangedAndAPaidSaveAsksNothing) {
    empezar();
    Json pedido = pedidoDePrueba("pagado");
    // The confirmation date is what fixes the payment: cost, method and reference are locked from
    // then on, while the guide can still be filled in.
    pedido["pago_confirmado_at"] = "2026-03-09T14:05:33Z";
    pedido["envio_cents"] = 400;
    pedido["metodo_pago"] = "transferencia";
    pedido["referencia_pago"] = "REF-1";
    DetallePedido* d = abrirDetalle(pedido);
    for (const char* clave :
         {"detalle-pedido-envio", "detalle-pedido-metodo", "detalle-pedido-referencia"}) {
        EXPECT_FALSE(visibleEn<QWidget>(d, clave)->isEnabled()) << clave;
    }
    EXPECT_TRUE(requerido<QLineEdit>(d, "detalle-pedido-guia")->isEnabled());
    EXPECT_EQ(visibleEn<QPushButton>(d, "detalle-pedido-adjuntar"), nullptr);
    visibleEn<QPushButton>(d, "detalle-pedido-guardar")->click();
    ASSERT_TRUE(hasta([&] { return guardados().size() == 1; }));
    // Looked for after the save has reached the server, when a question would already have had to
    // appear. The locked fields are sent with their stored values, not left out.
    EXPECT_EQ(ventana->findChild<AppSheet*>("detalle-pedido-confirmar-pago"), nullptr);
    EXPECT_EQ(guardados()[0]["envioCents"], 400);
    EXPECT_EQ(guardados()[0]["metodoPago"], "transferencia");
    EXPECT_EQ(guardados()[0]["referenciaPago"], "REF-1");
}

TEST_F(DetallePedidoTest, ProofsAreCappedAndAPhotoOver8MBIsRefusedBeforeAnyRequest) {
    empezar();
    Json cinco = pedidoDePrueba("confirmado");
    // Five proofs are the limit, and at the limit the attach button is gone instead of giving an
    // error.
    for (int i = 1; i <= 5; ++i) {
        cinco["comprobantes"].push_back({{"id", "f-" + std::to_string(i)}});
    }
    DetallePedido* d = abrirDetalle(cinco);
    EXPECT_EQ(visibleEn<QPushButton>(d, "detalle-pedido-adjuntar"), nullptr);
    delete d;

    d = abrirDetalle(pedidoDePrueba("confirmado"));
    QTemporaryDir carpeta;
    const QString camino = carpeta.filePath("grande.jpg");
    QFile grande(camino);
    ASSERT_TRUE(grande.open(QIODevice::WriteOnly));
    // 8 MB is 8 × 1,048,576 = 8,388,608 bytes, so this file is over by a single byte.
    grande.write(QByteArray(8'388'609, 'x'));
    grande.close();
    selector.elegidos = {camino};
    // Opening the order has already made requests. The log is emptied so that whatever is found in
    // it afterwards comes from the attempt to attach.
    e.server.limpiar();
    visibleEn<QPushButton>(d, "detalle-pedido-adjuntar")->click();
    ASSERT_TRUE(hasta([&] {
        return requerido<QLabel>(d, "detalle-pedido-error")->text() ==
               "La foto debe pesar como máximo 8 MB.";
    }));
    EXPECT_TRUE(e.server.peticiones().empty());
}

// Shows what each state allows: cancelling is offered for a pending order and no longer for a sent
// one, and a draft, delivered or cancelled order can just be closed.
TEST_F(DetallePedidoTest, EachStateOffersItsActions) {
    empezar();
    const struct {
        const char* estado;
        QStringList acciones;
    } casos[] = {
        {"pendiente", {"Cerrar", "Cancelar pedido", "Guardar datos", "Confirmar pedido"}},
        {"enviado", {"Cerrar", "Guardar datos", "Marcar entregado"}},
        {"borrador", {"Cerrar"}},
        {"entregado", {"Cerrar"}},
        {"cancelado", {"Cerrar"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.estado);
        DetallePedido* d = abrirDetalle(pedidoDePrueba(c.estado));
        EXPECT_EQ(acciones(d), c.acciones);
        // Removed before the next state opens its own dialog in the same window.
        delete d;
    }
    // Still loading, and after a failed load.
    e.server.on("GET", kPedidoUno, Respuesta{.status = 500, .body = R"({"message":"No está."})"});
    // Built by hand, since abrirDetalle() would register a good answer and wait for an order that
    // does not come here.
    auto* d = new DetallePedido(
        DetallePedido::Servicios{.datos = PedidosRemoteDataSource(e.api)}, "p-1", true, [] {},
        ventana.get());
    ventana->layout()->addWidget(d);
    d->show();
    // Checked before the event loop has run, so the answer is not in yet and the dialog is still
    // loading.
    EXPECT_EQ(acciones(d), QStringList{"Cerrar"});
    ASSERT_TRUE(hasta([&] { return visibleEn<QPushButton>(d, "detalle-pedido-actualizar"); }));
    EXPECT_EQ(acciones(d), QStringList{"Cerrar"});
    EXPECT_EQ(requerido<QLabel>(d, "detalle-pedido-error")->text(), "No está.");
}

// Without permission the order can be looked at but not changed: fields are disabled and the
// actions that save are missing, yet seeing a proof and going to the chat remain.
TEST_F(DetallePedidoTest, WithoutPermissionFieldsAreOffWhileProofsAndTheChatWork) {
    empezar("agent");
    Json pedido = pedidoDePrueba("confirmado");
    pedido["comprobantes"].push_back({{"id", "f-1"}});
    // A real image encoded in memory, so that the viewer gets bytes it can decode as the PNG they
    // are announced to be.
    QImage imagen(40, 30, QImage::Format_RGB32);
    imagen.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    e.server.on("GET", "/api/admin/venta-directa/pedidos/p-1/comprobantes/f-1",
                Respuesta{.body = png.toStdString(), .contentType = "image/png"});
    DetallePedido* d = abrirDetalle(pedido, false);
    for (const char* clave :
         {"detalle-pedido-envio", "detalle-pedido-metodo", "detalle-pedido-referencia",
          "detalle-pedido-transportista", "detalle-pedido-guia", "detalle-pedido-seguimiento",
          "detalle-pedido-nota"}) {
        EXPECT_FALSE(visibleEn<QWidget>(d, clave)->isEnabled()) << clave;
    }
    EXPECT_EQ(acciones(d), QStringList{"Cerrar"});
    EXPECT_EQ(visibleEn<QPushButton>(d, "detalle-pedido-adjuntar"), nullptr);
    visibleEn<QPushButton>(d, "detalle-pedido-ver-f-1")->click();
    AppSheet* visor = en_pantalla::hojaEn(ventana.get(), "comprobante-hoja");
    ASSERT_NE(visor, nullptr);
    auto* cerrar = requerido<QToolButton>(visor, "comprobante-cerrar");
    EXPECT_EQ(cerrar->accessibleName(), "Cerrar comprobante");
    cerrar->click();
    ASSERT_TRUE(hasta([&] { return !visor || !visor->isVisible(); }));

    visibleEn<QPushButton>(d, "detalle-pedido-chat")->click();
    // The dialog asks to be closed within the click; the change of route may come later and is
    // waited for.
    EXPECT_EQ(cerrado, 1);
    ASSERT_TRUE(hasta([&] { return router->ubicacion().startsWith(u"/conversations"); }));
    // The address carries the conversation's id, so the chat opens on the one that belongs to this
    // order.
    EXPECT_EQ(router->ubicacion(), "/conversations?abrir=c-9");
}

}  // namespace
