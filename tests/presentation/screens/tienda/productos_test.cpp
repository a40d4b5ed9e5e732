// The product list and its display pieces over the loopback server and the real store: today's
// price, the short date, the search folding, the shop's filters, the card labels, the empty
// views, the modes and the thumbnail's address.
#include "presentation/screens/productos/editor_de_producto.h"
#include "presentation/screens/productos/piezas_de_producto.h"
#include "presentation/screens/productos/productos_screen.h"

#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"
#include "presentation/widgets/miniatura.h"

#include "en_pantalla.h"
#include "imagen_de_prueba.h"
#include "pantalla_con_sesion.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kRutaDeLaLista = "/api/admin/productos";
constexpr const char* kRutaDeCategorias = "/api/admin/productos/categorias";

Producto productoDeLista(const char* json) {
    return Producto::fromJson(Json::parse(json));
}

// Wraps the data as the server's answers do, under "data".
Respuesta conDatosDeLista(const Json& data) {
    return Respuesta{.body = Json{{"data", data}}.dump()};
}

// Each product covers its own cases. p1 has no stock control, p2 is low with 2 left, p3 is sold
// out and has a photo without an address, and p4 has 4 left, no category and one inactive variant.
// The counts and ids expected in the tests below depend on these values.
const char* const kListaDeLaTienda = R"([
  {"id":"p1","nombre":"Café molido","precio":5,"categoriaId":"c1","categoria":"Bebidas",
   "codigo":"CF-1","botones":[{"label":"Bebidas"}]},
  {"id":"p2","nombre":"Ñandú de peluche","precio":12.5,"categoriaId":"c2","categoria":"Juguetes",
   "controlaStock":true,"stock":2,"pocoStock":true,
   "botones":[{"label":"A"},{"label":"B"},{"label":"C"}]},
  {"id":"p3","nombre":"Taza","precio":3,"categoriaId":"c1","controlaStock":true,"stock":0,
   "pocoStock":true,"fotos":[{"id":"local-1","url":""}]},
  {"id":"p4","nombre":"Camiseta","precio":9,"controlaStock":true,"stock":4,
   "ejes":[{"nombre":"Talla","valores":["S","M"]}],
   "variantes":[{"id":"v1","valores":["S"],"stock":4,"codigo":"CAM-S"},
                {"id":"v2","valores":["M"],"stock":0,"codigo":"CAM-M-OLD","activo":false}]}
])";

const char* const kCategoriasDeLaTienda =
    R"([{"id":"c1","nombre":"Bebidas"},{"id":"c2","nombre":"Juguetes"}])";

// Being sold out outranks a promotion, and a promotion shows only when it has an end date: with 8
// against 10 and no promoHasta the text is just $10. The last case has no "agotado" flag, but a
// controlled stock of 0 gives the same result.
TEST(PiezasDeProducto, TodaysPriceAndTheShortDate) {
    struct Caso {
        const char* json;
        const char* texto;
    };
    const Caso casos[] = {
        {R"({"precio":10,"precioPromo":8,"promoVigente":true,"promoHasta":"2027-05-31",
             "agotado":true})",
         "Agotado"},
        {R"({"precio":10,"precioPromo":8,"promoVigente":true,"promoHasta":"2027-05-31"})",
         "$8 hasta el 31 de mayo (antes $10)"},
        {R"({"precio":10,"precioPromo":8,"promoVigente":true})", "$10"},
        {R"({"precio":12.5})", "$12,50"},
        {R"({"precio":4,"controlaStock":true,"stock":0,"precioPromo":3,"promoVigente":true,
             "promoHasta":"2027-05-31"})",
         "Agotado"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(precioDeHoy(productoDeLista(c.json)), QString::fromUtf8(c.texto)) << c.json;
    }
    const char* const meses[] = {"enero",      "febrero", "marzo",     "abril",
                                 "mayo",       "junio",   "julio",     "agosto",
                                 "septiembre", "octubre", "noviembre", "diciembre"};
    // Checks the first and last day of every month. The last day comes from going one month
    // forward and one day back, so February 2027 gives "28 de febrero".
    for (int m = 1; m <= 12; ++m) {
        const QDate primero(2027, m, 1);
        EXPECT_EQ(diaYMes(primero), QStringLiteral("1 de ") + QString::fromUtf8(meses[m - 1]));
        EXPECT_EQ(diaYMes(primero.addMonths(1).addDays(-1)),
                  QString::number(primero.daysInMonth()) + QStringLiteral(" de ") +
                      QString::fromUtf8(meses[m - 1]));
    }
}

// A relative path, with or without its leading slash, resolves against the base. Blank text,
// another host and even the same host over another scheme give no address, so nothing would be
// requested for them.
TEST(PiezasDeProducto, ThePhotoStaysOnTheServersOrigin) {
    const QUrl base(QStringLiteral("https://api.marvessa.ec/"));
    struct Caso {
        const char* url;
        const char* direccion;  // none: the placeholder, nothing asked
    };
    const Caso casos[] = {
        {"/uploads/p1/a.jpg", "https://api.marvessa.ec/uploads/p1/a.jpg"},
        {"uploads/a b.png", "https://api.marvessa.ec/uploads/a%20b.png"},
        {"", nullptr},
        {"  ", nullptr},
        {"//otro.host/x.png", nullptr},
        {"https://otro.host/x.png", nullptr},
        {"http://api.marvessa.ec/x.png", nullptr},
    };
    for (const Caso& c : casos) {
        const std::optional<QUrl> d =
            direccionDeFoto(base, FotoProducto{.id = QStringLiteral("f"), .url = c.url});
        if (c.direccion) {
            ASSERT_TRUE(d.has_value()) << c.url;
            // Compared fully encoded, because the default text form of a QUrl may show the %20 as
            // a plain space.
            EXPECT_EQ(d->toString(QUrl::FullyEncoded), QString::fromUtf8(c.direccion)) << c.url;
        } else {
            EXPECT_FALSE(d.has_value()) << c.url;
        }
    }
}

// Accents and the diaeresis are dropped (Ü becomes u) but ñ remains a letter of its own. The
// search text goes through the same folding and is trimmed, which is why "  CAFÉ " finds "Café
// molido".
TEST(PiezasDeProducto, SearchFoldsAccentsButKeepsTheEnye) {
    EXPECT_EQ(ProductosScreen::plano(QStringLiteral("CAFÉ Àlamo ÜÑÍÓÚ")),
              QStringLiteral("cafe alamo uñiou"));
    // The vector has to live as long as the results are read, since filtrar hands back pointers to
    // products and not copies.
    const std::vector<Producto> productos = [] {
        std::vector<Producto> v;
        for (const Json& p : Json::parse(kListaDeLaTienda)) {
            v.push_back(Producto::fromJson(p));
        }
        return v;
    }();
    struct Caso {
        const char* busqueda;
        std::optional<QString> categoria;
        bool seAcaban;
        std::vector<const char*> ids;
    };
    // The filters add up: "taza" within c1 and running low leaves only p3. Searching "n" finds p2
    // through the n in the middle of "Ñandú", not through its first letter.
    const std::vector<Caso> casos = {
        {"", std::nullopt, false, {"p1", "p2", "p3", "p4"}},
        {"cafe", std::nullopt, false, {"p1"}},
        {"  CAFÉ ", std::nullopt, false, {"p1"}},
        {"ñ", std::nullopt, false, {"p2"}},
        {"n", std::nullopt, false, {"p2"}},
        {"cf-1", std::nullopt, false, {"p1"}},
        // An inactive variant's code still finds its product.
        {"m-old", std::nullopt, false, {"p4"}},
        {"", QStringLiteral("c1"), false, {"p1", "p3"}},
        // Low, or sold out while controlling stock.
        {"", std::nullopt, true, {"p2", "p3"}},
        {"taza", QStringLiteral("c1"), true, {"p3"}},
        {"zzz", std::nullopt, false, {}},
    };
    // The ids are compared in sequence, so this also checks that filtering keeps the order of the
    // list.
    for (const Caso& c : casos) {
        std::vector<QString> ids;
        for (const Producto* p : ProductosScreen::filtrar(
                 productos,
                 FiltroDeProductos{QString::fromUtf8(c.busqueda), c.categoria, c.seAcaban})) {
            ids.push_back(p->id);
        }
        std::vector<QString> esperados;
        for (const char* id : c.ids) {
            esperados.push_back(QString::fromLatin1(id));
        }
        EXPECT_EQ(ids, esperados) << c.busqueda;
    }
}

// Labels are joined with a bar, and a label that has a key is written as text=key. One string thus
// checks the texts, their order and which of them carries a key.
TEST(PiezasDeProducto, TheCardsLabels) {
    const auto textos = [](const char* json, bool tienda) {
        QStringList t;
        for (const EtiquetaDeTarjeta& e : etiquetasDeTarjeta(productoDeLista(json), tienda)) {
            t << e.texto + (e.clave.isEmpty() ? QString() : u'=' + e.clave);
        }
        return t.join(u'|');
    };
    // Switches on every condition at once. Of the two variants one is inactive, so the label
    // counts 1; the stock of 3 is low but not zero, so both the stock and "Se acaba" appear.
    const char* const todo = R"({"id":"p9","precio":1,"controlaStock":true,"stock":3,
        "pocoStock":true,"categoria":"Aretes","destacado":true,"promoVigente":true,"activo":false,
        "ejes":[{"nombre":"Color","valores":["A","B"]}],
        "variantes":[{"valores":["A"],"stock":3},{"valores":["B"],"stock":0,"activo":false}],
        "botones":[{"label":"Bebidas"}]})";
    EXPECT_EQ(textos(todo, true),
              u"Stock: 3=stock-p9|Se acaba|Aretes|1 variantes|Destacado|Promoción|Apagado|"
              u"En «Bebidas»"_qs);
    // Outside the shop only what every business has.
    EXPECT_EQ(textos(todo, false), u"Promoción|Apagado|En «Bebidas»"_qs);
    // A single button is named by its label; with three, only their number is given.
    EXPECT_EQ(textos(R"({"botones":[{"label":"A"},{"label":"B"},{"label":"C"}]})", true),
              u"En 3 botones"_qs);
    // Sold out: no stock and no "Se acaba", though the server calls it low.
    EXPECT_EQ(textos(R"({"controlaStock":true,"stock":0,"pocoStock":true})", true), QString());
}

// SetUp registers the normal answers for both routes. A test that needs another answer registers
// it again before building the screen, since the screen loads as soon as it is shown.
class ProductosScreenTest : public PantallaConSesion {
protected:
    void SetUp() override {
        PantallaConSesion::SetUp();
        entrarComo("owner", "tienda");
        abrirVentana(QSize(1280, 900));
        e.server.on("GET", kRutaDeLaLista, conDatosDeLista(Json::parse(kListaDeLaTienda)));
        e.server.on("GET", kRutaDeCategorias, conDatosDeLista(Json::parse(kCategoriasDeLaTienda)));
    }

    // Waits until there are products, an empty list included. A failed or deliberately slow first
    // load does not fit this helper, so those tests build the screen themselves. The window's
    // layout holds the screen, and the window owns it.
    ProductosScreen* pantalla(bool tienda, bool ventaDirecta = false) {
        auto* p = new ProductosScreen(ServiciosDeProductos{.api = e.api}, std::nullopt,
                                      ventaDirecta, tienda, ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        EXPECT_TRUE(waitFor([&] { return p->productos().has_value(); }));
        // Lets the events still pending after the load run, so that visibility checks see the
        // finished screen.
        QCoreApplication::processEvents();
        return p;
    }

    // Reads the model row by row, so the order shown is checked along with the content. A row
    // without a value for the role gives an empty string.
    static QStringList claves(const ProductosScreen* p, int rol = ModeloDeProductos::ClaveRol) {
        QStringList c;
        for (int i = 0; i < p->modelo().rowCount(); ++i) {
            c << p->modelo().index(i).data(rol).toString();
        }
        return c;
    }
};

TEST_F(ProductosScreenTest, ShopModeFiltersBySearchCategoryAndLowStock) {
    ProductosScreen* p = pantalla(true);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaDeCategorias), 1u);
    EXPECT_EQ(claves(p), (QStringList{u"producto-p1"_qs, u"producto-p2"_qs, u"producto-p3"_qs,
                                      u"producto-p4"_qs}));
    // Only p2 and p4 have a stock key: p1 does not control stock and p3 is sold out, and both give
    // an empty one.
    EXPECT_EQ(claves(p, ModeloDeProductos::ClaveDeStockRol),
              (QStringList{QString(), u"stock-p2"_qs, QString(), u"stock-p4"_qs}));
    EXPECT_TRUE(visibleEn(p, "producto-nuevo"));
    auto* seAcaban = visibleEn<QPushButton>(p, "filtro-se-acaban");
    ASSERT_NE(seAcaban, nullptr);
    // The low one and the sold-out one, whatever is visible.
    EXPECT_EQ(seAcaban->text(), u"Se acaban (2)"_qs);
    EXPECT_TRUE(requerido<QPushButton>(p, "filtro-todos")->isChecked());

    auto* buscar = requerido<QLineEdit>(p, "productos-buscar");
    escribirEn(buscar, u"CAFÉ"_qs);
    EXPECT_EQ(claves(p), QStringList{u"producto-p1"_qs});
    // A search without matches must show its own message in place of the list, not the view meant
    // for a business with no products.
    escribirEn(buscar, u"ninguno"_qs);
    EXPECT_EQ(p->modelo().rowCount(), 0);
    EXPECT_TRUE(visibleEn(p, "productos-sin-resultado"));
    EXPECT_EQ(requerido<QLabel>(p, "productos-sin-resultado")->text(),
              u"Ningún producto con ese filtro."_qs);
    EXPECT_FALSE(visibleEn(p, "productos-lista"));
    // Clears the search first, so the filters below start from all four products.
    escribirEn(buscar, QString());

    requerido<QPushButton>(p, "filtro-se-acaban")->click();
    EXPECT_EQ(claves(p), (QStringList{u"producto-p2"_qs, u"producto-p3"_qs}));
    EXPECT_FALSE(requerido<QPushButton>(p, "filtro-todos")->isChecked());
    // The category narrows the low-stock filter instead of replacing it: {p2, p3} within c1, which
    // holds p1 and p3, leaves p3.
    requerido<QPushButton>(p, "filtro-categoria-c1")->click();
    EXPECT_EQ(claves(p), QStringList{u"producto-p3"_qs});
    requerido<QPushButton>(p, "filtro-todos")->click();
    EXPECT_EQ(p->modelo().rowCount(), 4);
    EXPECT_FALSE(requerido<QPushButton>(p, "filtro-se-acaban")->isChecked());

    // The chosen category is gone after a pull: the choice is cleared.
    requerido<QPushButton>(p, "filtro-categoria-c2")->click();
    EXPECT_EQ(claves(p), QStringList{u"producto-p2"_qs});
    // Only the category list changes here. p2 still names c2 in the product list, so without
    // clearing the choice the screen would stay filtered by a category that has no button left to
    // undo it.
    e.server.on("GET", kRutaDeCategorias,
                conDatosDeLista(Json::parse(R"([{"id":"c1","nombre":"Bebidas"}])")));
    // Taken just before the pull, so the later check proves that one refresh reads the list
    // exactly once.
    const std::size_t antes = en_pantalla::pedidasA(e.server, "GET", kRutaDeLaLista);
    en_pantalla::tirarParaRefrescar(p->lista());
    ASSERT_TRUE(waitFor([&] { return !p->filtro().categoria.has_value(); }));
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaDeLaLista), antes + 1);
    EXPECT_EQ(p->modelo().rowCount(), 4);
    EXPECT_EQ(findByName<QPushButton>(p, u"filtro-categoria-c2"_qs), nullptr);
}

// The same four products are loaded, but the category route is never asked, no row has a stock
// key, and the editor opens without categories or the inventory part.
TEST_F(ProductosScreenTest, OutsideTheShopNoCategoriesNoFiltersAndTheEditorGetsNone) {
    ProductosScreen* p = pantalla(false, true);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaDeCategorias), 0u);
    EXPECT_FALSE(visibleEn(p, "productos-buscar"));
    EXPECT_FALSE(visibleEn(p, "filtro-se-acaban"));
    EXPECT_EQ(p->modelo().rowCount(), 4);
    EXPECT_EQ(claves(p, ModeloDeProductos::ClaveDeStockRol),
              (QStringList{QString(), QString(), QString(), QString()}));
    // Called without a product, it opens the sheet for a new one.
    p->abrir();
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "producto-hoja");
    ASSERT_NE(hoja, nullptr);
    auto* editor = findByName<EditorDeProducto>(hoja, u"producto-editor"_qs);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->categorias().empty());
    EXPECT_FALSE(findByName<QWidget>(hoja, u"producto-inventario"_qs));
    // Closed untouched: no new read.
    const std::size_t antes = en_pantalla::pedidasA(e.server, "GET", kRutaDeLaLista);
    // Rejecting the sheet unchanged must not trigger a reload. The short wait gives a mistaken
    // request time to show up in the count.
    hoja->reject();
    QTest::qWait(50);
    EXPECT_EQ(en_pantalla::pedidasA(e.server, "GET", kRutaDeLaLista), antes);
}

// An empty answer is a successful load, so pantalla returns normally. The search has nothing to
// work on and is hidden, while the button for a new product stays as the way out.
TEST_F(ProductosScreenTest, TheEmptyViews) {
    e.server.on("GET", kRutaDeLaLista, conDatosDeLista(Json::array()));
    ProductosScreen* p = pantalla(true);
    auto* vacio = visibleEn<QWidget>(p, "productos-vacio");
    ASSERT_NE(vacio, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(vacio).contains(u"Todavía no hay productos"_qs));
    EXPECT_FALSE(visibleEn(p, "productos-buscar"));
    EXPECT_FALSE(visibleEn(p, "productos-sin-resultado"));
    EXPECT_TRUE(visibleEn(p, "producto-nuevo"));
}

TEST_F(ProductosScreenTest, TheLoadStartedLastWins) {
    // The answers are handed out in order of request: the first load gets four products after 600
    // ms, the second gets one product at once.
    e.server.enCola("GET", kRutaDeLaLista,
                    {Respuesta{.body = Json{{"data", Json::parse(kListaDeLaTienda)}}.dump(),
                               .delay = std::chrono::milliseconds(600)},
                     conDatosDeLista(Json::parse(R"([{"id":"nuevo","nombre":"Nuevo"}])"))});
    // Built by hand because pantalla would wait for the first load to finish, and the second must
    // start while that one is still under way.
    auto* p = new ProductosScreen(ServiciosDeProductos{.api = e.api}, std::nullopt, false, false,
                                  ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    // The first load's own request of the list takes the slow answer.
    ASSERT_TRUE(
        waitFor([&] { return en_pantalla::pedidasA(e.server, "GET", kRutaDeLaLista) == 1; }));
    p->cargar();
    ASSERT_TRUE(waitFor([&] { return p->productos().has_value(); }));
    // Longer than the 600 ms delay, so the slow answer has arrived by now. Had it been accepted
    // there would be 4 rows instead of 1.
    QTest::qWait(900);
    ASSERT_EQ(p->modelo().rowCount(), 1);
    EXPECT_EQ(claves(p), QStringList{u"producto-nuevo"_qs});
}

// Products never arrive in the first load, so pantalla would time out here. The server's message
// is shown in the error view, and a later successful load has to remove that view.
TEST_F(ProductosScreenTest, AFailedFirstLoadOffersARetry) {
    e.server.on("GET", kRutaDeLaLista,
                Respuesta{.status = 500, .body = R"({"message":"No se pudo leer."})"});
    auto* p = new ProductosScreen(ServiciosDeProductos{.api = e.api}, std::nullopt, false, true,
                                  ventana.get());
    ventana->layout()->addWidget(p);
    p->show();
    auto* error = esperarVisible<QWidget>(p, "productos-error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(en_pantalla::textosDe(error).contains(u"No se pudo leer."_qs));
    e.server.on("GET", kRutaDeLaLista, conDatosDeLista(Json::parse(kListaDeLaTienda)));
    // The good answer is registered before this call, so the same screen recovers without being
    // built again.
    p->cargar();
    ASSERT_TRUE(waitFor([&] { return p->productos().has_value(); }));
    EXPECT_FALSE(visibleEn(p, "productos-error"));
    EXPECT_EQ(p->modelo().rowCount(), 4);
}

// Both answers hold the same 40 ids in the same order, and only the price of row 3 changes, from 4
// to 99. The reload has to bring in the new price without moving the scroll position.
TEST_F(ProductosScreenTest, AReloadOfTheSameProductsKeepsTheListsPlace) {
    Json muchos = Json::array();
    for (int i = 0; i < 40; ++i) {
        muchos.push_back({{"id", "m" + std::to_string(i)},
                          {"nombre", "Producto " + std::to_string(i)},
                          {"precio", 1 + i}});
    }
    e.server.on("GET", kRutaDeLaLista, conDatosDeLista(muchos));
    ProductosScreen* p = pantalla(false);
    QScrollBar* barra = p->lista()->verticalScrollBar();
    // A scroll bar limits its value to its maximum, so setting 300 before the rows are laid out
    // would leave it lower and the later comparison would fail.
    ASSERT_TRUE(waitFor([&] { return barra->maximum() > 300; }));
    barra->setValue(300);
    muchos[3]["precio"] = 99;
    e.server.on("GET", kRutaDeLaLista, conDatosDeLista(muchos));
    // Waits for this load itself: the products from the first one are still present, so waiting
    // for productos() to have a value would end at once.
    esperar(p->cargar());
    QTest::qWait(50);
    EXPECT_EQ(barra->value(), 300);
    // Shows that the new data really arrived; an ignored reload would also have kept the scroll
    // position.
    EXPECT_EQ(p->modelo().index(3).data(ModeloDeProductos::EtiquetasRol).toString(), u"$99"_qs);
}

// Covers a photo on the server, one that names another host and one with an empty address. Only
// the first may be requested and end up with an image.
TEST_F(ProductosScreenTest, TheThumbnailAsksOnlyTheServersOwnAddresses) {
    const QByteArray bytes = pngDePrueba(QSize(8, 8), Qt::red);
    e.server.on("GET", "/fotos/a.png",
                Respuesta{.body = bytes.toStdString(), .contentType = "image/png"});
    QNetworkAccessManager red;
    auto* propia =
        new MiniaturaDeProducto(88, FotoProducto{.id = u"f1"_qs, .url = u"/fotos/a.png"_qs}, &red,
                                e.api.baseUrl(), ventana.get());
    auto* ajena =
        new MiniaturaDeProducto(88, FotoProducto{.id = u"f2"_qs, .url = u"//otro.host/x.png"_qs},
                                &red, e.api.baseUrl(), ventana.get());
    auto* enCola = new MiniaturaDeProducto(88, FotoProducto{.id = u"local-1"_qs, .url = {}}, &red,
                                           e.api.baseUrl(), ventana.get());
    EXPECT_TRUE(waitFor([&] { return propia->conImagen(); }));
    const auto pedida =
        ultimaPeticion(e.server, [](const Peticion& p) { return p.path == "/fotos/a.png"; });
    ASSERT_TRUE(pedida.has_value());
    // The photo is fetched without the session's credentials, although its address is on the same
    // server as the API.
    EXPECT_FALSE(pedida->header("Authorization").has_value());
    // No address means no request. These checks come after the first photo has loaded, so an image
    // arriving for the other two would have had some time to appear.
    EXPECT_FALSE(ajena->direccion().has_value());
    EXPECT_FALSE(ajena->conImagen());
    EXPECT_FALSE(enCola->direccion().has_value());
    EXPECT_FALSE(enCola->conImagen());
}

}  // namespace
