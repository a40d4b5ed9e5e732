// The inventory sheets of a product over the loopback server and the real store: how a sheet
// opens, the category name, the axis options, the stock panel, its movements and its history.
#include "presentation/screens/tienda/inventario/hojas_de_inventario.h"
#include "presentation/screens/tienda/inventario/nombre_de_categoria.h"
#include "presentation/screens/tienda/inventario/stock_del_producto.h"

#include "core/theme/app_theme.h"
#include "data/datasources/productos_remote_datasource.h"
#include "presentation/widgets/app_list_view.h"
#include "presentation/widgets/app_sheet.h"

#include "en_pantalla.h"
#include "entorno.h"
#include "widgets.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Opens inventory sheets in a real window and checks three things: what they show, what they send
// and what they hand back. A test builds a product from JSON, puts its stock panel in the window,
// presses one of the panel's buttons and works the sheet that opens. A movement the server accepts
// comes back through the panel's callback into `cambios`; a refused one leaves the sheet open with
// its error line. Sheets are tasks that finish on closing, so tests keep the task, drive the
// widgets and only then wait for its result.
constexpr const char* kMovimientosDeP1 = "/api/admin/productos/p1/movimientos";

// A product p1 "Collar" with these fields over it.
Producto productoDelInventario(const char* campos) {
    // The id and name are set after the given fields are read, so a case can't move the product
    // away from the id that `kMovimientosDeP1` is built on.
    Json p = j(campos);
    p["id"] = "p1";
    p["nombre"] = "Collar";
    return Producto::fromJson(p);
}

// Holds the window the panels and sheets live in, the data source they use and the products they
// hand back. `SetUp` opens a wide window; a test may replace it or resize it.
class InventarioTest : public ConUsuario {
protected:
    // Applied before `SetUp` creates any widget, so the first window already has the theme's look.
    InventarioTest() { AppTheme::light().apply(*qApp); }

    void SetUp() override {
        ConUsuario::SetUp();
        abrirVentana(QSize(1280, 900));
    }

    void TearDown() override {
        // The window goes before the base is torn down, the reverse of `SetUp`, so its panels and
        // sheets are gone by then.
        ventana.reset();
        ConUsuario::TearDown();
    }

    void abrirVentana(QSize tamano) {
        // Assigning destroys the former window with everything in it, so pointers to its panels or
        // sheets must not be used after this call.
        ventana = std::make_unique<QWidget>();
        auto* columna = new QVBoxLayout(ventana.get());
        columna->setContentsMargins(16, 16, 16, 16);
        // Keeps a panel at its natural height at the top; otherwise the layout would stretch it
        // over the window.
        columna->setAlignment(Qt::AlignTop);
        showWidget(ventana.get(), tamano);
    }

    // The panel of `producto` in the window; what it hands back lands in `cambios`.
    StockDelProducto* panel(const Producto& producto) {
        // The window owns the panel. Tests that need several in a row delete each one first, which
        // also takes it out of the layout.
        auto* p = new StockDelProducto(
            producto, fuente, [this](const Producto& nuevo) { cambios.push_back(nuevo); },
            ventana.get());
        ventana->layout()->addWidget(p);
        p->show();
        QCoreApplication::processEvents();
        return p;
    }

    // Presses the panel's button `clave` and gives the sheet that opens.
    AppSheet* pulsar(StockDelProducto* p, const char* clave) {
        requerido<QAbstractButton>(p, clave)->click();
        AppSheet* hoja = nullptr;
        // Sheets are picked by visibility, since one that was just closed may still be among the
        // window's children for a moment.
        waitFor([&] {
            for (AppSheet* h : ventana->findChildren<AppSheet*>()) {
                if (h->isVisible()) {
                    hoja = h;
                }
            }
            return hoja != nullptr;
        });
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. After a failure the caller gets null.
        EXPECT_NE(hoja, nullptr);
        return hoja;
    }

    QString texto(QWidget* raiz, const char* clave) {
        return requerido<QLabel>(raiz, clave)->text();
    }

    void escribir(QWidget* raiz, const char* clave, const QString& valor) {
        auto* campo = requerido<QLineEdit>(raiz, clave);
        campo->clear();
        // Types key by key, so the field reacts as it does to a user and a validator, if it has
        // one, has its say; `setText` would bypass it. An empty value just leaves the field
        // cleared.
        QTest::keyClicks(campo, valor);
    }

    // Presses "Guardar" and waits for the error line or the sheet to go.
    void guardarMovimiento(AppSheet* hoja) {
        // An accepted movement closes the sheet and may delete it. The QPointer then turns null
        // and the condition below stops before touching `error` or `hoja`, which would be
        // dangling.
        QPointer<AppSheet> sigue(hoja);
        auto* error = requerido<QLabel>(hoja, "movimiento-error");
        const QString antes = error->isVisibleTo(hoja) ? error->text() : QString();
        requerido<QPushButton>(hoja, "movimiento-guardar")->click();
        waitFor([&] {
            // The error line alone isn't enough to stop on, as one from an earlier try may still
            // be showing. The button must be enabled as well.
            return !sigue || !sigue->isVisible() ||
                   (error->isVisibleTo(hoja) &&
                    requerido<QPushButton>(hoja, "movimiento-guardar")->isEnabled());
        });
    }

    std::optional<Json> cuerpoDelMovimiento() {
        // Takes the last request, so after a second try it is that try's body. Nothing at all
        // means the movement was stopped before reaching the server.
        const std::optional<Peticion> p = ultima("POST", kMovimientosDeP1);
        return p ? std::optional<Json>(Json::parse(p->body)) : std::nullopt;
    }

    ProductosRemoteDataSource fuente{e.api};
    std::unique_ptr<QWidget> ventana;
    // Declared after `ventana`, so it would be destroyed before it. `TearDown` closes the window
    // earlier, while the vector the panel's callback writes to still exists.
    std::vector<Producto> cambios;
};

TEST_F(InventarioTest, ASheetIsABottomSheetOnAPhoneAndADialogAtMostItsWidthElsewhere) {
    // At 600 the sheet takes nearly the full width, more than 600 - 40 = 560. At 1200 the limit of
    // 640 passed to `abrir` applies.
    for (const auto& [ancho, abajo] : {std::pair{600, true}, std::pair{1200, false}}) {
        abrirVentana(QSize(ancho, 900));
        auto* vista = new QWidget;
        vista->setMinimumHeight(200);
        // Shared between the test, which writes the result, and the task, which hands it over once
        // the sheet is closed.
        auto resultado = std::make_shared<std::optional<Producto>>();
        auto tarea = inventario::abrir<Producto>(ventana.get(), vista, resultado, 640);
        AppSheet* hoja = nullptr;
        ASSERT_TRUE(waitFor([&] {
            hoja = ventana->findChild<AppSheet*>();
            return hoja && hoja->isVisible();
        }));
        EXPECT_EQ(hoja->isBottomSheet(), abajo) << ancho;
        if (abajo) {
            EXPECT_GT(hoja->content()->width(), ancho - 40);
        } else {
            EXPECT_LE(hoja->content()->width(), 640);
            EXPECT_LE(hoja->content()->height(), 760);
        }
        *resultado = productoDelInventario(R"({"stock":3})");
        // The result has to be in place before this call, because closing the sheet is what lets
        // the task finish and give it.
        inventario::cerrarHojaDe(vista, true);
        const std::optional<Producto> dado = esperar(std::move(tarea));
        ASSERT_TRUE(dado);
        EXPECT_EQ(dado->stock, 3);
    }
}

TEST_F(InventarioTest, TheCategoryNameStaysOpenOnBlanksAndGivesTheNameTrimmed) {
    auto tarea = pedirNombreDeCategoria(ventana.get(), u"  Aretes  "_qs);
    AppSheet* hoja = en_pantalla::hojaEn(ventana.get(), "categoria-nombre-hoja");
    ASSERT_NE(hoja, nullptr);
    EXPECT_NE(en_pantalla::textosDe(hoja).indexOf(u"Cambiar el nombre"), -1);
    auto* campo = requerido<QLineEdit>(hoja, "categoria-nombre");
    EXPECT_EQ(campo->text(), u"  Aretes  "_qs);
    EXPECT_EQ(campo->maxLength(), 40);
    // The counter takes the text as typed, blanks included: 2 + 6 + 2 = 10. Trimming happens when
    // the name is given back.
    EXPECT_EQ(texto(hoja, "categoria-nombre-cuenta"), u"10/40"_qs);

    // Blank: neither the button nor Enter closes it.
    campo->setText(u"   "_qs);
    // The button and Enter are separate ways to accept, so each one has to refuse a name made of
    // blanks.
    requerido<QPushButton>(hoja, "categoria-listo")->click();
    QTest::keyClick(campo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hoja->isVisible());

    campo->setText(u"  Aretes  "_qs);
    QTest::keyClick(campo, Qt::Key_Return);
    // The same ten characters that the counter showed come back as the six of the name.
    EXPECT_EQ(esperar(std::move(tarea)), std::optional<QString>(u"Aretes"_qs));

    auto nueva = pedirNombreDeCategoria(ventana.get());
    hoja = en_pantalla::hojaEn(ventana.get(), "categoria-nombre-hoja");
    ASSERT_NE(hoja, nullptr);
    // Without a starting name the same dialog has the title for a new category, and its button
    // starts disabled.
    EXPECT_NE(en_pantalla::textosDe(hoja).indexOf(u"Nueva categoría"), -1);
    EXPECT_FALSE(requerido<QPushButton>(hoja, "categoria-listo")->isEnabled());
    QTest::keyClick(requerido<QLineEdit>(hoja, "categoria-nombre"), Qt::Key_Escape);
    // Cancelling gives no value at all, which callers can tell apart from a name.
    EXPECT_EQ(esperar(std::move(nueva)), std::nullopt);
}

TEST_F(InventarioTest, TheOptionsOfAnAxisAreTheTrimmedPiecesBetweenCommas) {
    // The text splits into " Rojo ", " ", " Azul " and an empty tail. Each piece is trimmed and
    // the two empty ones are dropped.
    EXPECT_EQ(inventario::valores(u" Rojo , , Azul ,"_qs), (QStringList{"Rojo", "Azul"}));
    EXPECT_EQ(inventario::valores(QString()), QStringList());
    // Repeated options are kept: this function splits and trims but doesn't look for duplicates.
    EXPECT_EQ(inventario::valores(u"Rojo,Rojo"_qs), (QStringList{"Rojo", "Rojo"}));
    EXPECT_EQ(inventario::valores(u"  Dorado "_qs), QStringList{"Dorado"});
}

TEST_F(InventarioTest, ThePanelShowsTheStockOfTheProductOrOfEachActiveVariant) {
    struct Caso {
        const char* producto;
        const char* estado;
    } casos[] = {
        {R"({"controlaStock":true,"stock":0})", "Agotado: el cliente lo ve así."},
        {R"({"controlaStock":true,"stock":2,"pocoStock":true,"stockMinimo":3})",
         "Se acaba (mínimo 3)."},
        // No minimum: no empty number in the sentence.
        {R"({"controlaStock":true,"stock":2,"pocoStock":true})", "Se acaba."},
        {R"({"controlaStock":true,"stock":9})", "Disponible para el cliente."},
    };
    // The cases go from most to least urgent: no stock, little stock with and without a minimum to
    // quote, and enough stock.
    for (const Caso& c : casos) {
        StockDelProducto* p = panel(productoDelInventario(c.producto));
        EXPECT_EQ(texto(p, "stock-estado"), QString::fromUtf8(c.estado)) << c.producto;
        delete p;
    }

    StockDelProducto* sin = panel(productoDelInventario(R"({"controlaStock":true,
        "ejes":[{"nombre":"Color","valores":["Rojo"]}],
        "variantes":[{"id":"v1","valores":["Rojo"],"stock":4,"activo":false}]})"));
    // A product with axes shows its variants, not a total, so with its one variant inactive there
    // is nothing to list. The 4 that variant holds isn't shown.
    EXPECT_EQ(texto(sin, "stock-sin-variantes"), u"Sin variantes activas."_qs);
    delete sin;

    StockDelProducto* p = panel(productoDelInventario(R"({"controlaStock":true,
        "ejes":[{"nombre":"Color","valores":["Rojo","Azul","Verde"]}],
        "variantes":[{"id":"v1","valores":["Rojo"],"stock":0,"pocoStock":true},
                     {"id":"v2","valores":["Azul"],"stock":3,"pocoStock":true},
                     {"id":"v3","valores":["Verde"],"stock":7}]})"));
    QWidget* agotada = requerido(p, "stock-variante-v1");
    // Each row uses the same names for its labels, so the search starts from the row, not from the
    // panel.
    EXPECT_EQ(texto(agotada, "stock-variante-cantidad"), u"Agotado"_qs);
    // v1 is marked as low on stock too, but at 0 "Agotado" already says it and the low-stock
    // notice is left out.
    EXPECT_EQ(findByName<QLabel>(agotada, u"stock-variante-aviso"_qs), nullptr);
    QWidget* poca = requerido(p, "stock-variante-v2");
    EXPECT_EQ(texto(poca, "stock-variante-cantidad"), u"3"_qs);
    EXPECT_NE(findByName<QLabel>(poca, u"stock-variante-aviso"_qs), nullptr);
    EXPECT_EQ(texto(requerido(p, "stock-variante-v3"), "stock-variante-cantidad"), u"7"_qs);
    en_pantalla::capturar(ventana.get(), "stock-del-producto.png");
}

TEST_F(InventarioTest, AMovementOfAProductWithAxesNeedsItsVariant) {
    // No active variant: nothing to choose, never sent.
    StockDelProducto* p = panel(productoDelInventario(R"({"controlaStock":true,
        "ejes":[{"nombre":"Color","valores":["Rojo"]}],
        "variantes":[{"id":"v1","valores":["Rojo"],"stock":4,"activo":false}]})"));
    AppSheet* hoja = pulsar(p, "stock-entrada");
    // The inactive variant isn't offered. The quantity typed next is valid, so the missing variant
    // is the one thing left to complain about.
    EXPECT_EQ(requerido<QComboBox>(hoja, "movimiento-variante")->count(), 0);
    escribir(hoja, "movimiento-cantidad", u"2"_qs);
    guardarMovimiento(hoja);
    EXPECT_EQ(texto(hoja, "movimiento-error"), u"Elige la variante."_qs);
    hoja->reject();
    delete p;

    // One active: chosen at once.
    p = panel(productoDelInventario(R"({"controlaStock":true,
        "ejes":[{"nombre":"Color","valores":["Rojo"]}],
        "variantes":[{"id":"v1","valores":["Rojo"],"stock":4}]})"));
    hoja = pulsar(p, "stock-salida");
    // The 4 comes from v1, which proves that the only active variant was chosen without touching
    // the list.
    EXPECT_EQ(texto(hoja, "movimiento-nota-cantidad"),
              u"Lo que se rompió, se regaló o se perdió. Hay 4."_qs);
    hoja->reject();
    delete p;

    // Several: 0 until one is chosen.
    p = panel(productoDelInventario(R"({"controlaStock":true,
        "ejes":[{"nombre":"Color","valores":["Rojo","Azul"]}],
        "variantes":[{"id":"v1","valores":["Rojo"],"stock":4},
                     {"id":"v2","valores":["Azul"],"stock":7}]})"));
    hoja = pulsar(p, "stock-ajuste");
    EXPECT_EQ(texto(hoja, "movimiento-nota-cantidad"),
              u"Ahora dice 0. Se apunta la diferencia."_qs);
    auto* lista = requerido<QComboBox>(hoja, "movimiento-variante");
    // Index 1 is the second variant: the list has no placeholder entry in front of the real ones.
    EXPECT_EQ(lista->itemText(1), u"Azul (hay 7)"_qs);
    lista->setCurrentIndex(1);
    // Changing the index from code doesn't emit `activated`, so the user's choice is completed by
    // hand. The note then goes from 0 to 7.
    Q_EMIT lista->activated(1);
    EXPECT_EQ(texto(hoja, "movimiento-nota-cantidad"),
              u"Ahora dice 7. Se apunta la diferencia."_qs);

    e.server.on("POST", kMovimientosDeP1,
                Respuesta{.body = R"({"data":{"id":"p1","nombre":"Collar","stock":0}})"});
    // Zero is a valid count in an adjustment, while an entry refuses it. It must travel as
    // `contado`: 0 and not be taken for an empty field.
    escribir(hoja, "movimiento-cantidad", u"0"_qs);
    guardarMovimiento(hoja);
    ASSERT_TRUE(cuerpoDelMovimiento());
    EXPECT_EQ(*cuerpoDelMovimiento(), j(R"({"tipo":"ajuste","varianteId":"v2","contado":0})"));
    // The callback gets the product from the server's answer, whose stock is 0, so the panel's
    // owner can update its own copy.
    ASSERT_EQ(cambios.size(), 1u);
    EXPECT_EQ(cambios[0].stock, 0);
}

TEST_F(InventarioTest, AnEntryChecksItsQuantityReadsItsCostAndKeepsItsFieldsWhenRefused) {
    StockDelProducto* p = panel(productoDelInventario(R"({"controlaStock":true,"stock":4})"));
    AppSheet* hoja = pulsar(p, "stock-entrada");
    EXPECT_NE(en_pantalla::textosDe(hoja).indexOf(u"Entrada de mercadería"), -1);
    // An empty quantity and a zero are both stopped in the sheet, with the same question and no
    // request.
    for (const QString& cantidad : {QString(), u"0"_qs}) {
        escribir(hoja, "movimiento-cantidad", cantidad);
        guardarMovimiento(hoja);
        EXPECT_EQ(texto(hoja, "movimiento-error"), u"¿Cuántas?"_qs);
    }
    EXPECT_FALSE(cuerpoDelMovimiento());

    // When the answer has both a general message and a field error, the sheet shows the field
    // error.
    e.server.on("POST", kMovimientosDeP1,
                Respuesta{.status = 422, .body = R"({"message":"Revisa los campos enviados.",
                                      "errors":{"cantidad":["Como mucho 9999."]}})"});
    escribir(hoja, "movimiento-cantidad", u"5"_qs);
    // Two commas make no number. The cost is then left out of the body, as the comparison below
    // shows, and the entry is still sent.
    escribir(hoja, "movimiento-costo", u"2,5,0"_qs);
    escribir(hoja, "movimiento-nota", u"Pedido"_qs);
    guardarMovimiento(hoja);
    EXPECT_EQ(*cuerpoDelMovimiento(), j(R"({"tipo":"entrada","cantidad":5,"nota":"Pedido"})"));
    EXPECT_EQ(texto(hoja, "movimiento-error"), u"Como mucho 9999."_qs);
    EXPECT_EQ(requerido<QLineEdit>(hoja, "movimiento-nota")->text(), u"Pedido"_qs);
    EXPECT_TRUE(cambios.empty());

    // This refusal has no field errors, so the general message is what reaches the error line.
    e.server.on("POST", kMovimientosDeP1,
                Respuesta{.status = 409, .body = R"({"message":"No hay tantas en stock."})"});
    // Only the cost is typed again. The quantity and the note are still in the sheet from the
    // refused try, so the movement can be sent.
    escribir(hoja, "movimiento-costo", u"2,5"_qs);
    guardarMovimiento(hoja);
    EXPECT_EQ((*cuerpoDelMovimiento())["costoUnitario"], 2.5);
    EXPECT_EQ(texto(hoja, "movimiento-error"), u"No hay tantas en stock."_qs);
    en_pantalla::capturar(hoja, "movimiento-entrada.png");
}

TEST_F(InventarioTest, ASaleShowsTheDialogOfItsKind) {
    StockDelProducto* p = panel(productoDelInventario(R"({"controlaStock":true,"stock":4})"));
    // The two widths give the sheet in both of its shapes: 600 is narrow enough for a bottom
    // sheet.
    for (const auto& [ancho, nombre] :
         {std::pair{1280, "movimiento-salida.png"}, std::pair{600, "movimiento-salida-600.png"}}) {
        ventana->resize(ancho, 900);
        AppSheet* hoja = pulsar(p, "stock-salida");
        requerido<QLineEdit>(hoja, "movimiento-nota")->setText(u"Se rompió al empacar"_qs);
        en_pantalla::capturar(ventana.get(), nombre);
        hoja->reject();
        // Waits until the closed sheet is destroyed, not merely hidden, so the next pass starts
        // with none in the window.
        waitFor([&] { return ventana->findChildren<AppSheet*>().isEmpty(); });
    }
}

TEST_F(InventarioTest, TheHistoryListsTheMovementsWithTheirSignAndDetails) {
    e.server.on("GET", kMovimientosDeP1, Respuesta{.body = R"({"data":[
        {"id":"m1","tipo":"venta","cantidad":-2,"stockAntes":9,"stockDespues":7,
         "fecha":"2025-03-04T10:00:00","variante":"Dorado"},
        {"id":"m2","tipo":"entrada","cantidad":5,"stockAntes":4,"stockDespues":9,
         "fecha":"2025-03-03T14:05:00","quien":"Ana","costoUnitario":2.5,"nota":"Proveedor"},
        {"id":"m3","tipo":"regalo","cantidad":0,"stockAntes":4,"stockDespues":4,
         "fecha":"2025-03-01T09:00:00"}]})"});
    StockDelProducto* p = panel(productoDelInventario(R"({"controlaStock":true,"stock":7})"));
    AppSheet* hoja = pulsar(p, "stock-historial");
    auto* lista = requerido<QListView>(hoja, "historial-lista");
    // The sheet opens before its data arrives, so the rows are read once all three are in the
    // model.
    ASSERT_TRUE(waitFor([&] { return lista->model()->rowCount() == 3; }));
    const QAbstractItemModel* m = lista->model();
    const auto dato = [&](int fila, int rol) {
        return m->index(fila, 0).data(rol);
    };
    // A title joins the kind of movement with a detail: the variant here, the note in the entry
    // below.
    EXPECT_EQ(dato(0, Qt::DisplayRole).toString(), u"Venta · Dorado"_qs);
    // The quantity with its sign goes where a row has its avatar, and a negative one is flagged
    // with the error role. An entry gets an explicit plus.
    EXPECT_EQ(dato(0, RowDelegate::AvatarRole).toString(), u"-2"_qs);
    EXPECT_TRUE(dato(0, RowDelegate::AvatarErrorRole).toBool());
    EXPECT_EQ(dato(1, Qt::DisplayRole).toString(), u"Entrada · Proveedor"_qs);
    EXPECT_EQ(dato(1, RowDelegate::AvatarRole).toString(), u"+5"_qs);
    EXPECT_FALSE(dato(1, RowDelegate::AvatarErrorRole).toBool());
    // The stock before and after comes first, then the date, who did it and the cost, with a
    // decimal comma and two decimals: 2.5 reads as $2,50.
    EXPECT_EQ(dato(1, RowDelegate::SubtitleRole).toString(),
              u"4 → 9 · 3 mar 2025, 14:05 · Ana · costo $2,50"_qs);
    // "regalo" isn't a kind the list has a label for, so the raw word is shown and the row isn't
    // lost.
    EXPECT_EQ(dato(2, Qt::DisplayRole).toString(), u"regalo"_qs);
    EXPECT_EQ(dato(2, Qt::UserRole).toString(), u"movimiento-m3"_qs);
    en_pantalla::capturar(ventana.get(), "historial-de-stock.png");
    ventana->resize(600, 900);
    en_pantalla::capturar(ventana.get(), "historial-de-stock-600.png");
    hoja->reject();
    waitFor([&] { return ventana->findChildren<AppSheet*>().isEmpty(); });

    for (const auto& [respuesta, mensaje] :
         {std::pair{Respuesta{.status = 500, .body = R"({"message":"Se cayó el inventario."})"},
                    u"Se cayó el inventario."_qs},
          std::pair{Respuesta{.body = R"({"data":[]})"}, u"Todavía no hay movimientos."_qs}}) {
        // The history is asked for again each time it is opened, so a new answer on the same route
        // is enough to change what the same panel shows.
        e.server.on("GET", kMovimientosDeP1, respuesta);
        hoja = pulsar(p, "stock-historial");
        // One label serves both outcomes: the server's message when the request fails and a fixed
        // sentence when there are no movements.
        auto* aviso = requerido<QLabel>(hoja, "historial-aviso");
        EXPECT_TRUE(waitFor([&] { return aviso->isVisible(); }));
        EXPECT_EQ(aviso->text(), mensaje);
        hoja->reject();
        waitFor([&] { return ventana->findChildren<AppSheet*>().isEmpty(); });
    }
}

}  // namespace
