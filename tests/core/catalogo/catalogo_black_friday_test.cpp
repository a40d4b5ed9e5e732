/*
 * Checks the black, yellow and red design by drawing whole PDFs and reading them back. A test
 * builds the catalogue's data, pdfDe turns it into bytes, and PdfEnDisco gives the words,
 * positions, images and page sizes found in them. Colours can't be seen in the text, so
 * PaginaRasterizada draws a page and its pixels are compared with some tolerance. Positions are in
 * points from the top left of the page, and the expected ones are worked out from the margins,
 * gaps and columns of the layout.
 */
#include "temporada_de_prueba.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalogo;
namespace pruebas_de_temporada {
namespace {

// The seals' colour. Finding none of it on a drawn page is how the tests know that no seal was
// painted.
const QColor kRojoDelSello("#FF3B5C");

TEST(ModeloBlackFriday, FranjasYSello) {
    const QString banda = _franjas("#F2FF3D", "#0B0B0C", 595.28, 30);
    // The band is a filled rectangle with slanted stripes on top. Each stripe is 18 wide and its
    // lower edge sits 30, the band's height, further left. The first starts at −30 so that the
    // left end is covered too.
    EXPECT_TRUE(banda.startsWith(
        R"(<rect x="0" y="0" width="595.3" height="30.0" fill="#F2FF3D"/>)"
        R"(<polygon points="-30.0,0.0 -12.0,0.0 -42.0,30.0 -60.0,30.0" fill="#0B0B0C"/>)"))
        << banda.left(200).toStdString();
    // x = −30, 6, … 618: the next, 654, is past 625.28.
    EXPECT_EQ(banda.count("<polygon"), 19);
    EXPECT_TRUE(banda.contains(R"(points="618.0,0.0 636.0,0.0 606.0,30.0 588.0,30.0")"));
    EXPECT_FALSE(banda.contains(R"(points="654.0)"));
    // With a stripe width of 6 the step is 12, twice the width, as in the wide band. From −8 the
    // second stripe starts at 4 and, 8 high, ends at −4.
    EXPECT_TRUE(_franjas("#0B0B0C", "#F2FF3D", 300, 8, 6)
                    .contains(R"(points="4.0,0.0 10.0,0.0 2.0,8.0 -4.0,8.0")"));

    const QString sello = _sello(75);
    EXPECT_TRUE(sello.contains("points=\"75.0,0.0 ")) << sello.left(80).toStdString();
    EXPECT_TRUE(sello.contains("fill=\"#FF3B5C\""));
    const QRegularExpression puntos(R"re(points="([^"]*)")re");
    // The corners are separated by blanks, so the number of pieces is the number of corners in the
    // outline.
    EXPECT_EQ(puntos.match(sello).captured(1).split(' ').size(), 44);
}

// The demo shop's catalogue, with its offer first: the sample, every inner page's frame.
TEST(ModeloBlackFriday, MuestraDeLaDemoConLasOfertasPrimero) {
    const QByteArray bytes = pdfDe(
        deLaDemo(Modelo::blackFriday, R"({"orden":"ofertas","texto":"Solo este fin de semana"})"));
    guardarMuestra("blackFriday", bytes);
    const PdfEnDisco pdf(bytes);
    // An exit code of 0 from qpdf means that it found no errors in the file's structure.
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const int paginas = pdf.paginas();
    // At least a cover, one inner page and the back page, which the checks below read separately.
    ASSERT_GE(paginas, 3);
    for (const QSizeF& t : pdf.tamanos()) {
        EXPECT_NEAR(t.width(), 595.28, 0.01);
        EXPECT_NEAR(t.height(), 841.89, 0.01);
    }

    const QString tapa = pdf.textoEnOrden(1);
    // Blanks are removed before comparing, so gaps between spaced-out letters in the extracted
    // text don't matter.
    EXPECT_TRUE(sinBlancos(tapa).contains("BISUTERÍALUNA"));
    EXPECT_TRUE(tapa.contains("BLACK"));
    EXPECT_TRUE(tapa.contains("FRIDAY"));
    EXPECT_TRUE(tapa.contains("HASTA"));
    EXPECT_TRUE(tapa.contains("Solo este fin de semana"));
    EXPECT_TRUE(sinBlancos(tapa).contains("PRECIOSENVIVO"));
    EXPECT_TRUE(tapa.contains("Precios al 20-nov-2026"));

    // Starts at 2 and stops before the last, because the cover and the back page have no running
    // head or page number.
    for (int p = 2; p < paginas; ++p) {
        const QString adentro = pdf.textoEnOrden(p);
        EXPECT_TRUE(sinBlancos(adentro).contains("BISUTERÍALUNABLACKFRIDAY")) << p;
        EXPECT_TRUE(adentro.contains("Pídelo por WhatsApp: 099 123 4560")) << p;
        // The number comes last in the page's text, and the total includes the cover and the back
        // page.
        EXPECT_TRUE(adentro.trimmed().endsWith(QString("%1 / %2").arg(p).arg(paginas))) << p;
    }
    // "Las ofertas" opens with large cards; the next section's are smaller.
    const auto palabras = palabrasDePagina(pdf, 2);
    ASSERT_TRUE(palabras.count("OFERTAS") && palabras.count("PULSERA") && palabras.count("PLATA"));
    EXPECT_LT(palabras.at("OFERTAS").yMin, palabras.at("PULSERA").yMin);
    const double grande = palabras.at("PULSERA").yMax - palabras.at("PULSERA").yMin;
    const double chica = palabras.at("PLATA").yMax - palabras.at("PLATA").yMin;
    // The height of a word stands for its font size: small cards write names at 8.5 where large
    // ones use 11, a ratio of about 0.77.
    EXPECT_NEAR(chica / grande, 8.5 / 11, 0.03);
    EXPECT_TRUE(pdf.texto().contains("COMBOS"));

    const QString atras = pdf.textoEnOrden(paginas);
    EXPECT_TRUE(sinBlancos(atras).contains("¿TELOVASAPERDER?"));
    EXPECT_TRUE(atras.contains("Escríbenos ya: las ofertas vuelan."));
    EXPECT_TRUE(atras.contains("Todo el catálogo, al día: bisuteria-luna.tienda.marvessa.ec"));

    // Prices hidden: no tag, seal, offer end or saving anywhere.
    const QByteArray ocultos = pdfDe(deLaDemo(Modelo::blackFriday, R"({"mostrarPrecios":false})"));
    const PdfEnDisco oculto(ocultos);
    // The back page carries the shop's own delivery note, which may name its prices.
    QString todo;
    for (int p = 1; p < oculto.paginas(); ++p) {
        todo += oculto.texto(p);
    }
    EXPECT_FALSE(todo.contains("$"));
    EXPECT_FALSE(todo.contains("HASTA"));
    EXPECT_FALSE(todo.contains("AHORRAS"));
    EXPECT_FALSE(todo.contains("%"));
    // Without a discount to announce, the cover uses this general line in place of "HASTA" and the
    // seal.
    EXPECT_TRUE(oculto.textoEnOrden(1).contains("LAS MEJORES OFERTAS DEL AÑO"));
    EXPECT_EQ(pixelesDe(PaginaRasterizada(ocultos, 0, 1), kRojoDelSello, 20), 0);
}

TEST(ModeloBlackFriday, SelloDeLaMayorRebajaYLineaDeOfertas) {
    DatosCatalogo d = deLuna(Modelo::blackFriday, "Black Friday");
    Seccion s{"Aretes", {filaDeLuna("Aro1"), filaDeLuna("Aro2")}};
    d.secciones.push_back(s);
    const QByteArray sinRebaja = pdfDe(d);
    {
        const PdfEnDisco pdf(sinRebaja);
        const QString tapa = pdf.textoEnOrden(1);
        EXPECT_TRUE(tapa.contains("LAS MEJORES OFERTAS DEL AÑO"));
        EXPECT_FALSE(tapa.contains("HASTA"));
        // Pages are counted from 0 here but from 1 in textoEnOrden, so 0 is the cover and 1 the
        // first inner page.
        EXPECT_EQ(pixelesDe(PaginaRasterizada(sinRebaja, 0, 1), kRojoDelSello, 20), 0);
        EXPECT_EQ(pixelesDe(PaginaRasterizada(sinRebaja, 1, 1), kRojoDelSello, 20), 0);
    }

    // One offer has an end date and the smaller discount, the other the larger discount and no
    // end. The cover must take its date from the first and its seal from the second.
    d.secciones[0].filas[0].precio = PrecioEscrito{
        .precio = "$9,00", .antes = "$10,00", .rebaja = "−10 %", .hasta = "hasta el 28-nov"};
    d.secciones[0].filas[1].precio =
        PrecioEscrito{.precio = "$7,00", .antes = "$10,00", .rebaja = "−30 %"};
    const QByteArray conRebaja = pdfDe(d);
    const PdfEnDisco pdf(conRebaja);
    const QString tapa = pdf.textoEnOrden(1);
    EXPECT_TRUE(tapa.contains("OFERTAS HASTA EL 28-NOV")) << tapa.toStdString();
    EXPECT_FALSE(tapa.contains("−10 %"));
    // The turned seal: "HASTA" over the largest label.
    const QStringList lineas = tapa.split('\n');
    const qsizetype hasta = lineas.indexOf("HASTA");
    ASSERT_GE(hasta, 0) << tapa.toStdString();
    EXPECT_EQ(lineas.value(hasta + 1), "−30 %");
    // The seal's red at its top, under the turn of 0.2 the page writes.
    const PaginaRasterizada portada(conRebaja, 0, 2);
    // The point is in page points, whatever the scale of 2 the page is drawn at. A seal that moved
    // or lost its turn would miss it.
    EXPECT_TRUE(parecido(portada.en({480.3, 122}), kRojoDelSello, 12))
        << portada.en({480.3, 122}).name().toStdString();
    // The cosine and sine of 0.2 radians are 0.9801 and 0.1987. With the PDF's axis pointing up,
    // these signs turn the seal clockwise.
    EXPECT_TRUE(flujosDe(pdf).contains("\n0.9801 -0.1987 0.1987 0.9801 "));

    // Each card carries its own label in a seal; the offer end under the first.
    const QString adentro = pdf.textoEnOrden(2);
    EXPECT_TRUE(adentro.contains("−10 %"));
    EXPECT_TRUE(adentro.contains("−30 %"));
    EXPECT_TRUE(adentro.contains("HASTA EL 28-NOV"));
    // Only asks for a clear amount of red, as the exact number depends on how edges are smoothed.
    EXPECT_GT(pixelesDe(PaginaRasterizada(conRebaja, 1, 1), kRojoDelSello, 20), 500);
}

TEST(ModeloBlackFriday, TarjetasAgotadasConVariantesYCombos) {
    // A copy, so the photos added next don't end up in the resources that other tests share.
    Recursos r = *soloLetras();
    const QString roja = fotoDe(r, "roja", Qt::red);
    const QString azul = fotoDe(r, "azul", Qt::blue);
    DatosCatalogo d = deLuna(Modelo::blackFriday, "Black Friday");
    FilaProducto agotado = filaDeLuna("Dije");
    agotado.fotos = {roja};
    agotado.agotado = true;
    agotado.variantes = {{.nombre = "Oro", .precio = PrecioEscrito{"$5,00"}, .agotado = true},
                         {.nombre = "Plata", .precio = PrecioEscrito{"$6,00"}}};
    d.secciones.push_back({"Dijes", {agotado, filaDeLuna("Aro1"), filaDeLuna("Aro2")}});
    FilaProducto conVariantes = filaDeLuna("Collar", {}, "$99,00");
    conVariantes.variantes = {{.nombre = "Corto", .precio = PrecioEscrito{"$15,00"}}};
    d.secciones.push_back(
        {"Collares",
         {conVariantes, filaDeLuna("Cinta1"), filaDeLuna("Cinta2"), filaDeLuna("Cinta3")}});
    const QByteArray bytes = pdfDe(d, std::make_shared<Recursos>(r));
    const PdfEnDisco pdf(bytes);
    // The cover, one page for each of the two sections, and the back page.
    ASSERT_EQ(pdf.paginas(), 4);
    const QString adentro = pdf.textoEnOrden(2) + pdf.textoEnOrden(3);
    EXPECT_EQ(sinBlancos(adentro).count("AGOTADO"), 2);  // the band and the sold-out variant
    EXPECT_TRUE(adentro.contains("$6,00"));
    // A sold-out variant shows its label in place of its price, so the $5,00 of "Oro" must not be
    // printed.
    EXPECT_FALSE(adentro.contains("$5,00"));
    EXPECT_TRUE(adentro.contains("$15,00"));
    // When a product has variants, theirs are the prices shown and its own $99,00 is left out.
    EXPECT_FALSE(adentro.contains("$99,00"));
    EXPECT_FALSE(adentro.contains("COMBOS"));

    // Large cards two to a row, small ones three to a row; the last cells stay empty.
    std::map<QString, PdfEnDisco::Palabra> w;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        // emplace keeps the first appearance of a word, so a later repetition doesn't change the
        // positions measured below.
        w.emplace(p.texto, p);
    }
    ASSERT_TRUE(w.count("DIJE") && w.count("ARO1") && w.count("ARO2") && w.count("COLLAR") &&
                w.count("CINTA1") && w.count("CINTA3"));
    // The page's width less a margin of 36 on each side: 523.28.
    const double ancho = 595.28 - 72;
    // Two columns with a gap of 12: each card is 255.64 wide, so the second starts 267.64 to the
    // right of the first.
    EXPECT_NEAR(w.at("ARO1").xMin - w.at("DIJE").xMin, (ancho - 12) / 2 + 12, 1);
    // The third card starts a new row under the first instead of being centred or stretched.
    EXPECT_NEAR(w.at("ARO2").xMin, w.at("DIJE").xMin, 0.5);
    EXPECT_GT(w.at("ARO2").yMin, w.at("DIJE").yMin + 200);
    // Three columns have two gaps, 24 in all: cards of 166.43, one every 178.43.
    EXPECT_NEAR(w.at("CINTA1").xMin - w.at("COLLAR").xMin, (ancho - 24) / 3 + 12, 1);
    EXPECT_NEAR(w.at("CINTA3").xMin, w.at("COLLAR").xMin, 0.5);

    // The sold-out photo faded over the card, the black band across it 100 below its top.
    const PdfEnDisco::Palabra& dije = w.at("DIJE");
    const PaginaRasterizada pagina(bytes, dije.pagina - 1, 2);
    // The photo is a square as wide as the card, and its lower edge lies 8.8 above the top of the
    // name. Its top is found by going up from the word.
    const double izquierda = 36, arribaDeFoto = dije.yMin - 8.8 - (ancho - 12) / 2;
    const QColor desvaida = pagina.en({izquierda + 30, dije.yMin - 40});
    // Pure red drawn at about half strength over the dark card, which brings 255 down to 128.
    EXPECT_TRUE(parecido(desvaida, QColor(128, 13, 15), 14)) << desvaida.name().toStdString();
    // Close to the left edge, to show that the band crosses the full width and isn't just a box
    // around its word.
    const QColor banda = pagina.en({izquierda + 6, arribaDeFoto + 110});
    EXPECT_TRUE(parecido(banda, QColor("#0B0B0C"), 10)) << banda.name().toStdString();
    EXPECT_TRUE(parecido(pagina.en({izquierda + 30, arribaDeFoto + 60}), QColor(128, 13, 15), 14));

    // Only combos: the heading and one tile for a combo of one photo, two of three.
    DatosCatalogo combos = deLuna(Modelo::blackFriday, "Black Friday");
    FilaCombo uno{.nombre = "Par",
                  .contenido = "2 × Aro",
                  .fotos = {roja},
                  .precio = PrecioEscrito{"$20,00"},
                  .ahorro = "Ahorras $4,00",
                  .enlace = "https://wa.me/1"};
    // There are no sections here, so the inner page exists for the combos alone.
    combos.combos = {uno};
    const PdfEnDisco solo(pdfDe(combos, std::make_shared<Recursos>(r)));
    EXPECT_TRUE(solo.textoEnOrden(2).contains("COMBOS"));
    EXPECT_TRUE(solo.textoEnOrden(2).contains("AHORRAS $4,00"));
    EXPECT_EQ(solo.imagenes().size(), 1u);
    combos.combos[0].fotos = {roja, azul, roja};
    EXPECT_EQ(PdfEnDisco(pdfDe(combos, std::make_shared<Recursos>(r))).imagenes().size(), 2u);
}

}  // namespace
}  // namespace pruebas_de_temporada
