// The shop's saved catalogues through their data source, online and queued offline, against the
// loopback server and the real offline store.
#include "data/datasources/catalogos_remote_datasource.h"

#include "core/errors/error_de_formato.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This constant serves both as the key of the stored list and as the server's route, so the two
// cannot drift apart in these tests.
const QString kListaDeCatalogos = QString::fromLatin1(CatalogosRemoteDataSource::kCatalogos);
const char* const kCatalogoIlegible = "El servidor mandó un catálogo que no se puede leer.";

class CatalogosGuardadosTest : public ConUsuario {
protected:
    CatalogosRemoteDataSource fuente{e.api};
};

TEST(CuerpoDelCatalogoTest, KeepsTheTwentyKeysInOrderAndDropsTheServersOwn) {
    // The keys come shuffled and mixed with others. The result must follow the function's own
    // order, so nombre leads although verCodigo came first, and the server's id, principal,
    // enlace, updatedAt, paraElBot and images are left out with the unknown otra. A null titulo
    // stays, since null is a value to send and not an absence.
    const Json datos = j(R"({"verCodigo":true,"id":"c1","principal":true,"enlace":"promo",
        "updatedAt":"2025-01-01T00:00:00Z","paraElBot":{"tipo":"pdf"},"logo":"/l.png",
        "portada":"/p.png","condicionMayorista":"x","titulo":null,"nombre":"Navidad",
        "otra":1,"modelo":"navidad","verPrecio":false})");
    EXPECT_EQ(cuerpoDelCatalogo(datos).dump(),
              R"({"nombre":"Navidad","modelo":"navidad","titulo":null,"verPrecio":false,)"
              R"("verCodigo":true,"condicionMayorista":"x"})");
    // Input that is not an object gives an empty body and does not throw.
    EXPECT_EQ(cuerpoDelCatalogo(Json::array()), Json::object());
}

TEST(CatalogoGuardadoTest, ReadsDefaultsForMissingOrOddValuesAndKeepsUnknownKeys) {
    // With no updatedAt the catalogue counts as still queued; the next one carries the stamp and
    // does not. Unknown keys such as extra must survive in mapa().
    const CatalogoGuardado vacio(j(R"({"id":7,"extra":{"a":1}})"));
    EXPECT_EQ(vacio.id(), "7");
    EXPECT_EQ(vacio.nombre(), "");
    EXPECT_EQ(vacio.modelo(), Modelo::cuadricula);
    EXPECT_TRUE(vacio.mostrarPrecios());
    EXPECT_FALSE(vacio.principal());
    EXPECT_TRUE(vacio.enCola());
    EXPECT_FALSE(vacio.paraElBot());
    EXPECT_FALSE(vacio.cambiado());
    EXPECT_EQ(vacio.mapa()["extra"], j(R"({"a":1})"));

    // Each value here has the wrong type or is unknown, and must give the default: the text "no"
    // does not hide prices, the text "true" does not make it principal, and a 3 is no material for
    // the assistant.
    const CatalogoGuardado raro(j(R"({"modelo":"x","mostrarPrecios":"no","principal":"true",
        "paraElBot":3,"updatedAt":"2025-12-05T14:30:00Z","enlace":"promo"})"));
    EXPECT_EQ(raro.modelo(), Modelo::cuadricula);
    EXPECT_TRUE(raro.mostrarPrecios());
    EXPECT_FALSE(raro.principal());
    EXPECT_FALSE(raro.paraElBot());
    EXPECT_FALSE(raro.enCola());
    ASSERT_TRUE(raro.cambiado());
    // Both sides are in UTC, so the check holds whatever the time zone of the machine.
    EXPECT_EQ(raro.cambiado()->toUTC(), QDateTime(QDate(2025, 12, 5), QTime(14, 30), Qt::UTC));
    EXPECT_EQ(raro.enlace(), t("promo"));

    // The 3 among the sections does not stop the catalogue from being built or its other fields
    // from being read. The error appears only when secciones() is called.
    const CatalogoGuardado conSecciones(j(R"({"modelo":"sanValentin","mostrarPrecios":false,
        "secciones":[{"categoriaId":"c1"},3]})"));
    EXPECT_EQ(conSecciones.modelo(), Modelo::sanValentin);
    EXPECT_FALSE(conSecciones.mostrarPrecios());
    EXPECT_THROW(conSecciones.secciones(), ErrorDeFormato);

    // Without como the choices take their defaults: new items and combos on, in the "deACuatro"
    // layout. A missing estado counts as up to date, and cuantas is cut from 3.9 to 3.
    const ParaElBot sinComo(j(R"({"cuantas":3.9,"tipo":"imagenes"})"));
    EXPECT_TRUE(sinComo.como().alta);
    EXPECT_TRUE(sinComo.como().combos);
    EXPECT_EQ(sinComo.como().que, "deACuatro");
    EXPECT_EQ(sinComo.cuantas(), 3);
    EXPECT_FALSE(sinComo.esPdf());
    EXPECT_TRUE(sinComo.alDia());
    EXPECT_FALSE(sinComo.subido());

    // In como, alta is a real false and is taken, while combos is the number 0, which is no
    // boolean, so it keeps its default of true. The 2 among the files reads as the text "2".
    const CatalogoGuardado conPdf(j(R"({"paraElBot":{"tipo":"pdf","archivos":["/a.pdf",2],
        "estado":"vencido","como":{"alta":false,"combos":0,"que":"unProducto"}}})"));
    const ParaElBot material = *conPdf.paraElBot();
    EXPECT_TRUE(material.esPdf());
    EXPECT_EQ(material.archivos(), (QStringList{u"/a.pdf"_qs, u"2"_qs}));
    EXPECT_FALSE(material.alDia());
    EXPECT_FALSE(material.como().alta);
    EXPECT_TRUE(material.como().combos);
    EXPECT_EQ(material.como().que, "unProducto");
}

TEST_F(CatalogosGuardadosTest, ACatalogueCreatedOfflineIsListedFirstAndKeepsItsIdAfterUpload) {
    // The stored list must exist before the server goes down, because the offline read below joins
    // the new catalogue to it.
    guardar(kListaDeCatalogos,
            R"({"data":[{"id":"c1","nombre":"Principal","updatedAt":"2025-01-01T00:00:00Z"}]})");
    e.server.bajar();
    // The id "no" passed by the caller is not one of the content keys, so it is dropped and the
    // catalogue gets an id made on the device.
    const CatalogoGuardado nuevo =
        esperar(fuente.crear(j(R"({"nombre":"Navidad","modelo":"navidad","id":"no"})")));
    EXPECT_FALSE(nuevo.principal());
    EXPECT_TRUE(nuevo.enCola());
    EXPECT_EQ(nuevo.modelo(), Modelo::navidad);
    EXPECT_NE(nuevo.id(), "no");

    const std::vector<CatalogoGuardado> listados = esperar(fuente.lista());
    ASSERT_EQ(listados.size(), 2u);
    EXPECT_EQ(listados[0].id(), nuevo.id());
    EXPECT_TRUE(listados[0].enCola());

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, "Nuevo catálogo: «Navidad»");
    EXPECT_EQ(enCola[0].metodo, "POST");
    // The queued body carries the device's id as _id after the content keys. That is how the
    // server can create the catalogue under the id the app is already showing.
    EXPECT_EQ(cuerpoEncolado(enCola[0]).dump(),
              R"({"nombre":"Navidad","modelo":"navidad","_id":")" + utf8(nuevo.id()) + R"("})");

    // The server takes the client's id; the refresh brings its stamp.
    e.server.subir();
    // The server's copy has the same id plus updatedAt, and that stamp is what makes enCola()
    // false in the last check.
    Json delServidor = {
        {"id", utf8(nuevo.id())}, {"nombre", "Navidad"}, {"updatedAt", "2025-12-05T14:30:00Z"}};
    e.server.on("POST", kListaDeCatalogos.toStdString(),
                Respuesta{.body = Json{{"data", delServidor}}.dump()});
    // The list's GET needs an answer too, because uploading the queue also refreshes the stored
    // list.
    e.server.on("GET", kListaDeCatalogos.toStdString(),
                Respuesta{.body = Json{{"data", Json::array({delServidor})}}.dump()});
    esperar(e.api.subirLaCola());
    EXPECT_TRUE(cola().empty());
    // The server goes down again so that the list must come from the store. One entry is expected:
    // the refreshed list no longer holds c1, and the new catalogue must not appear twice.
    e.server.bajar();
    const std::vector<CatalogoGuardado> despues = esperar(fuente.lista());
    ASSERT_EQ(despues.size(), 1u);
    EXPECT_EQ(despues[0].id(), nuevo.id());
    EXPECT_FALSE(despues[0].enCola());
}

TEST_F(CatalogosGuardadosTest, SavingOfflineKeepsTheServersFieldsAndSendsTheStamp) {
    guardar(kListaDeCatalogos, R"({"data":[{"id":"c/1","nombre":"Navidad","principal":true,
        "updatedAt":"2025-01-01T00:00:00Z","paraElBot":{"tipo":"pdf"},"otra":"x"}]})");
    e.server.bajar();
    const CatalogoGuardado catalogo = esperar(fuente.lista()).at(0);
    // The change also tries to set principal and updatedAt, which belong to the server. Both are
    // ignored: the catalogue stays principal, and it keeps its stamp, so it does not read as
    // queued for creation.
    const CatalogoGuardado guardado_ = esperar(fuente.guardar(
        catalogo, j(R"({"titulo":null,"modelo":"revista","principal":false,"updatedAt":null})")));
    EXPECT_TRUE(guardado_.principal());
    EXPECT_FALSE(guardado_.enCola());
    EXPECT_TRUE(guardado_.paraElBot());
    EXPECT_EQ(guardado_.modelo(), Modelo::revista);
    EXPECT_EQ(guardado_.mapa()["otra"], "x");
    EXPECT_TRUE(guardado_.mapa()["titulo"].is_null());

    const OperacionGuardada cambio = cola().at(0);
    EXPECT_EQ(cambio.descripcion, "Cambio en el catálogo «Navidad»");
    EXPECT_EQ(cambio.metodo, "PUT");
    EXPECT_EQ(cambio.ruta, "/api/admin/tienda/catalogos/c%2F1");
    // The body holds the changed content keys in their fixed order and the stamp of the copy that
    // was edited, as _base. Keys that did not change, such as nombre, are not sent.
    EXPECT_EQ(cuerpoEncolado(cambio).dump(),
              R"({"modelo":"revista","titulo":null,"_base":"2025-01-01T00:00:00Z"})");
    // The stored list has to carry the change as well, or the next offline read would show the old
    // modelo.
    const Json lista_ = guardado(kListaDeCatalogos)["data"];
    EXPECT_EQ(lista_[0]["modelo"], "revista");
    EXPECT_EQ(lista_[0]["principal"], true);
}

TEST_F(CatalogosGuardadosTest, AssistantImagesGoJoinedWithTheirQueryInOrder) {
    const std::string ruta = "/api/admin/tienda/catalogos/c1/bot/imagenes";
    e.server.on("POST", ruta, Respuesta{.body = R"({"data":{"id":"c1","paraElBot":{}}})"});
    // The first image has an explicit length of 8, its leading byte and the seven characters of
    // "PNG-uno". With the 3 bytes of "dos" the joined body is 11 bytes, with no separator between
    // them.
    const std::vector<QByteArray> imagenes = {QByteArray("\x89PNG-uno", 8), QByteArray("dos")};
    const CatalogoGuardado subido = esperar(
        fuente.subirImagenesParaElBot(u"c1"_qs, imagenes, true, false, u"h1"_qs, u"unProducto"_qs));
    EXPECT_TRUE(subido.paraElBot());
    const Peticion peticion =
        *ultimaPeticion(e.server, [&](const Peticion& p) { return p.path == ruta; });
    // The booleans travel as "si" and "no", and the query order differs from the arguments: alta
    // and combos are neighbours in the call, but que goes between them here.
    EXPECT_EQ(peticion.query, "huella=h1&alta=si&que=unProducto&combos=no");
    EXPECT_EQ(peticion.body, std::string("\x89PNG-unodos", 11));
    EXPECT_EQ(peticion.header("Content-Length"), "11");
    EXPECT_EQ(peticion.header("Content-Type"), "application/octet-stream");

    // A fingerprint with "&" or "#" stays one value.
    esperar(fuente.subirImagenesParaElBot(u"c1"_qs, imagenes, false, true, u"a&b#c"_qs,
                                          u"deACuatro"_qs));
    const Peticion otra =
        *ultimaPeticion(e.server, [&](const Peticion& p) { return p.path == ruta; });
    EXPECT_EQ(otra.query, "huella=a%26b%23c&alta=no&que=deACuatro&combos=si");

    const std::string pdf = "/api/admin/tienda/catalogos/c1/bot/pdf";
    e.server.on("POST", pdf, Respuesta{.body = R"({"data":{"id":"c1"}})"});
    esperar(fuente.subirPdfParaElBot(u"c1"_qs, QByteArray("%PDF-1.4"), u"h 2"_qs));
    const Peticion delPdf =
        *ultimaPeticion(e.server, [&](const Peticion& p) { return p.path == pdf; });
    // The fingerprint "h 2" is form-encoded, so its space becomes "+".
    EXPECT_EQ(delPdf.query, "huella=h+2");
    EXPECT_EQ(delPdf.header("Content-Type"), "application/pdf");
    EXPECT_EQ(delPdf.body, "%PDF-1.4");
}

TEST_F(CatalogosGuardadosTest, DirectWritesUseTheirVerbsAndFailOffline) {
    e.server.on("POST", "/api/admin/tienda/catalogos/c1/principal",
                Respuesta{.body = R"({"data":{"id":"c1","principal":true}})"});
    EXPECT_TRUE(esperar(fuente.marcarPrincipal(u"c1"_qs, true)).principal());
    const Peticion principal =
        *ultimaPeticion(e.server, [](const Peticion& p) { return p.path.ends_with("/principal"); });
    // The body is parsed before comparing, so its spacing does not matter, unlike the checks on
    // dump() elsewhere.
    EXPECT_EQ(j(principal.body.c_str()), j(R"({"principal":true})"));

    e.server.on("DELETE", "/api/admin/tienda/catalogos/c1/logo",
                Respuesta{.body = R"({"data":{"id":"c1","logo":null}})"});
    // Removing an image answers with the whole catalogue, and the result is read from it.
    EXPECT_EQ(esperar(fuente.quitarImagen(u"c1"_qs, u"logo"_qs)).id(), "c1");
    // Deleting has to accept an answer without data, since there is no catalogue left to return.
    e.server.on("DELETE", "/api/admin/tienda/catalogos/c1", Respuesta{.body = "{}"});
    esperar(fuente.borrar(u"c1"_qs));

    e.server.bajar();
    // Unlike crear() and guardar(), duplicating is not kept for later: it fails at once and the
    // queue stays empty.
    EXPECT_EQ(falloDe(fuente.duplicar(u"c1"_qs)).message(), kSinConexion);
    EXPECT_TRUE(cola().empty());
}

TEST_F(CatalogosGuardadosTest, AnAnswerThatCannotBeReadFailsWithItsOwnSentence) {
    e.server.on("POST", "/api/admin/tienda/catalogos/c1/duplicar",
                Respuesta{.body = R"({"data":[1]})"});
    e.server.on("GET", "/api/admin/tienda/catalogos/datos",
                Respuesta{.body = R"({"data":{"tienda":3}})"});
    // Neither answer sets an error status; it is the content that cannot be read. The caller must
    // still get an ApiException with the fixed sentence and the type unknown, here for a list
    // under data and for a tienda that is a number.
    for (const ApiException& fallo :
         {falloDe(fuente.duplicar(u"c1"_qs)), falloDe(fuente.datos())}) {
        EXPECT_EQ(fallo.message(), kCatalogoIlegible);
        EXPECT_EQ(fallo.type(), ApiErrorType::unknown);
    }
    e.server.on("GET", "/api/admin/tienda/catalogos/datos", Respuesta{.body = R"({"data":1})"});
    EXPECT_EQ(falloDe(fuente.datos()).message(), kCatalogoIlegible);
    // A list that is not a list reads empty.
    e.server.on("GET", kListaDeCatalogos.toStdString(), Respuesta{.body = R"({"data":{}})"});
    EXPECT_TRUE(esperar(fuente.lista()).empty());
}

}  // namespace
