#pragma once

// The checkers the PDF tests run on what the layer writes (poppler-utils, qpdf).

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QByteArray fuenteDejaVu(bool negrita) {
    QFile f(QStringLiteral(MARVESSA_FUENTES) +
            (negrita ? QStringLiteral("/DejaVuSans-Bold.ttf") : QStringLiteral("/DejaVuSans.ttf")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

struct Corrida {
    int codigo = -1;
    QString salida;
    QString errores;
};

inline Corrida correr(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.start(programa, argumentos);
    EXPECT_TRUE(p.waitForFinished(60000)) << programa.toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The PDF in a file of its own for the checkers.
class PdfEnDisco {
public:
    explicit PdfEnDisco(const QByteArray& bytes) {
        QFile f(ruta());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString ruta() const { return dir_.filePath(QStringLiteral("documento.pdf")); }
    QString texto() const { return correr("pdftotext", {"-enc", "UTF-8", ruta(), "-"}).salida; }

    // The dictionary of page `indice` (from 0), as qpdf's JSON gives it.
    QJsonObject pagina(int indice) const {
        const Corrida c = correr("qpdf", {"--json", ruta()});
        const QJsonObject raiz = QJsonDocument::fromJson(c.salida.toUtf8()).object();
        const QString objeto =
            raiz.value("pages").toArray().at(indice).toObject().value("object").toString();
        const QJsonObject objetos = raiz.value("qpdf").toArray().at(1).toObject();
        return objetos.value("obj:" + objeto).toObject().value("value").toObject();
    }

private:
    QTemporaryDir dir_;
};
