// The register's holder over the loopback server and the real store: what a tile counts, adding
// within the stock, entry by code, the filters, a reload, and the checkout's offline checks.
#include "presentation/providers/caja_provider.h"

#include "core/errors/api_exception.h"
#include "data/datasources/tienda_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

namespace {

// Exercises the shop register from one loaded catalogue: what may be sold, how prices and stock
// read on a tile, and how products are found by code or search. Products go from there into the
// ticket, and the ticket becomes a sale. The key rule is that stock reserved on this device adds
// to the general stock when online, but is the only stock that counts offline. The fixture loads
// the catalogue before each test, and a later load replaces it while the ticket stays.
constexpr const char* kRutaDeCajaProvider = "/api/admin/tienda/caja";
constexpr const char* kVentasDeCajaProvider = "/api/admin/tienda/caja/ventas";

// Aretes: variants Dorado (3, 1 reserved here) and Plateado (0). Collar: stock 3, 2 reserved
// here. Bolsa: no stock control. Tobillera: variants that add up to 0. Anillo: one variant.
constexpr const char* kCajaDeProvider = R"({"data":{
  "tienda":{"nombre":"Tienda Demo"},
  "socias":[{"nombre":"Ana","numero":"593990000001","telefono":"0990000001"}],
  "categorias":[{"id":"c1","nombre":"Aretes"},{"id":"c2","nombre":"Otros"}],
  "productos":[
    {"id":"are","nombre":"Aretes","categoriaId":"c1","codigo":"AR","precio":9,
     "controlaStock":true,"variantes":[
       {"id":"d","nombre":"Dorado","codigo":"ABC123","precio":8,"stock":3},
       {"id":"p","nombre":"Plateado","precio":10,"stock":0}]},
    {"id":"col","nombre":"Collar","categoriaId":"c2","codigo":"ZZ-COL","precio":12.5,
     "precioAntes":15,"controlaStock":true,"stock":3},
    {"id":"bol","nombre":"Bolsa","categoriaId":"c2","precio":1,"precioAntes":2},
    {"id":"tob","nombre":"Tobillera","categoriaId":"c2","precio":5,"controlaStock":true,
     "variantes":[{"id":"s","nombre":"S","precio":5,"stock":0}]},
    {"id":"ani","nombre":"Anillo","precio":6,"controlaStock":true,
     "variantes":[{"id":"u","nombre":"Único","codigo":"abc","precio":6,"stock":4}]}],
  "apartados":[{"productoId":"col","cantidad":2},{"productoId":"are","varianteId":"d","cantidad":1}],
  "hoy":{"ventas":[]}}})";

// The catalogue is loaded in SetUp, and the assertion there stops the test before its body if
// nothing came, since the helper below reads the catalogue without checking.
class CajaProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kRutaDeCajaProvider, Respuesta{.body = kCajaDeProvider});
        esperar(caja.cargar());
        ASSERT_TRUE(caja.caja());
    }

    // Returns a reference into the catalogue loaded at the moment, so ask again after a reload
    // instead of keeping it. An unknown id throws, and a mistyped one fails the test with its
    // name.
    const ProductoCaja& p(const char* id) {
        for (const ProductoCaja& x : caja.caja()->productos) {
            if (x.id == QLatin1String(id)) {
                return x;
            }
        }
        throw std::runtime_error(id);
    }

    CajaProvider caja{e.api};
};

// Collar has 3 in stock plus 2 reserved here, so 5 are left. Aretes adds its variants, 3 and 0, to
// the 1 reserved and gives 4. Bolsa has no stock control and gets a single space, not an empty
// text.
TEST_F(CajaProviderTest, LaTarjetaCuentaLoQueHayYLoApartadoAqui) {
    EXPECT_EQ(caja.lineaDeStock(p("col")), "Quedan 5 · 2 aquí");
    EXPECT_EQ(caja.lineaDeStock(p("bol")), " ");
    EXPECT_EQ(caja.lineaDeStock(p("tob")), "Agotado");
    EXPECT_TRUE(caja.agotado(p("tob")));
    EXPECT_EQ(caja.lineaDeStock(p("are")), "Quedan 4 · 1 aquí");
    // With the last argument true only the units reserved on this device count: 2, and not 5.
    EXPECT_EQ(caja.hay(p("col"), nullptr, true), 2);

    // The new answer carries no reservations, so the same stock of 3 reads as 3 and the second
    // half of the text disappears.
    e.server.on("GET", kRutaDeCajaProvider,
                Respuesta{.body = R"({"data":{"productos":[{"id":"col","nombre":"Collar",
                                     "controlaStock":true,"stock":3}]}})"});
    esperar(caja.cargar());
    EXPECT_EQ(caja.lineaDeStock(p("col")), "Quedan 3");
}

TEST_F(CajaProviderTest, ElPrecioDiceDesdeSoloConDosVariantesYTachaSoloSinVariantes) {
    // The "desde" price is the lowest of the variants, 8, and not the 9 of the product itself.
    // With a single variant there is no range, so Anillo shows its plain price. Whole amounts drop
    // the decimals; others use a comma.
    EXPECT_EQ(CajaProvider::lineaDePrecio(p("are")), "desde $8");
    EXPECT_EQ(CajaProvider::lineaDePrecio(p("ani")), "$6");
    EXPECT_EQ(CajaProvider::lineaDePrecio(p("col")), "$12,50");
    EXPECT_EQ(CajaProvider::precioTachado(p("col")), "$15");
    EXPECT_EQ(CajaProvider::precioTachado(p("are")), std::nullopt);
    EXPECT_EQ(caja.opcionDeVariante(p("are"), p("are").variantes[1]), "Plateado   $10   agotada");
}

// agregar returns the text of a refusal, or nothing when the unit went in. A refusal leaves the
// ticket as it was: the sold-out variant creates no line and the sixth Collar does not raise the
// quantity.
TEST_F(CajaProviderTest, AgregarSeDetieneEnLoQueHay) {
    const VarianteCaja& plateado = p("are").variantes[1];
    EXPECT_EQ(caja.agregar(p("are"), &plateado), "No hay Aretes (Plateado).");
    EXPECT_TRUE(caja.ticket().lineas.empty());

    // Collar: 3 in stock, 2 reserved here: 5 may be sold.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(caja.agregar(p("col"), nullptr), std::nullopt);
    }
    EXPECT_EQ(caja.agregar(p("col"), nullptr), "No hay más: quedan 5.");
    ASSERT_EQ(caja.ticket().lineas.size(), 1u);
    EXPECT_EQ(caja.ticket().lineas[0].cantidad, 5);

    // Without stock control there is no limit. Repeated units join the same line, so Bolsa is the
    // second line with 40 and not forty lines.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(caja.agregar(p("bol"), nullptr), std::nullopt);
    }
    EXPECT_EQ(caja.ticket().lineas[1].cantidad, 40);
}

// A scanned code has to match whole, after trimming and ignoring case. A variant's code gives
// product and variant; a product's own code gives the product with a null variant, and the caller
// still has to ask which one.
TEST_F(CajaProviderTest, ElCodigoExactoEligeVarianteAntesQueProductoSinImportarMayusculas) {
    const auto variante = caja.porCodigo(u"  abc123 "_qs);
    ASSERT_TRUE(variante);
    EXPECT_EQ(variante->producto->id, "are");
    EXPECT_EQ(variante->variante->id, "d");

    const auto producto = caja.porCodigo(u"ar"_qs);
    ASSERT_TRUE(producto);
    EXPECT_EQ(producto->variante, nullptr);

    // "abc" is the ring's variant code: a part of "ABC123" never matches.
    EXPECT_EQ(caja.porCodigo(u"abc"_qs)->producto->id, "ani");
    // The start of a longer code finds nothing, and neither does blank input; a partial match
    // could put the wrong article in the ticket.
    EXPECT_FALSE(caja.porCodigo(u"ABC12"_qs));
    EXPECT_FALSE(caja.porCodigo(u"  "_qs));
}

// The search is looser than the lookup by code: a part is enough, so "ABC" finds both ABC123 and
// abc. The results keep the order of the catalogue.
TEST_F(CajaProviderTest, LaBusquedaMiraNombreYCodigosYLaCategoriaSeQuitaAlElegirlaDosVeces) {
    auto ids = [this] {
        QStringList r;
        for (const ProductoCaja* x : caja.filtrados()) {
            r << x->id;
        }
        return r.join(u',');
    };
    caja.ponerBusqueda(u" ABC "_qs);
    EXPECT_EQ(ids(), "are,ani");
    caja.ponerBusqueda(u"zz"_qs);
    EXPECT_EQ(ids(), "col");
    caja.ponerBusqueda(u"dorado"_qs);
    EXPECT_EQ(ids(), "");  // variant names are not searched
    // Clears the search so that only the category decides what follows.
    caja.ponerBusqueda(QString());

    caja.elegirCategoria(u"c2"_qs);
    EXPECT_EQ(ids(), "col,bol,tob");
    // Choosing the active category again removes it. Anillo has no category, so it appears only
    // once the filter is gone.
    caja.elegirCategoria(u"c2"_qs);
    EXPECT_EQ(caja.categoria(), std::nullopt);
    EXPECT_EQ(ids(), "are,col,bol,tob,ani");
}

// A reload that still lists the chosen member keeps her. One that no longer does removes her and
// her prices from the lines already in the ticket, so they do not stay at a price nobody is
// entitled to.
TEST_F(CajaProviderTest, UnaRecargaSinLaSociaElegidaLeQuitaSusPrecios) {
    caja.ticket().ponerSocia(caja.caja()->socias->front());
    caja.agregar(p("col"), nullptr);
    ASSERT_TRUE(caja.ticket().lineas[0].conPrecioSocia);
    esperar(caja.cargar());
    EXPECT_TRUE(caja.ticket().socia);

    e.server.on("GET", kRutaDeCajaProvider, Respuesta{.body = R"({"data":{"productos":[]}})"});
    esperar(caja.cargar());
    EXPECT_FALSE(caja.ticket().socia);
    // The line is still there although the new catalogue has no products: a reload changes its
    // price, not the ticket's contents.
    EXPECT_FALSE(caja.ticket().lineas[0].conPrecioSocia);
}

// Three Collar and two Dorado are fine online, where 5 and 4 may be sold, but exceed the 2 and 1
// reserved here. Bolsa is not named because its stock is not controlled. The coupon is reported
// first, even though the stock falls short too.
TEST_F(CajaProviderTest, SinConexionSeRevisaCuponAparatoYApartadoEnEseOrden) {
    caja.agregar(p("col"), nullptr);
    caja.agregar(p("col"), nullptr);
    caja.agregar(p("col"), nullptr);
    caja.agregar(p("bol"), nullptr);
    caja.agregar(p("are"), &p("are").variantes[0]);
    caja.agregar(p("are"), &p("are").variantes[0]);
    caja.ticket().cupon = u"MAMA20"_qs;
    EXPECT_EQ(caja.revisarSinConexion(),
              "Sin conexión no se pueden usar cupones. Quítalo o usa un descuento a mano.");
    caja.ticket().cupon.reset();
    EXPECT_EQ(caja.revisarSinConexion(),
              "Sin conexión solo se vende lo apartado en este aparato. No alcanza: Collar "
              "(apartadas: 2), Aretes (Dorado) (apartadas: 1).");
}

TEST_F(CajaProviderTest, UnaVentaQueEsperaDetrasDeOtroCambioPasaPorLasMismasRevisiones) {
    caja.agregar(p("bol"), nullptr);
    // An earlier sale waits in the queue while the server is out of reach.
    e.server.bajar();
    esperar(caja.vender(caja.ventaDelTicket()));
    ASSERT_EQ(cola().size(), 1u);
    e.server.subir();
    // The server is back but refuses sales with a 500, so the earlier sale stays in the queue and
    // the next one would have to wait behind it. Such a sale must pass the offline checks even
    // though there is a connection.
    e.server.on("POST", kVentasDeCajaProvider, Respuesta{.status = 500, .body = "{}"});

    caja.ticket().cupon = u"MAMA20"_qs;
    try {
        esperar(caja.vender(caja.ventaDelTicket()));
        // Reached only if the sale was accepted. The count after the block confirms that the
        // refused sale was not queued before the exception.
        ADD_FAILURE() << "se encoló";
    } catch (const ApiException& ex) {
        EXPECT_EQ(ex.message(),
                  "Sin conexión no se pueden usar cupones. Quítalo o usa un descuento a mano.");
    }
    EXPECT_EQ(cola().size(), 1u);
}

// Each call builds a new sale with its own id, even from an unchanged ticket. Only products with
// stock control enter the key set: Collar as "col:-", where the dash stands for no variant, and
// Bolsa not at all.
TEST_F(CajaProviderTest, CadaVentaDelTicketLlevaUnIdNuevoYSoloUnCobroALaVez) {
    caja.agregar(p("col"), nullptr);
    caja.agregar(p("bol"), nullptr);
    const VentaNueva a = caja.ventaDelTicket();
    const VentaNueva b = caja.ventaDelTicket();
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.clavesConStock, QSet<QString>{u"col:-"_qs});
    // The base price is the one before the reduction, 15, and not the 12.50 on the tile.
    EXPECT_EQ(a.lineas[0].precioBase, 15);

    // Works as a lock: the second start is refused until terminarCobro frees it, so a double press
    // cannot open two checkouts. Whoever gets true has to call terminarCobro, also after a
    // failure.
    EXPECT_TRUE(caja.empezarCobro());
    EXPECT_FALSE(caja.empezarCobro());
    caja.terminarCobro();
    EXPECT_TRUE(caja.empezarCobro());
}

}  // namespace
