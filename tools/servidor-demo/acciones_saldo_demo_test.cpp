/*
 * Checks the demo server's billing writes by reading the state after them. SetUp loads the seeded
 * data and signs in; con() sends a request under the billing path with that token, and
 * pendientes() reads the waiting top-ups back. The seed holds one such top-up, so the counts start
 * from 1, and the tests expect a refused write to leave them as they were.
 */
#include "servidor_demo_prueba.h"

namespace {

// The panel's writes on the balance over the seeded data, each followed by the read that shows
// it.
class SaldoDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar();
    }

    // An empty `ruta` addresses the billing state itself.
    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/admin/billing" + ruta, cuerpo, token_);
    }
    Json pendientes() {
        const Recibida estado = con("GET", "");
        // EXPECT, not ASSERT: a method that returns a value can't stop the test with a fatal
        // assertion.
        EXPECT_EQ(estado.status, 200);
        return estado.cuerpo["data"]["pendingRecharges"];
    }

    QByteArray token_;
};

TEST_F(SaldoDemoTest, AnAnnouncedTopUpWaitsInTheStateUntilItIsCancelled) {
    ASSERT_EQ(pendientes().size(), 1u);
    const Recibida anotada = con("POST", "/recargas", {{"amountCents", 2500}, {"note", "ref 7"}});
    ASSERT_EQ(anotada.status, 200);
    const std::string id = anotada.cuerpo["data"]["id"];
    Json ahora = pendientes();
    ASSERT_EQ(ahora.size(), 2u);
    EXPECT_EQ(ahora[1]["id"], id);
    // One cent is 10,000 micros, so 2500 cents give 25,000,000.
    EXPECT_EQ(ahora[1]["micros"], 25'000'000);

    EXPECT_EQ(con("POST", "/recargas", {{"amountCents", 99}}).status, 422);
    EXPECT_EQ(con("POST", "/recargas", {{"amountCents", "2500"}}).status, 422);
    EXPECT_EQ(pendientes().size(), 2u);

    EXPECT_EQ(con("DELETE", "/recargas/" + QString::fromStdString(id)).status, 200);
    EXPECT_EQ(con("DELETE", "/recargas/rec-demo-1").status, 200);
    EXPECT_TRUE(pendientes().empty());
    // The id went with the delete above, so the same call now finds nothing.
    EXPECT_EQ(con("DELETE", "/recargas/rec-demo-1").status, 404);
}

TEST_F(SaldoDemoTest, TheEstimateIncludesTheTaxAndCountsMessagesByTheStatesPrices) {
    const Recibida estimada = con("POST", "/estimar", {{"amountCents", 2300}});
    ASSERT_EQ(estimada.status, 200);
    const Json& data = estimada.cuerpo["data"];
    EXPECT_EQ(data["totalMicros"], 23'000'000);
    // 23,000,000 / 1.15 = 20,000,000, which leaves 3,000,000 of tax.
    EXPECT_EQ(data["impuesto"]["subtotal"], 20'000'000);
    EXPECT_EQ(data["impuesto"]["impuesto"], 3'000'000);
    EXPECT_EQ(data["impuesto"]["etiqueta"], "IVA 15 %");
    ASSERT_EQ(data["estimaciones"].size(), 3u);
    // Messages are counted on the subtotal, not the total: 1250 here.
    EXPECT_EQ(data["estimaciones"][0]["mensajes"], 20'000'000 / 16'000);
    // A free category has no count.
    EXPECT_FALSE(data["estimaciones"][2].contains("mensajes"));
    EXPECT_EQ(con("POST", "/estimar", {{"amountCents", 0}}).status, 400);
}

TEST_F(SaldoDemoTest, PlanAndHelpRequestsAreReceived) {
    EXPECT_EQ(con("POST", "/ayuda", Json::object()).status, 200);
    EXPECT_EQ(con("POST", "/ayuda", {{"amountCents", 1235}, {"note", "x"}}).status, 200);
    EXPECT_EQ(con("POST", "/ayuda", {{"amountCents", 12.5}}).status, 400);
    // Outside the free version a plan request leaves the state as it was.
    EXPECT_EQ(con("POST", "/contratar", Json::object()).status, 200);
    EXPECT_EQ(pendientes().size(), 1u);
}

}  // namespace
