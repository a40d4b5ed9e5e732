#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A certificate chain made with the openssl tool in a temporary folder: a root authority
// ("raiz"), optionally an intermediate one ("intermedia"), and the signer's certificate
// ("firmante") with its key, each as NAME.pem (and NAME.key). Tools run in that folder.
struct PedidoDeCadena {
    // The signer's issuer (the intermediate, or the root without one), in openssl -subj form.
    QString emisor = QStringLiteral("/CN=Entidad de prueba/O=Pruebas");
    // The signer's serial number as openssl -set_serial reads it.
    QString serie = QStringLiteral("0x8F1234");
    bool intermedia = true;
    bool ec = false;
};

class CadenaDePrueba {
public:
    explicit CadenaDePrueba(const PedidoDeCadena& pedido = {});

    bool lista() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    // DER certificates, the signer's first and the root last.
    const QList<QByteArray>& cadena() const { return cadena_; }
    QString ruta(const QString& nombre) const { return dir_.filePath(nombre); }
    QByteArray leer(const QString& nombre) const;
    bool escribir(const QString& nombre, const QByteArray& bytes) const;

    // Runs the program in the folder; true when it ends with 0. `salida` gets both streams.
    bool correr(const QString& programa, const QStringList& argumentos,
                QByteArray* salida = nullptr) const;

private:
    bool hacer(const PedidoDeCadena& pedido);
    bool openssl(const QStringList& argumentos);
    bool derDe(const QString& nombre);

    QTemporaryDir dir_;
    QString error_;
    QList<QByteArray> cadena_;
};
