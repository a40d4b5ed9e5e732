// The discounts tab, its discount, coupon and combo editors and the product picker, over the
// loopback server.
#include "presentation/screens/tienda/descuentos/descuentos_tab.h"
#include "presentation/screens/tienda/descuentos/editor_de_combo.h"
#include "presentation/screens/tienda/descuentos/editor_de_oferta.h"
#include "presentation/screens/tienda/descuentos/elegir_productos.h"

#include "data/datasources/productos_remote_datasource.h"
#include "data/datasources/tienda_remote_datasource.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/desplegable.h"
#include "presentation/widgets/opciones.h"

#include "en_pantalla.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

constexpr const char* kRutaDeOfertasDePrueba = "/api/admin/tienda/descuentos";

const char* const kOfertasVacias = R"({"data":{"descuentos":[],"cupones":[],"combos":[]}})";

// Each entry leaves something out or bends it: d1 points to a category id that the category list
// lacks, d2 has no end day and an unknown state, k1 has no use limit, k2 has no value, and p2 in
// the combo has no price. The normal price of 15 is 2 × 5 + 5.
const char* const kOfertasDePrueba = R"({"data":{
 "descuentos":[{"id":"d1","nombre":"Pulseras","tipo":"porcentaje","valor":20,"alcance":"categoria",
   "categoriaId":"c-vieja","categoria":"Pulseras","hasta":"2026-05-10","estado":"vigente"},
   {"id":"d2","nombre":"Todo","tipo":"monto","valor":2,"alcance":"todo","estado":"raro"}],
 "cupones":[{"id":"k1","codigo":"MAMA20","tipo":"porcentaje","valor":20,"alcance":"todo",
   "usos":1,"estado":"vigente"},
  {"id":"k2","codigo":"ENVIO","tipo":"envio_gratis","alcance":"todo","usos":3,"limiteUsos":10,
   "minimo":20,"estado":"agotado"}],
 "combos":[{"id":"co1","nombre":"Par","tipo":"precio","valor":12.5,"normal":15,
   "productos":[{"id":"p1","nombre":"Aretes","cantidad":2,"precio":5},
                {"id":"p2","nombre":"Pulsera","cantidad":1}],"estado":"programado"}]}})";

// "aretes" begins one name and sits inside another, which is what the search needs. p4 is inactive
// but still goes into the list the helper below builds.
const char* const kProductosDePrueba = R"({"data":[
 {"id":"p1","nombre":"Aretes","precio":5,"activo":true,"categoria":"Aretes"},
 {"id":"p2","nombre":"Pulsera con aretes","precio":5,"activo":true},
 {"id":"p3","nombre":"Collar","precio":7.5,"activo":true},
 {"id":"p4","nombre":"Anillo viejo","precio":3,"activo":false}]})";

std::vector<Producto> productosDeOfertas() {
    std::vector<Producto> productos;
    // Kept in a named variable because the loop walks a reference into it; looping over a member
    // of the temporary parse result would leave that reference dangling.
    const Json todos = Json::parse(kProductosDePrueba);
    for (const Json& p : todos["data"]) {
        productos.push_back(Producto::fromJson(p));
    }
    return productos;
}

TEST(DescuentosTextos, RowsBadgesAndFieldNumbers) {
    const Json todo = Json::parse(kOfertasDePrueba)["data"];
    const DescuentosYCupones l = DescuentosYCupones::fromJson(todo);
    EXPECT_EQ(subtituloDeDescuento(l.descuentos[0]), "20 % en Pulseras · hasta el 10 de mayo");
    // Without an end day the subtitle stops after the scope.
    EXPECT_EQ(subtituloDeDescuento(l.descuentos[1]), "$2 en toda la tienda");
    // One use is singular; 0 and 2, below, take the plural. With a limit the text turns to "3 de
    // 10 usos".
    EXPECT_EQ(subtituloDeCupon(l.cupones[0]), "20 % en toda la tienda · 1 uso");
    EXPECT_EQ(subtituloDeCupon(l.cupones[1]), "Envío gratis · desde $20 · 3 de 10 usos");
    // A copy, so changing the uses leaves the parsed list as it was.
    CuponTienda sinUsos = l.cupones[0];
    sinUsos.usos = 0;
    EXPECT_TRUE(subtituloDeCupon(sinUsos).endsWith(u" · 0 usos"));
    sinUsos.usos = 2;
    EXPECT_TRUE(subtituloDeCupon(sinUsos).endsWith(u" · 2 usos"));
    // The quantity is written for 2 Aretes but left out for the single Pulsera.
    EXPECT_EQ(subtituloDeCombo(l.combos[0]), "2 × Aretes + Pulsera · $12,50 (por separado $15)");

    EXPECT_EQ(estadoDeOferta(u"vigente"_qs).etiqueta, "Vigente");
    EXPECT_EQ(estadoDeOferta(u"programado"_qs).etiqueta, "Empieza después");
    EXPECT_EQ(estadoDeOferta(u"agotado"_qs).etiqueta, "Sin usos");
    EXPECT_EQ(estadoDeOferta(u"incompleto"_qs).etiqueta, "Falta un producto");
    EXPECT_EQ(estadoDeOferta(u"apagado"_qs).etiqueta, "Apagado");
    // An unknown state falls back to "Vencido", so a new state from the server would show as
    // expired until it gets its own label.
    EXPECT_EQ(estadoDeOferta(u"raro"_qs).etiqueta, "Vencido");
    EXPECT_EQ(diaBonito(QDate(2026, 5, 5)), "5 de mayo");

    // Whole numbers lose their decimals; others get two and a decimal comma, the form the editors'
    // fields accept back. No value gives an empty field.
    EXPECT_EQ(numeroDeCampo(12.0), "12");
    EXPECT_EQ(numeroDeCampo(12.5), "12,50");
    EXPECT_EQ(numeroDeCampo(std::nullopt), "");
}

TEST(DescuentosTextos, ShortcutDaysAndPickerRanges) {
    const QDate domingo(2026, 3, 8);
    // Checks the date itself: Qt numbers Monday 1 to Sunday 7, and the shortcuts below mean
    // nothing if this is not a Sunday.
    EXPECT_EQ(domingo.dayOfWeek(), 7);
    // On a Sunday the shortcut means that same day, not a week later; from Monday the 2nd it moves
    // on to the 8th. The end of the month likewise returns the last day unchanged.
    EXPECT_EQ(esteDomingo(domingo), domingo);
    EXPECT_EQ(esteDomingo(QDate(2026, 3, 2)), domingo);
    EXPECT_EQ(finDeMes(QDate(2026, 2, 28)), QDate(2026, 2, 28));
    EXPECT_EQ(finDeMes(QDate(2026, 2, 3)), QDate(2026, 2, 28));

    const QDate hoy(2026, 3, 4);
    const QDate tope = topeDeDia(hoy);
    // The last day offered is three calendar months on, not a fixed number of days.
    EXPECT_EQ(tope, QDate(2026, 6, 4));
    RangoDeFechas r = rangoDeOferta(std::nullopt, hoy, tope);
    // The range reaches a year back even with no date set, while the picker still opens on today.
    EXPECT_EQ(r.primera, hoy.addDays(-365));
    EXPECT_EQ(r.inicial, hoy);
    EXPECT_EQ(r.ultima, tope);
    // An end already past the last day opens on it.
    r = rangoDeOferta(QDate(2026, 9, 1), hoy, tope);
    EXPECT_EQ(r.inicial, tope);
    // The same 1 September is kept when the limit lies two years away, so it was the limit that
    // moved it above, not the date.
    r = rangoDeOferta(QDate(2026, 9, 1), hoy, hoy.addDays(730));
    EXPECT_EQ(r.inicial, QDate(2026, 9, 1));
}

TEST(DescuentosTextos, PickerFiltersAnywhereAndCountsHiddenTicks) {
    // Starts with two ticks: one on a loaded product and one on an id no product has.
    ProductosParaElegir modelo(productosDeOfertas(), {u"p3"_qs, u"fuera"_qs});
    EXPECT_EQ(modelo.rowCount(), 4);
    // The search ignores case and matches inside the name, so "ARE" leaves Aretes and Pulsera con
    // aretes.
    modelo.filtrar(u"ARE"_qs);
    ASSERT_EQ(modelo.rowCount(), 2);
    EXPECT_EQ(modelo.index(1).data().toString(), "Pulsera con aretes");
    EXPECT_EQ(modelo.index(1).data(ProductosParaElegir::IdRol).toString(), "p2");
    // Rows count within the filtered list: row 1 here is p2, and the tick must land on that
    // product rather than on whatever holds that place in the full list.
    EXPECT_TRUE(modelo.setData(modelo.index(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(modelo.index(1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // "p3" is hidden by the search and "fuera" is not among the products: both still count.
    EXPECT_EQ(modelo.elegidos(), (QStringList{u"p3"_qs, u"fuera"_qs, u"p2"_qs}));
    modelo.filtrar(u" x"_qs);
    EXPECT_EQ(modelo.rowCount(), 0);
}

class DescuentosTest : public PantallaConSesion {
protected:
    // Prepares the session, the window, the clock and the three lists the tab and its editors
    // read. Tests replace a single route afterwards, since a later on() for it takes the place of
    // this answer. With this clock "this Sunday" and "end of month" are both 31 May.
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        // A Sunday, the last day of May.
        e.reloj.setNow(QDateTime(QDate(2026, 5, 31), QTime(15, 0)));
        e.server.on("GET", kRutaDeOfertasDePrueba, Respuesta{.body = kOfertasDePrueba});
        e.server.on("GET", "/api/admin/productos", Respuesta{.body = kProductosDePrueba});
        e.server.on("GET", "/api/admin/productos/categorias",
                    Respuesta{.body = R"({"data":[{"id":"c1","nombre":"Aretes"}]})"});
    }

    // Returns once the first read has brought the lists, plus a short turn of the event loop for
    // the rows. It cannot serve a test whose first read fails, as its wait would never be met.
    DescuentosTab* tab() {
        auto* t = new DescuentosTab(productos, tienda, e.reloj, ventana.get());
        ventana->layout()->addWidget(t);
        t->show();
        EXPECT_TRUE(waitFor([&] { return t->estado().listas().has_value(); }));
        QTest::qWait(20);
        return t;
    }

    // Searches everything under the window by object name, hidden widgets included. Null means the
    // widget does not exist; whether it shows has to be asked apart.
    template <class W = QWidget>
    W* buscar(const QString& clave) {
        return ventana->findChild<W*>(clave);
    }

    // Reads hidden labels as well, so a text found here does not prove that it is on screen.
    QString texto(const QString& clave) {
        auto* l = buscar<QLabel>(clave);
        return l ? l->text() : QString();
    }

    std::size_t lecturas() const {
        return en_pantalla::pedidasA(e.server, "GET", kRutaDeOfertasDePrueba);
    }

    // Puts the editor straight into the window without its dialog, so a test can call datos() and
    // guardar() on it. Delete one editor before opening the next: both use the same object names,
    // and buscar() could return a field of the old one.
    EditorDeOferta* editor(DatosDelEditor datos) {
        auto* ed = new EditorDeOferta(tienda, e.reloj, std::move(datos), ventana.get());
        ventana->layout()->addWidget(ed);
        ed->show();
        return ed;
    }

    EditorDeCombo* editorDeCombo(std::optional<ComboTienda> combo) {
        auto* ed = new EditorDeCombo(tienda, e.reloj, productosDeOfertas(), std::move(combo),
                                     ventana.get());
        ventana->layout()->addWidget(ed);
        ed->show();
        return ed;
    }

    // Looks for the common button class so push buttons and tool buttons both work. A missing
    // button fails the test but returns only from this helper, and click() on a disabled button
    // does nothing.
    void pulsar(const QString& clave) {
        auto* b = buscar<QAbstractButton>(clave);
        ASSERT_NE(b, nullptr) << clave.toStdString();
        b->click();
    }

    // Both stand on e.api from the base class, which is built before these members.
    ProductosRemoteDataSource productos{e.api};
    TiendaRemoteDataSource tienda{e.api};
};

TEST_F(DescuentosTest, EmptyListsKeepTheirSectionsAndAFailedFirstLoadOffersARetry) {
    e.server.on("GET", kRutaDeOfertasDePrueba, Respuesta{.status = 500, .body = "{}"});
    // Built by hand because tab() waits for lists, and this first read fails.
    auto* t = new DescuentosTab(productos, tienda, e.reloj, ventana.get());
    ventana->layout()->addWidget(t);
    t->show();
    ASSERT_TRUE(waitFor([&] { return buscar(u"descuentos-error"_qs) != nullptr; }));
    EXPECT_TRUE(buscar(u"descuentos-error"_qs)->isVisible());

    e.server.on("GET", kRutaDeOfertasDePrueba, Respuesta{.body = kOfertasVacias});
    // Loads again on the same tab, so the lists must replace the error without building a new one.
    esperar(t->cargar());
    ASSERT_TRUE(t->estado().listas().has_value());
    QTest::qWait(20);
    en_pantalla::capturar(ventana.get(), "descuentos-vacio.png");
    // The buttons for creating must stay when there is nothing to list, or the first offer could
    // never be added.
    for (const char* clave : {"descuento-nuevo", "combo-nuevo", "cupon-nuevo"}) {
        auto* b = buscar<QPushButton>(QString::fromLatin1(clave));
        ASSERT_NE(b, nullptr) << clave;
        EXPECT_TRUE(b->isVisible()) << clave;
    }
    EXPECT_EQ(texto(u"descuento-nuevo-vacio"_qs),
              "Todavía no hay descuentos. Por ejemplo: «20 % en Pulseras hasta el domingo».");
    EXPECT_EQ(texto(u"combo-nuevo-vacio"_qs), "Todavía no hay combos.");
    EXPECT_EQ(texto(u"cupon-nuevo-vacio"_qs),
              "Todavía no hay cupones. Por ejemplo: «MAMA20», 20 % desde $20.");
    // A failed reload keeps the lists.
    e.server.on("GET", kRutaDeOfertasDePrueba, Respuesta{.status = 500, .body = "{}"});
    // This second failure differs from the first: lists are already there, so they stay on screen.
    esperar(t->cargar());
    EXPECT_TRUE(buscar(u"cupon-nuevo"_qs)->isVisible());
}

TEST_F(DescuentosTest, RowsShowTheirStateAndOnlyASaveReloads) {
    tab();
    EXPECT_EQ(texto(u"combo-co1-subtitulo"_qs), "2 × Aretes + Pulsera · $12,50 (por separado $15)");
    EXPECT_EQ(texto(u"descuento-d2-estado"_qs), "Vencido");
    EXPECT_EQ(texto(u"cupon-k2-estado"_qs), "Sin usos");
    EXPECT_EQ(texto(u"cupon-k2-titulo"_qs), "ENVIO");
    // Baseline taken after the first load; the rest of the test measures reads against it.
    const std::size_t antes = lecturas();

    // The cross, then a dismissal: nothing read again.
    pulsar(u"cupon-nuevo"_qs);
    ASSERT_TRUE(waitFor([&] { return buscar(u"ed-cerrar"_qs) != nullptr; }));
    pulsar(u"ed-cerrar"_qs);
    ASSERT_TRUE(waitFor([&] { return buscar(u"ed-cerrar"_qs) == nullptr; }));
    pulsar(u"combo-nuevo"_qs);
    QDialog* dialogo = nullptr;
    // The lambda keeps what it finds, so the pointer is set by the time the wait succeeds.
    ASSERT_TRUE(waitFor(
        [&] { return (dialogo = buscar<QDialog>(u"editor-de-combo-dialogo"_qs)) != nullptr; }));
    EXPECT_LE(dialogo->maximumWidth(), 520);
    EXPECT_LE(dialogo->maximumHeight(), 760);
    dialogo->reject();
    ASSERT_TRUE(waitFor([&] { return buscar(u"combo-cerrar"_qs) == nullptr; }));
    // Time for an unwanted read to reach the server before the count is compared.
    QTest::qWait(50);
    EXPECT_EQ(lecturas(), antes);

    // A save: exactly one reload.
    e.server.on("PUT", "/api/admin/tienda/descuentos/d1",
                Respuesta{.body = R"({"data":{"id":"d1","nombre":"Pulseras"}})"});
    auto* tarjeta = buscar<QWidget>(u"descuento-d1"_qs);
    ASSERT_NE(tarjeta, nullptr);
    // The whole row is the target, not a button, so this needs a real mouse event instead of
    // pulsar().
    QTest::mouseClick(tarjeta, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return buscar(u"ed-guardar"_qs) != nullptr; }));
    pulsar(u"ed-guardar"_qs);
    ASSERT_TRUE(waitFor([&] { return lecturas() == antes + 1; }));
    // The wait above ends at the first new read; this pause and the second comparison catch
    // another one arriving behind it.
    QTest::qWait(100);
    EXPECT_EQ(lecturas(), antes + 1);
    EXPECT_EQ(buscar(u"ed-guardar"_qs), nullptr);
}

TEST_F(DescuentosTest, DiscountAndCouponBodiesFollowTheForm) {
    const DescuentosYCupones l =
        DescuentosYCupones::fromJson(Json::parse(kOfertasDePrueba)["data"]);
    // A new discount: no switch, no removal, sent switched on.
    EditorDeOferta* nuevo = editor(DatosDelEditor{.productos = productosDeOfertas()});
    EXPECT_EQ(buscar(u"ed-activo"_qs), nullptr);
    EXPECT_EQ(buscar(u"ed-quitar"_qs), nullptr);
    EXPECT_EQ(buscar(u"ed-hasta-sin-fecha"_qs)->isVisible(), false);
    // Typed with a decimal comma, sent as the number 12.5.
    buscar<QLineEdit>(u"ed-valor"_qs)->setText(u"12,5"_qs);
    // The button's object name carries its label, so changing that text in the form breaks this
    // lookup.
    pulsar(u"ed-hasta-Este domingo"_qs);
    Json cuerpo = nuevo->datos();
    EXPECT_EQ(cuerpo["activo"], true);
    EXPECT_EQ(cuerpo["valor"], 12.5);
    EXPECT_EQ(cuerpo["hasta"], "2026-05-31");
    pulsar(u"ed-hasta-Fin de mes"_qs);
    EXPECT_EQ(nuevo->datos()["hasta"], "2026-05-31");
    // The discount's end day cannot be cleared.
    EXPECT_FALSE(buscar(u"ed-hasta-sin-fecha"_qs)->isVisible());
    // A text that is not a number goes out as null, neither cut to 1,2 nor turned into 0.
    buscar<QLineEdit>(u"ed-valor"_qs)->setText(u"1,2,3"_qs);
    EXPECT_TRUE(nuevo->datos()["valor"].is_null());
    delete nuevo;

    // A category no longer given: none shown, the old id still sent.
    EditorDeOferta* viejo =
        editor(DatosDelEditor{.descuento = l.descuentos[0],
                              .categorias = {CategoriaProducto{.id = "c1", .nombre = "Aretes"}}});
    // The list has c1 alone, so nothing can be selected for c-vieja. The body must still carry the
    // old id, or saving an unrelated change would drop the discount's category.
    EXPECT_EQ(buscar<Desplegable>(u"ed-categoria"_qs)->currentIndex(), -1);
    EXPECT_EQ(viejo->datos()["categoriaId"], "c-vieja");
    EXPECT_TRUE(buscar(u"ed-activo"_qs) != nullptr);
    delete viejo;

    // A coupon: free delivery hides the value and sends null; the scope goes back and forth.
    CuponTienda cupon = l.cupones[0];
    cupon.alcance = u"productos"_qs;
    cupon.productos = {ProductoElegido{.id = "p1", .nombre = "Aretes"}};
    EditorDeOferta* ed = editor(DatosDelEditor{.cupon = true, .cuponActual = cupon});
    auto* codigo = buscar<QLineEdit>(u"ed-codigo"_qs);
    codigo->clear();
    // Real key presses pass through the field's own handling: the seven characters typed become
    // MAMA20, in capitals and without the space. Of the 26 letters that follow, 14 fit before the
    // limit of 20.
    QTest::keyClicks(codigo, u"mama 20"_qs);
    EXPECT_EQ(codigo->text(), "MAMA20");
    QTest::keyClicks(codigo, u"abcdefghijklmnopqrstuvwxyz"_qs);
    EXPECT_EQ(codigo->text().size(), 20);
    pulsar(u"ed-tipo-envio_gratis"_qs);
    EXPECT_FALSE(buscar(u"ed-valor"_qs)->isVisible());
    cuerpo = ed->datos();
    EXPECT_TRUE(cuerpo["valor"].is_null());
    // Changing the type to free delivery touches the value and leaves the scope's products alone.
    EXPECT_EQ(cuerpo["productoIds"], Json::array({"p1"}));
    pulsar(u"ed-alcance-todo"_qs);
    cuerpo = ed->datos();
    // A scope of the whole shop sends an empty list and a null category instead of leaving the
    // keys out.
    EXPECT_EQ(cuerpo["productoIds"], Json::array());
    EXPECT_TRUE(cuerpo["categoriaId"].is_null());
    pulsar(u"ed-alcance-productos"_qs);
    // The product left out of the body above was still remembered by the form, so going back
    // restores it.
    EXPECT_EQ(buscar<QPushButton>(u"ed-productos"_qs)->text(), "1 elegidos");
    pulsar(u"ed-hasta-Hoy"_qs);
    // A coupon may have no end day, so once one is set the button to clear it appears; on a
    // discount it stays hidden.
    EXPECT_TRUE(buscar(u"ed-hasta-sin-fecha"_qs)->isVisible());
}

TEST_F(DescuentosTest, FieldErrorsStandUnderTheirFieldsAndARemovalIsSentOnce) {
    // Refused by the server with a field error: under the end day, nothing at the foot.
    e.server.on("POST", "/api/admin/tienda/descuentos",
                Respuesta{.status = 422,
                          .body = R"({"message":"Revisa los campos enviados.","errors":{"hasta":
                          ["¿Hasta cuándo? Un descuento sin fin se olvida puesto."]}})"});
    // Every field starts empty, and guardar() still reaches the server with just a name, so the
    // error shown is the server's own.
    EditorDeOferta* nuevo = editor(DatosDelEditor{});
    buscar<QLineEdit>(u"ed-nombre"_qs)->setText(u"Madre"_qs);
    esperar(nuevo->guardar());
    EXPECT_EQ(texto(u"ed-hasta-error"_qs), "¿Hasta cuándo? Un descuento sin fin se olvida puesto.");
    // The answer also brings a general message, which would be noise at the foot once the field
    // has its own.
    EXPECT_FALSE(buscar(u"ed-error"_qs)->isVisible());
    delete nuevo;

    const DescuentosYCupones l =
        DescuentosYCupones::fromJson(Json::parse(kOfertasDePrueba)["data"]);
    // The delay holds the answer back for 300 ms, long enough to see the editor busy with its
    // buttons disabled.
    e.server.on("DELETE", "/api/admin/tienda/cupones/k1",
                Respuesta{.body = R"({"data":null})", .delay = std::chrono::milliseconds(300)});
    EditorDeOferta* ed = editor(DatosDelEditor{.cupon = true, .cuponActual = l.cupones[0]});
    bool terminado = false;
    // Takes the signal's value rather than the mere fact that it fired: closing without a change
    // would leave it false.
    QObject::connect(ed, &EditorDeOferta::terminar, ed, [&](bool hecho) { terminado = hecho; });
    // Removal takes two steps: this press brings up the question, and the DELETE goes out after
    // the yes.
    pulsar(u"ed-quitar"_qs);
    ASSERT_TRUE(waitFor([&] { return buscar(u"ed-quitar-si"_qs) != nullptr; }));
    pulsar(u"ed-quitar-si"_qs);
    ASSERT_TRUE(waitFor([&] { return ed->ocupado(); }));
    EXPECT_FALSE(buscar<QPushButton>(u"ed-quitar"_qs)->isEnabled());
    EXPECT_FALSE(buscar<QPushButton>(u"ed-guardar"_qs)->isEnabled());
    ASSERT_TRUE(waitFor([&] { return terminado; }));
    // Counted at the end, when any repeated request would already be in the log.
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "DELETE", "/api/admin/tienda/cupones/k1"), 1u);
}

TEST_F(DescuentosTest, OfflineAUsedCouponIsRefusedAtTheFootAndASaveIsQueued) {
    // The tab has to load while the server is up; the coupon used below comes from its lists.
    DescuentosTab* t = tab();
    e.server.bajar();
    const DescuentosYCupones l = *t->estado().listas();
    // k1 has one use. With the server down, the refusal comes from the app's own check and not
    // from an answer.
    EditorDeOferta* cupon = editor(DatosDelEditor{.cupon = true, .cuponActual = l.cupones[0]});
    pulsar(u"ed-quitar"_qs);
    ASSERT_TRUE(waitFor([&] { return buscar(u"ed-quitar-si"_qs) != nullptr; }));
    pulsar(u"ed-quitar-si"_qs);
    ASSERT_TRUE(waitFor([&] { return buscar(u"ed-error"_qs)->isVisible(); }));
    EXPECT_EQ(texto(u"ed-error"_qs),
              "Este cupón ya se usó: apágalo en vez de quitarlo, así sus "
              "pedidos lo conservan.");
    // After a refusal the editor is usable again, so the coupon can be switched off as the message
    // suggests.
    EXPECT_TRUE(buscar<QPushButton>(u"ed-guardar"_qs)->isEnabled());
    delete cupon;

    EditorDeOferta* nuevo = editor(DatosDelEditor{});
    bool cerrado = false;
    QObject::connect(nuevo, &EditorDeOferta::terminar, nuevo, [&](bool hecho) { cerrado = hecho; });
    buscar<QLineEdit>(u"ed-nombre"_qs)->setText(u"Madre"_qs);
    buscar<QLineEdit>(u"ed-valor"_qs)->setText(u"10"_qs);
    pulsar(u"ed-hasta-Hoy"_qs);
    // Nobody answers this save, yet the editor ends with true, just as after one the server
    // accepted.
    esperar(nuevo->guardar());
    // On failure the message at the foot is printed, which tells why the editor stayed open.
    EXPECT_TRUE(cerrado) << texto(u"ed-error"_qs).toStdString();
}

TEST_F(DescuentosTest, ComboLinesPricesSummaryAndBody) {
    EditorDeCombo* nuevo = editorDeCombo(std::nullopt);
    // With no lines there is nothing to add up, so both the normal price and the summary stay
    // hidden, while saving remains enabled.
    EXPECT_EQ(buscar<QPushButton>(u"combo-productos"_qs)->text(), "Elegir productos");
    EXPECT_FALSE(buscar(u"combo-resumen"_qs)->isVisible());
    EXPECT_FALSE(buscar(u"combo-normal"_qs)->isVisible());
    EXPECT_TRUE(buscar<QPushButton>(u"combo-guardar"_qs)->isEnabled());
    // Ticking two appends them in the loaded order.
    nuevo->ponerElegidos({u"p3"_qs, u"p1"_qs});
    ASSERT_EQ(nuevo->lineas().size(), 2u);
    EXPECT_EQ(nuevo->lineas()[0].id, "p1");
    EXPECT_EQ(nuevo->lineas()[1].id, "p3");
    delete nuevo;

    const DescuentosYCupones l =
        DescuentosYCupones::fromJson(Json::parse(kOfertasDePrueba)["data"]);
    ComboTienda combo = l.combos[0];
    // "p9" is no longer loaded and its price was recorded; "p8" neither.
    combo.productos.push_back(ProductoDelCombo{.id = "p9", .nombre = "Viejo", .precio = 2.0});
    combo.productos.push_back(ProductoDelCombo{.id = "p8", .nombre = "Sin precio"});
    EditorDeCombo* ed = editorDeCombo(combo);
    // A product that is no longer loaded falls back on the price recorded in the combo, and on 0
    // if there is none.
    EXPECT_EQ(ed->precioDe(u"p9"_qs), 2.0);
    EXPECT_EQ(ed->precioDe(u"p8"_qs), 0.0);
    // 2 × 5 for Aretes, 5 for Pulsera at its loaded price, 2 for p9 and 0 for p8.
    EXPECT_EQ(ed->normal(), 17.0);
    // Minus at 1 removes the line.
    pulsar(u"combo-menos-p9"_qs);
    pulsar(u"combo-menos-p8"_qs);
    ASSERT_TRUE(waitFor([&] { return ed->lineas().size() == 2u; }));
    EXPECT_EQ(ed->normal(), 15.0);
    auto* valor = buscar<QLineEdit>(u"combo-valor"_qs);
    valor->setText(u"15"_qs);
    // A combo at exactly the normal price counts as no bargain; one cent less, below, already
    // does. The "rol" property changes along with the text.
    EXPECT_EQ(texto(u"combo-resumen"_qs), "Así no conviene: por separado sale $15.");
    EXPECT_EQ(buscar(u"combo-resumen"_qs)->property("rol").toString(), "error");
    valor->setText(u"14,99"_qs);
    EXPECT_EQ(texto(u"combo-resumen"_qs), "El combo sale en $14,99: ahorra $0,01.");
    EXPECT_EQ(buscar(u"combo-resumen"_qs)->property("rol").toString(), "bien");
    pulsar(u"combo-tipo-monto"_qs);
    valor->setText(u"20"_qs);
    // With type "monto" the value is what is taken off. 20 off 15 stops at 0, and the saving reads
    // $15, not $20.
    EXPECT_EQ(texto(u"combo-resumen"_qs), "El combo sale en $0: ahorra $15.");
    // Zero, empty and unreadable values hide the summary instead of leaving the previous one
    // standing.
    for (const QString& nada : {u"0"_qs, u""_qs, u"1,2,3"_qs}) {
        valor->setText(nada);
        EXPECT_FALSE(buscar(u"combo-resumen"_qs)->isVisible()) << nada.toStdString();
    }
    // Plus stops at 20.
    for (int i = 0; i < 25; ++i) {
        // Looked up again on every pass, as the line's widgets may be rebuilt after a click. From
        // 1 it takes 19 clicks to reach 20, so the 25 passes go beyond the limit on purpose.
        auto* mas = buscar<QToolButton>(u"combo-mas-p2"_qs);
        if (mas && mas->isEnabled()) {
            mas->click();
        }
    }
    ASSERT_TRUE(waitFor([&] { return ed->lineas()[1].cantidad == 20; }));
    QTest::qWait(20);
    EXPECT_FALSE(buscar<QToolButton>(u"combo-mas-p2"_qs)->isEnabled());
    // Unticking drops a line; what stays keeps its quantity and place.
    ed->ponerElegidos({u"p2"_qs});
    ASSERT_EQ(ed->lineas().size(), 1u);
    // The 20 reached above shows that p2 is the same line, not a new one, which would start at 1.
    EXPECT_EQ(ed->lineas()[0].cantidad, 20);

    const Json cuerpo = ed->datos();
    std::vector<std::string> claves;
    for (auto it = cuerpo.begin(); it != cuerpo.end(); ++it) {
        claves.push_back(it.key());
    }
    // Compared in order as well, so an extra, missing or moved key fails.
    EXPECT_EQ(claves, (std::vector<std::string>{"nombre", "tipo", "valor", "productos", "desde",
                                                "hasta", "activo"}));
    // A line sends its id and quantity; its name and price stay out of the body.
    EXPECT_EQ(cuerpo["productos"], Json::parse(R"([{"id":"p2","cantidad":20}])"));
}

TEST_F(DescuentosTest, TheNormalPriceRoundsAsMoneyDoes) {
    e.server.on("GET", "/api/admin/productos",
                Respuesta{.body = R"({"data":[{"id":"p1","nombre":"A","precio":1.005}]})"});
    std::vector<Producto> uno{Producto::fromJson(Json::parse(R"({"id":"p1","nombre":"A",
        "precio":1.005,"activo":true})"))};
    // Neither shown nor placed in the layout: normal() depends just on the lines and their prices.
    auto* ed = new EditorDeCombo(tienda, e.reloj, uno, std::nullopt, ventana.get());
    ed->ponerElegidos({u"p1"_qs});
    // As a double, 1.005 is stored slightly below its written value, so multiplying by 100 and
    // rounding gives 1.00. Money has to round the written figure, up to 1.01.
    EXPECT_EQ(ed->normal(), 1.01);
    delete ed;
}

}  // namespace

#ifdef SERVIDOR_DEMO
namespace {

// Passes on the base's constructors unchanged, so the wrapper below can build it with whatever
// arguments it needs.
class DescuentosDeLaDemoBase : public PantallaConSesion {
protected:
    using PantallaConSesion::PantallaConSesion;
};

class CapturasDeDescuentos : public ConLaDemo<DescuentosDeLaDemoBase> {
protected:
    CapturasDeDescuentos() : ConLaDemo(QSize(1280, 900), QStringLiteral("tienda@marvessa.ec")) {}

    // Repeated here because this fixture does not derive from DescuentosTest.
    template <class W = QWidget>
    W* buscar(const QString& clave) {
        return ventana->findChild<W*>(clave);
    }

    ProductosRemoteDataSource productos{e.api};
    TiendaRemoteDataSource tienda{e.api};
};

TEST_F(CapturasDeDescuentos, TabEditorsAndPicker) {
    auto* t = new DescuentosTab(productos, tienda, e.reloj, ventana.get());
    ventana->layout()->addWidget(t);
    t->show();
    ASSERT_TRUE(waitFor([&] { return t->estado().listas().has_value(); }));
    // A reference into the tab's own state, not a copy. It holds while nothing reloads the lists,
    // which is why the dialogs below are dismissed and never saved.
    const DescuentosYCupones& l = *t->estado().listas();
    // Every state has its offer in the sample data.
    QSet<QString> estados;
    for (const auto& d : l.descuentos) {
        estados.insert(d.estado);
    }
    for (const auto& c : l.cupones) {
        estados.insert(c.estado);
    }
    for (const auto& c : l.combos) {
        estados.insert(c.estado);
    }
    // Compares the exact set, so a state missing from the sample data fails, and so does one not
    // named here.
    EXPECT_EQ(estados, (QSet<QString>{u"vigente"_qs, u"programado"_qs, u"vencido"_qs, u"apagado"_qs,
                                      u"agotado"_qs, u"incompleto"_qs}));
    QTest::qWait(100);
    en_pantalla::capturar(ventana.get(), "descuentos.png");
    ventana->resize(600, 900);
    // The narrow layout needs a turn of the event loop before the capture, or the picture would
    // show the wide one half moved.
    QTest::qWait(150);
    en_pantalla::capturar(ventana.get(), "descuentos-movil.png");
    ventana->resize(1280, 900);

    // The first argument opens the editor for a coupon; the empty discount and the given coupon
    // make it an edit.
    t->abrir(true, std::nullopt, l.cupones[0]);
    QDialog* dialogo = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (dialogo = buscar<QDialog>(u"editor-de-oferta-dialogo"_qs)) != nullptr; }));
    QTest::qWait(150);
    en_pantalla::capturar(dialogo, "editor-de-cupon.png");
    dialogo->reject();
    // Waits until the dialog is really gone, since the same pointer is about to take the next one.
    ASSERT_TRUE(waitFor([&] { return buscar(u"editor-de-oferta-dialogo"_qs) == nullptr; }));

    t->abrirCombo(l.combos[0]);
    ASSERT_TRUE(waitFor(
        [&] { return (dialogo = buscar<QDialog>(u"editor-de-combo-dialogo"_qs)) != nullptr; }));
    // The summary may appear later than the dialog, so the capture waits for it to be visible.
    ASSERT_TRUE(waitFor([&] {
        auto* r = buscar(u"combo-resumen"_qs);
        return r && r->isVisible();
    }));
    QTest::qWait(150);
    en_pantalla::capturar(dialogo, "editor-de-combo.png");
    buscar<QPushButton>(u"combo-productos"_qs)->click();
    // The sheet opens over the combo's dialog, so it is closed first and the dialog after it.
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "elegir-productos-hoja");
    ASSERT_NE(hoja, nullptr);
    QTest::qWait(150);
    en_pantalla::capturar(hoja, "elegir-productos.png");
    hoja->reject();
    QTest::qWait(50);
    dialogo->reject();
    ASSERT_TRUE(waitFor([&] { return buscar(u"editor-de-combo-dialogo"_qs) == nullptr; }));
}

}  // namespace
#endif
