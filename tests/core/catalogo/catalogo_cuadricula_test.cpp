/*
 * Builds small shop catalogues by hand, renders them with catalogoPdf and reads the finished PDFs
 * back to check four page models: grid, list, featured and minimal. A test starts from
 * cuadriculaDeSol, or from minimoDeSol built on it, changes the data, and passes it to pdfDeSol,
 * which adds fonts and generated photos. PdfEnDisco then gives the bytes a path, so that pdfinfo,
 * qpdf, pdftoppm and pdftotext can work on them. Checks cover page counts, text order, word
 * positions and link targets. Several tests change the same data after a render and render again,
 * so an earlier PDF shows only what was set before it was built.
 */
#include "core/catalogo/armar_pdf.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include "herramientas_pdf.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalogo;

namespace {

// Returns a new object on each call, so a test can change it freely without touching another. It
// has no sections or combos, and WhatsApp is its only contact; tests that need more add it before
// rendering.
std::shared_ptr<DatosCatalogo> cuadriculaDeSol() {
    auto d = std::make_shared<DatosCatalogo>();
    d->ajustes.modelo = Modelo::cuadricula;
    d->colores = {"#FFFFFF", "#1F3A5F", "#E8EEF5", "#D9465F", "#DDDDDD", "#16A34A"};
    // A fixed date keeps the printed text stable: the tests expect it as "1-ene-2025".
    d->fecha = QDateTime(QDate(2025, 1, 1), QTime(10, 0));
    d->titulo = "Verano";
    d->tienda.nombre = "Tienda Sol";
    d->tienda.direccion = "https://sol.tienda.ec";
    // The readable number and the chat link below are separate values: the tests look for this one
    // in the page text and for the link in the QR code of the back page.
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 765 4321"}})");
    d->enlaceBase = "https://sol.tienda.ec/";
    d->whatsapp = "https://wa.me/593997654321?text=Hola";
    return d;
}

// The number i goes into the id, the name and the link, so 2 gives "Gorra2" and a link ending in
// "#p/2". The name has no space, so the position checks can look it up as a single word.
FilaProducto filaDeSol(int i) {
    FilaProducto f;
    f.id = QString::number(i);
    f.nombre = QStringLiteral("Gorra%1").arg(i);
    f.precio = PrecioEscrito{.precio = "$9,00"};
    f.enlace = "https://sol.tienda.ec/#p/" + f.id;
    f.seccion = "Gorras";
    return f;
}

// A plain photo of its own colour for every address the catalogue names, made here.
std::shared_ptr<const ImagenPdf> fotoDeSol(const QString& direccion) {
    QImage imagen(240, 240, QImage::Format_RGB32);
    // The hash is unsigned, so the remainder falls in 0 to 359, the range fromHsv takes as a hue.
    // The same address gives the same colour within a run, though two addresses may share one.
    imagen.fill(QColor::fromHsv(int(qHash(direccion) % 360), 120, 220));
    QByteArray jpeg;
    // The buffer writes straight into the byte array, so the bytes can be read below while it is
    // still open; the array is declared first and so outlives it.
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    imagen.save(&b, "JPG", 85);
    return ImagenPdf::desdeBytes(jpeg);
}

// Gathers the addresses from combos, products and variants before rendering, so that each has an
// entry in the photo map. A new place for photos in the data has to be added here as well.
QByteArray pdfDeSol(const std::shared_ptr<DatosCatalogo>& d) {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    QStringList direcciones;
    for (const FilaCombo& c : d->combos) {
        direcciones << c.fotos;
    }
    for (const FilaProducto& p : d->productos()) {
        direcciones << p.fotos;
        for (const FilaVariante& v : p.variantes) {
            // The photo of a variant is optional; one without it adds no address.
            if (v.foto) {
                direcciones << *v.foto;
            }
        }
    }
    // An address named twice, as when a combo shows a product's photo, is made again and stored
    // under the same key, so the map keeps one entry for it.
    for (const QString& direccion : direcciones) {
        r->fotos[direccion] = fotoDeSol(direccion);
    }
    return catalogoPdf(d, r);
}

// Lets a test find a heading such as "CATÁLOGO" even when its letters are read back with spaces
// between them. The text is taken by value because remove edits it in place. Only plain spaces go;
// line breaks stay.
QString sinEspacios(QString texto) {
    return texto.remove(QLatin1Char(' '));
}

int paginasDe(const PdfEnDisco& pdf) {
    const QString info = correr("pdfinfo", {pdf.ruta()}).salida;
    // Without a match the captured text is empty and toInt gives 0, so a failed pdfinfo shows up
    // as a wrong page count in the caller.
    return QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
}

// Leaves the PDF and pictures of its first two pages in the captures folder. The model name is
// part of the file names, so each caller needs its own or it replaces the captures of another
// test.
void capturasDeSol(const PdfEnDisco& pdf, const QString& modelo = "cuadricula") {
    const QString carpeta = QStringLiteral(MARVESSA_CAPTURAS);
    // mkpath creates the missing parents too, so the folder that receives the PNG files exists
    // after this call.
    QDir().mkpath(carpeta + "/catalogos");
    // QFile::copy does not overwrite an existing file, so the PDF of an earlier run has to go
    // first.
    QFile::remove(carpeta + "/catalogos/" + modelo + ".pdf");
    QFile::copy(pdf.ruta(), carpeta + "/catalogos/" + modelo + ".pdf");
    for (int n : {1, 2}) {
        // Equal first and last pages pick one page, and -singlefile keeps pdftoppm from adding its
        // own page number: page 1 of the grid becomes catalogo-cuadricula-1.png.
        correr("pdftoppm", {"-r", "60", "-png", "-singlefile", "-f", QString::number(n), "-l",
                            QString::number(n), pdf.ruta(),
                            carpeta + "/catalogo-" + modelo + "-" + QString::number(n)});
    }
}

TEST(ModeloCuadricula, TapasCabeceraYPie) {
    auto d = cuadriculaDeSol();
    Seccion s;
    s.titulo = "Gorras";
    // Four products at three to a row leave one alone on a second row, which the position checks
    // below depend on.
    for (int i = 1; i <= 4; ++i) {
        s.filas.push_back(filaDeSol(i));
    }
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    capturasDeSol(pdf);
    // qpdf exits with 0 only when it finds neither errors nor warnings, so a warning fails the
    // test too.
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const QString info = correr("pdfinfo", {"-f", "1", "-l", "3", pdf.ruta()}).salida;
    // Given a page range, pdfinfo prints a size line for each page, so three matches mean that
    // cover, grid page and back page are all A4.
    EXPECT_EQ(info.count("595.276 x 841.89 pts"), 3) << info.toStdString();
    ASSERT_EQ(paginasDe(pdf), 3);

    // Cover without text and not wholesale: the band holds only its fixed lines.
    const QString tapa = pdf.textoEnOrden(1);
    EXPECT_TRUE(sinEspacios(tapa).contains("CATÁLOGO"));
    EXPECT_TRUE(tapa.contains("Verano"));
    EXPECT_TRUE(tapa.contains("Míralo al día en"));
    EXPECT_TRUE(tapa.contains("Precios al 1-ene-2025"));
    EXPECT_FALSE(tapa.contains("Precios por mayor"));

    // Grid page: the section right under the header, four cards, the footer with the count.
    const QString adentro = pdf.textoEnOrden(2);
    EXPECT_TRUE(adentro.contains("Tienda Sol"));
    EXPECT_LT(adentro.indexOf("Verano"), adentro.indexOf("Gorras"));
    EXPECT_FALSE(adentro.contains("Combos"));
    // "Pedir" stands once on each card; the "Pídelo" of the footer does not match it and leaves
    // the count alone.
    EXPECT_EQ(adentro.count("Pedir"), 4);
    EXPECT_TRUE(adentro.trimmed().endsWith("2 / 3")) << adentro.toStdString();
    EXPECT_TRUE(adentro.contains("Pídelo por WhatsApp: 099 765 4321"));

    // The fourth card, alone on its row, as wide as the first.
    std::map<QString, PdfEnDisco::Palabra> palabras;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        // emplace keeps the first appearance of a word and ignores later ones, which is enough
        // because each product name is unique.
        palabras.emplace(p.texto, p);
    }
    // Stops the test here if a name is missing, since at() would throw below.
    ASSERT_TRUE(palabras.count("Gorra1") && palabras.count("Gorra4") && palabras.count("Gorra2"));
    EXPECT_NEAR(palabras.at("Gorra1").xMin, palabras.at("Gorra4").xMin, 0.5);
    // y grows downwards, so the fourth card has to start over 100 pt below the first, on the next
    // row.
    EXPECT_GT(palabras.at("Gorra4").yMin, palabras.at("Gorra1").yMin + 100);
    const double paso = palabras.at("Gorra2").xMin - palabras.at("Gorra1").xMin;
    // The step from one card to the next: the page width less two margins of 34 and two gaps of 10
    // leaves 507.28 pt, a third of it is 169.09, and one gap more makes 179.09.
    EXPECT_NEAR(paso, (595.28 - 68 - 20) / 3 + 10, 1);

    // Back page with only WhatsApp: no contact rows, the bottom lines.
    const QString atras = pdf.textoEnOrden(3);
    EXPECT_TRUE(atras.contains("¿Te gustó algo?"));
    EXPECT_TRUE(atras.contains("099 765 4321"));
    EXPECT_FALSE(atras.contains("Llámanos"));
    EXPECT_TRUE(atras.contains("Todo el catálogo, al día: sol.tienda.ec"));

    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        // The skip returns from the test at this point; the checks above have already run, and
        // only the reading of the QR codes is left out.
        GTEST_SKIP() << "zbarimg (zbar-tools) no está instalado";
    }
    QTemporaryDir dir;
    // The cover code has to hold the base link of the catalogue and the back page code the
    // WhatsApp link, character for character.
    for (const auto& [pagina, esperado] :
         {std::pair{1, QString("https://sol.tienda.ec/")},
          std::pair{3, QString("https://wa.me/593997654321?text=Hola")}}) {
        // The base has no extension because pdftoppm adds ".png" itself.
        const QString base = dir.filePath("p" + QString::number(pagina));
        correr("pdftoppm", {"-r", "200", "-png", "-singlefile", "-f", QString::number(pagina), "-l",
                            QString::number(pagina), pdf.ruta(), base});
        // With --raw zbarimg prints the content without the name of the code type, so after
        // trimming the line end it can be compared directly.
        EXPECT_EQ(correr("zbarimg", {"-q", "--raw", base + ".png"}).salida.trimmed(), esperado);
    }
}

// Contact values with extra characters must come out as plain links: the telephone is reduced to
// its digits, the other values are percent-encoded, and a location with a script address yields no
// such link.
TEST(ModeloCuadricula, ContactoCompletoConEnlacesSeguros) {
    auto d = cuadriculaDeSol();
    // The literal needs its own delimiter j, because the text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    d->tienda.contacto = Json::parse(R"j({
        "whatsapp":{"bonito":"099 765 4321"},
        "telefono":{"bonito":"(02) 123 4567","numero":"59321234567&x=1"},
        "instagram":"@sol.ec","tiktok":"sol ec","facebook":"TiendaSol",
        "correo":"ventas@sol.ec?bcc=otro@x.ec",
        "ubicacion":{"enlace":"javascript:alert(1)","texto":"Quito norte"
}
})j");
    // Empty objects are enough to switch both delivery rows on, with their default texts.
    d->tienda.entrega = Json::parse(R"({"retiro":{},"envio":{}})");
    // Hidden prices win over the wholesale setting below: the wholesale line disappears and the
    // date reads "Catálogo al" in place of "Precios al".
    d->ajustes.mostrarPrecios = false;
    d->ajustes.mayorista = true;
    d->ajustes.condicionMayorista = "desde 6 piezas";
    Seccion s;
    s.titulo = "Gorras";
    s.filas.push_back(filaDeSol(1));
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    const QString atras = pdf.textoEnOrden(3);
    const QStringList orden{"Llámanos", "Instagram",  "TikTok", "Facebook",
                            "Correo",   "Estamos en", "Retiro", "Envío"};
    // Starting at -1 lets one comparison check both presence and order: a label that is not found
    // gives -1, which is never greater than the position before it.
    qsizetype antes = -1;
    for (const QString& etiqueta : orden) {
        const qsizetype aqui = atras.indexOf(etiqueta);
        EXPECT_GT(aqui, antes) << etiqueta.toStdString();
        antes = aqui;
    }
    EXPECT_TRUE(atras.contains("En el local"));
    EXPECT_TRUE(atras.contains("A todo el país"));
    EXPECT_TRUE(atras.contains("Catálogo al 1-ene-2025"));
    // Prices hidden: no wholesale pill on the cover.
    EXPECT_FALSE(pdf.textoEnOrden(1).contains("Precios por mayor"));
    EXPECT_TRUE(pdf.textoEnOrden(1).contains("Catálogo al 1-ene-2025"));

    QStringList enlaces;
    // Links are asked for by an index from 0, text by a page number from 1, so index 2 is the back
    // page read above as page 3.
    for (const auto& a : pdf.enlaces(2)) {
        enlaces << a.uri;
    }
    // Only the digits of "59321234567&x=1" are kept, so the final 1 joins the number and gives
    // 593212345671.
    EXPECT_TRUE(enlaces.contains("tel:+593212345671")) << enlaces.join(" ").toStdString();
    EXPECT_TRUE(enlaces.contains("https://www.instagram.com/sol.ec/"));
    EXPECT_TRUE(enlaces.contains("https://www.tiktok.com/@sol%20ec"));
    EXPECT_TRUE(enlaces.contains("https://www.facebook.com/TiendaSol"));
    // The @, ? and = are encoded, so "?bcc=" remains part of the address and does not become a
    // mail header.
    EXPECT_TRUE(enlaces.contains("mailto:ventas%40sol.ec%3Fbcc%3Dotro%40x.ec"))
        << enlaces.join(" ").toStdString();
    for (const QString& e : enlaces) {
        EXPECT_FALSE(e.startsWith("javascript")) << e.toStdString();
    }
}

TEST(ModeloCuadricula, MayoristaVariantesAgotadoYFilasLargas) {
    auto d = cuadriculaDeSol();
    d->ajustes.mayorista = true;
    d->ajustes.condicionMayorista = "desde 6 piezas";
    Seccion s;
    s.titulo = "Gorras";
    FilaProducto conVariantes = filaDeSol(1);
    conVariantes.eje = "Talla";
    conVariantes.descripcion = "Tela fresca";
    for (int i = 0; i < 80; ++i) {
        conVariantes.variantes.push_back(FilaVariante{.nombre = QStringLiteral("T%1").arg(i),
                                                      .precio = PrecioEscrito{.precio = "$8,00"}});
    }
    FilaProducto oferta = filaDeSol(2);
    oferta.agotado = true;
    oferta.precio = PrecioEscrito{.precio = "$9,00", .antes = "$12,00", .rebaja = "−25 %"};
    // Three products fill exactly one row of the grid, so the sold-out offer is read on the same
    // page as the 80 variants, page 3.
    s.filas = {oferta, conVariantes, filaDeSol(3)};
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    capturasDeSol(pdf, "cuadricula-variantes");
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    EXPECT_TRUE(pdf.textoEnOrden(1).contains("Precios por mayor · desde 6 piezas"));
    // The row with 80 variants stands alone on its page, the back page still follows.
    const int paginas = paginasDe(pdf);
    ASSERT_EQ(paginas, 4);
    const QString adentro = pdf.textoEnOrden(3);
    EXPECT_TRUE(adentro.contains("Agotado"));
    // On a grid card that is sold out the "Agotado" mark appears and the discount does not, while
    // the price stays. The list model below shows both.
    EXPECT_FALSE(adentro.contains("−25 %"));
    EXPECT_TRUE(adentro.contains("$9,00"));
    EXPECT_TRUE(adentro.contains("TALLA"));
    EXPECT_TRUE(adentro.contains("T0"));
    EXPECT_FALSE(adentro.contains("Tela fresca"));
    EXPECT_TRUE(pdf.textoEnOrden(paginas).contains("¿Te gustó algo?"));

    auto sinWhatsapp = cuadriculaDeSol();
    sinWhatsapp->secciones.push_back(s);
    sinWhatsapp->tienda.contacto = Json::parse(R"({"ubicacion":{"texto":"Quito"}})");
    EXPECT_THROW(pdfDeSol(sinWhatsapp), ErrorDeCatalogo);
    // The number is now there, so the error that remains is about the location, which has a text
    // but no link.
    sinWhatsapp->tienda.contacto =
        Json::parse(R"({"whatsapp":{"bonito":"099"},"ubicacion":{"texto":"Quito"}})");
    // Caught by hand because the message matters as well: it has to name the field the shop must
    // complete.
    try {
        pdfDeSol(sinWhatsapp);
        FAIL();
    } catch (const ErrorDeCatalogo& e) {
        EXPECT_TRUE(e.mensaje().contains("ubicación")) << e.mensaje().toStdString();
    }
}

}  // namespace

namespace {

TEST(ModeloLista, FilasConFotoVaciaVariantesYAgotadoEnOferta) {
    auto d = cuadriculaDeSol();
    d->ajustes.modelo = Modelo::lista;
    Seccion s;
    s.titulo = "Gorras";
    FilaProducto conVariantes = filaDeSol(1);
    conVariantes.descripcion =
        "Tela fresca de algodón peinado con visera curva, cierre ajustable y forro "
        "interior que absorbe el sudor en los días de más calor del verano costeño";
    // The second variant has no price and is sold out, which covers the row that prints "agotado"
    // where a price would go.
    conVariantes.variantes = {FilaVariante{.nombre = "Roja", .precio = PrecioEscrito{"$8,00"}},
                              FilaVariante{.nombre = "Azul", .agotado = true}};
    FilaProducto oferta = filaDeSol(2);
    oferta.agotado = true;
    oferta.precio = PrecioEscrito{.precio = "$9,00", .antes = "$12,00", .rebaja = "−25%"};
    s.filas = {conVariantes, oferta};
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    capturasDeSol(pdf, "lista");
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const QString adentro = pdf.textoEnOrden(2);
    // The last word of the long description; finding it shows that the list prints the text to its
    // end.
    EXPECT_TRUE(adentro.contains("costeño"));
    EXPECT_TRUE(adentro.contains("Roja"));
    // The comparison is case-sensitive: the small letters belong to the variant, the capital to
    // the product.
    EXPECT_TRUE(adentro.contains("agotado"));
    EXPECT_TRUE(adentro.contains("Agotado"));
    EXPECT_TRUE(adentro.contains("−25%"));
    EXPECT_TRUE(adentro.contains("$12,00"));

    std::map<QString, PdfEnDisco::Palabra> palabras;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        // Keeps only the words of the list page, so that a word on the cover or the back page
        // cannot supply the position.
        if (p.pagina == 2) {
            palabras.emplace(p.texto, p);
        }
    }
    // Without photos the names start past the 70 pt placeholder and its gap; the price sits
    // in the right-hand column.
    ASSERT_TRUE(palabras.count("Gorra1") && palabras.count("Gorra2") && palabras.count("$9,00"));
    // Page margin 34, placeholder 70 and gap 12 put the name at 116 pt.
    EXPECT_NEAR(palabras.at("Gorra1").xMin, 34 + 70 + 12, 1);
    EXPECT_NEAR(palabras.at("Gorra2").xMin, 34 + 70 + 12, 1);
    // The limit is 471.28 pt: the price has to start to the right of it, and the sold-out mark to
    // the left.
    EXPECT_GT(palabras.at("$9,00").xMin, 595.28 - 34 - 90);
    EXPECT_LT(palabras.at("Agotado").xMin, 595.28 - 34 - 90);

    // 80 variant rows: the row stands alone, cut at the bottom, and the build goes on.
    for (int i = 0; i < 80; ++i) {
        // These join the two variants already there, so the first product now has 82.
        d->secciones[0].filas[0].variantes.push_back(FilaVariante{.nombre = QString("T%1").arg(i)});
    }
    const PdfEnDisco largo(pdfDeSol(d));
    EXPECT_TRUE(largo.textoEnOrden(paginasDe(largo)).contains("¿Te gustó algo?"));
    EXPECT_TRUE(largo.texto().contains("Gorra2"));
}

}  // namespace

namespace {

// Products of one section that fill ten grid pages.
constexpr int kCuadriculaDeDoce = 57;

TEST(ModeloCuadricula, DocePaginasYNombreDeTresLineas) {
    auto d = cuadriculaDeSol();
    Seccion s;
    s.titulo = "Gorras";
    for (int i = 1; i <= kCuadriculaDeDoce; ++i) {
        s.filas.push_back(filaDeSol(i));
    }
    s.filas[0].nombre =
        "Gorra de algodón peinado con visera curva, cierre de metal y forro que absorbe Fin";
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    // 57 products at three to a row make 19 rows; they take ten pages, and the cover and back page
    // bring the total to 12. A change in card height can alter this count.
    ASSERT_EQ(paginasDe(pdf), 12);
    const QString segunda = pdf.textoEnOrden(2);
    EXPECT_TRUE(segunda.trimmed().endsWith("2 / 12")) << segunda.toStdString();
    EXPECT_TRUE(pdf.textoEnOrden(12).contains("¿Te gustó algo?"));
    // The name keeps two lines, the second ending in an ellipsis.
    EXPECT_TRUE(segunda.contains("Gorra de algodón"));
    EXPECT_TRUE(segunda.contains("…"));
    // "Fin" is the last word of the long name and occurs in no other name, so its absence shows
    // that the text was cut.
    EXPECT_FALSE(segunda.contains("Fin"));
}

// Gives the product one photo and each variant its own photo and link: product 1 with 2 variants
// uses 1.jpg, 1-1.jpg and 1-2.jpg. The second variant is always sold out; with 0 variants there is
// none.
FilaProducto productoDestacado(int i, int variantes) {
    FilaProducto f = filaDeSol(i);
    f.fotos = {QStringLiteral("https://sol.tienda.ec/f/%1.jpg").arg(i)};
    f.eje = "Color";
    for (int v = 1; v <= variantes; ++v) {
        f.variantes.push_back(
            FilaVariante{.nombre = QStringLiteral("Tono%1").arg(v),
                         .precio = PrecioEscrito{.precio = "$8,00"},
                         .agotado = v == 2,
                         .foto = QStringLiteral("https://sol.tienda.ec/f/%1-%2.jpg").arg(i).arg(v),
                         .enlace = f.enlace + QStringLiteral("-%1").arg(v)});
    }
    return f;
}

// The height of the tallest link on a page: the product's photo on a featured page.
double fotoEnlazada(const PdfEnDisco& pdf, int indice) {
    double mayor = 0;
    // The index counts from 0, so 3 means page 4. A page without links gives 0, which fails the
    // comparison with the expected height.
    for (const auto& a : pdf.enlaces(indice)) {
        mayor = std::max(mayor, a.caja.height());
    }
    return mayor;
}

TEST(ModeloDestacado, UnaPaginaPorComboYPorProducto) {
    auto d = cuadriculaDeSol();
    d->ajustes.modelo = Modelo::destacado;
    for (int i = 1; i <= 2; ++i) {
        d->combos.push_back(
            FilaCombo{.nombre = QStringLiteral("Dúo%1").arg(i),
                      .contenido = "Gorra1 + Gorra2",
                      .fotos = {"https://sol.tienda.ec/f/1.jpg", "https://sol.tienda.ec/f/2.jpg"},
                      .precio = PrecioEscrito{.precio = "$15,00", .antes = "$18,00"},
                      .ahorro = "Ahorras $3,00",
                      .enlace = QStringLiteral("https://wa.me/593997654321?text=Combo%1").arg(i)});
    }
    Seccion gorras{.titulo = "Gorras"};
    gorras.filas = {productoDestacado(1, 2), productoDestacado(2, 3), productoDestacado(3, 9)};
    FilaProducto larga = productoDestacado(4, 0);
    // 400 copies of a 32-character sentence make 12800 characters, far more than a page holds, and
    // "Final" marks the end that must not be printed.
    larga.descripcion = QString("Tela fresca de algodón peinado. ").repeated(400) + "Final";
    gorras.filas.push_back(larga);
    Seccion lentes{.titulo = "Lentes"};
    for (int i = 5; i <= 10; ++i) {
        lentes.filas.push_back(productoDestacado(i, 0));
        // filaDeSol sets the section to "Gorras", so products placed under the second title need
        // theirs replaced.
        lentes.filas.back().seccion = "Lentes";
    }
    lentes.filas[0].agotado = true;
    lentes.filas[1].precio = PrecioEscrito{.precio = "$9,00", .antes = "$12,00", .rebaja = "−25 %"};
    d->secciones = {gorras, lentes};
    const PdfEnDisco pdf(pdfDeSol(d));
    capturasDeSol(pdf, "destacado");
    // Page 4 is the first product page, which the helper does not capture. This relies on the
    // folder created by the helper and so comes after it.
    correr("pdftoppm", {"-r", "60", "-png", "-singlefile", "-f", "4", "-l", "4", pdf.ruta(),
                        QStringLiteral(MARVESSA_CAPTURAS) + "/catalogo-destacado-4"});
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    // Cover, 2 combos, 10 products and back page make 14. Product i therefore stands on page i +
    // 3, which gives the page numbers used below.
    ASSERT_EQ(paginasDe(pdf), 14);
    for (const QSizeF& t : pdf.tamanos()) {
        EXPECT_NEAR(t.width(), 595.28, 0.01);
        EXPECT_NEAR(t.height(), 841.89, 0.01);
    }

    // Cover, the two combos, then one product a page under the header, the footer counting.
    const QString combo = pdf.textoEnOrden(2);
    EXPECT_TRUE(combo.contains("Dúo1"));
    EXPECT_TRUE(combo.contains("Ahorras $3,00"));
    EXPECT_TRUE(combo.contains("Pide el combo por WhatsApp"));
    EXPECT_TRUE(combo.trimmed().endsWith("2 / 14")) << combo.toStdString();
    EXPECT_TRUE(pdf.textoEnOrden(3).contains("Dúo2"));
    const QString dosTonos = pdf.textoEnOrden(4);
    // Removing spaces can only lower a position, so if the section is still after the shop name
    // here, it is also after it in the full text.
    EXPECT_LT(dosTonos.indexOf("Tienda Sol"), sinEspacios(dosTonos).indexOf("GORRAS"));
    EXPECT_TRUE(dosTonos.contains("Gorra1"));
    EXPECT_TRUE(dosTonos.contains("Elige color"));
    EXPECT_FALSE(dosTonos.contains("$9,00"));  // a product with variants: their prices only
    EXPECT_TRUE(dosTonos.contains("Pídelo por WhatsApp"));
    // With two variants the photo is 440 pt high; the next page, with three, gives the list more
    // room and the photo drops to 360.
    EXPECT_NEAR(fotoEnlazada(pdf, 3), 440, 0.5);
    EXPECT_NEAR(fotoEnlazada(pdf, 4), 360, 0.5);

    // Nine variants: six listed and the line for the rest.
    const QString nueve = pdf.textoEnOrden(6);
    EXPECT_TRUE(nueve.contains("Tono6"));
    EXPECT_FALSE(nueve.contains("Tono7"));
    // Nine variants less the six listed leave the 3 named in this line.
    EXPECT_TRUE(nueve.contains("y 3 opciones más en la página"));

    // A description too long for its page is cut at the footer: still one page, the footer kept.
    const QString cortada = pdf.textoEnOrden(7);
    EXPECT_TRUE(cortada.contains("Gorra4"));
    EXPECT_FALSE(cortada.contains("Final"));
    EXPECT_TRUE(cortada.trimmed().endsWith("7 / 14")) << cortada.right(200).toStdString();

    EXPECT_TRUE(pdf.textoEnOrden(8).contains("Agotado"));
    EXPECT_TRUE(pdf.textoEnOrden(9).contains("−25 %"));
    const QString ultimo = pdf.textoEnOrden(13);
    EXPECT_TRUE(sinEspacios(ultimo).contains("LENTES"));
    EXPECT_TRUE(ultimo.trimmed().endsWith("13 / 14")) << ultimo.toStdString();
    EXPECT_TRUE(pdf.textoEnOrden(14).contains("¿Te gustó algo?"));

    // Without combos the first product follows the cover.
    d->combos.clear();
    const PdfEnDisco sinCombos(pdfDeSol(d));
    EXPECT_EQ(paginasDe(sinCombos), 12);
    EXPECT_TRUE(sinCombos.textoEnOrden(2).contains("Gorra1"));

    d->tienda.contacto = Json::object();
    try {
        pdfDeSol(d);
        FAIL();
    } catch (const ErrorDeCatalogo& e) {
        EXPECT_EQ(e.mensaje(), "Falta el número de WhatsApp de la tienda.");
    }
}

// Data for the price list: a combo without photos, a product with variants, an offer and a
// sold-out product, so each kind of line appears once on a single page.
std::shared_ptr<DatosCatalogo> minimoDeSol() {
    auto d = cuadriculaDeSol();
    d->ajustes.modelo = Modelo::minimalista;
    d->combos.push_back(FilaCombo{.nombre = "Dúo de verano",
                                  .contenido = "Gorra1 + Lentes",
                                  .precio = PrecioEscrito{.precio = "$15,00"},
                                  .ahorro = "Ahorras $3,00",
                                  .enlace = "https://wa.me/593997654321?text=Combo"});
    Seccion s{.titulo = "Gorras"};
    FilaProducto conVariantes = filaDeSol(1);
    // Product and second variant are both sold out, but the list is expected to show "Gorra1"
    // alone on its line: with variants, only they carry the mark.
    conVariantes.agotado = true;
    conVariantes.variantes = {
        FilaVariante{.nombre = "Roja", .precio = PrecioEscrito{"$8,00"}, .enlace = "https://r"},
        FilaVariante{.nombre = "Azul", .agotado = true, .enlace = "https://a"}};
    FilaProducto oferta = filaDeSol(2);
    // The discount and the end date are filled in so that the test can show that this model leaves
    // them out.
    oferta.precio = PrecioEscrito{
        .precio = "$9,00", .antes = "$12,00", .rebaja = "−25 %", .hasta = "hasta el 5-ene"};
    FilaProducto agotada = filaDeSol(3);
    agotada.agotado = true;
    s.filas = {conVariantes, oferta, agotada};
    d->secciones.push_back(s);
    return d;
}

TEST(ModeloMinimalista, ListaDePreciosEnUnaPagina) {
    auto d = minimoDeSol();
    const PdfEnDisco pdf(pdfDeSol(d));
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    ASSERT_EQ(paginasDe(pdf), 1);
    // Each line of the list as pdftotext -layout reads it, its blanks squeezed.
    QStringList lineas;
    for (const QString& l :
         correr("pdftotext", {"-enc", "UTF-8", "-layout", pdf.ruta(), "-"}).salida.split('\n')) {
        // -layout puts a name and the price at the far side on one line with many blanks between;
        // simplified leaves one, so the line can be compared as "Gorra3 agotado".
        lineas << l.simplified();
    }
    const QString todo = pdf.texto(1);
    EXPECT_TRUE(todo.contains("Verano"));
    EXPECT_TRUE(todo.contains("Precios al 1-ene-2025"));
    EXPECT_FALSE(todo.contains("Precios por mayor"));
    EXPECT_FALSE(todo.contains("¿Te gustó algo?"));  // no cover, no back page
    // A product with variants: the bold name alone, then its variants with theirs; an offer:
    // the struck price and the price, nothing else of it.
    const QStringList orden{"COMBOS",
                            "Dúo de verano $15,00",
                            "Gorra1 + Lentes · Ahorras $3,00",
                            "GORRAS",
                            "Gorra1",
                            "Roja $8,00",
                            "Azul agotado",
                            "Gorra2 $12,00 $9,00",
                            "Gorra3 agotado"};
    qsizetype antes = -1;
    for (const QString& l : orden) {
        // On a list indexOf looks for a whole equal line, so "Gorra1" does not match the combo
        // line that begins with the same word.
        const qsizetype aqui = lineas.indexOf(l);
        EXPECT_GT(aqui, antes) << l.toStdString() << "\n" << lineas.join('\n').toStdString();
        antes = aqui;
    }
    EXPECT_FALSE(todo.contains("−25 %"));
    EXPECT_FALSE(todo.contains("hasta el"));

    // The contact block of a shop with only WhatsApp: the number, an empty line, the address.
    const QString enOrden = pdf.textoEnOrden(1);
    const qsizetype numero = enOrden.indexOf("099 765 4321\n");
    ASSERT_GT(numero, 0) << enOrden.toStdString();
    // The number has 12 characters and its line break makes 13, so the text from there begins with
    // the next line.
    EXPECT_EQ(enOrden.mid(numero + 13).section('\n', 0, 0), "sol.tienda.ec");
    EXPECT_TRUE(enOrden.trimmed().endsWith("1 / 1")) << enOrden.toStdString();

    QStringList enlaces;
    for (const auto& a : pdf.enlaces(0)) {
        enlaces << a.uri;
    }
    for (const char* e : {"https://sol.tienda.ec/", "https://wa.me/593997654321?text=Hola",
                          "https://wa.me/593997654321?text=Combo", "https://r", "https://a",
                          "https://sol.tienda.ec/#p/2"}) {
        EXPECT_TRUE(enlaces.contains(e)) << e;
    }

    // A WhatsApp entry that exists but has no number is refused with the same message that the
    // featured model gives for an empty contact.
    d->tienda.contacto = Json::parse(R"({"whatsapp":{}})");
    try {
        pdfDeSol(d);
        FAIL();
    } catch (const ErrorDeCatalogo& e) {
        EXPECT_EQ(e.mensaje(), "Falta el número de WhatsApp de la tienda.");
    }
}

TEST(ModeloMinimalista, MayoristaContactoYVariasPaginas) {
    auto d = minimoDeSol();
    d->ajustes.mayorista = true;
    d->ajustes.condicionMayorista = "desde 6 piezas";
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 765 4321"},
        "instagram":"@sol.ec","tiktok":"sol","telefono":{"bonito":"02 123","numero":"5932123"},
        "ubicacion":{"enlace":"https://maps.example/sol","texto":"Quito norte"}})");
    d->tienda.entrega = Json::parse(R"({"retiro":{},"envio":{"nota":"Solo Quito"}})");
    for (int n = 0; n < 3; ++n) {
        Seccion s{.titulo = QStringLiteral("Lentes%1").arg(n)};
        for (int i = 10; i < 40; ++i) {
            // The numbers run 10 to 39, 110 to 139 and 210 to 239, so the 90 added names neither
            // repeat nor collide with Gorra1 to Gorra3.
            s.filas.push_back(filaDeSol(n * 100 + i));
        }
        d->secciones.push_back(s);
    }
    const PdfEnDisco pdf(pdfDeSol(d));
    capturasDeSol(pdf, "minimalista");
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const int paginas = paginasDe(pdf);
    // Only a minimum is required, as the exact count depends on line heights; the footer check
    // below uses the count actually read.
    ASSERT_GE(paginas, 2);
    EXPECT_TRUE(pdf.textoEnOrden(1).contains("Precios por mayor · desde 6 piezas"));
    EXPECT_TRUE(pdf.textoEnOrden(1).trimmed().endsWith(QStringLiteral("1 / %1").arg(paginas)));
    const QString ultima = sinEspacios(pdf.textoEnOrden(paginas));
    // The entries have to follow one another without a line break, because sinEspacios removes
    // spaces only.
    EXPECT_TRUE(ultima.contains("Instagram@sol.ec·EstamosenQuitonorte·Retiroenellocal·Envíos"))
        << ultima.toStdString();
    EXPECT_FALSE(ultima.contains("TikTok"));
    // The telephone "02 123" is searched without its space because the page text has lost its
    // spaces too. Telephone and TikTok are set above, yet this model leaves them out.
    EXPECT_FALSE(ultima.contains("02123"));

    // With prices hidden, no wholesale line.
    d->ajustes.mostrarPrecios = false;
    const PdfEnDisco oculto(pdfDeSol(d));
    EXPECT_FALSE(oculto.textoEnOrden(1).contains("Precios por mayor"));
    EXPECT_TRUE(oculto.textoEnOrden(1).contains("Catálogo al 1-ene-2025"));

    // A contact entry of the wrong kind stops this model too.
    d->tienda.contacto["instagram"] = 12;
    // The same data rendered just before this change, so the number in place of a text is the only
    // cause of the error.
    EXPECT_THROW(pdfDeSol(d), ErrorDeCatalogo);
}

}  // namespace
