/*
 * Renders catalogues of Modelo::revista to PDF and checks the result from outside: page count,
 * word positions, text in reading order and rasterised pixels. Four tests start from the fixed
 * data of revistaDeMayo, add rows, sections and combos with the small builders, and get bytes from
 * pdfDeRevista, while the last one feeds it the demo shop's JSON. PdfEnDisco and PaginaRasterizada
 * then read those bytes. Pages count from 1 for PdfEnDisco and from 0 for PaginaRasterizada, so
 * the same page has two numbers here. Coordinates are in points, and most expected ones are
 * written as sums of the layout's widths.
 */
#include "core/catalogo/armar_pdf.h"

#include "fechas_demo.h"
#include "herramientas_pdf.h"
#include "rasterizar_pdf.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalogo;

namespace {

// Gives a new object on each call, so a test may change it freely. It has no sections, combos or
// letter text: rendered as it stands it would give just cover, letter and back cover. The date in
// May 2025 is what the "MAYO2025" checks rest on.
std::shared_ptr<DatosCatalogo> revistaDeMayo() {
    auto d = std::make_shared<DatosCatalogo>();
    d->ajustes.modelo = Modelo::revista;
    d->ajustes.letraTitulos = "Playfair Display";
    d->colores = {"#FFFFFF", "#1F3A5F", "#E8EEF5", "#D9465F", "#DDDDDD", "#16A34A"};
    d->fecha = QDateTime(QDate(2025, 5, 12), QTime(10, 0));
    d->titulo = "Temporada";
    d->tienda.nombre = "Mar";
    d->tienda.direccion = "https://mar.tienda.ec";
    // The model needs this WhatsApp entry: the fourth test swaps in a contact without it and
    // expects an ErrorDeCatalogo.
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 765 4321"}})");
    d->enlaceBase = "https://mar.tienda.ec/";
    d->whatsapp = "https://wa.me/593997654321?text=Hola";
    return d;
}

// The name holds no blank in the calls here, so the PDF's word list gives it back as one word that
// palabrasDeRevista can look up.
FilaProducto piezaDeRevista(const QString& nombre, const QString& precio = "$30,00") {
    FilaProducto f;
    f.id = nombre;
    f.nombre = nombre;
    f.precio = PrecioEscrito{.precio = precio};
    f.enlace = "https://mar.tienda.ec/#p/" + nombre;
    return f;
}

// A section of `n` rows named "<prefijo>-1" … "<prefijo>-n".
Seccion seccionDeRevista(const QString& titulo, const QString& prefijo, int n) {
    Seccion s;
    s.titulo = titulo;
    // Counting from 1 makes the name agree with the printed badge on a section's first page: "C-2"
    // is the row numbered 02.
    for (int i = 1; i <= n; ++i) {
        s.filas.push_back(piezaDeRevista(prefijo + "-" + QString::number(i)));
        s.filas.back().seccion = titulo;
    }
    return s;
}

// The paths in `fotos` point to no loaded image, as pdfDeRevista fills in just the fonts. What the
// tests use is how many photos are listed: two, one or none.
FilaCombo comboDeRevista(const QString& nombre, const QStringList& fotos) {
    FilaCombo c;
    c.nombre = nombre;
    // Written with "y" and not "+", because the combo tests count the "+" signs on the page to see
    // what is drawn between photos.
    c.contenido = "1 × Aro y Collar";
    c.fotos = fotos;
    c.precio = PrecioEscrito{.precio = "$20,00"};
    c.enlace = "https://wa.me/593997654321?text=" + nombre;
    return c;
}

// Loads the fonts anew for each PDF, so no resource is shared between renders. An ErrorDeCatalogo
// from catalogoPdf passes through to the caller.
QByteArray pdfDeRevista(const std::shared_ptr<DatosCatalogo>& d) {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    return catalogoPdf(d, r);
}

// The words of one page by their text (the last one of a repeated text).
std::map<QString, PdfEnDisco::Palabra> palabrasDeRevista(const PdfEnDisco& pdf, int pagina) {
    std::map<QString, PdfEnDisco::Palabra> r;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        if (p.pagina == pagina) {
            // A later word replaces an earlier one with the same text, so look up texts that
            // appear once on the page, or whose last position is the one wanted.
            r.insert_or_assign(p.texto, p);
        }
    }
    return r;
}

void guardarRevista(const QString& nombre, const QByteArray& bytes) {
    const QString carpeta = QStringLiteral(MARVESSA_CAPTURAS) + "/catalogos";
    QDir().mkpath(carpeta);
    QFile f(carpeta + "/" + nombre + ".pdf");
    // A fatal assertion returns from this helper alone, which must therefore return void; the
    // calling test is marked as failed but goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

int vecesEnRevista(const QString& texto, const QRegularExpression& re) {
    int n = 0;
    // The step `it.next()` in the loop header is what consumes a match; without it hasNext() would
    // stay true and the loop would not end.
    for (auto it = re.globalMatch(texto); it.hasNext(); it.next()) {
        ++n;
    }
    return n;
}

// The section sizes 1, 2, 5, 6 and 12 bring out the different page layouts. Sections start on
// pages 3, 4, 5, 6, 8 and 11, combos take page 12 and the back cover 13. The repeated title "Uno"
// uses another prefix, so its rows stay distinct.
TEST(ModeloRevista, PlanDePaginasNumerosYContenidos) {
    auto d = revistaDeMayo();
    d->secciones = {seccionDeRevista("Uno", "U", 1),   seccionDeRevista("Dos", "D", 2),
                    seccionDeRevista("Cinco", "C", 5), seccionDeRevista("Seis", "S", 6),
                    seccionDeRevista("Doce", "Z", 12), seccionDeRevista("Uno", "V", 1)};
    d->combos = {comboDeRevista("ParA", {"/a.png", "/b.png"}), comboDeRevista("ParB", {"/a.png"}),
                 comboDeRevista("ParC", {})};
    const QByteArray bytes = pdfDeRevista(d);
    guardarRevista("revista-paginas", bytes);
    const PdfEnDisco pdf(bytes);
    // Exit code 0 from `qpdf --check` means that it found neither errors nor warnings in the
    // file's structure, which reading the text alone would not show.
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    // Cover, letter, 1 + 1 + 1 + 2 + 3 + 1 section pages, combos, back cover.
    ASSERT_EQ(pdf.paginas(), 13);
    // 595.28 by 841.89 points is A4 portrait, and no page may differ from it.
    for (const QSizeF& t : pdf.tamanos()) {
        EXPECT_NEAR(t.width(), 595.28, 0.01);
        EXPECT_NEAR(t.height(), 841.89, 0.01);
    }

    // One row: the photo 290 wide beside the name at 30 pt.
    const auto uno = palabrasDeRevista(pdf, 3);
    // Stops here if a word is missing, since `at` on the map would otherwise throw instead of
    // giving a readable failure.
    ASSERT_TRUE(uno.count("U-1") && uno.count("01"));
    // Left margin 40, photo 290 and gap 26 put the name at x = 356.
    EXPECT_NEAR(uno.at("U-1").xMin, 40 + 290 + 26, 1);
    // A word's box is taller than its font size: 30 pt times about 1.33 gives 39.9, and the
    // tolerance of 4 still tells it from a clearly smaller or larger title.
    EXPECT_NEAR(uno.at("U-1").yMax - uno.at("U-1").yMin, 30 * 1.33, 4);
    // Blanks are taken out before comparing, so the check does not depend on where the extraction
    // puts spaces between separately placed or spaced letters.
    EXPECT_TRUE(sinBlancos(pdf.textoEnOrden(3)).contains("N.º01"));
    // Two rows: two blocks 245 wide, badges 01 and 02.
    const auto dos = palabrasDeRevista(pdf, 4);
    ASSERT_TRUE(dos.count("D-2") && dos.count("02"));
    EXPECT_NEAR(dos.at("D-1").xMin, 40, 1);
    // The second block starts after margin 40, first block 245 and gap 25, at x = 310.
    EXPECT_NEAR(dos.at("D-2").xMin, 40 + 245 + 25, 1);
    // The badge's number sits 8 points inside the left edge of its block.
    EXPECT_NEAR(dos.at("01").xMin, 40 + 8, 2);
    // Five rows: the featured product 01, the list 02 to 05 beside it.
    const QString cinco = pdf.textoEnOrden(5);
    EXPECT_TRUE(sinBlancos(cinco).contains("TAMBIÉNENCINCO"));
    for (const char* n : {"01", "02", "03", "04", "05"}) {
        EXPECT_TRUE(cinco.contains(n)) << n;
    }
    EXPECT_FALSE(cinco.contains("06"));
    const auto cincoPalabras = palabrasDeRevista(pdf, 5);
    // The sum is 398: margin, the featured column of 236 and then the offsets inside the list up
    // to its text. A change to one of those widths in the layout has to be made here too.
    EXPECT_NEAR(cincoPalabras.at("C-2").xMin, 40 + 236 + 24 + 26 + 62 + 10, 1);
    // Six rows: 5 and then one list row 01 under "… (sigue)".
    const QString sigue = pdf.textoEnOrden(7);
    EXPECT_TRUE(sinBlancos(sigue).contains("Seis(sigue)"));
    EXPECT_TRUE(sigue.contains("S-6"));
    // Numbering starts again on a continued page: S-6 is the section's sixth row, yet its number
    // is 01, and it stands at the margin because this page has no featured column.
    EXPECT_NEAR(palabrasDeRevista(pdf, 7).at("01").xMin, 40, 1);
    // Searched with the blanks kept. A footer like the one checked on page 12 ends in 2025, which
    // would itself contain "02" once its digits are joined.
    EXPECT_FALSE(sigue.contains("02"));
    // Twelve rows: 5, 6 and 1.
    const QRegularExpression filaZ("\\bZ-\\d+\\b");
    // The first page of a long section takes 5 rows and a continued one up to 6, so 12 rows split
    // as 5 + 6 + 1. The pattern matches a whole name, so Z-1 and Z-12 count once each.
    EXPECT_EQ(vecesEnRevista(pdf.textoEnOrden(8), filaZ), 5);
    EXPECT_EQ(vecesEnRevista(pdf.textoEnOrden(9), filaZ), 6);
    EXPECT_EQ(vecesEnRevista(pdf.textoEnOrden(10), filaZ), 1);
    // Every inner page ends with its own number, counting the cover as 1.
    for (int pagina = 2; pagina <= 12; ++pagina) {
        // The page number has to be the last text in reading order, so anything extracted after it
        // on an inner page breaks this.
        EXPECT_TRUE(pdf.textoEnOrden(pagina).trimmed().endsWith(QString::number(pagina))) << pagina;
    }
    EXPECT_TRUE(sinBlancos(pdf.textoEnOrden(12)).contains("MAR·MAYO2025"));

    // Contents: both "Uno" sections give the first one's page 03; combos on 12.
    const QString carta = sinBlancos(pdf.textoEnOrden(2));
    // The second "Uno" really starts on page 11, but both entries are expected to read 03. The
    // entry uses the singular "pieza" for one row and "piezas" from two on.
    EXPECT_EQ(carta.count("03Uno1pieza"), 2) << carta.toStdString();
    for (const char* entrada : {"04Dos2piezas", "05Cinco5piezas", "06Seis6piezas", "08Doce12piezas",
                                "12EldúoperfectoCombos"}) {
        EXPECT_TRUE(carta.contains(QString::fromUtf8(entrada))) << entrada;
    }
    // Page 7 continues "Seis", and the contents list just the page where a section starts: 06 is
    // followed by 08.
    EXPECT_FALSE(carta.contains("07"));
    // The pieza del mes is the first row of the first section, with its price.
    EXPECT_TRUE(carta.contains("LAPIEZADELMESU-1$30,00"));

    // Combos page: the first two only; "+" only between two photos.
    const QString combos = pdf.textoEnOrden(12);
    EXPECT_TRUE(combos.contains("El dúo perfecto"));
    EXPECT_TRUE(combos.contains("ParA") && combos.contains("ParB"));
    EXPECT_FALSE(combos.contains("ParC"));
    // ParA has two photos and gives the one "+"; ParB has a single photo and gives none.
    EXPECT_EQ(combos.count("+"), 1);
    const auto enCombos = palabrasDeRevista(pdf, 12);
    // With one photo the text starts after margin 40, photo 150 and gap 18, at x = 208.
    EXPECT_NEAR(enCombos.at("ParB").xMin, 40 + 150 + 18, 1);
    // The cover names the first combo.
    EXPECT_TRUE(sinBlancos(pdf.textoEnOrden(1)).contains("COMBOSParApor$20,00"));
    EXPECT_TRUE(pdf.textoEnOrden(13).contains("Encuéntranos"));
}

// Runs the same section of 12 rows twice, with prices and an offer and then with neither, and
// compares the cover with texts that must or must not be there.
TEST(ModeloRevista, PortadaConYSinPrecios) {
    struct Caso {
        const char* nombre;
        bool precios, rebaja;
        QStringList hay, falta;
    };
    // The expected texts are written without blanks because they are compared with the cover after
    // sinBlancos.
    const Caso casos[] = {
        {"con precios y oferta",
         true,
         true,
         {"MAYO2025", "N.º1·GRATIS", "TEMPORADA", "12modelosdesde$12,50", "−30%",
          "enpiezaselegidas,hastael31-may", "COMBOSParApor$20,00"},
         {}},
        {"sin precios", false, false, {"12modelos"}, {"desde", "enpiezaselegidas", "COMBOS"}},
    };
    for (const Caso& caso : casos) {
        // Adds the case's name to each failure in this pass of the loop.
        SCOPED_TRACE(caso.nombre);
        auto d = revistaDeMayo();
        Seccion s = seccionDeRevista("Aretes", "A", 12);
        // The fourth row costs $20,00 but starts at $12,50. The other rows cost $30,00 or $21,00,
        // so "desde $12,50" on the cover shows that a row's `desde` counts towards the lowest
        // price.
        s.filas[3].precio = PrecioEscrito{.precio = "$20,00"};
        s.filas[3].desde = "$12,50";
        if (caso.rebaja) {
            // Index 5 is the sixth row. Page 3 takes the first five, so this offer lands in the
            // list on page 4, where the discount text is looked for below. The figures agree: from
            // $30,00 to $21,00 is 30 % less.
            s.filas[5].precio = PrecioEscrito{.precio = "$21,00",
                                              .antes = "$30,00",
                                              .rebaja = "−30 %",
                                              .hasta = "hasta el 31-may"};
        }
        d->combos = {comboDeRevista("ParA", {})};
        // Prices are hidden by leaving the values empty, on the rows and on the combo alike. With
        // one of them left, the cover could still print "desde" or the combo's price.
        if (!caso.precios) {
            for (FilaProducto& f : s.filas) {
                f.precio.reset();
                f.desde.reset();
            }
            d->combos[0].precio.reset();
        }
        d->secciones = {s};
        const PdfEnDisco pdf(pdfDeRevista(d));
        const QString tapa = sinBlancos(pdf.textoEnOrden(1));
        for (const QString& t : caso.hay) {
            EXPECT_TRUE(tapa.contains(t)) << t.toStdString() << " en " << tapa.toStdString();
        }
        for (const QString& t : caso.falta) {
            EXPECT_FALSE(tapa.contains(t)) << t.toStdString() << " en " << tapa.toStdString();
        }
        // The list rows carry the discount text only with an offer.
        EXPECT_EQ(pdf.textoEnOrden(4).contains("−30 %"), caso.rebaja);
        EXPECT_EQ(pdf.textoEnOrden(4).contains("$"), caso.precios);
    }
}

TEST(ModeloRevista, VariantesAgotadosCombosYCarta) {
    auto d = revistaDeMayo();
    // $77,00 is a price used nowhere else, so finding it on the page would mean that a product
    // with variants printed its own price.
    FilaProducto conVariantes = piezaDeRevista("Collar", "$77,00");
    conVariantes.variantes = {{.nombre = "Dorado", .precio = PrecioEscrito{.precio = "$14,00"}},
                              {.nombre = "Plata", .agotado = true}};
    // A copy, so both products show the same variant lines; that is why "Dorado" is expected twice
    // on the page of two blocks.
    FilaProducto agotadoConVariantes = conVariantes;
    agotadoConVariantes.nombre = "Pulsera";
    agotadoConVariantes.agotado = true;
    FilaProducto agotado = piezaDeRevista("Dije");
    agotado.agotado = true;
    FilaProducto conTexto = piezaDeRevista("Anillo");
    conTexto.descripcion = "Plata fina";
    Seccion cinco;
    cinco.titulo = "Cinco";
    // The order decides the layout: the first of five rows is the featured one and the rest go to
    // the list. The sold-out product with variants is placed first to show that the featured
    // column leaves out the sold-out text.
    cinco.filas = {agotadoConVariantes, conVariantes, agotado, conTexto, piezaDeRevista("Aro")};
    Seccion dos;
    dos.titulo = "Dos";
    dos.filas = {agotadoConVariantes, conVariantes};
    dos.filas[1].descripcion = "Baño de oro";
    d->secciones = {cinco, dos};
    d->combos = {comboDeRevista("ConUna", {"/a.png"}), comboDeRevista("SinFotos", {})};
    const PdfEnDisco pdf(pdfDeRevista(d));
    ASSERT_EQ(pdf.paginas(), 6);

    // Featured column: variant lines and no sold-out text; list rows: one line of variants,
    // the sold-out text only for the sold-out product.
    const QString cincoTexto = pdf.textoEnOrden(3);
    // The one match comes from "Dije". The sold-out variant prints "agotado" in lower case after
    // its name and is not counted.
    EXPECT_EQ(cincoTexto.count("Agotado por ahora"), 1) << cincoTexto.toStdString();
    EXPECT_TRUE(cincoTexto.contains("Dorado"));
    // Accepts the line with its blanks as drawn or with none at all, since the spacing around the
    // dot may be extracted differently.
    EXPECT_TRUE(cincoTexto.contains("Dorado $14,00  ·  Plata agotado") ||
                sinBlancos(cincoTexto).contains("Dorado$14,00·Plataagotado"));
    EXPECT_FALSE(cincoTexto.contains("$77,00"));  // a product with variants shows no own price
    EXPECT_TRUE(cincoTexto.contains("Plata fina"));
    // Large blocks: the sold-out product with variants says so, the other does not.
    const QString dosTexto = pdf.textoEnOrden(4);
    EXPECT_EQ(dosTexto.count("Agotado por ahora"), 1);
    EXPECT_EQ(dosTexto.count("Dorado"), 2);
    EXPECT_TRUE(dosTexto.contains("«\nBaño de oro")) << dosTexto.toStdString();

    // A combo with one photo has no "+"; one without photos starts at the margin.
    const QString combos = pdf.textoEnOrden(5);
    EXPECT_FALSE(combos.contains("+"));
    const auto enCombos = palabrasDeRevista(pdf, 5);
    EXPECT_NEAR(enCombos.at("ConUna").xMin, 40 + 150 + 18, 1);
    // Without photos no room is kept for them, so the text moves from x = 208 back to the margin
    // at 40.
    EXPECT_NEAR(enCombos.at("SinFotos").xMin, 40, 1);

    // The letter: the default text when there is none, or none is left of it.
    for (const std::optional<QString>& texto :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("  ")}) {
        // Three inputs must give the same default letter: no value, an empty text and one of
        // blanks alone.
        auto sin = revistaDeMayo();
        sin->texto = texto;
        sin->secciones = {seccionDeRevista("Uno", "U", 1)};
        const PdfEnDisco carta(pdfDeRevista(sin));
        const auto palabras = palabrasDeRevista(carta, 2);
        // The first letter is drawn as a large initial, so "Bienvenida" comes out as two words,
        // "B" and "ienvenida". The next two checks hold the initial to more than 50 points high
        // and to the left of the rest.
        ASSERT_TRUE(palabras.count("B") && palabras.count("ienvenida"));
        EXPECT_GT(palabras.at("B").yMax - palabras.at("B").yMin, 50);
        EXPECT_LT(palabras.at("B").xMax, palabras.at("ienvenida").xMin);
        // Either form is accepted: the initial on a line of its own before the text, or joined to
        // it once blanks are removed.
        EXPECT_TRUE(
            carta.textoEnOrden(2).contains("B\nienvenida a nuestra edición de temporada.") ||
            sinBlancos(carta.textoEnOrden(2)).contains("Bienvenidaanuestraedicióndetemporada."));
        EXPECT_TRUE(carta.textoEnOrden(2).contains("— Mar"));
    }
    auto propia = revistaDeMayo();
    propia->texto = "Hola a todas";
    const PdfEnDisco conTextoPropio(pdfDeRevista(propia));
    ASSERT_EQ(conTextoPropio.paginas(), 3);  // cover, letter, back cover
    EXPECT_TRUE(palabrasDeRevista(conTextoPropio, 2).count("H"));
    EXPECT_TRUE(palabrasDeRevista(conTextoPropio, 2).count("ola"));
    // No sections: no section in the contents, no pieza del mes.
    const QString cartaSola = conTextoPropio.textoEnOrden(2);
    EXPECT_FALSE(cartaSola.contains("pieza"));
    EXPECT_FALSE(cartaSola.contains("LA PIEZA DEL MES"));
    EXPECT_FALSE(sinBlancos(conTextoPropio.textoEnOrden(1)).contains("modelos"));
}

// Covers the edges of the page plan: combos with no section before them, texts that overflow their
// box, and a shop without a WhatsApp number.
TEST(ModeloRevista, SinSeccionesLosCombosVanEnLaTerceraYSinWhatsappNoHayBytes) {
    auto d = revistaDeMayo();
    d->combos = {comboDeRevista("ParA", {})};
    const PdfEnDisco pdf(pdfDeRevista(d));
    ASSERT_EQ(pdf.paginas(), 4);
    EXPECT_TRUE(sinBlancos(pdf.textoEnOrden(2)).contains("03EldúoperfectoCombos"));
    EXPECT_TRUE(pdf.textoEnOrden(3).contains("El dúo perfecto"));
    EXPECT_TRUE(pdf.textoEnOrden(3).trimmed().endsWith("3"));

    // Fixed pages: a text far too long for its room stays on its page, cut at its box.
    auto largo = revistaDeMayo();
    QString parrafo;
    // 400 repeats of 28 characters make 11,200, far more than the letter or the product's block
    // can hold.
    for (int i = 0; i < 400; ++i) {
        parrafo += "Plata fina con baño de oro. ";
    }
    largo->texto = parrafo;
    largo->secciones = {seccionDeRevista("Uno", "U", 1)};
    largo->secciones[0].filas[0].descripcion = parrafo;
    const QByteArray cortadoBytes = pdfDeRevista(largo);
    const PdfEnDisco cortado(cortadoBytes);
    // Cover, letter, one section page and back cover: the long texts must not add a page.
    ASSERT_EQ(cortado.paginas(), 4);
    EXPECT_TRUE(cortado.textoEnOrden(2).trimmed().endsWith("2"));
    EXPECT_TRUE(cortado.textoEnOrden(3).trimmed().endsWith("3"));
    // Nothing of the text is painted into the footer's band, between its texts.
    for (const auto& [pagina, desde, hasta] : {std::tuple{1, 200.0, 340.0}, {2, 356.0, 400.0}}) {
        // Here 1 is the letter and 2 the section page, which the text checks above call pages 2
        // and 3.
        const PaginaRasterizada hoja(cortadoBytes, pagina, 2);
        int manchados = 0;
        for (double y = 800; y < 811; y += 0.5) {
            for (double x = desde; x < hasta; x += 0.5) {
                // White is the background set by revistaDeMayo. The difference of 8 lets slight
                // colour changes pass, while text painted in the band would be counted.
                manchados += !parecido(hoja.en({x, y}), Qt::white, 8);
            }
        }
        EXPECT_EQ(manchados, 0) << pagina;
    }

    // Replaces the whole contact while `d->whatsapp` keeps its link, so the error has to come from
    // the missing number in the contact.
    d->tienda.contacto = Json::parse(R"({"instagram":"mar"})");
    QByteArray bytes;
    try {
        bytes = pdfDeRevista(d);
        // Reached just when nothing was thrown; it fails the test and leaves it at once.
        FAIL() << "sin WhatsApp no hay revista";
    } catch (const ErrorDeCatalogo& e) {
        EXPECT_EQ(e.mensaje(), "Falta el número de WhatsApp de la tienda.");
    }
    EXPECT_TRUE(bytes.isEmpty());
}

// The sample over the demo shop's catalogue data, as the panel builds it, and its pages
// rasterised with QtPdf.
TEST(ModeloRevista, MuestraDeLaDemoColoresYPorMayor) {
    const QString demo =
        QStringLiteral(MARVESSA_DATOS_DEMO) + "/negocios/bisuteria-luna/api/admin/tienda/";
    QFile datosDemo(demo + "catalogos/datos.json");
    QFile guardados(demo + "catalogos.json");
    ASSERT_TRUE(datosDemo.open(QIODevice::ReadOnly) && guardados.open(QIODevice::ReadOnly));
    const QDateTime fecha(QDate(2025, 5, 12), QTime(10, 0));
    // The same moment goes to conFechasDemo and to armarCatalogo, so the dates in the demo data
    // fit the date of the catalogue.
    const auto ahora = std::chrono::system_clock::from_time_t(fecha.toSecsSinceEpoch());
    const Json datos = Json::parse(conFechasDemo(datosDemo.readAll().toStdString(), ahora));
    Json guardado =
        Json::parse(conFechasDemo(guardados.readAll().toStdString(), ahora)).at("data").at(1);
    // Model and prices are set over the saved catalogue, so the test does not depend on what the
    // demo has stored there. `guardado` is changed again below for the wholesale run.
    guardado["modelo"] = "revista";
    guardado["precios"] = "normal";
    const AjustesCatalogo ajustes = ajustesDesdeServidor(guardado);
    auto d = std::make_shared<DatosCatalogo>(
        armarCatalogo(CatalogoDeLaTienda::de(datos.at("data")), ajustes, fecha));
    // The pixel checks take page index 2 for a section page, which needs at least one section.
    ASSERT_FALSE(d->secciones.empty());
    const QByteArray bytes = pdfDeRevista(d);
    const PdfEnDisco pdf(bytes);
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    EXPECT_EQ(pdf.info("Creator"), "Velarix");
    EXPECT_EQ(pdf.info("Author"), "Bisutería Luna");
    EXPECT_TRUE(sinBlancos(pdf.textoEnOrden(1)).contains("MAYO2025"));

    // Has to come before the PNG is saved below: it creates the folder, and QImage::save does not.
    guardarRevista("revista", bytes);
    const QString carpeta = QStringLiteral(MARVESSA_CAPTURAS) + "/catalogos";
    const PaginaRasterizada tapa(bytes, 0, 2);
    ASSERT_TRUE(tapa.valida());
    EXPECT_TRUE(tapa.imagen().save(carpeta + "/revista-portada.png"));

    // Letter page: fondo, the band on the right mixing secundario into fondo; section pages
    // on fondo; the back cover in principal.
    const QColor fondo = _c(d->colores.fondo), secundario = _c(d->colores.secundario);
    // One colour channel, 35 % secundario over 65 % fondo, rounded: 100 over 200 gives 35 + 130 =
    // 165.
    const auto mezcla = [](int s, int f) {
        return int(std::lround(0.35 * s + 0.65 * f));
    };
    const QColor banda(mezcla(secundario.red(), fondo.red()),
                       mezcla(secundario.green(), fondo.green()),
                       mezcla(secundario.blue(), fondo.blue()));
    const PaginaRasterizada carta(bytes, 1);
    EXPECT_TRUE(parecido(carta.en({20, 420}), fondo, 3));
    EXPECT_TRUE(parecido(carta.en({590, 5}), banda, 3)) << _hex(carta.en({590, 5})).toStdString();
    // The band's left edge lies between these two points: x = 400 is inside it and x = 390 still
    // shows fondo.
    EXPECT_TRUE(parecido(carta.en({400, 5}), banda, 3));
    EXPECT_TRUE(parecido(carta.en({390, 5}), fondo, 3));
    const PaginaRasterizada seccion(bytes, 2);
    EXPECT_TRUE(parecido(seccion.en({10, 420}), fondo, 3));
    const PaginaRasterizada atras(bytes, pdf.paginas() - 1);
    EXPECT_TRUE(parecido(atras.en({10, 10}), _c(d->colores.principal), 3));

    // Wholesale: the same shop's offers give prices alone, no discount group on the cover.
    ASSERT_TRUE(pdf.texto().contains("−"));
    // Nothing else changes from the first run. The assertion just above makes sure that the normal
    // catalogue does print "−", so its absence here means something.
    guardado["precios"] = "mayorista";
    const DatosCatalogo mayorista = armarCatalogo(CatalogoDeLaTienda::de(datos.at("data")),
                                                  ajustesDesdeServidor(guardado), fecha);
    const PdfEnDisco porMayor(pdfDeRevista(std::make_shared<DatosCatalogo>(mayorista)));
    const QString todo = porMayor.texto();
    EXPECT_TRUE(todo.contains("$"));
    EXPECT_FALSE(todo.contains("−"));
    EXPECT_FALSE(todo.contains("en piezas elegidas"));

    // Must stay at the end: the skip leaves the test here, after the other checks have run, so
    // that just the QR reading depends on the tool.
    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        GTEST_SKIP() << "zbarimg (zbar-tools) no está instalado";
    }
    QTemporaryDir dir;
    const QString base = dir.filePath("tapa");
    // Turns the first page alone into an image at 300 dpi. With -singlefile the output is exactly
    // `base` plus ".png", without a page number, which is the name read next.
    correr("pdftoppm",
           {"-r", "300", "-png", "-singlefile", "-f", "1", "-l", "1", pdf.ruta(), base});
    EXPECT_EQ(correr("zbarimg", {"-q", "--raw", base + ".png"}).salida.trimmed(), d->enlaceBase);
}

}  // namespace
