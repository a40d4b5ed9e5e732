// The shop's products, photos and categories through the products data source, online and
// queued offline, against the loopback server and the real offline store.
#include "data/datasources/productos_remote_datasource.h"

#include "core/network/encoding.h"
#include "core/utils/fechas.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks what a change to products, photos or categories leaves behind: the record returned, the
// list stored on the device and the operation waiting in the queue. The usual path is to store a
// list with guardar, take the server down, call the data source, and then read the results with
// guardado and cola. The list has to be stored before the call, because an offline change patches
// what is already there. Online tests register answers first and inspect the request that arrived.
// The two paths below serve both as storage keys and as the expected refresh targets.
const QString kListaDeProductos = QString::fromLatin1(ProductosRemoteDataSource::kProductos);
const QString kListaDeCategorias = QString::fromLatin1(ProductosRemoteDataSource::kCategorias);

class ProductosCatalogoTest : public ConUsuario {
protected:
    // Starts from the fixture's clock and goes to local time before taking the date, since near
    // midnight the UTC date can be another day. 0 gives today and -1 yesterday.
    QString diaDesdeHoy(int dias) const {
        return claveDeDia(e.reloj.ahora().toLocalTime().date().addDays(dias));
    }

    ProductosRemoteDataSource fuente{e.api};
};

TEST_F(ProductosCatalogoTest, ANewProductSavedOfflineShowsAtTheEndPendingWithItsId) {
    guardar(kListaDeProductos, R"({"data":[{"id":"p1","nombre":"Collar"}]})");
    e.server.bajar();
    // Passing no id makes this a creation. With the server down the record is built locally, so
    // activo, agotado and fotos get defaults that the input never mentioned.
    const Producto nuevo =
        esperar(fuente.guardar(j(R"({"nombre":"Aretes","precio":12.5})"), std::nullopt));
    EXPECT_EQ(nuevo.nombre, "Aretes");
    EXPECT_TRUE(nuevo.activo);
    EXPECT_FALSE(nuevo.agotado);
    EXPECT_TRUE(nuevo.fotos.empty());
    EXPECT_FALSE(nuevo.id.isEmpty());

    const Json lista = guardado(kListaDeProductos)["data"];
    ASSERT_EQ(lista.size(), 2u);
    // One id has to appear in three places: the returned record, the stored entry and the _id of
    // the queued body. If they differed, the entry shown now could not be matched with the product
    // that is created later.
    EXPECT_EQ(lista[1]["id"], utf8(nuevo.id));
    EXPECT_EQ(lista[1]["pendiente"], true);
    EXPECT_EQ(lista[1]["activo"], true);
    EXPECT_EQ(lista[1]["fotos"], Json::array());

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, "Nuevo producto: «Aretes»");
    EXPECT_EQ(enCola[0].metodo, "POST");
    EXPECT_EQ(enCola[0].ruta, kListaDeProductos);
    // Comparing the dumped text also fixes the order of the fields: the caller's come first, as
    // given, and _id is added at the end.
    EXPECT_EQ(cuerpoEncolado(enCola[0]).dump(),
              R"({"nombre":"Aretes","precio":12.5,"_id":")" + utf8(nuevo.id) + R"("})");
    EXPECT_EQ(enCola[0].refrescar, QStringList{kListaDeProductos});
}

TEST_F(ProductosCatalogoTest, APromotionRunsUpToItsLastDayAndARenameKeepsIt) {
    e.server.bajar();
    struct Caso {
        const char* nombre;
        Json datos;
        bool vigente;
    };
    // The last day counts as part of the promotion, so a date of today is still running and
    // yesterday's is not. The third row has a date three days ahead but a null price, which shows
    // that the date alone is not enough.
    const std::vector<Caso> casos = {
        {"ends today", {{"precioPromo", 9.5}, {"promoHasta", utf8(diaDesdeHoy(0))}}, true},
        {"ended yesterday", {{"precioPromo", 9.5}, {"promoHasta", utf8(diaDesdeHoy(-1))}}, false},
        {"no promotional price",
         {{"precioPromo", nullptr}, {"promoHasta", utf8(diaDesdeHoy(3))}},
         false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(esperar(fuente.guardar(caso.datos, std::nullopt)).promoVigente, caso.vigente);
    }

    // Only the name is sent; the stored promotion still runs.
    Json stored = {{"data", Json::array({{{"id", "p1"},
                                          {"nombre", "Collar"},
                                          {"precioPromo", 9.5},
                                          {"promoHasta", utf8(diaDesdeHoy(2))},
                                          {"promoVigente", true},
                                          {"updatedAt", "2026-01-01T00:00:00Z"}}})}};
    esperar(e.api.guardarComo(kListaDeProductos, std::nullopt, stored));
    // Passing an id makes this a change to p1. promoVigente has to be worked out from the stored
    // record merged with the new name; from the sent fields alone there would be no price or date,
    // and the promotion would seem to be over.
    const Producto renombrado = esperar(fuente.guardar(j(R"({"nombre":"Collar largo"})"), t("p1")));
    EXPECT_TRUE(renombrado.promoVigente);
    EXPECT_EQ(renombrado.precioPromo, 9.5);
    const Json lista = guardado(kListaDeProductos)["data"];
    EXPECT_EQ(lista[0]["nombre"], "Collar largo");
    EXPECT_EQ(lista[0]["promoVigente"], true);
    // The three saves of the loop are in the queue ahead of this one, so the change is taken from
    // the back.
    const OperacionGuardada cambio = cola().back();
    EXPECT_EQ(cambio.descripcion, "Cambio en el producto «Collar largo»");
    // The body is the caller's fields, with the stored record's stamp.
    EXPECT_EQ(cuerpoEncolado(cambio).dump(),
              R"({"nombre":"Collar largo","_base":"2026-01-01T00:00:00Z"})");
}

TEST_F(ProductosCatalogoTest, APhotoUploadedOfflineCannotBeRemovedBeforeItGoesUp) {
    guardar(kListaDeProductos,
            R"({"data":[{"id":"p1","nombre":"Collar","fotos":[{"id":"f1","url":"/f1.jpg"}]}]})");
    e.server.bajar();
    // The product already has f1, so the queued photo comes second, both in the returned record
    // and in the stored list.
    const Producto conFoto =
        esperar(fuente.subirFoto(u"p1"_qs, QByteArray("\xff\xd8\xff", 3), u"image/jpeg"_qs));
    ASSERT_EQ(conFoto.fotos.size(), 2u);
    const FotoProducto enCola = conFoto.fotos[1];
    // Until the upload happens the photo has only a local id and no address. The "local-" prefix
    // is what tells it apart from one the server knows.
    EXPECT_TRUE(enCola.id.startsWith(u"local-"));
    EXPECT_EQ(enCola.url, "");
    EXPECT_EQ(guardado(kListaDeProductos)["data"][0]["fotos"].size(), 2u);
    ASSERT_EQ(cola().size(), 1u);
    EXPECT_EQ(cola()[0].descripcion, "Foto de «Collar»");
    EXPECT_EQ(cola()[0].ruta, "/api/admin/productos/p1/fotos");

    // The server has no id for this photo yet, so there is nothing to ask it to delete. The
    // refusal is made on the device: it has the server type but no status code, and the queue
    // keeps its single upload.
    const ApiException fallo = falloDe(fuente.borrarFoto(u"p1"_qs, enCola.id));
    EXPECT_EQ(fallo.message(),
              "Esta foto todavía no se subió: podrás quitarla cuando vuelva la conexión.");
    EXPECT_EQ(fallo.type(), ApiErrorType::server);
    EXPECT_FALSE(fallo.statusCode());
    EXPECT_EQ(cola().size(), 1u);

    // A photo that went up is removed from the stored product at once.
    const Producto sinFoto = esperar(fuente.borrarFoto(u"p1"_qs, u"f1"_qs));
    ASSERT_EQ(sinFoto.fotos.size(), 1u);
    EXPECT_EQ(sinFoto.fotos[0].id, enCola.id);
    EXPECT_EQ(cola().back().descripcion, "Quitar una foto de «Collar»");
}

TEST_F(ProductosCatalogoTest, ANewCategoryGoesAfterTheGreatestPositionAndARemovalClearsIt) {
    e.server.bajar();
    EXPECT_EQ(guardado(kListaDeCategorias), Json());
    // Without a stored list the creation is still queued, with its own _id. Only the local patch
    // is left out.
    esperar(fuente.crearCategoria(u"Aretes"_qs));
    EXPECT_EQ(guardado(kListaDeCategorias), Json());  // nothing stored to patch
    EXPECT_EQ(cuerpoEncolado(cola()[0])["nombre"], "Aretes");
    EXPECT_TRUE(cuerpoEncolado(cola()[0]).contains("_id"));
    vaciarCola();

    // The positions that count are 1, 4 and 2; the text "9" is ignored. The greatest is 4, so the
    // new category gets 5 and not 10.
    guardar(kListaDeCategorias, R"({"data":[{"id":"c1","nombre":"Anillos","position":1},
        {"id":"c4","position":4},{"id":"c2","position":2},{"id":"cx","position":"9"}]})");
    const CategoriaProducto otra = esperar(fuente.crearCategoria(u"Pulseras"_qs));
    const Json categorias = guardado(kListaDeCategorias)["data"];
    ASSERT_EQ(categorias.size(), 5u);
    EXPECT_EQ(categorias[4]["position"], 5);
    EXPECT_EQ(categorias[4]["id"], utf8(otra.id));
    EXPECT_EQ(cola().back().descripcion, "Nueva categoría: «Pulseras»");

    guardar(kListaDeProductos, R"({"data":[{"id":"p1","categoriaId":"c1"},
        {"id":7,"categoriaId":"c1"},{"id":"p2","categoriaId":"c2"}]})");
    // Removing a category touches two stored lists. It leaves the categories, going from five to
    // four, and products that pointed to it get a null categoriaId, while p2, which points to c2,
    // keeps its own.
    esperar(fuente.borrarCategoria(u"c1"_qs));
    const Json productos = guardado(kListaDeProductos)["data"];
    EXPECT_TRUE(productos[0]["categoriaId"].is_null());
    EXPECT_EQ(productos[1]["categoriaId"], "c1");  // a number id is not patched
    EXPECT_EQ(productos[2]["categoriaId"], "c2");
    EXPECT_EQ(guardado(kListaDeCategorias)["data"].size(), 4u);
    // Only the id is passed in, so the name in this text has to be read from the stored list
    // before c1 is taken out of it.
    EXPECT_EQ(cola().back().descripcion, "Borrar la categoría «Anillos»");
    // Both lists were changed locally, so both are fetched again after the upload.
    EXPECT_EQ(cola().back().refrescar, (QStringList{kListaDeCategorias, kListaDeProductos}));
}

TEST_F(ProductosCatalogoTest, IdsGoAsOneEncodedSegmentAndTheirPatchesStillMatch) {
    // A raw slash would split the id into two path segments, and a raw question mark would start
    // the query. Encoded as %2F and %3F, each id stays one segment.
    e.server.on("PUT", "/api/admin/productos/a%2Fb", Respuesta{.body = R"({"data":{"id":"a/b"}})"});
    e.server.on("DELETE", "/api/admin/productos/categorias/c%3F1", Respuesta{.body = "{}"});
    esperar(fuente.guardar(j(R"({"nombre":"X"})"), t("a/b")));
    esperar(fuente.borrarCategoria(u"c?1"_qs));
    ASSERT_TRUE(ultima("PUT", "/api/admin/productos/a%2Fb"));
    ASSERT_TRUE(ultima("DELETE", "/api/admin/productos/categorias/c%3F1"));
    EXPECT_EQ(ultima("PUT", "/api/admin/productos/a%2Fb")->body, R"({"nombre":"X"})");

    guardar(kListaDeProductos, R"({"data":[{"id":"a/b","nombre":"Collar"}]})");
    e.server.bajar();
    // Encoding belongs to the path only. The patch looks for the plain "a/b" in the stored list;
    // searching for "a%2Fb" would find nothing and the name would stay "Collar".
    esperar(fuente.guardar(j(R"({"nombre":"Y"})"), t("a/b")));
    EXPECT_EQ(guardado(kListaDeProductos)["data"][0]["nombre"], "Y");
    EXPECT_EQ(cola().back().ruta, "/api/admin/productos/a%2Fb");
    // An empty id would leave the path without its last segment, so the removal is refused with
    // its own message.
    EXPECT_EQ(falloDe(fuente.borrar(u""_qs)).message(), kFaltaElIdentificador);
}

TEST_F(ProductosCatalogoTest, ListsReadOnlyTheObjectsOfAnArray) {
    e.server.on("GET", "/api/admin/productos",
                Respuesta{.body = R"({"data":[{"id":"p1"},3,{"id":"p2"}]})"});
    e.server.on("GET", "/api/admin/productos/categorias", Respuesta{.body = R"({"data":{}})"});
    // The 3 between the two objects is skipped, which leaves two products. For the categories,
    // data is an object and not an array, so the list is empty.
    EXPECT_EQ(esperar(fuente.listar()).size(), 2u);
    EXPECT_TRUE(esperar(fuente.categorias()).empty());
}

TEST_F(ProductosCatalogoTest, AMenuButtonKeepsItsProductsOffline) {
    guardar(u"/api/admin/menu"_qs, R"({"data":{"options":[{"id":"b1","label":"Precios"}]}})");
    e.server.bajar();
    // The same ids go under different names: the stored button gets them as productos, a field it
    // did not have before, and the queued body carries them as ids.
    esperar(fuente.vincular(u"b1"_qs, {u"p1"_qs, u"p2"_qs}));
    EXPECT_EQ(guardado(u"/api/admin/menu"_qs)["data"]["options"][0]["productos"],
              j(R"(["p1","p2"])"));
    EXPECT_EQ(cola().back().ruta, "/api/admin/productos/botones/b1");
    EXPECT_EQ(cuerpoEncolado(cola().back()).dump(), R"({"ids":["p1","p2"]})");
}

}  // namespace
