// The price list's holder against the loopback server and the real store.
#include "presentation/providers/precios_provider.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kLista = "/api/admin/precios";
constexpr const char* kPersonalizados = "/api/admin/precios/personalizados";
constexpr const char* kIA = "/api/admin/precios/ia";

// Five prices that differ in kind: base is marked as canal, web has no kind and otro has an
// unknown one. None of them may be lost, as the sums and the count of 5 depend on it.
const char* const kListaDePrecios = R"({"data":{"precios":[
    {"key":"base","cents":2900,"label":"Plan","kind":"canal"},
    {"key":"web","cents":0,"label":"Web"},
    {"key":"instagram","cents":500,"label":"Instagram","kind":"canal"},
    {"key":"equipo","cents":500,"label":"Persona","kind":"equipo"},
    {"key":"otro","cents":100,"label":"Otro","kind":"raro"}],
  "tarifas":[{"category":"marketing","micros":74000,"label":"Marketing"}]}})";

// The size mediana is repeated in both lists on purpose: its company counts add up, while of its
// two base prices only the first applies. The size grande has a company but no price of its own.
const char* const kListaPersonalizada = R"({"data":{
  "empresas":[{"tamano":"mediana","cuantas":2},{"tamano":"grande","cuantas":1},
              {"tamano":"mediana","cuantas":1}],
  "precios":[{"tamano":"mediana","key":"base","cents":4900},
             {"tamano":"mediana","key":"base","cents":5900}]}})";

// Norte has spent 25 with no calls, so the month's total has to come from the amounts and not from
// the calls.
const char* const kUsoDeIA = R"({"data":{
  "empresas":[{"nombre":"Sur","llamadas":3,"gastadoMicros":1500},
              {"nombre":"Norte","llamadas":0,"gastadoMicros":25}],
  "topes":[{"tamano":"pequena","micros":10000000}]}})";

class PreciosProviderTest : public ConUsuario {
protected:
    // All three reads of a load have an answer before any test starts; a test that needs another
    // one sets it again for the same path.
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kLista, Respuesta{.body = kListaDePrecios});
        e.server.on("GET", kPersonalizados, Respuesta{.body = kListaPersonalizada});
        e.server.on("GET", kIA, Respuesta{.body = kUsoDeIA});
    }

    // The provider is built from this source, so it has to stay declared before it.
    PreciosRemoteDataSource fuente{e.api};
    PreciosProvider provider{fuente};
};

TEST_F(PreciosProviderTest, SumsAndLookupsOverTheLoadedLists) {
    esperar(provider.load());
    ASSERT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(provider.baseCents(), 2900) << "la clave base cuenta como base, aunque diga canal";
    // Every price counts whatever its kind, also web at 0 and otro with its unknown one: 4000
    // cents in all.
    EXPECT_EQ(provider.totalConTodo(), 2900 + 0 + 500 + 500 + 100);
    // The two mediana rows add up, 2 + 1; a size that is in no row gives 0.
    EXPECT_EQ(provider.cuantasDe("mediana"), 3);
    EXPECT_EQ(provider.cuantasDe("pequena"), 0);
    // Positions follow the server's list: 0 is base and 3 is equipo.
    const std::vector<Precio> precios = provider.precios();
    EXPECT_EQ(provider.centsDe("mediana", precios[0]), 4900) << "la primera gana";
    // No custom price exists for grande, so the list price of 2900 stands.
    EXPECT_EQ(provider.centsDe("grande", precios[0]), 2900);
    // A custom price covers one size and one key: mediana has its own base, but equipo keeps the
    // list's 500.
    EXPECT_EQ(provider.centsDe("mediana", precios[3]), 500);
    // 1500 of Sur plus 25 of Norte.
    EXPECT_EQ(provider.gastoIADelMes(), 1525);
    EXPECT_EQ(provider.topesIA().size(), 1u);
    EXPECT_EQ(provider.tarifas().size(), 1u);
}

TEST_F(PreciosProviderTest, AnswersOfAnotherShapeGiveEmptyListsAndAFailedAIReadNoSection) {
    e.server.on("GET", kLista, Respuesta{.body = R"({"data":[1,2]})"});
    e.server.on("GET", kPersonalizados, Respuesta{.body = R"({"ok":true})"});
    e.server.on("GET", kIA, Respuesta{.status = 500, .body = R"({"message":"Sin IA."})"});
    esperar(provider.load());
    // The AI read failed with a 500, yet the load ends ready with no error: that section is
    // optional and just stays empty.
    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(provider.error(), std::nullopt);
    EXPECT_TRUE(provider.precios().empty());
    EXPECT_TRUE(provider.tarifas().empty());
    EXPECT_TRUE(provider.topesIA().empty());
    EXPECT_TRUE(provider.consumoIA().empty());

    // The custom prices are not optional, unlike the AI section: when their read fails, the whole
    // load ends in error with the server's text.
    e.server.on("GET", kPersonalizados,
                Respuesta{.status = 500, .body = R"({"message":"Vuelve luego."})"});
    e.server.on("GET", kLista, Respuesta{.body = kListaDePrecios});
    esperar(provider.load());
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("Vuelve luego."));
    // The lists were empty after the first load, so these five prices come from the load that
    // failed.
    EXPECT_EQ(provider.precios().size(), 5u) << "lo leído antes del fallo se queda";
}

TEST_F(PreciosProviderTest, ASaveReloadsQuietlyAndItsFailedReloadIsTheErrorState) {
    esperar(provider.load());
    e.server.on("PUT", "/api/admin/precios/base", Respuesta{.body = "{}"});
    std::vector<LoadState> estados;
    // Connected after the first load, so only the notices of the save are recorded.
    QObject::connect(&provider, &SessionNotifier::changed,
                     [&] { estados.push_back(provider.state()); });
    EXPECT_EQ(esperar(provider.guardarPrecio("base", 725)), std::nullopt);
    EXPECT_EQ(estados, (std::vector<LoadState>(3, LoadState::ready)))
        << "avisa al empezar, al recargar y al terminar, sin girar";

    e.server.on("GET", kLista,
                Respuesta{.status = 500, .body = R"({"message":"La lista no cargó."})"});
    // The write went through, so the save returns no text; the failed reload shows only in the
    // state and in error().
    EXPECT_EQ(esperar(provider.guardarPrecio("base", 800)), std::nullopt);
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), QStringLiteral("La lista no cargó."));

    e.server.on("PUT", "/api/admin/precios/ia/topes/grande",
                Respuesta{.status = 422, .body = R"({"message":"Tope inválido."})"});
    // The price list still answers 500 here, but the text returned is the one of the refused
    // write.
    EXPECT_EQ(esperar(provider.guardarTopeIA("grande", std::nullopt)),
              QStringLiteral("Tope inválido."));
}

TEST_F(PreciosProviderTest, TheMostRecentlyStartedLoadWins) {
    // The queued answers go out in order, so the first load gets the slow one, viejo, and the
    // second the quick one, nuevo.
    e.server.enCola("GET", kLista,
                    {Respuesta{.body = R"({"data":{"precios":[{"key":"viejo"}]}})", .delay = 400ms},
                     Respuesta{.body = R"({"data":{"precios":[{"key":"nuevo"}]}})"}});
    QCoro::Task<void> primera = provider.load();
    // Waiting until the first request has arrived makes sure that it takes the slow answer;
    // otherwise the second load could get it and the test would prove nothing.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    esperar(provider.load(false));
    // The older load ends last, and its answer must not replace what the newer one stored.
    esperar(std::move(primera));
    ASSERT_EQ(provider.precios().size(), 1u);
    EXPECT_EQ(provider.precios()[0].key, QStringLiteral("nuevo"));
    EXPECT_EQ(provider.state(), LoadState::ready);
}

}  // namespace
