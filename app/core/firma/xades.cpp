/*
 * Signs an invoice by assembling the signature as text. firmarFacturaXades checks the certificate
 * and the root tag, canonicalizes the invoice, builds the key and property fragments, digests all
 * three into SignedInfo, has that signed and inserts the result before the closing root tag. No
 * XML library serializes the signature, so each fragment must already be written in canonical
 * form. Fragments are digested with the namespace declarations that _canonico adds but embedded
 * without them, because there they inherit them from ds:Signature. Changing a fragment between its
 * digest and its insertion would break the signature.
 */
#include "core/firma/xades.h"

#include "core/firma/certificado.h"
#include "core/firma/firma_del_aparato.h"
#include "core/firma/sha256.h"
#include "core/utils/clock.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <openssl/rand.h>

#include <QRegularExpression>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

constexpr char kDs[] = "http://www.w3.org/2000/09/xmldsig#";
constexpr char kEtsi[] = "http://uri.etsi.org/01903/v1.3.2#";
// This is the inclusive method: an element canonicalized on its own also carries the namespace
// declarations inherited from its ancestors, which is why _canonico exists.
constexpr char kC14n[] = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr char kRsaSha256[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr char kDigestSha256[] = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr char kEnveloped[] = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr char kTipoSignedProperties[] = "http://uri.etsi.org/01903#SignedProperties";

const char* const kNoEsFactura = "Eso no es una factura sin firmar.";

// An element as the signature writes it: start and end tag always, attributes as given.
QString elemento(const QString& nombre, const QString& atributos, const QString& contenido) {
    // Empty content still gives a start and an end tag, because Canonical XML has no self-closing
    // form.
    return u'<' + nombre + atributos + u'>' + contenido + QStringLiteral("</") + nombre + u'>';
}

// The value is written without escaping, so it must hold no markup characters; the callers pass
// constants and generated identifiers. The leading space lets attributes be joined by plain
// concatenation.
QString atributo(const char* nombre, const QString& valor) {
    return u' ' + QLatin1String(nombre) + QStringLiteral("=\"") + valor + u'"';
}

QString base64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QString metodoDeResumen() {
    return elemento(QStringLiteral("ds:DigestMethod"), atributo("Algorithm", kDigestSha256), {});
}

QString valorDeResumen(const QString& resumen) {
    return elemento(QStringLiteral("ds:DigestValue"), {}, resumen);
}

// Uniform over 100000..999999: 32 random bits, drawn again when they fall in the short last
// stretch that would favour the low numbers.
int numeroAlAzar() {
    constexpr uint64_t kCuantos = 900000;
    // 2^32 leaves a remainder of 167296 when divided by 900000, so the limit is 4294800000 and
    // each result comes from exactly 4772 draws. A draw of 900001 gives 100001.
    constexpr uint64_t kTope = (uint64_t(1) << 32) - (uint64_t(1) << 32) % kCuantos;
    for (;;) {
        uint32_t azar = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&azar), sizeof azar) != 1) {
            throw std::runtime_error("RAND_bytes falló");
        }
        if (azar < kTope) {
            return int(100000 + azar % kCuantos);
        }
    }
}

struct LiberarDocumento {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The body in Canonical XML 1.0 without comments, the form the enveloped reference digests.
// Read without network, entity substitution or DTD; a body that does not read, or that carries
// a document type, is not an invoice to sign.
QString cuerpoCanonico(const QString& cuerpo) {
    const QByteArray utf8 = cuerpo.toUtf8();
    // The encoding is given explicitly because the text has just been converted to UTF-8, whatever
    // its declaration said.
    const std::unique_ptr<xmlDoc, LiberarDocumento> doc(
        xmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || doc->intSubset || doc->extSubset) {
        throw FacturaNoFirmable(QString::fromUtf8(kNoEsFactura));
    }
    xmlChar* salida = nullptr;
    // A null node set selects the whole document, and the 0 leaves comments out. libxml2 allocates
    // the output buffer and this function has to release it.
    const int largo = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_0, nullptr, 0, &salida);
    const QString canonico =
        largo < 0 ? QString() : QString::fromUtf8(reinterpret_cast<const char*>(salida), largo);
    // Released after the copy and before the throw below, so the failure path does not leak it.
    xmlFree(salida);
    if (largo < 0) {
        throw FacturaNoFirmable(QString::fromUtf8(kNoEsFactura));
    }
    return canonico;
}

// All identifiers share one number, so the references between the parts agree. The arg call
// replaces both markers: 123456 gives "Signature123456-SignedProperties123456".
struct Ids {
    explicit Ids(int n)
        : firma(QStringLiteral("Signature%1").arg(n)),
          infoFirmada(QStringLiteral("Signature-SignedInfo%1").arg(n)),
          referenciaPropiedades(QStringLiteral("SignedPropertiesID%1").arg(n)),
          propiedades(QStringLiteral("Signature%1-SignedProperties%1").arg(n)),
          llave(QStringLiteral("Certificate%1").arg(n)),
          referenciaFactura(QStringLiteral("Reference-ID-%1").arg(n)),
          valor(QStringLiteral("SignatureValue%1").arg(n)),
          objeto(QStringLiteral("Signature%1-Object%1").arg(n)) {}

    QString firma, infoFirmada, referenciaPropiedades, propiedades, llave, referenciaFactura, valor,
        objeto;
};

// Dereferences the modulus and exponent without a check, so the caller must have confirmed that
// both exist, as firmarFacturaXades does. The same text is digested and embedded.
QString infoDeLlave(const Ids& ids, const CertificadoFirma& certificado) {
    const QString x509 =
        elemento(QStringLiteral("ds:X509Data"), {},
                 elemento(QStringLiteral("ds:X509Certificate"), {}, base64(certificado.der())));
    const QString rsa =
        elemento(QStringLiteral("ds:RSAKeyValue"), {},
                 elemento(QStringLiteral("ds:Modulus"), {}, base64(*certificado.modulo())) +
                     elemento(QStringLiteral("ds:Exponent"), {}, base64(*certificado.exponente())));
    return elemento(QStringLiteral("ds:KeyInfo"), atributo("Id", ids.llave),
                    x509 + elemento(QStringLiteral("ds:KeyValue"), {}, rsa));
}

QString propiedadesFirmadas(const Ids& ids, const CertificadoFirma& certificado,
                            const QDateTime& ahora) {
    // The digest covers the DER bytes of the certificate, not their Base64 text.
    const QString resumenDelCertificado =
        elemento(QStringLiteral("etsi:CertDigest"), {},
                 metodoDeResumen() + valorDeResumen(base64(sha256(certificado.der()))));
    // The issuer name is free text and can contain an ampersand or angle brackets, so it is
    // escaped.
    const QString emisorYSerie = elemento(
        QStringLiteral("etsi:IssuerSerial"), {},
        elemento(QStringLiteral("ds:X509IssuerName"), {}, _escTexto(certificado.emisorRfc4514())) +
            elemento(QStringLiteral("ds:X509SerialNumber"), {}, certificado.serieDecimal()));
    const QString propiedadesDeLaFirma = elemento(
        QStringLiteral("etsi:SignedSignatureProperties"), {},
        elemento(QStringLiteral("etsi:SigningTime"), {}, horaDeFirma(ahora)) +
            elemento(
                QStringLiteral("etsi:SigningCertificate"), {},
                elemento(QStringLiteral("etsi:Cert"), {}, resumenDelCertificado + emisorYSerie)));
    // Ties the description to the invoice's ds:Reference through its Id, so both must use the same
    // identifier.
    const QString formato = elemento(
        QStringLiteral("etsi:DataObjectFormat"),
        atributo("ObjectReference", u'#' + ids.referenciaFactura),
        elemento(QStringLiteral("etsi:Description"), {}, QStringLiteral("contenido comprobante")) +
            elemento(QStringLiteral("etsi:MimeType"), {}, QStringLiteral("text/xml")));
    return elemento(QStringLiteral("etsi:SignedProperties"), atributo("Id", ids.propiedades),
                    propiedadesDeLaFirma +
                        elemento(QStringLiteral("etsi:SignedDataObjectProperties"), {}, formato));
}

// d1 is the digest of the signed properties, d2 of the key information and d3 of the invoice; all
// are strings, so the compiler would not notice a swap.
QString infoFirmada(const Ids& ids, const QString& d1, const QString& d2, const QString& d3) {
    // Id, Type and URI are in alphabetical order because Canonical XML sorts attributes; another
    // order would change the bytes a verifier computes.
    const QString aPropiedades =
        elemento(QStringLiteral("ds:Reference"),
                 atributo("Id", ids.referenciaPropiedades) +
                     atributo("Type", QLatin1String(kTipoSignedProperties)) +
                     atributo("URI", u'#' + ids.propiedades),
                 metodoDeResumen() + valorDeResumen(d1));
    const QString aLaLlave =
        elemento(QStringLiteral("ds:Reference"), atributo("URI", u'#' + ids.llave),
                 metodoDeResumen() + valorDeResumen(d2));
    // The enveloped transform removes the signature before digesting, so d3, computed before the
    // insertion, still matches afterwards. With no canonicalization transform listed, XMLDSig
    // applies Canonical XML 1.0, the form cuerpoCanonico produces.
    const QString transformacion =
        elemento(QStringLiteral("ds:Transforms"), {},
                 elemento(QStringLiteral("ds:Transform"), atributo("Algorithm", kEnveloped), {}));
    const QString aLaFactura = elemento(
        QStringLiteral("ds:Reference"),
        atributo("Id", ids.referenciaFactura) + atributo("URI", QStringLiteral("#comprobante")),
        transformacion + metodoDeResumen() + valorDeResumen(d3));
    return elemento(
        QStringLiteral("ds:SignedInfo"), atributo("Id", ids.infoFirmada),
        elemento(QStringLiteral("ds:CanonicalizationMethod"), atributo("Algorithm", kC14n), {}) +
            elemento(QStringLiteral("ds:SignatureMethod"), atributo("Algorithm", kRsaSha256), {}) +
            aPropiedades + aLaLlave + aLaFactura);
}

}  // namespace

// toStdString writes UTF-8, which is what mensaje() reads back.
FacturaNoFirmable::FacturaNoFirmable(const QString& mensaje)
    : std::runtime_error(mensaje.toStdString()) {}

// Subtracts five hours from UTC and appends the offset by hand, so the device's time zone plays no
// part: 02:30:00 UTC becomes 21:30:00 of the previous day.
QString horaDeFirma(const QDateTime& instante) {
    return instante.toUTC().addSecs(-5 * 3600).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           QStringLiteral("-05:00");
}

QString sinDeclaracion(const QString& texto) {
    // Anchored at the start, so a declaration preceded by a space or any other character is not
    // removed.
    static const QRegularExpression declaracion(QStringLiteral("^<\\?xml[^?]*\\?>"));
    const QRegularExpressionMatch encontrada = declaracion.match(texto);
    return encontrada.hasMatch() ? texto.mid(encontrada.capturedEnd()) : texto;
}

QString _escTexto(const QString& texto) {
    QString escrito = texto;
    // The ampersand goes first; otherwise the ones introduced by the later replacements would be
    // escaped again, turning "<" into "&amp;lt;".
    escrito.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'\r', QStringLiteral("&#xD;"));
    return escrito;
}

QString _canonico(const QString& fragmento) {
    // Matches only a prefixed name followed by a space, that is, a start tag with attributes;
    // other text comes back unchanged. The three fragments passed here all carry an Id.
    static const QRegularExpression nombre(QStringLiteral("^<([A-Za-z]+:[A-Za-z]+) "));
    const QRegularExpressionMatch encontrado = nombre.match(fragmento);
    if (!encontrado.hasMatch()) {
        return fragmento;
    }
    // Canonical XML puts namespace declarations before attributes and sorts them by prefix, so ds
    // comes first, then etsi, then the Id.
    return fragmento.left(encontrado.capturedEnd(1)) + atributo("xmlns:ds", QLatin1String(kDs)) +
           atributo("xmlns:etsi", QLatin1String(kEtsi)) + fragmento.mid(encontrado.capturedEnd(1));
}

QString _resumen(const QString& texto) {
    return base64(sha256(texto.toUtf8()));
}

// The invoice is taken by value and lives in the coroutine, but the signer and the clock are
// references, so the caller must keep them alive until the task ends.
QCoro::Task<QString> firmarFacturaXades(const FirmanteDelAparato& firmante, QString factura,
                                        const Clock& reloj) {
    if (firmante.cadena.isEmpty()) {
        throw FacturaNoFirmable(QStringLiteral("La firma no trae el certificado."));
    }
    const CertificadoFirma certificado = CertificadoFirma::leer(firmante.cadena.first());
    // Also guarantees the two values that infoDeLlave dereferences.
    if (!certificado.esRsa() || !certificado.modulo() || !certificado.exponente()) {
        throw FacturaNoFirmable(
            QStringLiteral("La firma no es RSA: el SRI solo admite firmas RSA."));
    }
    const QString recibido = sinDeclaracion(factura);
    // The comparison is exact: the root name must be followed by a space, and a line break before
    // the root or after its closing tag is refused.
    if (!recibido.startsWith(QStringLiteral("<factura ")) ||
        !recibido.endsWith(QStringLiteral("</factura>"))) {
        throw FacturaNoFirmable(QString::fromUtf8(kNoEsFactura));
    }
    // Keeps the removed declaration to put it back at the end; it is not part of the digested
    // body.
    const QString prefijo = factura.left(factura.size() - recibido.size());
    const QString cuerpo = cuerpoCanonico(recibido);

    const Ids ids(numeroAlAzar());
    const QString llave = infoDeLlave(ids, certificado);
    const QString propiedades = propiedadesFirmadas(ids, certificado, reloj.ahora());
    const QString info = infoFirmada(ids, _resumen(_canonico(propiedades)),
                                     _resumen(_canonico(llave)), _resumen(cuerpo));
    // The signer receives the canonical SignedInfo bytes themselves, not a digest of them.
    const QByteArray aFirmar = _canonico(info).toUtf8();
    const QByteArray firma = co_await firmante.firmar(aFirmar);

    const QString objeto = elemento(QStringLiteral("ds:Object"), atributo("Id", ids.objeto),
                                    elemento(QStringLiteral("etsi:QualifyingProperties"),
                                             atributo("Target", u'#' + ids.firma), propiedades));
    // Declares the same two namespaces that _canonico wrote into the digested fragments; they have
    // to match. The children follow the order XMLDSig fixes: SignedInfo, SignatureValue, KeyInfo,
    // Object.
    const QString firmaXml =
        elemento(QStringLiteral("ds:Signature"),
                 atributo("xmlns:ds", QLatin1String(kDs)) +
                     atributo("xmlns:etsi", QLatin1String(kEtsi)) + atributo("Id", ids.firma),
                 info +
                     elemento(QStringLiteral("ds:SignatureValue"), atributo("Id", ids.valor),
                              base64(firma)) +
                     llave + objeto);
    // The body ends with its root's closing tag, so the last "</" is where that tag begins. The
    // rest of the body stays as it was digested.
    const qsizetype cierre = cuerpo.lastIndexOf(QStringLiteral("</"));
    co_return prefijo + cuerpo.left(cierre) + firmaXml + cuerpo.mid(cierre);
}
