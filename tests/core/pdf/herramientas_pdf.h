#pragma once

// The checkers the PDF tests run on what the layer writes (poppler-utils, qpdf).

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline QByteArray fuenteDejaVu(bool negrita) {
    QFile f(QStringLiteral(MARVESSA_FUENTES) +
            (negrita ? QStringLiteral("/DejaVuSans-Bold.ttf") : QStringLiteral("/DejaVuSans.ttf")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

// The text with every blank and line break taken out.
inline QString sinBlancos(QString t) {
    return t.remove(QRegularExpression(QStringLiteral("\\s")));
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

    // One page's text (from 1).
    QString texto(int pagina) const {
        const QString n = QString::number(pagina);
        return correr("pdftotext", {"-enc", "UTF-8", "-f", n, "-l", n, ruta(), "-"}).salida;
    }

    // One page's text in the order it is drawn, which keeps a turned word whole.
    QString textoEnOrden(int pagina) const {
        const QString n = QString::number(pagina);
        return correr("pdftotext", {"-enc", "UTF-8", "-raw", "-f", n, "-l", n, ruta(), "-"}).salida;
    }

    // The text inside a box of page `pagina` (from 1), in top-left points.
    QString texto(int pagina, const QRectF& caja) const {
        const QString n = QString::number(pagina);
        auto entero = [](double v) {
            return QString::number(qRound(v));
        };
        return correr("pdftotext", {"-enc", "UTF-8", "-f", n, "-l", n, "-x", entero(caja.x()), "-y",
                                    entero(caja.y()), "-W", entero(caja.width()), "-H",
                                    entero(caja.height()), ruta(), "-"})
            .salida;
    }

    // The numbers of page `indice` (from 0) under "/VelarixFirma".
    QList<double> lugaresDeFirma(int indice) const {
        QList<double> r;
        for (const QJsonValue& v : pagina(indice).value("/VelarixFirma").toArray()) {
            r << v.toDouble();
        }
        return r;
    }

    // The link annotations of page `indice` (from 0): each one's /URI and /Rect.
    struct Anotacion {
        QString uri;
        QRectF caja;  // in the PDF's own space, y upward
    };
    std::vector<Anotacion> enlaces(int indice) const {
        const Corrida c = correr("qpdf", {"--json", ruta()});
        const QJsonObject raiz = QJsonDocument::fromJson(c.salida.toUtf8()).object();
        const QJsonObject objetos = raiz.value("qpdf").toArray().at(1).toObject();
        const QString pagina =
            raiz.value("pages").toArray().at(indice).toObject().value("object").toString();
        const QJsonObject dic = objetos.value("obj:" + pagina).toObject().value("value").toObject();
        std::vector<Anotacion> r;
        for (const QJsonValue& v : dic.value("/Annots").toArray()) {
            const QJsonObject a =
                objetos.value("obj:" + v.toString()).toObject().value("value").toObject();
            if (a.value("/Subtype").toString() != "/Link") {
                continue;
            }
            QString uri = a.value("/A").toObject().value("/URI").toString();
            if (uri.startsWith("u:")) {
                uri = uri.mid(2);
            }
            const QJsonArray rect = a.value("/Rect").toArray();
            r.push_back({uri, QRectF(QPointF(rect.at(0).toDouble(), rect.at(1).toDouble()),
                                     QPointF(rect.at(2).toDouble(), rect.at(3).toDouble()))});
        }
        return r;
    }

    // pdfimages -list: each row's type ("image", "smask") and size.
    struct ImagenListada {
        QString tipo;
        int ancho, alto;
    };
    std::vector<ImagenListada> imagenes() const {
        std::vector<ImagenListada> r;
        const QStringList filas = correr("pdfimages", {"-list", ruta()}).salida.split('\n');
        for (const QString& f : filas.mid(2)) {
            const QStringList c = f.simplified().split(' ');
            if (c.size() > 4) {
                r.push_back({c[2], c[3].toInt(), c[4].toInt()});
            }
        }
        return r;
    }

    // pdfinfo's value of a field ("Title", "Creator"...).
    QString info(const QString& campo) const {
        const QRegularExpression re(QStringLiteral("^") + campo + QStringLiteral(":\\s*(.*)$"),
                                    QRegularExpression::MultilineOption);
        return re.match(correr("pdfinfo", {ruta()}).salida).captured(1);
    }

    struct Palabra {
        int pagina;  // from 1
        double xMin, yMin, xMax, yMax;
        QString texto;
    };
    // Every word with its box, from pdftotext's -bbox (top-left coordinates).
    std::vector<Palabra> palabras() const {
        const QString html = correr("pdftotext", {"-enc", "UTF-8", "-bbox", ruta(), "-"}).salida;
        static const QRegularExpression re(
            QStringLiteral("<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" "
                           "xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
        std::vector<Palabra> r;
        int pagina = 0;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(0).startsWith(QStringLiteral("<page"))) {
                ++pagina;
                continue;
            }
            r.push_back({pagina, m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble(), m.captured(5)});
        }
        return r;
    }

    // pdfinfo's "Pages:".
    int paginas() const {
        static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
        return re.match(correr("pdfinfo", {ruta()}).salida).captured(1).toInt();
    }
    // Each page's size as pdfinfo -f 1 -l N gives it.
    QList<QSizeF> tamanos() const {
        const QString salida =
            correr("pdfinfo", {"-f", "1", "-l", QString::number(paginas()), ruta()}).salida;
        static const QRegularExpression re(
            QStringLiteral("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"));
        QList<QSizeF> r;
        for (auto it = re.globalMatch(salida); it.hasNext();) {
            const auto m = it.next();
            r << QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        return r;
    }

private:
    QTemporaryDir dir_;
};
