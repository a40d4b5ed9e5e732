/*
 * These tests build drawing blocks, paint them on a page with paginaCon and judge the finished PDF
 * from outside. PdfEnDisco gives the bytes a path that command-line tools such as qpdf and
 * pdfimages can read, while PaginaRasterizada samples the colour at a point of the page. Boxes and
 * sampled points are in points, measured from the page's top left corner with y growing downwards.
 * Expected positions are worked out by hand from those boxes, so moving a box means moving the
 * samples that depend on it.
 */
#include "core/pdf/maqueta/disposicion.h"
#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/flujo.h"
#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/pdf/maqueta/imagen_pdf.h"
#include "core/pdf/maqueta/svg.h"

#include "herramientas_pdf.h"
#include "rasterizar_pdf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The static locals parse each face once for the whole run, and every theme returned afterwards
// shares them.
Tema temaGraficos() {
    static const auto regular = FuenteTrueType::desdeBytes(fuenteDejaVu(false));
    static const auto negrita = FuenteTrueType::desdeBytes(fuenteDejaVu(true));
    return {regular, negrita, {}};
}

// Encodes a picture with a red left half and a blue patch over the top of the next quarter. At
// 1200 × 800 the red covers x 0 to 599 and the blue x 600 to 899, y 0 to 399. The rest stays
// white, or fully transparent with conAlfa, which gives an alpha channel something to show.
QByteArray fotoCodificada(int ancho, int alto, const char* formato, bool conAlfa = false) {
    QImage imagen(ancho, alto, conAlfa ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    imagen.fill(conAlfa ? Qt::transparent : Qt::white);
    QPainter p(&imagen);
    p.fillRect(0, 0, ancho / 2, alto, QColor(200, 40, 40));
    p.fillRect(ancho / 2, 0, ancho / 4, alto / 2, QColor(40, 40, 200));
    // Painting has to be finished before the image is encoded, so that no painter is still active
    // on it when save reads it.
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    imagen.save(&b, formato, 90);
    return bytes;
}

// CRC-32 as PNG chunks use it, bit by bit from the lowest bit: it starts with all ones and is
// inverted at the end.
quint32 crcPng(const QByteArray& datos) {
    quint32 c = 0xFFFFFFFFu;
    for (char b : datos) {
        // The cast matters where char is signed: 0x89 would otherwise widen to 0xFFFFFF89 and
        // disturb the upper 24 bits too.
        c ^= quint8(b);
        for (int k = 0; k < 8; ++k) {
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied only when the bit shifted out was 1.
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
    }
    return ~c;
}

// A PNG's signature and header chunk alone.
QByteArray cabeceraPng(quint32 ancho, quint32 alto) {
    // PNG integers put the highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
    auto grande = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF),
                           char(v & 0xFF)};
        return QByteArray(b, 4);
    };
    // The explicit length keeps the trailing zero bytes, at which a plain string literal would be
    // cut short.
    const QByteArray ihdr = "IHDR" + grande(ancho) + grande(alto) + QByteArray("\x08\x02\0\0\0", 5);
    // The length field says 13 because it counts only the data, 4 + 4 + 5 bytes, whereas the
    // checksum also covers the four letters of the chunk type. With a correct checksum the
    // declared size is the only unusual thing in this header.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + grande(13) + ihdr + grande(crcPng(ihdr));
}

// One page of the elements, each in its box.
QByteArray paginaCon(const std::vector<std::pair<Bloque, QRectF>>& piezas,
                     double ancho = kA4AnchoExacto, double alto = kA4AltoExacto) {
    // Blocks are painted in list order, so a later one covers an earlier one where they overlap.
    // Each gets exactly the box given here: nothing is measured or moved first. The page reference
    // belongs to the document, which therefore has to outlive the loop.
    DocumentoPdf d;
    PaginaPdf& p = d.nuevaPagina(ancho, alto);
    for (const auto& [b, caja] : piezas) {
        b->pintar(p, caja);
    }
    return d.bytes();
}

void revisarConQpdf(const PdfEnDisco& pdf) {
    // Both the exit code and the printed text are checked, and failures are not fatal, so the
    // calling test still goes on to its own checks.
    const Corrida c = correr("qpdf", {"--check", pdf.ruta()});
    EXPECT_EQ(c.codigo, 0) << c.salida.toStdString() << c.errores.toStdString();
    EXPECT_FALSE(c.salida.contains("WARNING")) << c.salida.toStdString();
}

// Besides the single shared object, this requires the JPEG to come back out of the PDF byte for
// byte, which a decoded and encoded copy would not do.
TEST(ImagenPdf, UnJpegVaTalCualUnaVezAunqueSeDibujeDosVeces) {
    const QByteArray jpeg = fotoCodificada(1200, 800, "JPG");
    const auto imagen = ImagenPdf::desdeBytes(jpeg);
    ASSERT_TRUE(imagen->esJpeg());
    EXPECT_EQ(imagen->tamano(), QSizeF(1200, 800));
    const PdfEnDisco pdf(paginaCon(
        {{std::make_shared<Imagen>(imagen, Ajuste::cubrir), QRectF(40, 40, 200, 200)},
         {std::make_shared<Imagen>(imagen, Ajuste::contener), QRectF(40, 300, 300, 100)}}));
    revisarConQpdf(pdf);
    const auto lista = pdf.imagenes();
    ASSERT_EQ(lista.size(), 2u);  // one image object drawn twice lists twice, same object
    const Corrida objetos = correr("pdfimages", {"-list", pdf.ruta()});
    // The first two lines of the listing are headings; the two after them are the two drawings.
    const QStringList filas = objetos.salida.split('\n').mid(2, 2);
    ASSERT_EQ(filas.size(), 2);
    // Columns 10 and 11: object number and generation.
    ASSERT_EQ(filas[0].simplified().split(' ').mid(10, 2).size(), 2);
    EXPECT_EQ(filas[0].simplified().split(' ').mid(10, 2),
              filas[1].simplified().split(' ').mid(10, 2));
    EXPECT_EQ(lista[0].ancho, 1200);
    EXPECT_EQ(lista[0].alto, 800);

    QTemporaryDir dir;
    // With -j a JPEG stream is written out as it is stored, and the first picture extracted gets
    // the number 000.
    correr("pdfimages", {"-j", "-f", "1", "-l", "1", pdf.ruta(), dir.filePath("im")});
    QFile sacada(dir.filePath("im-000.jpg"));
    ASSERT_TRUE(sacada.open(QIODevice::ReadOnly));
    EXPECT_EQ(sacada.readAll(), jpeg);
}

TEST(ImagenPdf, UnPngConTransparenciaLlevaSuMascaraYLaOrientacionExifGira) {
    const auto png = ImagenPdf::desdeBytes(fotoCodificada(60, 40, "PNG", true));
    EXPECT_FALSE(png->esJpeg());
    // One alpha byte for each pixel: 60 × 40 = 2400.
    EXPECT_EQ(png->alfa().size(), 60 * 40);
    const PdfEnDisco pdf(
        paginaCon({{std::make_shared<Imagen>(png, Ajuste::contener), QRectF(40, 40, 120, 80)}}));
    revisarConQpdf(pdf);
    const auto lista = pdf.imagenes();
    // pdfimages gives the soft mask a row of its own, so a single transparent picture drawn once
    // makes two rows.
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].tipo, "image");
    EXPECT_EQ(lista[1].tipo, "smask");

    // An APP1 segment with orientation 6 (turned a quarter) after the JPEG's start.
    QByteArray jpeg = fotoCodificada(120, 80, "JPG");
    // A minimal TIFF block of 26 bytes: big-endian mark, offset 8 to the directory, one entry with
    // tag 0x0112 (orientation) holding the short value 6, and no further directory.
    const QByteArray tiff =
        QByteArray("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written as
    // 00 22.
    app1 += char((exif.size() + 2) >> 8);
    app1 += char((exif.size() + 2) & 0xFF);
    // Position 2 is just after the two-byte start marker, which has to remain the first thing in a
    // JPEG.
    jpeg.insert(2, app1 + exif);
    const auto girada = ImagenPdf::desdeBytes(jpeg);
    EXPECT_EQ(girada->orientacion(), 6);
    // The encoded picture is 120 × 80; a quarter turn swaps the sides in the reported size.
    EXPECT_EQ(girada->tamano(), QSizeF(80, 120));
    // The stored picture's top-left corner (PDF unit point (0, 1)) shows at the top right.
    const QPointF esquina = girada->haciaCaja(QRectF(0, 0, 80, 120)).map(QPointF(0, 1));
    EXPECT_NEAR(esquina.x(), 80, 1e-9);
    EXPECT_NEAR(esquina.y(), 0, 1e-9);

    EXPECT_THROW(ImagenPdf::desdeBytes("no es una imagen"), std::invalid_argument);
    // A PNG header of 20,000 × 20,000 pixels is refused before anything is decoded.
    EXPECT_THROW(ImagenPdf::desdeBytes(cabeceraPng(20000, 20000)), std::invalid_argument);
}

// First the address filter is tried alone, then through whole pages, where a refused address must
// leave no link behind and an accepted one must cover the box as finally drawn.
TEST(AreaDeEnlace, SoloHttpHttpsTelYCorreoLleganAlPdfSobreSuCajaFinal) {
    // The rows at index 0 and 2 are used again below for the page, so the order of the table
    // matters. The refused rows include accepted schemes with nothing after them and a mail
    // address that carries extra fields, while an encoded @ in an address is fine.
    const struct {
        QString direccion;
        bool enlaza;
    } casos[] = {
        {"https://wa.me/593991234567?text=Hola%20Luna", true},
        {"http://luna.tienda.ec/#p/12", true},
        {"tel:+593991234567", true},
        {"mailto:ventas%40luna.ec", true},
        {"mailto:ventas@luna.ec?bcc=otro@x.ec", false},
        {"mailto:", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"luna.tienda.ec", false},
        {"https://", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(PaginaPdf::enlaceAdmitido(c.direccion), c.enlaza) << c.direccion.toStdString();
    }

    // A link area around a box without a child: only the fill and the height of 20 are set, and
    // the final size comes from the rectangle given to paginaCon.
    auto caja = [](const QString& direccion) -> Bloque {
        EstiloDeCaja e;
        e.fondo = QColor("#0E3B2E");
        e.alto = 20;
        return std::make_shared<AreaDeEnlace>(std::make_shared<Caja>(nullptr, e), direccion);
    };
    // Turned a quarter about its centre: the link covers the turned box.
    const PdfEnDisco pdf(paginaCon(
        {{caja(casos[0].direccion), QRectF(100, 100, 200, 20)},
         {caja("javascript:alert(1)"), QRectF(100, 200, 200, 20)},
         {std::make_shared<Girado>(caja(casos[2].direccion), M_PI / 2), QRectF(100, 300, 200, 20)}},
        200 + 400, 800));
    revisarConQpdf(pdf);
    const auto enlaces = pdf.enlaces(0);
    // Three boxes were painted but only two links are expected, so the one with the script address
    // is missing and the telephone link moves up to index 1.
    ASSERT_EQ(enlaces.size(), 2u);
    EXPECT_EQ(enlaces[0].uri, casos[0].direccion);
    EXPECT_NEAR(enlaces[0].caja.left(), 100, 0.01);
    // Link rectangles come back in PDF space, where y grows upwards from the foot of the page. The
    // box spans 100 to 120 from the top of an 800 high page, so its lower edge is at 800 - 120 =
    // 680, which QRectF calls top because it is the smaller y.
    EXPECT_NEAR(enlaces[0].caja.top(), 800 - 120, 0.01);
    EXPECT_NEAR(enlaces[0].caja.width(), 200, 0.01);
    EXPECT_NEAR(enlaces[0].caja.height(), 20, 0.01);
    EXPECT_EQ(enlaces[1].uri, casos[2].direccion);
    // The 200 × 20 box at (100, 300) has its centre at (200, 310); after the quarter turn it is 20
    // wide and 200 high, with the centre unmoved.
    EXPECT_NEAR(enlaces[1].caja.width(), 20, 0.01);
    EXPECT_NEAR(enlaces[1].caja.height(), 200, 0.01);
    EXPECT_NEAR(enlaces[1].caja.center().x(), 200, 0.01);
}

TEST(CodigoQrPdf, SeLeeDeVueltaDesdeUnaImagenA300Ppp) {
    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        GTEST_SKIP() << "zbarimg (zbar-tools) no está instalado";
    }
    const QString texto = "https://luna.tienda.ec";
    EstiloDeCaja blanco;
    blanco.fondo = Qt::white;
    // The code is 120 wide and the padding adds 12 on each side, which makes the 144 of the box
    // below. This white margin is the quiet border that a QR reader needs around the pattern.
    blanco.relleno = Lados::todos(12);
    const PdfEnDisco pdf(paginaCon(
        {{std::make_shared<Caja>(
              std::make_shared<CodigoQrPdf>(texto.toUtf8(), 120, QColor("#2A2528")), blanco),
          QRectF(50, 50, 144, 144)}},
        300, 300));
    QTemporaryDir dir;
    // The 300 point page becomes 1250 pixels wide at this resolution. With -singlefile the output
    // is named exactly qr.png, with no page number added, and the next command relies on that
    // name.
    correr("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf.ruta(), dir.filePath("qr")});
    // With --raw the reader prints the bare content without a symbol type before it, so only the
    // line ending has to be trimmed.
    const Corrida c = correr("zbarimg", {"-q", "--raw", dir.filePath("qr.png")});
    EXPECT_EQ(c.salida.trimmed(), texto);
}

TEST(DibujoSvg, EstrellaDegradadoYOpacidadDeGrupo) {
    // A four-pointed star about (50, 50): points 40 out, inner corners 0.3 × 40, no turn.
    QString estrella;
    for (int i = 0; i < 8; ++i) {
        // Even steps lie on the outer radius and odd ones on the inner, 45° apart starting at the
        // top. Step 0 gives (50, 10) and step 1 gives about (58.5, 41.5).
        const double r = i % 2 ? 12 : 40, a = -M_PI / 2 + i * M_PI / 4;
        estrella += QString(i ? "L" : "M") + QString::number(50 + r * std::cos(a), 'f', 1) + ' ' +
                    QString::number(50 + r * std::sin(a), 'f', 1);
    }
    const QString svgEstrella =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\"><path d=\"" + estrella +
        "Z\" fill=\"#C9A24A\"/></svg>";
    const QString svgDegradado =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\"><defs>"
        "<radialGradient id=\"g\" cx=\"50%\" cy=\"50%\" r=\"50%\"><stop offset=\"0\" "
        "stop-color=\"#1D6049\"/><stop offset=\"1\" stop-color=\"#FFFFFF\"/></radialGradient>"
        "</defs><circle cx=\"50\" cy=\"50\" r=\"50\" fill=\"url(#g)\"/></svg>";
    // The two circles overlap and the opacity belongs to their group. The path below them mixes
    // relative and absolute commands, repeated arguments and arcs; it has to parse and leave a
    // valid file, and no colour is sampled on it.
    const QString svgGrupo =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
        "<g opacity=\"0.5\" transform=\"translate(10 0)\"><circle cx=\"30\" cy=\"50\" r=\"25\" "
        "fill=\"#0000FF\"/><circle cx=\"50\" cy=\"50\" r=\"25\" fill=\"#0000FF\"/></g>"
        "<path d=\"m10 90 h20 v5 h-20 z M40 90 q5 -10 10 0 t10 0 a5 5 0 0 1 10 0\" "
        "stroke=\"#000\" fill=\"none\" stroke-linecap=\"round\"/></svg>";
    const QByteArray bytes =
        paginaCon({{std::make_shared<DibujoSvg>(svgEstrella, 100, 100), QRectF(0, 0, 100, 100)},
                   {std::make_shared<DibujoSvg>(svgDegradado, 100, 100), QRectF(100, 0, 100, 100)},
                   {std::make_shared<DibujoSvg>(svgGrupo, 200, 100), QRectF(0, 100, 200, 100)}},
                  200, 200);
    const PdfEnDisco pdf(bytes);
    revisarConQpdf(pdf);
    const PaginaRasterizada r(bytes, 0);
    ASSERT_TRUE(r.valida());
    // The star's box starts at the page origin at scale 1, so its coordinates are page
    // coordinates: the top point ends at y = 10, between the samples at 12 and 8.
    EXPECT_TRUE(parecido(r.en({50, 50}), QColor("#C9A24A")));
    EXPECT_TRUE(parecido(r.en({50, 12}), QColor("#C9A24A")));  // inside the top point
    EXPECT_TRUE(parecido(r.en({50, 8}), Qt::white));           // past it
    EXPECT_TRUE(parecido(r.en({75, 25}), Qt::white));          // between two points
    EXPECT_TRUE(parecido(r.en({150, 50}), QColor("#1D6049"), 10));
    // The group drawn 200 × 100 wide from a 100 × 100 view box: centred, 50 in from the left.
    const QColor solo = r.en({50 + 25, 150}), juntos = r.en({50 + 50, 150});
    EXPECT_TRUE(parecido(solo, QColor(127, 127, 255), 8)) << solo.name().toStdString();
    EXPECT_TRUE(parecido(juntos, solo, 3)) << juntos.name().toStdString();

    // A document type with an entity, a move with only one coordinate and a root that is not svg
    // must each be refused by the constructor, before there is any page to draw on.
    for (const QString& malo :
         {QString("<!DOCTYPE svg [<!ENTITY x \"y\">]><svg viewBox=\"0 0 1 1\">&x;</svg>"),
          QString("<svg viewBox=\"0 0 1 1\"><path d=\"M 1\"/></svg>"), QString("<p>no</p>")}) {
        EXPECT_THROW(DibujoSvg(malo, 10, 10), std::invalid_argument) << malo.toStdString();
    }
}

TEST(Caja, RadiosDegradadoSombraOpacidadYRecorte) {
    EstiloDeCaja e;
    e.ancho = 100;
    e.alto = 60;
    // Only the first radius is set, and the samples below show it to be the top left corner; the
    // other three stay square.
    e.radios = std::array<double, 4>{30, 0, 0, 0};
    Degradado g;
    // Both stops have the same colour, so the sampled fill does not depend on where along the
    // gradient the point lies.
    g.paradas = {{0, QColor("#D9465F")}, {1, QColor("#D9465F")}};
    e.degradado = g;
    e.sombra = Sombra{};
    e.recortar = true;
    EstiloDeCaja circulo;
    circulo.circulo = true;
    circulo.fondo = QColor("#0E3B2E");
    circulo.ancho = circulo.alto = 40;
    circulo.opacidad = 0.5;
    // The child is wider than the box: it is cut at the rounded corner.
    EstiloDeCaja hijo;
    hijo.fondo = QColor("#0E3B2E");
    hijo.ancho = 200;
    hijo.alto = 10;
    const auto caja = std::make_shared<Caja>(std::make_shared<Caja>(nullptr, hijo), e);
    const QByteArray bytes =
        paginaCon({{caja, QRectF(20, 20, 100, 60)},
                   {std::make_shared<Caja>(nullptr, circulo), QRectF(150, 20, 40, 40)}},
                  220, 120);
    revisarConQpdf(PdfEnDisco(bytes));
    const PaginaRasterizada r(bytes, 0);
    // The child covers only y 20 to 30, so at y = 60 the box's own gradient is visible.
    EXPECT_TRUE(parecido(r.en({100, 60}), QColor("#D9465F")));
    EXPECT_TRUE(parecido(r.en({110, 25}), QColor("#0E3B2E")));  // the child, square corner
    EXPECT_FALSE(parecido(r.en({22, 22}), QColor("#0E3B2E")));  // cut at the round corner
    // The box ends at y = 80. Four points lower the shadow has to tint the white page, but only
    // lightly: within 60 of white, yet not within 2.
    EXPECT_TRUE(parecido(r.en({60, 84}), Qt::white, 60) && !parecido(r.en({60, 84}), Qt::white, 2));
    // Half of each channel over white: 0x0E is 14 and (14 + 255) / 2 is about 134, or 0x86.
    EXPECT_TRUE(parecido(r.en({170, 40}), QColor(0x86, 0x9D, 0x96), 6));  // half over white
    // This corner of the 40 × 40 box is about 27 from the circle's centre, beyond its radius of
    // 20.
    EXPECT_TRUE(parecido(r.en({151, 21}), Qt::white));
}

// All the layout blocks share one page, each in a box away from the others, so a single file
// serves for the word positions, the font list and the colour samples.
TEST(Disposicion, PilaEnvolturaFlexibleGiroRespaldoTachadoYA4Exacto) {
    const Tema tema = temaGraficos();
    auto texto = [&](const QString& t, EstiloDeParrafo e = {}) -> Bloque {
        return std::make_shared<Parrafo>(tema, t, e);
    };
    // A turned middle line leaves the lines above and below where they stand unturned.
    auto columna = [&](double giro) {
        return std::make_shared<Columna>(std::vector<Bloque>{
            texto("Arriba"), std::make_shared<Girado>(texto("Girado de lado"), giro),
            texto("Abajo")});
    };
    Tema serif = tema;
    serif.regular = FuenteTrueType::desdeBytes([] {
        QFile f("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
        // This is a non-fatal check because the fatal kind returns without a value, which a lambda
        // returning the bytes cannot do.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }());
    // Glyph 0 means that the face lacks the character. The serif face must lack the tick, or the
    // fallback set on the next line would never be needed.
    ASSERT_EQ(serif.regular->glifo(U'✓'), 0);
    serif.respaldo = {tema.regular};
    EstiloDeParrafo tachado;
    tachado.tachado = true;
    tachado.tam = 20;
    tachado.color = QColor("#7A7276");

    auto fija = [](Bloque b, double w) {
        return CeldaDeFila{std::move(b), {AnchoEnFila::fijo, w}};
    };
    EstiloDeCaja cuadro;
    cuadro.fondo = QColor("#0E3B2E");
    cuadro.ancho = cuadro.alto = 10;
    const auto cuadrito = [&] {
        return std::make_shared<Caja>(nullptr, cuadro);
    };
    // The row's box is 130 wide and the three squares take 30. The remaining 100 is split 1 : 3
    // into 25 and 75, so the squares start at x = 40, 75 and 160.
    const auto fila = std::make_shared<Fila>(std::vector<CeldaDeFila>{fija(cuadrito(), 10),
                                                                      {flexible(), {}},
                                                                      fija(cuadrito(), 10),
                                                                      {flexible(3), {}},
                                                                      fija(cuadrito(), 10)});
    // At the fixed height of 100 the two squares leave 80 between them, so the second one stands
    // at y 340 to 350 on the page.
    const auto columnaFija = std::make_shared<Columna>(
        std::vector<Bloque>{cuadrito(), flexible(), cuadrito()}, Alineado::izquierda, 100);
    std::vector<Bloque> palabras;
    for (int i = 0; i < 6; ++i) {
        palabras.push_back(texto("palabra"));
    }
    const auto envoltura = std::make_shared<Envoltura>(std::move(palabras), 5, 2);
    const auto pila = std::make_shared<Pila>(std::vector<HijoDePila>{
        {texto("Fondo de la pila"), std::nullopt},
        {cuadrito(), Posicion{.derecha = 0, .abajo = 0}},
    });

    // The wrapping block and the stack are asked for their height at the same width as the box
    // they then receive, because the number of lines depends on that width.
    const QByteArray bytes = paginaCon({
        {columna(0), QRectF(40, 40, 200, 60)},
        {columna(M_PI / 2), QRectF(300, 40, 200, 60)},
        {std::make_shared<Parrafo>(serif, "Añil ✓"), QRectF(40, 150, 200, 20)},
        {texto("$25,00", tachado), QRectF(40, 200, 200, 30)},
        {fila, QRectF(40, 250, 130, 10)},
        {columnaFija, QRectF(200, 250, 10, 100)},
        {envoltura, QRectF(40, 400, 130, envoltura->alto(130))},
        {pila, QRectF(300, 400, 200, pila->alto(200))},
    });
    const PdfEnDisco pdf(bytes);
    revisarConQpdf(pdf);
    const QList<QSizeF> tamanos = pdf.tamanos();
    ASSERT_EQ(tamanos.size(), 1);
    EXPECT_EQ(correr("pdfinfo", {pdf.ruta()}).salida.contains("595.276 x 841.89 pts"), true);

    // Words are grouped by their text and sorted from left to right, so that index 0 is the column
    // at x = 40 and index 1 the one at x = 300 whose middle line is turned.
    std::map<QString, std::vector<PdfEnDisco::Palabra>> donde;
    for (const auto& p : pdf.palabras()) {
        donde[p.texto].push_back(p);
    }
    for (auto& [t, lista] : donde) {
        std::sort(lista.begin(), lista.end(),
                  [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
    }
    ASSERT_EQ(donde["Arriba"].size(), 2u);
    ASSERT_EQ(donde["Abajo"].size(), 2u);
    EXPECT_NEAR(donde["Arriba"][0].yMin, donde["Arriba"][1].yMin, 0.01);
    EXPECT_NEAR(donde["Abajo"][0].yMin, donde["Abajo"][1].yMin, 0.01);
    EXPECT_NEAR(donde["Abajo"][1].xMin - 300, donde["Abajo"][0].xMin - 40, 0.01);
    // The envelope breaks its six words over lines.
    std::set<int> lineas;
    for (const auto& p : donde["palabra"]) {
        lineas.insert(int(p.yMin));
    }
    EXPECT_GT(lineas.size(), 1u);

    EXPECT_TRUE(pdf.texto().contains("Añil ✓"));
    const QString fuentes = correr("pdffonts", {pdf.ruta()}).salida;
    EXPECT_TRUE(fuentes.contains("DejaVuSerif")) << fuentes.toStdString();
    // The space after the name keeps the bold face, listed as DejaVuSans-Bold, from satisfying
    // this check.
    EXPECT_TRUE(fuentes.contains("DejaVuSans ")) << fuentes.toStdString();

    const PaginaRasterizada r(bytes, 0);
    // Flexible spaces 1 : 3 of the 100 left in the row; 80 of the fixed column's 100.
    EXPECT_TRUE(parecido(r.en({40 + 10 + 25 + 5, 255}), QColor("#0E3B2E")));
    EXPECT_TRUE(parecido(r.en({40 + 10 + 25 + 12, 255}), Qt::white));
    EXPECT_TRUE(parecido(r.en({205, 345}), QColor("#0E3B2E")));
    EXPECT_TRUE(parecido(r.en({205, 300}), Qt::white));
    // The stacked square at the bottom right of the stack's box.
    EXPECT_TRUE(parecido(r.en({495, 400 + pila->alto(200) - 5}), QColor("#0E3B2E")));
    // The strike line runs through the middle of the struck text.
    const auto precio = donde["$25,00"].front();
    // The baseline lies one ascent below the box's top: 1901 / 2048 × 20 is about 18.56. The line
    // is expected 6 above that, 0.3 of the size, at about y = 212.56.
    const double medio =
        200 + double(tema.regular->ascenso()) / tema.regular->unidadesPorEm() * 20 - 6;
    int grises = 0, total = 0;
    // Samples are half a point apart and leave out one point at each end. Letters and line share a
    // colour, so it is the gaps between the letters that tell: they are grey only if the line
    // crosses them. More than nine tenths must match, and an empty range fails as well.
    for (double x = precio.xMin + 1; x < precio.xMax - 1; x += 0.5, ++total) {
        grises += parecido(r.en({x, medio}), QColor("#7A7276"), 30);
    }
    EXPECT_GT(grises, total * 9 / 10);
}

}  // namespace
