// The assistant settings: their wire form and data source, against the loopback server and the
// real store.
#include "data/datasources/conversation_remote_datasource.h"
#include "data/models/bot_settings_model.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Names the route, the stored copy and the ruta of the queued operation alike, so all three must
// match.
constexpr const char* kAjustes = "/api/admin/settings";

class BotSettingsDataTest : public ConUsuario {
protected:
    SettingsRemoteDataSource fuente{e.api};
};

TEST_F(BotSettingsDataTest, EachValueIsReadOnlyInItsOwnType) {
    // The defaults, changed where a case expects it.
    const auto con = [](const std::function<void(BotSettings&)>& cambiar) {
        BotSettings s;
        cambiar(s);
        return s;
    };
    // Stricter than the automation rules: farewellMinutes "20" is not read as a number and stays
    // at 15. The number 20.9 is cut to 20, and 0 is kept, as no range is checked. A switch accepts
    // a real boolean alone, so 1 and "true" leave the default. Texts are looser: 123 becomes
    // "123". When data is a list, the fields are read from the top level instead.
    const struct {
        const char* caso;
        std::string respuesta;
        BotSettings leidos;
    } casos[] = {
        {"un objeto vacío", R"({"data":{}})", BotSettings{}},
        {"minutos en texto de cifras", R"({"data":{"farewellMinutes":"20"}})", BotSettings{}},
        {"minutos con decimales", R"({"data":{"farewellMinutes":20.9}})",
         con([](BotSettings& s) { s.farewellMinutes = 20; })},
        {"cero sin revisar el rango", R"({"data":{"soltarMinutos":0}})",
         con([](BotSettings& s) { s.soltarMinutos = 0; })},
        {"interruptores de otros tipos",
         R"({"data":{"iaEnabled":"false","encuestaEnabled":1,"bandejaPorEspera":true,
                     "learningEnabled":null,"farewellEnabled":"true"}})",
         con([](BotSettings& s) { s.bandejaPorEspera = true; })},
        {"textos de otros tipos",
         R"({"data":{"businessName":123,"persona":null,"language":"en","updatedAt":"ayer"}})",
         con([](BotSettings& s) {
             s.businessName = QStringLiteral("123");
             s.language = QStringLiteral("en");
         })},
        {"un data que es una lista",
         R"({"data":[1,2],"businessName":"Consultorio","seguimientoMinutos":45})",
         con([](BotSettings& s) {
             s.businessName = QStringLiteral("Consultorio");
             s.seguimientoMinutos = 45;
         })},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Replaces the route's answer on each turn, so get reads the row at hand.
        e.server.on("GET", kAjustes, Respuesta{.body = c.respuesta});
        const BotSettings leidos = esperar(fuente.get());
        EXPECT_EQ(leidos, c.leidos);
        // Needs a check of its own, because the comparison above does not see updatedAt; the text
        // "ayer" must leave it empty, not fail.
        EXPECT_FALSE(leidos.updatedAt);
    }
    // The defaults in full: "es", 15, 30 and 10 minutes, the switches as the table has them.
    const BotSettings vacio;
    EXPECT_EQ(vacio.language, "es");
    EXPECT_EQ(std::tuple(vacio.farewellMinutes, vacio.soltarMinutos, vacio.seguimientoMinutos),
              std::tuple(15, 30, 10));
    EXPECT_EQ(std::vector<bool>({vacio.iaEnabled, vacio.learningEnabled, vacio.avisarEspera,
                                 vacio.soltarEnabled, vacio.seguimientoEnabled}),
              std::vector<bool>(5, true));
    EXPECT_EQ(
        std::vector<bool>({vacio.farewellEnabled, vacio.bandejaPorEspera, vacio.encuestaEnabled}),
        std::vector<bool>(3, false));

    const BotSettings fechado = BotSettingsModel::fromJson(
        j(R"({"updatedAt":"2026-12-01T10:00:00.000Z","iaEnabled":false})"));
    ASSERT_TRUE(fechado.updatedAt);
    EXPECT_EQ(fechado.updatedAt->toUTC(), QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(fechado.iaEnabled);
    // The time of the last change takes no part in equality; a copy never replaces it.
    EXPECT_EQ(fechado, BotSettings{}.copyWith({.iaEnabled = false}));
    EXPECT_EQ(fechado.copyWith({.businessName = QStringLiteral("Otro")}).updatedAt,
              fechado.updatedAt);
}

TEST_F(BotSettingsDataTest, TheBodyHasTheSeventeenKeysInOrderWithTheTextsTrimmed) {
    // In this raw string \t and \n reach the JSON parser as escapes and become a real tab and line
    // break, so persona tests the trimming of more than spaces.
    const BotSettings leidos = BotSettingsModel::fromJson(j(R"({
        "updatedAt": "2026-12-01T10:00:00.000Z", "language": " es-EC ",
        "businessName": "  Consultorio Demo ", "persona": "\tAmable y breve.\n",
        "fallbackReply": " Te paso con alguien. ", "farewellMessage": " Chao ",
        "botNombre": " Boti ", "soltarMinutos": 45.5})"));
    const Json cuerpo = BotSettingsModel::toBody(leidos);
    // Collects the keys as the body lists them. The expected order is not alphabetical, so the
    // check depends on a Json type that keeps insertion order.
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : cuerpo.items()) {
        claves.push_back(clave);
    }
    EXPECT_EQ(claves,
              (std::vector<std::string>{
                  "businessName", "persona", "fallbackReply", "language", "iaEnabled",
                  "learningEnabled", "farewellEnabled", "farewellMinutes", "farewellMessage",
                  "avisarEspera", "soltarEnabled", "soltarMinutos", "bandejaPorEspera", "botNombre",
                  "seguimientoEnabled", "seguimientoMinutos", "encuestaEnabled"}));
    EXPECT_EQ(cuerpo["businessName"], "Consultorio Demo");
    EXPECT_EQ(cuerpo["persona"], "Amable y breve.");
    EXPECT_EQ(cuerpo["fallbackReply"], "Te paso con alguien.");
    EXPECT_EQ(cuerpo["farewellMessage"], "Chao");
    EXPECT_EQ(cuerpo["botNombre"], "Boti");
    EXPECT_EQ(cuerpo["language"], " es-EC ") << "the language goes back exactly as read";
    EXPECT_EQ(cuerpo["soltarMinutos"], 45);
    // Comparing with 45 would also succeed for 45.0, so the type is checked apart: 45.5 was cut on
    // reading and goes out as an integer.
    EXPECT_TRUE(cuerpo["soltarMinutos"].is_number_integer());
    EXPECT_EQ(cuerpo["iaEnabled"], true);
}

TEST_F(BotSettingsDataTest, ASaveWithoutTheServerIsQueuedOverTheStoredSettings) {
    // The stored copy has a persona, a stamp and a key, extra, that the body does not contain. The
    // merge overwrites the first and keeps the other two.
    guardar(QString::fromLatin1(kAjustes),
            R"({"data":{"businessName":"Antes","persona":"Seria","updatedAt":
                "2026-12-01T10:00:00.000Z","extra":"se queda"}})");
    e.server.bajar();
    // The body is built from a complete BotSettings, so it holds every key, even those not changed
    // here; that is why the stored persona "Seria" ends up empty.
    const Json cuerpo = BotSettingsModel::toBody(BotSettings{}.copyWith(
        {.businessName = QStringLiteral("Nuevo"), .bandejaPorEspera = true}));
    // Without a server the result is the body laid over the stored settings.
    const BotSettings resultado = esperar(fuente.update(cuerpo));
    EXPECT_EQ(resultado.businessName, "Nuevo");
    EXPECT_TRUE(resultado.bandejaPorEspera);
    // The body wins over every stored key, and the stored stamp stays.
    EXPECT_EQ(resultado.persona, "");
    ASSERT_TRUE(resultado.updatedAt);

    const std::vector<OperacionGuardada> enCola = cola();
    ASSERT_EQ(enCola.size(), 1u);
    EXPECT_EQ(enCola[0].descripcion, "Los ajustes del bot");
    EXPECT_EQ(enCola[0].metodo, "PUT");
    EXPECT_EQ(enCola[0].ruta, kAjustes);
    // What is queued is the body as given plus _base, the updatedAt of the stored copy.
    Json esperado = cuerpo;
    esperado["_base"] = "2026-12-01T10:00:00.000Z";
    EXPECT_EQ(cuerpoEncolado(enCola[0]), esperado);

    // Every screen reading the stored settings shows the change.
    const Json guardados = guardado(QString::fromLatin1(kAjustes))["data"];
    EXPECT_EQ(guardados["businessName"], "Nuevo");
    EXPECT_EQ(guardados["bandejaPorEspera"], true);
    EXPECT_EQ(guardados["extra"], "se queda");

    // Uploaded with the server back, then read again.
    e.server.subir();
    // Both routes are needed: uploading the queue sends the PUT and then reads the settings again.
    e.server.on("PUT", kAjustes, Respuesta{.body = R"({"data":{"businessName":"Nuevo"}})"});
    e.server.on("GET", kAjustes, Respuesta{.body = R"({"data":{"businessName":"Nuevo"}})"});
    esperar(e.api.subirLaCola());
    EXPECT_TRUE(cola().empty());
    const std::optional<Peticion> subida = ultima("PUT", kAjustes);
    ASSERT_TRUE(subida);
    // The stamp travels with the upload, so the server can tell which version the change was based
    // on.
    EXPECT_EQ(Json::parse(subida->body)["_base"], "2026-12-01T10:00:00.000Z");
    EXPECT_TRUE(ultima("GET", kAjustes));
}

TEST_F(BotSettingsDataTest, AnOnlineSaveGivesWhatTheServerAnswers) {
    e.server.on(
        "PUT", kAjustes,
        Respuesta{.body = R"({"data":{"businessName":"Del servidor","soltarMinutos":50}})"});
    const Json cuerpo = BotSettingsModel::toBody(BotSettings{});
    // The body sent held soltarMinutos 30, so the 50 returned shows that the result is read from
    // the answer.
    const BotSettings resultado = esperar(fuente.update(cuerpo));
    EXPECT_EQ(resultado.businessName, "Del servidor");
    EXPECT_EQ(resultado.soltarMinutos, 50);
    const std::optional<Peticion> enviada = ultima("PUT", kAjustes);
    ASSERT_TRUE(enviada);
    // An exact match: a save sent at once adds no _base, unlike the queued one.
    EXPECT_EQ(Json::parse(enviada->body), cuerpo);
    EXPECT_TRUE(cola().empty());
}

}  // namespace
