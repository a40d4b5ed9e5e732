/*
 * These tests cover what the layout stands on: font measures, the check for characters that cannot
 * be drawn, page transforms and the written file itself. The first three call the classes
 * directly, with numbers worked out by hand. The last group shares the DocumentoEscrito fixture,
 * which writes the same two-page document afresh before each test, and reads it back through
 * outside tools as structure, text or pixels.
 */
#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/fuente_true_type.h"

#include "herramientas_pdf.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The faces are parsed anew with each instance, and the instance has to outlive any raw pointer
// taken from it with get().
struct Caras {
    std::shared_ptr<const FuenteTrueType> regular = FuenteTrueType::desdeBytes(fuenteDejaVu(false));
    std::shared_ptr<const FuenteTrueType> negrita = FuenteTrueType::desdeBytes(fuenteDejaVu(true));
};

// Holds a character outside the basic plane, a subscript, an accent and symbols. It is drawn in
// both faces, so anything added here must exist in both.
const QString kMezcla = QStringLiteral("😀 CO₂ ñ ✓ • ⚠");

TEST(FuenteTrueType, MideConLasUnidadesYLaCabeceraHorizontal) {
    const Caras c;
    EXPECT_EQ(c.regular->unidadesPorEm(), 2048);
    EXPECT_EQ(c.regular->ascenso(), 1901);
    EXPECT_EQ(c.regular->descenso(), -483);
    // Advances are in font units: 1255 / 2048 is about 0.61 em, or some 7.4 points at size 12.
    EXPECT_EQ(c.regular->unidades(U'a'), 1255);
    EXPECT_EQ(c.negrita->unidades(U'a'), 1382);
    // A pair of surrogates is one character, not two missing ones.
    EXPECT_NE(c.regular->glifo(U'\U0001F600'), 0);
    EXPECT_DOUBLE_EQ(c.regular->anchoEnEm(u"a😀"),
                     double(1255 + c.regular->unidades(U'\U0001F600')) / 2048);
    // A tab has no width of its own and counts as one space.
    EXPECT_EQ(c.regular->unidades(U'\t'), c.regular->unidades(U' '));
    // No kerning: a pair measures as the sum of its characters.
    EXPECT_DOUBLE_EQ(c.regular->anchoEnEm(u"AV"),
                     c.regular->anchoEnEm(u"A") + c.regular->anchoEnEm(u"V"));
    EXPECT_THROW(FuenteTrueType::desdeBytes("no es una fuente"), std::invalid_argument);
}

TEST(ComprobarCaracteres, NombraElPrimeroQueFaltaEnAlgunaCara) {
    const Caras c;
    // The third row has two characters that fail, and only the first in reading order may be
    // named. The last two rows hold half a surrogate pair, one before an ordinary letter and one
    // at the very end with nothing after it; each is reported under its own code.
    const struct {
        QString texto;
        QString mensaje;  // empty: passes
    } casos[] = {
        {QStringLiteral("Año ✓ CO₂ 😀"), {}},
        {QStringLiteral("a\tb\r\nc\n"), {}},
        {QStringLiteral("x 𝖠 🧾"),
         QStringLiteral("El PDF no puede representar el carácter U+1D5A0.")},
        {QStringLiteral("recibo 🧾"),
         QStringLiteral("El PDF no puede representar el carácter U+1F9FE.")},
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
         QStringLiteral("El PDF no puede representar el carácter U+D800.")},
        {QStringLiteral("fin") + QChar(0xDBFF),
         QStringLiteral("El PDF no puede representar el carácter U+DBFF.")},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        try {
            comprobarCaracteres(caso.texto, {c.regular.get(), c.negrita.get()});
            // Reached only when nothing was thrown, so a row that expects a message fails here
            // instead of passing silently.
            EXPECT_TRUE(caso.mensaje.isEmpty());
        } catch (const CaracterNoRepresentable& e) {
            EXPECT_EQ(e.mensaje(), caso.mensaje);
            EXPECT_EQ(QString::fromStdString(e.what()), caso.mensaje);
        }
    }
    // U+1D5A0 is in the regular face; only the bold one lacks it.
    EXPECT_NO_THROW(comprobarCaracteres(u"𝖠", {c.regular.get()}));
}

TEST(PaginaPdf, LaTransformacionLlevaAlEspacioDelPdf) {
    DocumentoPdf d;
    PaginaPdf& p = d.nuevaPagina(200, 300);
    auto cerca = [](QPointF a, QPointF b) {
        return QLineF(a, b).length() < 1e-9;
    };
    // The page is 300 high and PDF counts y from the foot, so 20 from the top becomes 280.
    EXPECT_TRUE(cerca(p.transformacion().map(QPointF(10, 20)), {10, 280}));
    p.guardar();
    p.trasladar(5, 5);
    EXPECT_TRUE(cerca(p.transformacion().map(QPointF(10, 20)), {15, 275}));
    // The turn happens inside the shift already made, so its centre (50, 50) is (55, 55) on the
    // page and 300 - 55 = 245 in PDF space.
    p.rotar(90, QPointF(50, 50));
    // The centre stays; a point right of it turns clockwise, to below it on the page.
    EXPECT_TRUE(cerca(p.transformacion().map(QPointF(50, 50)), {55, 245}));
    EXPECT_TRUE(cerca(p.transformacion().map(QPointF(60, 50)), {55, 235}));
    // One restore undoes both the shift and the turn, since both came after the single save.
    p.restaurar();
    EXPECT_TRUE(cerca(p.transformacion().map(QPointF(10, 20)), {10, 280}));
}

class DocumentoEscrito : public ::testing::Test {
protected:
    // Positions and contents here are what the tests below expect, from the text rows at y = 40,
    // 70 and 95 to the number of fonts and graphics states. A change here has to be carried over
    // to them.
    void SetUp() override {
        DocumentoPdf d({QStringLiteral("Certificado médico"), QStringLiteral("Dra. Núñez"),
                        QStringLiteral("Reposo"), QStringLiteral("salud, ñandú")});
        PaginaPdf& a4 = d.nuevaPagina(595.2756, 841.8898);
        a4.texto(kMezcla, {caras_.regular, 12}, {40, 40});
        a4.texto(kMezcla, {caras_.negrita, 12, QColor("#1f2937"), 0.5, 0.6}, {40, 70});
        a4.texto(u"\t\t\t\r\n\t", {caras_.regular, 12}, {40, 95});
        a4.caja({40, 120, 200, 60}, QColor("#dbeafe"), Trazo{QColor("#1f2937"), 0.8, {}, 1}, 6);
        a4.linea({40, 200}, {240, 200}, Trazo{Qt::black, 1, {3, 2}, 1});
        PaginaPdf& otra = d.nuevaPagina(200.5, 300.25);
        // The clip and the turn are enclosed in a save and restore pair, so they affect only the
        // word drawn between them.
        otra.guardar();
        otra.recortar({0, 0, 100, 100});
        otra.rotar(30, {50, 50});
        otra.texto(u"Girado", {caras_.regular, 10}, {30, 40});
        otra.restaurar();
        otra.ponerNumeros("VelarixFirma", {40, 638.5, 300, 700});
        // The same key is set twice on purpose: the second set of numbers has to replace the
        // first, not stand beside it.
        otra.ponerNumeros("VelarixFirma", {41, 639, 301, 701.25});
        bytes_ = d.bytes();
        // Asking for the bytes a second time must give the same file, so writing may not use up or
        // alter the document.
        EXPECT_EQ(d.bytes(), bytes_);
    }
    Caras caras_;
    QByteArray bytes_;
};

TEST_F(DocumentoEscrito, PasaLasRevisionesYDeclaraSuForma) {
    PdfEnDisco pdf(bytes_);
    const Corrida revision = correr("qpdf", {"--check", pdf.ruta()});
    EXPECT_EQ(revision.codigo, 0) << revision.salida.toStdString();
    EXPECT_TRUE(revision.salida.contains("No syntax or stream encoding errors"));
    EXPECT_TRUE(revision.salida.contains("File is not encrypted"));
    // A classic cross-reference table only: no object or cross-reference streams.
    EXPECT_FALSE(bytes_.contains("/ObjStm"));
    EXPECT_FALSE(bytes_.contains("/XRef"));
    EXPECT_FALSE(bytes_.contains("/Encrypt"));
    EXPECT_TRUE(bytes_.contains("\nxref\n"));
    // Two subsets, not the two whole faces (some 1.4 MB).
    EXPECT_LT(bytes_.size(), 200000);

    const QStringList fuentes = correr("pdffonts", {pdf.ruta()}).salida.split('\n').mid(2);
    // Six capitals and a plus sign mark a subset of a face. The three yes columns say that it is
    // embedded, that it is a subset and that it has a Unicode map.
    const QRegularExpression fila(
        R"(^[A-Z]{6}\+DejaVuSans(-Bold)?\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes\s)");
    // Only rows with visible text are counted, because splitting the output leaves an empty last
    // entry.
    ASSERT_EQ(fuentes.filter(QRegularExpression("\\S")).size(), 2)
        << fuentes.join('\n').toStdString();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(fila.match(fuentes[i]).hasMatch()) << fuentes[i].toStdString();
    }

    // Given a page range, pdfinfo prints a size for each page; the two sizes are checked
    // separately because the pages differ.
    const QString info = correr("pdfinfo", {"-f", "1", "-l", "2", pdf.ruta()}).salida;
    for (const char* linea :
         {"Creator:         Velarix", "Title:           Certificado médico",
          "Author:          Dra. Núñez", "Subject:         Reposo", "Keywords:        salud, ñandú",
          "Page    1 size:  595.276 x 841.89 pts", "Page    2 size:  200.5 x 300.25 pts"}) {
        EXPECT_TRUE(info.contains(QString::fromUtf8(linea))) << linea << "\n" << info.toStdString();
    }
}

// With Identity-H the page stores glyph numbers instead of characters, so the text comes back
// through the Unicode map of each subset. The first line is the regular face and the second the
// bold one.
TEST_F(DocumentoEscrito, ElTextoVuelveIgualEnLasDosCaras) {
    PdfEnDisco pdf(bytes_);
    const QStringList lineas = pdf.texto().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lineas.size(), 2);
    EXPECT_EQ(lineas[0], kMezcla);
    EXPECT_EQ(lineas[1], kMezcla);
}

TEST_F(DocumentoEscrito, LaEntradaDeLaPaginaVaEnSuPropioDiccionario) {
    PdfEnDisco pdf(bytes_);
    // Pages are counted from 0 here, so this is the second page, the one that was given the
    // numbers.
    const QJsonObject segunda = pdf.pagina(1);
    EXPECT_EQ(segunda.value("/VelarixFirma").toArray(), QJsonArray({41, 639, 301, 701.25}));
    EXPECT_FALSE(pdf.pagina(0).contains("/VelarixFirma"));
    // The translucent line got its graphics state.
    const QJsonObject recursos = pdf.pagina(0).value("/Resources").toObject();
    EXPECT_EQ(recursos.value("/ExtGState").toObject().size(), 1);
    EXPECT_EQ(recursos.value("/Font").toObject().size(), 2);
}

TEST_F(DocumentoEscrito, LasCarasIncrustadasSeDibujan) {
    PdfEnDisco pdf(bytes_);
    const QString base = QFileInfo(pdf.ruta()).absolutePath() + "/pagina";
    // At 72 dots per inch one pixel is one point, so the positions used in SetUp serve directly as
    // pixel rows and columns.
    const Corrida c = correr(
        "pdftoppm", {"-r", "72", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf.ruta(), base});
    EXPECT_EQ(c.codigo, 0);
    // The exit code alone is not enough: complaints about a font can be printed while the page is
    // still drawn.
    EXPECT_EQ(c.errores, QString()) << c.errores.toStdString();
    const QImage imagen(base + ".pgm");
    ASSERT_FALSE(imagen.isNull());
    // Ink where each line of text stands, none in the empty band between them.
    auto tinta = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 40; x < 160; ++x) {
                n += qGray(imagen.pixel(x, y)) < 200;
            }
        }
        return n;
    };
    EXPECT_GT(tinta(40, 56), 50);
    EXPECT_GT(tinta(70, 86), 50);
    EXPECT_EQ(tinta(58, 68), 0);
    // Tab, line feed and carriage return pass the glyph check and draw as blanks.
    EXPECT_EQ(tinta(95, 111), 0);
}

}  // namespace
