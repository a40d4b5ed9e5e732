#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

class BinaryMessenger;

// A signer: the RSA PKCS#1 v1.5 signature over the SHA-256 digest of the bytes it is given.
class Firmante {
public:
    virtual ~Firmante() = default;
    virtual QCoro::Task<QByteArray> firmar(QByteArray datos) const = 0;
};

// The signer every signed document uses: the certificate stays in the system's store and the
// host signs with its key over the channel "velarix/firma". The CMS, PDF and invoice builders
// read `cadena` and call `firmar`; a test may derive from it to sign in software.
class FirmanteDelAparato : public Firmante {
public:
    FirmanteDelAparato(QString alias, QList<QByteArray> cadena,
                       BinaryMessenger* mensajero = nullptr);

    QCoro::Task<QByteArray> firmar(QByteArray datos) const override;

    // The certificate's SHA-1 thumbprint, 40 lower-case hexadecimal characters.
    QString alias;
    // DER certificates, the signer's own first.
    QList<QByteArray> cadena;

private:
    BinaryMessenger* mensajero_ = nullptr;
};
