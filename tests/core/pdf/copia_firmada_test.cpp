/*
 * Checks the block that closes a signed copy: that it moves whole to the next page when it does
 * not fit, and that the place for the signature is recorded in the page dictionary at the right
 * coordinates. The first test lays the block out through Flujo; the second paints LugarDeLaFirma
 * straight onto a page. Layout measures y downward from the top, whereas the recorded corners
 * measure it upward from the bottom, so expected values are subtracted from the page height of
 * 842.
 */
#include "core/pdf/copia_firmada.h"
#include "core/pdf/maqueta/flujo.h"

#include "herramientas_pdf.h"

#include <gtest/gtest.h>

namespace {

// The fonts are parsed once and kept for later calls. The regular one comes first here, then the
// bold.
Tema tema() {
    static const Tema t{FuenteTrueType::desdeBytes(fuenteDejaVu(false)),
                        FuenteTrueType::desdeBytes(fuenteDejaVu(true))};
    return t;
}

// The record's page: 595 × 842, margins 44, 22, 44 and 20, content 507 wide.
QByteArray registro(std::vector<Bloque> contenido) {
    Flujo flujo;
    GrupoDePaginas g;
    g.ancho = 595;
    g.alto = 842;
    g.margenes = {44, 22, 44, 20};
    g.contenido = std::move(contenido);
    flujo.anadir(g);
    DocumentoPdf documento;
    flujo.escribirEn(documento);
    return documento.bytes();
}

TEST(CopiaFirmada, AlPieDeUnaPaginaLlenaPasaEnteraALaSiguienteConSuLugar) {
    // The height is asked at 507, the page's content width (595 - 44 - 44), so that it matches
    // what the layout will use.
    const double alto = copiaFirmada(tema())->alto(507);
    const double cuerpo = 842 - 22 - 20;
    const struct {
        double sobra;  // room left under the block on the first page; negative: short of it
        int pagina;    // from 0, the page with the place
    } casos[] = {{1, 0}, {-1, 1}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sobra);
        // The spacer fills the rest of the 800-point body: with 1 the block fits with a point to
        // spare, with -1 it lacks one and must move entirely.
        const double antes = cuerpo - alto - caso.sobra;
        const PdfEnDisco pdf(registro({std::make_shared<Espacio>(antes), copiaFirmada(tema())}));
        ASSERT_EQ(pdf.paginas(), caso.pagina + 1);
        for (int i = 0; i <= caso.pagina; ++i) {
            SCOPED_TRACE(i);
            const QList<double> l = pdf.lugaresDeFirma(i);
            // The page left behind must hold neither the recorded place nor the caption, or the
            // block was split.
            if (i != caso.pagina) {
                EXPECT_TRUE(l.isEmpty());
                EXPECT_FALSE(pdf.texto(i + 1).contains(QStringLiteral("Copia fiel")));
                continue;
            }
            ASSERT_EQ(l.size(), 4);
            // Centred in the content: 44 + (507 - 260) / 2 = 167.5.
            EXPECT_NEAR(l[0], 167.5, 1e-3);
            EXPECT_NEAR(l[2], 167.5 + 260, 1e-3);
            EXPECT_NEAR(l[3] - l[1], 62, 1e-3);
            // Under it: 2 of space, the rule, 4 and the caption, down to the block's end.
            const double fin = 842 - 22 - (i == 0 ? antes : 0) - alto;
            EXPECT_GT(l[1], fin);
            EXPECT_LT(l[1] - fin, 30);
            const QString texto = pdf.texto(i + 1);
            EXPECT_TRUE(texto.contains(QStringLiteral("Copia fiel de la historia clínica")));
            EXPECT_TRUE(
                texto.contains(QStringLiteral("Firma electrónica de quien entrega la copia")));
        }
    }

    const PdfEnDisco sinBloque(registro({std::make_shared<Espacio>(cuerpo - 10)}));
    EXPECT_TRUE(sinBloque.lugaresDeFirma(0).isEmpty());
}

TEST(LugarDeLaFirma, LlevaSusDosEsquinasPorLaTransformacionDeLaPagina) {
    const struct {
        const char* nombre;
        std::function<void(PaginaPdf&)> mover;
        // Left, bottom, right and top while nothing is turned. Drawn at (100, 100) with size 260 ×
        // 62, the place spans 842 - 162 = 680 to 842 - 100 = 742; moving it 20 down lowers both by
        // 20.
        QList<double> esperado;
    } casos[] = {
        {"sin mover", [](PaginaPdf&) {}, {100, 680, 360, 742}},
        {"trasladada", [](PaginaPdf& p) { p.trasladar(10, 20); }, {110, 660, 370, 722}},
        // A quarter turn about (100, 100): the corners come crossed, as the key allows.
        {"girada",
         [](PaginaPdf& p) {
             // The lower left corner (100, 162) goes to (38, 100) and the upper right (360, 100)
             // to (100, 360); from the foot those heights are 742 and 482.
             p.rotar(90, {100, 100});
         },
         {38, 742, 100, 482}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DocumentoPdf documento;
        PaginaPdf& pagina = documento.nuevaPagina(595, 842);
        // The transformation must be set before painting, since the corners are carried through
        // the one in force at that moment.
        caso.mover(pagina);
        // The room it is given does not change its size.
        const LugarDeLaFirma lugarDeLaFirma;
        EXPECT_EQ(lugarDeLaFirma.alto(500), 62);
        EXPECT_EQ(lugarDeLaFirma.anchoNatural(500), 260);
        lugarDeLaFirma.pintar(pagina, QRectF(100, 100, 500, 500));
        const QByteArray bytes = documento.bytes();
        // Plain decimals only: the key's readers take no exponent.
        static const QRegularExpression clave(QStringLiteral("/VelarixFirma\\s*\\[([^\\]]*)\\]"));
        static const QRegularExpression decimal(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
        // A missing key gives an empty capture and so no numbers, which the size check below
        // reports.
        const QStringList numeros =
            clave.match(QString::fromLatin1(bytes)).captured(1).split(u' ', Qt::SkipEmptyParts);
        ASSERT_EQ(numeros.size(), 4);
        for (const QString& n : numeros) {
            EXPECT_TRUE(decimal.match(n).hasMatch()) << n.toStdString();
        }
        const PdfEnDisco pdf(bytes);
        const QList<double> l = pdf.lugaresDeFirma(0);
        ASSERT_EQ(l.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(l[i], caso.esperado[i], 1e-3) << i;
        }
    }
}

}  // namespace
