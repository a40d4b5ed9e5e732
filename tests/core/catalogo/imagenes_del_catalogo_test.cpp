/*
 * Checks how catalogue data becomes PNG images to share and a ZIP that holds them.
 * contenidoDeLasImagenes picks the rows and groups, imagenesPdf draws a page for each image, and
 * armarImagenes is tested from the data to the finished PNGs with a PdfRenderer passed in. The
 * builders make rows without photos, so the photo tiles show the plain secundario colour, and
 * tramosDe measures them by finding that exact colour in the pixels. Pages are 540 points wide and
 * images 1080 pixels, so one point is two pixels.
 */
#include "core/catalogo/armar_pdf.h"
#include "pdf_render/qt_pdf_renderer.h"

#include "entorno.h"
#include "herramientas_pdf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalogo;

namespace {

// Used both as the catalogue's colour and as the colour searched for in the images, so it must
// differ from the page's white and from the other colours in the data.
const QColor kSecundarioDeImagenes("#E8EEF5");

// Has no sections or combos; each test adds its own. The WhatsApp contact and the prices are plain
// texts, written as they should be printed.
DatosCatalogo datosDeImagenes() {
    DatosCatalogo d;
    d.ajustes.enlace = "luna";
    d.colores = {"#FFFFFF", "#1F3A5F", kSecundarioDeImagenes.name(),
                 "#D9465F", "#DDDDDD", "#16A34A"};
    d.fecha = QDateTime(QDate(2025, 12, 5), QTime(10, 0));
    d.titulo = "Diciembre";
    d.tienda.nombre = "Bisutería Luna";
    d.tienda.direccion = "https://luna.tienda.ec";
    d.tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d.enlaceBase = "https://luna.tienda.ec/";
    d.whatsapp = "https://wa.me/593991234567?text=Hola";
    return d;
}

// `seccion` is filled in because the square format prints it beside the shop's name. The offer's
// figures agree: from $12,00 to $9,00 is 25 % less.
FilaProducto filaDeImagen(const QString& seccion, int i, bool agotado = false) {
    FilaProducto f;
    f.id = seccion + QString::number(i);
    f.nombre = QStringLiteral("%1 %2").arg(seccion).arg(i);
    f.precio = PrecioEscrito{.precio = "$9,00", .antes = "$12,00", .rebaja = "−25 %"};
    f.agotado = agotado;
    f.enlace = "https://luna.tienda.ec/#p/" + f.id;
    f.seccion = seccion;
    return f;
}

Seccion seccionDeImagenes(const QString& titulo, int disponibles, int agotados = 0) {
    Seccion s{titulo, {}};
    // Available rows are numbered from 1 and sold-out ones from 100, so a failure message shows at
    // once which kind slipped through.
    for (int i = 0; i < disponibles; ++i) {
        s.filas.push_back(filaDeImagen(titulo, i + 1));
    }
    // The sold-out rows among the others, as a catalogue that marks them lists them.
    for (int k = 0; k < agotados; ++k) {
        // Puts the sold-out rows at indexes 1, 3 and so on: 9 available and 2 sold out give 1,
        // 100, 2, 101, 3 … 9. The minimum keeps the place inside the vector, so with no available
        // row the first goes to index 0. begin() is asked for again on each pass because insert
        // invalidates iterators.
        const auto donde = s.filas.begin() + std::min<qsizetype>(2 * k + 1, s.filas.size());
        s.filas.insert(donde, filaDeImagen(titulo, 100 + k, true));
    }
    return s;
}

FilaCombo comboDeImagen(int i) {
    return FilaCombo{.nombre = QStringLiteral("Combo %1").arg(i),
                     .contenido = "2 × Aretes + Collar",
                     .precio = PrecioEscrito{.precio = "$15,00", .antes = "$20,00"},
                     .ahorro = "Ahorras $5,00",
                     .enlace = "https://wa.me/593991234567?text=Combo"};
}

QStringList nombresDe(const std::vector<FilaProducto>& filas) {
    QStringList n;
    for (const FilaProducto& f : filas) {
        n << f.nombre;
    }
    return n;
}

// Naming the format makes the reader take PNG and nothing else; other bytes give a null image,
// whose size fails the checks. The data is set before opening, since QBuffer ignores setData once
// it is open.
QImage pngDe(const QByteArray& bytes) {
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    QImageReader lector(&b, "png");
    return lector.read();
}

// Runs of exactly that colour at least `minimo` pixels long, row by row: (x0, x1) per row.
std::vector<std::vector<std::pair<int, int>>> tramosDe(const QImage& imagen, const QColor& color,
                                                       int minimo) {
    // Holds one entry per pixel row, empty where no run was found, so the index is the y
    // coordinate.
    std::vector<std::vector<std::pair<int, int>>> filas(size_t(imagen.height()));
    const QRgb buscado = color.rgb();
    for (int y = 0; y < imagen.height(); ++y) {
        int desde = -1;
        // Goes one step past the last pixel so that a run touching the right edge is closed too.
        // In a row 5 wide with the colour at 3 and 4, x = 5 ends the run as (3, 5). The end is
        // exclusive, so the length is x1 - x0.
        for (int x = 0; x <= imagen.width(); ++x) {
            const bool igual =
                x < imagen.width() && (imagen.pixel(x, y) & 0xFFFFFF) == (buscado & 0xFFFFFF);
            if (igual && desde < 0) {
                desde = x;
            } else if (!igual && desde >= 0) {
                if (x - desde >= minimo) {
                    filas[size_t(y)].push_back({desde, x});
                }
                desde = -1;
            }
        }
    }
    return filas;
}

// The arguments come as combos, groups, products, but the pages come out as products, groups,
// combos; the page numbers in the tests below follow that second order.
QByteArray pdfDeImagenes(const DatosCatalogo& d, QSizeF formato,
                         const std::vector<FilaCombo>& combos,
                         const std::vector<GrupoDeImagen>& grupos,
                         const std::vector<FilaProducto>& productos) {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    return imagenesPdf(std::make_shared<const DatosCatalogo>(d), r, formato, combos, grupos,
                       productos);
}

// The real renderer, but one page gives no image.
class RasterizadorConUnaPaginaVacia final : public PdfRenderer {
public:
    // Opens the bytes with the real renderer and wraps the document just when that worked; a
    // failed result is handed on as it is.
    PdfOpenResult open(const QByteArray& bytes) const override {
        PdfOpenResult r = QtPdfRenderer().open(bytes);
        if (r.ok()) {
            r.document = std::make_unique<Paginas>(std::move(r.document));
        }
        return r;
    }

private:
    // Owns the real document and forwards the calls to it, so the page count and the other pages
    // stay real and the failure is limited to one page.
    struct Paginas final : PdfPages {
        explicit Paginas(std::unique_ptr<PdfPages> real) : real(std::move(real)) {}
        int pageCount() const override { return real->pageCount(); }
        QSizeF pageSize(int p) const override { return real->pageSize(p); }
        QImage render(int p, double s) const override { return real->render(p, s); }
        // Page 1 counted from 0 is the second image. The fault is placed here and not in render(),
        // so it reaches the code under test through the call that asks for a width.
        QImage renderToWidth(int p, int w) const override {
            return p == 1 ? QImage() : real->renderToWidth(p, w);
        }
        std::unique_ptr<PdfPages> real;
    };
};

}  // namespace

// Nine available rows split into 4 + 4 + 1 and get "n/m" after the title. Four rows fit in one
// group, whose title stays bare, and a section with nothing but sold-out rows gives no group.
TEST(ContenidoDeLasImagenes, DeACuatroPorSeccionYUnProductoSinAgotados) {
    DatosCatalogo d = datosDeImagenes();
    d.secciones = {seccionDeImagenes("Aretes", 9, 2), seccionDeImagenes("Collares", 4),
                   seccionDeImagenes("Anillos", 0, 1)};

    const ContenidoDeImagenes cuatro = contenidoDeLasImagenes(d, QueLleva::deACuatro);
    EXPECT_TRUE(cuatro.productos.empty());
    // Fatal, because the loop below reads four groups by index.
    ASSERT_EQ(cuatro.grupos.size(), 4u);
    const struct {
        const char* titulo;
        size_t filas;
    } esperados[] = {{"Aretes 1/3", 4}, {"Aretes 2/3", 4}, {"Aretes 3/3", 1}, {"Collares", 4}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cuatro.grupos[i].titulo, esperados[i].titulo);
        EXPECT_EQ(cuatro.grupos[i].productos.size(), esperados[i].filas) << i;
        for (const FilaProducto& f : cuatro.grupos[i].productos) {
            EXPECT_FALSE(f.agotado) << f.nombre.toStdString();
        }
    }

    const ContenidoDeImagenes uno = contenidoDeLasImagenes(d, QueLleva::unProducto);
    EXPECT_TRUE(uno.grupos.empty());
    QStringList esperadosUno;
    for (const FilaProducto& f : d.productos()) {
        if (!f.agotado) {
            esperadosUno << f.nombre;
        }
    }
    // Fixes the expected list at 9 + 4 rows, so the comparison that follows cannot pass with two
    // empty lists.
    EXPECT_EQ(esperadosUno.size(), 13);
    EXPECT_EQ(nombresDe(uno.productos), esperadosUno);
}

// Follows the data to the PNG bytes in both formats and checks the number, order, size and
// background of the images.
TEST(ArmarImagenes, UnProductoYCombosEnOrdenComoPngDeHistoriaYCuadradoSobreBlanco) {
    Entorno e;
    DatosCatalogo d = datosDeImagenes();
    d.secciones = {seccionDeImagenes("Aretes", 7, 1)};
    d.combos = {comboDeImagen(1), comboDeImagen(2)};
    const QtPdfRenderer rasterizador;

    // The calls here show what the two flags do: the first picks the tall format over the square
    // one, the second adds the combos. Seven available products and two combos give 9 images; the
    // sold-out row gives none.
    const auto altas =
        esperar(armarImagenes(e.api, rasterizador, d, true, true, QueLleva::unProducto));
    ASSERT_EQ(altas.size(), 9u);
    for (const QByteArray& png : altas) {
        // These eight bytes are the signature that opens a PNG file.
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage imagen = pngDe(png);
        EXPECT_EQ(imagen.size(), QSize(1080, 1920));
        EXPECT_EQ(imagen.pixelColor(4, 4), QColor(Qt::white));
    }
    const auto cuadradas =
        esperar(armarImagenes(e.api, rasterizador, d, false, false, QueLleva::deACuatro));
    // Seven rows in groups of four make 4 + 3, so two images. The combos are in the data but not
    // asked for.
    ASSERT_EQ(cuadradas.size(), 2u);
    EXPECT_EQ(pngDe(cuadradas[0]).size(), QSize(1080, 1080));
    EXPECT_EQ(pngDe(cuadradas[0]).pixelColor(4, 4), QColor(Qt::white));

    // The folder has to exist before the lambda below writes to it, because QFile does not create
    // folders.
    QDir().mkpath(QStringLiteral(MARVESSA_CAPTURAS "/catalogos"));
    const auto guardarCaptura = [](const QByteArray& png, const char* nombre) {
        QFile f(QStringLiteral(MARVESSA_CAPTURAS "/catalogos/") + nombre);
        // Inside a lambda the fatal assertion leaves just the lambda; the test goes on, marked as
        // failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    };
    guardarCaptura(altas[0], "imagen-historia-producto.png");
    // Products take indexes 0 to 6 and combos 7 and 8, so this is the second combo.
    guardarCaptura(altas[8], "imagen-historia-combo.png");
    guardarCaptura(cuadradas[0], "imagen-cuadrada-grupo.png");
    DatosCatalogo tres = datosDeImagenes();
    tres.secciones = {seccionDeImagenes("Aretes", 3)};
    const auto unoCuadradas =
        esperar(armarImagenes(e.api, rasterizador, tres, false, false, QueLleva::unProducto));
    ASSERT_EQ(unoCuadradas.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pngDe(unoCuadradas[size_t(i)]).size(), QSize(1080, 1080));
        // The temporary byte array behind constData() lives until the call ends, which is long
        // enough because the lambda does not keep the pointer.
        guardarCaptura(unoCuadradas[size_t(i)],
                       QStringLiteral("imagen-cuadrada-%1.png").arg(i + 1).toLatin1().constData());
    }

    // Nothing to show is no image and no error.
    DatosCatalogo vacio = datosDeImagenes();
    // The one row is sold out and the combos are switched off by the second flag, so neither
    // source gives an image.
    vacio.secciones = {seccionDeImagenes("Aretes", 0, 1)};
    vacio.combos = {comboDeImagen(1)};
    EXPECT_TRUE(esperar(armarImagenes(e.api, rasterizador, vacio, true, false, QueLleva::deACuatro))
                    .empty());
}

// Three products are drawn and the renderer returns no image for the second. The whole run must
// then fail; two images out of three would hide a lost product.
TEST(ArmarImagenes, UnaPaginaSinImagenTerminaConErrorEnVezDePerderUnProducto) {
    Entorno e;
    DatosCatalogo d = datosDeImagenes();
    d.secciones = {seccionDeImagenes("Aretes", 3)};
    const RasterizadorConUnaPaginaVacia rasterizador;
    try {
        esperar(armarImagenes(e.api, rasterizador, d, true, false, QueLleva::unProducto));
        FAIL() << "sin error";
    } catch (const ErrorDeCatalogo& error) {
        // The message counts images from 1, so page index 1 is "La imagen 2".
        EXPECT_EQ(error.mensaje(), "La imagen 2 no se pudo dibujar. Inténtalo de nuevo.");
    }
}

// Reads the text of the pages in both formats. The five rows give the groups "Aretes 1/2" and
// "Aretes 2/2", which the header checks rely on.
TEST(ImagenesPdf, CabecerasTitulosYPreciosOcultos) {
    DatosCatalogo d = datosDeImagenes();
    d.secciones = {seccionDeImagenes("Aretes", 5)};
    const ContenidoDeImagenes c = contenidoDeLasImagenes(d, QueLleva::deACuatro);
    FilaProducto conVariantes = filaDeImagen("Aretes", 9);
    // The row keeps its own $9,00 as well, so the later check for "desde $7,00" shows that the
    // lowest price is printed for a product with variants.
    conVariantes.desde = "$7,00";
    conVariantes.variantes = {FilaVariante{.nombre = "Dorado", .precio = PrecioEscrito{"$7,00"}},
                              FilaVariante{.nombre = "Plata", .agotado = true}};
    GrupoDeImagen conDesde{{conVariantes}, "Aretes"};

    {
        // One product, two groups and one combo give four pages: the product is page 1, the groups
        // are 2 and 3 and the combo is 4.
        const PdfEnDisco alta(pdfDeImagenes(d, kImagenAlta, {comboDeImagen(1)},
                                            {c.grupos[0], conDesde}, {d.secciones[0].filas[0]}));
        // QFile::copy does not overwrite, so without this a capture from an earlier run would stay
        // in place.
        QFile::remove(QStringLiteral(MARVESSA_CAPTURAS "/catalogos/imagenes-historia.pdf"));
        QFile::copy(alta.ruta(),
                    QStringLiteral(MARVESSA_CAPTURAS "/catalogos/imagenes-historia.pdf"));
        const QString info = correr("pdfinfo", {alta.ruta()}).salida;
        EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Velarix"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Diciembre")));
        EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+Bisutería Luna")));
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+4")));
        EXPECT_TRUE(info.contains("540 x 960 pts")) << info.toStdString();
        // Portrait: the header holds only the shop; the group's title goes under it.
        const QStringList uno = alta.texto(1).split('\n', Qt::SkipEmptyParts);
        // value() gives an empty string when the line is missing, so a blank page shows up as a
        // failed comparison and not as a crash.
        EXPECT_EQ(uno.value(0).trimmed(), "Bisutería Luna");
        const QStringList cuatro = alta.texto(2).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(cuatro.value(0).trimmed(), "Bisutería Luna");
        EXPECT_EQ(cuatro.value(1).trimmed(), "Aretes 1/2");
        EXPECT_TRUE(alta.texto(2).contains("$9,00"));
        EXPECT_TRUE(alta.texto(3).contains("desde $7,00"));
        EXPECT_TRUE(alta.texto(4).contains("Ahorras $5,00"));
    }
    {
        const PdfEnDisco cuadrada(pdfDeImagenes(d, kImagenCuadrada, {comboDeImagen(1)},
                                                {c.grupos[1]}, {d.secciones[0].filas[0]}));
        EXPECT_TRUE(correr("pdfinfo", {cuadrada.ruta()}).salida.contains("540 x 540 pts"));
        // Square: the section (or "Combo") at the right of the shop's name.
        EXPECT_TRUE(sinBlancos(cuadrada.texto(1)).startsWith("BisuteríaLunaAretes"))
            << cuadrada.texto(1).toStdString();
        // In the square format the group's title, with its "2/2", takes the place that the section
        // has on a product's page.
        EXPECT_TRUE(sinBlancos(cuadrada.texto(2)).startsWith("BisuteríaLunaAretes2/2"));
        EXPECT_TRUE(sinBlancos(cuadrada.texto(3)).startsWith("BisuteríaLunaCombo"));
    }
    {
        // With the prices hidden the content carries none, and no page invents one.
        DatosCatalogo sin = d;
        // The setting alone is not relied on: the rows go straight into imagenesPdf, so their
        // prices are emptied by hand below.
        sin.ajustes.mostrarPrecios = false;
        std::vector<FilaProducto> filas;
        for (FilaProducto f : sin.secciones[0].filas) {
            f.precio.reset();
            filas.push_back(f);
        }
        // A price can sit in three places of a product with variants: its own, its `desde` and
        // each variant's. All three must be empty for the page to hold no "$".
        FilaProducto v = conVariantes;
        v.precio.reset();
        v.desde.reset();
        for (FilaVariante& fv : v.variantes) {
            fv.precio.reset();
        }
        FilaCombo combo = comboDeImagen(1);
        combo.precio.reset();
        // The saving is a separate text with its own amount, so emptying the combo's price would
        // not remove it.
        combo.ahorro.reset();
        for (QSizeF formato : {kImagenAlta, kImagenCuadrada}) {
            const PdfEnDisco pdf(pdfDeImagenes(sin, formato, {combo},
                                               {GrupoDeImagen{{filas[0], filas[1], v}, "Aretes"}},
                                               {filas[0], v}));
            const QString texto = pdf.texto();
            EXPECT_FALSE(texto.contains("$")) << texto.toStdString();
            EXPECT_FALSE(texto.contains("desde"));
            EXPECT_FALSE(texto.contains("Ahorras"));
            EXPECT_FALSE(texto.contains("25 %"));
            // Makes sure the pages were really drawn; without it the checks above would pass on
            // empty text.
            EXPECT_TRUE(texto.contains("Aretes 1"));
        }
    }
}

// Measures the layout in pixels, since the extracted text says nothing about the photo tiles.
TEST(ImagenesPdf, LadoDeLaFotoPorVariantesYLugaresDeLasCeldas) {
    DatosCatalogo d = datosDeImagenes();
    const QtPdfRenderer rasterizador;
    // Makes a row with exactly n variants; two and three are the counts on either side of the
    // change in photo size.
    const auto conVariantes = [](int n) {
        FilaProducto f = filaDeImagen("Aretes", n);
        for (int i = 0; i < n; ++i) {
            f.variantes.push_back(FilaVariante{.nombre = QStringLiteral("Talla %1").arg(i),
                                               .precio = PrecioEscrito{"$9,00"}});
        }
        return f;
    };
    // The widest run of the tile colour is the side of the photo. Runs under 100 pixels are
    // ignored, which leaves out small marks of the same colour.
    const auto anchoMayor = [](const QImage& imagen) {
        int mayor = 0;
        for (const auto& fila : tramosDe(imagen, kSecundarioDeImagenes, 100)) {
            for (const auto& [x0, x1] : fila) {
                mayor = std::max(mayor, x1 - x0);
            }
        }
        return mayor;
    };
    const auto paginas = _pngDeLasPaginas(
        rasterizador, pdfDeImagenes(d, kImagenAlta, {}, {}, {conVariantes(2), conVariantes(3)}),
        1080);
    ASSERT_EQ(paginas.size(), 2u);
    // Two pixels a point: 420 and 300 points, less the antialiased edge.
    EXPECT_NEAR(anchoMayor(pngDe(paginas[0])), 840, 4);
    // A third variant shrinks the photo from 420 to 300 points to leave room for the list, so 840
    // pixels become 600.
    EXPECT_NEAR(anchoMayor(pngDe(paginas[1])), 600, 4);

    std::vector<FilaProducto> filas;
    for (int i = 1; i <= 3; ++i) {
        filas.push_back(filaDeImagen("Aretes", i));
    }
    const auto grupos = _pngDeLasPaginas(
        rasterizador,
        pdfDeImagenes(d, kImagenAlta, {}, {{{filas[0]}, "Aretes"}, {filas, "Aretes"}}, {}), 1080);
    ASSERT_EQ(grupos.size(), 2u);
    // The photo tiles of the cells, 200 points wide: (left edge, right edge) of each row of them.
    const auto filasDeCeldas = [](const QImage& imagen) {
        // Keeps a pixel row just when its number of tiles differs from the last one kept. A tile
        // hundreds of pixels high becomes one entry, and so would two lines with the same number
        // of tiles; two cells and then one are told apart.
        std::vector<std::vector<std::pair<int, int>>> distintas;
        for (const auto& fila : tramosDe(imagen, kSecundarioDeImagenes, 300)) {
            if (!fila.empty() && (distintas.empty() || distintas.back().size() != fila.size())) {
                distintas.push_back(fila);
            }
        }
        return distintas;
    };
    const auto sola = filasDeCeldas(pngDe(grupos[0]));
    ASSERT_EQ(sola.size(), 1u);
    ASSERT_EQ(sola[0].size(), 1u);
    // 540 is the middle of an image 1080 pixels wide, so a cell on its own is centred.
    EXPECT_NEAR((sola[0][0].first + sola[0][0].second) / 2.0, 540, 3);
    const auto tres = filasDeCeldas(pngDe(grupos[1]));
    ASSERT_EQ(tres.size(), 2u) << "two cells, then one";
    ASSERT_EQ(tres[0].size(), 2u);
    ASSERT_EQ(tres[1].size(), 1u);
    // The third cell stands under the first one, at the left, and is not centred as a lone cell
    // is.
    EXPECT_NEAR(tres[1][0].first, tres[0][0].first, 2);
    // The middle of the gap between the two cells is the middle of the page.
    EXPECT_NEAR((tres[0][0].second + tres[0][1].first) / 2.0, 540, 3);
}

// Packs ten small images and reads the archive back with zipinfo and unzip, and byte by byte for
// what is checked in its directory.
TEST(ZipDeImagenes, NombresDeDosCifrasModo0644DeflateYUtf8) {
    EXPECT_EQ(nombreEnElZip("luna-historia", 1), "luna-historia-01.png");
    // Two digits are a minimum, not a limit: 1 becomes 01, while 100 keeps its three digits.
    EXPECT_EQ(nombreEnElZip("luna-historia", 10), "luna-historia-10.png");
    EXPECT_EQ(nombreEnElZip("luna-historia", 100), "luna-historia-100.png");

    std::vector<QByteArray> imagenes;
    // Ten images are enough to reach a number with two digits of its own.
    for (int i = 0; i < 10; ++i) {
        QImage imagen(64, 64, QImage::Format_RGB32);
        imagen.fill(QColor::fromHsv(i * 30, 200, 200));
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        imagen.save(&b, "png");
        imagenes.push_back(png);
    }
    const QByteArray zip = zipDeImagenes("catalogo-luna-para-el-bot", imagenes);
    QTemporaryDir dir;
    const QString ruta = dir.filePath("imagenes.zip");
    {
        // The block closes the file, and so flushes it, before zipinfo opens it by name.
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zip);
    }
    const QString lista = correr("zipinfo", {ruta}).salida;
    // Keeps the entry lines and drops the heading and the totals, which do not contain ".png".
    const QStringList lineas = lista.split('\n', Qt::SkipEmptyParts).filter(".png");
    ASSERT_EQ(lineas.size(), 10) << lista.toStdString();
    for (int i = 0; i < 10; ++i) {
        // This is how zipinfo shows mode 0644: the owner may write, the others just read.
        EXPECT_TRUE(lineas[i].startsWith("-rw-r--r--")) << lineas[i].toStdString();
        // "def" means deflate and the letter after it the compression level, so an entry stored
        // without compression would fail.
        EXPECT_TRUE(lineas[i].contains(QRegularExpression(" def[NXFS] ")))
            << lineas[i].toStdString();
        EXPECT_TRUE(lineas[i].endsWith(nombreEnElZip("catalogo-luna-para-el-bot", i + 1)));
    }
    // Every central-directory entry flags its name as UTF-8 (general purpose bit 11).
    int entradas = 0;
    // These four bytes start a central-directory entry, and the search goes on after them until
    // none is left.
    for (qsizetype i = zip.indexOf("PK\x01\x02"); i >= 0; i = zip.indexOf("PK\x01\x02", i + 4)) {
        // The flags are two bytes at offset 8, low byte first: 00 08 gives 0x0800. The cast to
        // uchar stops a byte above 127 from turning negative.
        const int banderas = uchar(zip[i + 8]) | (uchar(zip[i + 9]) << 8);
        EXPECT_TRUE(banderas & 0x800) << entradas;
        ++entradas;
    }
    EXPECT_EQ(entradas, 10);
    // Tests the archive by unpacking each entry in memory and comparing its checksum, without
    // writing files.
    EXPECT_EQ(correr("unzip", {"-tq", ruta}).codigo, 0);
    // With no images the archive starts directly with the end-of-directory record, which is how a
    // valid empty ZIP looks.
    EXPECT_TRUE(zipDeImagenes("x", {}).startsWith("PK\x05\x06"));
}
