#pragma once

#include "core/firma/firma_del_aparato.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include <openssl/evp.h>

// A signer in software: RSA PKCS#1 v1.5 over SHA-256 with a test key, for the builders' tests.
// It keeps what it was last given.
class FirmanteDePrueba : public FirmanteDelAparato {
public:
    FirmanteDePrueba(QList<QByteArray> cadena, QByteArray llavePem);
    FirmanteDePrueba(QList<QByteArray> cadena, EVP_PKEY* llave);

    QCoro::Task<QByteArray> firmar(QByteArray datos) const override;

    // The bytes of the last call; nothing before the first.
    mutable std::optional<QByteArray> recibido;

private:
    QByteArray llavePem_;
};
