// The shop's records read leniently: each wrong or missing value takes its default.
#include "domain/entities/producto.h"
#include "domain/entities/ajustes_tienda.h"
#include "domain/entities/pedido_tienda.h"

#include <gtest/gtest.h>

namespace {

Json leerTienda(const char* texto) {
    return Json::parse(texto);
}

// Conversion runs one way: a number becomes text where text is expected, but text is not read as a
// number or a flag. The empty object at the end pins the defaults for missing keys.
TEST(Producto, EachFieldTakesItsDefaultForAValueOfAnotherType) {
    const Producto p = Producto::fromJson(leerTienda(R"({
        "id": 42, "precio": "12.5", "stock": 3.9, "activo": null, "agotado": "true",
        "fotos": [{"id": "f1", "url": "/f1.jpg"}, 7, "x"],
        "botones": [{"label": "Precios"}, {}, 3],
        "precioPromo": "9", "stockMinimo": 2.5, "enCatalogo": 0, "frases": ["a", 2, null]
    })"));
    // The numeric id takes its text form, so 42 and "42" give the same product id.
    EXPECT_EQ(p.id, "42");
    EXPECT_EQ(p.precio, 0);
    // Decimals are cut rather than rounded: 3.9 gives 3, and stockMinimo 2.5 gives 2.
    EXPECT_EQ(p.stock, 3);
    // Null counts as missing, and the default here is true. The text "true" in agotado is no JSON
    // bool, so that one stays at its default of false.
    EXPECT_TRUE(p.activo);
    EXPECT_FALSE(p.agotado);
    // Entries that are no objects are dropped, leaving one photo out of three. The size must hold
    // before the next line indexes the list.
    ASSERT_EQ(p.fotos.size(), 1u);
    EXPECT_EQ(p.fotos[0], (FotoProducto{"f1", "/f1.jpg"}));
    // An empty object is still an object, so it stays as a button with an empty label, while the
    // number 3 is dropped.
    EXPECT_EQ(p.botones, (QStringList{"Precios", ""}));
    // An optional price of the wrong type becomes empty, not 0, which would read as a real price.
    EXPECT_FALSE(p.precioPromo);
    EXPECT_EQ(p.stockMinimo, 2);
    EXPECT_TRUE(p.enCatalogo);
    // Text lists treat their entries differently from object lists: 2 becomes "2", and null
    // becomes an empty text that keeps its place.
    EXPECT_EQ(p.frases, (QStringList{"a", "2", ""}));

    const Producto vacio = Producto::fromJson(Json::object());
    EXPECT_TRUE(vacio.activo && vacio.enCatalogo);
    EXPECT_FALSE(vacio.descripcion || vacio.categoriaId || vacio.promoHasta);
    EXPECT_TRUE(vacio.fotos.empty() && vacio.ejes.empty() && vacio.variantes.empty());
}

// Text that is no date, a number and null all leave the promotion without an end. A bare day
// becomes local midnight at its start, and an instant ending in Z stays in UTC.
TEST(Producto, OnlyATextDayOrInstantEndsAPromotion) {
    struct Caso {
        const char* promoHasta;
        std::optional<QDateTime> leido;
    };
    const std::vector<Caso> casos = {
        {R"("mañana")", std::nullopt},
        {"7", std::nullopt},
        {"null", std::nullopt},
        {R"("2025-03-05")", QDateTime(QDate(2025, 3, 5), QTime(0, 0))},
        {R"("2025-03-05T10:30:00Z")", QDateTime(QDate(2025, 3, 5), QTime(10, 30), Qt::UTC)},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.promoHasta);
        Json json = Json::object();
        // The value is parsed alone and set under its key, so the trace can show just the part
        // that varies.
        json["promoHasta"] = Json::parse(caso.promoHasta);
        const Producto p = Producto::fromJson(json);
        EXPECT_EQ(p.promoHasta, caso.leido);
        if (p.promoHasta && caso.leido) {
            // QDateTime equality compares instants and ignores how they are expressed, so 10:30
            // UTC would equal the same moment in local time. The time spec needs its own check.
            EXPECT_EQ(p.promoHasta->timeSpec(), caso.leido->timeSpec());
        }
    }
}

// Without stock control the agotado mark decides. With it the mark is ignored: a product with axes
// looks at its active variants, and one without axes at its own stock.
TEST(Producto, SoldOutNowFollowsStockControlAxesAndActiveVariants) {
    struct Caso {
        const char* nombre;
        const char* json;
        bool agotado;
    };
    // In the third row the product's own 5 and the inactive variant's 4 do not count. The other
    // variant omits activo, so it is active, and its stock of 0 makes the product sold out.
    const std::vector<Caso> casos = {
        {"not controlling stock, marked", R"({"agotado": true, "stock": 9})", true},
        {"not controlling stock, unmarked", R"({"stock": 0})", false},
        {"one axis, stock only on inactive variants",
         R"({"controlaStock": true, "stock": 5, "ejes": [{"nombre": "Color"}],
             "variantes": [{"stock": 4, "activo": false}, {"stock": 0}]})",
         true},
        {"one axis, an active variant holding stock",
         R"({"controlaStock": true, "ejes": [{"nombre": "Color"}],
             "variantes": [{"stock": 1}]})",
         false},
        {"no axes, stock 0", R"({"controlaStock": true, "stock": 0, "agotado": false})", true},
        {"no axes, stock 1", R"({"controlaStock": true, "stock": 1, "agotado": true})", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(Producto::fromJson(leerTienda(caso.json)).agotadoAhora(), caso.agotado);
    }
}

TEST(Producto, VariantsAxesAndMovementsReadTheirOwnFields) {
    const Producto p = Producto::fromJson(leerTienda(R"({
        "ejes": [{"nombre": "Talla", "valores": ["S", 2]}, "x"],
        "variantes": [{"id": 5, "valores": ["Rojo"], "precio": "3", "costo": 1.5,
                       "activo": false, "fotos": [{"id": "local-1", "url": ""}]}]
    })"));
    ASSERT_EQ(p.ejes.size(), 1u);
    // Comparing the dumped text also pins the key order and shows that the number 2 is written
    // back as "2".
    EXPECT_EQ(p.ejes[0].toJson().dump(), R"({"nombre":"Talla","valores":["S","2"]})");
    ASSERT_EQ(p.variantes.size(), 1u);
    const VarianteProducto& v = p.variantes[0];
    EXPECT_EQ(v.id, "5");
    EXPECT_EQ(v.nombre(), "Rojo");
    // The variant's price is optional, so the text "3" leaves it empty, while the numeric cost is
    // kept.
    EXPECT_FALSE(v.precio);
    EXPECT_EQ(v.costo, 1.5);
    EXPECT_FALSE(v.activo);
    ASSERT_EQ(v.fotos.size(), 1u);
    // A photo with a local id and an empty url counts as queued.
    EXPECT_TRUE(v.fotos[0].enCola());

    const CategoriaProducto c = CategoriaProducto::fromJson(leerTienda(R"({"id": 3,
        "nombre": "Aretes", "productos": "4"})"));
    EXPECT_EQ(c.id, "3");
    EXPECT_EQ(c.productos, 0);

    const MovimientoStock m = MovimientoStock::fromJson(leerTienda(R"({"tipo": "salida",
        "cantidad": 2.7, "stockAntes": "5", "fecha": "2025-03-05T14:07:00Z",
        "costoUnitario": 1, "nota": null})"));
    EXPECT_EQ(m.cantidad, 2);
    EXPECT_EQ(m.stockAntes, 0);
    // Converting to UTC compares the instant, whatever zone the movement keeps it in.
    EXPECT_EQ(m.fecha.toUTC(), QDateTime(QDate(2025, 3, 5), QTime(14, 7), Qt::UTC));
    // A whole number is accepted where a decimal is expected.
    EXPECT_EQ(m.costoUnitario, 1.0);
    // Null and missing keys end alike: nota is null, the other two are absent, and all three are
    // empty.
    EXPECT_FALSE(m.nota || m.variante || m.quien);
}

// A pack without a count stands for one, so veces is 1 and not 0.
TEST(PedidoTienda, AnOrderWithoutStateOrDeliveryIsNewForPickUp) {
    const PedidoTienda p = PedidoTienda::fromJson(leerTienda(R"({
        "observacion": "Sin lazo", "motivo": 5, "combos": [{"nombre": "Dúo"}]
    })"));
    EXPECT_EQ(p.estado, "nuevo");
    EXPECT_EQ(p.entrega, "retiro");
    EXPECT_EQ(p.observacion, "Sin lazo");
    EXPECT_EQ(p.motivo, "5");
    ASSERT_EQ(p.combos.size(), 1u);
    EXPECT_EQ(p.combos[0].veces, 1);
}

// A wrong value costs only its own field: its neighbours in the same point or palette are kept.
TEST(AjustesTienda, WordColoursAndMapPointFallBackToTheirDefaults) {
    const AjustesTienda a = AjustesTienda::fromJson(leerTienda(R"({
        "sociosPalabra": "Socia", "colores": "rojo", "punto": {"latitud": "0.2", "longitud": 1},
        "retiro": null, "diseno": null, "nombreEmpresa": 7,
        "temas": [{"nombre": "Mar", "colores": {"fondo": "#000000", "acento": 3}}, 1],
        "cambioDeNombreDesde": 5
    })"));
    // The word is matched exactly: "Socia" with a capital falls back to "socio", while "socia"
    // further down is accepted.
    EXPECT_EQ(a.sociosPalabra, "socio");
    // A palette of the wrong type gives the default colours, but a missing one leaves the optional
    // empty, as the empty object below shows.
    EXPECT_EQ(a.colores, ColoresTienda{});
    // The coordinates are read separately, so one can be empty while the other has a value.
    EXPECT_FALSE(a.latitud);
    EXPECT_EQ(a.longitud, 1.0);
    EXPECT_TRUE(a.retiro);
    EXPECT_EQ(a.diseno, "clasico");
    EXPECT_EQ(a.nombreEmpresa, "7");
    ASSERT_EQ(a.temas.size(), 1u);
    EXPECT_EQ(a.temas[0].colores.fondo, "#000000");
    // Only the accent falls back, because 3 is no text; the background sent with it survives.
    EXPECT_EQ(a.temas[0].colores.acento, "#D97706");
    EXPECT_FALSE(a.cambioDeNombreDesde);

    EXPECT_EQ(AjustesTienda::fromJson(leerTienda(R"({"sociosPalabra": "socia"})")).sociosPalabra,
              "socia");
    EXPECT_FALSE(AjustesTienda::fromJson(Json::object()).colores);
    // A point given as a list is not read by position.
    EXPECT_FALSE(AjustesTienda::fromJson(leerTienda(R"({"punto": [1, 2]})")).latitud);
    EXPECT_EQ(ColoresTienda{}.toJson().dump(),
              R"({"fondo":"#FFFFFF","principal":"#1F2937","secundario":"#E5E7EB",)"
              R"("acento":"#D97706","bordes":"#E5E7EB","disponible":"#16A34A"})");

    const SubdominioRevisado s = SubdominioRevisado::fromJson(
        leerTienda(R"({"nombre": "mi-tienda", "disponible": 1, "sugerencias": ["a"]})"));
    // The number 1 is not taken for true, so the name is not reported as available.
    EXPECT_FALSE(s.disponible);
    EXPECT_EQ(s.sugerencias, QStringList{"a"});
}

}  // namespace
