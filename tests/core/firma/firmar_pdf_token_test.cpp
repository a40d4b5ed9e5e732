/*
 * Runs the whole path of a token signature: a signature file is imported through the signing
 * channel, and the alias it returns names the key that then signs a one-page PDF. Import and
 * signing share one in-process messenger, so the channel has to be open before either starts. The
 * signed file is then checked with pdfsig and qpdf, and its new objects by number.
 */
#include "core/firma/firma_del_aparato.h"
#include "core/firma/pdf_incremental.h"

#include "archivos_de_firma.h"
#include "esperar.h"
#include "in_process_messenger.h"
#include "llavero.h"
#include "manual_clock.h"
#include "method_channel.h"
#include "pdf_de_prueba.h"
#include "signing_channel.h"
#include "softhsm_token.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// As the host's main does: the module's configuration is named before any thread starts.
const bool kEntornoListo = (prepareSigningEnvironment(), true);

// Copies the bytes, so the vector passed in may be a temporary.
QByteArray comoQt(const std::vector<uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The signature file imported into a fresh token through the channel, as the settings do.
QString importar(BinaryMessenger& mensajero, ArchivosDeFirma& archivos) {
    MethodChannel cliente(mensajero, QString::fromLatin1(kSigningChannel));
    std::optional<MethodResponse> respuesta;
    cliente.invokeMethod("importar",
                         EncodableMap{{"p12", EncodableBytes(archivos.bytes("firma.p12"))},
                                      {"clave", std::string(kClave)}},
                         [&](const MethodResponse& r) { respuesta = r; });
    // The wait runs the event loop, so a reply that is delivered through it can arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return respuesta.has_value(); }, 60000));
    // An error reply, a result that is not a map or an alias that is not text all end in an empty
    // string, which the caller's length check turns into a failure.
    const EncodableValue* valor = respuesta ? respuesta->result() : nullptr;
    const auto* mapa = valor ? valor->as<EncodableMap>() : nullptr;
    const EncodableValue* alias = mapa ? mapa->find("alias") : nullptr;
    return alias && alias->is<std::string>() ? QString::fromStdString(*alias->as<std::string>())
                                             : QString();
}

TEST(FirmarPdfConElToken, UnCertificadoA4FirmadoConLaLlaveDelTokenEsValido) {
    SALTAR_SIN_LLAVERO();
    ASSERT_TRUE(kEntornoListo);
    // Cleared before the channel opens, so no key from an earlier run is in the token.
    ASSERT_TRUE(QDir(tokenPlace().folder).removeRecursively());
    ArchivosDeFirma archivos;
    ASSERT_TRUE(archivos.listo()) << archivos.error().toStdString();
    InProcessMessenger mensajero;
    const auto canal = openSigningChannel(mensajero);
    const QString alias = importar(mensajero, archivos);
    ASSERT_EQ(alias.size(), 40);

    // The signer's own certificate goes first and its issuer's after it.
    const FirmanteDelAparato firmante(
        alias, {comoQt(archivos.der("firma.pem")), comoQt(archivos.der("ca.pem"))}, &mensajero);
    const QByteArray entrada = pdfDePodofo({kA4});
    const _Pdf leido = _Pdf::leer(entrada);
    const ManualClock reloj(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 3), Qt::UTC));
    const QByteArray firmado = esperar(firmarPdf(entrada, firmante, QStringLiteral("Certificado"),
                                                 SelloVisible::certificado, reloj),
                                       60000);

    ASSERT_TRUE(firmado.startsWith(entrada));
    const Salida pdfsig = correr(QStringLiteral("pdfsig"), {}, firmado);
    EXPECT_TRUE(pdfsig.texto.contains(QStringLiteral("Signature Field Name: Firma Velarix 1")))
        << pdfsig.texto.toStdString();
    EXPECT_TRUE(pdfsig.texto.contains(QStringLiteral("Signature is Valid.")))
        << pdfsig.texto.toStdString();
    EXPECT_TRUE(pdfsig.texto.contains(QStringLiteral("Total document signed")));
    EXPECT_TRUE(pdfsig.texto.contains(QStringLiteral("Ana Prueba Mora")));
    esperarQpdfLimpio(firmado);

    // One widget on the (last) page, and the five new objects from the first free number on.
    const QHash<qint64, _Objeto> nuevos = _objetos(firmado.mid(entrada.size()));
    EXPECT_EQ(firmado.count("/Subtype /Widget"), 1);
    // PDF order is x1 y1 x2 y2: a box 260 points wide and 62 high.
    EXPECT_TRUE(firmado.contains("/Rect [167.5 120 427.5 182]"));
    const qint64 base = baseDe(leido);
    QList<qint64> numeros = nuevos.keys();
    std::sort(numeros.begin(), numeros.end());
    // Existing objects that the update rewrites keep their lower numbers and sort first, so the
    // new ones are the last five. If the first free number were 10, they would be 10 to 14.
    EXPECT_EQ(numeros.mid(numeros.size() - 5),
              (QList<qint64>{base, base + 1, base + 2, base + 3, base + 4}));
}

}  // namespace
