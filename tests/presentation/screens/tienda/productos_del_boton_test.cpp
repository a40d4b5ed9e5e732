// The products behind a menu button, hosted alone over the loopback server and the real store:
// its chips, the choice dialog, what it sends, the refusals, the queue and a failed load.
#include "presentation/screens/productos/productos_del_boton.h"

#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/campos.h"
#include "presentation/widgets/fila_de_marca.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kListaDelBoton = "/api/admin/productos";
constexpr const char* kTresProductos = R"({"data":[
    {"id":"A","nombre":"Aretes de plata","precio":12},
    {"id":"B","nombre":"Brazalete","precio":8.5,"activo":false},
    {"id":"C","nombre":"Collar","precio":20}]})";

// The order in SetUp matters: the base fixture goes first, then the owner of a "tienda" signs in,
// then the window opens, since poner adds its section to that window's layout.
class ProductosDelBotonTest : public PantallaConSesion {
protected:
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
    }

    // Routes must be registered before this call, as building the section is what starts the load.
    // The window is the Qt parent and owns the section, so tests never delete the pointer.
    SeccionProductosDelBoton* poner(const QString& opcion, const QStringList& productos,
                                    bool cargar = true) {
        auto* s = new SeccionProductosDelBoton(opcion, productos, ProductosRemoteDataSource(e.api),
                                               ventana.get());
        ventana->layout()->addWidget(s);
        // cargando() also turns false when the load fails, so the failed-load test can use this
        // helper too. The check is an EXPECT because ASSERT macros only compile in functions
        // returning void.
        if (cargar) {
            EXPECT_TRUE(waitFor([&] { return !s->cargando(); }));
        }
        return s;
    }

    QString boton(SeccionProductosDelBoton* s) {
        return requerido<QPushButton>(s, "boton-elegir-productos")->text();
    }

    // Opens the choice, ticks those rows in that order and confirms.
    void marcarYListo(SeccionProductosDelBoton* s, std::initializer_list<const char*> filas) {
        AppSheet* h = abrirEleccion(s);
        // This ASSERT leaves only the helper, not the calling test.
        ASSERT_NE(h, nullptr);
        // An empty list of rows confirms the choice as it stands. Rows that were already ticked
        // stay ticked, because nothing is unticked here.
        for (const char* fila : filas) {
            requerido<FilaDeMarca>(h, fila)->setChecked(true);
        }
        // The click does not wait for the server's answer. Callers wait afterwards on elegidos()
        // or on the snack.
        requerido<QPushButton>(h, "elegir-listo")->click();
    }

    AppSheet* abrirEleccion(SeccionProductosDelBoton* s) {
        requerido<QPushButton>(s, "boton-elegir-productos")->click();
        AppSheet* h = en_pantalla::hojaEn(ventana.get(), "elegir-productos");
        EXPECT_NE(h, nullptr);
        return h;
    }

    // Counts PUT requests only, so the section's own GET of the list never affects the figure.
    std::size_t puestas(const std::string& ruta) {
        return en_pantalla::pedidasA(e.server, "PUT", ruta);
    }
};

// The chip's full name, cut or not.
QStringList nombresDeChips(SeccionProductosDelBoton* s) {
    QStringList nombres;
    // The prefix test skips any other cut title inside the section. The comparison uses
    // completo(), so it does not depend on how much of the name fits at the window's width.
    for (const TituloRecortado* t : s->findChildren<TituloRecortado*>()) {
        if (t->objectName().startsWith(u"boton-producto-"_qs)) {
            nombres << t->completo();
        }
    }
    return nombres;
}

TEST_F(ProductosDelBotonTest, ChoosingSendsTheListsOrderAndCancelSendsNothing) {
    e.server.on("GET", kListaDelBoton, Respuesta{.body = kTresProductos});
    e.server.on("PUT", "/api/admin/productos/botones/opt-precios", Respuesta{.body = "{}"});
    SeccionProductosDelBoton* s = poner(u"opt-precios"_qs, {});
    EXPECT_TRUE(nombresDeChips(s).isEmpty());
    EXPECT_EQ(boton(s), u"Elegir productos"_qs);

    AppSheet* h = abrirEleccion(s);
    ASSERT_NE(h, nullptr);
    auto* apagado = requerido<FilaDeMarca>(h, "elegir-B");
    // Prices take a decimal comma and two decimals when there are cents (8.5 gives $8,50), and
    // none when whole (12 gives $12).
    EXPECT_EQ(apagado->subtitulo(), u"$8,50 · apagado"_qs);
    EXPECT_EQ(requerido<FilaDeMarca>(h, "elegir-A")->subtitulo(), u"$12"_qs);
    // C is ticked before A on purpose: the body below must still be A, C, which is the order of
    // the server's list and not that of the ticks.
    requerido<FilaDeMarca>(h, "elegir-C")->setChecked(true);
    requerido<FilaDeMarca>(h, "elegir-A")->setChecked(true);
    requerido<QPushButton>(h, "elegir-listo")->click();
    ASSERT_TRUE(waitFor([&] { return s->elegidos().size() == 2; }));
    const std::optional<Peticion> p =
        ultimaPeticion(e.server, [](const Peticion& x) { return x.method == "PUT"; });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->path, "/api/admin/productos/botones/opt-precios");
    // Parsing and dumping again removes differences in whitespace, while the order of the ids
    // inside the array still counts.
    EXPECT_EQ(Json::parse(p->body).dump(), R"({"ids":["A","C"]})");
    EXPECT_EQ(nombresDeChips(s), (QStringList{u"Aretes de plata"_qs, u"Collar"_qs}));
    EXPECT_EQ(boton(s), u"Cambiar productos"_qs);

    // A switched-off product can be chosen too; "Cancelar" keeps everything.
    h = abrirEleccion(s);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(requerido<FilaDeMarca>(h, "elegir-A")->isChecked());
    requerido<FilaDeMarca>(h, "elegir-B")->setChecked(true);
    requerido<QPushButton>(h, "elegir-cancelar")->click();
    // Gives a PUT sent by mistake time to reach the server. The count must stay at the 1 from the
    // first confirmation.
    QTest::qWait(50);
    EXPECT_EQ(puestas("/api/admin/productos/botones/opt-precios"), 1u);
    EXPECT_EQ(s->elegidos(), (QStringList{u"A"_qs, u"C"_qs}));
}

// "viejo" is not in the loaded list, so its chip falls back to a generic name and it has no id to
// offer in the next confirmation: {viejo, C} becomes {C} without touching a row.
TEST_F(ProductosDelBotonTest, AGoneProductShowsAsProductoAndTheNextListoDropsIt) {
    e.server.on("GET", kListaDelBoton, Respuesta{.body = kTresProductos});
    e.server.on("PUT", "/api/admin/productos/botones/o1", Respuesta{.body = "{}"});
    SeccionProductosDelBoton* s = poner(u"o1"_qs, {u"viejo"_qs, u"C"_qs});
    EXPECT_EQ(nombresDeChips(s), (QStringList{u"Producto"_qs, u"Collar"_qs}));
    marcarYListo(s, {});
    ASSERT_TRUE(waitFor([&] { return s->elegidos() == QStringList{u"C"_qs}; }));
    EXPECT_EQ(nombresDeChips(s), QStringList{u"Collar"_qs});

    // A refusal: the server's message, the chips as they were.
    e.server.on("PUT", "/api/admin/productos/botones/o1",
                Respuesta{.status = 422, .body = R"({"message":"Ese botón ya no existe."})"});
    // C is still ticked, so accepting this would have given A and C. The 422 must leave the choice
    // at C alone.
    marcarYListo(s, {"elegir-A"});
    ASSERT_TRUE(waitFor([&] { return !en_pantalla::snackDe(ventana.get()).isEmpty(); }));
    EXPECT_EQ(en_pantalla::snackDe(ventana.get()), u"Ese botón ya no existe."_qs);
    EXPECT_TRUE(en_pantalla::snackDeErrorEn(ventana.get()));
    EXPECT_EQ(s->elegidos(), QStringList{u"C"_qs});
    EXPECT_EQ(nombresDeChips(s), QStringList{u"Collar"_qs});
}

TEST_F(ProductosDelBotonTest, OfflineTheChoiceIsQueuedAndTheStoredMenuCarriesIt) {
    e.server.on("GET", kListaDelBoton, Respuesta{.body = kTresProductos});
    e.server.on("GET", "/api/admin/menu", Respuesta{.body = R"({"data":{"options":[
        {"id":"o1","label":"Precios","productos":[]}]}})"});
    // Reading the menu while the server is up leaves a stored copy. Without it there would be
    // nothing for the queued change to update at the end of the test.
    esperar(e.api.get(u"/api/admin/menu"_qs));
    SeccionProductosDelBoton* s = poner(u"o1"_qs, {});
    // The server goes down only after poner has loaded the list, otherwise the dialog would have
    // no row for B.
    e.server.bajar();
    marcarYListo(s, {"elegir-B"});
    ASSERT_TRUE(waitFor([&] { return s->elegidos() == QStringList{u"B"_qs}; }, 10000));
    // The queue is kept per user, so the signed-in user has to be read first.
    const std::optional<QString> usuario = esperar(e.api.usuarioPropio());
    ASSERT_TRUE(usuario);
    const std::vector<OperacionGuardada> cola = esperar(e.sinConexion.cola(*usuario));
    ASSERT_EQ(cola.size(), 1u);
    EXPECT_EQ(cola[0].descripcion, "Los productos de un botón del menú");
    // Read from the store, as the server is down. The option's productos were [] in the answer
    // above and must now be ["B"].
    const Json menu = esperar(e.api.leerGuardado(u"/api/admin/menu"_qs)).value_or(Json());
    EXPECT_EQ(menu["data"]["options"][0]["productos"], Json::parse(R"(["B"])"));
}

// With no list loaded, a confirmation would treat A and C as gone products and drop both. The
// dialog therefore offers no confirm button, and the ids survive.
TEST_F(ProductosDelBotonTest, AfterAFailedLoadNothingCanBeSent) {
    e.server.on("GET", kListaDelBoton,
                Respuesta{.status = 500, .body = R"({"message":"Falla del servidor."})"});
    SeccionProductosDelBoton* s = poner(u"o1"_qs, {u"A"_qs, u"C"_qs});
    EXPECT_EQ(nombresDeChips(s), (QStringList{u"Producto"_qs, u"Producto"_qs}));
    AppSheet* h = abrirEleccion(s);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(h).contains(
        u"Todavía no hay productos. Añádelos en Conocimiento › Productos."_qs));
    EXPECT_EQ(findByName<QPushButton>(h, u"elegir-listo"_qs), nullptr);
    requerido<QPushButton>(h, "elegir-cancelar")->click();
    QTest::qWait(50);
    EXPECT_EQ(puestas("/api/admin/productos/botones/o1"), 0u);
    EXPECT_EQ(s->elegidos(), (QStringList{u"A"_qs, u"C"_qs}));
}

// The id holds a slash and a question mark. Sent raw, a/b?c would split into two path segments and
// start a query; encoded it is a%2Fb%3Fc and the query stays empty.
TEST_F(ProductosDelBotonTest, TheOptionIdGoesAsOneEncodedSegment) {
    e.server.on("GET", kListaDelBoton, Respuesta{.body = kTresProductos});
    e.server.on("PUT", "/api/admin/productos/botones/a%2Fb%3Fc", Respuesta{.body = "{}"});
    SeccionProductosDelBoton* s = poner(u"a/b?c"_qs, {});
    marcarYListo(s, {"elegir-A"});
    ASSERT_TRUE(waitFor([&] { return !s->elegidos().isEmpty(); }));
    EXPECT_EQ(puestas("/api/admin/productos/botones/a%2Fb%3Fc"), 1u);
    const std::optional<Peticion> p =
        ultimaPeticion(e.server, [](const Peticion& x) { return x.method == "PUT"; });
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->query.empty());
}

}  // namespace
