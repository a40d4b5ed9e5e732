/*
 * Makes test certificates in memory with OpenSSL, reads values back from them through OpenSSL for
 * comparison, and edits their encoding. certificadoDePrueba fills an X509 from the request, signs
 * it with the same key it certifies and returns the DER. conElementoDeTbs works on that DER with
 * the project's own der.h functions, to reach shapes OpenSSL would not write. The two keys are
 * created on first use and shared from then on. Failed OpenSSL calls checked by exigir surface as
 * std::runtime_error, distinct from the reader's DerNoValido.
 */
#include "certificados_de_prueba.h"

#include "core/firma/der.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace {

// The release function is a template argument, so the deleter has no state and one template serves
// the five OpenSSL types below.
template <class T, void (*Liberar)(T*)>
struct Liberador {
    void operator()(T* p) const { Liberar(p); }
};
using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Liberador<BIGNUM, BN_free>>;
using ObjetoPtr = std::unique_ptr<ASN1_OBJECT, Liberador<ASN1_OBJECT, ASN1_OBJECT_free>>;
using OctetoPtr =
    std::unique_ptr<ASN1_OCTET_STRING, Liberador<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free>>;
using ExtensionPtr =
    std::unique_ptr<X509_EXTENSION, Liberador<X509_EXTENSION, X509_EXTENSION_free>>;

void exigir(bool bien, const char* que) {
    if (!bien) {
        throw std::runtime_error(que);
    }
}

void llenarNombre(X509_NAME* nombre, const QList<AtributoDePrueba>& atributos) {
    for (const AtributoDePrueba& a : atributos) {
        // The 1 accepts only dotted OIDs, so a short name such as "CN" is refused here.
        const ObjetoPtr oid(OBJ_txt2obj(a.oid, 1));
        exigir(oid != nullptr, "OID");
        // Location -1 appends the entry. The last argument picks its RDN: 0 opens a new one, -1
        // joins the entry to the previous one, which is how a multi-valued RDN is made.
        exigir(
            X509_NAME_add_entry_by_OBJ(nombre, oid.get(), a.tipo,
                                       reinterpret_cast<const unsigned char*>(a.valor.constData()),
                                       int(a.valor.size()), -1, a.conElAnterior ? -1 : 0) == 1,
            "atributo");
    }
}

QByteArray derDe(X509* x) {
    unsigned char* salida = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself; it is copied into the QByteArray
    // and must then be released with OPENSSL_free.
    const int largo = i2d_X509(x, &salida);
    exigir(largo > 0, "i2d_X509");
    QByteArray der(reinterpret_cast<const char*>(salida), largo);
    OPENSSL_free(salida);
    return der;
}

X509Ptr x509De(const QByteArray& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509Ptr x(d2i_X509(nullptr, &p, long(der.size())));
    exigir(x != nullptr, "d2i_X509");
    return x;
}

QDateTime instante(const ASN1_TIME* hora) {
    tm t{};
    exigir(ASN1_TIME_to_tm(hora, &t) == 1, "ASN1_TIME_to_tm");
    // A tm counts years from 1900 and months from 0, so 125 and 0 mean January 2025.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QTime(t.tm_hour, t.tm_min, t.tm_sec), Qt::UTC);
}

QByteArray numeroDe(EVP_PKEY* llave, const char* parametro) {
    BIGNUM* crudo = nullptr;
    // A null BIGNUM pointer makes OpenSSL allocate one, which the caller owns; BignumPtr takes it
    // right after. The bytes come out big-endian without leading zeros, so the exponent 65537
    // gives 01 00 01.
    exigir(EVP_PKEY_get_bn_param(llave, parametro, &crudo) == 1, parametro);
    const BignumPtr numero(crudo);
    QByteArray bytes(BN_num_bytes(numero.get()), Qt::Uninitialized);
    BN_bn2bin(numero.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

}  // namespace

EVP_PKEY* llaveRsaDePrueba() {
    // Generating an RSA key is slow, so it is done once per process. Callers borrow the pointer
    // and must not free it.
    static EVP_PKEY* const llave = EVP_RSA_gen(2048);
    return llave;
}

EVP_PKEY* llaveEcDePrueba() {
    static EVP_PKEY* const llave = EVP_EC_gen("P-256");
    return llave;
}

QByteArray moduloDe(EVP_PKEY* llave) {
    return numeroDe(llave, OSSL_PKEY_PARAM_RSA_N);
}

QByteArray exponenteDe(EVP_PKEY* llave) {
    return numeroDe(llave, OSSL_PKEY_PARAM_RSA_E);
}

QByteArray certificadoDePrueba(const PedidoDeCertificado& pedido) {
    EVP_PKEY* llave =
        pedido.llave == PedidoDeCertificado::Llave::rsa ? llaveRsaDePrueba() : llaveEcDePrueba();
    const X509Ptr x(X509_new());
    // A new X509 starts as version 1, so leaving the field alone is enough for that case.
    if (!pedido.version1) {
        exigir(X509_set_version(x.get(), X509_VERSION_3) == 1, "version");
    }
    const BignumPtr serie(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(pedido.serie.constData()),
                  int(pedido.serie.size()), nullptr));
    exigir(BN_to_ASN1_INTEGER(serie.get(), X509_get_serialNumber(x.get())) != nullptr, "serie");
    llenarNombre(X509_get_issuer_name(x.get()), pedido.emisor);
    llenarNombre(X509_get_subject_name(x.get()), pedido.sujeto);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 365L * 24 * 3600);
    if (pedido.hastaCrudo) {
        // Replaces only the characters and keeps the time's type, with no check of the format, so
        // a malformed date can be encoded.
        exigir(ASN1_STRING_set(X509_getm_notAfter(x.get()), pedido.hastaCrudo->constData(),
                               int(pedido.hastaCrudo->size())) == 1,
               "notAfter");
    }
    exigir(X509_set_pubkey(x.get(), llave) == 1, "pubkey");
    if (pedido.usoDeLlave) {
        // The bytes become the extension's content unchecked, so a request can hold a value that
        // is not a BIT STRING, or an empty one.
        const OctetoPtr valor(ASN1_OCTET_STRING_new());
        ASN1_OCTET_STRING_set(
            valor.get(), reinterpret_cast<const unsigned char*>(pedido.usoDeLlave->constData()),
            int(pedido.usoDeLlave->size()));
        const ExtensionPtr extension(
            X509_EXTENSION_create_by_NID(nullptr, NID_key_usage, 1, valor.get()));
        exigir(X509_add_ext(x.get(), extension.get(), -1) == 1, "extension");
    }
    // Signing comes last because the signature covers all the fields set above.
    exigir(X509_sign(x.get(), llave, EVP_sha256()) > 0, "sign");
    return derDe(x.get());
}

QDateTime desdeSegunOpenSsl(const QByteArray& der) {
    // The time returned by X509_get0_notBefore belongs to the X509. The temporary lives until the
    // end of the full expression, so instante has copied the value before it is freed.
    return instante(X509_get0_notBefore(x509De(der).get()));
}

QDateTime hastaSegunOpenSsl(const QByteArray& der) {
    return instante(X509_get0_notAfter(x509De(der).get()));
}

// Rebuilds the certificate with child `indice` of the TBSCertificate replaced by a complete
// element, header included; derSecuencia writes the enclosing lengths anew. The input must parse
// as a certificate, and the signature is carried over unchanged, so it no longer matches.
QByteArray conElementoDeTbs(const QByteArray& der, qsizetype indice, const QByteArray& elemento) {
    const QList<Tlv> certificado = derHijos(der, derLeer(der, 0));
    QList<QByteArray> tbs;
    for (const Tlv& hijo : derHijos(der, certificado[0])) {
        tbs.append(derEntero(der, hijo).toByteArray());
    }
    // An index one past the end appends: a version 3 certificate without extensions has children 0
    // to 6, and index 7 adds them. Larger indexes are out of range.
    if (indice == tbs.size()) {
        tbs.append(elemento);
    } else {
        tbs[indice] = elemento;
    }
    QList<QByteArray> partes{derSecuencia(tbs)};
    for (qsizetype i = 1; i < certificado.size(); ++i) {
        partes.append(derEntero(der, certificado[i]).toByteArray());
    }
    return derSecuencia(partes);
}
