/*
 * Turns a list of backup codes into the bytes of a document, either plain text or a one-page PDF
 * assembled by hand; it saves nothing itself. Both outputs share the title, the advice and the
 * date format. For the PDF, small helpers write the drawing operators for one line each,
 * contenidoDeLaPagina places them from top to bottom, and codigosEnPdf wraps the result in the
 * objects and the offset table a reader needs.
 */
#include "presentation/screens/segundo_factor/codigos_de_respaldo.h"

#include <array>
#include <charconv>
#include <vector>

namespace {

const QString kTitulo = QStringLiteral("Códigos de respaldo de la verificación en dos pasos");

// The PDF does not wrap text, so each sentence has to fit the page's width in one line at size 10.
const std::array<QString, 4> kConsejos = {
    QStringLiteral("Cada código sirve UNA sola vez, en lugar del código de la aplicación."),
    QStringLiteral("Úsalos si pierdes el teléfono o no tienes la aplicación a mano."),
    QStringLiteral("Guárdalos lejos del teléfono: en papel, o en un sitio que solo abras tú."),
    QStringLiteral("No los mandes por chat ni por correo a nadie."),
};

// Shortest form that reads back the same, always with a decimal point: 772.0, 0.45.
QString numero(double valor) {
    std::array<char, 32> texto{};
    // std::to_chars ignores the locale. A decimal comma would break the PDF operators, which
    // accept only a point.
    const auto [fin, error] = std::to_chars(texto.data(), texto.data() + texto.size(), valor);
    QString s = QString::fromLatin1(texto.data(), int(fin - texto.data()));
    // 56 comes out as "56" and becomes "56.0"; 0.45 already has its point. A number in exponent
    // form is left as it is, since ".0" after the exponent would spoil it.
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) {
        s += QStringLiteral(".0");
    }
    return s;
}

// A text for a PDF string: what ISO-8859-1 cannot hold becomes "?", backslashes and
// parentheses are escaped.
QString escapar(const QString& texto) {
    QString salida;
    // Going by code points makes a character outside the basic plane, such as an emoji, a single
    // "?" instead of two.
    for (const char32_t c : texto.toUcs4()) {
        if (c > 0xFF) {
            salida += QLatin1Char('?');
            continue;
        }
        const QChar letra{char16_t(c)};
        // These three have a meaning inside a PDF string: an unbalanced ")" would end it early.
        // "(a)" is written as "\(a\)".
        if (letra == u'\\' || letra == u'(' || letra == u')') {
            salida += QLatin1Char('\\');
        }
        salida += letra;
    }
    return salida;
}

// Style of one line: `gris` runs from 0, black, to 1, white, and `tamano` is in points.
struct Renglon {
    double gris = 0;
    bool negrita = false;
    double tamano = 11;
};

// Writes one line at the left margin, x = 56. `y` is the baseline and counts from the bottom of
// the page. The closing "0 g" returns the fill to black, which codigo relies on because it sets no
// colour.
QString texto(const QString& contenido, double y, Renglon r = {}) {
    return numero(r.gris) + QStringLiteral(" g BT /") +
           (r.negrita ? QStringLiteral("F2") : QStringLiteral("F1")) + QLatin1Char(' ') +
           numero(r.tamano) + QStringLiteral(" Tf 1 0 0 1 ") + numero(56) + QLatin1Char(' ') +
           numero(y) + QStringLiteral(" Tm (") + escapar(contenido) + QStringLiteral(") Tj ET 0 g");
}

// Runs from 56 to 539, which leaves the same margin on both sides of a page 595 wide. "G" sets the
// stroke colour and does not affect the text's fill.
QString raya(double y) {
    return QStringLiteral("0.8 G 0.7 w ") + numero(56) + QLatin1Char(' ') + numero(y) +
           QStringLiteral(" m ") + numero(539) + QLatin1Char(' ') + numero(y) +
           QStringLiteral(" l S");
}

// Starts at x = 90, to the right of the number that texto puts at 56 on the same baseline.
QString codigo(const QString& contenido, double y) {
    return QStringLiteral("BT /F3 16 Tf 1 0 0 1 90 ") + numero(y) + QStringLiteral(" Tm (") +
           escapar(contenido) + QStringLiteral(") Tj ET");
}

QString contenidoDeLaPagina(const QStringList& codigos, const QString& fecha,
                            const QString& cuenta) {
    QStringList lineas;
    lineas << texto(QStringLiteral("Velarix"), 772, {.negrita = true, .tamano = 18})
           << texto(kTitulo, 750, {.gris = 0.45}) << texto(QStringLiteral("Cuenta: ") + cuenta, 720)
           << texto(QStringLiteral("Generados: ") + fecha, 704, {.gris = 0.45}) << raya(690);
    double y = 654;
    for (int i = 0; i < codigos.size(); ++i) {
        // Steps of 28 from the first code: 654, 626, 598. There is no page break, so the list has
        // to fit: with 20 codes the last advice line lands at 10, and one more code would push it
        // below the edge.
        y = 654 - 28.0 * i;
        lineas << texto(QString::number(i + 1) + QLatin1Char('.'), y, {.gris = 0.45, .tamano = 14})
               << codigo(codigos.at(i), y);
    }
    // Continues from the last code's baseline. With ten codes that is 402, so the rule goes to 362
    // and the advice starts at 338; without codes, 682 stands in and the rule goes to 642.
    y = (codigos.isEmpty() ? 682 : y) - 40;
    lineas << raya(y);
    y -= 24;
    for (const QString& consejo : kConsejos) {
        lineas << texto(QStringLiteral("- ") + consejo, y, {.tamano = 10});
        y -= 16;
    }
    return lineas.join(QLatin1Char('\n'));
}

}  // namespace

// The month names are fixed in Spanish, whatever the system's locale. The result looks like "3 de
// marzo de 2024, 09:05", in the time zone `momento` carries. The date must be valid: an invalid
// one has month 0, and at() would throw.
QString fechaDeLosCodigos(const QDateTime& momento) {
    static const std::array<const char*, 12> kMeses = {
        "enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
        "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
    const QDate dia = momento.date();
    const QTime hora = momento.time();
    return QStringLiteral("%1 de %2 de %3, %4:%5")
        .arg(dia.day())
        .arg(QLatin1String(kMeses.at(std::size_t(dia.month() - 1))))
        .arg(dia.year(), 4, 10, QLatin1Char('0'))
        .arg(hora.hour(), 2, 10, QLatin1Char('0'))
        .arg(hora.minute(), 2, 10, QLatin1Char('0'));
}

QByteArray codigosEnTexto(const QStringList& codigos, const QDateTime& momento,
                          const QString& cuenta) {
    QStringList lineas;
    lineas << QStringLiteral("Velarix - ") + kTitulo << QStringLiteral("Cuenta: ") + cuenta
           << QStringLiteral("Generados: ") + fechaDeLosCodigos(momento) << QString();
    for (int i = 0; i < codigos.size(); ++i) {
        // Width 2 aligns " 1." with "10.". The code is appended after arg() has run, so a "%" in
        // it would not be taken for a placeholder.
        lineas << QStringLiteral("%1.  ").arg(i + 1, 2) + codigos.at(i);
    }
    lineas << QString();
    for (const QString& consejo : kConsejos) {
        lineas << QStringLiteral("- ") + consejo;
    }
    QString todo;
    for (const QString& linea : lineas) {
        todo += linea + QStringLiteral("\r\n");
    }
    // The UTF-8 byte order mark lets editors that would otherwise assume another encoding show the
    // accents correctly.
    return QByteArrayLiteral("\xEF\xBB\xBF") + todo.toUtf8();
}

QByteArray codigosEnPdf(const QStringList& codigos, const QDateTime& momento,
                        const QString& cuenta) {
    // Latin-1 gives one byte per character, and escapar has already replaced what does not fit, so
    // size() is the exact byte count that /Length needs.
    const QByteArray contenido =
        contenidoDeLaPagina(codigos, fechaDeLosCodigos(momento), cuenta).toLatin1();
    // Position decides the object number: cuerpos[0] is object 1, and references such as "5 0 R"
    // are written by hand. Adding or moving a body means correcting those references and both
    // counts of 8, which are these seven objects plus the free entry 0.
    const std::array<QByteArray, 7> cuerpos = {
        QByteArrayLiteral("<< /Type /Catalog /Pages 2 0 R >>"),
        QByteArrayLiteral("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        QByteArrayLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << "
                          "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> /Contents 4 0 R >>"),
        QByteArrayLiteral("<< /Length ") + QByteArray::number(contenido.size()) +
            QByteArrayLiteral(" >>\nstream\n") + contenido + QByteArrayLiteral("\nendstream"),
        QByteArrayLiteral(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"),
        QByteArrayLiteral("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding "
                          "/WinAnsiEncoding >>"),
        QByteArrayLiteral("<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding "
                          "/WinAnsiEncoding >>"),
    };
    QByteArray pdf = QByteArrayLiteral("%PDF-1.4\n");
    std::vector<qsizetype> posiciones;
    for (std::size_t i = 0; i < cuerpos.size(); ++i) {
        // Noted before the object is appended, as the table needs the byte where it begins. The
        // header takes 9 bytes, so the first offset is 9.
        posiciones.push_back(pdf.size());
        pdf += QByteArray::number(qulonglong(i + 1)) + QByteArrayLiteral(" 0 obj\n") + cuerpos[i] +
               QByteArrayLiteral("\nendobj\n");
    }
    const qsizetype xref = pdf.size();
    pdf += QByteArrayLiteral("xref\n0 8\n0000000000 65535 f \n");
    for (const qsizetype posicion : posiciones) {
        // Table entries must measure exactly 20 bytes: ten digits padded with zeros, then the ten
        // characters of the ending, including its space before the line break.
        pdf += QByteArray::number(qlonglong(posicion)).rightJustified(10, '0') +
               QByteArrayLiteral(" 00000 n \n");
    }
    pdf += QByteArrayLiteral("trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n") +
           QByteArray::number(qlonglong(xref)) + QByteArrayLiteral("\n%%EOF\n");
    return pdf;
}
