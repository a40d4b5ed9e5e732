// Stock movements and variants through the products data source: the checks that refuse a
// queued change, and the variant block that its patch rebuilds.
#include "data/datasources/productos_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Covers the stock rules that the device applies by itself while the server is down. Each test
// stores one product, calls the data source and compares the returned product with the stored one
// and with the queue. A refused change leaves the queue empty, while an accepted one returns the
// product already recalculated. Variants marked inactive stay in the stored data but count neither
// for the product's stock nor for its axis values. Since the stored product is the input to every
// check, it is written again whenever a test needs a known starting point.
const QString kProductosDelStock = QString::fromLatin1(ProductosRemoteDataSource::kProductos);

using Movimiento = ProductosRemoteDataSource::Movimiento;

class ProductosVariantesTest : public ConUsuario {
protected:
    // One stored product, p1, with these fields.
    void guardarProducto(const char* campos) {
        Json producto = j(campos);
        producto["id"] = "p1";
        producto["nombre"] = "Collar";
        // Writes the whole list under the products path, so calling it again in the middle of a
        // test discards earlier patches. It works with the server down as well.
        esperar(e.api.guardarComo(kProductosDelStock, std::nullopt,
                                  Json{{"data", Json::array({producto})}}));
    }
    Json productoGuardado() { return guardado(kProductosDelStock)["data"][0]; }

    ProductosRemoteDataSource fuente{e.api};
};

TEST_F(ProductosVariantesTest, AMovementShowsTheNewStockOrIsRefusedBeforeItIsQueued) {
    guardarProducto(R"({"controlaStock":true,"stock":4})");
    e.server.bajar();
    // An adjustment states the counted total and replaces the stock: 4 becomes 10, not 14.
    const Producto ajustado =
        esperar(fuente.mover(u"p1"_qs, Movimiento{.tipo = "ajuste", .contado = 10}));
    EXPECT_EQ(ajustado.stock, 10);
    EXPECT_EQ(productoGuardado()["stock"], 10);
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, "Ajuste de stock: «Collar»");
    // The product's own movement history is fetched again along with the list, since the upload
    // adds an entry to it.
    EXPECT_EQ(cola()[0].refrescar,
              (QStringList{kProductosDelStock, u"/api/admin/productos/p1/movimientos"_qs}));

    vaciarCola();
    guardarProducto(R"({"controlaStock":true,"stock":3})");
    // Taking 5 from 3 would leave the stock negative, so the movement is refused before it reaches
    // the queue.
    const ApiException fallo = falloDe(
        fuente.mover(u"p1"_qs, Movimiento{.tipo = "salida", .cantidad = 5, .nota = "  rota "}));
    EXPECT_EQ(fallo.message(), "No hay tantas en stock para sacar.");
    EXPECT_EQ(fallo.type(), ApiErrorType::server);
    EXPECT_TRUE(cola().empty());

    // Without controlaStock even an entry is refused, although a stock figure is stored.
    guardarProducto(R"({"stock":3})");
    EXPECT_EQ(
        falloDe(fuente.mover(u"p1"_qs, Movimiento{.tipo = "entrada", .cantidad = 1})).message(),
        "Este producto no lleva stock: enciéndelo en su ficha.");

    // Online the server judges it: the body goes unchanged.
    e.server.subir();
    e.server.on("POST", "/api/admin/productos/p1/movimientos",
                Respuesta{.body = R"({"data":{"id":"p1","stock":3}})"});
    guardarProducto(R"({"controlaStock":true,"stock":3})");
    // The same 5 out of 3 that was refused offline is now sent, because the local check applies
    // only to changes that would be queued. The note still loses the blanks around it.
    esperar(fuente.mover(u"p1"_qs, Movimiento{.tipo = "salida", .cantidad = 5, .nota = " rota "}));
    EXPECT_EQ(ultima("POST", "/api/admin/productos/p1/movimientos")->body,
              R"({"tipo":"salida","cantidad":5,"nota":"rota"})");
}

TEST_F(ProductosVariantesTest, AVariantMovementCountsOnlyTheActiveVariantsInTheProduct) {
    guardarProducto(R"({"controlaStock":true,"stock":8,"variantes":[
        {"id":"v1","valores":["Rojo"],"stock":2},{"id":"v2","valores":["Azul"],"stock":6},
        {"id":"v3","valores":["Verde"],"stock":3,"activo":false}]})");
    e.server.bajar();
    // The product's stock is the sum of its active variants. It starts as 2 + 6 = 8, v3's 3 being
    // left out, and after taking 2 from v1 it is 0 + 6 = 6.
    const Producto movido = esperar(fuente.mover(
        u"p1"_qs, Movimiento{.tipo = "salida", .varianteId = u"v1"_qs, .cantidad = 2}));
    EXPECT_EQ(movido.stock, 6);
    // A movement returns the inactive variant too, unlike creating or changing a variant, which
    // return only the active ones.
    ASSERT_EQ(movido.variantes.size(), 3u);
    EXPECT_EQ(movido.variantes[0].stock, 0);
    EXPECT_EQ(productoGuardado()["stock"], 6);

    // A variant the stored product lacks: queued, nothing patched.
    esperar(fuente.mover(u"p1"_qs,
                         Movimiento{.tipo = "salida", .varianteId = u"v9"_qs, .cantidad = 50}));
    EXPECT_EQ(cola().size(), 2u);
    EXPECT_EQ(cola()[1].parches.size(), 0u);
}

TEST_F(ProductosVariantesTest, ANewVariantIsCheckedAgainstTheActiveOnesAndTheProductsStock) {
    guardarProducto(R"({"controlaStock":true,"stock":7,"variantes":[
        {"id":"v0","valores":["Verde"],"stock":0,"activo":false}]})");
    e.server.bajar();

    // The only variant is inactive, so the 7 units belong to the product itself. Once a variant is
    // active the total comes from the variants, and those 7 would vanish without an answer. The
    // call therefore fails with 409 and puts the amount under stockDelProducto, the field the
    // caller must fill in when trying again.
    const ApiException pregunta =
        falloDe(fuente.crearVariante(u"p1"_qs, j(R"({"nombre":"Rojo","stockInicial":2})")));
    EXPECT_EQ(pregunta.statusCode(), 409);
    EXPECT_EQ(pregunta.message(),
              "Este producto tiene 7 en stock. ¿Las pasamos a «Rojo» o las "
              "sacamos?");
    EXPECT_EQ(pregunta.errors().value(u"stockDelProducto"), "7");
    EXPECT_TRUE(cola().empty());

    struct Caso {
        const char* stockDelProducto;
        qint64 stock;
    };
    // "mover" adds the product's units to the initial ones, 7 + 2 = 9. "sacar" drops them and
    // leaves the initial 2.
    for (const Caso& caso : {Caso{"mover", 9}, Caso{"sacar", 2}}) {
        SCOPED_TRACE(caso.stockDelProducto);
        // The previous round left an active "Rojo" in the stored product, which would be refused
        // as a repeated name, so both the queue and the product are reset.
        vaciarCola();
        guardarProducto(R"({"controlaStock":true,"stock":7,"variantes":[
            {"id":"v0","valores":["Verde"],"stock":0,"activo":false}]})");
        Json datos = j(R"({"nombre":"Rojo","stockInicial":2})");
        datos["stockDelProducto"] = caso.stockDelProducto;
        const Producto creado = esperar(fuente.crearVariante(u"p1"_qs, datos));
        ASSERT_EQ(creado.variantes.size(), 1u);
        EXPECT_EQ(creado.variantes[0].stock, caso.stock);
        EXPECT_EQ(creado.stock, caso.stock);
        ASSERT_EQ(creado.ejes.size(), 1u);
        EXPECT_EQ(creado.ejes[0].nombre, "Opción");  // no stored axis
        // "Verde" is missing because the axis is built from active variants only.
        EXPECT_EQ(creado.ejes[0].valores, QStringList{"Rojo"});
        // The variant's local id also goes in the queued body, so the stored variant and the one
        // to be created share it.
        EXPECT_EQ(cuerpoEncolado(cola().back())["_id"], utf8(creado.variantes[0].id));
    }

    // The stored product now holds an active "Rojo" from the last write.
    const ApiException repetida =
        falloDe(fuente.crearVariante(u"p1"_qs, j(R"({"nombre":"rojo"})")));
    EXPECT_EQ(repetida.statusCode(), 422);
    EXPECT_EQ(repetida.message(), "Revisa los campos enviados.");
    EXPECT_EQ(repetida.errors().value(u"nombre"), "Ya hay una variante con ese nombre.");
    // A removed "Verde" does not count.
    esperar(fuente.crearVariante(u"p1"_qs, j(R"({"nombre":"verde"})")));

    vaciarCola();
    guardarProducto(R"({"stock":0})");
    // An initial stock makes no sense on a product that does not track it, so even 1 unit is
    // refused, with the error under stockInicial.
    EXPECT_EQ(falloDe(fuente.crearVariante(u"p1"_qs, j(R"({"nombre":"A","stockInicial":1})")))
                  .errors()
                  .value(u"stockInicial"),
              "Este producto no lleva el stock: enciéndelo primero.");
}

TEST_F(ProductosVariantesTest, ChangingOrRemovingAVariantRebuildsTheAxisFromTheActiveOnes) {
    guardarProducto(R"({"controlaStock":true,"stock":3,"ejes":[{"nombre":"Color"}],"variantes":[
        {"id":"v1","valores":["Rojo"],"stock":0},{"id":"v2","valores":["Azul"],"stock":3},
        {"id":"v3","valores":["Gris"],"stock":1,"activo":false}]})");
    e.server.bajar();

    // A variant can leave only with stock 0. v2 still has 3, so it is refused with 409; v1 has 0
    // and can be removed further on.
    const ApiException fallo = falloDe(fuente.quitarVariante(u"p1"_qs, u"v2"_qs));
    EXPECT_EQ(fallo.message(),
              "«Azul» tiene 3 en stock: déjala en 0 (con una salida o un "
              "ajuste) antes de quitarla.");
    EXPECT_EQ(fallo.statusCode(), 409);
    EXPECT_TRUE(cola().empty());

    // The axis values are collected again in the order of the variants: "Negro" takes the place of
    // "Rojo", "Azul" follows, and the inactive "Gris" is left out. The axis keeps its stored name.
    const Producto cambiado =
        esperar(fuente.cambiarVariante(u"p1"_qs, u"v1"_qs, j(R"({"nombre":"Negro"})")));
    ASSERT_EQ(cambiado.ejes.size(), 1u);
    EXPECT_EQ(cambiado.ejes[0].nombre, "Color");
    EXPECT_EQ(cambiado.ejes[0].valores, (QStringList{"Negro", "Azul"}));
    EXPECT_EQ(cambiado.variantes.size(), 2u);

    const Producto quitado = esperar(fuente.quitarVariante(u"p1"_qs, u"v1"_qs));
    EXPECT_EQ(quitado.ejes[0].valores, QStringList{"Azul"});
    // v1 had no stock, so the total remains the 3 of v2.
    EXPECT_EQ(quitado.stock, 3);
    EXPECT_EQ(productoGuardado()["ejes"][0]["valores"], j(R"(["Azul"])"));

    const Producto nombrado = esperar(fuente.nombrarOpcion(u"p1"_qs, u"Tono"_qs));
    EXPECT_EQ(nombrado.ejes[0].nombre, "Tono");
    EXPECT_EQ(cola().back().descripcion, "Nombre de la opción de «Collar»");
    EXPECT_EQ(cola().back().ruta, "/api/admin/productos/p1/opcion");

    // v1 has already been removed, so v2 is now the first variant in the result.
    const Producto conFoto =
        esperar(fuente.subirFotoVariante(u"p1"_qs, u"v2"_qs, QByteArray("png"), u"image/png"_qs));
    ASSERT_EQ(conFoto.variantes[0].fotos.size(), 1u);
    EXPECT_TRUE(conFoto.variantes[0].fotos[0].enCola());
    EXPECT_EQ(cola().back().ruta, "/api/admin/productos/p1/variantes/v2/fotos");
}

TEST_F(ProductosVariantesTest, SavingAxesAndVariantsTogetherNeedsTheServer) {
    e.server.on("PUT", "/api/admin/productos/p%201/variantes",
                Respuesta{.body = R"({"data":{"id":"p 1","stock":2}})"});
    // The id has a space, which travels as %20. Axes and variants share a single body, with the
    // axes first.
    const Producto guardadas = esperar(fuente.guardarVariantes(
        u"p 1"_qs, {EjeVariante{"Talla", {"S"}}}, j(R"([{"valores":["S"],"stock":2}])")));
    EXPECT_EQ(guardadas.stock, 2);
    EXPECT_EQ(ultima("PUT", "/api/admin/productos/p%201/variantes")->body,
              R"({"ejes":[{"nombre":"Talla","valores":["S"]}],)"
              R"("variantes":[{"valores":["S"],"stock":2}]})");

    e.server.bajar();
    // This save replaces the whole block and is not queued: offline it fails with a network error
    // and leaves nothing waiting, even with empty lists.
    const ApiException fallo = falloDe(fuente.guardarVariantes(u"p1"_qs, {}, Json::array()));
    EXPECT_EQ(fallo.type(), ApiErrorType::network);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
