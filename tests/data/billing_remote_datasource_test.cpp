// The billing records and data source, against the loopback server and the real store.
#include "data/datasources/billing_remote_datasource.h"

#include "entorno.h"
#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kBillingDelSaldo = "/api/admin/billing";

// Each answer is compared with a whole EstadoDelSaldo, so a row states the fields it changes and
// also demands that the others keep their defaults.
TEST(SaldoLecturaTest, EveryFieldFallsBackToItsDefaultAndOnlyANumberCountsAsOne) {
    const EstadoDelSaldo defecto;
    // Numbers sent as text are ignored: a balance "1999" or a porcentaje "80" stays at its
    // default. Real numbers lose their decimals toward zero, so 5.9 gives 5, and entries of the
    // spend and recharge lists that are no object are skipped. For topeMicros, null leaves the
    // default while 0 is a value of its own, so the two rows must differ. Texts are looser: the id
    // 42 becomes "42".
    const struct {
        const char* caso;
        const char* respuesta;
        EstadoDelSaldo estado;
    } casos[] = {
        {"a body that is a list", R"([{"data":{"planStatus":"prueba"}}])", defecto},
        {"data a list and no meta", R"({"data":[{"planStatus":"prueba"}]})", defecto},
        {"a month spend of a number, a text and one object",
         R"({"data":{"monthlySpend":[3,"x",{"category":"utility","mensajes":4,"micros":5.9}]}})",
         {.monthlySpend = {{.category = "utility", .mensajes = 4, .micros = 5}}}},
        {"a fractional balance is cut toward zero",
         R"({"data":{"balanceMicros":1999.9}})",
         {.balanceMicros = 1999}},
        {"a negative balance",
         R"({"data":{"balanceMicros":-2500000}})",
         {.balanceMicros = -2500000}},
        {"a balance as a text", R"({"data":{"balanceMicros":"1999"}})", defecto},
        {"no cap, three uses",
         R"({"data":{"aiUsage":{"topeMicros":null,"llamadas":3}}})",
         {.aiUsage = CupoDeIA{.llamadas = 3}}},
        {"a plan without AI; agotado as a text",
         R"({"data":{"aiUsage":{"topeMicros":0,"agotado":"true","porcentaje":"80"}}})",
         {.aiUsage = CupoDeIA{.topeMicros = 0}}},
        {"a quota that is no object", R"({"data":{"aiUsage":[{"llamadas":3}]}})", defecto},
        {"free things of any kind become texts",
         R"({"meta":{"gratis":["a",2,{}]}})",
         {.gratis = {"a", "2", "{}"}}},
        {"free things that are no list", R"({"meta":{"gratis":"a"}})", defecto},
        {"estimates with and without a count",
         R"({"data":{"estimaciones":[{"label":"Texto","micros":8000,"mensajes":12.7},)"
         R"({"label":"Respuestas","micros":0},{"mensajes":"3"}]}})",
         {.estimaciones = {{.label = "Texto", .micros = 8000, .mensajes = 12},
                           {.label = "Respuestas"},
                           {}}}},
        {"the plan, the modes and the meta texts",
         R"({"data":{"planStatus":"prueba","billingMode":null,"pendingRecharges":[{"id":42,)"
         R"("micros":20000000,"createdAt":"x"},7],"subscription":{"baseCents":2900,)"
         R"("extras":[{"label":"Citas","cents":500,"key":"citas"}],"totalCents":3400,)"
         R"("capacidadEquipo":3,"plazasContratadas":1,"personasEnEquipo":2,)"
         R"("plazasLibres":2,"centsPorUsuario":900}},)"
         R"("meta":{"explicacionDelPago":"Meta cobra","avisoTarifas":5}})",
         {.planStatus = "prueba",
          .explicacionDelPago = "Meta cobra",
          .baseCents = 2900,
          .extras = {{.label = "Citas", .cents = 500}},
          .totalCents = 3400,
          .capacidadEquipo = 3,
          .plazasContratadas = 1,
          .personasEnEquipo = 2,
          .plazasLibres = 2,
          .centsPorUsuario = 900,
          .pendingRecharges = {{.id = "42", .micros = 20000000}},
          .avisoTarifas = "5"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        EXPECT_EQ(EstadoDelSaldo::fromJson(j(c.respuesta)), c.estado);
    }
    // The client pays under the default billing mode; an unknown mode such as "otro" does not
    // count as that one.
    EXPECT_TRUE(defecto.pagaElCliente());
    EXPECT_FALSE(defecto.enPrueba());
    EXPECT_FALSE(EstadoDelSaldo{.billingMode = "otro"}.pagaElCliente());
    // A negative entry is subtracted, not dropped: 5 and -2 make 3.
    EXPECT_EQ((EstadoDelSaldo{.monthlySpend = {{.micros = 5}, {.micros = -2}}}.gastoTotalDelMes()),
              3);
}

TEST(SaldoLecturaTest, TheQuotaRestartKeepsTheDayTheServerWrote) {
    // Guayaquil lies five hours behind UTC, so turning midnight UTC on 1 July into local time
    // would show 30 June, which is the conversion this test rules out.
    const ZonaDelEquipo zona("America/Guayaquil");
    const CupoDeIA cupo = CupoDeIA::fromJson(j(R"({"reinicia":"2026-07-01T00:00:00Z"})"));
    ASSERT_TRUE(cupo.reinicia);
    EXPECT_EQ(cupo.reinicia->date(), QDate(2026, 7, 1));
    EXPECT_EQ(cupo.reinicia->timeSpec(), Qt::UTC);
    // Without the Z the same text is taken as local time, and the day is still the 1st.
    const CupoDeIA local = CupoDeIA::fromJson(j(R"({"reinicia":"2026-07-01T00:00:00"})"));
    ASSERT_TRUE(local.reinicia);
    EXPECT_EQ(local.reinicia->date(), QDate(2026, 7, 1));
    EXPECT_EQ(local.reinicia->timeSpec(), Qt::LocalTime);
    // Text that is no date and a bare number both leave the restart empty; the number is not taken
    // as a count of seconds.
    EXPECT_FALSE(CupoDeIA::fromJson(j(R"({"reinicia":"pronto"})")).reinicia);
    EXPECT_FALSE(CupoDeIA::fromJson(j(R"({"reinicia":1782864000})")).reinicia);
}

TEST(SaldoLecturaTest, ReceiptsMovementsAndAnEstimateReadTheirDataList) {
    // Of the three entries, the first is read in full, the second has nothing usable and gives a
    // default receipt, and the third is no object and is skipped, so two come out. The number 7.0
    // is stored as 7.
    EXPECT_EQ(comprobantesDe(j(R"({"data":[{"number":7.0,"url":"/c/7.pdf","micros":11500000,)"
                               R"("subtotalMicros":10000000,"taxMicros":1500000,)"
                               R"("taxLabel":"IVA","date":"x"},{"taxLabel":null},"c"]})")),
              (std::vector<Comprobante>{{.number = 7,
                                         .url = "/c/7.pdf",
                                         .micros = 11500000,
                                         .subtotalMicros = 10000000,
                                         .taxMicros = 1500000,
                                         .taxLabel = "IVA"},
                                        {}}));
    EXPECT_EQ(movimientosDe(j(R"({"data":[{"micros":-8000,"concept":"Mensaje","kind":"x"}]})")),
              (std::vector<Movimiento>{{.micros = -8000, .concepto = "Mensaje"}}));
    EXPECT_TRUE(movimientosDe(j(R"([{"micros":1}])")).empty());
    // On the wire impuesto names both the inner object and the tax within it. The parts add up to
    // the total: 17391304 + 2608696 = 20000000.
    EXPECT_EQ(EstimacionDeRecarga::fromJson(
                  j(R"({"data":{"totalMicros":20000000,"impuesto":{"subtotal":17391304,)"
                    R"("impuesto":2608696,"etiqueta":"IVA 15 %"},)"
                    R"("estimaciones":[{"label":"Texto","micros":8000,"mensajes":2173}]}})")),
              (EstimacionDeRecarga{
                  .desglose = {.totalMicros = 20000000,
                               .subtotal = 17391304,
                               .impuesto = 2608696,
                               .etiqueta = "IVA 15 %"},
                  .estimaciones = {{.label = "Texto", .micros = 8000, .mensajes = 2173}}}));
    // An impuesto that is no object leaves the breakdown at its defaults.
    EXPECT_EQ(EstimacionDeRecarga::fromJson(j(R"({"data":{"impuesto":3}})")),
              EstimacionDeRecarga{});
}

class BillingDataSourceTest : public ConUsuario {
protected:
    BillingRemoteDataSource fuente{e.api};
};

TEST_F(BillingDataSourceTest, RequestsCarryTheirBodiesAndTheIdAsOneSegment) {
    for (const char* ruta : {"/api/admin/billing/ayuda", "/api/admin/billing/contratar",
                             "/api/admin/billing/recargas"}) {
        e.server.on("POST", ruta, Respuesta{.body = "{}"});
    }
    e.server.on("DELETE", "/api/admin/billing/recargas/42", Respuesta{.body = "{}"});
    // Registered in its escaped form: a raw slash would split the id a/b? in two, and the question
    // mark would start a query.
    e.server.on("DELETE", "/api/admin/billing/recargas/a%2Fb%3F", Respuesta{.body = "{}"});
    e.server.on("PUT", "/api/admin/billing/plazas", Respuesta{.body = "{}"});
    // A missing amount and a note that is blank after trimming are left out of the body, not sent
    // as null or empty text, so this call sends {}.
    esperar(fuente.pedirAyuda(std::nullopt, "  "));
    esperar(fuente.pedirAyuda(1235, " Pago por transferencia "));
    esperar(fuente.pedirPlan(""));
    esperar(fuente.pedirPlan("Vendo ropa"));
    esperar(fuente.pedirRecarga(2000, " ref "));
    esperar(fuente.pedirRecarga(100, "\n"));
    // Takes the id by way of fromJson, so a recharge that the server numbers as 42 still yields a
    // usable path segment.
    esperar(fuente.cancelarRecarga(
        EstadoDelSaldo::fromJson(j(R"({"data":{"pendingRecharges":[{"id":42}]}})"))
            .pendingRecharges[0]
            .id));
    esperar(fuente.cancelarRecarga("a/b?"));
    esperar(fuente.contratarPlazas(3));
    // One row per call above, in the same order, because the loop pairs them by index. The
    // cancellations expect an empty body.
    const std::vector<std::pair<std::string, std::string>> esperadas = {
        {"/api/admin/billing/ayuda", "{}"},
        {"/api/admin/billing/ayuda", R"({"amountCents":1235,"note":"Pago por transferencia"})"},
        {"/api/admin/billing/contratar", "{}"},
        {"/api/admin/billing/contratar", R"({"note":"Vendo ropa"})"},
        {"/api/admin/billing/recargas", R"({"amountCents":2000,"note":"ref"})"},
        {"/api/admin/billing/recargas", R"({"amountCents":100})"},
        {"/api/admin/billing/recargas/42", ""},
        {"/api/admin/billing/recargas/a%2Fb%3F", ""},
        {"/api/admin/billing/plazas", R"({"seats":3})"},
    };
    const std::vector<Peticion> enviadas = e.server.peticiones();
    ASSERT_EQ(enviadas.size(), esperadas.size());
    for (size_t i = 0; i < esperadas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(enviadas[i].path, esperadas[i].first);
        EXPECT_EQ(enviadas[i].body, esperadas[i].second);
        // Unlike the automation writes, none of these carries an idempotency key.
        EXPECT_FALSE(enviadas[i].header("Idempotency-Key"));
    }
    // The table holds no methods, so a cancellation and the change of seats are checked here.
    EXPECT_EQ(enviadas[6].method, "DELETE");
    EXPECT_EQ(enviadas[8].method, "PUT");
}

TEST_F(BillingDataSourceTest, ReadsComeFromTheStoredCopyOfflineAndWritesAreNeverQueued) {
    e.server.on("GET", kBillingDelSaldo,
                Respuesta{.body = R"({"data":{"billingMode":"plataforma","balanceMicros":5}})"});
    e.server.on("POST", "/api/admin/billing/estimar",
                Respuesta{.body = R"({"data":{"totalMicros":20000000}})"});
    // This online read fills the stored copy, so it has to happen before the server goes down.
    const EstadoDelSaldo leido = esperar(fuente.cargar());
    EXPECT_EQ(leido.balanceMicros, 5);
    EXPECT_EQ(esperar(fuente.estimar(2000)).desglose.totalMicros, 20000000);
    EXPECT_EQ(e.server.peticiones().back().body, R"({"amountCents":2000})");

    e.server.bajar();
    EXPECT_EQ(esperar(fuente.cargar()), leido);
    // With no server a recharge and its cancellation fail at once, and the empty queue shows that
    // neither will be sent later.
    const ApiException fallo = falloDe(fuente.pedirRecarga(2000, "ref"));
    EXPECT_EQ(fallo.message(), QString::fromUtf8(kSinConexion));
    const ApiException otro = falloDe(fuente.cancelarRecarga("42"));
    EXPECT_EQ(otro.message(), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
}

TEST_F(BillingDataSourceTest, AReceiptIsFetchedOnlyFromTheApisOwnOrigin) {
    const QUrl base = e.api.baseUrl();
    // Taken from the running api, because an absolute address is accepted when its origin matches
    // that of the base URL.
    const QString origen = base.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
    // ruta is the path to request, or nullopt when nothing may be fetched. A relative path gets
    // its leading slash, and an address on the api's origin is cut to its path, with the query
    // left as encoded. The form //otro.example/7.pdf starts with a slash but names another host,
    // so it is refused like a full foreign address; empty text is refused too.
    const struct {
        QString url;
        std::optional<QString> ruta;
    } casos[] = {
        {"/archivos/comprobantes/7.pdf", "/archivos/comprobantes/7.pdf"},
        {"archivos/7.pdf", "/archivos/7.pdf"},
        {origen + "/archivos/7.pdf?firma=a%20b", "/archivos/7.pdf?firma=a%20b"},
        {"https://otro.example/archivos/7.pdf", std::nullopt},
        {"//otro.example/7.pdf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(BillingRemoteDataSource::rutaDelComprobante(base, c.url), c.ruta);
    }

    e.server.on("GET", "/archivos/7.pdf", Respuesta{.body = "%PDF-1.4"});
    EXPECT_EQ(esperar(fuente.descargarComprobante(origen + "/archivos/7.pdf")), "%PDF-1.4");
    ASSERT_EQ(e.server.peticiones().size(), 1u);
    // The request carries the user's credentials, hence the limit to one origin: a foreign host
    // would receive them too.
    EXPECT_TRUE(e.server.peticiones()[0].header("Authorization"));
    // A refused address gives empty bytes, not an exception, and the count stays at one because no
    // further request reached the server.
    EXPECT_TRUE(esperar(fuente.descargarComprobante("https://otro.example/7.pdf")).isEmpty());
    EXPECT_EQ(e.server.peticiones().size(), 1u);
}

}  // namespace
