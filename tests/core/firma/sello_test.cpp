/*
 * Exercises the visible signature stamp, from its small helpers (splitting a name, WinAnsi text,
 * numbers, dates) up to the drawing that uses them. The drawing tests do not compare the PDF
 * operators with a stored copy. They read them back with leerDibujo into rectangles and text
 * lines, then check positions, sizes and order on those numbers. The QR part is compared module by
 * module with what modulosDe gets from libqrencode for the same text.
 */
#include "core/firma/sello.h"

#include "pdf_de_prueba.h"
#include "zona_del_equipo.h"

#include <QRegularExpression>

#include <qrencode.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// The accented letters take two bytes each in UTF-8, so the code carries more bytes than the text
// has characters.
const QString kQr = QStringLiteral(
    "FIRMADO POR: María Peña\nRAZON: Certificado médico\nFECHA: 2026-03-05T09:07:03-05:00\n"
    "VALIDAR CON: www.firmadigital.gob.ec");

// The dark modules of the QR code as libqrencode makes it, row by row from the top.
QList<QList<bool>> modulosDe(const QString& texto) {
    const QByteArray datos = texto.toUtf8();
    // Version 0 lets the library pick the smallest code that fits. The stamp has to use the same
    // bytes and error correction level, or the modules compared later would differ. The library
    // allocates the result, hence QRcode_free as the deleter.
    std::unique_ptr<QRcode, void (*)(QRcode*)> qr(
        QRcode_encodeData(int(datos.size()), reinterpret_cast<const unsigned char*>(datos.data()),
                          0, QR_ECLEVEL_L),
        QRcode_free);
    QList<QList<bool>> filas(qr->width, QList<bool>(qr->width, false));
    for (int r = 0; r < qr->width; ++r) {
        for (int c = 0; c < qr->width; ++c) {
            // Only the lowest bit of each byte says dark or light; libqrencode keeps other facts
            // about the module in the higher bits.
            filas[r][c] = qr->data[r * qr->width + c] & 1;
        }
    }
    return filas;
}

struct LineaDeTexto {
    QString fuente;
    double tamano;
    double x;
    double y;
    QString texto;  // decoded from its WinAnsi hexadecimal
};

// Each rectangle holds the four operands of "re" in their order: x, y, width, height.
struct Dibujo {
    QList<QList<double>> rectangulos;
    QList<LineaDeTexto> lineas;
};

// Works line by line with patterns anchored at both ends. A line that matches neither, such as "q"
// or "f", is dropped silently, so a test must check the counts before it relies on the contents.
Dibujo leerDibujo(const QString& flujo) {
    static const QRegularExpression rect(
        QStringLiteral("^(-?[\\d.]+) (-?[\\d.]+) (-?[\\d.]+) (-?[\\d.]+) re$"));
    static const QRegularExpression texto(
        QStringLiteral("^BT /(FR|FB) ([\\d.]+) Tf ([\\d.-]+) ([\\d.-]+) Td <([0-9A-F]*)> Tj ET$"));
    Dibujo d;
    for (const QString& linea : flujo.split('\n')) {
        if (const auto m = rect.match(linea); m.hasMatch()) {
            d.rectangulos.append({m.captured(1).toDouble(), m.captured(2).toDouble(),
                                  m.captured(3).toDouble(), m.captured(4).toDouble()});
        } else if (const auto m = texto.match(linea); m.hasMatch()) {
            // Latin-1 decoding agrees with WinAnsi except for bytes 80 to 9F, which is enough for
            // the letters drawn here: 5045D141 gives PEÑA. Dashes or curly quotes would not come
            // back as themselves.
            d.lineas.append({m.captured(1), m.captured(2).toDouble(), m.captured(3).toDouble(),
                             m.captured(4).toDouble(),
                             QString::fromLatin1(QByteArray::fromHex(m.captured(5).toLatin1()))});
        }
    }
    return d;
}

// "ANA MARIA DE LA TORRE" could split into lines of 3 and 17 letters, 9 and 11, 12 and 8, or 15
// and 5. The longest line is shortest with 9 and 11. A name of one word comes back untouched,
// outer spaces included, and a double space adds no empty piece.
TEST(Sello, LosNombresSePartenDondeLaLineaMasLargaEsMasCorta) {
    const struct {
        QString nombre;
        QStringList lineas;
    } casos[] = {
        {QStringLiteral("MARÍA"), {QStringLiteral("MARÍA")}},
        {QStringLiteral(" MARÍA "), {QStringLiteral(" MARÍA ")}},
        {QStringLiteral("ANITA LUZA PEDRO JUANA"),
         {QStringLiteral("ANITA LUZA"), QStringLiteral("PEDRO JUANA")}},
        {QStringLiteral("ANA MARIA DE LA TORRE"),
         {QStringLiteral("ANA MARIA"), QStringLiteral("DE LA TORRE")}},
        {QStringLiteral("A  BBBBBBBBBB"), {QStringLiteral("A"), QStringLiteral("BBBBBBBBBB")}},
        // Ties: the earliest split.
        {QStringLiteral("AB CD EF"), {QStringLiteral("AB"), QStringLiteral("CD EF")}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre.toStdString());
        EXPECT_EQ(_enDosLineas(caso.nombre), caso.lineas);
    }
}

// The emoji is two UTF-16 units but gives a single 3F. Dashes and curly quotes have WinAnsi codes
// of their own between 80 and 9F, while the control characters U+0080 and U+009F do not pass
// through as bytes.
TEST(Sello, WinAnsiDejaLoLatinoYCambiaLoDemasPorInterrogacion) {
    const struct {
        QString texto;
        const char* hex;
    } casos[] = {
        {QStringLiteral("Año é"), "41F16F20E9"},
        {QStringLiteral("α"), "3F"},
        {QStringLiteral("a😀b"), "613F62"},
        {QStringLiteral("–—’“”"), "9697929394"},
        {QStringLiteral("\t\u0080\u009F\u00A0"), "3F3F3FA0"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        EXPECT_EQ(_winAnsi(caso.texto), QLatin1String(caso.hex));
    }
}

TEST(Sello, NumerosYFechasDelSello) {
    EXPECT_EQ(_n(12.5), "12.5");
    EXPECT_EQ(_n(12.0), "12");
    EXPECT_EQ(_n(0), "0");
    // Trailing zeros go only after a decimal point: 12.0 loses them, 120 must keep its own.
    EXPECT_EQ(_n(120), "120");
    EXPECT_EQ(_n(0.1 + 0.2), "0.3");
    // Rounding to two decimals must not leave "-0".
    EXPECT_EQ(_n(-0.001), "0");
    EXPECT_EQ(_n(-3.456), "-3.46");
    EXPECT_EQ(_dos(5), "05");
    EXPECT_EQ(_dos(12), "12");

    // One instant seen from three zones: 14:07:03 in UTC is 09:07:03 five hours behind and
    // 19:37:03 five and a half ahead. UTC is written +00:00, not Z.
    const struct {
        const char* zona;
        const char* iso;
        const char* corta;
    } zonas[] = {
        {"America/Guayaquil", "2026-03-05T09:07:03-05:00", "05/03/2026 09:07"},
        {"Asia/Kolkata", "2026-03-05T19:37:03+05:30", "05/03/2026 19:37"},
        {"UTC", "2026-03-05T14:07:03+00:00", "05/03/2026 14:07"},
    };
    for (const auto& z : zonas) {
        SCOPED_TRACE(z.zona);
        const ZonaDelEquipo zona(z.zona);
        EXPECT_EQ(_fechaIso(kMomento), QLatin1String(z.iso));
        EXPECT_EQ(_fechaCorta(kMomento), QLatin1String(z.corta));
    }
}

// The page size is matched with a small tolerance: 841.9 by 595.3 counts as 842 by 595, but 843
// does not. Orientation matters too, and a type or size without default boxes gives an empty list.
// The certificate box runs from 167.5 to 427.5, so its middle is 297.5, half of a 595 page.
TEST(Sello, LasCajasPorOmisionDependenDelTipoYDelTamano) {
    const QList<CajaDeFirma> receta = {{95, 335, 82, 124}, {507, 747, 82, 124}};
    const QList<CajaDeFirma> certificado = {{167.5, 427.5, 120, 182}};
    const struct {
        SelloVisible tipo;
        double ancho;
        double alto;
        QList<CajaDeFirma> cajas;
    } casos[] = {
        {SelloVisible::receta, 842, 595, receta},
        {SelloVisible::receta, 841.9, 595.3, receta},
        {SelloVisible::receta, 843, 595, {}},
        {SelloVisible::receta, 595, 842, {}},
        {SelloVisible::certificado, 595.2756, 841.8898, certificado},
        {SelloVisible::certificado, 612, 792, {}},
        {SelloVisible::certificado, 842, 595, {}},
        {SelloVisible::historia, 595, 842, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(textoDe(caso.tipo).toStdString() + " " + std::to_string(caso.ancho));
        EXPECT_EQ(cajasDelSello(caso.tipo, caso.ancho, caso.alto), caso.cajas);
    }
    EXPECT_EQ(textoDe(SelloVisible::historia), "SelloVisible.historia");
}

TEST(Sello, ElCodigoEsUnaCorridaDeRectangulosPorFilaCentradaEnLaCaja) {
    const double alto = 62;
    const double ancho = 260;
    const QString flujo = dibujoDelSello(kMomento, kQr, QStringLiteral("María Peña"), alto, ancho);
    EXPECT_TRUE(flujo.startsWith("q\n0 0 0 rg\n"));
    EXPECT_TRUE(flujo.contains(" re\nf\nBT /FR "));
    EXPECT_TRUE(flujo.endsWith("Q\n"));

    const QList<QList<bool>> modulos = modulosDe(kQr);
    const qsizetype n = modulos.size();
    // The box height is shared among the code's rows plus two, which leaves one module free above
    // and one below. With 41 modules, m is 62 / 43, about 1.44, and the side about 59.1.
    const double m = alto / (n + 2);
    const double lado = n * m;
    const Dibujo d = leerDibujo(flujo);
    ASSERT_FALSE(d.rectangulos.isEmpty());

    // Rebuild the modules from the rectangles: every row is a run of exact widths, each
    // rectangle 0.02 higher than a module.
    const double x0 = d.rectangulos.first()[0] - m * modulos[0].indexOf(true);
    QList<QList<bool>> leidos(n, QList<bool>(n, false));
    for (const QList<double>& r : d.rectangulos) {
        // The stream holds rounded numbers, so both sides go through _n before they are compared.
        EXPECT_EQ(_n(r[3]), _n(m + 0.02));
        // PDF's y grows upwards while rows count from the top, hence n - 1 minus the height in
        // modules. With 41 modules the top row sits at y = 41 × 1.44, about 59.1, and comes out as
        // row 0.
        const int fila = int(std::lround(n - 1 - (r[1] - (alto - lado) / 2) / m));
        const int desde = int(std::lround((r[0] - x0) / m));
        const int cuantos = int(std::lround(r[2] / m));
        EXPECT_EQ(_n(r[2]), _n(cuantos * m));
        // Stops the test before a bad position is used as an index.
        ASSERT_TRUE(fila >= 0 && fila < n && desde >= 0 && desde + cuantos <= n);
        for (int c = desde; c < desde + cuantos; ++c) {
            EXPECT_FALSE(leidos[fila][c]) << "una corrida se solapa con otra";
            leidos[fila][c] = true;
        }
        // A run ends where the row turns light (or at its end).
        EXPECT_TRUE(desde + cuantos == n || !modulos[fila][desde + cuantos]);
    }
    // Catches dark modules that no rectangle covers as well as rectangles over light ones.
    EXPECT_EQ(leidos, modulos);
    EXPECT_GE(x0, m - 0.01);

    ASSERT_EQ(d.lineas.size(), 5);
    const QStringList textos = {d.lineas[0].texto, d.lineas[1].texto, d.lineas[2].texto,
                                d.lineas[3].texto, d.lineas[4].texto};
    // The name goes in as "María Peña" and is drawn in capitals, one line for each half.
    EXPECT_EQ(textos,
              (QStringList{QStringLiteral("Validar únicamente en FirmaEC."),
                           QStringLiteral("Firmado electrónicamente por:"), QStringLiteral("MARÍA"),
                           QStringLiteral("PEÑA"), _fechaCorta(kMomento)}));
    EXPECT_EQ(d.lineas[2].fuente, "FB");
    EXPECT_EQ(d.lineas[2].tamano, 10);
    EXPECT_EQ(d.lineas[0].fuente, "FR");
    // The small text is 0.72 of the name's size: 7.2 for 10.
    EXPECT_EQ(d.lineas[0].tamano, 7.2);
    // Lines go down the box and start right of the code.
    for (qsizetype i = 1; i < d.lineas.size(); ++i) {
        EXPECT_LT(d.lineas[i].y, d.lineas[i - 1].y);
        EXPECT_GT(d.lineas[i].x, x0 + lado);
    }
}

// Each case breaks one limit at full size. The long name splits at best into 30 and 21 letters,
// and 30 letters of size 10 need 180 of a width of 200 that the code also shares. In the low box,
// two lines at 10 and three at 7.2 would need 1.18 × 41.6, about 49, where 22 are free.
TEST(Sello, UnNombreLargoOUnaCajaBajaAchicanElTexto) {
    const QString largo = QStringLiteral("MARÍA DE LOS ÁNGELES FERNÁNDEZ DE CÓRDOVA Y SAAVEDRA");
    const struct {
        const char* caso;
        double alto;
        double ancho;
        QString nombre;
    } casos[] = {
        {"nombre largo en caja estrecha", 62, 200, largo},
        {"caja baja", 24, 260, QStringLiteral("Ana Peña")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        const Dibujo d =
            leerDibujo(dibujoDelSello(kMomento, kQr, caso.nombre, caso.alto, caso.ancho));
        ASSERT_GE(d.lineas.size(), 4);
        // Sets keep distinct sizes only, so one element at the end means that all lines of that
        // font share a size.
        std::set<double> nombre;
        std::set<double> pequenas;
        double altoDelBloque = 0;
        for (const LineaDeTexto& l : d.lineas) {
            (l.fuente == "FB" ? nombre : pequenas).insert(l.tamano);
            altoDelBloque += 1.18 * l.tamano;
            // Every line fits the box's width (Courier advances 0.6 of its size).
            EXPECT_LE(l.x + 0.6 * l.tamano * l.texto.size(), caso.ancho + 0.05)
                << l.texto.toStdString();
        }
        ASSERT_EQ(nombre.size(), 1u);
        ASSERT_EQ(pequenas.size(), 1u);
        EXPECT_LT(*nombre.begin(), 10);
        EXPECT_LE(*pequenas.begin(), 0.72 * *nombre.begin() + 0.01);
        // The lines, at 1.18 of their size each, must leave 2 units of the box's height free; 0.05
        // allows for rounding.
        EXPECT_LE(altoDelBloque, caso.alto - 2 + 0.05);
    }
}

}  // namespace
