/*
 * Exercises the demo server's payment routes end to end: requests go in with a session token, and
 * later reads show what each write left behind. The fixture loads the sample data and then logs
 * in, so the tests start from five payments and share one token. Reads go through the same routes
 * as the writes, so the tests see only what a client would see. Expected counts, ids and names
 * depend on the sample data and have to change with it.
 */
#include "servidor_demo_prueba.h"

namespace {

// The monthly payments over the seeded history, each write followed by the reads that show it.
class PagosDeLaDemoTest : public ServidorDemoTest {
protected:
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar("plataforma@marvessa.ec");
    }

    Recibida con(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, "/api/pagos" + ruta, cuerpo, token_);
    }
    // Fetches the first page again on each call, so a check sees the state after the latest write
    // and not a saved copy. The payment must be on page 0 to be found.
    Json pago(const std::string& id) {
        const Json pagos = con("GET", "?pagina=0&estado=todos").cuerpo;
        for (const Json& p : pagos["data"]) {
            if (p.value("id", "") == id) {
                return p;
            }
        }
        // A null result makes the field comparisons in the tests fail with a readable message,
        // because indexing a temporary null Json by key gives null.
        return nullptr;
    }

    QByteArray token_;
};

TEST_F(PagosDeLaDemoTest, ThePagesFilterByStateAndTheSamplePhotosAreServed) {
    const Recibida todos = con("GET", "?pagina=0&estado=todos");
    EXPECT_EQ(todos.cuerpo["data"].size(), 5u);
    // All five payments fit on page 0, so no next page is announced and page 1, asked for below,
    // comes back empty.
    EXPECT_EQ(todos.cuerpo["siguiente"], false);
    const Recibida pendientes = con("GET", "?pagina=0&estado=pendiente");
    ASSERT_EQ(pendientes.cuerpo["data"].size(), 1u);
    EXPECT_EQ(pendientes.cuerpo["data"][0]["id"], "pg-105");
    EXPECT_EQ(con("GET", "?pagina=1&estado=todos").cuerpo["data"].size(), 0u);
    EXPECT_EQ(con("GET", "/empresas?q=luna").cuerpo["data"].size(), 1u);
    EXPECT_EQ(con("GET", "/empresas?q=").cuerpo["data"].size(), 3u);

    EXPECT_EQ(con("GET", "/pg-103/fotos").cuerpo["data"].size(), 2u);
    for (const char* foto : {"/api/pagos/pg-103/fotos/f-1", "/api/pagos/pg-103/fotos/f-2"}) {
        const auto [status, tipo, bytes] = pedir("GET", foto, token_);
        EXPECT_EQ(status, 200) << foto;
        // QImage::fromData gives a null image for bytes it cannot decode, so this checks that the
        // body is a real picture and not just a 200.
        EXPECT_FALSE(QImage::fromData(bytes).isNull()) << foto;
    }
    EXPECT_EQ(con("GET", "/pg-101/fotos").cuerpo["data"].size(), 0u);
    EXPECT_EQ(con("GET", "/nada/fotos").status, 404);
}

TEST_F(PagosDeLaDemoTest, ARecordedPaymentGoesThroughItsReviewAndShowsOnEachRead) {
    const Recibida creado = con("POST", "",
                                {{"tenantId", "t-andina"},
                                 {"periodo", "2026-12"},
                                 {"totalCents", 2900},
                                 {"metodo", "transferencia"},
                                 {"referencia", "TRX-1"}});
    ASSERT_EQ(creado.status, 200);
    const std::string id = creado.cuerpo["data"]["id"];
    EXPECT_EQ(pago(id)["estado"], "borrador");
    EXPECT_EQ(pago(id)["empresa"], "Distribuidora Andina");
    // A new payment goes to the top of the list.
    EXPECT_EQ(con("GET", "?pagina=0&estado=todos").cuerpo["data"][0]["id"], id);

    QByteArray png;
    // The buffer writes straight into png, so after the save that array holds the encoded file,
    // ready to upload and to compare byte for byte.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    const QString fotos = QString::fromStdString("/api/pagos/" + id + "/fotos");
    const Recibida subida = subirBytes(fotos, png, "application/octet-stream", token_);
    ASSERT_EQ(subida.status, 200);
    EXPECT_EQ(pago(id)["fotos"], 1);
    const std::string foto = subida.cuerpo["data"]["id"];
    EXPECT_EQ(std::get<2>(pedir("GET", fotos + "/" + QString::fromStdString(foto), token_)), png);

    const QString ruta = QString::fromStdString("/" + id);
    // A draft cannot skip a step: approval answers 409 until the payment has been sent and is
    // pendiente.
    EXPECT_EQ(con("POST", ruta + "/aprobar").status, 409);
    EXPECT_EQ(con("POST", ruta + "/enviar").status, 200);
    EXPECT_EQ(pago(id)["estado"], "pendiente");
    EXPECT_EQ(con("POST", ruta + "/aprobar").status, 200);
    EXPECT_EQ(pago(id)["estado"], "aprobado");
    EXPECT_EQ(pago(id)["revisado"], "Paula Ortega");
    EXPECT_TRUE(pago(id)["vigenteHasta"].is_string());
    EXPECT_EQ(con("POST", ruta + "/anular", {{"motivo", "Duplicado"}}).status, 200);
    EXPECT_EQ(pago(id)["estado"], "anulado");
    EXPECT_EQ(pago(id)["motivo"], "Duplicado");
    // Annulling removes the end date that approval had set, and the line after shows that an
    // annulled payment takes no more photos.
    EXPECT_FALSE(pago(id).contains("vigenteHasta"));
    EXPECT_EQ(subirBytes(fotos, png, "application/octet-stream", token_).status, 409);

    // An empty reason is accepted here and kept as empty text.
    EXPECT_EQ(con("POST", "/pg-105/rechazar", {{"motivo", ""}}).status, 200);
    EXPECT_EQ(pago("pg-105")["estado"], "rechazado");
    EXPECT_EQ(pago("pg-105")["motivo"], "");
    EXPECT_EQ(con("POST", "",
                  {{"tenantId", "nadie"},
                   {"periodo", "2026-12"},
                   {"totalCents", 100},
                   {"metodo", "otro"}})
                  .status,
              404);
}

TEST_F(PagosDeLaDemoTest, AFreeTrialIsListedAndItsDaysAndReasonAreChecked) {
    // Each refused request breaks one rule only: 91 days is too long, and then "ab" is too short a
    // reason. The third request has both values in range and passes.
    EXPECT_EQ(
        con("POST", "/pruebas/gratis", {{"tenantId", "t-luna"}, {"dias", 91}, {"motivo", "Feria"}})
            .status,
        422);
    EXPECT_EQ(
        con("POST", "/pruebas/gratis", {{"tenantId", "t-luna"}, {"dias", 7}, {"motivo", "ab"}})
            .status,
        422);
    ASSERT_EQ(
        con("POST", "/pruebas/gratis", {{"tenantId", "t-luna"}, {"dias", 7}, {"motivo", "Feria"}})
            .status,
        200);
    // The trial is stored as an approved payment of 0 cents, first among the approved ones, with
    // the days and the reason joined in its motivo.
    const Json primero = con("GET", "?pagina=0&estado=aprobado").cuerpo["data"][0];
    EXPECT_EQ(primero["empresa"], "Bisutería Luna");
    EXPECT_EQ(primero["totalCents"], 0);
    EXPECT_EQ(primero["motivo"], "Prueba gratuita de 7 días: Feria");
}

}  // namespace
