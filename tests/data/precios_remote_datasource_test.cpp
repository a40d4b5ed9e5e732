// The price list's records and data source, against the loopback server.
#include "data/datasources/precios_remote_datasource.h"

#include "entorno.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Exercises the price list on two levels. The fromJson readers and the small rules of the records
// run on plain values, with no request made. The data source tests then register an answer per
// method and path, run the returned task through esperar, and look either at the parsed lists or
// at the last PUT that arrived. A later registration for the same path replaces the earlier one,
// which the malformed-body loop depends on. The server is taken down only as the last step of the
// write test, since it gives no more answers after that.
TEST(PreciosLecturaTest, RecordsTakeTextFormsAndWholeNumbersWithTheirDefaults) {
    // The fraction is cut, not rounded: 725.9 gives 725 where rounding would give 726. A null
    // label reads as empty text and an absent kind as "canal".
    EXPECT_EQ(Precio::fromJson(j(R"({"key":7,"cents":725.9,"label":null})")),
              (Precio{.key = "7", .cents = 725, .label = "", .kind = "canal"}));
    // Conversion goes one way only. A number given for key becomes text, but text given for cents
    // is not parsed, so "900" yields 0.
    EXPECT_EQ(Precio::fromJson(j(R"({"key":"base","cents":"900","kind":"plan"})")).cents, 0);
    EXPECT_EQ(TarifaMeta::fromJson(j(R"({"category":"marketing","micros":12345})")),
              (TarifaMeta{.category = "marketing", .micros = 12345}));
    EXPECT_EQ(PrecioPersonalizado::fromJson(j(R"({"tamano":"grande","key":"base","cents":8900})")),
              (PrecioPersonalizado{.tamano = "grande", .key = "base", .cents = 8900}));
    EXPECT_EQ(EmpresasPorTamano::fromJson(j(R"({"tamano":"mediana","cuantas":"3"})")),
              (EmpresasPorTamano{.tamano = "mediana", .cuantas = 0}));
    // Zero and "no value" must stay apart: null, text and an absent field all read as nullopt,
    // while a real 0 is kept as 0.
    const struct {
        const char* json;
        std::optional<qint64> micros;
    } topes[] = {{R"({"micros":null})", std::nullopt},
                 {R"({"micros":"5"})", std::nullopt},
                 {R"({})", std::nullopt},
                 {R"({"micros":0})", 0},
                 {R"({"micros":2500000.7})", 2'500'000}};
    // Text in topeMicros leaves it without a value, as in TopeIA, instead of turning it into 0 as
    // happens to cents.
    EXPECT_EQ(ConsumoIAEmpresa::fromJson(j(R"({"nombre":"Sur","topeMicros":"5"})")),
              (ConsumoIAEmpresa{.nombre = "Sur"}));
    EXPECT_EQ(ConsumoIAEmpresa::fromJson(j(R"({"gastadoMicros":9.5,"topeMicros":0})")),
              (ConsumoIAEmpresa{.gastadoMicros = 9, .topeMicros = 0}));
    for (const auto& t : topes) {
        SCOPED_TRACE(t.json);
        EXPECT_EQ(TopeIA::fromJson(j(t.json)).micros, t.micros);
    }
}

TEST(PreciosLecturaTest, TheBaseIsKindPlanOrKeyBaseAndAZeroChannelIsIncluded) {
    // Either sign is enough for a base: the first row has only the key, the second only the kind.
    // Both cost 0 and still are not "included", because that rule applies to records that are not
    // the base.
    const struct {
        Precio precio;
        bool base;
        bool incluido;
    } casos[] = {
        {{.key = "base", .cents = 0, .kind = "canal"}, true, false},
        {{.key = "plan-x", .cents = 0, .kind = "plan"}, true, false},
        {{.key = "web", .cents = 0}, false, true},
        {{.key = "instagram", .cents = 500}, false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.precio.key.toStdString());
        EXPECT_EQ(c.precio.esBase(), c.base);
        EXPECT_EQ(c.precio.incluidoEnLaBase(), c.incluido);
    }
    EXPECT_EQ(nombreDelTamano(QStringLiteral("grande")), QStringLiteral("Gran empresa"));
    // An unknown size comes back as it was given, so a new value still shows as something.
    EXPECT_EQ(nombreDelTamano(QStringLiteral("enorme")), QStringLiteral("enorme"));
}

class PreciosDataSourceTest : public ConUsuario {
protected:
    // e is inherited, so it already exists when this initializer takes its api.
    PreciosRemoteDataSource fuente{e.api};
};

TEST_F(PreciosDataSourceTest, ReadsTakeTheListsOfData) {
    // The text "x" among the prices is skipped and leaves one record. An object where the tarifas
    // list belongs reads as an empty list, not as a single entry.
    e.server.on("GET", "/api/admin/precios",
                Respuesta{.body = R"({"data":{"precios":[{"key":"base","cents":2900},"x"],
                                     "tarifas":{"category":"marketing"}}})"});
    const PreciosRemoteDataSource::Lista lista = esperar(fuente.cargar());
    ASSERT_EQ(lista.precios.size(), 1u);
    EXPECT_EQ(lista.precios[0].cents, 2900);
    EXPECT_TRUE(lista.tarifas.empty());
    // Three wrong shapes: the list outside data, data as an array, and an array at the top. Each
    // gives an empty list, not a failure.
    for (const char* cuerpo : {R"({"precios":[{"key":"base"}]})", R"({"data":[1,2]})", "[]"}) {
        SCOPED_TRACE(cuerpo);
        e.server.on("GET", "/api/admin/precios", Respuesta{.body = cuerpo});
        EXPECT_TRUE(esperar(fuente.cargar()).precios.empty());
    }
    e.server.on("GET", "/api/admin/precios/personalizados",
                Respuesta{.body = R"({"data":{"empresas":[{"tamano":"mediana","cuantas":2}],
                                     "precios":[{"tamano":"mediana","key":"base","cents":4900}]}})"});
    const PreciosRemoteDataSource::Personalizados p = esperar(fuente.personalizados());
    EXPECT_EQ(p.empresas, (std::vector<EmpresasPorTamano>{{.tamano = "mediana", .cuantas = 2}}));
    ASSERT_EQ(p.precios.size(), 1u);
    e.server.on("GET", "/api/admin/precios/ia",
                Respuesta{.body = R"({"data":{"empresas":[{"nombre":"Sur","llamadas":3}],
                                     "topes":[{"tamano":"grande","micros":null}]}})"});
    const PreciosRemoteDataSource::UsoDeIA ia = esperar(fuente.ia());
    ASSERT_EQ(ia.empresas.size(), 1u);
    EXPECT_EQ(ia.empresas[0].llamadas, 3);
    EXPECT_EQ(ia.topes, (std::vector<TopeIA>{{.tamano = "grande"}}));
}

TEST_F(PreciosDataSourceTest, WritesPutTheirAmountOrNullUnderOneSegmentPerKey) {
    // Each call sits in a lambda so that its request starts inside the loop, after the answer for
    // its path is registered. A task built here in the table would already be running by then.
    const struct {
        const char* ruta;
        std::function<QCoro::Task<void>()> llamar;
        const char* cuerpo;
    } casos[] = {
        {"/api/admin/precios/base", [&] { return fuente.guardarPrecio("base", 725); },
         R"({"cents":725})"},
        {"/api/admin/precios/a%2Fb", [&] { return fuente.guardarPrecio("a/b", 1); },
         R"({"cents":1})"},
        {"/api/admin/precios/tarifas/mark%20eting",
         [&] { return fuente.guardarTarifa("mark eting", 12345); }, R"({"micros":12345})"},
        {"/api/admin/precios/personalizados/grande/base",
         [&] { return fuente.guardarPersonalizado(std::nullopt, "base", "grande"); },
         R"({"cents":null})"},
        {"/api/admin/precios/personalizados/mediana/equipo",
         [&] { return fuente.guardarPersonalizado(400, "equipo", "mediana"); }, R"({"cents":400})"},
        {"/api/admin/precios/ia/topes/grande",
         [&] { return fuente.guardarTopeIA("grande", std::nullopt); }, R"({"micros":null})"},
        {"/api/admin/precios/ia/topes/pequena",
         [&] { return fuente.guardarTopeIA("pequena", 3'000'000); }, R"({"micros":3000000})"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ruta);
        e.server.on("PUT", c.ruta, Respuesta{.body = "{}"});
        esperar(c.llamar());
        const std::optional<Peticion> p = ultima("PUT", c.ruta);
        ASSERT_TRUE(p);
        // Both sides are parsed before comparing, so spacing in the body does not matter.
        EXPECT_EQ(Json::parse(p->body), j(c.cuerpo));
    }
    // Prices are not queued offline: the write fails with the connection message and leaves the
    // queue empty.
    e.server.bajar();
    EXPECT_EQ(falloDe(fuente.guardarPrecio("base", 1)).message(), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
}

}  // namespace
