#include "temporada_de_prueba.h"

#include <gtest/gtest.h>

using namespace catalogo;
namespace pruebas_de_temporada {
namespace {

const QColor kRuborDeLaPrueba("#FFF7F8");

FilaCombo comboDeAmor(const QString& nombre, const QStringList& fotos) {
    return {.nombre = nombre,
            .contenido = "Par de piezas",
            .fotos = fotos,
            .precio = PrecioEscrito{"$20,00"},
            .ahorro = "Ahorras $4,00",
            .enlace = "https://wa.me/1"};
}

// Pixels darker than any heart or ground of the model: text or photos.
int oscurosEn(const PaginaRasterizada& hoja, double x0, double x1,
              std::initializer_list<double> ys) {
    int n = 0;
    for (double x = x0; x < x1; x += 0.5) {
        for (double y : ys) {
            const QColor c = hoja.en({x, y});
            n += std::max({c.red(), c.green(), c.blue()}) < 150;
        }
    }
    return n;
}

TEST(ModeloSanValentin, CorazonesYArco) {
    const QString corazones = _corazones(10, 23, 595.3, 841.9);
    EXPECT_EQ(corazones.count("<g transform"), 10);
    EXPECT_EQ(_corazones(10, 23, 595.3, 841.9), corazones);
    // The first heart from seed 23's first six values, as the album draws a heart.
    _Azar azar(23);
    double r[6];
    for (double& v : r) {
        v = azar.siguiente();
    }
    OpcionesDeCorazon o{.giro = -25 + 50 * r[5], .op = 0.12 + 0.28 * r[4]};
    (r[0] > 0.6 ? o.relleno : o.trazo) = "#D9465F";
    EXPECT_TRUE(corazones.startsWith(_corazon(r[1] * 595.3, r[2] * 841.9, 10 + 24 * r[3], o)));
    EXPECT_TRUE(corazones.contains("fill=\"#D9465F\" stroke=\"none\""));
    EXPECT_TRUE(corazones.contains("fill=\"none\" stroke=\"#D9465F\""));
    EXPECT_TRUE(_corazones(3, 9, 100, 100, "#F7D9DE").contains("#F7D9DE"));
    EXPECT_EQ(_arco(200), (std::array{100.0, 100.0, 0.0, 0.0}));
}

// The demo shop's catalogue: the sample, every inner page's frame.
TEST(ModeloSanValentin, MuestraDeLaDemoYMarcoDeCadaPagina) {
    const QByteArray bytes = pdfDe(deLaDemo(Modelo::sanValentin));
    guardarMuestra("sanValentin", bytes);
    const PdfEnDisco pdf(bytes);
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const int paginas = pdf.paginas();
    ASSERT_GE(paginas, 4);
    // The shop's notice as the cover text, under the date line.
    const QStringList tapa = pdf.textoEnOrden(1).split('\n');
    const qsizetype fecha = tapa.indexOf("S A N V A L E N T Í N · 1 4 D E F E B R E R O");
    ASSERT_GE(fecha, 0) << tapa.join('|').toStdString();
    EXPECT_EQ(tapa.value(fecha + 1), "Envíos a todo el Ecuador por Servientrega.");
    EXPECT_TRUE(sinBlancos(pdf.textoEnOrden(2)).contains("COMBOPARAREGALAR"));
    for (int p = 2; p < paginas; ++p) {
        const QString adentro = pdf.textoEnOrden(p);
        EXPECT_TRUE(adentro.contains("Bisutería Luna")) << p;
        EXPECT_TRUE(adentro.contains("Pídelo por WhatsApp: 099 123 4560")) << p;
        EXPECT_TRUE(adentro.trimmed().endsWith(QString("%1 / %2").arg(p).arg(paginas))) << p;
        const PaginaRasterizada hoja(bytes, p - 1, 1);
        int rubor = 0;
        for (int y = 60; y < 780; y += 10) {
            rubor += parecido(hoja.en({20, double(y)}), kRuborDeLaPrueba, 3);
        }
        EXPECT_GT(rubor, 36) << p;
    }
    const QString atras = pdf.textoEnOrden(paginas);
    EXPECT_TRUE(atras.contains("Escríbenos"));
    EXPECT_TRUE(atras.contains("con amor"));
    EXPECT_TRUE(atras.contains("Todo el catálogo, al día: bisuteria-luna.tienda.marvessa.ec"));

    // Without it the title block ends after the date line.
    DatosCatalogo sinTexto = deLuna(Modelo::sanValentin, "Amor");
    sinTexto.secciones.push_back({"Aretes", {filaDeLuna("Aro1")}});
    const QStringList otra = PdfEnDisco(pdfDe(sinTexto)).textoEnOrden(1).split('\n');
    const qsizetype linea = otra.indexOf("S A N V A L E N T Í N · 1 4 D E F E B R E R O");
    ASSERT_GE(linea, 0);
    EXPECT_EQ(otra.value(linea + 1), "Míralo al día en");
}

TEST(ModeloSanValentin, PiezasAlternadasFotoChicaYAgotado) {
    Recursos r = *soloLetras();
    const QString roja = fotoDe(r, "roja", Qt::red);
    const QString azul = fotoDe(r, "azul", Qt::blue);
    const QString verde = fotoDe(r, "verde", Qt::green);
    DatosCatalogo d = deLuna(Modelo::sanValentin, "Amor");
    d.combos = {comboDeAmor("Uno", {roja}), comboDeAmor("Tres", {roja, azul, verde})};
    FilaProducto agotado = filaDeLuna("Aro corto de plata", {roja});  // 18 characters
    agotado.agotado = true;
    FilaProducto largo = filaDeLuna("Aro largo de platas");  // 19
    largo.variantes = {{.nombre = "Dorado", .precio = PrecioEscrito{"$15,00"}}};
    d.secciones.push_back({"Aretes", {agotado, largo, filaDeLuna("Dije")}});
    const QByteArray bytes = pdfDe(d, std::make_shared<Recursos>(r));
    const PdfEnDisco pdf(bytes);

    // Photo left, right, left, right, left: the names start past the photo or end at the
    // column's right edge.
    std::map<QString, PdfEnDisco::Palabra> w;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        w.emplace(p.texto, p);
    }
    const double izquierda = 52 + 210 + 30, derecha = 595.28 - 52 - 210 - 30;
    ASSERT_TRUE(w.count("Uno") && w.count("Tres") && w.count("corto") && w.count("largo") &&
                w.count("Dije"));
    EXPECT_NEAR(w.at("Uno").xMin, izquierda, 1.5);
    EXPECT_NEAR(w.at("Tres").xMax, derecha, 1.5);
    EXPECT_NEAR(w.at("Aro").xMin, izquierda, 1.5);  // the first "Aro", the sold-out one
    EXPECT_NEAR(w.at("platas").xMax, derecha, 1.5);
    EXPECT_NEAR(w.at("Dije").xMin, izquierda, 1.5);
    const QString todo = pdf.texto();
    EXPECT_LT(todo.indexOf("Uno"), todo.indexOf("Tres"));
    EXPECT_LT(todo.indexOf("Tres"), todo.indexOf("corto"));
    EXPECT_EQ(todo.count("COMBO PARA REGALAR"), 2);
    EXPECT_EQ(todo.count("ARETES"), 3);

    // 24 pt up to 18 characters, 20 pt from 19.
    const double alto24 = w.at("corto").yMax - w.at("corto").yMin;
    const double alto20 = w.at("largo").yMax - w.at("largo").yMin;
    EXPECT_NEAR(alto20 / alto24, 20.0 / 24, 0.01);

    // The variants instead of the price; the sold-out product carries no mark of its own.
    EXPECT_TRUE(todo.contains("Dorado"));
    EXPECT_TRUE(todo.contains("$15,00"));
    EXPECT_FALSE(todo.contains("gotado"));

    // The combo of one photo has no small circle; the one of three shows the second in it,
    // never the third. The sold-out arch is faded, the combos' are not.
    int rojos = 0, azules = 0, verdes = 0;
    for (int pagina = 1; pagina < pdf.paginas() - 1; ++pagina) {
        const PaginaRasterizada hoja(bytes, pagina, 1);
        azules += pixelesDe(hoja, Qt::blue, 10);
        verdes += pixelesDe(hoja, Qt::green, 10);
        rojos += pixelesDe(hoja, Qt::red, 10);
    }
    EXPECT_GT(azules, 86 * 86 * 0.7);
    EXPECT_LT(azules, 86 * 86 * 0.8);
    EXPECT_EQ(verdes, 0);
    EXPECT_GT(rojos, 2 * 200 * 255 * 0.85);
    EXPECT_LT(rojos, 2 * 200 * 255);
    const PdfEnDisco::Palabra& corto = w.at("corto");
    const QColor desvaida =
        PaginaRasterizada(bytes, corto.pagina - 1, 1).en({52 + 100, corto.yMin});
    EXPECT_TRUE(parecido(desvaida, QColor(255, 136, 137), 12)) << desvaida.name().toStdString();
}

// 80 variant rows make a piece taller than a page: it stands alone, cut above the footer, and
// the catalogue goes on.
TEST(ModeloSanValentin, PiezaMasAltaQueLaPaginaRecortada) {
    DatosCatalogo d = deLuna(Modelo::sanValentin, "Amor");
    FilaProducto larga = filaDeLuna("Larga");
    for (int i = 0; i < 80; ++i) {
        larga.variantes.push_back({.nombre = QString("T%1").arg(i), .precio = PrecioEscrito{"$1"}});
    }
    d.secciones.push_back({"Aretes", {filaDeLuna("Aro1"), larga, filaDeLuna("Aro9")}});
    const QByteArray bytes = pdfDe(d);
    const PdfEnDisco pdf(bytes);
    ASSERT_EQ(pdf.paginas(), 5);
    EXPECT_TRUE(pdf.textoEnOrden(2).contains("Aro1"));
    EXPECT_FALSE(pdf.textoEnOrden(3).contains("Aro1"));
    EXPECT_FALSE(pdf.textoEnOrden(3).contains("Aro9"));
    EXPECT_TRUE(pdf.textoEnOrden(3).contains("Pídelo por WhatsApp: 099 123 4567"));
    EXPECT_TRUE(pdf.textoEnOrden(4).contains("Aro9"));
    EXPECT_TRUE(pdf.textoEnOrden(5).contains("con amor"));
    // Under the variant column the gap above the footer's line and the margin below it hold
    // no text: the rows that do not fit are cut, not painted over the footer.
    const PaginaRasterizada hoja(bytes, 2, 2);
    EXPECT_GT(oscurosEn(hoja, 80, 300, {700, 703, 706, 709, 712, 715}), 0);
    EXPECT_EQ(oscurosEn(hoja, 80, 300, {790, 792, 794, 796, 815, 825, 835}), 0);
}

// The seasonal models print the WhatsApp number; without it no bytes come out, with the kit's
// sentence. Their ornaments come out the same for another shop.
TEST(ModelosDeTemporada, SinWhatsappFallanYAdornosIgualesEnOtraTienda) {
    for (Modelo m : {Modelo::blackFriday, Modelo::diaDeLaMadre, Modelo::sanValentin}) {
        DatosCatalogo d = deLuna(Modelo::sanValentin, "Amor");
        d.ajustes.modelo = m;
        d.secciones.push_back({"Aretes", {filaDeLuna("Aro1")}});
        d.tienda.contacto = Json::parse(R"({"instagram":"luna"})");
        QByteArray bytes;
        try {
            bytes = pdfDe(d);
            ADD_FAILURE() << nombreDeModelo(m).toStdString();
        } catch (const ErrorDeCatalogo& e) {
            EXPECT_EQ(e.mensaje(), "Falta el número de WhatsApp de la tienda.");
        }
        EXPECT_TRUE(bytes.isEmpty());
    }

    // The cover's left strip holds only the gradient and the hearts.
    DatosCatalogo otra = deLuna(Modelo::sanValentin, "Amor", "Joyas Sol");
    otra.titulo = "Siempre";
    const QImage a = PaginaRasterizada(pdfDe(deLuna(Modelo::sanValentin, "Amor")), 0, 2)
                         .imagen()
                         .copy(0, 220, 280, 680);
    const QImage b = PaginaRasterizada(pdfDe(otra), 0, 2).imagen().copy(0, 220, 280, 680);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace pruebas_de_temporada
