/*
 * Checks armarCms, which wraps a signer's certificate chain and a SHA-256 digest in a detached CMS
 * signature. One test gives the result to the openssl command, then walks the same DER by hand and
 * compares the signed attributes with the bytes the test signer recorded in `recibido`. The other
 * passes chains that must be refused and checks that nothing reached the signer. The fixture holds
 * the chain and its working files; if they could not be made, SetUp stops the case.
 */
#include "cadena_de_prueba.h"
#include "firmante_de_prueba.h"

#include "core/firma/certificado.h"
#include "core/firma/cms.h"
#include "core/firma/der.h"
#include "core/firma/sha256.h"
#include "esperar.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const QByteArray kContenido = "Contenido firmado: los rangos de un PDF.\n";

QString oidDe(const QByteArray& der, const Tlv& elemento) {
    return derLeerOid(der, derHijos(der, elemento).at(0));
}

QByteArray entero(const QByteArray& der, const Tlv& elemento) {
    return derEntero(der, elemento).toByteArray();
}

class Cms : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cadena_.lista()) << cadena_.error().toStdString(); }

    // The key is firmante.key whatever the chain, so the refusal cases pair it with certificates
    // it does not belong to.
    FirmanteDePrueba firmante(QList<QByteArray> cadena) const {
        return FirmanteDePrueba(std::move(cadena), cadena_.leer(QStringLiteral("firmante.key")));
    }

    CadenaDePrueba cadena_;
};

TEST_F(Cms, OpensslLaVerificaConLaCadenaEnteraYTresAtributos) {
    const FirmanteDePrueba yo = firmante(cadena_.cadena());
    const QByteArray resumen = sha256(kContenido);
    const QByteArray cms = esperar(armarCms(yo, resumen));
    ASSERT_TRUE(cadena_.escribir("firma.cms", cms) && cadena_.escribir("contenido", kContenido) &&
                cadena_.escribir("otro", kContenido + "x"));
    const QStringList verificar = {"cms", "-verify",   "-binary",   "-inform",  "DER",
                                   "-in", "firma.cms", "-CAfile",   "raiz.pem", "-purpose",
                                   "any", "-out",      "/dev/null", "-content"};
    QByteArray salida;
    EXPECT_TRUE(cadena_.correr("openssl", verificar + QStringList{"contenido"}, &salida))
        << salida.toStdString();
    EXPECT_FALSE(cadena_.correr("openssl", verificar + QStringList{"otro"}));

    // ContentInfo { signedData, [0] SignedData }.
    const Tlv info = derLeer(cms, 0);
    ASSERT_EQ(info.fin(), cms.size());
    EXPECT_EQ(oidDe(cms, info).toStdString(), "1.2.840.113549.1.7.2");
    // From ContentInfo, child 1 is the [0] wrapper and its child the SignedData sequence, whose
    // fields land in `datos`.
    const QList<Tlv> datos = derHijos(cms, derHijos(cms, derHijos(cms, info).at(1)).at(0));
    ASSERT_EQ(datos.size(), 5);  // version, digests, content, certificates, signerInfos
    EXPECT_EQ(derValor(cms, datos[3]).toByteArray(),
              cadena_.cadena()[0] + cadena_.cadena()[1] + cadena_.cadena()[2]);

    const CertificadoFirma hoja = CertificadoFirma::leer(cadena_.cadena().first());
    ASSERT_EQ(hoja.serie().at(0), '\0');  // 0x8F1234 needs a leading 00
    // derEnteroCrudo writes the bytes as they come, so the sign octet must already be in serie():
    // 02 04 00 8F 12 34.
    const QByteArray serie = derEnteroCrudo(hoja.serie());
    const QList<Tlv> info1 = derHijos(cms, derHijos(cms, datos[4]).at(0));
    ASSERT_EQ(info1.size(), 6);  // no unsigned attributes
    EXPECT_EQ(entero(cms, info1[1]), derSecuencia({hoja.emisorDer(), serie}));

    // Signed with tag 0x31, carried with 0xA0, the rest the same bytes.
    ASSERT_TRUE(yo.recibido.has_value());
    const QByteArray firmados = entero(cms, info1[3]);
    EXPECT_EQ(yo.recibido->at(0), char(0x31));
    EXPECT_EQ(firmados.at(0), char(0xA0));
    EXPECT_EQ(firmados.mid(1), yo.recibido->mid(1));

    QStringList tipos;
    QList<QByteArray> valores;
    for (const Tlv& atributo : derHijos(cms, info1[3])) {
        tipos.append(oidDe(cms, atributo));
        valores.append(entero(cms, derHijos(cms, derHijos(cms, atributo).at(1)).at(0)));
    }
    // DER orders a SET OF by encoded bytes, and here the length octet decides: 30 18 for the
    // content type, 30 2F for the digest, and more for the third, which holds a hash plus issuer
    // and serial.
    EXPECT_EQ(tipos, QStringList({"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4",
                                  "1.2.840.113549.1.9.16.2.47"}));
    ASSERT_EQ(valores.size(), 3);
    EXPECT_EQ(valores[0], derOid("1.2.840.113549.1.7.1"));
    EXPECT_EQ(valores[1], derOcteto(resumen));
    // SigningCertificateV2 for the leaf alone: its hash, then issuer and serial. No algorithm is
    // written because SHA-256 is the default, which DER leaves out. 0xA4 is the directoryName
    // choice of GeneralName.
    const QByteArray deLaHoja = derSecuencia({derSecuencia(
        {derSecuencia({derOcteto(sha256(cadena_.cadena()[0])),
                       derSecuencia({derSecuencia({derTlv(0xA4, hoja.emisorDer())}), serie})})})});
    EXPECT_EQ(valores[2], deLaHoja);

    // Nothing depends on the time: a second call gives the same bytes.
    EXPECT_EQ(esperar(armarCms(yo, resumen)), cms);
}

TEST_F(Cms, LosRechazosNoLleganAlFirmante) {
    const CadenaDePrueba curva({.intermedia = false, .ec = true});
    ASSERT_TRUE(curva.lista()) << curva.error().toStdString();
    enum class Tipo { estado, noAdmitido, der };
    struct Caso {
        const char* nombre;
        QList<QByteArray> cadena;
        Tipo tipo;
        const char* mensaje;
    };
    // The broken certificate announces three content bytes and brings two. Its message is left
    // empty because the loop does not compare it.
    const Caso casos[] = {
        {"sin cadena", {}, Tipo::estado, "La firma no trae el certificado."},
        {"llave EC", curva.cadena(), Tipo::noAdmitido,
         "La firma no es RSA: Velarix todavía no sabe firmar con ese tipo de llave."},
        {"certificado roto", {QByteArray("\x30\x03\x02\x01", 4)}, Tipo::der, ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const FirmanteDePrueba yo = firmante(caso.cadena);
        std::optional<Tipo> tipo;
        QString mensaje;
        // std::invalid_argument derives from std::logic_error, so it has to be caught first; the
        // other way round the EC case would count as `estado`. If nothing is thrown, `tipo` stays
        // empty and the comparison fails.
        try {
            esperar(armarCms(yo, sha256(kContenido)));
        } catch (const DerNoValido&) {
            tipo = Tipo::der;
        } catch (const std::invalid_argument& e) {
            tipo = Tipo::noAdmitido;
            mensaje = QString::fromUtf8(e.what());
        } catch (const std::logic_error& e) {
            tipo = Tipo::estado;
            mensaje = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(tipo, caso.tipo);
        if (caso.tipo != Tipo::der) {
            EXPECT_EQ(mensaje.toStdString(), caso.mensaje);
        }
        EXPECT_FALSE(yo.recibido.has_value());
    }
}

TEST(CmsAtributo, TipoYUnValorEnUnConjunto) {
    // Outer length 0x18 is 24: 11 bytes of type OID plus 13 of the SET, which wraps another
    // 11-byte OID.
    EXPECT_EQ(_atributo("1.2.840.113549.1.9.3", derOid("1.2.840.113549.1.7.1")).toHex(),
              "301806092a864886f70d010903310b06092a864886f70d010701");
}

}  // namespace
