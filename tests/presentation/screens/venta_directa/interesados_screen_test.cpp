// The prospects screen against the loopback server: the uncontacted count, the local filter,
// the change dialog, the brand template and the stale-load guard; and the screenshots of the
// direct-sales screens over the demo.
#include "presentation/screens/venta_directa/interesados_screen.h"

#include "presentation/screens/venta_directa/pedido_dialogos.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/estados.h"

#include "en_pantalla.h"
#include "venta_directa.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using con_sesion::hasta;

// The list is read at this path; a change to one prospect goes to the same path followed by its
// id.
constexpr const char* kProspectos = "/api/admin/venta-directa/prospectos";

// Each prospect covers a different path: i-1 is new and has answered everything, i-2 is new but
// stopped at the city and has no name, and i-3 is already contacted, with a note and a date that
// cannot be read.
Json prospectosDePrueba() {
    return Json::parse(R"({"data":[
        {"id":"i-1","nombre":"Jenny","ciudad":"Riobamba","interes":"consumidor","estado":"nuevo",
         "paso":"listo","createdAt":"2026-03-09T11:20:00","nota":null,"conversationId":"c-1"},
        {"id":"i-2","nombre":null,"contacto":"+593 96","ciudad":null,"interes":"no_sabe",
         "estado":"nuevo","paso":"ciudad","createdAt":"2026-03-10T07:30:00","nota":null,
         "conversationId":"c-2"},
        {"id":"i-3","nombre":"Luis","ciudad":"Latacunga","interes":"empresario",
         "estado":"contactado","paso":"listo","createdAt":"x","nota":"Lo llamo","conversationId":"c-3"}
    ]})");
}

TEST(InteresadosTextosTest, TheSummaryAndTheTemplateCountsReadAsTheScreenSaysThem) {
    const Json lista = prospectosDePrueba()["data"];
    // Only i-1 counts. i-2 is also "nuevo" but its "paso" is not "listo", and i-3 is "contactado".
    EXPECT_EQ(sinContactar({lista.begin(), lista.end()}), 1);
    EXPECT_EQ(resumenDeInteresado(lista[0]), "Riobamba · Comprar como socio · Nuevo · 9/3");
    // A null city leaves no gap or stray separator, and the unfinished "paso" adds "a medio
    // contestar" before the state.
    EXPECT_EQ(resumenDeInteresado(lista[1]), "Aún no lo sabe · a medio contestar · Nuevo · 10/3");
    // The unreadable "x" puts no date in the line, and the note closes it between quotation marks.
    EXPECT_EQ(resumenDeInteresado(lista[2]), "Latacunga · Hacer negocio · Contactado · «Lo llamo»");
    // An unknown interest is shown as it came, a missing state reads as "Nuevo", and an empty note
    // adds nothing.
    EXPECT_EQ(resumenDeInteresado(Json::parse(R"({"paso":"listo","interes":"otro","nota":""})")),
              "otro · Nuevo");
    // All counts at zero, or no "data" at all, mean that nothing was loaded. One count above zero
    // is enough for the long text, where null or missing counts read as 0 and 16.7 is cut to 16,
    // not rounded to 17.
    const struct {
        const char* respuesta;
        const char* texto;
    } casos[] = {
        {R"({"data":{"opciones":0,"productos":0,"preguntas":0}})", "Ya estaba cargada."},
        {R"({})", "Ya estaba cargada."},
        {R"({"data":{"opciones":4,"productos":16.7,"preguntas":7}})",
         "16 productos, 4 botones y 7 preguntas cargados, apagados. Revísalos en Conocimiento."},
        {R"({"data":{"opciones":null,"productos":2}})",
         "2 productos, 0 botones y 0 preguntas cargados, apagados. Revísalos en Conocimiento."},
    };
    for (const auto& c : casos) {
        // The table holds plain char pointers with accented letters, so they are decoded as UTF-8
        // explicitly.
        EXPECT_EQ(textoDePlantilla(Json::parse(c.respuesta)), QString::fromUtf8(c.texto));
    }
}

class InteresadosScreenTest : public VentaDirectaTest {
protected:
    // The window becomes the screen's parent and frees it. The call does not wait for the list, so
    // server replies must be set before it and tests must wait for what they need after it.
    InteresadosScreen* abrirPantalla() {
        auto* p = new InteresadosScreen(servicios(), ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        return p;
    }

    // Picks the PUT requests, whatever their path, out of what the server has received so far. It
    // is a snapshot, so polling has to call it again.
    std::vector<Peticion> cambios() {
        std::vector<Peticion> puestas;
        for (const Peticion& p : e.server.peticiones()) {
            if (p.method == "PUT") {
                puestas.push_back(p);
            }
        }
        return puestas;
    }
};

TEST_F(InteresadosScreenTest, TheFilterIsLocalAndTheHeaderCountsEveryProspect) {
    empezar();
    e.server.on("GET", kProspectos, Respuesta{.body = prospectosDePrueba().dump()});
    InteresadosScreen* p = abrirPantalla();
    ASSERT_TRUE(hasta([&] { return visibleEn<QWidget>(ventana.get(), "interesado-i-1"); }));
    // The 1 stands for i-1 and is compared before and after filtering.
    const QString cuenta = "1 sin contactar. Quien espera un día ya se afilió con otro.";
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "interesados-resumen")->text(), cuenta);
    // None of the three prospects is "afiliado", so this filter empties the list and the empty
    // state appears.
    requerido<QPushButton>(ventana.get(), "interesados-filtro-afiliado")->click();
    ASSERT_TRUE(hasta([&] { return visibleEn<EmptyState>(ventana.get(), "interesados-vacio"); }));
    // The header still says 1 although no card is left, so it counts the whole list and not the
    // filtered one.
    EXPECT_EQ(requerido<QLabel>(ventana.get(), "interesados-resumen")->text(), cuenta);
    // Still the single request made on opening: the filter works on what was already loaded.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kProspectos), 1u);
    Q_UNUSED(p);
}

TEST_F(InteresadosScreenTest, ACancelledChangeSendsNothingAndABlankNoteGoesEmpty) {
    empezar("agent");
    e.server.on("GET", kProspectos, Respuesta{.body = prospectosDePrueba().dump()});
    e.server.on("PUT", "/api/admin/venta-directa/prospectos/i-3", Respuesta{.body = "{}"});
    abrirPantalla();
    ASSERT_TRUE(hasta([&] { return visibleEn<QWidget>(ventana.get(), "interesado-i-3"); }));
    // For this role the template button exists but stays hidden.
    EXPECT_FALSE(findByName<QPushButton>(ventana.get(), "interesados-plantilla")->isVisible());

    const auto abrirCambio = [&]() -> AppSheet* {
        QWidget* tarjeta = visibleEn<QWidget>(ventana.get(), "interesado-i-3");
        // The card is looked up as a plain QWidget, which has no click(), so a real mouse event is
        // sent to a point inside it.
        QTest::mouseClick(tarjeta, Qt::LeftButton, {}, QPoint(40, 20));
        return en_pantalla::hojaEn(ventana.get(), "cambio-interesado");
    };
    AppSheet* hoja = abrirCambio();
    ASSERT_NE(hoja, nullptr);
    // A state is chosen before cancelling, so there is a pending change that the cancel has to
    // throw away.
    requerido<QPushButton>(hoja, "cambio-interesado-estado-afiliado")->click();
    requerido<QPushButton>(hoja, "cambio-interesado-no")->click();
    // The condition is never true, so events run for the full 200 ms. A PUT sent by mistake gets
    // time to arrive before the list is found empty.
    bombearHasta([] { return false; }, 200);
    EXPECT_TRUE(cambios().empty());

    hoja = abrirCambio();
    ASSERT_NE(hoja, nullptr);
    // The second dialog starts from the stored note, with nothing left over from the cancelled
    // one.
    EXPECT_EQ(requerido<QPlainTextEdit>(hoja, "cambio-interesado-nota")->toPlainText(), "Lo llamo");
    // Three spaces must travel as an empty string, neither as blanks nor as a missing key.
    requerido<QPlainTextEdit>(hoja, "cambio-interesado-nota")->setPlainText("   ");
    requerido<QPushButton>(hoja, "cambio-interesado-estado-afiliado")->click();
    requerido<QPushButton>(hoja, "cambio-interesado-si")->click();
    ASSERT_TRUE(hasta([&] { return cambios().size() == 1; }));
    // The body is compared as text, so the order of the keys and the lack of spaces matter too.
    EXPECT_EQ(cambios()[0].body, R"({"estado":"afiliado","nota":""})");
    // The second GET shows that the list is loaded again after a change is saved.
    ASSERT_TRUE(hasta([&] { return en_pantalla::pedidasA(e.server, "GET", kProspectos) == 2; }));
}

TEST_F(InteresadosScreenTest, TheLoadStartedLastWinsOverAnEarlierSlowerOne) {
    empezar();
    // The replies go out in order of arrival: three prospects at once, then an empty list held
    // back 600 ms, then three prospects again.
    e.server.enCola("GET", kProspectos,
                    {Respuesta{.body = prospectosDePrueba().dump()},
                     Respuesta{.body = R"({"data":[]})", .delay = 600ms},
                     Respuesta{.body = prospectosDePrueba().dump()}});
    InteresadosScreen* p = abrirPantalla();
    ASSERT_TRUE(hasta([&] { return p->interesados().size() == 3; }));
    p->cargar();
    // The second request must have reached the server before the third is started; otherwise the
    // delayed empty reply could go to the wrong load.
    ASSERT_TRUE(hasta([&] { return en_pantalla::pedidasA(e.server, "GET", kProspectos) == 2; }));
    p->cargar();
    // 900 ms outlasts the 600 ms delay, so the late reply has had its chance to overwrite the
    // list.
    bombearHasta([] { return false; }, 900);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kProspectos), 3u);
    // If the older load were applied when it arrived, this would be 0.
    EXPECT_EQ(p->interesados().size(), 3u);
}

TEST_F(InteresadosScreenTest, TheTemplateAsksFirstAndSaysWhatCame) {
    empezar();
    e.server.on("GET", kProspectos, Respuesta{.body = R"({"data":[]})"});
    // Two replies are queued for three questions, because the cancelled one must not send a
    // request and so must not use up a reply.
    e.server.enCola("POST", "/api/admin/venta-directa/plantillas/marca",
                    {Respuesta{.body = R"({"data":{"opciones":4,"productos":16,"preguntas":7}})"},
                     Respuesta{.status = 403, .body = R"({"message":"No puedes."})"}});
    abrirPantalla();
    auto* boton = requerido<QPushButton>(ventana.get(), "interesados-plantilla");
    // The empty state marks the end of the first load, so the button is pressed on a settled
    // screen.
    ASSERT_TRUE(hasta([&] { return visibleEn<EmptyState>(ventana.get(), "interesados-vacio"); }));
    boton->click();
    AppSheet* pregunta = en_pantalla::hojaEn(ventana.get(), "plantilla-de-marca");
    ASSERT_NE(pregunta, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(pregunta).contains("Plantilla de la marca"));
    requerido<QPushButton>(pregunta, "plantilla-de-marca-no")->click();
    bombearHasta([] { return false; }, 200);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "POST", "/api/admin/venta-directa/plantillas/marca"),
              0u);
    boton->click();
    pregunta = en_pantalla::hojaEn(ventana.get(), "plantilla-de-marca");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "plantilla-de-marca-si")->click();
    // The message puts the reply's counts in its own order: 16 products, then 4 buttons, then 7
    // questions.
    ASSERT_TRUE(hasta([&] {
        return en_pantalla::snackDe(ventana.get()) ==
               "16 productos, 4 botones y 7 preguntas cargados, apagados. Revísalos en "
               "Conocimiento.";
    }));
    EXPECT_FALSE(en_pantalla::snackDeErrorEn(ventana.get()));
    // Clicking a disabled button does nothing, so the next attempt waits until the first request
    // has given the button back.
    ASSERT_TRUE(hasta([&] { return boton->isEnabled(); }));
    boton->click();
    pregunta = en_pantalla::hojaEn(ventana.get(), "plantilla-de-marca");
    ASSERT_NE(pregunta, nullptr);
    requerido<QPushButton>(pregunta, "plantilla-de-marca-si")->click();
    // For the 403 the server's own message is shown word for word, this time marked as an error.
    ASSERT_TRUE(hasta([&] { return en_pantalla::snackDe(ventana.get()) == "No puedes."; }));
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
}

// The screenshots over the demo's direct-sales business.
class VentaDirectaDemoTest : public ConLaDemo<VentaDirectaTest> {
protected:
    VentaDirectaDemoTest()
        : ConLaDemo<VentaDirectaTest>(QSize(1280, 900), QStringLiteral("ventas@marvessa.ec")) {}

    // The base goes first because the router is built on auth, which has to be ready by then.
    void SetUp() override {
        ConLaDemo<VentaDirectaTest>::SetUp();
        router = std::make_unique<AppRouter>(auth);
    }

    // Takes the same view at 1280 and at 600 wide, pumping events for 200 ms after each resize so
    // that the layout settles. The window goes back to 1280 at the end, so the steps that follow
    // find the wide layout.
    void capturarEnAmbas(QWidget* sobre, const char* ancho, const char* estrecho) {
        ventana->resize(1280, 900);
        bombearHasta([] { return false; }, 200);
        en_pantalla::capturar(sobre, ancho);
        ventana->resize(600, 900);
        bombearHasta([] { return false; }, 200);
        en_pantalla::capturar(sobre, estrecho);
        ventana->resize(1280, 900);
        bombearHasta([] { return false; }, 200);
    }
};

TEST_F(VentaDirectaDemoTest, Screenshots) {
    auto* p = new PedidosScreen(servicios(), ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    ASSERT_TRUE(hasta([&] { return !p->filas().empty(); }));
    capturarEnAmbas(ventana.get(), "pedidos.png", "pedidos-movil.png");

    requerido<QPushButton>(ventana.get(), "pedidos-nuevo")->click();
    auto* nuevo = esperarVisible<NuevoPedido>(ventana.get(), "nuevo-pedido");
    ASSERT_NE(nuevo, nullptr);
    // The dialog can be visible before its product box exists, so the box is awaited before
    // anything is filled in.
    ASSERT_TRUE(hasta([&] { return findByName<QComboBox>(nuevo, "nuevo-pedido-producto"); }));
    escribirEn(requerido<QLineEdit>(nuevo, "nuevo-pedido-nombre"), "Rosa Cando");
    escribirEn(requerido<QLineEdit>(nuevo, "nuevo-pedido-ciudad"), "Ambato");
    requerido<QComboBox>(nuevo, "nuevo-pedido-producto")->setCurrentIndex(0);
    escribirEn(requerido<QLineEdit>(nuevo, "nuevo-pedido-cantidad"), "2");
    // Adds the line of two units to the draft, so the pictures show an order with content.
    requerido<QPushButton>(nuevo, "nuevo-pedido-anadir")->click();
    capturarEnAmbas(ventana.get(), "pedido-nuevo.png", "pedido-nuevo-movil.png");
    // The draft is cancelled after its pictures, so the list behind is not changed by it.
    requerido<QPushButton>(nuevo, "nuevo-pedido-cancelar")->click();
    // The list can only take the next click once the dialog has gone.
    ASSERT_TRUE(hasta([&] { return !visibleEn<NuevoPedido>(ventana.get(), "nuevo-pedido"); }));

    auto* lista = requerido<AppListView>(ventana.get(), "pedidos-lista");
    // Item views receive the mouse on their viewport, and visualRect gives coordinates in it. Row
    // 1 is the second order, as rows start at 0.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      lista->visualRect(lista->model()->index(1, 0)).center());
    auto* detalle = esperarVisible<DetallePedido>(ventana.get(), "detalle-pedido");
    ASSERT_NE(detalle, nullptr);
    // The detail opens before its order has arrived, and the buttons checked next depend on that
    // order.
    ASSERT_TRUE(hasta([&] { return detalle->pedido().has_value(); }));
    // The order with a proof, its history and the customer's chat.
    EXPECT_NE(visibleEn<QPushButton>(detalle, "detalle-pedido-ver-f-da-1"), nullptr);
    EXPECT_NE(visibleEn<QPushButton>(detalle, "detalle-pedido-chat"), nullptr);
    capturarEnAmbas(ventana.get(), "pedido-detalle.png", "pedido-detalle-movil.png");
    visibleEn<QPushButton>(detalle, "detalle-pedido-cerrar")->click();
    ASSERT_TRUE(hasta([&] { return !visibleEn<DetallePedido>(ventana.get(), "detalle-pedido"); }));
    // Deleting the orders screen takes it out of the shared layout; otherwise the prospects screen
    // would be squeezed in beside it in the last pictures.
    delete p;

    auto* interesados = new InteresadosScreen(servicios(), ventana.get());
    ventana->layout()->addWidget(interesados);
    interesados->show();
    ASSERT_TRUE(hasta([&] { return !interesados->interesados().empty(); }));
    capturarEnAmbas(ventana.get(), "interesados.png", "interesados-movil.png");
}

}  // namespace
