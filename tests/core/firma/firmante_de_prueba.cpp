/*
 * Makes real signatures in software, so that a signed document can be checked without a token. A
 * key arrives as PEM or as an OpenSSL key that is turned into PEM, and the signer keeps only that
 * text. Each call to firmar records its input, then parses the key anew and signs.
 */
#include "firmante_de_prueba.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace {

QByteArray firmaRsa(const QByteArray& llavePem, const QByteArray& datos) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(llavePem.constData(), int(llavePem.size())), BIO_free);
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> llave(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                      EVP_MD_CTX_free);
    // The first EVP_DigestSign has no buffer and only reports the largest size a signature can
    // take; the second signs and sets largo to the real length, hence the resize at the end.
    size_t largo = 0;
    const auto* entrada = reinterpret_cast<const unsigned char*>(datos.constData());
    if (!llave || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, llave.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &largo, entrada, size_t(datos.size())) != 1) {
        throw std::runtime_error("no se pudo firmar en la prueba");
    }
    QByteArray firma(qsizetype(largo), Qt::Uninitialized);
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(firma.data()), &largo, entrada,
                       size_t(datos.size())) != 1) {
        throw std::runtime_error("no se pudo firmar en la prueba");
    }
    firma.resize(qsizetype(largo));
    return firma;
}

}  // namespace

FirmanteDePrueba::FirmanteDePrueba(QList<QByteArray> cadena, QByteArray llavePem)
    : FirmanteDelAparato(QString(), std::move(cadena)), llavePem_(std::move(llavePem)) {}

namespace {

QByteArray pemDe(EVP_PKEY* llave) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!llave ||
        PEM_write_bio_PrivateKey(bio.get(), llave, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("no se pudo escribir la llave de la prueba");
    }
    char* datos = nullptr;
    const long largo = BIO_get_mem_data(bio.get(), &datos);
    // The bytes belong to the BIO, so they are copied out before it is freed on return.
    return QByteArray(datos, qsizetype(largo));
}

}  // namespace

FirmanteDePrueba::FirmanteDePrueba(QList<QByteArray> cadena, EVP_PKEY* llave)
    : FirmanteDePrueba(std::move(cadena), pemDe(llave)) {}

QCoro::Task<QByteArray> FirmanteDePrueba::firmar(QByteArray datos) const {
    // Recorded before signing, so a test can still see the input when firmaRsa throws.
    recibido = datos;
    co_return firmaRsa(llavePem_, datos);
}
