// The billing holder and the money texts, against the loopback server and the real store.
#include "presentation/providers/billing_provider.h"

#include "entorno.h"
#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Checks two things: how amounts are turned into text, and how the billing holder loads, writes
// and reports failures. The text tests call plain functions with no server. The holder's tests run
// it against the loopback server, where enCola gives successive answers to the same route, so the
// order of the provider's requests decides which answer each one gets. A load reads the balance,
// the movements and the receipts, one after another; a write that went through triggers a quiet
// load of the same kind. The fixture notes the state and the busy flag at each change notice.
constexpr const char* kRutaDelSaldo = "/api/admin/billing";
constexpr const char* kRutaDeMovimientos = "/api/admin/billing/movimientos";
constexpr const char* kRutaDeComprobantes = "/api/admin/billing/comprobantes";

// Builds the balance answer around one amount, so each test can tell by the number alone which
// answer the provider ended up with.
std::string saldoDe(qint64 micros) {
    return Json{{"data", {{"billingMode", "plataforma"}, {"balanceMicros", micros}}}}.dump();
}

// One dollar is 1'000'000 micros. Amounts are rounded to cents with halves going away from zero:
// 125'000 is 0.125 and gives 0.13, and -1'005'000 gives -1.01. The value 1'005'000 guards against
// going through a double, where 1.005 lies slightly below the half and would print as 1.00.
TEST(SaldoTextosTest, MoneyIsWrittenFromTheExactIntegerWithADecimalPoint) {
    const struct {
        qint64 micros;
        const char* texto;
    } dolares[] = {{12'500'000, "12.50 $"}, {-2'500'000, "-2.50 $"}, {0, "0.00 $"},
                   {125'000, "0.13 $"},     {5'000, "0.01 $"},       {1'005'000, "1.01 $"},
                   {-4'000, "0.00 $"},      {-1'005'000, "-1.01 $"}};
    // The amount is added to the failure message because the rows share one assertion and could
    // not be told apart otherwise. The row -4'000 rounds to zero and must lose its minus sign.
    for (const auto& c : dolares) {
        EXPECT_EQ(saldo::dolares(c.micros), QString::fromUtf8(c.texto)) << c.micros;
    }
    EXPECT_EQ(saldo::dolaresDeCentavos(2000), "20.00 $");
    EXPECT_EQ(saldo::dolaresDeCentavos(1), "0.01 $");
    EXPECT_EQ(saldo::dolaresDeCentavos(-99), "-0.99 $");
    // Unit prices keep up to four decimals and drop trailing zeros: 1'234 micros is 0.001234 and
    // gives 0.0012, while 1'000'000 gives a bare 1. Only an exact zero reads "Sin coste"; 49
    // micros rounds to nothing but is still a price, so it shows as 0 $.
    const struct {
        qint64 micros;
        const char* texto;
    } precios[] = {{0, "Sin coste"},     {25'000, "0.025 $"},  {8'000, "0.008 $"},
                   {10'000, "0.01 $"},   {1'000'000, "1 $"},   {1'234, "0.0012 $"},
                   {-8'000, "-0.008 $"}, {15'000'000, "15 $"}, {49, "0 $"}};
    for (const auto& c : precios) {
        EXPECT_EQ(saldo::precioUnitario(c.micros), QString::fromUtf8(c.texto)) << c.micros;
    }
    EXPECT_EQ(saldo::usos(0), "0 veces");
    EXPECT_EQ(saldo::usos(1), "1 vez");
    EXPECT_EQ(saldo::usos(3), "3 veces");
}

// In Guayaquil, five hours behind UTC, midnight of 1 July UTC is still 19:00 on 30 June.
// Converting to local time would announce the wrong day, so the date is shown as the server wrote
// it.
TEST(SaldoTextosTest, TheQuotaRestartsOnTheDayTheServerWrote) {
    const ZonaDelEquipo zona("America/Guayaquil");
    const CupoDeIA cupo = CupoDeIA::fromJson(j(R"({"reinicia":"2026-07-01T00:00:00Z"})"));
    EXPECT_EQ(saldo::fechaDeReinicio(cupo.reinicia), "el 1/7/2026");
    // Without a date the text falls back to a general phrase.
    EXPECT_EQ(saldo::fechaDeReinicio(std::nullopt), "el mes que viene");
}

class BillingProviderTest : public ConUsuario {
protected:
    void SetUp() override {
        ConUsuario::SetUp();
        // The values are read during the signal, so the list keeps passing states such as loading
        // or busy that are over by the time a call returns.
        QObject::connect(&provider, &SessionNotifier::changed, [this] {
            avisos.push_back({provider.state(), provider.guardando()});
        });
    }

    // The defaulted comparison lets whole vectors of notices be compared, which checks their
    // number and order together with their values.
    struct Aviso {
        LoadState estado;
        bool guardando;
        bool operator==(const Aviso&) const = default;
    };

    // Gives -1 when no balance has been loaded. The tests use positive balances, so -1 in a
    // failure message means "nothing there" and not a wrong amount.
    qint64 balance() const { return provider.saldo() ? provider.saldo()->balanceMicros : -1; }

    BillingRemoteDataSource fuente{e.api};
    BillingProvider provider{fuente};
    std::vector<Aviso> avisos;
};

// Only the balance decides the outcome of a load. The movements fail here with a 500, yet the
// receipts are still asked for after them and the state ends ready with an empty list of
// movements.
TEST_F(BillingProviderTest, ALoadReadsTheThreeInOrderAndAFailedListOnlyEmptiesIt) {
    e.server.on("GET", kRutaDelSaldo, Respuesta{.body = saldoDe(5'000'000)});
    e.server.on("GET", kRutaDeMovimientos, Respuesta{.status = 500, .body = "{}"});
    e.server.on("GET", kRutaDeComprobantes,
                Respuesta{.body = R"({"data":[{"number":7,"url":"/c/7.pdf"}]})"});
    EXPECT_EQ(provider.state(), LoadState::idle);
    esperar(provider.load());
    EXPECT_EQ(avisos, (std::vector<Aviso>{{LoadState::loading, false}, {LoadState::ready, false}}));
    EXPECT_EQ(balance(), 5'000'000);
    EXPECT_TRUE(provider.movimientos().empty());
    ASSERT_EQ(provider.comprobantes().size(), 1u);
    const std::vector<Peticion> enviadas = e.server.peticiones();
    // The size is asserted first because the indexed checks below would read past the end if a
    // request were missing.
    ASSERT_EQ(enviadas.size(), 3u);
    EXPECT_EQ(enviadas[0].path, kRutaDelSaldo);
    EXPECT_EQ(enviadas[1].path, kRutaDeMovimientos);
    EXPECT_EQ(enviadas[2].path, kRutaDeComprobantes);

    // Offline the stored copies answer; the failed list has none and stays empty.
    e.server.bajar();
    esperar(provider.load());
    EXPECT_EQ(provider.state(), LoadState::ready);
    EXPECT_EQ(balance(), 5'000'000);
    EXPECT_EQ(provider.comprobantes().size(), 1u);
}

TEST_F(BillingProviderTest, AFailedStateReadKeepsWhatWasShown) {
    // The first load gets a balance of 1 and the second a 500. The lists would answer normally
    // again, so the error state can only come from the balance.
    e.server.enCola("GET", kRutaDelSaldo,
                    {Respuesta{.body = saldoDe(1)},
                     Respuesta{.status = 500, .body = R"({"message":"Se cayó el saldo"})"}});
    e.server.on("GET", kRutaDeMovimientos, Respuesta{.body = R"({"data":[{"micros":-8000}]})"});
    e.server.on("GET", kRutaDeComprobantes, Respuesta{.body = R"({"data":[]})"});
    esperar(provider.load());
    esperar(provider.load(false));
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), "Se cayó el saldo");
    EXPECT_EQ(balance(), 1);
    EXPECT_EQ(provider.movimientos().size(), 1u);
}

TEST_F(BillingProviderTest, TheLoadStartedLastWinsOverAnOlderOneThatEndsLater) {
    e.server.enCola("GET", kRutaDelSaldo,
                    {Respuesta{.body = saldoDe(1), .delay = std::chrono::milliseconds(600)},
                     Respuesta{.body = saldoDe(2)}});
    e.server.on("GET", kRutaDeMovimientos, Respuesta{.body = "{}"});
    e.server.on("GET", kRutaDeComprobantes, Respuesta{.body = "{}"});
    QCoro::Task<void> vieja = provider.load();
    // Only the balance request can be open at this point, since the load goes step by step.
    // Waiting for it makes sure the older load takes the slow answer with 1 and the newer one the
    // quick answer with 2.
    ASSERT_TRUE(e.server.esperarPeticiones(1));
    esperar(provider.load(false));
    EXPECT_EQ(balance(), 2);
    // The older answer arrives now, after the newer load has finished, and must not bring the
    // balance back to 1.
    esperar(std::move(vieja));
    EXPECT_EQ(balance(), 2);
    EXPECT_EQ(provider.state(), LoadState::ready);
}

TEST_F(BillingProviderTest, WritesRunBehindTheBusyFlagAndReloadOnlyOnceTheyWentThrough) {
    // Three balances for three reads: the first load, the reload after the first top-up and the
    // reload after the third. The refused second top-up must not use one up; if it did, the 500
    // would arrive too early.
    e.server.enCola("GET", kRutaDelSaldo,
                    {Respuesta{.body = saldoDe(1)}, Respuesta{.body = saldoDe(2)},
                     Respuesta{.status = 500, .body = R"({"message":"No hay saldo"})"}});
    e.server.on("GET", kRutaDeMovimientos, Respuesta{.body = "{}"});
    e.server.on("GET", kRutaDeComprobantes, Respuesta{.body = "{}"});
    e.server.enCola("POST", "/api/admin/billing/recargas",
                    {Respuesta{.body = "{}"},
                     Respuesta{.status = 422, .body = R"({"message":"Monto no válido"})"},
                     Respuesta{.body = "{}"}});
    esperar(provider.load());
    avisos.clear();

    EXPECT_EQ(esperar(provider.pedirRecarga(2000, " ref ")), std::nullopt);
    // Busy goes on, the reload publishes its result while still busy, then busy goes off. The flag
    // covers the reload too, so the page stays blocked until the new balance is in.
    EXPECT_EQ(avisos,
              (std::vector<Aviso>{
                  {LoadState::ready, true}, {LoadState::ready, true}, {LoadState::ready, false}}));
    EXPECT_EQ(balance(), 2);
    EXPECT_FALSE(provider.guardando());

    // Refused: the server's text, no reload, the state kept.
    e.server.limpiar();
    EXPECT_EQ(esperar(provider.pedirRecarga(2000, "")), "Monto no válido");
    EXPECT_EQ(e.server.peticiones().size(), 1u);
    EXPECT_EQ(balance(), 2);
    EXPECT_FALSE(provider.guardando());

    // Went through, but the quiet reload failed: the error view.
    EXPECT_EQ(esperar(provider.pedirRecarga(2000, "")), std::nullopt);
    EXPECT_EQ(provider.state(), LoadState::error);
    EXPECT_EQ(provider.error(), "No hay saldo");
    EXPECT_EQ(balance(), 2);

    // Offline: the client's text, nothing queued.
    e.server.bajar();
    EXPECT_EQ(esperar(provider.cancelarRecarga("42")), QString::fromUtf8(kSinConexion));
    EXPECT_TRUE(cola().empty());
}

TEST_F(BillingProviderTest, AnEstimateAndADownloadGiveNothingForAnyFailure) {
    e.server.enCola("POST", "/api/admin/billing/estimar",
                    {Respuesta{.body = R"({"data":{"totalMicros":20000000}})"},
                     Respuesta{.status = 500, .body = "{}"}});
    // The second download succeeds with an empty body, which counts as a failure: an empty receipt
    // is of no use to the caller.
    e.server.enCola("GET", "/c/7.pdf", {Respuesta{.body = "%PDF"}, Respuesta{.body = ""}});
    const std::optional<EstimacionDeRecarga> estimada = esperar(provider.estimar(2000));
    ASSERT_TRUE(estimada);
    EXPECT_EQ(estimada->desglose.totalMicros, 20'000'000);
    EXPECT_EQ(esperar(provider.estimar(2000)), std::nullopt);
    EXPECT_EQ(esperar(provider.descargarComprobante("/c/7.pdf")), QByteArray("%PDF"));
    EXPECT_EQ(esperar(provider.descargarComprobante("/c/7.pdf")), std::nullopt);
    // An absolute address on another host gives nothing, whereas the same path on the server's own
    // host worked above.
    EXPECT_EQ(esperar(provider.descargarComprobante("https://otro.example/c/7.pdf")), std::nullopt);
    // Neither call touches the holder's shared state, so a failed estimate or download cannot turn
    // the billing page into its error view.
    EXPECT_TRUE(avisos.empty());
}

}  // namespace
