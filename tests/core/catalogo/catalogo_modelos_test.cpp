/*
 * Tests what the catalogue models share, and then the album model from start to finish. Ornaments
 * are compared as SVG strings; shared blocks are laid out by pdfDeBloques into a small PDF whose
 * words, boxes and links are read back. The album tests go through armarCatalogoPdf and the
 * fixture's local server, so session, photo download and caches take part too. Poppler's
 * command-line tools and qpdf do the reading and must be installed.
 */
#include "core/catalogo/armar_pdf.h"
#include "core/pdf/maqueta/documento_pdf.h"

#include "entorno.h"
#include "herramientas_pdf.h"
#include "imagen_de_prueba.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace catalogo;

namespace {

// The box of each word, by its text.
std::map<QString, QRectF> cajasDePalabras(const PdfEnDisco& pdf) {
    // Keyed by text, so a word that occurs twice keeps its last box. Callers use words that are
    // unique in their document.
    std::map<QString, QRectF> cajas;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        cajas[p.texto] = QRectF(QPointF(p.xMin, p.yMin), QPointF(p.xMax, p.yMax));
    }
    return cajas;
}

// Both ends are included and pages count from 1. The -raw option keeps the order in which the page
// writes its text, and the final "-" sends the result to standard output.
QString textoDePaginas(const PdfEnDisco& pdf, int desde, int hasta) {
    return correr("pdftotext", {"-f", QString::number(desde), "-l", QString::number(hasta), "-enc",
                                "UTF-8", "-raw", pdf.ruta(), "-"})
        .salida;
}

// Images drawn on that page, as pdfimages lists them.
int imagenesEnPagina(const PdfEnDisco& pdf, int pagina) {
    const QString lista = correr("pdfimages", {"-list", "-f", QString::number(pagina), "-l",
                                               QString::number(pagina), pdf.ruta()})
                              .salida;
    int n = 0;
    for (const QString& linea : lista.split('\n')) {
        // A row must open with two numbers, page and image, which leaves out the header and the
        // dashed rule. The condition is a bool, so it adds 0 or 1.
        n += QRegularExpression(R"(^\s*\d+\s+\d+\s+(image|smask))").match(linea).hasMatch() &&
             linea.contains(" image ");
    }
    return n;
}

// ASSERT_TRUE needs a function that returns void, and it leaves only this helper: a file that
// cannot be opened marks the test as failed, but the test itself goes on.
void guardarCaptura(const QString& nombre, const QByteArray& pdf) {
    const QString carpeta = QStringLiteral(MARVESSA_CAPTURAS) + "/catalogos";
    QDir().mkpath(carpeta);
    QFile f(carpeta + "/" + nombre + ".pdf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
}

// Returned through a pointer to non-const data so that each test can change its own copy before
// building. The fixed date keeps the result independent of the day the tests run.
std::shared_ptr<DatosCatalogo> datosDeLuna(Modelo modelo) {
    auto d = std::make_shared<DatosCatalogo>();
    d->ajustes.modelo = modelo;
    d->colores = {"#FFFFFF", "#0E3B2E", "#C9A24A", "#D9465F", "#DDDDDD", "#16A34A"};
    d->fecha = QDateTime(QDate(2025, 12, 3), QTime(10, 0));
    d->titulo = "Navidad 2025";
    d->tienda.nombre = "Bisutería Luna";
    d->tienda.direccion = "https://luna.tienda.ec";
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d->enlaceBase = "https://luna.tienda.ec/";
    d->whatsapp = "https://wa.me/593991234567?text=Hola";
    return d;
}

FilaProducto fila(const QString& id, const QString& nombre, const QStringList& fotos = {}) {
    FilaProducto f;
    f.id = id;
    f.nombre = nombre;
    f.fotos = fotos;
    f.precio = PrecioEscrito{.precio = "$12,00"};
    f.enlace = "https://luna.tienda.ec/#p/" + id;
    f.seccion = "Aretes";
    return f;
}

std::shared_ptr<const Recursos> letrasDelCatalogo() {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    return r;
}

QByteArray pdfDeBloques(const _Pincel& k, std::vector<Bloque> bloques, Marco pie = nullptr) {
    GrupoDePaginas g = k.tema().grupo(std::move(bloques));
    // Assigned even when pie is null, so the default call prints without a footer, whatever grupo
    // had set.
    g.pie = std::move(pie);
    Flujo flujo;
    flujo.anadir(std::move(g));
    DocumentoPdf documento;
    flujo.escribirEn(documento);
    return documento.bytes();
}

TEST(Adornos, EstrellaGranoYVariantesEnLinea) {
    const QString estrella =
        _estrella("#C9A24A", 50, 40, 10, {.giro = 0, .interior = 0.3, .puntas = 4});
    // The pattern itself contains )" and would end a plain raw string early, hence the delimiter
    // re.
    const QRegularExpression puntos(R"re(points="([^"]*)")re");
    const QStringList vertices = puntos.match(estrella).captured(1).split(' ');
    // Outer and inner vertices alternate, so 4 points make 8. The outer radius is 10, giving (60,
    // 40) at angle 0; the inner one is 0.3 × 10 = 3 at 45 degrees, giving 50 + 2.12 and 40 + 2.12.
    // The assertion stops the test before a shorter list is indexed.
    ASSERT_EQ(vertices.size(), 8);
    EXPECT_EQ(vertices[0], "60.0,40.0");
    EXPECT_EQ(vertices[1], "52.1,42.1");
    // By default the first point points up.
    EXPECT_TRUE(_estrella("#000000", 15, 15, 14).contains("points=\"15.0,1.0 "));

    const QString grano = _grano(kA4AnchoExacto, kA4AltoExacto);
    EXPECT_TRUE(grano.startsWith(
        R"(<circle cx="471.0" cy="494.6" r="0.6" fill="#7A6040" opacity="0.13"/>)"))
        << grano.left(120).toStdString();
    EXPECT_EQ(grano.count("<circle"), 420);
    EXPECT_EQ(_grano(kA4AnchoExacto, kA4AltoExacto), grano);

    EXPECT_TRUE(_corazon(20, 10, 34)
                    .contains("translate(20.0 10.0) rotate(0.0) scale(34.0)\" "
                              "opacity=\"1.0\""));
    // The curve runs from x = 2 to 12 to 22 at height 6. T mirrors the previous control point (7,
    // 1) to (17, 11), so the second half bends the other way.
    EXPECT_TRUE(_subrayado("#C9A24A", 30, 2).contains("d=\"M2 6 Q7.0 1.0 12.0 6.0 T22.0 6.0\""));
    EXPECT_EQ(_cinta("#A7B3A4", 20, 16).count("<line"), 3);  // d = 4, 11, 18

    const _Pincel k(datosDeLuna(Modelo::album), letrasDelCatalogo());
    FilaProducto p = fila("1", "Aretes");
    p.variantes = {
        {.nombre = "Talla M", .precio = PrecioEscrito{.precio = "$12,00"}, .agotado = true},
        {.nombre = "Talla L", .precio = PrecioEscrito{.precio = "$12,00"}},
        {.nombre = "Talla S"}};
    // A sold-out variant shows the word in place of its price, even though it has one, and a
    // variant without a price is its name alone.
    EXPECT_EQ(k.variantesEnLinea(p), "Talla M agotado  ·  Talla L $12,00  ·  Talla S");
}

TEST(BloquesCompartidos, VariantesPrecioFilasTituloContactoYPie) {
    auto datos = datosDeLuna(Modelo::album);
    datos->tienda.contacto = Json::parse(
        R"({"whatsapp":{"bonito":"099 123 4567"},"facebook":{"no":"texto"},
            "ubicacion":{"texto":"Centro Comercial Sol"}})");
    datos->tienda.entrega = Json::parse(R"({"retiro":{}})");
    const _Pincel k(datos, letrasDelCatalogo());

    // Nine variants, at most six listed; the product's own price never shows.
    FilaProducto p = fila("1", "Collar");
    p.precio = PrecioEscrito{.precio = "$99,00"};
    for (int i = 1; i <= 9; ++i) {
        p.variantes.push_back(
            {.nombre = QString("Tono%1").arg(i), .precio = PrecioEscrito{.precio = "$5,00"}});
    }
    FilaProducto todasAgotadas = fila("2", "Pulsera");
    todasAgotadas.precio = PrecioEscrito{.precio = "$77,00"};
    todasAgotadas.variantes = {{.nombre = "Única", .agotado = true}};
    {
        const PdfEnDisco pdf(pdfDeBloques(
            k,
            {_destacado(k, p, 6, 200, 10), _destacado(k, todasAgotadas, 6, 200, 10, true, true)}));
        const QString texto = pdf.texto();
        EXPECT_TRUE(texto.contains("Tono6"));
        EXPECT_FALSE(texto.contains("Tono7"));
        // 9 variants less the 6 listed leaves 3 for the closing line.
        EXPECT_TRUE(sinBlancos(texto).contains("y3opcionesmásenlapágina"));
        EXPECT_FALSE(texto.contains("$99,00"));
        EXPECT_FALSE(texto.contains("$77,00"));
        EXPECT_FALSE(texto.contains("Única"));
    }

    // Seven cells, three to a row: three rows, every cell of the same width.
    std::vector<Bloque> celdas;
    for (int i = 1; i <= 7; ++i) {
        celdas.push_back(escrito(QString("Celda%1").arg(i), k.t(10)));
    }
    const std::vector<Bloque> filas = _enFilas(celdas, 3);
    // Seven cells make rows of 3, 3 and 1. The last cell keeps its column: Celda7 starts where
    // Celda1 does.
    EXPECT_EQ(filas.size(), 3u);
    {
        const PdfEnDisco pdf(pdfDeBloques(k, filas));
        auto w = cajasDePalabras(pdf);
        const double x1 = w["Celda1"].left(), x2 = w["Celda2"].left(), x3 = w["Celda3"].left();
        EXPECT_NEAR(x2 - x1, x3 - x2, 0.05);
        EXPECT_NEAR(w["Celda4"].left(), x1, 0.05);
        EXPECT_NEAR(w["Celda7"].left(), x1, 0.05);
        EXPECT_LT(w["Celda1"].top(), w["Celda4"].top());
        EXPECT_LT(w["Celda4"].top(), w["Celda7"].top());
    }

    const Bloque titulo = escrito("Título", k.t(20));
    const std::vector<Bloque> soloTitulo = _conTitulo(titulo, {});
    ASSERT_EQ(soloTitulo.size(), 1u);
    // Blocks are shared pointers, so this compares identity: with nothing below it, the title
    // comes back as the same object.
    EXPECT_EQ(soloTitulo[0], titulo);
    const std::vector<Bloque> conDos = _conTitulo(titulo, {celdas[0], celdas[1]});
    ASSERT_EQ(conDos.size(), 2u);
    // The title is joined to the first block as one piece that may not be split, so a page cannot
    // end with a bare title. The second block passes through untouched, which leaves two blocks,
    // not three.
    EXPECT_TRUE(conDos[0]->entero());
    EXPECT_EQ(conDos[1], celdas[1]);

    // Pick-up alone is one row; a place without a map link is still printed; a page name
    // that is no text is left out.
    const std::vector<Bloque> contacto = k.filasDeContacto(_Pincel::tinta);
    // The two rows are the place and the pick-up. WhatsApp gets no row of its own here, as the
    // shop below with WhatsApp and pick-up shows: it has a single row.
    ASSERT_EQ(contacto.size(), 2u);
    {
        const QString texto = sinBlancos(PdfEnDisco(pdfDeBloques(k, contacto)).texto());
        EXPECT_TRUE(texto.contains("EstamosenCentroComercialSol"));
        EXPECT_TRUE(texto.contains("RetiroEnellocal"));
        EXPECT_FALSE(texto.contains("Facebook"));
    }
    auto soloRetiro = datosDeLuna(Modelo::album);
    soloRetiro->tienda.entrega = Json::parse(R"({"retiro":{}})");
    EXPECT_EQ(_Pincel(soloRetiro, letrasDelCatalogo()).filasDeContacto(_Pincel::tinta).size(), 1u);

    // Handles typed with their "@" print it once and link it encoded; a phone links its digits
    // only; a map link that is not a web address prints the place without a link.
    auto conArroba = datosDeLuna(Modelo::album);
    // The delimiter j is needed because alert(1)" contains )" and would close a plain raw string.
    conArroba->tienda.contacto = Json::parse(R"j({
        "telefono":{"bonito":"099 123 4567","numero":"+593 99-123-4567"},
        "instagram":" @luna.ec","tiktok":"@luna ec","facebook":"@Luna/Tienda",
        "ubicacion":{"texto":"Centro","enlace":"javascript:alert(1)"}})j");
    conArroba->tienda.entrega = Json::object();
    const _Pincel conArrobaKit(conArroba, letrasDelCatalogo());
    {
        const PdfEnDisco pdf(
            pdfDeBloques(conArrobaKit, conArrobaKit.filasDeContacto(_Pincel::tinta)));
        const QString texto = sinBlancos(pdf.texto());
        EXPECT_TRUE(texto.contains("Instagram@luna.ec")) << texto.toStdString();
        EXPECT_FALSE(texto.contains("@@"));
        QStringList enlaces;
        // Pages count from 0 here, unlike in textoDePaginas. The whole list is compared, so the
        // order counts as well, and a link on the place would fail as a fifth entry.
        for (const auto& a : pdf.enlaces(0)) {
            enlaces << a.uri;
        }
        EXPECT_EQ(enlaces, QStringList({"tel:+593991234567", "https://www.instagram.com/luna.ec/",
                                        "https://www.tiktok.com/@luna%20ec",
                                        "https://www.facebook.com/Luna%2FTienda"}));
    }

    // The footer of page 3 of 12.
    std::vector<Bloque> hojas;
    for (int i = 0; i < 12; ++i) {
        // Two unsplittable blocks of 600 do not fit on one A4 page 842 high, so 12 blocks give 12
        // pages.
        hojas.push_back(entero(std::make_shared<Espacio>(600)));
    }
    const _Pincel* kit = &k;
    // The footer runs once the pages are being written, inside pdfDeBloques. The lambda holds only
    // a pointer to k, which therefore has to outlive that call.
    const PdfEnDisco pdf(pdfDeBloques(k, hojas, [kit](const Folio& folio) {
        return kit->pieEn(folio, _Pincel::gris, kit->principal);
    }));
    const QString tercera = textoDePaginas(pdf, 3, 3).trimmed();
    EXPECT_TRUE(tercera.endsWith("3 / 12")) << tercera.toStdString();
    EXPECT_TRUE(tercera.contains("Pídelo por WhatsApp: 099 123 4567"));
}

// A whole album through the loopback server, signed in as an account of its own.
class ModeloAlbum : public ::testing::Test {
protected:
    // The session must be saved before an album is built. The five photos differ in hue, from 60
    // to 300, and albumCon may name only these paths.
    void SetUp() override {
        _olvidarCaches();
        esperar(e.tokens.saveSession(jwt(sub)));
        for (int i = 1; i <= 5; ++i) {
            e.server.on(
                "GET", "/f/" + std::to_string(i) + ".png",
                Respuesta{
                    .body =
                        pngDePrueba({300, 300}, QColor::fromHsv(i * 60, 200, 200)).toStdString(),
                    .contentType = "image/png"});
        }
    }
    void TearDown() override {
        _olvidarCaches();
        // The account's folder is named after the SHA-256 of "t1_" plus sub. Removing just that
        // one leaves the folders of other accounts alone.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/catalogos/" +
             QString::fromLatin1(
                 QCryptographicHash::hash(("t1_" + sub).c_str(), QCryptographicHash::Sha256)
                     .toHex()))
            .removeRecursively();
    }

    // Google Test creates a new fixture for each test, so each gets a fresh id and with it a
    // folder of its own.
    const std::string sub = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Entorno e;
};

// Gives conFoto available products with photos /f/1.png onwards, then a sold-out one with a photo
// of its own, and two equal combos.
DatosCatalogo albumCon(int conFoto) {
    DatosCatalogo d = *datosDeLuna(Modelo::album);
    Seccion s;
    s.titulo = "Aretes";
    for (int i = 1; i <= conFoto; ++i) {
        s.filas.push_back(
            fila(QString::number(i), QString("Aro%1").arg(i), {QString("/f/%1.png").arg(i)}));
    }
    FilaProducto agotado = fila("9", "Dije", {"/f/5.png"});
    agotado.agotado = true;
    s.filas.push_back(agotado);
    d.secciones.push_back(s);
    FilaCombo combo;
    combo.nombre = "Par";
    combo.contenido = "2 × Aro";
    combo.fotos = {"/f/1.png"};
    combo.precio = PrecioEscrito{.precio = "$20,00"};
    combo.ahorro = "Ahorras $4,00";
    d.combos = {combo, combo};
    return d;
}

TEST_F(ModeloAlbum, DocumentoPortadaConFotosYAgotadoSoloAdentro) {
    const QByteArray bytes = esperar(armarCatalogoPdf(e.api, albumCon(4)));
    guardarCaptura("album", bytes);
    const PdfEnDisco pdf(bytes);
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const QString info = correr("pdfinfo", {pdf.ruta()}).salida;
    EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+Bisutería Luna\n")));
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Bisutería Luna · Navidad 2025\n")));
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Velarix\n")));
    // A failed match turns into 0, which the next assertion catches.
    const int paginas = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
    ASSERT_GE(paginas, 3);

    // Four photo products: three photos on the cover; the sold-out one only inside.
    EXPECT_EQ(imagenesEnPagina(pdf, 1), 3);
    EXPECT_FALSE(textoDePaginas(pdf, 1, 1).contains("AGOTADO"));
    const QString adentro = textoDePaginas(pdf, 2, paginas - 1);
    EXPECT_TRUE(adentro.contains("AGOTADO"));
    EXPECT_TRUE(sinBlancos(adentro).contains("¡ComboPar!"));
    EXPECT_TRUE(textoDePaginas(pdf, paginas, paginas).contains("¿Te gustó algo?"));

    // Turns as the page writes them (y downwards, so the sine changes sign): the first combo
    // note by 0.6 × −0.045; the photo after the two combos by −0.02, its tape by 0.06 in
    // #A7B3A4.
    QTemporaryDir dir;
    const QString qdf = dir.filePath("album.pdf");
    // The QDF form leaves the page streams uncompressed, so that turn matrices can be searched as
    // plain text.
    correr("qpdf", {"--qdf", "--object-streams=disable", pdf.ruta(), qdf});
    QFile qf(qdf);
    ASSERT_TRUE(qf.open(QIODevice::ReadOnly));
    const QByteArray flujo = qf.readAll();
    // A matrix starts with cosine and sine: a turn of 0.6 × 0.045 = 0.027 gives 0.9996 and 0.027.
    // In the same way 0.02 gives 0.9998, and 0.06 gives 0.9982.
    const qsizetype nota = flujo.indexOf("\n0.9996 0.027 -0.027 0.9996 ");
    const qsizetype foto = flujo.indexOf("\n0.9998 0.02 -0.02 0.9998 ");
    ASSERT_GT(nota, 0);
    ASSERT_GT(foto, nota);
    const qsizetype cinta = flujo.indexOf("\n0.9982 -0.06 0.06 0.9982 ", foto);
    ASSERT_GT(cinta, foto);
    EXPECT_LT(flujo.indexOf("\n0.6549 0.702 0.6431 rg", cinta) - cinta, 400);

    // Two photo products: the main photo alone.
    _olvidarCaches();
    const PdfEnDisco dos(esperar(armarCatalogoPdf(e.api, albumCon(2))));
    EXPECT_EQ(imagenesEnPagina(dos, 1), 1);
}

TEST_F(ModeloAlbum, TodoModeloSeImprimeYSinWhatsappNoHayBytes) {
    // Walks the enum by number and relies on album being its last value: a model added after it
    // would not be visited.
    for (int m = 0; m <= int(Modelo::album); ++m) {
        EXPECT_NE(constructorDe(Modelo(m)), nullptr) << nombreDeModelo(Modelo(m)).toStdString();
    }
    DatosCatalogo sinWhatsapp = albumCon(1);
    // Only the contact data is emptied, while the ready-made link in whatsapp stays. The build
    // must refuse all the same, so it goes by the contact data.
    sinWhatsapp.tienda.contacto = Json::object();
    EXPECT_THROW(esperar(armarCatalogoPdf(e.api, sinWhatsapp)), ErrorDeCatalogo);
}

}  // namespace
