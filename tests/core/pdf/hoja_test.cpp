/*
 * Exercises a sheet that measures and breaks text, records lines, rules and boxes page by page,
 * and at the end writes those pages into a PDF. Most tests stay in memory: they draw, then take
 * the last recorded element of a page and compare its text, position and size. The final test
 * writes a whole sheet to a document, saves the bytes and reads them back with qpdf, pdfinfo and
 * pdftotext. Two variants, certificate and prescription, go through the same calls but differ in
 * line height, corner radius and how a rule gets its colour.
 */
#include "core/pdf/hoja.h"

#include "core/pdf/maqueta/comprobar_caracteres.h"
#include "herramientas_pdf.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const Estilo kNormal{10, false, std::nullopt, Alineacion::izquierda};
const Estilo kNegrita{10, true, std::nullopt, Alineacion::izquierda};

HojaDeCertificado certificado() {
    return {fuenteDejaVu(false), fuenteDejaVu(true)};
}
HojaDeReceta hojaDeReceta() {
    return {fuenteDejaVu(false), fuenteDejaVu(true)};
}

// An index past the last page throws from at(), so a missing page fails the test instead of
// reading stray memory.
const std::vector<Elemento>& pagina(const Hoja& h, int i) {
    return h.paginas().at(size_t(i));
}

TEST(Hoja, PartePorPalabrasYTrozos) {
    const HojaDeCertificado h = certificado();
    // Widths in the table are measured with the sheet's own font, so a limit such as w(u"000") is
    // exactly three digits wide and no font metric is written by hand.
    auto w = [&](const char16_t* medida) {
        return h.anchoDe(medida, kNormal);
    };
    // Blanks at the start of a line and at a break vanish, while those between words on one line
    // stay: "00 00  00" loses both blanks at the break, but "a  b" keeps its two. In "1234567 8"
    // the leftover "7" has room for the next word, because a blank is narrower than a digit. The
    // 0.01 case proves that any tolerance in the fit is smaller than that.
    const struct {
        QString texto;
        double ancho;
        QStringList lineas;
    } casos[] = {
        {"", w(u"0000"), {""}},
        {"   ", w(u"0000"), {""}},
        {"a\r\n\r\nb", w(u"0000"), {"a", "", "b"}},
        {"a\n", w(u"0000"), {"a", ""}},
        {" a\n   b", w(u"0000"), {"a", "b"}},
        {"  a  b  ", 495, {"a  b"}},
        // Equal fits, and trailing blanks never count.
        {"000   ", w(u"000"), {"000"}},
        {"00 00  00", w(u"00 00"), {"00 00", "00"}},
        // A long word: the longest prefixes that fit; the last piece takes the next word.
        {"0123456789", w(u"000"), {"012", "345", "678", "9"}},
        {"1234567 8", w(u"000"), {"123", "456", "7 8"}},
        {"aa 0123", w(u"000"), {"aa", "012", "3"}},
        {"0000", w(u"0000") - 0.01, {"000", "0"}},
        // One character wider than the width stands alone.
        {"W", 1, {"W"}},
        {"WW x", 1, {"W", "W", "x"}},
        // A character beyond U+FFFF is never split.
        {"😀😀😀", 1, {"😀", "😀", "😀"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        EXPECT_EQ(h.lineas(caso.texto, kNormal, caso.ancho), caso.lineas);
    }
}

TEST(Hoja, LineaCortaConPuntosSuspensivos) {
    HojaDeCertificado h = certificado();
    auto w = [&](const char16_t* medida) {
        return h.anchoDe(medida, kNormal);
    };
    // Dots appear when anything is left out, even if the first line is far narrower than the
    // limit, as in "uno\ndos" at 495. In "ab cd efgh" the dots need the room of both "d" and "c";
    // the blank then left at the end goes as well, giving "ab…". With room for one emoji, no emoji
    // fits beside the dots, so they stand alone.
    const struct {
        QString texto;
        double ancho;
        std::optional<QString> puesto;
    } casos[] = {
        {"Hola mundo", 495, "Hola mundo"},
        {"", 495, std::nullopt},
        {"uno\ndos", 495, "uno…"},
        {"uno  \r\ndos", 495, "uno…"},
        // Characters go until the dots fit; the blank left before them goes too.
        {"ab cd efgh", w(u"ab cd"), "ab…"},
        {"abcdefgh", w(u"abc"), "a…"},
        {"😀😀 x", w(u"😀"), "…"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        // The cases share one sheet and its page 0 keeps growing, so the count is taken anew
        // before each drawing.
        const size_t antes = pagina(h, 0).size();
        h.linea(caso.texto, kNormal, 50, 80, caso.ancho);
        // No expected text means that nothing at all is recorded, not that an empty line is.
        if (!caso.puesto) {
            EXPECT_EQ(pagina(h, 0).size(), antes);
            continue;
        }
        // Stops here if nothing was added; otherwise back() would be the line left by an earlier
        // case.
        ASSERT_EQ(pagina(h, 0).size(), antes + 1);
        const auto& linea = std::get<LineaDeTexto>(pagina(h, 0).back());
        EXPECT_EQ(linea.texto, *caso.puesto);
        EXPECT_LE(h.anchoDe(linea.texto, kNormal), caso.ancho + 1e-9);
        EXPECT_EQ(linea.x, 50);
        EXPECT_EQ(linea.y, 80);
        // The element keeps the width it was offered, not the measured width of its text.
        EXPECT_EQ(linea.ancho, caso.ancho);
    }
}

TEST(Hoja, ElTextoPuestoPasaPorLaRevisionDeCaracteres) {
    HojaDeReceta h = hojaDeReceta();
    // The calls are wrapped in lambdas because drawing a line, drawing a block and merely
    // measuring must all reject the same characters. A surrogate pair is reported as one code
    // point (U+1D5A0), and a lone half by its own value (U+D800). Tabs and line breaks pass
    // although they have no shape of their own.
    const struct {
        std::function<void()> poner;
        QString mensaje;  // empty: passes
    } casos[] = {
        {[&] { h.linea(QStringLiteral("Dx: 𝖠"), kNormal, 0, 0, 495); },
         "El PDF no puede representar el carácter U+1D5A0."},
        {[&] { h.en(QStringLiteral("total 🧾"), kNegrita, 0, 0, 495); },
         "El PDF no puede representar el carácter U+1F9FE."},
        {[&] { h.alto(QString(QChar(0xD800)), kNormal, 495); },
         "El PDF no puede representar el carácter U+D800."},
        {[&] { h.en(QStringLiteral("a\tb\r\nc ✓"), kNormal, 0, 0, 495); }, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.mensaje.toStdString());
        const size_t antes = pagina(h, 0).size();
        // Both outcomes are covered: a call that returns must have had no message to expect, and
        // one that throws must carry exactly the expected message.
        try {
            caso.poner();
            EXPECT_TRUE(caso.mensaje.isEmpty());
        } catch (const CaracterNoRepresentable& e) {
            EXPECT_EQ(e.mensaje(), caso.mensaje);
            // The characters are checked before anything is recorded, so a rejected text leaves
            // the page as it was.
            EXPECT_EQ(pagina(h, 0).size(), antes);
        }
    }
}

TEST(Hoja, MedidasYElementosDeCadaVariante) {
    HojaDeCertificado c = certificado();
    HojaDeReceta r = hojaDeReceta();
    // Same font and size in both sheets; the height of a line is a property of the variant.
    EXPECT_NEAR(c.altoDeLinea(kNormal), 16.14, 0.001);
    EXPECT_NEAR(r.altoDeLinea(kNormal), 13.44, 0.001);
    EXPECT_NEAR(c.anchoDe(u"a", kNormal), 6.128, 0.0005);
    EXPECT_NEAR(c.anchoDe(u"a", kNegrita), 6.748, 0.0005);
    // The empty line in the middle counts as a full one: 3 × 13.44 = 40.32.
    EXPECT_DOUBLE_EQ(r.alto(QStringLiteral("uno\n\ndos"), kNormal, 495),
                     3 * r.altoDeLinea(kNormal));

    // A rule is given by its two ends and its centre line: from 40 to 200 makes a width of 160,
    // and a thickness of 0.7 around y = 100 runs from 99.65 to 100.35.
    c.raya(QColor("#0f766e"), 40, 200, 100);
    const auto& raya = std::get<RayaPuesta>(pagina(c, 0).back());
    EXPECT_DOUBLE_EQ(raya.y, 99.65);
    EXPECT_DOUBLE_EQ(raya.y + raya.alto, 100.35);
    EXPECT_EQ(raya.x, 40);
    EXPECT_EQ(raya.ancho, 160);
    EXPECT_EQ(raya.tono, QColor("#0f766e"));
    // The prescription's rule takes no colour from the caller and uses a fixed grey.
    r.raya(40, 200, 100);
    EXPECT_EQ(std::get<RayaPuesta>(pagina(r, 0).back()).tono, QColor("#e5e7eb"));

    c.caja(QColor("#f3f4f6"), 10, 20, 30, 40, QColor("#1f2937"));
    r.caja(QColor("#f3f4f6"), 10, 20, 30, 40);
    // An explicit radius of 0 must win over the variant's default of 5.
    r.caja(QColor("#f3f4f6"), 10, 20, 30, 40, std::nullopt, 0.0);
    EXPECT_EQ(std::get<CajaPuesta>(pagina(c, 0).back()).radio, 6);
    EXPECT_EQ(std::get<CajaPuesta>(pagina(c, 0).back()).borde, QColor("#1f2937"));
    // Index 0 on this page is the rule drawn above, so the first box is at 1.
    EXPECT_EQ(std::get<CajaPuesta>(pagina(r, 0).at(1)).radio, 5);
    EXPECT_FALSE(std::get<CajaPuesta>(pagina(r, 0).at(1)).borde);
    EXPECT_EQ(std::get<CajaPuesta>(pagina(r, 0).back()).radio, 0);

    // Going to a page that does not exist yet creates it and those before it: from one page, index
    // 3 leaves four, the new ones empty. Going back to 0 removes none.
    r.irA(3);
    EXPECT_EQ(r.paginas().size(), 4u);
    EXPECT_EQ(r.actual(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(pagina(r, i).empty());
    }
    r.irA(0);
    EXPECT_EQ(r.paginas().size(), 4u);
    EXPECT_EQ(r.actual(), 0);
    c.nueva();
    c.nueva();
    EXPECT_EQ(c.paginas().size(), 3u);
    EXPECT_EQ(c.actual(), 2);
    // Drawing follows the current page, not the last one: the line joins the rule and the box on
    // page 0, which makes three elements.
    c.setActual(0);
    c.linea("x", kNormal, 0, 0, 10);
    EXPECT_EQ(pagina(c, 0).size(), 3u);
}

TEST(Hoja, EnDejaLaAlturaDeLasLineasVacias) {
    HojaDeCertificado h = certificado();
    h.en(QStringLiteral("uno\n\ndos"), kNormal, 50, 100, 495);
    const auto& p = pagina(h, 0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(std::get<LineaDeTexto>(p[0]).texto, "uno");
    EXPECT_EQ(std::get<LineaDeTexto>(p[0]).y, 100);
    EXPECT_EQ(std::get<LineaDeTexto>(p[1]).texto, "dos");
    // The blank line records no element but still takes its height, so "dos" stands two lines
    // down: 100 + 2 × 16.14 = 132.28.
    EXPECT_DOUBLE_EQ(std::get<LineaDeTexto>(p[1]).y, 100 + 2 * h.altoDeLinea(kNormal));
}

// Words with their box as pdftotext -bbox reads them.
QMap<QString, QRectF> palabras(const PdfEnDisco& pdf) {
    const QString html = correr("pdftotext", {"-bbox", "-enc", "UTF-8", pdf.ruta(), "-"}).salida;
    static const QRegularExpression palabra(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QMap<QString, QRectF> salida;
    for (const auto& m : palabra.globalMatch(html)) {
        // A word that occurs twice keeps the box of its last occurrence, so the texts looked up
        // must be unique in the document.
        salida.insert(m.captured(5),
                      QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    }
    return salida;
}

TEST(Hoja, CadaPaginaEsUnaPaginaDelPdf) {
    HojaDeReceta h = hojaDeReceta();
    h.caja(QColor("#eff6ff"), 40, 40, 515, 120, QColor("#1f2937"));
    h.linea("Izquierda", kNormal, 50, 60, 200);
    h.linea("Derecha", {10, false, std::nullopt, Alineacion::derecha}, 50, 80, 200);
    h.linea("Centro", {10, true, QColor("#0f766e"), Alineacion::centro}, 50, 100, 200);
    h.raya(40, 555, 150);
    // From here on the elements go to the second page, which this call creates.
    h.irA(1);
    h.linea("Segunda", kNegrita, 50, 60, 200);
    // A document's own element that marks its place in the page dictionary.
    h.poner(ElementoListo{[](PaginaPdf& p) {
        // Sheet coordinates run down from the top and PDF user space runs up from the bottom, so
        // an element that writes raw numbers must map them itself. On a page 842 tall, 700 becomes
        // 142 and 638 becomes 204; x stays the same.
        const QPointF a = p.transformacion().map(QPointF(100, 700));
        const QPointF b = p.transformacion().map(QPointF(360, 638));
        p.ponerNumeros("VelarixFirma", {a.x(), a.y(), b.x(), b.y()});
    }});
    DocumentoPdf documento;
    h.escribirEn(documento, 595, 842);
    const PdfEnDisco pdf(documento.bytes());

    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const QString info = correr("pdfinfo", {"-f", "1", "-l", "2", pdf.ruta()}).salida;
    EXPECT_TRUE(info.contains("Pages:           2"));
    EXPECT_TRUE(info.contains("Page    1 size:  595 x 842 pts"));
    EXPECT_TRUE(info.contains("Page    2 size:  595 x 842 pts"));
    EXPECT_FALSE(pdf.pagina(0).contains("/VelarixFirma"));
    EXPECT_EQ(pdf.pagina(1).value("/VelarixFirma").toArray(), QJsonArray({100, 142, 360, 204}));

    const QMap<QString, QRectF> p = palabras(pdf);
    // Looking up an absent key gives an empty rectangle, which would turn a lost word into a
    // puzzling coordinate error.
    ASSERT_TRUE(p.contains("Izquierda") && p.contains("Derecha") && p.contains("Centro"));
    EXPECT_NEAR(p["Izquierda"].left(), 50, 0.05);
    EXPECT_NEAR(p["Derecha"].right(), 250, 0.05);
    EXPECT_NEAR(p["Centro"].center().x(), 150, 0.05);
    EXPECT_NEAR(p["Izquierda"].top(), 60, 1);
    EXPECT_NEAR(p["Centro"].top(), 100, 1);

    // Leaves a picture of the first page for a person to look at; no expectation depends on it.
    QDir().mkpath(MARVESSA_CAPTURAS);
    correr("pdftoppm", {"-r", "60", "-png", "-f", "1", "-l", "1", "-singlefile", pdf.ruta(),
                        QStringLiteral(MARVESSA_CAPTURAS) + "/hoja-receta"});
}

}  // namespace
