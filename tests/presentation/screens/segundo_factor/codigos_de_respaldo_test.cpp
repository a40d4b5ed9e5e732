// The two backup-code documents, byte by byte, and the PDF as the desktop's tools read it.
#include "presentation/screens/segundo_factor/codigos_de_respaldo.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The order matters to the tests below: the first code is expected on the first row of both
// documents and the last one on the eighth. Letters, digits and a dash need no escaping in a PDF
// string, so they appear there as written.
const QStringList kOcho = {"a1b2-c3d4", "e5f6-g7h8", "i9j0-k1l2", "m3n4-o5p6",
                           "q7r8-s9t0", "u1v2-w3x4", "y5z6-a7b8", "c9d0-e1f2"};
// Day, hour and minute have one digit on purpose: the day must come out as "5" while the time is
// padded to "09:07".
const QDateTime kMomento(QDate(2026, 3, 5), QTime(9, 7));

// The content stream between "stream\n" and "\nendstream".
QByteArray contenido(const QByteArray& pdf) {
    // The marker "stream\n" has 7 bytes. The search from the front meets the opening keyword
    // before the one inside "endstream". The line feed before "endstream" is left out of the
    // content, as /Length does not count it.
    const qsizetype desde = pdf.indexOf("stream\n") + 7;
    return pdf.mid(desde, pdf.indexOf("\nendstream") - desde);
}

// Runs a tool of the system on `entrada`; fails the test when it is not installed.
QByteArray ejecutar(const QString& programa, const QStringList& argumentos, int* codigo) {
    // ADD_FAILURE records the failure and goes on, since the fatal ASSERT macros cannot be used in
    // a function that returns a value. This way out leaves `*codigo` untouched, so the caller has
    // to give it a starting value.
    if (QStandardPaths::findExecutable(programa).isEmpty()) {
        ADD_FAILURE() << programa.toStdString() << " falta: scripts/setup lo instala";
        return {};
    }
    QProcess proceso;
    proceso.start(programa, argumentos);
    EXPECT_TRUE(proceso.waitForFinished(20000));
    *codigo = proceso.exitCode();
    // Both channels are joined, standard output first, so a check finds a message whichever of the
    // two the tool writes it to.
    return proceso.readAllStandardOutput() + proceso.readAllStandardError();
}

TEST(FechaDeLosCodigos, DayWithoutZeroMonthInWordsAndTwoDigitTime) {
    EXPECT_EQ(fechaDeLosCodigos(kMomento), QStringLiteral("5 de marzo de 2026, 09:07"));
    EXPECT_EQ(fechaDeLosCodigos(QDateTime(QDate(2025, 12, 31), QTime(23, 59))),
              QStringLiteral("31 de diciembre de 2025, 23:59"));
}

TEST(CodigosEnTexto, BomCrLfAndTheSeventeenLines) {
    const QByteArray bytes = codigosEnTexto(kOcho, kMomento, QStringLiteral("ana@ejemplo.ec"));
    // The byte order mark takes three bytes, which is why the text starts at mid(3).
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString texto = QString::fromUtf8(bytes.mid(3));
    ASSERT_TRUE(texto.endsWith(QStringLiteral("\r\n")));
    // The two counts work as a pair: with 17 CR LF pairs and 17 line feeds in all, no line feed
    // stands outside a pair.
    EXPECT_EQ(texto.count(QStringLiteral("\r\n")), 17);
    EXPECT_EQ(texto.count(QLatin1Char('\n')), 17) << "no bare line feed";
    // The last line also ends in CR LF. Without chopping those two characters the split would give
    // an eighteenth, empty element.
    const QStringList lineas = texto.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lineas.size(), 17);
    EXPECT_EQ(lineas[0],
              QStringLiteral("Velarix - Códigos de respaldo de la verificación en dos pasos"));
    EXPECT_EQ(lineas[1], QStringLiteral("Cuenta: ana@ejemplo.ec"));
    EXPECT_EQ(lineas[2], QStringLiteral("Generados: 5 de marzo de 2026, 09:07"));
    EXPECT_EQ(lineas[3], QString());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(lineas[4 + i], QStringLiteral(" %1.  ").arg(i + 1) + kOcho[i]);
    }
    EXPECT_EQ(lineas[12], QString());
    EXPECT_EQ(lineas[13], QStringLiteral("- Cada código sirve UNA sola vez, en lugar del código "
                                         "de la aplicación."));
    EXPECT_EQ(lineas[16], QStringLiteral("- No los mandes por chat ni por correo a nadie."));

    // With no account the line stays, label and trailing space included, so the lines after it
    // keep their positions.
    const QStringList sinSesion =
        QString::fromUtf8(codigosEnTexto(kOcho, kMomento, QString()).mid(3))
            .split(QStringLiteral("\r\n"));
    EXPECT_EQ(sinSesion[1], QStringLiteral("Cuenta: "));
}

TEST(CodigosEnPdf, TheOperatorLinesAsWritten) {
    const QStringList lineas =
        QString::fromLatin1(contenido(codigosEnPdf(kOcho, kMomento, QStringLiteral("ana"))))
            .split(QLatin1Char('\n'));
    // 5 header lines, two per code, a rule and four advice lines.
    ASSERT_EQ(lineas.size(), 5 + 16 + 1 + 4);
    EXPECT_EQ(lineas[0], QStringLiteral("0.0 g BT /F2 18.0 Tf 1 0 0 1 56.0 772.0 Tm (Velarix) "
                                        "Tj ET 0 g"));
    EXPECT_EQ(lineas[1], QStringLiteral("0.45 g BT /F1 11.0 Tf 1 0 0 1 56.0 750.0 Tm (C\u00f3digos "
                                        "de respaldo de la verificaci\u00f3n en dos pasos) Tj ET 0 "
                                        "g"));
    EXPECT_EQ(lineas[2], QStringLiteral("0.0 g BT /F1 11.0 Tf 1 0 0 1 56.0 720.0 Tm (Cuenta: ana) "
                                        "Tj ET 0 g"));
    EXPECT_EQ(lineas[3], QStringLiteral("0.45 g BT /F1 11.0 Tf 1 0 0 1 56.0 704.0 Tm (Generados: 5 "
                                        "de marzo de 2026, 09:07) Tj ET 0 g"));
    EXPECT_EQ(lineas[4], QStringLiteral("0.8 G 0.7 w 56.0 690.0 m 539.0 690.0 l S"));
    EXPECT_EQ(lineas[5], QStringLiteral("0.45 g BT /F1 14.0 Tf 1 0 0 1 56.0 654.0 Tm (1.) Tj ET 0 "
                                        "g"));
    EXPECT_EQ(lineas[6], QStringLiteral("BT /F3 16 Tf 1 0 0 1 90 654.0 Tm (a1b2-c3d4) Tj ET"));
    EXPECT_EQ(lineas[20], QStringLiteral("BT /F3 16 Tf 1 0 0 1 90 458.0 Tm (c9d0-e1f2) Tj ET"));
    // The rule hangs from the end of the list: 654 - 8 * 28 = 430, less 12, gives 418. The advice
    // starts 24 lower, at 394, and goes down by 16 a line to 346.
    EXPECT_EQ(lineas[21], QStringLiteral("0.8 G 0.7 w 56.0 418.0 m 539.0 418.0 l S"));
    EXPECT_EQ(lineas[22], QStringLiteral("0.0 g BT /F1 10.0 Tf 1 0 0 1 56.0 394.0 Tm (- Cada "
                                         "c\u00f3digo sirve UNA sola vez, en lugar del c\u00f3digo "
                                         "de la aplicaci\u00f3n.) Tj ET 0 g"));
    EXPECT_TRUE(lineas[25].contains(QStringLiteral(" 346.0 Tm (- No los mandes")));

    const QStringList sinCodigos =
        QString::fromLatin1(contenido(codigosEnPdf({}, kMomento, QString())))
            .split(QLatin1Char('\n'));
    EXPECT_EQ(sinCodigos[5], QStringLiteral("0.8 G 0.7 w 56.0 642.0 m 539.0 642.0 l S"));
    EXPECT_TRUE(sinCodigos[2].contains(QStringLiteral("(Cuenta: )")));
}

TEST(CodigosEnPdf, EscapesAndLatin1) {
    // The source text "\\d" is one backslash and a d. In the document both parentheses gain a
    // backslash and the backslash is doubled, because a bare one would change where the PDF string
    // ends or what it says. The emoji takes two UTF-16 units in a QString yet must give a single
    // "?".
    const QByteArray pdf = codigosEnPdf({QStringLiteral("ab(c)\\d")}, kMomento,
                                        QStringLiteral("jos\u00e9\u4e2d\U0001F600@x.ec"));
    const QByteArray c = contenido(pdf);
    EXPECT_TRUE(c.contains("(ab\\(c\\)\\\\d) Tj ET"));
    // One byte for the accented letter, "?" for each character beyond ISO-8859-1.
    EXPECT_TRUE(c.contains("(Cuenta: jos\xe9??@x.ec)"));
}

// Every offset in the cross-reference table and the stream's length agree with the bytes.
void revisarEstructura(const QByteArray& pdf) {
    ASSERT_TRUE(pdf.startsWith("%PDF-1.4\n"));
    ASSERT_TRUE(pdf.endsWith("%%EOF\n"));
    // Reading the document as Latin-1 keeps one character per byte, so binary bytes or accents
    // cannot make the conversion fail or shift.
    static const QRegularExpression kLongitud(QStringLiteral("/Length (\\d+) >>"));
    const auto longitud = kLongitud.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(longitud.hasMatch());
    EXPECT_EQ(longitud.captured(1).toLongLong(), contenido(pdf).size());

    static const QRegularExpression kInicio(QStringLiteral("startxref\n(\\d+)\n%%EOF\n$"));
    const auto inicio = kInicio.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(inicio.hasMatch());
    const qsizetype xref = inicio.captured(1).toLongLong();
    // The 29 bytes are "xref\n" (5), "0 8\n" (4) and the 20 of entry 0, the head of the free list.
    // Eight entries therefore mean seven real objects.
    ASSERT_EQ(pdf.mid(xref, 29), QByteArray("xref\n0 8\n0000000000 65535 f \n"));
    for (int objeto = 1; objeto <= 7; ++objeto) {
        // An entry has a fixed 20 bytes: ten digits of offset, a space, five of generation, a
        // space, "n", a space and a line feed. Object 3, for example, is read at xref + 29 + 40.
        const QByteArray entrada = pdf.mid(xref + 29 + (objeto - 1) * 20, 20);
        ASSERT_TRUE(entrada.endsWith(" 00000 n \n")) << entrada.toStdString();
        const qsizetype en = entrada.left(10).toLongLong();
        EXPECT_TRUE(pdf.mid(en).startsWith(QByteArray::number(objeto) + " 0 obj\n")) << objeto;
    }
}

TEST(CodigosEnPdf, OffsetsAndLengthMatchAlsoWithAccents) {
    revisarEstructura(codigosEnPdf(kOcho, kMomento, QStringLiteral("ana@ejemplo.ec")));
    // Each accented letter is one byte in Latin-1 and two in UTF-8, so a length or offset measured
    // on the wrong encoding would show up here.
    revisarEstructura(
        codigosEnPdf(kOcho, kMomento, QStringLiteral("\u00f1and\u00fa\u00e1@\u00e9.ec")));
    revisarEstructura(codigosEnPdf({}, kMomento, QString()));
}

TEST(CodigosEnPdf, QpdfAcceptsItAndItsTextHoldsTheEightCodes) {
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath(QStringLiteral("codigos.pdf"));
    QFile archivo(ruta);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write(codigosEnPdf(kOcho, kMomento, QStringLiteral("Jos\u00e9 <jose@ejemplo.ec>")));
    // Closing flushes the bytes to disk before another program opens the file.
    archivo.close();

    // Starting at -1 makes the comparison with 0 fail as well when qpdf is not installed and
    // nothing writes the exit code.
    int codigo = -1;
    const QByteArray revision =
        ejecutar(QStringLiteral("qpdf"), {QStringLiteral("--check"), ruta}, &codigo);
    EXPECT_EQ(codigo, 0) << revision.toStdString();
    EXPECT_TRUE(revision.contains("No syntax or stream encoding errors")) << revision.toStdString();

    // The final "-" sends the text to standard output instead of a file, and the encoding is fixed
    // so that the accents can be compared.
    const QByteArray texto = ejecutar(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-enc"), QStringLiteral("UTF-8"), ruta, QStringLiteral("-")}, &codigo);
    EXPECT_EQ(codigo, 0);
    const QString leido = QString::fromUtf8(texto);
    for (const QString& c : kOcho) {
        EXPECT_TRUE(leido.contains(c)) << c.toStdString();
    }
    EXPECT_TRUE(leido.contains(QStringLiteral("Cuenta: Jos\u00e9 <jose@ejemplo.ec>")));
    EXPECT_TRUE(leido.contains(QStringLiteral("C\u00f3digos de respaldo")));
}

}  // namespace
