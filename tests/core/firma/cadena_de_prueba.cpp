/*
 * Builds a throwaway certificate chain by running the openssl command line tool inside a temporary
 * folder. The constructor drives the whole job through hacer, which issues root, optional
 * intermediate and signer in that order, because each certificate needs its issuer's files on
 * disk. Commands go through openssl and correr, and derDe turns each finished PEM into a DER entry
 * of cadena_. The first failure stops the sequence and leaves its text in error_, which is also
 * what lista() reads.
 */
#include "cadena_de_prueba.h"

#include <QFile>
#include <QProcess>

CadenaDePrueba::CadenaDePrueba(const PedidoDeCadena& pedido) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("sin carpeta temporal");
    } else if (!hacer(pedido) && error_.isEmpty()) {
        error_ = QStringLiteral("no se hizo la cadena");
    }
}

QByteArray CadenaDePrueba::leer(const QString& nombre) const {
    QFile file(ruta(nombre));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool CadenaDePrueba::escribir(const QString& nombre, const QByteArray& bytes) const {
    QFile file(ruta(nombre));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool CadenaDePrueba::correr(const QString& programa, const QStringList& argumentos,
                            QByteArray* salida) const {
    QProcess proceso;
    proceso.setWorkingDirectory(dir_.path());
    proceso.setProcessChannelMode(QProcess::MergedChannels);
    proceso.start(programa, argumentos);
    // A program that can't start, runs past 60 seconds, crashes or ends with a nonzero code counts
    // as failed. The output is read after the wait, so the caller gets it in the failing cases
    // too.
    const bool bien = proceso.waitForFinished(60000) &&
                      proceso.exitStatus() == QProcess::NormalExit && proceso.exitCode() == 0;
    if (salida) {
        *salida = proceso.readAll();
    }
    return bien;
}

bool CadenaDePrueba::openssl(const QStringList& argumentos) {
    QByteArray salida;
    if (!correr(QStringLiteral("openssl"), argumentos, &salida)) {
        error_ = QStringLiteral("openssl %1: %2")
                     .arg(argumentos.join(QLatin1Char(' ')), QString::fromLocal8Bit(salida));
        return false;
    }
    return true;
}

bool CadenaDePrueba::derDe(const QString& nombre) {
    const QString der = nombre + QStringLiteral(".der");
    if (!openssl({"x509", "-in", nombre + ".pem", "-outform", "DER", "-out", der})) {
        return false;
    }
    // Certificates are made from the root down but cadena() promises the signer first, so each
    // goes in front: raiz, then intermedia before it, then firmante before both.
    cadena_.prepend(leer(der));
    return true;
}

bool CadenaDePrueba::hacer(const PedidoDeCadena& pedido) {
    const QString extensiones = QStringLiteral(
        "[autoridad]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
        "[firmante]\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
    if (!escribir(QStringLiteral("extensiones.cnf"), extensiones.toUtf8())) {
        error_ = QStringLiteral("no se escribió extensiones.cnf");
        return false;
    }
    // Without an intermediate the root itself takes the requested issuer name, so the signer's
    // issuer reads pedido.emisor in both shapes of chain.
    const QString raizSujeto =
        pedido.intermedia ? QStringLiteral("/CN=Raiz de prueba") : pedido.emisor;
    if (!openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "raiz.key", "-out",
                  "raiz.pem", "-subj", raizSujeto, "-days", "30", "-utf8"}) ||
        !derDe(QStringLiteral("raiz"))) {
        return false;
    }
    // Names the files, .pem and .key, that sign the signer's certificate further down.
    QString emisor = QStringLiteral("raiz");
    if (pedido.intermedia) {
        emisor = QStringLiteral("intermedia");
        if (!openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "intermedia.key", "-out",
                      "intermedia.csr", "-subj", pedido.emisor, "-utf8"}) ||
            !openssl({"x509", "-req", "-in", "intermedia.csr", "-CA", "raiz.pem", "-CAkey",
                      "raiz.key", "-set_serial", "2", "-days", "30", "-extfile", "extensiones.cnf",
                      "-extensions", "autoridad", "-out", "intermedia.pem"}) ||
            !derDe(emisor)) {
            return false;
        }
    }
    const QStringList llave =
        pedido.ec ? QStringList{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"}
                  : QStringList{"-newkey", "rsa:2048"};
    return openssl(QStringList{"req"} + llave +
                   QStringList{"-nodes", "-keyout", "firmante.key", "-out", "firmante.csr", "-subj",
                               "/CN=Ana Prueba Mora/serialNumber=1710034065"}) &&
           openssl({"x509", "-req", "-in", "firmante.csr", "-CA", emisor + ".pem", "-CAkey",
                    emisor + ".key", "-set_serial", pedido.serie, "-days", "30", "-extfile",
                    "extensiones.cnf", "-extensions", "firmante", "-out", "firmante.pem"}) &&
           derDe(QStringLiteral("firmante"));
}
