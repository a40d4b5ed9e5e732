#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

// Signature files made with OpenSSL in a temporary folder: a CA, a certificate it issued for
// an RSA key, a self-signed EC certificate, and PKCS#12 files of them in several forms.
class ArchivosDeFirma {
public:
    ArchivosDeFirma();

    bool listo() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    QString ruta(const QString& nombre) const { return dir_.filePath(nombre); }
    QByteArray leer(const QString& nombre) const;
    std::vector<uint8_t> bytes(const QString& nombre) const;

    // The alias `openssl x509 -fingerprint -sha1` gives, in lower case without colons.
    QString huella(const QString& certificadoPem);
    // The certificate's DER bytes.
    std::vector<uint8_t> der(const QString& certificadoPem) const;

    // Runs openssl in the folder; false (and error()) when it fails.
    bool openssl(const QStringList& argumentos, QByteArray* salida = nullptr);

private:
    bool hacer();
    // A file that lists the CA's certificate before the signer's, written bag by bag.
    bool conLaEntidadPrimero();
    bool escribirTexto();

    QTemporaryDir dir_;
    QString error_;
};

inline constexpr char kClave[] = "clave de prueba";

// The files of this test process, made on first use (every case runs in a process of its own).
ArchivosDeFirma& archivosDeFirma();
