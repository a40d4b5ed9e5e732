/*
 * Hashes with a single OpenSSL call into a preallocated array, and throws unless that call
 * succeeds and reports exactly 32 bytes.
 */
#include "core/firma/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

QByteArray sha256(QByteArrayView datos) {
    QByteArray resumen(32, Qt::Uninitialized);
    unsigned int largo = 0;
    if (EVP_Digest(datos.data(), size_t(datos.size()),
                   reinterpret_cast<unsigned char*>(resumen.data()), &largo, EVP_sha256(),
                   nullptr) != 1 ||
        largo != 32) {
        throw std::runtime_error("EVP_Digest falló");
    }
    return resumen;
}
