// The button menu's records and data source, against the loopback server and the real store.
#include "data/datasources/menu_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each field is read by its own rule for a value of another type: some convert, some fall back to
// a default. The samples below mix the types on purpose, so loosening one rule breaks a line here.
TEST(MenuModelTest, ValuesAreReadByTheirTypes) {
    const BotMenu sinMeta = BotMenu::fromJson(Json::parse(R"({"data":{"menuEnabled":null,
        "options":[{"id":1,"isActive":null,"parentId":7,"frases":[1,2],"position":2.7},
                   "x",{"isActive":false,"frases":"hola"}]}})"));
    // There is no "meta" object in the answer, so both limits take their defaults.
    EXPECT_EQ(sinMeta.maxOptions, 10);
    EXPECT_EQ(sinMeta.maxLabelLength, 30);
    // A null counts as not given, and what is not given means enabled. Only an explicit false
    // turns the menu off, as conMeta shows further down.
    EXPECT_TRUE(sinMeta.menuEnabled);
    // The list has three elements but "x" is no object, so it is skipped and two options remain.
    // This is an ASSERT because the lines below index both of them.
    ASSERT_EQ(sinMeta.options.size(), 2u);
    const MenuOption& primera = sinMeta.options[0];
    EXPECT_EQ(primera.id, "1");
    EXPECT_TRUE(primera.isActive);
    EXPECT_EQ(primera.parentId, QStringLiteral("7"));
    // Numbers inside the list become text, while a "frases" that is itself a text gives an empty
    // list and not a list of one, as the second option shows.
    EXPECT_EQ(primera.frases, (QStringList{"1", "2"}));
    // The fraction is cut, not rounded: 2.7 gives 2.
    EXPECT_EQ(primera.position, 2);
    EXPECT_FALSE(sinMeta.options[1].isActive);
    EXPECT_TRUE(sinMeta.options[1].frases.isEmpty());

    const BotMenu conMeta = BotMenu::fromJson(Json::parse(
        R"({"data":{"menuEnabled":false},"meta":{"maxOptions":12.0,"maxLabelLength":"40"}})"));
    // A whole number written as 12.0 is accepted as 12. The text "40" is not converted, so the
    // label limit stays at 30.
    EXPECT_EQ(conMeta.maxOptions, 12);
    EXPECT_EQ(conMeta.maxLabelLength, 30);
    EXPECT_FALSE(conMeta.menuEnabled);

    const Attachment lugar =
        Attachment::fromJson(Json::parse(R"({"latitud":"-0.18","longitud":-78.5,"size":"12"})"));
    EXPECT_EQ(lugar.kind, "file");
    // Coordinates are accepted as text or as numbers, but a size given as text is left unset: "12"
    // does not become 12.
    EXPECT_EQ(lugar.latitud, -0.18);
    EXPECT_EQ(lugar.longitud, -78.5);
    EXPECT_FALSE(lugar.size);
    // The mime type alone is enough to make it an image, with no "kind" in the answer.
    EXPECT_TRUE(Attachment::fromJson(Json::parse(R"({"mime":"image/png"})")).esImagen());
}

// The data source works on the same e.api that the helpers seed and read, so a test can prepare
// the stored menu, call a method and look at what it left in the store and in the queue.
class MenuDataSourceTest : public ConUsuario {
protected:
    // The stored menu, as a read of it would leave it.
    void menuGuardado(const Json& opciones) {
        // The "updatedAt" matters beyond being realistic: a settings change made offline sends it
        // back as "_base", which a test below compares.
        esperar(e.api.guardarComo(QString::fromLatin1(MenuRemoteDataSource::kMenu), std::nullopt,
                                  Json{{"data",
                                        {{"welcomeMessage", "Hola"},
                                         {"updatedAt", "2026-12-01T10:00:00.000Z"},
                                         {"options", opciones}}}}));
    }

    Json guardado(const QString& clave) {
        // A key with nothing stored gives a null Json.
        return esperar(e.api.leerGuardado(clave)).value_or(Json());
    }

    Json cuerpoDe(const OperacionGuardada& operacion) {
        // An operation queued without a body is parsed as "null", so it gives a null Json instead
        // of a parse error.
        return Json::parse(operacion.cuerpo.value_or(QStringLiteral("null")).toStdString());
    }

    MenuRemoteDataSource fuente{e.api};
};

TEST_F(MenuDataSourceTest, ANewOptionTakesTheNextPositionAmongItsSiblings) {
    // With the server down from the start, each creation goes to the queue and its position has to
    // come from the stored menu.
    e.server.bajar();
    // In an empty stored menu a main option is the first.
    menuGuardado(Json::array());
    const std::optional<MenuOption> primera = esperar(
        fuente.createOption({}, QStringLiteral("Uno"), std::nullopt, QStringLiteral("Respuesta")));
    ASSERT_TRUE(primera);
    EXPECT_EQ(primera->position, 0);

    // The stored menu is read with the pending creations on it.
    menuGuardado(Json::parse(R"([{"id":"m1","position":9},{"id":"m2","position":12},
        {"id":"s1","parentId":"m1","position":0},{"id":"s2","parentId":"m1","position":1},
        {"id":"s3","parentId":"m1","position":4},{"id":"s4","parentId":"m1","position":"8"},
        {"id":"n1","parentId":"m3","position":-5},{"id":"n2","parentId":"m3","position":-3},
        {"id":"d1","parentId":"m4","position":6.5},{"id":"d2","parentId":"m4","position":2}])"));
    // The new position is the highest among siblings plus one. Under m1 the numbers are 0, 1 and
    // 4, and the text "8" is ignored, so it is 5. Under m3 the highest is -3, which gives -2, so
    // the search must not start from 0. The stored menu keeps a fraction, 6.5 + 1 = 7.5, while the
    // returned option cuts it to 7, hence the two expected values.
    const struct {
        const char* caso;
        std::optional<QString> padre;
        qint64 posicion;
        Json enElMenu;
    } casos[] = {{"bajo m1", QStringLiteral("m1"), 5, 5},
                 {"la primera bajo m2", QStringLiteral("m2"), 0, 0},
                 {"principal", std::nullopt, 13, 13},
                 {"tras hermanas negativas", QStringLiteral("m3"), -2, -2},
                 {"tras una posición partida", QStringLiteral("m4"), 7, 7.5}};
    // Each case uses a different parent, so an option created in one round does not move the
    // expected position of the next.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const std::optional<MenuOption> creada =
            esperar(fuente.createOption({QStringLiteral("horario")}, QStringLiteral("  Horario "),
                                        c.padre, QStringLiteral("9 a 18")));
        ASSERT_TRUE(creada);
        EXPECT_EQ(creada->label, "Horario");
        EXPECT_EQ(creada->position, c.posicion);
        EXPECT_EQ(creada->parentId, c.padre);
        // The newest operation is at the end of the queue, so back() is the creation made in this
        // round.
        const std::vector<OperacionGuardada> enCola = cola();
        const Json cuerpo = cuerpoDe(enCola.back());
        // The option has its id before a server has answered, and the queued body carries the same
        // one, so the option shown and the pending creation can be matched.
        EXPECT_EQ(cuerpo["_id"], creada->id.toStdString());
        EXPECT_EQ(enCola.back().descripcion, "Nueva opción del menú: «Horario»");
        // For a main option the key is left out altogether, not sent as null.
        EXPECT_EQ(cuerpo.contains("parentId"), c.padre.has_value());
        EXPECT_EQ(guardado(QString::fromLatin1(MenuRemoteDataSource::kMenu))["data"]["options"]
                      .back()["position"],
                  c.enElMenu);
    }
    // They show in the stored menu, each once, at the end and pending.
    const Json opciones =
        guardado(QString::fromLatin1(MenuRemoteDataSource::kMenu))["data"]["options"];
    // Ten stored options, "Uno" from the start of the test and the five of the loop make 16. "Uno"
    // is counted although the stored menu was replaced after it was created, because its creation
    // is still in the queue.
    EXPECT_EQ(opciones.size(), 16u);
    EXPECT_EQ(opciones.back()["pendiente"], true);
}

TEST_F(MenuDataSourceTest, WritesWithoutAServerPatchTheStoredMenuAndMaterial) {
    // s1 hangs from m1 and is there to disappear with it when m1 is deleted.
    menuGuardado(Json::parse(R"([{"id":"m1","label":"Horario","attachmentCount":0},
        {"id":"s1","parentId":"m1"},{"id":"m2","label":"Precios","attachmentCount":1}])"));
    // The attachments of an option are stored under their own key, apart from the menu, so a link
    // or a deletion has two places to patch: this list and the option's "attachmentCount".
    const QString material = MenuRemoteDataSource::material(QStringLiteral("m2"));
    esperar(e.api.guardarComo(material, std::nullopt,
                              Json::parse(R"({"data":[{"id":"a1","kind":"file"}]})")));
    e.server.bajar();

    esperar(fuente.saveSettings(false, QStringLiteral("  Bienvenido ")));
    esperar(fuente.deleteOption(QStringLiteral("m1")));
    esperar(fuente.addLink(QStringLiteral("m2"), QStringLiteral(" Catálogo "),
                           QStringLiteral(" https://ejemplo.ec/c ")));
    // The same deletion is repeated on purpose: the counter goes from 2 to 1, to 0, and then has
    // to stay at 0.
    esperar(fuente.deleteAttachment(QStringLiteral("a1"), QStringLiteral("m2")));
    esperar(fuente.deleteAttachment(QStringLiteral("a1"), QStringLiteral("m2")));
    esperar(fuente.deleteAttachment(QStringLiteral("a1"), QStringLiteral("m2")));

    const Json menu = guardado(QString::fromLatin1(MenuRemoteDataSource::kMenu))["data"];
    EXPECT_EQ(menu["welcomeMessage"], "Bienvenido");
    EXPECT_EQ(menu["menuEnabled"], false);
    // Three options minus m1 and its child s1 leave only m2.
    ASSERT_EQ(menu["options"].size(), 1u);
    EXPECT_EQ(menu["options"][0]["id"], "m2");
    // 1, +1 for the link, -1 three times: never below 0.
    EXPECT_EQ(menu["options"][0]["attachmentCount"], 0);
    const Json lista = guardado(material)["data"];
    // a1 is gone and the link remains, with the spaces around its address trimmed.
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0]["kind"], "link");
    EXPECT_EQ(lista[0]["url"], "https://ejemplo.ec/c");

    const std::vector<OperacionGuardada> enCola = cola();
    // Settings, option, link and three deletions make six: repeated deletions are queued one by
    // one, not merged.
    ASSERT_EQ(enCola.size(), 6u);
    EXPECT_EQ(enCola[0].descripcion, "El saludo del menú");
    EXPECT_EQ(cuerpoDe(enCola[0])["_base"], "2026-12-01T10:00:00.000Z");
    // deleteOption receives only the id, so the label in this text comes from the stored menu.
    EXPECT_EQ(enCola[1].descripcion, "Quitar la opción del menú «Horario»");
    EXPECT_EQ(enCola[2].descripcion, "Enlace «Catálogo» en el menú");
    EXPECT_EQ(enCola[2].ruta, "/api/admin/menu/options/m2/attachments/link");
    // The link in the stored list and the queued request share one id.
    EXPECT_EQ(cuerpoDe(enCola[2])["_id"], lista[0]["id"]);
    // The route names only the attachment. The option passed to the call serves to find the stored
    // list and the counter.
    EXPECT_EQ(enCola[3].ruta, "/api/admin/menu/attachments/a1");
}

TEST_F(MenuDataSourceTest, MaterialOfflineAndTheUploadThatIsNeverQueued) {
    menuGuardado(
        Json::parse(R"([{"id":"m/1","attachmentCount":0},{"id":"m2","attachmentCount":2}])"));
    e.server.bajar();
    // The stored menu says m/1 has 0 attachments, so the answer is an empty list even though no
    // list was ever stored for it. For m2 the menu says 2, and an empty list would be false, so
    // the call fails instead.
    EXPECT_TRUE(esperar(fuente.attachments(QStringLiteral("m/1"))).empty());
    const ApiException sinCopia = falloDe(fuente.attachments(QStringLiteral("m2")));
    EXPECT_EQ(sinCopia.type(), ApiErrorType::network);
    EXPECT_EQ(sinCopia.message(), ApiException::sinConexionSinCopia().message());

    const ApiException subida =
        falloDe(fuente.uploadFile(QByteArrayLiteral("x"), QStringLiteral("application/pdf"),
                                  QStringLiteral("a.pdf"), QStringLiteral("m2")));
    EXPECT_EQ(subida.message(), ApiException::sinConexionNoGuardado().message());
    EXPECT_TRUE(cola().empty());

    // With the server: ids as one segment, the file name RFC 3986-encoded.
    e.server.subir();
    e.server.on("POST", "/api/admin/menu/options/m%2F1/attachments/file", Respuesta{.body = "{}"});
    esperar(fuente.uploadFile(QByteArrayLiteral("%PDF"), QStringLiteral("application/pdf"),
                              QStringLiteral("lista de precios ñ.pdf"), QStringLiteral("m/1")));
    const Peticion subidaHecha = e.server.peticiones().back();
    // Spaces go as %20 here, not as the + of the form encoding, and ñ goes as its two UTF-8 bytes,
    // %C3%B1.
    EXPECT_EQ(subidaHecha.query, "filename=lista%20de%20precios%20%C3%B1.pdf");
    EXPECT_EQ(subidaHecha.body, "%PDF");
}

}  // namespace
