/*
 * Builds a detached CMS signature around a digest computed beforehand. The first certificate of
 * the chain identifies the signer; its hash and the digest go into the signed attributes, the
 * device signs those, and the result is wrapped from the inside outwards. The attributes must
 * therefore be final before the signature is requested.
 */
#include "core/firma/cms.h"

#include "core/firma/certificado.h"
#include "core/firma/der.h"
#include "core/firma/firma_del_aparato.h"
#include "core/firma/sha256.h"

#include <stdexcept>

namespace {

constexpr char kSignedData[] = "1.2.840.113549.1.7.2";
constexpr char kData[] = "1.2.840.113549.1.7.1";
constexpr char kSha256[] = "2.16.840.1.101.3.4.2.1";
constexpr char kContentType[] = "1.2.840.113549.1.9.3";
constexpr char kMessageDigest[] = "1.2.840.113549.1.9.4";
constexpr char kSigningCertificateV2[] = "1.2.840.113549.1.9.16.2.47";

// SigningCertificateV2 naming the signer's certificate: its SHA-256 (the default algorithm,
// left out) and its issuer and serial.
QByteArray certificadoQueFirma(const CertificadoFirma& certificado, const QByteArray& serie) {
    // 0xA4 marks the issuer as a directory name, wrapped around the complete Name element.
    const QByteArray nombres = derSecuencia({derTlv(0xA4, certificado.emisorDer())});
    const QByteArray emisorYSerie = derSecuencia({nombres, serie});
    const QByteArray id = derSecuencia({derOcteto(sha256(certificado.der())), emisorYSerie});
    return derSecuencia({derSecuencia({id})});
}

}  // namespace

QByteArray _atributo(const QString& oid, QByteArrayView valor) {
    return derSecuencia({derOid(oid), derConjunto({valor.toByteArray()})});
}

// The signer is held by reference across the wait, so it must live until firmar has finished. The
// digest has to be SHA-256, the algorithm declared beside it.
QCoro::Task<QByteArray> armarCms(const FirmanteDelAparato& firmante, QByteArray resumen) {
    // Both refusals are preconditions the saved profile already guarantees.
    if (firmante.cadena.isEmpty()) {
        throw std::logic_error("La firma no trae el certificado.");
    }
    const QList<QByteArray> cadena = firmante.cadena;
    const CertificadoFirma certificado = CertificadoFirma::leer(cadena.first());
    if (!certificado.esRsa()) {
        throw std::invalid_argument(
            "La firma no es RSA: Velarix todavía no sabe firmar con ese tipo de llave.");
    }

    // The serial keeps its encoded bytes, a leading 00 included, and serves both places that name
    // the certificate, so they agree.
    const QByteArray serie = derEnteroCrudo(certificado.serie());
    const QByteArray atributos = derConjunto({
        _atributo(QLatin1String(kContentType), derOid(QLatin1String(kData))),
        _atributo(QLatin1String(kMessageDigest), derOcteto(resumen)),
        _atributo(QLatin1String(kSigningCertificateV2), certificadoQueFirma(certificado, serie)),
    });
    // CMS signs the attributes as a SET and carries them as [0] IMPLICIT.
    const QByteArray firma = co_await firmante.firmar(atributos);
    QByteArray firmados = atributos;
    // Only the tag changes, from 0x31 to 0xA0. Sorting or rebuilding the attributes here would
    // make them differ from the bytes that were signed.
    firmados[0] = char(0xA0);

    const QByteArray firmanteInfo = derSecuencia({
        derEnteroPequeno(),
        derSecuencia({certificado.emisorDer(), serie}),
        derAlgoritmo(QLatin1String(kSha256)),
        firmados,
        derAlgoritmo(QLatin1String(kOidRsa)),
        derOcteto(firma),
    });
    QByteArray certificados;
    for (const QByteArray& der : cadena) {
        certificados += der;
    }
    const QByteArray datosFirmados = derSecuencia({
        derEnteroPequeno(),
        derConjunto({derAlgoritmo(QLatin1String(kSha256))}),
        derSecuencia({derOid(QLatin1String(kData))}),
        derContexto(certificados),
        derConjunto({firmanteInfo}),
    });
    co_return derSecuencia({derOid(QLatin1String(kSignedData)), derContexto(datosFirmados)});
}
