/*
 * Tests the Christmas model from single ornaments up to whole catalogues. Two sources feed it:
 * navidadDeMuestra reads the demo shop's JSON at a fixed date, and navidadDeTienda gives a small
 * shop that each test fills with sections and combos. Both go through pdfDeNavidad, which adds
 * fonts and one photo and needs no server. The result is then read as text, as word boxes and as
 * pixels; palabraNavidad often supplies the position at which a colour is sampled, so those checks
 * follow the layout instead of fixed coordinates.
 */
#include "core/catalogo/armar_pdf.h"
#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include "fechas_demo.h"
#include "herramientas_pdf.h"
#include "imagen_de_prueba.h"
#include "rasterizar_pdf.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalogo;

namespace {

// The expected colours are written out here and not taken from the model, so a changed colour in
// the model shows up as a failure.
const QColor kOroDePrueba{0xC9, 0xA2, 0x4A};
const QColor kCremaDePrueba{0xFB, 0xF6, 0xEC};
const QColor kVerdeDePrueba{0x0E, 0x3B, 0x2E};
const QColor kRojoDePrueba{0xA3, 0x26, 0x2A};
const QColor kAzulDePrueba{0x1F, 0x4F, 0xBF};

// The demo shop's Christmas catalogue as the panel builds it on 3 December 2025.
DatosCatalogo navidadDeMuestra(bool conLista) {
    const QDateTime dia(QDate(2025, 12, 3), QTime(10, 0));
    // Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a lambda that returns a value. The
    // deduced return type is a plain value, so the data outlives the parsed document it is taken
    // from.
    const auto leer = [&dia](const QString& nombre) {
        QFile f(QStringLiteral(MARVESSA_DATOS_DEMO "/negocios/bisuteria-luna/api/admin/tienda/") +
                nombre);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nombre.toStdString();
        // The demo dates are worked out from the same moment that armarCatalogo receives below, so
        // offers and deadlines do not depend on the day of the run.
        const auto ahora = std::chrono::system_clock::from_time_t(dia.toSecsSinceEpoch());
        return Json::parse(conFechasDemo(f.readAll().toStdString(), ahora))["data"];
    };
    const CatalogoDeLaTienda tienda = CatalogoDeLaTienda::de(leer("catalogos/datos.json"));
    Json guardado;
    for (const Json& c : leer("catalogos.json")) {
        // There is no break, so with several Christmas entries the last one wins; with none,
        // guardado stays null.
        if (c["modelo"] == "navidad") {
            guardado = c;
        }
    }
    AjustesCatalogo ajustes = ajustesDesdeServidor(guardado);
    // Overrides the stored setting, so that one set of data gives the catalogue with and without
    // the wish list.
    ajustes.conLista = conLista;
    return armarCatalogo(tienda, ajustes, dia);
}

// The smallest shop the model accepts: the contact data needs its WhatsApp entry, and there are no
// sections or combos until a test adds them.
std::shared_ptr<DatosCatalogo> navidadDeTienda() {
    auto d = std::make_shared<DatosCatalogo>();
    d->ajustes.modelo = Modelo::navidad;
    d->ajustes.letraTitulos = "Playfair Display";
    d->colores = {"#FBF6EC", "#0E3B2E", "#E9D8A6", "#C9A24A", "#C9A24A", "#3F8A5A"};
    d->fecha = QDateTime(QDate(2025, 12, 3), QTime(10, 0));
    d->titulo = "Navidad 2025";
    d->tienda.nombre = "Tienda Demo";
    d->tienda.direccion = "https://demo.tienda.ec";
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 111 2233"}})");
    d->enlaceBase = "https://demo.tienda.ec/";
    d->whatsapp = "https://wa.me/593991112233?text=Hola";
    return d;
}

// The name also serves as id and as the end of the link, so products in one test should have
// different names.
FilaProducto regaloDePrueba(const QString& nombre, const QString& precio = "$12,00") {
    FilaProducto f;
    f.id = nombre;
    f.nombre = nombre;
    f.precio = PrecioEscrito{.precio = precio};
    f.enlace = "https://demo.tienda.ec/#p/" + nombre;
    return f;
}

Seccion seccionDePrueba(const QString& titulo, std::vector<FilaProducto> filas) {
    Seccion s;
    s.titulo = titulo;
    s.filas = std::move(filas);
    return s;
}

const QString kFotoDePrueba = "https://demo.tienda.ec/f/1.png";

QByteArray pdfDeNavidad(const DatosCatalogo& d) {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    // The one photo in the resources: a product has to name exactly this address to get a picture.
    r->fotos[kFotoDePrueba] = ImagenPdf::desdeBytes(pngDePrueba({200, 200}, QColor("#3366AA")));
    // The data is copied, so a test can go on changing its own d and build again.
    return catalogoPdf(std::make_shared<DatosCatalogo>(d), r);
}

int paginasDeNavidad(const PdfEnDisco& pdf) {
    const QString info = correr("pdfinfo", {pdf.ruta()}).salida;
    return QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
}

// Takes the text by value because remove changes it in place; the caller's string stays as it was.
QString juntoNavidad(QString texto) {
    static const QRegularExpression blancos("\\s+");
    return texto.remove(blancos);
}

// The first word with that text on that page.
std::optional<PdfEnDisco::Palabra> palabraNavidad(const PdfEnDisco& pdf, int pagina,
                                                  const QString& texto) {
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        // Pages count from 1, and the whole word must match: "−25" finds the number of "−25 %",
        // since the blank splits the two.
        if (p.pagina == pagina && p.texto == texto) {
            return p;
        }
    }
    return std::nullopt;
}

// The darkest pixel inside a word's box: the colour its glyphs are drawn in.
QColor tintaDe(const PaginaRasterizada& pagina, const PdfEnDisco::Palabra& p) {
    // Starts at white and samples every quarter point, since glyph edges blend with the background
    // and only the inside of a stroke has the full colour. This works for dark text on a lighter
    // ground; an empty box gives white.
    QColor mejor = Qt::white;
    for (double y = p.yMin; y < p.yMax; y += 0.25) {
        for (double x = p.xMin; x < p.xMax; x += 0.25) {
            const QColor c = pagina.en({x, y});
            if (c.lightness() < mejor.lightness()) {
                mejor = c;
            }
        }
    }
    return mejor;
}

TEST(AdornosDeNavidad, NieveCoposBolasYEstrellaColgada) {
    const QString nieve = _nieve(kA4AnchoExacto, kA4AltoExacto);
    EXPECT_TRUE(nieve.startsWith(
        R"(<circle cx="388.4" cy="321.3" r="1.2" fill="#FBF6EC" opacity="0.18"/>)"))
        << nieve.left(120).toStdString();
    EXPECT_EQ(nieve.count("<circle"), 140);
    // The flakes look scattered but must fall in the same places on each call, as the pixel
    // comparisons between pages further down rely on it.
    EXPECT_EQ(_nieve(kA4AnchoExacto, kA4AltoExacto), nieve);

    const QString copo = _copo("#FBF6EC", 70, 420, 16, 0.25);
    EXPECT_TRUE(
        copo.startsWith("<g transform=\"translate(70.0 420.0)\" stroke=\"#FBF6EC\" "
                        "stroke-width=\"1.4\" stroke-linecap=\"round\" fill=\"none\" "
                        "opacity=\"0.25\">"))
        << copo.left(160).toStdString();
    // Six arms of three lines each. The arms stand 60 degrees apart, so the last is turned 5 × 60
    // = 300. A side line starts at 0.55 × 16 = 8.8 from the centre.
    EXPECT_EQ(copo.count("<line"), 18);
    EXPECT_TRUE(copo.contains("rotate(300)"));
    EXPECT_TRUE(copo.contains(R"(<line x1="0.0" y1="-8.8" x2="3.8" y2="-12.5"/>)"));

    const QString bola = _bola("b9", "#FFF3C8", "#C9A24A", "#6E5014", 64, 128, 26);
    EXPECT_TRUE(bola.contains(R"(<radialGradient id="b9" cx="0.36" cy="0.32" r="0.78">)"));
    // The bauble's top is at 128 - 26 = 102. The thread ends 6 above it at 96, inside the cap,
    // which runs from 95 to 103 and so overlaps both thread and bauble without a gap.
    EXPECT_TRUE(bola.contains(R"(x2="64.0" y2="96.0")"));
    EXPECT_TRUE(bola.contains(R"(<rect x="58.3" y="95.0" width="11.4" height="8.0" rx="1.5")"));
    EXPECT_TRUE(bola.contains(R"x(fill="url(#b9)")x"));
    // Widths follow the radius 26: the band's 7.3 is 0.28 of it, and the highlight's centre lies
    // 9.9 left of and 10.9 above the bauble's.
    EXPECT_TRUE(bola.contains(R"(rx="26.0" ry="7.3")"));
    EXPECT_TRUE(bola.contains(R"(<ellipse cx="54.1" cy="117.1" rx="5.2" ry="2.9")"));

    const QString bolas = _bolasColgando(kA4AnchoExacto);
    // The fills refer to their gradients by id, so each id must occur once in the drawing or two
    // baubles would share one gradient.
    for (const char* id : {"b1", "b2", "b3", "b4", "b5"}) {
        EXPECT_EQ(bolas.count(QStringLiteral("id=\"%1\"").arg(id)), 1) << id;
    }
    EXPECT_EQ(bolas.count("<radialGradient"), 5);
    // The hanging star: its line ends where its top point is.
    EXPECT_TRUE(bolas.contains(R"(<line x1="167.6" y1="0.0" x2="167.6" y2="58.0")"));
    EXPECT_TRUE(bolas.contains(R"(points="167.6,58.0 )"));
    EXPECT_EQ(_bolasColgando(kA4AnchoExacto), bolas);
}

TEST(AdornosDeNavidad, SeparadorYMarcoSobreLaPagina) {
    const DatosCatalogo d = *navidadDeTienda();
    const _Pincel k(std::make_shared<DatosCatalogo>(d), [] {
        auto r = std::make_shared<Recursos>();
        r->letras = cargarLetras();
        return r;
    }());
    // No margins, so that the block's coordinates are the page's. The fixed cell keeps the
    // separator 160 wide, and the empty cell beside it takes up the rest of the row.
    GrupoDePaginas g = k.tema({kA4AnchoExacto, kA4AltoExacto}, Lados{})
                           .grupo({std::make_shared<Fila>(std::vector<CeldaDeFila>{
                               {_separador(160, 8), {AnchoEnFila::fijo, 160}},
                               {std::make_shared<Espacio>(0), {AnchoEnFila::resto, 0}}})});
    // Without a background the paper stays white, which is what the second list of points is
    // compared with.
    g.fondo = nullptr;
    Flujo flujo;
    flujo.anadir(std::move(g));
    DocumentoPdf documento;
    flujo.escribirEn(documento);
    const PaginaRasterizada separador(documento.bytes(), 0);
    ASSERT_TRUE(separador.valida());
    // Lines from 0 to 68 and from 92 to 160 at y 4, 0.8 thick; a star of radius 4 at (80, 4).
    for (double x : {2.0, 30.0, 67.0, 93.0, 120.0, 158.0, 80.0, 78.0, 82.0}) {
        EXPECT_TRUE(parecido(separador.en({x, 4.05}), kOroDePrueba, 20)) << x;
    }
    // Points that must stay bare: the gaps on both sides of the star, past the right end, above
    // and below the line, and the hollow between two points of the star.
    for (const QPointF p : {QPointF(70, 4.05), QPointF(89, 4.05), QPointF(165, 4.05),
                            QPointF(30, 2.5), QPointF(30, 5.5), QPointF(83, 2.5)}) {
        EXPECT_TRUE(parecido(separador.en(p), Qt::white, 20)) << p.x() << ", " << p.y();
    }

    // The content page's frame: outer at 18 (0.9 thick), inner at 23, a star on each corner.
    DatosCatalogo conUno = d;
    // One product is enough to get a content page, which is page 1 counted from 0.
    conUno.secciones.push_back(seccionDePrueba("Aretes", {regaloDePrueba("Aro")}));
    const PaginaRasterizada pagina(pdfDeNavidad(conUno), 1);
    ASSERT_TRUE(pagina.valida());
    const double w = kA4AnchoExacto, h = kA4AltoExacto;
    // The middle of each side of the outer line, then the four corner stars, then two points 4
    // away from a corner centre, along the frame.
    for (const QPointF p :
         {QPointF(18, 400), QPointF(w - 18, 400), QPointF(300, 18), QPointF(300, h - 18),
          QPointF(18, 18), QPointF(w - 18, 18), QPointF(18, h - 18), QPointF(w - 18, h - 18),
          QPointF(22, 18), QPointF(w - 18, h - 22)}) {
        EXPECT_TRUE(parecido(pagina.en(p), kOroDePrueba, 12)) << p.x() << ", " << p.y();
    }
    // In turn: between the two lines, inside the frame twice, outside it, in the hollow between a
    // star's points, and beyond a corner star.
    for (const QPointF p : {QPointF(20.5, 400), QPointF(30, 400), QPointF(300, 30),
                            QPointF(10, 400), QPointF(22, 22), QPointF(12, 12)}) {
        EXPECT_TRUE(parecido(pagina.en(p), kCremaDePrueba, 6)) << p.x() << ", " << p.y();
    }
    // The inner line is darker than the cream around it.
    EXPECT_LT(pagina.en({23, 400}).lightness(), pagina.en({25, 400}).lightness() - 20);
}

TEST(ModeloNavidad, MuestraDeDemoConYSinListaPortadaYContraportada) {
    const DatosCatalogo conLista = navidadDeMuestra(true);
    ASSERT_FALSE(conLista.secciones.empty());
    const QByteArray bytes = pdfDeNavidad(conLista);
    const PdfEnDisco pdf(bytes);
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const int paginas = paginasDeNavidad(pdf);
    // Cover, at least one page of products, the wish list and the back page.
    ASSERT_GE(paginas, 4);

    const QString carpeta = QStringLiteral(MARVESSA_CAPTURAS);
    QDir().mkpath(carpeta + "/catalogos");
    for (const QString& nombre : {QString("navidad"), QString("navidad-sin-lista")}) {
        // QFile::copy does not overwrite, so the samples of an earlier run must go first or they
        // would stay in place.
        QFile::remove(carpeta + "/catalogos/" + nombre + ".pdf");
    }
    QFile::copy(pdf.ruta(), carpeta + "/catalogos/navidad.pdf");
    // Saves the cover, the first content page and the wish list, which is the last page but one.
    for (int n : {1, 2, paginas - 1}) {
        PaginaRasterizada(bytes, n - 1, 1.5)
            .imagen()
            .save(carpeta + "/catalogo-navidad-" + QString::number(n) + ".png");
    }

    // Cover: the year's gift guide, "Felices fiestas" with 150 pt on its left, turned 0.06 rad
    // clockwise (y downward in the page's matrix, so the sine keeps its sign).
    const QString tapa = pdf.textoEnOrden(1);
    EXPECT_TRUE(tapa.contains("BISUTERÍA") || juntoNavidad(tapa).contains("BISUTERÍALUNA"));
    EXPECT_TRUE(juntoNavidad(tapa).contains("GUÍADEREGALOS2025"));
    EXPECT_TRUE(juntoNavidad(tapa).contains("Regalosquebrillan"));
    EXPECT_TRUE(tapa.contains("Pide por WhatsApp y te lo enviamos envuelto."));
    EXPECT_TRUE(tapa.contains("Míralo al día en"));
    EXPECT_TRUE(tapa.contains("Precios al 3-dic-2025"));
    const auto felices = palabraNavidad(pdf, 1, "Felices");
    const auto fiestas = palabraNavidad(pdf, 1, "fiestas");
    ASSERT_TRUE(felices && fiestas);
    // Centred in the space to the right of the 150 points: (595.28 + 150) / 2 = 372.64, measured
    // from the start of the first word to the end of the second.
    EXPECT_NEAR((felices->xMin + fiestas->xMax) / 2, (kA4AnchoExacto + 150) / 2, 3);
    QTemporaryDir dir;
    const QString qdf = dir.filePath("navidad.pdf");
    correr("qpdf", {"--qdf", "--object-streams=disable", pdf.ruta(), qdf});
    QFile qf(qdf);
    ASSERT_TRUE(qf.open(QIODevice::ReadOnly));
    const QByteArray flujo = qf.readAll();
    const qsizetype giro = flujo.indexOf("\n0.9982 0.06 -0.06 0.9982 ");
    ASSERT_GT(giro, 0);
    EXPECT_LT(flujo.indexOf(" Tf", giro) - giro, 300);

    // Wish list before the back page, with its WhatsApp QR code.
    const QString deseos = pdf.textoEnOrden(paginas - 1);
    EXPECT_TRUE(deseos.contains("Mi lista para Santa"));
    EXPECT_TRUE(deseos.contains("Para: ") || deseos.contains("Para:"));
    EXPECT_TRUE(deseos.contains("De:"));
    EXPECT_TRUE(deseos.contains("Mándanos tu lista por WhatsApp"));
    // Blanks are removed from both sides, so a name that wraps onto a second line is still found.
    for (const FilaProducto& p : conLista.productos()) {
        EXPECT_TRUE(juntoNavidad(deseos).contains(juntoNavidad(p.nombre)))
            << p.nombre.toStdString();
    }

    // Back page: greeting, the two closing lines, the short address linked to the shop page.
    const QString atras = pdf.textoEnOrden(paginas);
    EXPECT_TRUE(atras.contains("¡Felices fiestas!"));
    EXPECT_TRUE(atras.contains("Escríbenos y envolvemos tus regalos."));
    EXPECT_TRUE(atras.contains("Todo el catálogo, al día: bisuteria-luna.tienda.marvessa.ec"));
    // The demo shop typed its handle with its "@": written once, and linked as one segment.
    EXPECT_TRUE(atras.contains("@bisuterialuna"));
    EXPECT_FALSE(atras.contains("@@"));
    QStringList enlaces;
    // This index counts from 0, so paginas - 1 is the back page here, while for textoEnOrden above
    // it is the wish list.
    for (const auto& a : pdf.enlaces(paginas - 1)) {
        enlaces << a.uri;
    }
    EXPECT_TRUE(enlaces.contains(conLista.enlaceBase)) << enlaces.join(' ').toStdString();
    EXPECT_TRUE(enlaces.contains("https://www.instagram.com/bisuterialuna/"));

    const QString fuentes = correr("pdffonts", {pdf.ruta()}).salida;
    for (const char* cara : {"PlayfairDisplay-Bold", "Caveat-Bold", "Caveat-Regular", "Inter"}) {
        // Six capitals and a plus sign mark a subset font. The three yes columns of pdffonts stand
        // for embedded, subset and with a Unicode map, and the last is what keeps the text
        // searchable.
        const QRegularExpression linea(QStringLiteral(R"([A-Z]{6}\+%1\S*\s.*yes\s+yes\s+yes)")
                                           .arg(QRegularExpression::escape(cara)));
        EXPECT_TRUE(linea.match(fuentes).hasMatch()) << cara << "\n" << fuentes.toStdString();
    }

    // Without the list: one page fewer and no wish list.
    const QByteArray sinBytes = pdfDeNavidad(navidadDeMuestra(false));
    const PdfEnDisco sin(sinBytes);
    QFile::copy(sin.ruta(), carpeta + "/catalogos/navidad-sin-lista.pdf");
    EXPECT_EQ(paginasDeNavidad(sin), paginas - 1);
    EXPECT_FALSE(sin.texto().contains("Mi lista para Santa"));
    // With one page fewer, page paginas - 1 is now the back page.
    EXPECT_TRUE(sin.textoEnOrden(paginas - 1).contains("¡Felices fiestas!"));

    // The top of the cover and of the back page hold only the night, snow and baubles: the same
    // on both pages and in both documents.
    const QImage arriba = PaginaRasterizada(bytes, 0, 1.5).imagen().copy(0, 0, 892, 345);
    EXPECT_EQ(PaginaRasterizada(bytes, paginas - 1, 1.5).imagen().copy(0, 0, 892, 345), arriba);
    EXPECT_EQ(PaginaRasterizada(sinBytes, 0, 1.5).imagen().copy(0, 0, 892, 345), arriba);
    // A night-green pixel, not the catalogue's background.
    EXPECT_LT(arriba.pixelColor(446, 10).lightness(), 90);

    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        // Skipping leaves the test at once, so the QR check comes last: everything above has
        // already run on a machine without zbarimg.
        GTEST_SKIP() << "zbarimg (zbar-tools) no está instalado";
    }
    const QString base = dir.filePath("lista");
    // With -singlefile the image is called exactly lista.png, without a page number. At 200 dpi
    // the code is read back and must give the complete WhatsApp link.
    correr("pdftoppm", {"-r", "200", "-png", "-singlefile", "-f", QString::number(paginas - 1),
                        "-l", QString::number(paginas - 1), pdf.ruta(), base});
    EXPECT_EQ(correr("zbarimg", {"-q", "--raw", base + ".png"}).salida.trimmed(),
              conLista.whatsapp);
}

TEST(ModeloNavidad, CabeceraSubtitulosCombosYPie) {
    auto d = navidadDeTienda();
    d->secciones = {seccionDePrueba("Hasta $10", {regaloDePrueba("Vela", "$8,00")}),
                    seccionDePrueba("De $10 a $20", {regaloDePrueba("Taza", "$15,00")}),
                    seccionDePrueba("Desde $20", {regaloDePrueba("Manta", "$30,00")})};
    // Two cuts make three price bands, which match the three sections above in number and order.
    d->ajustes.cortes = std::vector<double>{10, 20};
    FilaCombo combo;
    combo.nombre = "Dúo";
    combo.contenido = "Vela + Taza";
    combo.precio = PrecioEscrito{.precio = "$20,00"};
    combo.enlace = "https://demo.tienda.ec/#c/1";
    d->combos = {combo};
    const PdfEnDisco pdf(pdfDeNavidad(*d));
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const int paginas = paginasDeNavidad(pdf);
    const QString adentro = correr("pdftotext", {"-enc", "UTF-8", "-raw", "-f", "2", "-l",
                                                 QString::number(paginas - 1), pdf.ruta(), "-"})
                                .salida;
    const QString junto = juntoNavidad(pdf.textoEnOrden(2));
    EXPECT_TRUE(junto.contains("TIENDADEMO·NAVIDAD2025")) << adentro.toStdString();
    // The title already ends in the year, so the header must not add it again.
    EXPECT_FALSE(junto.contains("NAVIDAD20252025"));
    const QStringList orden{"Combos para regalar",
                            "dos regalos, un mejor precio",
                            "Dúo",
                            "Hasta $10",
                            "detalles para el amigo secreto",
                            "De $10 a $20",
                            "para los que más quieres",
                            "Desde $20",
                            "para un regalo inolvidable"};
    qsizetype antes = -1;
    for (const QString& texto : orden) {
        const qsizetype aqui = adentro.indexOf(texto);
        // A missing text gives -1 and fails, as the position must be greater than the one before.
        // The list thus checks presence and order together: combos first, and each subtitle after
        // its title.
        EXPECT_GT(aqui, antes) << texto.toStdString();
        antes = aqui;
    }
    EXPECT_TRUE(pdf.textoEnOrden(2).contains("Pídelo por WhatsApp: 099 111 2233"));
    EXPECT_TRUE(pdf.textoEnOrden(2).trimmed().endsWith(QStringLiteral("2 / %1").arg(paginas)));

    // The footer: the WhatsApp line in night green, the counter in #7A7276.
    const QByteArray bytes = pdfDeNavidad(*d);
    const PaginaRasterizada pagina(bytes, 1);
    const auto whatsapp = palabraNavidad(pdf, 2, "WhatsApp:");
    // The total number of pages is looked up as a whole word on page 2, where it is the second
    // half of the counter.
    const auto contador = palabraNavidad(pdf, 2, QString::number(paginas));
    ASSERT_TRUE(whatsapp && contador);
    EXPECT_TRUE(parecido(tintaDe(pagina, *whatsapp), kVerdeDePrueba, 12));
    EXPECT_TRUE(parecido(tintaDe(pagina, *contador), _Pincel::gris, 12));

    // One band: only the last subtitle; by category: none; a title without the year gets it.
    d->secciones.resize(1);
    d->combos.clear();
    d->titulo = "Regalos";
    {
        const PdfEnDisco una(pdfDeNavidad(*d));
        const QString texto = una.textoEnOrden(2);
        EXPECT_TRUE(texto.contains("para un regalo inolvidable"));
        EXPECT_FALSE(texto.contains("detalles para el amigo secreto"));
        EXPECT_FALSE(texto.contains("Combos para regalar"));
        EXPECT_TRUE(juntoNavidad(texto).contains("TIENDADEMO·REGALOS2025"));
        EXPECT_TRUE(juntoNavidad(una.textoEnOrden(1)).contains("GUÍADEREGALOS2025"));
    }
    // Without cuts the sections count as categories, even though the section itself is unchanged.
    d->ajustes.cortes.reset();
    const QString porCategoria = PdfEnDisco(pdfDeNavidad(*d)).textoEnOrden(2);
    for (const char* sub : {"para un regalo inolvidable", "para los que más quieres",
                            "detalles para el amigo secreto"}) {
        EXPECT_FALSE(porCategoria.contains(sub)) << sub;
    }
}

TEST(ModeloNavidad, TarjetasConColoresDelCatalogoYListaDeDeseos) {
    auto d = navidadDeTienda();
    // A blue far from the model's own green, gold and red, so that a sampled pixel tells whether a
    // part follows the catalogue's colours or the model's.
    d->colores.principal = "#1F4FBF";
    FilaProducto oferta = regaloDePrueba("Oferta", "$9,00");
    oferta.precio = PrecioEscrito{
        .precio = "$9,00", .antes = "$12,00", .rebaja = "−25 %", .hasta = "hasta el 5-dic"};
    FilaProducto conFoto = regaloDePrueba("Farol");
    conFoto.fotos = {kFotoDePrueba};
    FilaProducto agotado = regaloDePrueba("Dije");
    agotado.fotos = {kFotoDePrueba};
    agotado.agotado = true;
    // Its own price of $77,00 differs from that of its variants, so any place that prints the
    // wrong one is found by a text search.
    FilaProducto estrella = regaloDePrueba("Estrella", "$77,00");
    estrella.variantes = {{.nombre = "Dorado", .precio = PrecioEscrito{.precio = "$12"}},
                          {.nombre = "Plateado", .agotado = true}};
    d->secciones = {seccionDePrueba("Adornos", {oferta, conFoto, agotado, estrella})};
    d->ajustes.conLista = true;
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 111 2233"},
        "tiktok":"@demo ec","telefono":{"bonito":"(02) 123 4567","numero":"59321234567&x=1"}})");
    const QByteArray bytes = pdfDeNavidad(*d);
    const PdfEnDisco pdf(bytes);
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    // Cover, one page with the four cards, wish list, back page.
    ASSERT_EQ(paginasDeNavidad(pdf), 4);
    PaginaRasterizada(bytes, 1, 1.5)
        .imagen()
        .save(QStringLiteral(MARVESSA_CAPTURAS) + "/catalogo-navidad-tarjetas-2.png");

    // The back page's contact rows: the handle's "@" once, links made of encoded segments.
    EXPECT_TRUE(pdf.textoEnOrden(4).contains("@demo ec"));
    QStringList enlaces;
    for (const auto& a : pdf.enlaces(3)) {
        enlaces << a.uri;
    }
    EXPECT_TRUE(enlaces.contains("https://www.tiktok.com/@demo%20ec"))
        << enlaces.join(' ').toStdString();
    // Only the digits of numero are kept: 59321234567&x=1 becomes 593212345671, so the rest cannot
    // add anything to the link but its digit 1.
    EXPECT_TRUE(enlaces.contains("tel:+593212345671"));

    const QString adentro = pdf.textoEnOrden(2);
    EXPECT_TRUE(adentro.contains("−25 %"));
    EXPECT_TRUE(adentro.contains("$12,00"));
    EXPECT_FALSE(adentro.contains("hasta el 5-dic"));
    // Case matters: no card prints the capitalised label, though Dije is sold out, while the
    // lower-case word below comes with the variant Plateado.
    EXPECT_FALSE(adentro.contains("Agotado"));
    EXPECT_FALSE(adentro.contains("$77,00"));
    EXPECT_TRUE(adentro.contains("agotado"));

    const PaginaRasterizada pagina(bytes, 1);
    // Gold frame and cream page whatever the main colour; the footer's WhatsApp line green.
    EXPECT_TRUE(parecido(pagina.en({18, 400}), kOroDePrueba, 12));
    EXPECT_TRUE(parecido(pagina.en({30, 400}), kCremaDePrueba, 6));
    const auto whatsapp = palabraNavidad(pdf, 2, "WhatsApp:");
    ASSERT_TRUE(whatsapp);
    EXPECT_TRUE(parecido(tintaDe(pagina, *whatsapp), kVerdeDePrueba, 12));
    // The buttons in the catalogue's blue: the fill just left of "Pedir".
    const auto pedir = palabraNavidad(pdf, 2, "Pedir");
    ASSERT_TRUE(pedir);
    // Halfway up the word and 1.2 to its left, which is still inside the button's padding.
    EXPECT_TRUE(parecido(pagina.en({pedir->xMin - 1.2, (pedir->yMin + pedir->yMax) / 2}),
                         kAzulDePrueba, 10));
    // The discount pill on Christmas red; the price in red over the struck before price at
    // 0.7 of its size.
    const auto rebaja = palabraNavidad(pdf, 2, "−25");
    const auto precio = palabraNavidad(pdf, 2, "$9,00");
    const auto tachado = palabraNavidad(pdf, 2, "$12,00");
    ASSERT_TRUE(rebaja && precio && tachado);
    EXPECT_TRUE(parecido(pagina.en({rebaja->xMin - 1.5, (rebaja->yMin + rebaja->yMax) / 2}),
                         kRojoDePrueba, 10));
    EXPECT_TRUE(parecido(tintaDe(pagina, *precio), kRojoDePrueba, 12));
    // Box heights grow with the font size, so their ratio stands for that of the sizes: 12 to 0.7
    // × 12 = 8.4, about 1.43.
    EXPECT_NEAR((precio->yMax - precio->yMin) / (tachado->yMax - tachado->yMin), 12 / 8.4, 0.03);
    EXPECT_NEAR(tachado->xMin - precio->xMax, 4.2, 0.6);

    // The sold-out product's photo as bright as the available one's, the same distance above
    // its name.
    const auto farol = palabraNavidad(pdf, 2, "Farol");
    const auto dije = palabraNavidad(pdf, 2, "Dije");
    ASSERT_TRUE(farol && dije);
    // A point 30 above the name, on its centre line, falls inside the photo. Both products use the
    // same picture, so exact equality shows that the sold-out one is neither faded nor moved.
    const QColor fotoDisponible = pagina.en({(farol->xMin + farol->xMax) / 2, farol->yMin - 30});
    EXPECT_TRUE(parecido(fotoDisponible, QColor("#3366AA"), 8));
    EXPECT_EQ(pagina.en({(dije->xMin + dije->xMax) / 2, dije->yMin - 30}), fotoDisponible);

    // The wish list: the product with variants has no price at the right, its choices below.
    const QString deseos = pdf.textoEnOrden(3);
    EXPECT_TRUE(deseos.contains("Mi lista para Santa"));
    EXPECT_TRUE(juntoNavidad(deseos).contains("Elige:Dorado$12·Plateadoagotado"))
        << deseos.toStdString();
    EXPECT_FALSE(deseos.contains("$77,00"));
    EXPECT_TRUE(deseos.contains("$9,00"));
}

TEST(ModeloNavidad, ListaLlenaFilaAltaYTiendaSinWhatsapp) {
    auto d = navidadDeTienda();
    std::vector<FilaProducto> muchos;
    for (int i = 1; i <= 200; ++i) {
        // Padded to three digits, as in Regalo007, so that the expected name can be built from the
        // count while reading the list.
        muchos.push_back(regaloDePrueba(QStringLiteral("Regalo%1").arg(i, 3, 10, QChar('0'))));
    }
    d->secciones = {seccionDePrueba("Todo", muchos)};
    d->ajustes.conLista = true;
    const PdfEnDisco pdf(pdfDeNavidad(*d));
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const int paginas = paginasDeNavidad(pdf);
    const int lista = paginas - 1;
    EXPECT_TRUE(pdf.textoEnOrden(paginas).contains("¡Felices fiestas!"));
    // The page before the list must not carry its heading, which shows that the list takes one
    // page even with 200 products.
    EXPECT_FALSE(pdf.textoEnOrden(lista - 1).contains("Mi lista para Santa"));
    // One page: the lines that fit, in order, then the WhatsApp block below the last of them.
    int listados = 0;
    double fondo = 0;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        if (p.pagina == lista && p.texto.startsWith("Regalo")) {
            ++listados;
            // The n-th entry must be product n, so the list may be cut short at its end but may
            // not skip or reorder anything.
            EXPECT_EQ(p.texto, QStringLiteral("Regalo%1").arg(listados, 3, 10, QChar('0')));
            fondo = std::max(fondo, p.yMax);
        }
    }
    // The bounds only show that the list filled up and was cut; the exact number depends on the
    // line height.
    EXPECT_GT(listados, 20);
    EXPECT_LT(listados, 200);
    const auto manda = palabraNavidad(pdf, lista, "Mándanos");
    ASSERT_TRUE(manda);
    EXPECT_GT(manda->yMin, fondo);
    // Even with a full list the WhatsApp block stays above the lowest 44 points of the page.
    EXPECT_LT(manda->yMax, kA4AltoExacto - 44);
    // The list ends where the next line would not fit above the WhatsApp block.
    const auto lineas = pdf.textoEnOrden(lista);
    EXPECT_TRUE(lineas.contains("Mándanos tu lista por WhatsApp"));

    // A row of cards taller than a page stands alone, cut at the margin; the build goes on.
    FilaProducto alto = regaloDePrueba("Guirnalda");
    for (int i = 0; i < 90; ++i) {
        alto.variantes.push_back(FilaVariante{.nombre = QString("Tono%1").arg(i)});
    }
    d->ajustes.conLista = false;
    d->secciones = {seccionDePrueba("Todo", {alto}),
                    seccionDePrueba("Luces", {regaloDePrueba("Foco")})};
    {
        const PdfEnDisco largo(pdfDeNavidad(*d));
        const int total = paginasDeNavidad(largo);
        EXPECT_TRUE(largo.textoEnOrden(total).contains("¡Felices fiestas!"));
        int pagina = 0;
        // Stops at the first inner page with the tall card's name and leaves 0 if there is none,
        // which the assertion below turns into a failure.
        for (int i = 2; i < total && !pagina; ++i) {
            pagina = palabraNavidad(largo, i, "Guirnalda") ? i : 0;
        }
        ASSERT_GT(pagina, 0);
        EXPECT_FALSE(palabraNavidad(largo, pagina, "Foco"));
        // Of the rows Tono0 to Tono89, one in the middle is printed and the last is cut off. It is
        // not carried over: the next page already holds the following section.
        EXPECT_TRUE(palabraNavidad(largo, pagina, "Tono40"));
        EXPECT_FALSE(palabraNavidad(largo, pagina, "Tono89"));
        EXPECT_TRUE(palabraNavidad(largo, pagina + 1, "Foco"));
    }

    // The link in d->whatsapp is still set, so it is the missing contact entry that stops the
    // build.
    d->tienda.contacto = Json::object();
    try {
        pdfDeNavidad(*d);
        // Reached only if the build returns. An exception of another type is not caught here and
        // fails the test through Google Test itself.
        FAIL() << "sin WhatsApp no hay catálogo";
    } catch (const ErrorDeCatalogo& e) {
        EXPECT_EQ(e.mensaje(), "Falta el número de WhatsApp de la tienda.");
    }
}

}  // namespace
