/*
 * Checks the layout engine that flows blocks over pages. Blocks go into a page group with its
 * size, margins, header, footer and background; groups are added to a flow, the flow is written
 * into a document, and the resulting bytes are read back as words, page texts and page sizes.
 * Where exact geometry matters, painted probes record the rectangle they receive during writing,
 * and a few tests query a paragraph or table directly for its lines, height or column widths. Many
 * cases rest on the same arithmetic: 280 points of usable page height against lines of about 11.6.
 */
#include "core/pdf/maqueta/flujo.h"
#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/elementos.h"
#include "core/pdf/maqueta/tabla.h"

#include "herramientas_pdf.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

namespace {

// The two fonts are parsed on the first call and kept for the whole run.
Tema tema() {
    static const Tema t{FuenteTrueType::desdeBytes(fuenteDejaVu(false)),
                        FuenteTrueType::desdeBytes(fuenteDejaVu(true))};
    return t;
}

// Blocks are shared pointers, so one block can be placed in several flows, as the heading cases
// below do.
Bloque parrafo(const QString& texto, EstiloDeParrafo estilo = {}) {
    return std::make_shared<Parrafo>(tema(), texto, estilo);
}

QString palabras(int n) {
    static const QStringList vocabulario = QStringLiteral(
                                               "paciente refiere dolor abdominal de tres días "
                                               "con náuseas se indica reposo e hidratación oral "
                                               "control en cuarenta y ocho horas")
                                               .split(u' ');
    QStringList r;
    for (int i = 0; i < n; ++i) {
        // The text is the same on every run, so page counts are repeatable. The vocabulary has 21
        // words, a multiple of 7, so stepping by 7 alone would repeat just three of them; i / 5
        // shifts the start by one every five words. Indexes 0 to 5 pick words 0, 7, 14, 0, 7 and
        // 15.
        r << vocabulario[(i * 7 + i / 5) % vocabulario.size()];
    }
    return r.join(u' ');
}

// The footer every test prints: "Página i de N".
Marco pieConCuenta() {
    // The callback runs with the number of its page and the total, so the total has to be settled
    // before the first footer is built.
    return [](const Folio& f) {
        EstiloDeParrafo e;
        e.tam = 7.5;
        e.negrita = true;
        e.alineado = Alineado::derecha;
        return parrafo(QStringLiteral("Página %1 de %2").arg(f.numero).arg(f.total), e);
    };
}

QByteArray escribir(const Flujo& flujo) {
    DocumentoPdf documento;
    flujo.escribirEn(documento);
    return documento.bytes();
}

// Words on one line of a page share their top.
std::map<std::pair<int, long>, std::vector<PdfEnDisco::Palabra>> porLinea(
    const std::vector<PdfEnDisco::Palabra>& palabras) {
    std::map<std::pair<int, long>, std::vector<PdfEnDisco::Palabra>> r;
    for (const auto& p : palabras) {
        // Tops are rounded to tenths of a point, so 99.96 and 100.04 both give 1000 and count as
        // one line. The map's order, by page and then by top, is the reading order that the
        // justification test relies on to find the last line.
        r[{p.pagina, std::lround(p.yMin * 10)}].push_back(p);
    }
    return r;
}

TEST(Flujo, UnParrafoJustificadoCorreSobreVariasPaginasConCabeceraYPie) {
    Flujo flujo;
    GrupoDePaginas g;
    g.ancho = 595;
    g.alto = 842;
    g.margenes = {44, 22, 44, 20};
    // A null block means that the page has no header; here the first page goes without and the
    // others get one with 18 points of margin below it.
    g.cabecera = [](const Folio& f) -> Bloque {
        if (f.numero == 1) {
            return nullptr;
        }
        return std::make_shared<Caja>(parrafo(QStringLiteral("Cabecera corrida")), [] {
            EstiloDeCaja e;
            e.margen.abajo = 18;
            return e;
        }());
    };
    g.pie = pieConCuenta();
    EstiloDeParrafo justificado;
    justificado.tam = 9.5;
    justificado.interlineado = 2.5;
    justificado.alineado = Alineado::justificado;
    g.contenido = {parrafo(palabras(2000), justificado)};
    flujo.anadir(g);

    const PdfEnDisco pdf(escribir(flujo));
    const int n = pdf.paginas();
    // Three pages give a first, a middle and a last one, so both header cases and a line that
    // continues across a page break are really met.
    ASSERT_GE(n, 3);
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const QString texto = pdf.texto(i);
        EXPECT_TRUE(texto.contains(QStringLiteral("Página %1 de %2").arg(i).arg(n)));
        EXPECT_EQ(texto.contains(QStringLiteral("Cabecera corrida")), i > 1);
    }

    const auto lineas = porLinea(pdf.palabras());
    std::vector<std::pair<double, double>> cuerpo;  // first word's left, last word's right
    for (const auto& [donde, ps] : lineas) {
        // Header and footer lines are told apart by their first word. This works because neither
        // word, capital included, is in the vocabulary of the body text.
        if (ps.front().texto == QStringLiteral("Página") ||
            ps.front().texto == QStringLiteral("Cabecera")) {
            continue;
        }
        double izquierda = 1e9, derecha = 0;
        for (const auto& p : ps) {
            izquierda = std::min(izquierda, p.xMin);
            derecha = std::max(derecha, p.xMax);
        }
        cuerpo.emplace_back(izquierda, derecha);
    }
    // Makes sure that the loop below has plenty of full lines to check and does not pass on an
    // almost empty list.
    ASSERT_GT(cuerpo.size(), size_t(100));
    for (size_t i = 0; i < cuerpo.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(cuerpo[i].first, 44, 0.5);
        if (i + 1 < cuerpo.size()) {
            // The right edge is 595 − 44 = 551. A line cut by a page break must reach it too,
            // since the paragraph has not ended there; the last line of all keeps its natural
            // width.
            EXPECT_NEAR(cuerpo[i].second, 551, 0.5);
        } else {
            EXPECT_LT(cuerpo[i].second, 540);
        }
    }
}

TEST(Parrafo, AlineaYCortaEnElLimiteDeLineas) {
    // The page is 300 wide with margins of 20, so text can touch 20 on the left and 280 on the
    // right. Two words make a single line, which justified text leaves unstretched.
    const struct {
        Alineado alineado;
        double izquierda, derecha;  // expected edges of the word pair; -1: not checked
    } casos[] = {
        {Alineado::izquierda, 20, -1},
        {Alineado::derecha, -1, 280},
        {Alineado::justificado, 20, -1},  // one line: the paragraph's last, left aligned
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(int(caso.alineado));
        Flujo flujo;
        GrupoDePaginas g;
        g.ancho = 300;
        g.alto = 200;
        g.margenes = Lados::todos(20);
        EstiloDeParrafo e;
        e.alineado = caso.alineado;
        g.contenido = {parrafo(QStringLiteral("hola mundo"), e)};
        flujo.anadir(g);
        const PdfEnDisco pdf(escribir(flujo));
        const auto ps = pdf.palabras();
        // The edges below index both words, so their number has to be certain first.
        ASSERT_EQ(ps.size(), size_t(2));
        if (caso.izquierda >= 0) {
            EXPECT_NEAR(ps[0].xMin, caso.izquierda, 0.3);
        }
        if (caso.derecha >= 0) {
            EXPECT_NEAR(ps[1].xMax, caso.derecha, 0.3);
        }
    }

    // Sixty words need far more than two lines of 200, so the limit cuts the text. The dots must
    // fit within the width like any other character, and the height must count the two lines kept,
    // not those dropped.
    EstiloDeParrafo centrado;
    centrado.alineado = Alineado::centro;
    centrado.maxLineas = 2;
    centrado.espaciado = 0.6;
    const Parrafo p(tema(), palabras(60), centrado);
    const QStringList lineas = p.lineas(200);
    ASSERT_EQ(lineas.size(), 2);
    EXPECT_TRUE(lineas[1].endsWith(u'…'));
    EXPECT_LE(p.anchoNatural(200), 200);
    EXPECT_DOUBLE_EQ(p.alto(200), 2 * p.altoDeLinea());
    // A line feed starts a line; a word wider than the line breaks between characters.
    const Parrafo q(tema(), QStringLiteral("uno\ndos ") + QString(40, u'm'));
    const QStringList otras = q.lineas(100);
    // At least four: the two short words take a line each and the run of 40 letters needs two or
    // more.
    ASSERT_GE(otras.size(), 4);
    EXPECT_EQ(otras[0], QStringLiteral("uno"));
    EXPECT_EQ(otras[1], QStringLiteral("dos"));
    // Joining the pieces gives back the 40 letters, so breaking inside a word neither loses a
    // character nor adds a hyphen.
    EXPECT_EQ(otras.mid(2).join(QString()), QString(40, u'm'));
}

// Boxes that the painted probes were given, in the PDF's user space.
struct Sondas {
    // Filled in painting order, which the tests use to match a box with its probe.
    std::vector<QRectF> cajas;
    // The painter keeps a pointer to this object, so it must stay in place and outlive the writing
    // of the flow. A width of −1 makes the probe take all the width it is offered, as the 520 of
    // the last expected box shows.
    Bloque sonda(double ancho, double alto) {
        return std::make_shared<Pintado>(ancho, alto, [this](PaginaPdf& p, const QRectF& c) {
            // Mapping turns the page upside down, so the y recorded is the bottom edge of the box,
            // measured from the foot of the page.
            cajas.push_back(p.transformacion().mapRect(c));
        });
    }
};

TEST(Elementos, FilasCajasYColumnasDanASuContenidoSuCajaFinal) {
    Sondas s;
    EstiloDeCaja recuadro;
    // Sides are given as left, top, right, bottom. The margin lies outside the box and the inset
    // inside; the border takes no room from the content.
    recuadro.margen = {5, 6, 7, 8};
    recuadro.relleno = Lados::todos(10);
    recuadro.fondo = QColor(0xf8, 0xfa, 0xfc);
    recuadro.bordes(Trazo{});
    recuadro.radio = 4;
    EstiloDeCaja soloAbajo;
    soloAbajo.abajo = Trazo{};
    // The cells cover the ways to get a width: a fixed one, a share of what the gaps leave, the
    // content's own, and two that split the remainder evenly. The tallest cell, 30, sets the
    // height of the row, and the others are centred in it.
    const Bloque fila = std::make_shared<Fila>(
        std::vector<CeldaDeFila>{
            {s.sonda(-1, 20), {AnchoEnFila::fijo, 100}},
            {s.sonda(-1, 30), {AnchoEnFila::proporcional, 0.25}},
            {s.sonda(40, 10), {AnchoEnFila::natural}},
            {s.sonda(-1, 10), {AnchoEnFila::resto}},
            {std::make_shared<Caja>(s.sonda(-1, 10), soloAbajo), {AnchoEnFila::resto}},
        },
        10, Vertical::centro);
    Flujo flujo;
    GrupoDePaginas g;
    g.ancho = 560;
    g.alto = 400;
    g.margenes = {20, 30, 20, 30};
    g.contenido = {std::make_shared<Caja>(fila, recuadro),
                   std::make_shared<Columna>(std::vector<Bloque>{s.sonda(50, 5)}, Alineado::centro),
                   std::make_shared<Regla>(Trazo{}), std::make_shared<Espacio>(7), s.sonda(-1, 5)};
    flujo.anadir(g);
    const PdfEnDisco pdf(escribir(flujo));
    // Five probes in the row, one in the column and the one at the end.
    ASSERT_EQ(s.cajas.size(), size_t(7));
    // Inside: 520 − 12 of margin − 20 of inset = 488, less four gaps of 10: 448; a quarter
    // of it is 112, and 448 − 100 − 112 − 40 = 196 shared by the two remaining cells.
    const double arriba = 400 - 30 - 6 - 10;  // the row's top in user space
    // The row starts at x = 20 + 5 + 10 = 35, and each next cell at the previous one's right edge
    // plus 10: 35 + 100 + 10 = 145, then 267, 317 and 425. Its top is at 354, so a probe of 20 in
    // the row of 30 has its bottom 25 lower, at 329. The fifth probe keeps its full height of 10
    // although its box has a border below. The centred one stands at 20 + (520 − 50) / 2 = 255.
    // The last lies below the rule's 1 point and the space of 7.
    const QRectF esperadas[] = {
        {35, arriba - 25, 100, 20},  // centred in the row's 30
        {145, arriba - 30, 112, 30},
        {267, arriba - 20, 40, 10},
        {317, arriba - 20, 98, 10},
        {425, arriba - 20, 98, 10},
        {255, arriba - 30 - 10 - 8 - 5, 50, 5},
        {20, arriba - 30 - 10 - 8 - 5 - 1 - 7 - 5, 520, 5},
    };
    for (size_t i = 0; i < s.cajas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(s.cajas[i].x(), esperadas[i].x(), 1e-6);
        EXPECT_NEAR(s.cajas[i].y(), esperadas[i].y(), 1e-6);
        EXPECT_NEAR(s.cajas[i].width(), esperadas[i].width(), 1e-6);
        EXPECT_NEAR(s.cajas[i].height(), esperadas[i].height(), 1e-6);
    }
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
}

// A page of 300 with margins of 10, most of it taken before the block.
struct Relleno {
    // Less the two margins of 10, a page holds 280 points of content.
    static constexpr double kAltoDePagina = 300;
    static GrupoDePaginas grupo(std::vector<Bloque> contenido) {
        GrupoDePaginas g;
        g.ancho = 300;
        g.alto = kAltoDePagina;
        g.margenes = Lados::todos(10);
        g.contenido = std::move(contenido);
        return g;
    }
};

// Each line is a child of its own, so the column can be split between any two of them unless it is
// wrapped to stay whole.
Bloque lineasNumeradas(int n, const QString& prefijo) {
    std::vector<Bloque> hijos;
    for (int i = 1; i <= n; ++i) {
        hijos.push_back(parrafo(prefijo + QString::number(i)));
    }
    return std::make_shared<Columna>(std::move(hijos));
}

TEST(Flujo, UnBloqueEnteroQueNoCabeSeMueveYUnoMasAltoQueLaPaginaTermina) {
    // The spacer leaves 40 points, room for three of the five lines. Kept whole, the block moves
    // to page 2 entirely; otherwise it starts on page 1 and finishes on page 2.
    const struct {
        bool entero;
        int paginaDeLaPrimera;
    } casos[] = {{true, 2}, {false, 1}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.entero);
        const Bloque bloque = lineasNumeradas(5, QStringLiteral("bloque-"));
        Flujo flujo;
        flujo.anadir(Relleno::grupo(
            {std::make_shared<Espacio>(240), caso.entero ? entero(bloque) : bloque}));
        const PdfEnDisco pdf(escribir(flujo));
        EXPECT_EQ(pdf.paginas(), 2);
        // The line break in the search text keeps a number from matching a longer one that starts
        // the same, as "l-1" and "l-10" do further down.
        EXPECT_EQ(pdf.texto(caso.paginaDeLaPrimera).contains(QStringLiteral("bloque-1\n")), true);
        EXPECT_TRUE(pdf.texto(2).contains(QStringLiteral("bloque-5\n")));
    }

    // Sixty lines kept whole, after a first line on the first page: they start a page of their
    // own and run on over the next ones, every line once and in order.
    Flujo flujo;
    // About 24 lines fit a page, so the sixty take three pages after the first. The box of 400
    // fits no page at all; the flow must place it anyway and go on, or the last paragraph would
    // never be reached.
    flujo.anadir(Relleno::grupo(
        {parrafo(QStringLiteral("antes")), entero(lineasNumeradas(60, QStringLiteral("l-"))),
         std::make_shared<Caja>(nullptr,
                                [] {
                                    EstiloDeCaja e;
                                    e.alto = 400;  // taller than the page and not splittable
                                    return e;
                                }()),
         parrafo(QStringLiteral("después"))}));
    const PdfEnDisco pdf(escribir(flujo));
    const int n = pdf.paginas();
    ASSERT_GE(n, 5);
    EXPECT_FALSE(pdf.texto(1).contains(QStringLiteral("l-1\n")));
    EXPECT_TRUE(pdf.texto(n).contains(QStringLiteral("después")));
    // pdftotext ends a page with a form feed, so splitting at line breaks alone would glue it to
    // the first line of the next page.
    const QStringList todo =
        pdf.texto().split(QRegularExpression(QStringLiteral("[\\n\\f]")), Qt::SkipEmptyParts);
    QStringList numeradas;
    for (const QString& l : todo) {
        if (l.startsWith(QStringLiteral("l-"))) {
            numeradas << l.trimmed();
        }
    }
    // The exact number rules out both lost and repeated lines; the loop then checks their order.
    ASSERT_EQ(numeradas.size(), 60);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(numeradas[i], QStringLiteral("l-%1").arg(i + 1));
    }
}

// The page (from 1) of the first word with this text; 0 when there is none.
int paginaDe(const PdfEnDisco& pdf, const QString& palabra) {
    // Whole words are compared, so "b-1" does not find "b-10".
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        if (p.texto == palabra) {
            return p.pagina;
        }
    }
    return 0;
}

TEST(Flujo, UnEncabezadoVaALaPaginaDeSuPrimerBloque) {
    // Pages of 280 points of content; a line is 11.6 points tall.
    const Bloque encabezado = conElSiguiente(parrafo(QStringLiteral("encabezado")));
    // A second heading, to check that a chain of them moves together with the block that follows
    // the last.
    const Bloque rotulo = conElSiguiente(parrafo(QStringLiteral("rótulo")));
    // Kept whole, this block needs room for its three lines at once, while the text after it can
    // be split and asks for a single line.
    const Bloque bloque = entero(lineasNumeradas(3, QStringLiteral("b-")));
    const Bloque texto = parrafo(QStringLiteral("p-1\np-2\np-3\np-4"));
    auto espacio = [](double alto) {
        return std::make_shared<Espacio>(alto);
    };
    EstiloDeCaja fija;
    // Fits an empty page of 280 but not under a heading: 275 + 11.6 is more than 280. Unlike the
    // 24 lines further down, it has no first part to give.
    fija.alto = 275;
    const Bloque alto = std::make_shared<Caja>(parrafo(QStringLiteral("b-1")), fija);
    // A label with room below it: its line fits in 12 points, its margin does not.
    EstiloDeCaja debajo;
    // Line and margin together need about 14.6 points, more than the 12 left by a spacer of 268.
    debajo.margen.abajo = 3;
    const Bloque etiqueta =
        conElSiguiente(std::make_shared<Caja>(parrafo(QStringLiteral("encabezado")), debajo));
    const double linea = parrafo(QStringLiteral("p-1"))->alto(280);
    // The cases below hold only for these line heights. Stating them as assertions makes a change
    // of font or default size stop here, instead of letting a case pass or fail for another
    // reason.
    ASSERT_LT(linea, 12);
    // Twenty-four lines kept whole fit a page, but not under the heading.
    const Bloque casiUnaPagina = entero(lineasNumeradas(24, QStringLiteral("b-")));
    ASSERT_LE(casiUnaPagina->alto(280), 280);
    ASSERT_GT(casiUnaPagina->alto(280) + linea, 280);
    // The spacer sets the room left of 280. With 240 there are 40 points, less than the heading
    // plus three lines (about 46.5), so both move. With 260 there are 20, less than heading plus
    // one line (23.3); with 250 there are 30, which is enough. With 230 there are 50, but two
    // headings and the block need about 58. A heading already at the top of a page stays, since
    // moving it would gain nothing.
    const struct {
        const char* caso;
        std::vector<Bloque> contenido;
        int paginaDelEncabezado;
        const char* primero;  // the first word of what it heads
        int paginaDelPrimero;
    } casos[] = {
        {"a block kept whole moves", {espacio(240), encabezado, bloque}, 2, "b-1", 2},
        {"no line of a text fits", {espacio(260), encabezado, texto}, 2, "p-1", 2},
        {"a line of a text fits", {espacio(250), encabezado, texto}, 1, "p-1", 1},
        {"two headings in a row", {espacio(230), encabezado, rotulo, bloque}, 2, "b-1", 2},
        {"alone on its page it stays", {encabezado, alto}, 1, "b-1", 2},
        {"its line fits but not its margin", {espacio(268), etiqueta, texto}, 2, "p-1", 2},
        {"at the top of a page, a block kept whole gives it its first part",
         {encabezado, casiUnaPagina},
         1,
         "b-1",
         1},
        {"inside a column",
         {std::make_shared<Columna>(std::vector<Bloque>{espacio(240), encabezado, bloque})},
         2,
         "b-1",
         2},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        Flujo flujo;
        flujo.anadir(Relleno::grupo(caso.contenido));
        const PdfEnDisco pdf(escribir(flujo));
        EXPECT_EQ(paginaDe(pdf, QStringLiteral("encabezado")), caso.paginaDelEncabezado);
        EXPECT_EQ(paginaDe(pdf, QString::fromUtf8(caso.primero)), caso.paginaDelPrimero);
        // Compares pointers, not texts: this finds the case that was given this very label block,
        // and the label must land on the same page as the heading before it.
        if (std::find(caso.contenido.begin(), caso.contenido.end(), rotulo) !=
            caso.contenido.end()) {
            EXPECT_EQ(paginaDe(pdf, QStringLiteral("rótulo")), caso.paginaDelEncabezado);
        }
    }
}

// Gives one header row plus the number of rows asked for; the header is white on a dark fill and
// its text occurs nowhere else in the table.
Bloque tablaDeFilas(int filas, bool repetir) {
    EstiloDeParrafo cabecera;
    cabecera.negrita = true;
    cabecera.color = Qt::white;
    cabecera.alineado = Alineado::centro;
    std::vector<FilaDeTabla> r{
        {{parrafo(QStringLiteral("Nombre"), cabecera), parrafo(QStringLiteral("Detalle"), cabecera),
          parrafo(QStringLiteral("Nota"), cabecera)},
         QColor(0x0e, 0x74, 0x90)}};
    for (int i = 1; i <= filas; ++i) {
        // Every fifth row takes two lines: a row is kept whole.
        r.push_back({{parrafo(QStringLiteral("fila-%1").arg(i)),
                      parrafo(i % 5 == 0 ? QStringLiteral("dos\nlíneas-%1").arg(i)
                                         : QStringLiteral("una-%1").arg(i)),
                      parrafo(QStringLiteral("c"))},
                     std::nullopt});
    }
    EstiloDeTabla e;
    e.relleno = {6, 5, 6, 5};
    Trazo gris;
    gris.color = QColor(0xbd, 0xbd, 0xbd);
    gris.grosor = 0.5;
    e.bordes = BordesDeTabla::todos(gris);
    // The first row counts as the header whether or not it is repeated, so the two variants differ
    // in the repetition alone.
    e.filasDeCabecera = 1;
    e.repetirCabecera = repetir;
    // A fixed column, one that takes the space left over and one as wide as its content, so the
    // widths must be the same on the pages that follow.
    return std::make_shared<Tabla>(
        std::vector<AnchoDeColumna>{
            {AnchoDeColumna::fijo, 70}, {AnchoDeColumna::relativo, 2}, {AnchoDeColumna::contenido}},
        std::move(r), e);
}

TEST(Tabla, RepiteSuCabeceraEnCadaPaginaSoloSiSeLePide) {
    for (const bool repetir : {true, false}) {
        SCOPED_TRACE(repetir);
        Flujo flujo;
        GrupoDePaginas g;
        g.margenes = {46, 40, 46, 46};
        g.contenido = {parrafo(QStringLiteral("Antes de la tabla")), tablaDeFilas(80, repetir)};
        flujo.anadir(g);
        const PdfEnDisco pdf(escribir(flujo));
        const int n = pdf.paginas();
        // With a single page the repeated and the unrepeated header would look alike.
        ASSERT_GE(n, 2);
        for (int i = 1; i <= n; ++i) {
            SCOPED_TRACE(i);
            // The condition groups as (repetir || i == 1) ? 1 : 0: once on each page when
            // repeated, otherwise on the first page alone.
            EXPECT_EQ(pdf.texto(i).count(QStringLiteral("Nombre")), repetir || i == 1 ? 1 : 0);
        }
        // Both lines of a two-line row stand on one page.
        const auto palabras = pdf.palabras();
        for (const auto& p : palabras) {
            if (p.texto.startsWith(QStringLiteral("líneas-"))) {
                // "dos" appears in 16 rows, so finding it on the same page proves nothing. It must
                // also stand one word height above "líneas-N", within a point, which ties it to
                // the same row.
                bool conSuPrimera = false;
                for (const auto& q : palabras) {
                    conSuPrimera |= q.pagina == p.pagina && q.texto == QStringLiteral("dos") &&
                                    std::abs(q.yMin - (p.yMin - (p.yMax - p.yMin))) < 1;
                }
                EXPECT_TRUE(conSuPrimera) << p.texto.toStdString();
            }
        }
        // No row is lost or drawn twice at a page break.
        EXPECT_EQ(pdf.texto().count(QStringLiteral("fila-")), 80);
    }
}

TEST(Tabla, RepartenSusColumnasFijasRelativasYPorContenido) {
    const auto celda = [](const QString& t) {
        return parrafo(t);
    };
    // Measured rather than written down, so the expected widths follow the font.
    const double corto = Parrafo(tema(), QStringLiteral("abc")).anchoNatural(1000);
    // All widths are for a table of 500. After a fixed 100, the other 400 are shared 1 to 3 as 100
    // and 300. A content column takes its text plus 10 of inset, and a relative one gets what
    // remains. Content columns alone stay narrow unless the table must fill its width; then two
    // equal ones grow to 250 each.
    const struct {
        std::vector<AnchoDeColumna> columnas;
        bool llenar;
        std::vector<double> esperados;
    } casos[] = {
        {{{AnchoDeColumna::fijo, 100},
          {AnchoDeColumna::relativo, 1},
          {AnchoDeColumna::relativo, 3}},
         true,
         {100, 100, 300}},
        {{{AnchoDeColumna::fijo, 100}, {AnchoDeColumna::contenido}, {AnchoDeColumna::relativo, 1}},
         true,
         {100, corto + 10, 400 - corto - 10}},
        {{{AnchoDeColumna::contenido}, {AnchoDeColumna::contenido}},
         false,
         {corto + 10, corto + 10}},
        {{{AnchoDeColumna::contenido}, {AnchoDeColumna::contenido}}, true, {250, 250}},
    };
    for (const auto& caso : casos) {
        EstiloDeTabla e;
        e.relleno = {5, 0, 5, 0};
        e.llenarAncho = caso.llenar;
        const Tabla t(caso.columnas,
                      {{{celda(QStringLiteral("abc")), celda(QStringLiteral("abc")),
                         celda(QStringLiteral("abc"))},
                        std::nullopt}},
                      e);
        const std::vector<double> w = t.anchos(500);
        ASSERT_EQ(w.size(), caso.esperados.size());
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_NEAR(w[i], caso.esperados[i], 1e-6) << i;
        }
    }
}

TEST(Flujo, GruposDeTamanosDistintosCuentanTodasLasPaginas) {
    // The background is given the whole page, margins ignored.
    Sondas fondos;
    // One probe is built per page, so the recorded boxes can be indexed by page. It asks for no
    // height, yet must receive the full page.
    const Marco fondo = [&fondos](const Folio&) {
        return fondos.sonda(-1, 0);
    };
    Flujo flujo;
    GrupoDePaginas vertical;
    vertical.margenes = {46, 40, 46, 46};
    vertical.fondo = fondo;
    vertical.pie = pieConCuenta();
    // Long enough for two pages or more, so the landscape groups do not begin right after page 1.
    vertical.contenido = {parrafo(palabras(1500))};
    flujo.anadir(vertical);
    for (int semana : {1, 3}) {
        // Each group starts a page of its own, with width and height swapped for landscape.
        GrupoDePaginas apaisado;
        apaisado.ancho = kA4Alto;
        apaisado.alto = kA4Ancho;
        apaisado.margenes = {30, 28, 30, 30};
        apaisado.fondo = fondo;
        apaisado.pie = pieConCuenta();
        apaisado.contenido = {parrafo(QStringLiteral("Semana %1").arg(semana))};
        flujo.anadir(apaisado);
    }
    DocumentoPdf documento;
    const int n = flujo.escribirEn(documento);
    const PdfEnDisco pdf(documento.bytes());
    ASSERT_EQ(pdf.paginas(), n);
    const QList<QSizeF> tamanos = pdf.tamanos();
    ASSERT_EQ(tamanos.size(), n);
    ASSERT_GE(n, 4);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        // The two landscape groups hold one short paragraph each, so they are the last two pages.
        const bool apaisada = i >= n - 2;
        EXPECT_EQ(tamanos[i], apaisada ? QSizeF(841.89, 595.28) : QSizeF(595.28, 841.89));
        EXPECT_EQ(fondos.cajas.at(i), QRectF(QPointF(0, 0), apaisada ? QSizeF(kA4Alto, kA4Ancho)
                                                                     : QSizeF(kA4Ancho, kA4Alto)));
        // Numbering runs on across the groups and the total counts the pages of all of them, not
        // those of the current group.
        EXPECT_TRUE(pdf.texto(i + 1).contains(QStringLiteral("Página %1 de %2").arg(i + 1).arg(n)));
    }
    EXPECT_TRUE(pdf.texto(n - 1).contains(QStringLiteral("Semana 1")));
    EXPECT_TRUE(pdf.texto(n).contains(QStringLiteral("Semana 3")));
}

TEST(Flujo, UnRolloEsTanAltoComoSuContenidoMasSusMargenes) {
    // The long case, about 1400 points of lines, is taller than an A4 page and must still come out
    // as one page.
    for (const int lineas : {3, 120}) {
        SCOPED_TRACE(lineas);
        const Bloque contenido = lineasNumeradas(lineas, QStringLiteral("renglón "));
        Flujo flujo;
        GrupoDePaginas rollo;
        rollo.ancho = 226.77;
        // Without a height the page is never broken; its height comes from the content.
        rollo.alto = std::nullopt;
        rollo.margenes = {11.34, 14.17, 11.34, 14.17};
        rollo.contenido = {contenido};
        flujo.anadir(rollo);
        const PdfEnDisco pdf(escribir(flujo));
        const QList<QSizeF> tamanos = pdf.tamanos();
        ASSERT_EQ(tamanos.size(), 1);
        EXPECT_NEAR(tamanos[0].width(), 226.77, 0.005);
        // The content is measured at the width between the margins, 226.77 − 2 × 11.34 = 204.09,
        // and the page adds 2 × 14.17 = 28.34 above and below. Measuring at the full width could
        // give fewer lines for text that wraps.
        EXPECT_NEAR(tamanos[0].height(), contenido->alto(226.77 - 22.68) + 28.34, 0.006);
        EXPECT_TRUE(pdf.texto().contains(QStringLiteral("renglón %1").arg(lineas)));
    }
}

}  // namespace
