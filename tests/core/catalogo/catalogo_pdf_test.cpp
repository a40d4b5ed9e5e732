/*
 * Checks the kit that draws a catalogue's PDF pages, first through the values it returns and then
 * through a finished page. Small builders supply fonts and shop data, and a `_Pincel` made from
 * the two hands out colours, texts and layout blocks. One helper stacks those blocks in a `Flujo`,
 * writes the document and records where chosen blocks should land. The last test reads that PDF
 * back with outside programs and compares words, links, pixels and the QR code with the recorded
 * boxes.
 */
#include "core/catalogo/catalogo_pdf.h"
#include "core/pdf/maqueta/disposicion.h"
#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include "herramientas_pdf.h"
#include "rasterizar_pdf.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace catalogo;

namespace {

const QStringList kFamiliasDelKit = {"Gelasio", "Playfair Display", "Montserrat", "Inter",
                                     "Nunito",  "Caveat",           "DejaVu Sans"};

// DejaVu under every family name the catalogues ask for.
std::shared_ptr<Recursos> recursosDeDejaVu() {
    auto r = std::make_shared<Recursos>();
    // The two font files are parsed once, and the same pair is then stored under each family name.
    const ParDeLetras par{FuenteTrueType::desdeBytes(fuenteDejaVu(true)),
                          FuenteTrueType::desdeBytes(fuenteDejaVu(false))};
    for (const QString& f : kFamiliasDelKit) {
        r->letras[f] = par;
    }
    return r;
}

// Each call returns a fresh object, so a test can alter its copy without touching another's. The
// date, address and phone below reappear literally in the expectations, so change them together.
std::shared_ptr<DatosCatalogo> datosDelKit(const QString& principal = "#0E3B2E") {
    auto d = std::make_shared<DatosCatalogo>();
    // The order is by role: fondo, principal, secundario, acento, bordes, disponible.
    d->colores = {"#FFFFFF", principal, "#C9A24A", "#D9465F", "#DDDDDD", "#16A34A"};
    d->fecha = QDateTime(QDate(2025, 12, 3), QTime(10, 0));
    d->tienda.nombre = "Bisutería Luna";
    d->tienda.direccion = "https://luna.tienda.ec";
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d->whatsapp = "https://wa.me/593991234567?text=Hola%20Bisuter%C3%ADa%20Luna";
    return d;
}

TEST(KitDelCatalogo, NumerosAzarYColores) {
    EXPECT_EQ(_n(12), "12.0");
    EXPECT_EQ(_n(595.275590551181), "595.3");
    // Rounding -0.04 to one decimal could print "-0.0"; the sign must be gone.
    EXPECT_EQ(_n(-0.04), "0.0");

    _Azar azar(21);
    const double esperados[] = {0.791157, 0.587486, 0.385395, 0.725999};
    // Each call advances the generator, so the values hold only in this order. The tolerance is
    // half a unit of the sixth decimal, the precision they are written with.
    for (double e : esperados) {
        EXPECT_NEAR(azar.siguiente(), e, 5e-7);
    }
    // The largest seed still multiplies without overflow.
    _Azar alto(2147483647);
    const double v = alto.siguiente();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 1);

    // The greys #777777 and #999999 bracket the point where a background starts to count as light.
    // Light ones take the dark ink, the others take white.
    const struct {
        const char* color;
        bool claro;
    } casos[] = {{"#FFFFFF", true},  {"#000000", false}, {"#999999", true},
                 {"#777777", false}, {"#C9A24A", true},  {"#D9465F", false}};
    for (const auto& c : casos) {
        EXPECT_EQ(_claro(_c(c.color)), c.claro) << c.color;
        EXPECT_EQ(_sobre(_c(c.color)), c.claro ? _Pincel::oscuro : _Pincel::blanco) << c.color;
    }
    EXPECT_EQ(_hex(_c("#C9A24A")), "#c9a24a");
    // Only a # with exactly six hex digits is accepted. This is stricter than QColor itself, which
    // also reads #FFF and the eight-digit form with alpha.
    for (const char* malo : {"#FFF", "C9A24A", "#C9A24", "#GGGGGG", "", "#C9A24A00"}) {
        EXPECT_FALSE(_c(malo).isValid()) << malo;
    }
}

TEST(KitDelCatalogo, ColorPrincipalFechaYColoresIlegibles) {
    const auto recursos = recursosDeDejaVu();
    // This yellow is too pale to read as text on white, so `principalEnBlanco` falls back to the
    // ink colour, while `principal` itself keeps the yellow for use as a background.
    const _Pincel claro(datosDelKit("#F2FF3D"), recursos);
    EXPECT_EQ(claro.principalEnBlanco(), _Pincel::tinta);
    EXPECT_EQ(_sobre(claro.principal), _Pincel::oscuro);
    const _Pincel oscuro(datosDelKit("#0E3B2E"), recursos);
    EXPECT_EQ(oscuro.principalEnBlanco(), _c("#0E3B2E"));
    EXPECT_EQ(_sobre(oscuro.principal), _Pincel::blanco);

    EXPECT_EQ(oscuro.alDia(), "Precios al 3-dic-2025");
    auto sinPrecios = datosDelKit();
    sinPrecios->ajustes.mostrarPrecios = false;
    EXPECT_EQ(_Pincel(sinPrecios, recursos).alDia(), "Catálogo al 3-dic-2025");

    // A colour the server sends in another form takes its role's default.
    auto ilegibles = datosDelKit();
    // Only the fourth and fifth entries are well formed, the fifth in lower case. The last lacks
    // its #, and its role's default is that same green.
    ilegibles->colores = {"#FFF", "rojo", "", "#D9465F", "#dddddd", "16A34A"};
    const _Pincel p(ilegibles, recursos);
    EXPECT_EQ(p.fondo, _c("#FFFFFF"));
    EXPECT_EQ(p.principal, _c("#1F2937"));
    EXPECT_EQ(p.secundario, _c("#E5E7EB"));
    EXPECT_EQ(p.acento, _c("#D9465F"));
    EXPECT_EQ(p.bordes, _c("#DDDDDD"));
    EXPECT_EQ(p.disponible, _c("#16A34A"));
}

TEST(KitDelCatalogo, LoQueFaltaSeDiceEnUnaFrase) {
    auto sinLetra = std::make_shared<Recursos>(*recursosDeDejaVu());
    sinLetra->letras.erase("Gelasio");
    // Returns the error's sentence, or a null string when nothing is thrown, which then fails the
    // comparison. Exceptions of another type pass through to the test runner.
    auto frase = [](const std::function<void()>& f) -> QString {
        try {
            f();
        } catch (const ErrorDeCatalogo& e) {
            return e.mensaje();
        }
        return {};
    };
    // Building the `_Pincel` is enough to report this missing family; no drawing method has to be
    // called.
    EXPECT_EQ(frase([&] { _Pincel(datosDelKit(), sinLetra); }),
              "Falta la letra «Gelasio» para el catálogo.");
    auto sinDejaVu = std::make_shared<Recursos>(*recursosDeDejaVu());
    sinDejaVu->letras.erase("DejaVu Sans");
    EXPECT_EQ(frase([&] { _Pincel(datosDelKit(), sinDejaVu).tema(); }),
              "Falta la letra «DejaVu Sans» para el catálogo.");
    // The key is absent, holds plain text instead of an object, or holds only a blank: all three
    // must end in the same sentence.
    for (const char* contacto :
         {R"({})", R"({"whatsapp":"099"})", R"({"whatsapp":{"bonito":" "}})"}) {
        auto d = datosDelKit();
        d->tienda.contacto = Json::parse(contacto);
        EXPECT_EQ(frase([&] { _Pincel(d, recursosDeDejaVu()).bandaDeContacto(1, 0); }),
                  "Falta el número de WhatsApp de la tienda.")
            << contacto;
    }
}

// The boxes are in points from the page's top left corner with y growing downwards, the same sense
// as the word positions they are compared with.
struct PaginaDelKit {
    QByteArray bytes;
    QRectF pedido, foto, vendida;
};

// The kit's pieces on one A4 page of its theme, at known places.
PaginaDelKit paginaDelKit() {
    auto d = datosDelKit();
    d->colores.secundario = "#FFF";  // unreadable: the tile takes the default #E5E7EB
    const _Pincel p(d, recursosDeDejaVu());
    const TemaDePagina tema = p.tema();
    PaginaDelKit r;

    const PrecioEscrito precio{"$12,00", "$15,00", "−20 %", "hasta el 5-dic"};
    // The sold-out row is given a price on purpose, so the test can show that it is not printed.
    FilaVariante agotada{"Rojo / M",
                         PrecioEscrito{"$9,00", std::nullopt, std::nullopt, std::nullopt}, true,
                         std::nullopt, "https://wa.me/593991234567?text=Rojo"};
    FilaVariante disponible{"Azul / S",
                            PrecioEscrito{"$8,00", "$10,00", std::nullopt, std::nullopt}, false,
                            std::nullopt, "https://wa.me/593991234567?text=Azul"};
    auto filaConLogo = std::make_shared<Fila>(
        std::vector<CeldaDeFila>{{p.logo(40), {AnchoEnFila::natural, 0}},
                                 {escrito("Luna sin logo", p.t(12)), {AnchoEnFila::resto, 0}}});
    auto fotoAgotada = std::make_shared<Fila>(std::vector<CeldaDeFila>{
        {p.foto(std::nullopt, 8, {.agotado = true}), {AnchoEnFila::fijo, 120}}});

    // The order matters: the loop below picks blocks 4, 7 and 9 by index, and the test counts on
    // the larger price and the variant links coming first. A block inserted earlier means updating
    // those numbers.
    std::vector<Bloque> contenido{
        p.tituloDeSeccion("Aretes ✓"),
        p.precio(precio, 20, {.conHasta = false, .etiquetaRebaja = true}),
        std::make_shared<Espacio>(10),
        p.precio(precio, 14),
        p.variante(agotada, 11),
        p.variante(disponible, 11),
        filaConLogo,
        fotoAgotada,
        std::make_shared<Espacio>(10),
        std::make_shared<Fila>(std::vector<CeldaDeFila>{
            {p.pedir(d->whatsapp, 12, {.lleno = true}), {AnchoEnFila::natural, 0}},
            {std::make_shared<Espacio>(0, 10), {AnchoEnFila::fijo, 10}},
            {p.pedir("javascript:alert(1)", 12), {AnchoEnFila::natural, 0}}}),
        std::make_shared<Espacio>(10),
        std::make_shared<Fila>(
            std::vector<CeldaDeFila>{{p.qr(d->tienda.direccion, 100), {AnchoEnFila::natural, 0}}}),
        std::make_shared<Espacio>(10),
        p.bandaDeContacto(1, 0),
        escrito("Añil ✓", p.t(12)),
    };
    // Where each piece lands, for the checks: the flow places them one under the other.
    double y = tema.margenes.arriba;
    const double ancho = tema.ancho - tema.margenes.horizontal();
    // Repeats the flow's stacking by adding up each block's height at the content width. It must
    // run before `contenido` is moved into the group, which leaves nothing to measure.
    for (size_t i = 0; i < contenido.size(); ++i) {
        const double alto = contenido[i]->alto(ancho);
        const QRectF caja(tema.margenes.izquierda, y, ancho, alto);
        if (i == 4) {
            r.vendida = caja;
        } else if (i == 7) {
            // The row spans the whole content width, but its tile fills only the fixed 120-point
            // cell, so the box is cut to that square.
            r.foto = QRectF(caja.topLeft(), QSizeF(120, 120));
        } else if (i == 9) {
            r.pedido = caja;
        }
        y += alto;
    }
    Flujo flujo;
    flujo.anadir(tema.grupo(std::move(contenido)));
    DocumentoPdf documento({"Bisutería Luna · Kit", "Bisutería Luna", {}, {}});
    flujo.escribirEn(documento);
    r.bytes = documento.bytes();
    QDir().mkpath(MARVESSA_CAPTURAS "/catalogos");
    QFile f(MARVESSA_CAPTURAS "/catalogos/kit.pdf");
    // An EXPECT is needed here because the ASSERT macros return without a value, which a function
    // returning a struct cannot do.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(r.bytes);
    return r;
}

TEST(KitDelCatalogo, LasPiezasEnUnaPaginaA4) {
    const PaginaDelKit k = paginaDelKit();
    const PdfEnDisco pdf(k.bytes);
    const Corrida revision = correr("qpdf", {"--check", pdf.ruta()});
    EXPECT_EQ(revision.codigo, 0) << revision.salida.toStdString();
    EXPECT_TRUE(correr("pdfinfo", {pdf.ruta()}).salida.contains("595.276 x 841.89 pts"));
    // Stops here otherwise, since the recorded boxes assume that everything fitted on one page.
    ASSERT_EQ(pdf.paginas(), 1);

    std::map<QString, std::vector<PdfEnDisco::Palabra>> donde;
    for (const auto& w : pdf.palabras()) {
        donde[w.texto].push_back(w);
    }
    // Price, struck before-price and label on one line, bottoms level; the end only with
    // `conHasta`.
    ASSERT_EQ(donde["$12,00"].size(), 2u);
    const auto& grande = donde["$12,00"][0];
    const auto& antes = donde["$15,00"][0];
    const auto& rebaja = donde["−20"][0];
    EXPECT_LT(grande.xMax, antes.xMin);
    EXPECT_LT(antes.xMax, rebaja.xMin);
    // The before-price is set smaller, so its top sits lower than the main price's while their
    // bottoms stay within 4 points.
    EXPECT_GT(antes.yMin, grande.yMin);
    EXPECT_LT(rebaja.yMin, grande.yMax);
    EXPECT_LT(std::abs(antes.yMax - grande.yMax), 4);
    EXPECT_EQ(donde["hasta"].size(), 1u);  // only the second block shows its end

    // The sold-out row: grey dot, "agotado", no price.
    const QString vendida = pdf.texto(1, k.vendida);
    EXPECT_TRUE(vendida.contains("Rojo / M")) << vendida.toStdString();
    EXPECT_TRUE(vendida.contains("agotado"));
    EXPECT_FALSE(vendida.contains("$9,00"));
    EXPECT_FALSE(pdf.texto().contains("$9,00"));
    EXPECT_TRUE(pdf.texto().contains("$8,00"));

    // A logo without a picture takes no width.
    ASSERT_EQ(donde["Luna"].size(), 1u);
    // 34 is the left margin in points, so the text beside the empty logo starts right at the edge.
    EXPECT_NEAR(donde["Luna"][0].xMin, 34, 0.5);

    // The order button links to the click-to-chat address over its box; the javascript one
    // links nowhere.
    const auto enlaces = pdf.enlaces(0);
    ASSERT_EQ(enlaces.size(), 3u);  // the two variant rows and the button
    const auto& boton = enlaces[2];
    EXPECT_EQ(boton.uri, datosDelKit()->whatsapp);
    const auto& pidelo = donde["Pídelo"][0];
    const double alto = kA4AltoExacto;
    EXPECT_LT(boton.caja.left(), pidelo.xMin);
    EXPECT_GT(boton.caja.right(), pidelo.xMax);
    // Link boxes use PDF coordinates, with y rising from the page's foot, so they are flipped. On
    // a page 841.89 high, a `bottom()` of 500 is an upper edge 341.89 below the top.
    EXPECT_LT(alto - boton.caja.bottom(), pidelo.yMin);
    EXPECT_GT(alto - boton.caja.top(), pidelo.yMax);
    EXPECT_NEAR(alto - boton.caja.bottom(), k.pedido.top(), 0.5);
    EXPECT_EQ(donde["Pídelo"].size(), 3u);  // two buttons and the contact band

    const PaginaRasterizada r(k.bytes, 0);
    // The tile without a photo: #E5E7EB (the default of the unreadable colour) at 45 % on white.
    const QColor tenue(qRound(255 + (0xE5 - 255) * 0.45), qRound(255 + (0xE7 - 255) * 0.45),
                       qRound(255 + (0xEB - 255) * 0.45));
    // Worked out, the blend is 243, 244, 246: for red, 255 - 26 × 0.45 = 243.3. The margin of 3
    // per comparison absorbs rasterising differences.
    EXPECT_TRUE(parecido(r.en(k.foto.center()), tenue, 3))
        << r.en(k.foto.center()).name().toStdString();
    // The sold-out dot, 0.55 × 11 across after nothing else, centred in the row.
    const QPointF punto(34 + 0.55 * 11 / 2, k.vendida.center().y());
    EXPECT_TRUE(parecido(r.en(punto), QColor("#BDBDBD"), 4)) << r.en(punto).name().toStdString();

    EXPECT_TRUE(pdf.texto().contains("Añil ✓"));
    EXPECT_TRUE(pdf.texto().contains("099 123 4567"));
    // Text extraction may keep or collapse the double spaces around the dot, so either spelling
    // passes.
    EXPECT_TRUE(pdf.texto().contains("luna.tienda.ec  ·  Precios al 3-dic-2025") ||
                pdf.texto().contains("luna.tienda.ec · Precios al 3-dic-2025"));

    // The skip leaves the test at once, so checks that don't need zbarimg belong above it.
    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        GTEST_SKIP() << "zbarimg (zbar-tools) no está instalado";
    }
    QTemporaryDir dir;
    // With `-singlefile` the image is named kit.png, without a page number, which is the name read
    // next.
    correr("pdftoppm", {"-r", "300", "-png", "-singlefile", pdf.ruta(), dir.filePath("kit")});
    const Corrida c = correr("zbarimg", {"-q", "--raw", dir.filePath("kit.png")});
    // `--raw` leaves out the symbol type before the content, and trimming removes the final
    // newline.
    EXPECT_EQ(c.salida.trimmed(), "https://luna.tienda.ec");
}

}  // namespace
