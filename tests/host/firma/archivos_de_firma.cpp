/*
 * Builds certificates, keys and PKCS#12 archives for tests in a temporary directory and hands out
 * their contents by file name. The constructor runs a chain of openssl commands in which later
 * ones read files that earlier ones wrote, then assembles one more archive through the OpenSSL API
 * and writes a plain text file. The first failure stops the chain and leaves its message in error_
 * instead of throwing.
 */
#include "archivos_de_firma.h"

#include "openssl_ptr.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <QFile>
#include <QProcess>

namespace {

using BioPtr = OpenSslPtr<BIO, BIO_free>;

// The file's bytes to read PEM from; empty when it cannot be read.
BioPtr bioDe(const QString& ruta, QByteArray& pem) {
    QFile file(ruta);
    pem = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The BIO reads straight from `pem` without copying it, so the buffer must outlive the BIO.
    // That is why the callers own it and declare it first: locals are destroyed in reverse order.
    return BioPtr(BIO_new_mem_buf(pem.constData(), pem.size()));
}

OpenSslPtr<X509, X509_free> certificadoDe(const QString& ruta) {
    QByteArray pem;
    const BioPtr bio = bioDe(ruta, pem);
    // An unreadable file gives an empty buffer in which no PEM block is found, so the result is
    // null and callers must test it.
    return OpenSslPtr<X509, X509_free>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

OpenSslPtr<EVP_PKEY, EVP_PKEY_free> llaveDe(const QString& ruta) {
    QByteArray pem;
    const BioPtr bio = bioDe(ruta, pem);
    return OpenSslPtr<EVP_PKEY, EVP_PKEY_free>(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

}  // namespace

ArchivosDeFirma& archivosDeFirma() {
    // Built on the first call and shared afterwards, so the keys are generated once per process.
    static ArchivosDeFirma hechos;
    return hechos;
}

ArchivosDeFirma::ArchivosDeFirma() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("sin carpeta temporal");
    } else if (!hacer()) {
        // openssl() and conLaEntidadPrimero() leave their own message; escribirTexto() does not,
        // and this general one covers it.
        if (error_.isEmpty()) {
            error_ = QStringLiteral("no se hicieron los archivos");
        }
    }
}

bool ArchivosDeFirma::openssl(const QStringList& argumentos, QByteArray* salida) {
    QProcess proceso;
    // Lets the commands use bare file names, which resolve inside the temporary directory.
    proceso.setWorkingDirectory(dir_.path());
    proceso.start(QStringLiteral("openssl"), argumentos);
    // waitForFinished also returns false when the program could not be started. The exit code
    // means something only after a normal exit, so it is tested last.
    if (!proceso.waitForFinished(60000) || proceso.exitStatus() != QProcess::NormalExit ||
        proceso.exitCode() != 0) {
        error_ = QStringLiteral("openssl %1: %2")
                     .arg(argumentos.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(proceso.readAllStandardError()));
        return false;
    }
    if (salida) {
        *salida = proceso.readAllStandardOutput();
    }
    return true;
}

bool ArchivosDeFirma::hacer() {
    const QString clave = QStringLiteral("pass:") + QString::fromUtf8(kClave);
    const QStringList exportar = {"pkcs12", "-export",   "-inkey",    "firma.key",
                                  "-in",    "firma.pem", "-certfile", "ca.pem"};
    // The order matters: ca.pem and ca.key must exist before they sign firma.csr, and the exports
    // need the resulting firma.pem. From one key pair come archives with the usual password, with
    // legacy algorithms, with an empty password and without the key; the elliptic curve pair gets
    // its own. The -legacy step needs an openssl command that supports it, or the chain ends
    // there.
    return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                    "ca.pem", "-subj", "/CN=Entidad de prueba", "-days", "30"}) &&
           openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "firma.key", "-out",
                    "firma.csr", "-subj", "/CN=Ana Prueba Mora"}) &&
           openssl({"x509", "-req", "-in", "firma.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "firma.pem", "-days", "30"}) &&
           openssl(exportar + QStringList{"-passout", clave, "-out", "firma.p12"}) &&
           openssl(exportar + QStringList{"-legacy", "-passout", clave, "-out", "antigua.p12"}) &&
           openssl(exportar + QStringList{"-passout", "pass:", "-out", "sin-clave.p12"}) &&
           openssl({"pkcs12", "-export", "-nokeys", "-in", "firma.pem", "-certfile", "ca.pem",
                    "-passout", clave, "-out", "sin-llave.p12"}) &&
           openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", "ec.key", "-out", "ec.pem", "-subj", "/CN=Curva Eliptica",
                    "-days", "30"}) &&
           openssl({"pkcs12", "-export", "-inkey", "ec.key", "-in", "ec.pem", "-passout", clave,
                    "-out", "ec.p12"}) &&
           conLaEntidadPrimero() && escribirTexto();
}

bool ArchivosDeFirma::escribirTexto() {
    QFile file(ruta("notas.txt"));
    return file.open(QIODevice::WriteOnly) && file.write("Esto es una nota, no una firma.\n") > 0;
}

bool ArchivosDeFirma::conLaEntidadPrimero() {
    auto ca = certificadoDe(ruta("ca.pem"));
    auto firma = certificadoDe(ruta("firma.pem"));
    auto llave = llaveDe(ruta("firma.key"));
    if (!ca || !firma || !llave) {
        error_ = QStringLiteral("no se leyeron los PEM");
        return false;
    }
    STACK_OF(PKCS12_SAFEBAG)* certificados = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* llaves = nullptr;
    STACK_OF(PKCS7)* partes = nullptr;
    // The authority's certificate goes in before the signer's, so a reader that takes the first
    // certificate as the holder's picks the wrong one. The key is already encrypted in its own
    // bag, so its safe is added with -1, meaning no further encryption.
    bool hecho =
        PKCS12_add_cert(&certificados, ca.get()) && PKCS12_add_cert(&certificados, firma.get()) &&
        PKCS12_add_key(&llaves, llave.get(), 0, PKCS12_DEFAULT_ITER, NID_aes_256_cbc, kClave) &&
        PKCS12_add_safe(&partes, certificados, NID_aes_256_cbc, PKCS12_DEFAULT_ITER, kClave) &&
        PKCS12_add_safe(&partes, llaves, -1, 0, nullptr);
    PKCS12* archivo = hecho ? PKCS12_add_safes(partes, 0) : nullptr;
    // The MAC covers the finished contents and so comes last. The length -1 makes OpenSSL measure
    // kClave as a C string.
    hecho = archivo &&
            PKCS12_set_mac(archivo, kClave, -1, nullptr, 0, PKCS12_DEFAULT_ITER, nullptr) == 1;
    QByteArray der;
    if (hecho) {
        unsigned char* salida = nullptr;
        // Given a null pointer, i2d_PKCS12 allocates the buffer itself, so it is copied and then
        // released with OPENSSL_free.
        const int largo = i2d_PKCS12(archivo, &salida);
        der = QByteArray(reinterpret_cast<const char*>(salida), largo);
        OPENSSL_free(salida);
    }
    // The safes hold packed encodings of the bags, so the stacks still belong to this function.
    // These calls accept null, which lets one cleanup serve a failure at any step.
    PKCS12_free(archivo);
    sk_PKCS7_pop_free(partes, PKCS7_free);
    sk_PKCS12_SAFEBAG_pop_free(certificados, PKCS12_SAFEBAG_free);
    sk_PKCS12_SAFEBAG_pop_free(llaves, PKCS12_SAFEBAG_free);
    QFile file(ruta("entidad-primero.p12"));
    if (!hecho || !file.open(QIODevice::WriteOnly) || file.write(der) != der.size()) {
        error_ = QStringLiteral("no se escribió entidad-primero.p12");
        return false;
    }
    return true;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ArchivosDeFirma::leer(const QString& nombre) const {
    QFile file(ruta(nombre));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<uint8_t> ArchivosDeFirma::bytes(const QString& nombre) const {
    const QByteArray data = leer(nombre);
    return std::vector<uint8_t>(data.cbegin(), data.cend());
}

QString ArchivosDeFirma::huella(const QString& certificadoPem) {
    QByteArray salida;
    if (!openssl({"x509", "-noout", "-fingerprint", "-sha1", "-in", certificadoPem}, &salida)) {
        return {};
    }
    const QString texto = QString::fromLatin1(salida).trimmed();
    // Keeps what follows the equals sign in openssl's output, without colons and in lower case:
    // "Fingerprint=AB:0C" becomes "ab0c".
    return texto.section(QLatin1Char('='), 1).remove(QLatin1Char(':')).toLower();
}

std::vector<uint8_t> ArchivosDeFirma::der(const QString& certificadoPem) const {
    auto certificado = certificadoDe(ruta(certificadoPem));
    unsigned char* salida = nullptr;
    const int largo = certificado ? i2d_X509(certificado.get(), &salida) : 0;
    // With no certificate or a failed encoding, `salida` stays null and the length counts as 0,
    // which makes an empty vector.
    std::vector<uint8_t> bytes(salida, salida + (largo > 0 ? largo : 0));
    OPENSSL_free(salida);
    return bytes;
}
