/*
 * Signs with a key held on a token and has two outside programs, openssl and xmlsec1, judge the
 * result. SetUp starts from an empty token folder, opens the signing channel, imports firma.p12
 * and keeps its alias and chain; from these each case builds its signer. The signer is given the
 * messenger that the channel was opened on, so its requests reach that channel. The results are
 * written to the temporary folder because the programs read files.
 */
#include "archivos_de_firma.h"
#include "in_process_messenger.h"
#include "llavero.h"
#include "method_channel.h"
#include "secure_storage/secret_service_storage.h"
#include "signing_channel.h"
#include "signing_store.h"
#include "softhsm_token.h"

#include "core/firma/cms.h"
#include "core/firma/firma_del_aparato.h"
#include "core/firma/sha256.h"
#include "core/firma/xades.h"
#include "esperar.h"
#include "manual_clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const bool kEntornoListo = (prepareSigningEnvironment(), true);

// The CMS and invoice builders with the device signer: the key sits on the token and the
// signature comes back over the channel.
class DocumentosFirmadosEnElToken : public ::testing::Test {
protected:
    void SetUp() override {
        SALTAR_SIN_LLAVERO();
        ASSERT_TRUE(kEntornoListo);
        ASSERT_TRUE(QDir(tokenPlace().folder).removeRecursively());
        ASSERT_TRUE(archivos_.listo()) << archivos_.error().toStdString();
        // This store and the one that imports below are separate objects over the same keyring;
        // the channel finds the imported key by its alias on the token.
        canal_ = openSigningChannel(messenger_, std::make_shared<SigningStore>(llavero_));
        const ImportResult importada =
            SigningStore(llavero_).importPfx(archivos_.bytes("firma.p12"), kClave);
        ASSERT_TRUE(importada.error.empty()) << importada.error;
        for (const std::vector<uint8_t>& der : importada.chain) {
            cadena_.append(
                QByteArray(reinterpret_cast<const char*>(der.data()), qsizetype(der.size())));
        }
        alias_ = QString::fromStdString(importada.alias);
    }

    // False also on a short write. The file closes on return, so the bytes are on disk before a
    // program reads them.
    bool escribir(const QString& nombre, const QByteArray& bytes) {
        QFile file(archivos_.ruta(nombre));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    ArchivosDeFirma archivos_;
    SecretServiceStorage llavero_;
    InProcessMessenger messenger_;
    // Declared after the keyring and the messenger, so it is destroyed before them.
    std::unique_ptr<MethodChannel> canal_;
    QList<QByteArray> cadena_;
    QString alias_;
};

TEST_F(DocumentosFirmadosEnElToken, OpensslAceptaElCms) {
    const FirmanteDelAparato firmante(alias_, cadena_, &messenger_);
    const QByteArray contenido = "Rangos firmados de un PDF.";
    const QByteArray cms = esperar(armarCms(firmante, sha256(contenido)), 60000);
    ASSERT_TRUE(escribir("firma.cms", cms) && escribir("contenido", contenido));
    QByteArray salida;
    // The CMS was built from the digest alone, so the content has to be given apart; -binary keeps
    // openssl from changing its line ends.
    EXPECT_TRUE(archivos_.openssl(
        {"cms", "-verify", "-binary", "-inform", "DER", "-in", "firma.cms", "-content", "contenido",
         "-CAfile", "ca.pem", "-purpose", "any", "-out", "/dev/null"},
        &salida))
        << archivos_.error().toStdString();
}

TEST_F(DocumentosFirmadosEnElToken, Xmlsec1AceptaLaFactura) {
    const FirmanteDelAparato firmante(alias_, cadena_, &messenger_);
    const ManualClock reloj(QDateTime::currentDateTimeUtc());
    const QString factura = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><factura id=\"comprobante\" "
        "version=\"1.1.0\"><infoTributaria><razonSocial>Consultorio Mora</razonSocial>"
        "</infoTributaria></factura>");
    const QString firmada = esperar(firmarFacturaXades(firmante, factura, reloj), 60000);
    ASSERT_TRUE(escribir("firmada.xml", firmada.toUtf8()));
    QProcess xmlsec;
    xmlsec.setProcessChannelMode(QProcess::MergedChannels);
    // Without a DTD, xmlsec1 must be told that "id" of "factura" is an ID before a reference to
    // "#comprobante" can resolve.
    xmlsec.start("xmlsec1", {"--verify", "--trusted-pem", archivos_.ruta("ca.pem"), "--id-attr:id",
                             "factura", archivos_.ruta("firmada.xml")});
    // Also false when xmlsec1 cannot be started.
    ASSERT_TRUE(xmlsec.waitForFinished(60000));
    EXPECT_EQ(xmlsec.exitCode(), 0) << xmlsec.readAll().toStdString();
}

}  // namespace
