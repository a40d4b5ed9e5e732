/*
 * Builds the input PDFs of the signing tests and examines what comes out. Hand-written files start
 * as a list of object bodies, and bytes() numbers them, notes their offsets and adds the index;
 * other inputs are drawn with PoDoFo or rewritten by qpdf. The qpdf helpers work on files in a
 * temporary directory that goes away when the call returns. The last functions read a parsed file
 * or the raw text of an update, so a test can work out the expected object numbers, pages and
 * stamps.
 */
#include "pdf_de_prueba.h"

#include <podofo/podofo.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

QByteArray PdfAMano::bytes() const {
    QByteArray pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> posiciones;
    for (qsizetype i = 0; i < objetos.size(); ++i) {
        // The offset has to be taken before the object is appended: the header is 15 bytes long,
        // so object 1 is recorded at 15.
        posiciones.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
    }
    // /Size is the highest object number plus one. Four bodies give 5 with a table, and 6 with a
    // stream, because the stream is itself object 5 and has its own entry.
    const qsizetype tamano = objetos.size() + (conFlujo ? 2 : 1);
    const QByteArray trailer = "/Size " + QByteArray::number(tamano) + " /Root 1 0 R " + masTrailer;
    const qsizetype xref = pdf.size();
    if (conFlujo) {
        posiciones.append(xref);
        // Entry 0, the free one, laid out as /W [1 4 2]: type 0, next free object 0, generation
        // 65535. The length is passed because the literal contains zero bytes.
        QByteArray datos("\x00\x00\x00\x00\x00\xFF\xFF", 7);
        for (const qsizetype p : posiciones) {
            datos += char(1);
            // The offset goes out high byte first, so 300 becomes 00 00 01 2C.
            for (int d = 24; d >= 0; d -= 8) {
                datos += char((p >> d) & 0xFF);
            }
            datos += QByteArray(2, '\0');
        }
        pdf += QByteArray::number(tamano - 1) + " 0 obj\n<< /Type /XRef " + trailer +
               " /W [1 4 2] /Length " + QByteArray::number(datos.size()) + " >>\nstream\n" + datos +
               "\nendstream\nendobj\n";
    } else {
        // Classic entries are 20 bytes each, line end included, which is why \r\n closes them and
        // offsets are padded to ten digits.
        pdf += "xref\n0 " + QByteArray::number(tamano) + "\n0000000000 65535 f\r\n";
        for (const qsizetype p : posiciones) {
            pdf += QByteArray::number(p).rightJustified(10, '0') + " 00000 n\r\n";
        }
        pdf += "trailer\n<< " + trailer + " >>\n";
    }
    pdf += "startxref\n" + QByteArray::number(xref) + "\n%%EOF";
    if (conSaltoFinal) {
        pdf += '\n';
    }
    return pdf;
}

PdfAMano paginasAMano(const QList<QSizeF>& tamanos, const QList<QByteArray>& masDePagina) {
    PdfAMano pdf;
    const qsizetype n = tamanos.size();
    QList<QByteArray> hijos;
    for (qsizetype i = 0; i < n; ++i) {
        // Page i is object 3 + 2i and its content stream 4 + 2i, so two pages occupy objects 3 to
        // 6 and whatever a test appends next becomes object 7.
        hijos.append(QByteArray::number(3 + 2 * i) + " 0 R");
    }
    pdf.objetos = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + hijos.join(' ') + "] /Count " + QByteArray::number(n) + " >>"};
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArray dibujo = "0.5 w 20 20 m 200 200 l S";
        pdf.objetos.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                           QByteArray::number(tamanos[i].width()) + ' ' +
                           QByteArray::number(tamanos[i].height()) + "] /Contents " +
                           QByteArray::number(4 + 2 * i) + " 0 R /Resources << >> " +
                           masDePagina.value(i) + ">>");
        pdf.objetos.append("<< /Length " + QByteArray::number(dibujo.size()) + " >>\nstream\n" +
                           dibujo + "\nendstream");
    }
    return pdf;
}

QByteArray pdfDePodofo(const QList<QSizeF>& tamanos,
                       const std::function<void(PoDoFo::PdfMemDocument&)>& ajustar) {
    PoDoFo::PdfMemDocument documento;
    for (const QSizeF& tamano : tamanos) {
        PoDoFo::PdfPage* pagina =
            documento.CreatePage(PoDoFo::PdfRect(0, 0, tamano.width(), tamano.height()));
        PoDoFo::PdfPainter pintor;
        pintor.SetPage(pagina);
        pintor.Rectangle(36, 36, tamano.width() - 72, tamano.height() - 72);
        pintor.Stroke();
        pintor.FinishPage();
    }
    // Runs once the pages exist, so the callback can fetch them by index.
    if (ajustar) {
        ajustar(documento);
    }
    PoDoFo::PdfRefCountedBuffer memoria;
    PoDoFo::PdfOutputDevice salida(&memoria);
    documento.Write(&salida);
    return QByteArray(memoria.GetBuffer(), qsizetype(salida.GetLength()));
}

Salida correr(const QString& programa, QStringList argumentos, const QByteArray& pdf) {
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("entrada.pdf"));
    QFile archivo(ruta);
    archivo.open(QIODevice::WriteOnly);
    archivo.write(pdf);
    archivo.close();
    argumentos.append(ruta);
    QProcess proceso;
    proceso.setProcessChannelMode(QProcess::MergedChannels);
    proceso.start(programa, argumentos);
    proceso.waitForFinished(60000);
    // A crash is reported as -1, which cannot be mistaken for exit code 0.
    return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1,
            QString::fromUtf8(proceso.readAll())};
}

QByteArray conQpdf(const QStringList& opciones, const QByteArray& pdf) {
    QTemporaryDir carpeta;
    const QString entrada = carpeta.filePath(QStringLiteral("entrada.pdf"));
    const QString salida = carpeta.filePath(QStringLiteral("salida.pdf"));
    QFile archivo(entrada);
    archivo.open(QIODevice::WriteOnly);
    archivo.write(pdf);
    archivo.close();
    QProcess::execute(QStringLiteral("qpdf"), QStringList(opciones) << entrada << salida);
    // If qpdf wrote no output file, the result is an empty array.
    QFile hecho(salida);
    hecho.open(QIODevice::ReadOnly);
    return hecho.readAll();
}

void esperarQpdfLimpio(const QByteArray& pdf) {
    const Salida s = correr(QStringLiteral("qpdf"), {QStringLiteral("--check")}, pdf);
    EXPECT_EQ(s.codigo, 0) << s.texto.toStdString();
    EXPECT_FALSE(s.texto.contains(QStringLiteral("WARNING"))) << s.texto.toStdString();
}

qint64 baseDe(const _Pdf& pdf) {
    qint64 mayor = 0;
    for (auto i = pdf.objetos.cbegin(); i != pdf.objetos.cend(); ++i) {
        mayor = std::max(mayor, i.key());
    }
    // Takes the larger of /Size and the highest object number plus one; a missing /Size counts as
    // 0.
    return std::max(pdf.trailer.valor("Size").value_or("0").trimmed().toLongLong(), mayor + 1);
}

QList<PaginaDelPdf> paginasDe(const _Pdf& pdf) {
    const _Objeto& catalogo = pdf._objeto(_Pdf::_ref(*pdf.trailer.valor("Root")), {});
    const auto raiz = _entradas(*catalogo.diccionario).valor("Pages");
    QList<PaginaDelPdf> paginas;
    pdf._paginas(pdf._objeto(_Pdf::_ref(*raiz), {}), std::nullopt, paginas, 0);
    return paginas;
}

QList<SelloPuesto> sellosDe(const QByteArray& actualizacion) {
    // Depends on the exact order /Rect, /AP, /P in the update. An invisible signature has no /AP
    // and is not matched.
    static const QRegularExpression sello(QStringLiteral(
        "/Rect \\[([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\\] /AP << /N \\d+ 0 R >> "
        "/P (\\d+) 0 R"));
    QList<SelloPuesto> r;
    for (auto it = sello.globalMatch(QString::fromLatin1(actualizacion)); it.hasNext();) {
        const auto m = it.next();
        // /Rect lists x, y, x, y while the box takes both x values first: [95 82 335 124] becomes
        // {95, 335, 82, 124}.
        const CajaDeFirma caja{m.captured(1).toDouble(), m.captured(3).toDouble(),
                               m.captured(2).toDouble(), m.captured(4).toDouble()};
        r.append(SelloPuesto{m.captured(5).toLongLong(), caja});
    }
    return r;
}
