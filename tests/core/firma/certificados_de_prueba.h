#pragma once

#include <openssl/asn1.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>

// Certificates made at test time with OpenSSL, so no fixture carries a date.

// One name attribute: its OID, its ASN.1 string type (V_ASN1_UTF8STRING, ...) and its value.
// `conElAnterior` puts it in the same RDN as the attribute before it.
struct AtributoDePrueba {
    const char* oid;
    int tipo;
    QByteArray valor;
    bool conElAnterior = false;
};

// The OIDs of the common name and the organisation, and a UTF-8 attribute.
inline const char* const kCn = "2.5.4.3";
inline const char* const kOrg = "2.5.4.10";

inline AtributoDePrueba utf8(const char* oid, const char* valor) {
    return {oid, V_ASN1_UTF8STRING, valor};
}

struct PedidoDeCertificado {
    enum class Llave { rsa, ec };

    // Serial number as unsigned big-endian bytes.
    QByteArray serie = QByteArray(1, '\x01');
    QList<AtributoDePrueba> emisor;
    QList<AtributoDePrueba> sujeto;
    // No explicit version element (and no extensions).
    bool version1 = false;
    Llave llave = Llave::rsa;
    // The keyUsage value (the bytes inside the extension's OCTET STRING).
    std::optional<QByteArray> usoDeLlave;
    // Raw content of notAfter, kept as a UTCTime.
    std::optional<QByteArray> hastaCrudo;
};

// The DER of a certificate made from the request, signed by its own key.
QByteArray certificadoDePrueba(const PedidoDeCertificado& pedido);

// The keys the certificates carry: made once per process.
EVP_PKEY* llaveRsaDePrueba();
EVP_PKEY* llaveEcDePrueba();

// The RSA key's modulus and exponent as OpenSSL writes them (no leading zeros).
QByteArray moduloDe(EVP_PKEY* llave);
QByteArray exponenteDe(EVP_PKEY* llave);

// notBefore and notAfter of a certificate as OpenSSL reads them.
QDateTime desdeSegunOpenSsl(const QByteArray& der);
QDateTime hastaSegunOpenSsl(const QByteArray& der);

// The certificate with the TBSCertificate child at `indice` replaced by `elemento` (or added at
// the end when `indice` is the number of children). The signature no longer matches.
QByteArray conElementoDeTbs(const QByteArray& der, qsizetype indice, const QByteArray& elemento);
