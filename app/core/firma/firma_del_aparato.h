#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <stdexcept>

class BinaryMessenger;
class CertificadoFirma;

// How each signature is confirmed: with the system's fingerprint check or the signing PIN.
enum class ProteccionDeFirma { huella, pin };

// A signature file the host took in: its alias and the public certificates, signer first.
struct FirmaCargada {
    bool enHardware = false;
    QString alias;
    QList<QByteArray> cadena;

    CertificadoFirma certificado() const;
};

// A user-facing failure to load or use the device signature; its text is the message alone.
class FirmaNoCargada : public std::runtime_error {
public:
    explicit FirmaNoCargada(const QString& mensaje);

    QString mensaje() const { return QString::fromUtf8(what()); }
};

// The password is not that of the signature file.
class ClaveDeFirmaIncorrecta : public std::runtime_error {
public:
    ClaveDeFirmaIncorrecta();
};

// The failures of the channel itself, which the signature calls let through unchanged.

// The channel has no handler, or the host does not know the method.
class MetodoNoImplementado : public std::runtime_error {
public:
    explicit MetodoNoImplementado(const QString& metodo);
};

// An error answer that the call does not turn into a failure of its own.
class ErrorDelCanal : public std::runtime_error {
public:
    ErrorDelCanal(QString codigo, const QString& mensaje);

    QString codigo;
    QString mensaje() const { return QString::fromUtf8(what()); }
};

// An answer the host never gives: a value of another type than the call expects, or bytes
// that do not decode.
class RespuestaDeOtroTipo : public std::runtime_error {
public:
    explicit RespuestaDeOtroTipo(const QString& detalle);
};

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
    // None: the one FirmaDelAparato::usarMensajero set, looked up at each call.
    BinaryMessenger* mensajero_ = nullptr;
};

// The application's side of the channel "velarix/firma": the host keeps the key, the
// application only the alias and the public certificates.
class FirmaDelAparato {
public:
    // Without a messenger, the one usarMensajero set.
    explicit FirmaDelAparato(BinaryMessenger* mensajero = nullptr) : mensajero_(mensajero) {}

    // Hands the file and its password to the host; throws ClaveDeFirmaIncorrecta or
    // FirmaNoCargada. The password goes nowhere else.
    QCoro::Task<FirmaCargada> importar(QByteArray p12, QString clave) const;
    // The alias's certificate and key are still on this device.
    QCoro::Task<bool> existe(QString alias) const;
    // Deletes the certificate and its key; also fine when they are gone already.
    QCoro::Task<void> quitar(QString alias) const;

    // The engine's messenger, for every call made without one; set once at start.
    static void usarMensajero(BinaryMessenger* mensajero);
    static BinaryMessenger* mensajeroPorOmision();

private:
    BinaryMessenger* mensajero_ = nullptr;
};
