// Signing an invoice on this device and sending it: a certificate and a software signer made
// with OpenSSL, the loopback server, and the signed XML checked with xmlsec1.
#include "data/repositories/firmar_y_enviar_factura.h"

#include "../core/firma/certificados_de_prueba.h"
#include "core/firma/certificado.h"
#include "data/datasources/facturacion_remote_datasource.h"
#include "domain/entities/borrador_de_factura.h"
#include "entorno.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The third digit is 6, so the tests that use this RUC are not asked about the holder. kComprador
// is also the card number in the test certificate.
const QString kRuc = QStringLiteral("1762345678001");
const QString kComprador = QStringLiteral("0912345678");
const std::string kRuta = "/api/admin/facturacion/comprobantes/f%2F1";

// RSA PKCS#1 v1.5 over SHA-256 with the test key, as the host signs.
class FirmanteDeFactura : public FirmanteDelAparato {
public:
    using FirmanteDelAparato::FirmanteDelAparato;

    // The first EVP_DigestSign gets no buffer and only reports the largest size. The second writes
    // the signature and sets largo to the real length, to which the array is then cut. If the
    // setup or the size query fails, the result is an empty array.
    QCoro::Task<QByteArray> firmar(QByteArray datos) const override {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::size_t largo = 0;
        QByteArray firma;
        if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, llaveRsaDePrueba()) == 1 &&
            EVP_DigestSign(ctx, nullptr, &largo,
                           reinterpret_cast<const unsigned char*>(datos.constData()),
                           std::size_t(datos.size())) == 1) {
            firma.resize(qsizetype(largo));
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(firma.data()), &largo,
                           reinterpret_cast<const unsigned char*>(datos.constData()),
                           std::size_t(datos.size()));
            firma.resize(qsizetype(largo));
        }
        // Released before co_return and outside the if, so the context is freed on the failing
        // path too.
        EVP_MD_CTX_free(ctx);
        co_return firma;
    }
};

// Stands in for a dialog: a task that finishes with the given answer without waiting for anyone.
QCoro::Task<bool> contestar(bool respuesta) {
    co_return respuesta;
}

// The holder "ANA PEREZ" with the identity card 0912345678, issued by a test authority.
QByteArray certificado(std::optional<QByteArray> hasta = std::nullopt) {
    PedidoDeCertificado p;
    p.emisor = {{"2.5.4.6", V_ASN1_PRINTABLESTRING, "EC"},
                {"2.5.4.3", V_ASN1_UTF8STRING, "Entidad de Prueba"}};
    // The common name is the one expected in the question about the holder, and the serial number
    // attribute holds the identity card.
    p.sujeto = {{"2.5.4.3", V_ASN1_UTF8STRING, "ANA PEREZ"},
                {"2.5.4.5", V_ASN1_PRINTABLESTRING, "0912345678"}};
    p.usoDeLlave = QByteArray::fromHex("030206C0");
    // Without a value the certificate is one that can sign. A test passes an end date to get an
    // expired one.
    p.hastaCrudo = std::move(hasta);
    return certificadoDePrueba(p);
}

// The chain holds just the given certificate. The alias is a fixed text that the test signer
// receives but does not use to find its key.
FirmaGuardada firmaCon(const QByteArray& der) {
    return FirmaGuardada(QStringLiteral("0123456789abcdef0123456789abcdef01234567"), {der}, false,
                         true, ProteccionDeFirma::pin);
}

// The RUC and the buyer are parameters so that a test can have the server return an invoice other
// than the one being signed. The name holds a character reference on purpose: canonical XML writes
// the character itself, so a digest taken over the raw text would not verify.
std::string facturaSinFirmar(const QString& ruc, const QString& comprador) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><factura id=\"comprobante\" "
           "version=\"1.1.0\"><infoTributaria><ambiente>1</ambiente><ruc>" +
           ruc.toStdString() +
           "</ruc><secuencial>000000123</secuencial></infoTributaria><infoFactura>"
           "<tipoIdentificacionComprador>05</tipoIdentificacionComprador>"
           "<razonSocialComprador>ANA P&#201;REZ</razonSocialComprador>"
           "<identificacionComprador>" +
           comprador.toStdString() +
           "</identificacionComprador><importeTotal>17.27</importeTotal></infoFactura>"
           "</factura>";
}

// The XML travels beside "data", not inside it. The state here is "borrador", different from the
// other two answers, so a test can tell which one a result came from.
std::string numerado(const std::string& xml) {
    return Json{{"data", {{"id", "f/1"}, {"estado", "borrador"}, {"numero", "001-001-000000123"}}},
                {"xml", xml}}
        .dump();
}

class FirmarYEnviarTest : public ConUsuario {
protected:
    // The routes go in after the base set-up. Reading the document again gives "firmado" and
    // sending it gives "autorizado", which lets the tests know whether the result is the server's
    // final answer or a second reading.
    void SetUp() override {
        ConUsuario::SetUp();
        e.server.on("GET", kRuta,
                    Respuesta{.body = R"({"data":{"id":"f/1","estado":"firmado",)"
                                      R"("numero":"001-001-000000123"}})"});
        e.server.on("POST", kRuta + "/numerar",
                    Respuesta{.body = numerado(facturaSinFirmar(kRuc, kComprador))});
        e.server.on("POST", kRuta + "/firmado",
                    Respuesta{.body = R"({"data":{"id":"f/1","estado":"autorizado",)"
                                      R"("numero":"001-001-000000123"}})"});
    }

    // Each callback records that it was called and replies from the fixture's fields. The fields
    // are read at the moment of the call, so a test sets firmarIgual and confirmado before calling
    // firmar().
    PreguntasAlFirmar preguntas() {
        PreguntasAlFirmar p;
        p.titular = [this](QString texto) {
            preguntado = texto;
            return contestar(firmarIgual);
        };
        p.quienFirma = [this] {
            ++confirmaciones;
            return contestar(confirmado);
        };
        p.alEmpezar = [this] {
            ++empezadas;
        };
        // Swaps the device's signer for the OpenSSL one, keeping the alias and chain of the
        // signature in use.
        p.firmante = [](const FirmaGuardada& firma) -> std::unique_ptr<FirmanteDelAparato> {
            return std::make_unique<FirmanteDeFactura>(firma.alias, firma.cadena);
        };
        return p;
    }

    // Runs the whole flow to its end. The issuer has only an id and a RUC, and the buyer is always
    // kComprador, so a mismatch has to come from the certificate, the ruc argument or the server's
    // XML.
    FacturaFirmada firmar(const QByteArray& der, const QString& ruc = kRuc) {
        const FactEmisor emisor{.id = QStringLiteral("e1"), .ruc = ruc};
        return esperar(firmarYEnviarFactura(fuente, reloj, QStringLiteral("f/1"), firmaCon(der),
                                            emisor, kComprador, preguntas()));
    }

    // Empty when no signed invoice was posted, which is how the tests tell a stop before sending
    // from a refusal by the server.
    std::optional<Peticion> enviado() const {
        return ultimaPeticion(e.server,
                              [](const Peticion& p) { return p.path == kRuta + "/firmado"; });
    }

    FacturacionRemoteDataSource fuente{e.api};
    // The certificates are made during the test, valid from the second they are made: signing
    // happens a minute later, so a slow machine never signs before they start.
    ManualClock reloj{QDateTime::currentDateTimeUtc().addSecs(60)};
    // Optional, so that a question never asked differs from one asked with an empty text.
    std::optional<QString> preguntado;
    // By default both questions are accepted; a test turns off the one it wants refused.
    bool firmarIgual = true;
    bool confirmado = true;
    int confirmaciones = 0;
    int empezadas = 0;
};

TEST_F(FirmarYEnviarTest, TheSignedInvoiceVerifiesAndTheAnswerIsShown) {
    const QByteArray der = certificado();
    const FacturaFirmada hecho = firmar(der);
    EXPECT_FALSE(hecho.error) << hecho.error->toStdString();
    EXPECT_FALSE(preguntado);  // a third digit 6 is no natural person's RUC
    EXPECT_EQ(empezadas, 1);
    ASSERT_TRUE(hecho.comprobante);
    EXPECT_EQ(hecho.comprobante->estado, QStringLiteral("autorizado"));
    EXPECT_EQ(hecho.aviso, QStringLiteral("Factura 001-001-000000123 autorizada por el SRI."));
    EXPECT_FALSE(hecho.avisoDeError);

    const std::optional<Peticion> envio = enviado();
    ASSERT_TRUE(envio);
    const std::string xml = Json::parse(envio->body).at("xml").get<std::string>();
    QTemporaryDir dir;
    QFile archivo(dir.filePath(QStringLiteral("factura.xml")));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(QByteArray::fromStdString(xml));
    // Closed before xmlsec1 starts, so that everything written is on disk when the other process
    // reads it.
    archivo.close();
    QProcess xmlsec;
    // The test authority is no trusted one: the signature is checked with the certificate's key.
    xmlsec.start(QStringLiteral("xmlsec1"),
                 {QStringLiteral("--verify"), QStringLiteral("--id-attr:id"),
                  QStringLiteral("factura"), QStringLiteral("--insecure"), archivo.fileName()});
    // Also false when the program cannot be started, so a machine without xmlsec1 fails the test
    // instead of passing it.
    ASSERT_TRUE(xmlsec.waitForFinished(30000));
    EXPECT_EQ(xmlsec.exitCode(), 0) << xmlsec.readAllStandardError().toStdString();
}

TEST_F(FirmarYEnviarTest, NothingIsAskedOrSentForAnUnusableCertificate) {
    const QByteArray vencido = certificado(QByteArray("200101000000Z"));
    const FacturaFirmada hecho = firmar(vencido);
    // The expected text comes from the same function and the same clock, so the flow must report
    // exactly the reason given when such a certificate is loaded.
    EXPECT_EQ(hecho.error,
              motivoParaNoCargar(CertificadoFirma::leer(vencido), reloj.ahora().toLocalTime()));
    ASSERT_TRUE(hecho.error);
    EXPECT_TRUE(hecho.error->startsWith(QStringLiteral("Esta firma venció el 01/01/2020")));
    EXPECT_FALSE(hecho.comprobante);
    // The check comes before the PIN and before numbering: an expired certificate must not use up
    // an invoice number.
    EXPECT_EQ(confirmaciones, 0);
    EXPECT_TRUE(e.server.peticiones().empty());
}

TEST_F(FirmarYEnviarTest, ANaturalPersonsRucOfAnotherCardAsksFirst) {
    const QByteArray der = certificado();
    firmarIgual = false;
    // The first ten digits of this RUC, 1712345678, are not the certificate's card, 0912345678.
    // That difference brings up the question.
    const FacturaFirmada negado = firmar(der, QStringLiteral("1712345678001"));
    EXPECT_EQ(preguntado, preguntaDeTitular(QStringLiteral("1712345678001"),
                                            QStringLiteral("ANA PEREZ"), kComprador));
    // Refusing is a choice and not a failure, so the result has neither an error nor a document.
    EXPECT_FALSE(negado.error);
    EXPECT_FALSE(negado.comprobante);
    EXPECT_EQ(confirmaciones, 0);
    EXPECT_TRUE(e.server.peticiones().empty());

    // Declining the PIN stops too.
    firmarIgual = true;
    confirmado = false;
    const FacturaFirmada sinPin = firmar(der, QStringLiteral("1712345678001"));
    // One and not two: the refused question about the holder stopped the first attempt before the
    // PIN was requested.
    EXPECT_EQ(confirmaciones, 1);
    EXPECT_FALSE(sinPin.error);
    // alEmpezar must wait for both consents, so no progress is shown for work that never starts.
    EXPECT_EQ(empezadas, 0);
    EXPECT_TRUE(e.server.peticiones().empty());
}

TEST_F(FirmarYEnviarTest, AFailureAfterNumberingRereadsTheDocument) {
    const QString distinta =
        QStringLiteral("El servidor armó una factura distinta de esta: no se firmó.");
    // In the first four cases the server's XML has another RUC, another buyer, none of the fields,
    // or an unclosed comment after the root. All must stop before sending. The last is signed and
    // sent, and the server's refusal gives the error text.
    const struct {
        std::string numeracion;
        Respuesta envio;
        QString error;
        bool firmo;
    } casos[] = {
        {numerado(facturaSinFirmar(QStringLiteral("1790011223001"), kComprador)),
         {},
         distinta,
         false},
        {numerado(facturaSinFirmar(kRuc, QStringLiteral("9999999999999"))), {}, distinta, false},
        {numerado("<factura id=\"comprobante\"></factura>"), {}, distinta, false},
        {numerado(facturaSinFirmar(kRuc, kComprador) + "<!--"), {}, distinta, false},
        {numerado(facturaSinFirmar(kRuc, kComprador)),
         Respuesta{.status = 422, .body = R"({"message":"El SRI no contesta."})"},
         QStringLiteral("El SRI no contesta."), true},
    };
    const QByteArray der = certificado();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.numeracion);
        // Drops the requests of the previous case, so that enviado() reflects this one alone. The
        // GET answer registered in SetUp is still needed.
        e.server.limpiar();
        e.server.on("POST", kRuta + "/numerar", Respuesta{.body = caso.numeracion});
        e.server.on("POST", kRuta + "/firmado", caso.envio);
        const FacturaFirmada hecho = firmar(der);
        EXPECT_EQ(hecho.error, caso.error);
        EXPECT_EQ(enviado().has_value(), caso.firmo);
        ASSERT_TRUE(hecho.comprobante);  // read again
        // Numbering answered "borrador", so "firmado" can only come from the GET made after the
        // failure. The screen then shows the document as the server holds it.
        EXPECT_EQ(hecho.comprobante->estado, QStringLiteral("firmado"));
        EXPECT_FALSE(hecho.aviso);
    }
}

}  // namespace
