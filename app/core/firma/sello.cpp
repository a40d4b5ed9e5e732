/*
 * Lays out the visible signature stamp and writes it as PDF drawing operators, along with the
 * date, number and text formatting that needs. dibujoDelSello splits the name, takes the QR module
 * size from the box height, fits the font sizes to what is left, and only then writes rectangles
 * and text. Sizes must be settled before anything is written, since the horizontal start and the
 * first baseline depend on them. Numbers go through _n and text through _winAnsi, so the result is
 * plain ASCII.
 */
#include "core/firma/sello.h"

#include <QRegularExpression>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// Courier's advance, as a fraction of the font size.
constexpr double kAvance = 0.6;
constexpr double kInterlinea = 1.18;

const QString kSoloEnFirmaEc = QStringLiteral("Validar únicamente en FirmaEC.");
const QString kFirmadoPor = QStringLiteral("Firmado electrónicamente por:");

struct QrBorrado {
    void operator()(QRcode* c) const { QRcode_free(c); }
};

// Counts code points, not UTF-16 units, so the count equals the number of bytes _winAnsi writes
// and therefore the number of glyphs drawn.
qsizetype caracteres(const QString& texto) {
    return texto.toUcs4().size();
}

// Media boxes are rarely whole numbers: an A4 side of 841.89 matches 842, while a difference of
// exactly 1 does not.
bool cerca(double valor, double objetivo) {
    return std::abs(valor - objetivo) < 1;
}

// The sign comes from the seconds before abs drops it, so -1800 gives "-00:30"; taking it from the
// hour would lose it. Leftover seconds are cut off.
QString desfase(const QDateTime& local, const QString& separador) {
    const int segundos = local.offsetFromUtc();
    const int minutos = std::abs(segundos) / 60;
    return QString(segundos < 0 ? '-' : '+') + _dos(minutos / 60) + separador + _dos(minutos % 60);
}

}  // namespace

QString textoDe(SelloVisible tipo) {
    switch (tipo) {
        case SelloVisible::receta:
            return QStringLiteral("SelloVisible.receta");
        case SelloVisible::certificado:
            return QStringLiteral("SelloVisible.certificado");
        case SelloVisible::historia:
            break;
    }
    return QStringLiteral("SelloVisible.historia");
}

// Needs the page size as well as the kind, because the coordinates are fixed for that one sheet:
// landscape A4 for receta, portrait A4 for certificado. Any other combination, historia included,
// gives an empty list.
QList<CajaDeFirma> cajasDelSello(SelloVisible tipo, double ancho, double alto) {
    if (tipo == SelloVisible::receta && cerca(ancho, 842) && cerca(alto, 595)) {
        QList<CajaDeFirma> cajas;
        for (const double inicio : {22.0, 434.0}) {
            // The two halves of the sheet get the same box, 240 wide and 42 high: centres 215 and
            // 627 give x from 95 to 335 and from 507 to 747.
            const double centro = inicio + 193;
            cajas.append({centro - 120, centro + 120, 82, 124});
        }
        return cajas;
    }
    if (tipo == SelloVisible::certificado && cerca(ancho, 595) && cerca(alto, 842)) {
        return {{167.5, 427.5, 120, 182}};
    }
    return {};
}

QString dibujoDelSello(const QDateTime& momento, const QString& textoQr, const QString& titular,
                       double alto, double ancho) {
    const QByteArray datos = textoQr.toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the data. On a null result n
    // is 0, so the loops below never read qr.
    const std::unique_ptr<QRcode, QrBorrado> qr(QRcode_encodeData(
        int(datos.size()), reinterpret_cast<const unsigned char*>(datos.data()), 0, QR_ECLEVEL_L));
    const int n = qr ? qr->width : 0;
    // The two extra modules leave a margin of one module above and below the code.
    const double m = alto / (n + 2);
    const double lado = n * m;
    const double hueco = 3 * m > 4 ? 3 * m : 4;

    const QStringList nombre = _enDosLineas(titular.trimmed().toUpper());
    const QString fecha = _fechaCorta(momento);
    const QStringList pequenas = {kSoloEnFirmaEc, kFirmadoPor, fecha};

    qsizetype largoNombre = 0;
    for (const QString& linea : nombre) {
        largoNombre = std::max(largoNombre, caracteres(linea));
    }
    qsizetype largoPequenas = 0;
    for (const QString& linea : pequenas) {
        largoPequenas = std::max(largoPequenas, caracteres(linea));
    }

    // With alto 42, ancho 240 and 29 modules, m is 1.35, lado 39.3 and hueco 4.06, which leaves
    // about 193.3 for the text.
    const double disponible = ancho - m - lado - hueco - 2;
    double p = 10;
    // A Courier line is 0.6 times its length times the font size wide. In that example a
    // 40-character line gives 193.3 / 24, so p drops to 8.05. An empty name has length 0 and must
    // not reach the division.
    if (largoNombre > 0 && disponible / (kAvance * largoNombre) < 10) {
        p = disponible / (kAvance * largoNombre);
    }
    double t = 0.72 * p;
    t = std::min(t, disponible / (kAvance * largoPequenas));
    // Scaling all three values by one factor keeps their proportions. With t 7.2, p 10 and two
    // name lines the block is 49.09 high; in a box of 42 the factor is 40 / 49.09, giving t 5.87
    // and p 8.15.
    double bloque = (3 * t + nombre.size() * p) * kInterlinea;
    if (bloque > alto - 2) {
        const double factor = (alto - 2) / bloque;
        t *= factor;
        p *= factor;
        bloque *= factor;
    }

    const double masAncha = std::max(double(largoPequenas) * t, double(largoNombre) * p);
    const double contenido = lado + hueco + kAvance * masAncha;
    // Centres code and text together when they fit with a module of margin on each side; otherwise
    // they start one module from the left edge.
    const double x0 = ancho > 2 * m + contenido ? (ancho - contenido) / 2 : m;

    QString s = QStringLiteral("q\n0 0 0 rg\n");
    for (int r = 0; r < n; ++r) {
        // PDF's y axis points up while QR rows run downwards, so row 0 gets the highest y.
        const double y = (n - r - 1) * m + (alto - lado) / 2;
        for (int j = 0; j < n;) {
            // Only the lowest bit of a module byte says whether it is dark; the other bits are
            // libqrencode's own flags.
            if (!(qr->data[r * n + j] & 1)) {
                ++j;
                continue;
            }
            int k = j;
            while (k < n && (qr->data[r * n + k] & 1)) {
                ++k;
            }
            // One rectangle covers a whole run of dark modules. The extra 0.02 of height overlaps
            // the row above, so rounding to two decimals leaves no seam.
            s += _n(x0 + j * m) + ' ' + _n(y) + ' ' + _n((k - j) * m) + ' ' + _n(m + 0.02) +
                 QStringLiteral(" re\n");
            j = k;
        }
    }
    s += QStringLiteral("f\n");

    struct Linea {
        QString texto;
        const char* fuente;
        double tamano;
    };
    QList<Linea> lineas = {{kSoloEnFirmaEc, "FR", t}, {kFirmadoPor, "FR", t}};
    for (const QString& linea : nombre) {
        lineas.append({linea, "FB", p});
    }
    lineas.append({fecha, "FR", t});

    const double x = x0 + lado + hueco;
    // Starts at the top of the vertically centred block. Each line moves down by its own height,
    // and its baseline sits 0.22 of the font size above the bottom of that height to leave room
    // for descenders.
    double cursor = (alto + bloque) / 2;
    for (const Linea& linea : lineas) {
        cursor -= kInterlinea * linea.tamano;
        s += QStringLiteral("BT /") + QLatin1String(linea.fuente) + ' ' + _n(linea.tamano) +
             QStringLiteral(" Tf ") + _n(x) + ' ' + _n(cursor + 0.22 * linea.tamano) +
             QStringLiteral(" Td <") + _winAnsi(linea.texto) + QStringLiteral("> Tj ET\n");
    }
    s += QStringLiteral("Q\n");
    return s;
}

QString _winAnsi(const QString& texto) {
    // The dashes and quotes that WinAnsi places among its control codes.
    static constexpr std::pair<char32_t, unsigned char> kFueraDeLatin1[] = {
        {0x2013, 150}, {0x2014, 151}, {0x2019, 146}, {0x201C, 147}, {0x201D, 148}};
    QByteArray bytes;
    for (const char32_t c : texto.toUcs4()) {
        const auto propio = std::find_if(std::begin(kFueraDeLatin1), std::end(kFueraDeLatin1),
                                         [c](const auto& par) { return par.first == c; });
        if (propio != std::end(kFueraDeLatin1)) {
            bytes.append(char(propio->second));
        } else {
            // Writes exactly one byte per code point, replaced or not, so the measured widths
            // still hold. For example U+00F1 gives F1 and U+2014 gives 97.
            const bool falta = c < 32 || (c >= 128 && c <= 159) || c > 255;
            bytes.append(falta ? '?' : char(c));
        }
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString _fechaIso(const QDateTime& momento) {
    const QDateTime local = momento.toLocalTime();
    const QDate d = local.date();
    const QTime h = local.time();
    return QString::number(d.year()) + '-' + _dos(d.month()) + '-' + _dos(d.day()) + 'T' +
           _dos(h.hour()) + ':' + _dos(h.minute()) + ':' + _dos(h.second()) +
           desfase(local, QStringLiteral(":"));
}

QString _fechaCorta(const QDateTime& momento) {
    const QDateTime local = momento.toLocalTime();
    const QDate d = local.date();
    const QTime h = local.time();
    return _dos(d.day()) + '/' + _dos(d.month()) + '/' + QString::number(d.year()) + ' ' +
           _dos(h.hour()) + ':' + _dos(h.minute());
}

// Tries each break between words and keeps the first with the shortest longer line. "UNO DOS TRES
// CUATRO" gives 15, 11 and 12, so it breaks after DOS. A single word or an empty name comes back
// as one line, unchanged.
QStringList _enDosLineas(const QString& nombre) {
    const QStringList palabras =
        nombre.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (palabras.size() < 2) {
        return {nombre};
    }
    QStringList mejor;
    qsizetype mejorLargo = -1;
    for (qsizetype i = 1; i < palabras.size(); ++i) {
        const QString primera = palabras.first(i).join(' ');
        const QString segunda = palabras.sliced(i).join(' ');
        const qsizetype largo = std::max(caracteres(primera), caracteres(segunda));
        if (mejorLargo < 0 || largo < mejorLargo) {
            mejor = {primera, segunda};
            mejorLargo = largo;
        }
    }
    return mejor;
}

// QString::number writes a point whatever the locale, as PDF syntax requires.
QString _n(double valor) {
    QString texto = QString::number(valor, 'f', 2);
    if (texto.contains('.')) {
        while (texto.endsWith('0')) {
            texto.chop(1);
        }
        if (texto.endsWith('.')) {
            texto.chop(1);
        }
    }
    // A value that rounds to zero carries no minus sign.
    return texto == QStringLiteral("-0") ? QStringLiteral("0") : texto;
}

QString _dos(int valor) {
    return QStringLiteral("%1").arg(valor, 2, 10, QLatin1Char('0'));
}
