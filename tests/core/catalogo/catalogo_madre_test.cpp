/*
 * Checks the Mother's Day model at two levels: the SVG strings its ornament functions return, and
 * finished PDFs examined through their text, word positions and rasterised pixels. The PDF tests
 * fill a DatosCatalogo, turn it into bytes with pdfDe, and read those bytes back through
 * PdfEnDisco for text and PaginaRasterizada for colours. Pages count from 1 in the text calls and
 * from 0 in PaginaRasterizada, hence the p - 1 in the code. The expected page totals follow one
 * layout: cover, inner pages, back cover.
 */
#include "temporada_de_prueba.h"

#include <gtest/gtest.h>

using namespace catalogo;
namespace pruebas_de_temporada {
namespace {

const QColor kCremaDeLaPrueba("#FAF6F0");

TEST(ModeloDiaDeLaMadre, RamasYFloresFijas) {
    // The eight numbers are the curve's four points as x, y pairs: start (0, 14), handles (12, 14)
    // and (24, 8), end (38, 6). They come back in that order in the path's M and C commands.
    const QString rama =
        _rama(0, 14, 12, 14, 24, 8, 38, 6, "#F2C6BC", {.tamFlor = 5, .tamHoja = 4});
    EXPECT_TRUE(
        rama.startsWith("<g opacity=\"1.00\"><path d=\"M0.0 14.0 C12.0 14.0 24.0 8.0 "
                        "38.0 6.0\" fill=\"none\" stroke=\"#6E8C70\" stroke-width=\"1.4\" "
                        "stroke-linecap=\"round\"/>"))
        << rama.left(200).toStdString();
    EXPECT_EQ(rama.count("<ellipse"), 8 + 2 * 5);  // leaves, two flowers' petals
    EXPECT_EQ(rama.count("<line"), 8);
    EXPECT_EQ(rama.count("opacity=\"0.60\""), 8);
    // Leaf colours in turn; the flower at P3 opens the first flower group.
    EXPECT_LT(rama.indexOf("#8FA58C"), rama.indexOf("#A9BBA4"));
    EXPECT_TRUE(rama.contains("<g transform=\"translate(38.0 6.0) rotate("));
    // Equal arguments must give the same string, and a change of semilla alone must give another
    // one.
    EXPECT_EQ(_rama(0, 14, 12, 14, 24, 8, 38, 6, "#F2C6BC", {.tamFlor = 5, .tamHoja = 4}), rama);
    EXPECT_NE(
        _rama(0, 14, 12, 14, 24, 8, 38, 6, "#F2C6BC", {.semilla = 9, .tamFlor = 5, .tamHoja = 4}),
        rama);

    // Measures scale with the size 10: a petal's 5.2, 3.6 and 5.4 are 0.52, 0.36 and 0.54 of it,
    // and the centre's 2.4 is 0.24. Petals stand 72 degrees apart, so the fifth is turned 4 × 72 =
    // 288.
    const QString flor = _flor("#F7DCD3", 10, 20, 10, 36);
    EXPECT_TRUE(
        flor.startsWith("<g transform=\"translate(10.0 20.0) rotate(36.0)\" opacity=\"1.00\">"
                        "<ellipse cx=\"0.0\" cy=\"-5.2\" rx=\"3.6\" ry=\"5.4\" "
                        "fill=\"#F7DCD3\" transform=\"rotate(0.0)\"/>"))
        << flor.toStdString();
    EXPECT_TRUE(flor.contains("transform=\"rotate(288.0)\""));
    EXPECT_TRUE(flor.contains("r=\"2.4\" fill=\"#E39A84\""));
    EXPECT_EQ(flor.count("fill=\"#FFFFFF\" opacity=\"0.70\""), 6);
    EXPECT_TRUE(flor.contains("<circle cx=\"1.3\" cy=\"0.0\" r=\"0.4\""));

    const QString esquinas = _ramasEsquinas(595.3, 841.9, 0.35);
    EXPECT_EQ(esquinas.count("<g opacity=\"0.35\">"), 4);
    // The bottom-right branch is placed from the page's far corner: 605.3 is 595.3 + 10, just off
    // the right edge, and 671.9 is 841.9 - 170. It ends at 595.3 - 170 = 425.3 and 841.9 - 22 =
    // 819.9.
    EXPECT_TRUE(esquinas.contains("M605.3 671.9 C545.3 701.9 495.3 771.9 425.3 819.9"));
}

// The demo shop's catalogue: the sample, combos first, every inner page's frame.
TEST(ModeloDiaDeLaMadre, MuestraDeLaDemoYMarcoDeCadaPagina) {
    const QByteArray bytes = pdfDe(deLaDemo(Modelo::diaDeLaMadre, R"({"texto":"Con cariño"})"));
    guardarMuestra("diaDeLaMadre", bytes);
    const PdfEnDisco pdf(bytes);
    // qpdf exits with 0 only when it finds neither errors nor warnings, so a mere warning also
    // fails here.
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const int paginas = pdf.paginas();
    ASSERT_GE(paginas, 4);
    const QString tapa = pdf.textoEnOrden(1);
    // Blanks are dropped before comparing, so the check does not depend on how the extraction
    // spaces the heading's letters.
    EXPECT_TRUE(sinBlancos(tapa).contains("DÍADELAMADRE"));
    EXPECT_TRUE(tapa.contains("con todo nuestro cariño"));
    EXPECT_TRUE(tapa.contains("Con cariño"));
    EXPECT_TRUE(tapa.contains("Míralo al día"));
    const QString primera = pdf.textoEnOrden(2);
    EXPECT_LT(primera.indexOf("Para regalarle"), primera.indexOf("Aretes"));
    EXPECT_TRUE(primera.contains("COMBO"));
    for (int p = 2; p < paginas; ++p) {
        const QString adentro = pdf.textoEnOrden(p);
        EXPECT_TRUE(adentro.contains("· Día de la Madre")) << p;
        EXPECT_TRUE(adentro.contains("Pídelo por WhatsApp: 099 123 4560")) << p;
        EXPECT_TRUE(adentro.trimmed().endsWith(QString("%1 / %2").arg(p).arg(paginas))) << p;
        const PaginaRasterizada hoja(bytes, p - 1, 1);
        // A point in the left margin at mid-height, where the bare page colour must show.
        EXPECT_TRUE(parecido(hoja.en({10, 420}), kCremaDeLaPrueba, 3)) << p;
        // The faded branch in the bottom-right corner.
        int rama = 0;
        // 105 columns by 80 rows give 8400 samples. Each one that differs from the cream adds 1,
        // and more than 50 are enough to prove that something is drawn there without fixing its
        // exact shape.
        for (int x = 380; x < 590; x += 2) {
            for (int y = 630; y < 790; y += 2) {
                rama += !parecido(hoja.en({double(x), double(y)}), kCremaDeLaPrueba, 8);
            }
        }
        EXPECT_GT(rama, 50) << p;
    }
    const QString atras = pdf.textoEnOrden(paginas);
    EXPECT_TRUE(atras.contains("Gracias por consentir a mamá"));
    EXPECT_TRUE(atras.contains("Todo el catálogo, al día: bisuteria-luna.tienda.marvessa.ec"));

    // Wholesale: the price alone, no before-price and no discount label.
    const PdfEnDisco mayor(pdfDe(deLaDemo(Modelo::diaDeLaMadre, R"({"precios":"mayorista"})")));
    const QString todo = mayor.texto();
    EXPECT_TRUE(todo.contains("$5,25"));
    EXPECT_FALSE(todo.contains("$7,50"));
    EXPECT_FALSE(todo.contains("$9,50"));
    EXPECT_FALSE(todo.contains("%"));
}

TEST(ModeloDiaDeLaMadre, TarjetasEnFilasDeTresYAgotado) {
    DatosCatalogo d = deLuna(Modelo::diaDeLaMadre, "Para mamá");
    FilaProducto agotado = filaDeLuna("Aro4");
    agotado.agotado = true;
    // The sold-out product gets a discount as well, to show that it is dropped: −25 % must be
    // absent while the available product's −20 % is printed.
    agotado.precio = PrecioEscrito{.precio = "$9,00", .antes = "$12,00", .rebaja = "−25 %"};
    FilaProducto oferta = filaDeLuna("Aro2");
    oferta.precio = PrecioEscrito{
        .precio = "$9,00", .antes = "$12,00", .rebaja = "−20 %", .hasta = "hasta el 10-may"};
    FilaProducto variantes = filaDeLuna("Aro3");
    variantes.variantes = {{.nombre = "Dorado", .precio = PrecioEscrito{"$15,00"}},
                           {.nombre = "Plateado", .agotado = true}};
    d.secciones.push_back({"Aretes", {filaDeLuna("Aro1"), oferta, variantes, agotado}});
    const PdfEnDisco pdf(pdfDe(d));
    ASSERT_EQ(pdf.paginas(), 3);
    const QString adentro = pdf.textoEnOrden(2);
    EXPECT_FALSE(adentro.contains("Para regalarle"));
    EXPECT_LT(adentro.indexOf("Aretes"), adentro.indexOf("Aro1"));
    // The search is case-sensitive: the capitalised word is the sold-out card's label, and the
    // lower-case one further down belongs to the variant Plateado.
    EXPECT_TRUE(adentro.contains("Agotado"));
    EXPECT_FALSE(adentro.contains("−25 %"));
    EXPECT_TRUE(adentro.contains("−20 %"));
    EXPECT_FALSE(adentro.contains("hasta el 10-may"));
    EXPECT_TRUE(adentro.contains("Dorado"));
    EXPECT_TRUE(adentro.contains("agotado"));
    EXPECT_EQ(adentro.count("Pedir"), 4);

    const auto w = palabrasDePagina(pdf, 2);
    // Distance between the left edges of neighbouring columns: A4 width less 100 of side margins
    // and two gaps of 16 leaves 463.28, a third of that is 154.43, and one gap more makes 170.43.
    const double paso = (595.28 - 100 - 32) / 3 + 16;
    EXPECT_NEAR(w.at("Aro2").xMin - w.at("Aro1").xMin, paso, 1);
    EXPECT_NEAR(w.at("Aro3").xMin - w.at("Aro2").xMin, paso, 1);
    EXPECT_NEAR(w.at("Aro4").xMin, w.at("Aro1").xMin, 1);  // alone in the first column
    EXPECT_GT(w.at("Aro4").yMin, w.at("Aro1").yMin + 150);

    // Nothing to show: the back cover follows the cover.
    const PdfEnDisco vacio(pdfDe(deLuna(Modelo::diaDeLaMadre, "Para mamá")));
    ASSERT_EQ(vacio.paginas(), 2);
    EXPECT_TRUE(vacio.textoEnOrden(2).contains("Gracias por consentir a mamá"));
}

TEST(ModeloDiaDeLaMadre, FotoDeLaPortadaYRamasIgualesEnOtraTienda) {
    Recursos r = *soloLetras();
    const QString roja = fotoDe(r, "roja", Qt::red);
    const QString azul = fotoDe(r, "azul", Qt::blue);
    DatosCatalogo d = deLuna(Modelo::diaDeLaMadre, "Para mamá");
    d.secciones.push_back({"Aretes", {filaDeLuna("Aro1"), filaDeLuna("Aro2", {roja})}});
    // Copies r as it stands here, so it has to come after both fotoDe calls.
    const auto recursos = std::make_shared<Recursos>(r);
    // With no portada set, the cover shows the photo of Aro2, the one product that has any. Once
    // portada is set, it takes that photo's place at this same point.
    const QPointF centro(kA4AnchoExacto / 2, 120 + 145);
    const QByteArray conDestacada = pdfDe(d, recursos);
    EXPECT_TRUE(parecido(PaginaRasterizada(conDestacada, 0, 1).en(centro), Qt::red));
    d.tienda.portada = azul;
    EXPECT_TRUE(parecido(PaginaRasterizada(pdfDe(d, recursos), 0, 1).en(centro), Qt::blue));

    // Another shop and title: the corner branches come out pixel for pixel the same.
    DatosCatalogo otra = deLuna(Modelo::diaDeLaMadre, "Para mamá", "Joyas Sol");
    otra.titulo = "Mamá";
    // At scale 2 the crop covers the top-left 150 by 230 points, which neither the photo, the
    // shop's name nor the title may reach.
    const QImage a = PaginaRasterizada(conDestacada, 0, 2).imagen().copy(0, 0, 300, 460);
    const QImage b = PaginaRasterizada(pdfDe(otra), 0, 2).imagen().copy(0, 0, 300, 460);
    EXPECT_EQ(a, b);
    EXPECT_EQ(_ramasEsquinas(kA4AnchoExacto, kA4AltoExacto),
              _ramasEsquinas(kA4AnchoExacto, kA4AltoExacto));
}

// 80 variant rows make a card taller than a page: it stands alone, cut above the footer, and
// the catalogue goes on.
TEST(ModeloDiaDeLaMadre, TarjetaMasAltaQueLaPaginaRecortada) {
    DatosCatalogo d = deLuna(Modelo::diaDeLaMadre, "Para mamá");
    FilaProducto larga = filaDeLuna("Larga");
    for (int i = 0; i < 80; ++i) {
        larga.variantes.push_back({.nombre = QString("T%1").arg(i), .precio = PrecioEscrito{"$1"}});
    }
    d.secciones.push_back({"Aretes", {filaDeLuna("Aro1")}});
    d.secciones.push_back({"Collares", {larga}});
    d.secciones.push_back({"Pulseras", {filaDeLuna("Aro9")}});
    const QByteArray bytes = pdfDe(d);
    const PdfEnDisco pdf(bytes);
    const int paginas = pdf.paginas();
    // Cover, one page for each of the three sections at the least, and the back cover.
    ASSERT_GE(paginas, 5);
    EXPECT_TRUE(pdf.textoEnOrden(paginas).contains("Gracias por consentir a mamá"));
    EXPECT_TRUE(pdf.textoEnOrden(paginas - 1).contains("Aro9"));
    int deLaLarga = 0;
    // Stops at the first page that holds the row T0 and stays 0 if none does. No other row name
    // contains "T0", since T10 and the like have a digit in between.
    for (int p = 2; p < paginas && !deLaLarga; ++p) {
        deLaLarga = pdf.textoEnOrden(p).contains("T0") ? p : 0;
    }
    ASSERT_GT(deLaLarga, 0);
    EXPECT_FALSE(pdf.textoEnOrden(deLaLarga).contains("Aro1"));
    EXPECT_FALSE(pdf.textoEnOrden(deLaLarga).contains("Aro9"));
    EXPECT_TRUE(pdf.textoEnOrden(deLaLarga).contains("Pídelo por WhatsApp: 099 123 4567"));
    // Under the variant column, the gap above the footer's line and the margin below it stay
    // bare: the rows that do not fit are cut, not painted over the footer.
    const PaginaRasterizada hoja(bytes, deLaLarga - 1, 2);
    int pintados = 0;
    // Half-point steps at scale 2 visit each pixel across the column. The heights from 790 to 796
    // lie in the gap above the footer's line, those from 815 on in the margin below it.
    for (double x = 60; x < 200; x += 0.5) {
        for (double y : {790.0, 792.0, 794.0, 796.0, 815.0, 825.0, 835.0}) {
            pintados += !parecido(hoja.en({x, y}), kCremaDeLaPrueba, 8);
        }
    }
    EXPECT_EQ(pintados, 0);
}

}  // namespace
}  // namespace pruebas_de_temporada
