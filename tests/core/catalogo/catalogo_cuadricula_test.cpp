#include "core/catalogo/armar_pdf.h"

#include "herramientas_pdf.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace catalogo;

namespace {

std::shared_ptr<DatosCatalogo> cuadriculaDeSol() {
    auto d = std::make_shared<DatosCatalogo>();
    d->ajustes.modelo = Modelo::cuadricula;
    d->colores = {"#FFFFFF", "#1F3A5F", "#E8EEF5", "#D9465F", "#DDDDDD", "#16A34A"};
    d->fecha = QDateTime(QDate(2025, 1, 1), QTime(10, 0));
    d->titulo = "Verano";
    d->tienda.nombre = "Tienda Sol";
    d->tienda.direccion = "https://sol.tienda.ec";
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 765 4321"}})");
    d->enlaceBase = "https://sol.tienda.ec/";
    d->whatsapp = "https://wa.me/593997654321?text=Hola";
    return d;
}

FilaProducto filaDeSol(int i) {
    FilaProducto f;
    f.id = QString::number(i);
    f.nombre = QStringLiteral("Gorra%1").arg(i);
    f.precio = PrecioEscrito{.precio = "$9,00"};
    f.enlace = "https://sol.tienda.ec/#p/" + f.id;
    f.seccion = "Gorras";
    return f;
}

QByteArray pdfDeSol(const std::shared_ptr<DatosCatalogo>& d) {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    return catalogoPdf(d, r);
}

QString sinEspacios(QString texto) {
    return texto.remove(QLatin1Char(' '));
}

int paginasDe(const PdfEnDisco& pdf) {
    const QString info = correr("pdfinfo", {pdf.ruta()}).salida;
    return QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
}

void capturasDeSol(const PdfEnDisco& pdf, const QString& modelo = "cuadricula") {
    const QString carpeta = QStringLiteral(MARVESSA_CAPTURAS);
    QDir().mkpath(carpeta + "/catalogos");
    QFile::remove(carpeta + "/catalogos/" + modelo + ".pdf");
    QFile::copy(pdf.ruta(), carpeta + "/catalogos/" + modelo + ".pdf");
    for (int n : {1, 2}) {
        correr("pdftoppm", {"-r", "60", "-png", "-singlefile", "-f", QString::number(n), "-l",
                            QString::number(n), pdf.ruta(),
                            carpeta + "/catalogo-" + modelo + "-" + QString::number(n)});
    }
}

TEST(ModeloCuadricula, TapasCabeceraYPie) {
    auto d = cuadriculaDeSol();
    Seccion s;
    s.titulo = "Gorras";
    for (int i = 1; i <= 4; ++i) {
        s.filas.push_back(filaDeSol(i));
    }
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    capturasDeSol(pdf);
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const QString info = correr("pdfinfo", {"-f", "1", "-l", "3", pdf.ruta()}).salida;
    EXPECT_EQ(info.count("595.276 x 841.89 pts"), 3) << info.toStdString();
    ASSERT_EQ(paginasDe(pdf), 3);

    // Cover without text and not wholesale: the band holds only its fixed lines.
    const QString tapa = pdf.textoEnOrden(1);
    EXPECT_TRUE(sinEspacios(tapa).contains("CATÁLOGO"));
    EXPECT_TRUE(tapa.contains("Verano"));
    EXPECT_TRUE(tapa.contains("Míralo al día en"));
    EXPECT_TRUE(tapa.contains("Precios al 1-ene-2025"));
    EXPECT_FALSE(tapa.contains("Precios por mayor"));

    // Grid page: the section right under the header, four cards, the footer with the count.
    const QString adentro = pdf.textoEnOrden(2);
    EXPECT_TRUE(adentro.contains("Tienda Sol"));
    EXPECT_LT(adentro.indexOf("Verano"), adentro.indexOf("Gorras"));
    EXPECT_FALSE(adentro.contains("Combos"));
    EXPECT_EQ(adentro.count("Pedir"), 4);
    EXPECT_TRUE(adentro.trimmed().endsWith("2 / 3")) << adentro.toStdString();
    EXPECT_TRUE(adentro.contains("Pídelo por WhatsApp: 099 765 4321"));

    // The fourth card, alone on its row, as wide as the first.
    std::map<QString, PdfEnDisco::Palabra> palabras;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        palabras.emplace(p.texto, p);
    }
    ASSERT_TRUE(palabras.count("Gorra1") && palabras.count("Gorra4") && palabras.count("Gorra2"));
    EXPECT_NEAR(palabras.at("Gorra1").xMin, palabras.at("Gorra4").xMin, 0.5);
    EXPECT_GT(palabras.at("Gorra4").yMin, palabras.at("Gorra1").yMin + 100);
    const double paso = palabras.at("Gorra2").xMin - palabras.at("Gorra1").xMin;
    EXPECT_NEAR(paso, (595.28 - 68 - 20) / 3 + 10, 1);

    // Back page with only WhatsApp: no contact rows, the bottom lines.
    const QString atras = pdf.textoEnOrden(3);
    EXPECT_TRUE(atras.contains("¿Te gustó algo?"));
    EXPECT_TRUE(atras.contains("099 765 4321"));
    EXPECT_FALSE(atras.contains("Llámanos"));
    EXPECT_TRUE(atras.contains("Todo el catálogo, al día: sol.tienda.ec"));

    if (QStandardPaths::findExecutable("zbarimg").isEmpty()) {
        GTEST_SKIP() << "zbarimg (zbar-tools) no está instalado";
    }
    QTemporaryDir dir;
    for (const auto& [pagina, esperado] :
         {std::pair{1, QString("https://sol.tienda.ec/")},
          std::pair{3, QString("https://wa.me/593997654321?text=Hola")}}) {
        const QString base = dir.filePath("p" + QString::number(pagina));
        correr("pdftoppm", {"-r", "200", "-png", "-singlefile", "-f", QString::number(pagina), "-l",
                            QString::number(pagina), pdf.ruta(), base});
        EXPECT_EQ(correr("zbarimg", {"-q", "--raw", base + ".png"}).salida.trimmed(), esperado);
    }
}

TEST(ModeloCuadricula, ContactoCompletoConEnlacesSeguros) {
    auto d = cuadriculaDeSol();
    d->tienda.contacto = Json::parse(R"j({
        "whatsapp":{"bonito":"099 765 4321"},
        "telefono":{"bonito":"(02) 123 4567","numero":"59321234567&x=1"},
        "instagram":"@sol.ec","tiktok":"sol ec","facebook":"TiendaSol",
        "correo":"ventas@sol.ec?bcc=otro@x.ec",
        "ubicacion":{"enlace":"javascript:alert(1)","texto":"Quito norte"
}
})j");
    d->tienda.entrega = Json::parse(R"({"retiro":{},"envio":{}})");
    d->ajustes.mostrarPrecios = false;
    d->ajustes.mayorista = true;
    d->ajustes.condicionMayorista = "desde 6 piezas";
    Seccion s;
    s.titulo = "Gorras";
    s.filas.push_back(filaDeSol(1));
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    const QString atras = pdf.textoEnOrden(3);
    const QStringList orden{"Llámanos", "Instagram",  "TikTok", "Facebook",
                            "Correo",   "Estamos en", "Retiro", "Envío"};
    qsizetype antes = -1;
    for (const QString& etiqueta : orden) {
        const qsizetype aqui = atras.indexOf(etiqueta);
        EXPECT_GT(aqui, antes) << etiqueta.toStdString();
        antes = aqui;
    }
    EXPECT_TRUE(atras.contains("En el local"));
    EXPECT_TRUE(atras.contains("A todo el país"));
    EXPECT_TRUE(atras.contains("Catálogo al 1-ene-2025"));
    // Prices hidden: no wholesale pill on the cover.
    EXPECT_FALSE(pdf.textoEnOrden(1).contains("Precios por mayor"));
    EXPECT_TRUE(pdf.textoEnOrden(1).contains("Catálogo al 1-ene-2025"));

    QStringList enlaces;
    for (const auto& a : pdf.enlaces(2)) {
        enlaces << a.uri;
    }
    EXPECT_TRUE(enlaces.contains("tel:+593212345671")) << enlaces.join(" ").toStdString();
    EXPECT_TRUE(enlaces.contains("https://www.instagram.com/sol.ec/"));
    EXPECT_TRUE(enlaces.contains("https://www.tiktok.com/@sol%20ec"));
    EXPECT_TRUE(enlaces.contains("https://www.facebook.com/TiendaSol"));
    EXPECT_TRUE(enlaces.contains("mailto:ventas%40sol.ec%3Fbcc%3Dotro%40x.ec"))
        << enlaces.join(" ").toStdString();
    for (const QString& e : enlaces) {
        EXPECT_FALSE(e.startsWith("javascript")) << e.toStdString();
    }
}

TEST(ModeloCuadricula, MayoristaVariantesAgotadoYFilasLargas) {
    auto d = cuadriculaDeSol();
    d->ajustes.mayorista = true;
    d->ajustes.condicionMayorista = "desde 6 piezas";
    Seccion s;
    s.titulo = "Gorras";
    FilaProducto conVariantes = filaDeSol(1);
    conVariantes.eje = "Talla";
    conVariantes.descripcion = "Tela fresca";
    for (int i = 0; i < 80; ++i) {
        conVariantes.variantes.push_back(FilaVariante{.nombre = QStringLiteral("T%1").arg(i),
                                                      .precio = PrecioEscrito{.precio = "$8,00"}});
    }
    FilaProducto oferta = filaDeSol(2);
    oferta.agotado = true;
    oferta.precio = PrecioEscrito{.precio = "$9,00", .antes = "$12,00", .rebaja = "−25 %"};
    s.filas = {oferta, conVariantes, filaDeSol(3)};
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    capturasDeSol(pdf, "cuadricula-variantes");
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    EXPECT_TRUE(pdf.textoEnOrden(1).contains("Precios por mayor · desde 6 piezas"));
    // The row with 80 variants stands alone on its page, the back page still follows.
    const int paginas = paginasDe(pdf);
    ASSERT_EQ(paginas, 4);
    const QString adentro = pdf.textoEnOrden(3);
    EXPECT_TRUE(adentro.contains("Agotado"));
    EXPECT_FALSE(adentro.contains("−25 %"));
    EXPECT_TRUE(adentro.contains("$9,00"));
    EXPECT_TRUE(adentro.contains("TALLA"));
    EXPECT_TRUE(adentro.contains("T0"));
    EXPECT_FALSE(adentro.contains("Tela fresca"));
    EXPECT_TRUE(pdf.textoEnOrden(paginas).contains("¿Te gustó algo?"));

    auto sinWhatsapp = cuadriculaDeSol();
    sinWhatsapp->secciones.push_back(s);
    sinWhatsapp->tienda.contacto = Json::parse(R"({"ubicacion":{"texto":"Quito"}})");
    EXPECT_THROW(pdfDeSol(sinWhatsapp), ErrorDeCatalogo);
    sinWhatsapp->tienda.contacto =
        Json::parse(R"({"whatsapp":{"bonito":"099"},"ubicacion":{"texto":"Quito"}})");
    try {
        pdfDeSol(sinWhatsapp);
        FAIL();
    } catch (const ErrorDeCatalogo& e) {
        EXPECT_TRUE(e.mensaje().contains("ubicación")) << e.mensaje().toStdString();
    }
}

}  // namespace

namespace {

TEST(ModeloLista, FilasConFotoVaciaVariantesYAgotadoEnOferta) {
    auto d = cuadriculaDeSol();
    d->ajustes.modelo = Modelo::lista;
    Seccion s;
    s.titulo = "Gorras";
    FilaProducto conVariantes = filaDeSol(1);
    conVariantes.descripcion =
        "Tela fresca de algodón peinado con visera curva, cierre ajustable y forro "
        "interior que absorbe el sudor en los días de más calor del verano costeño";
    conVariantes.variantes = {FilaVariante{.nombre = "Roja", .precio = PrecioEscrito{"$8,00"}},
                              FilaVariante{.nombre = "Azul", .agotado = true}};
    FilaProducto oferta = filaDeSol(2);
    oferta.agotado = true;
    oferta.precio = PrecioEscrito{.precio = "$9,00", .antes = "$12,00", .rebaja = "−25%"};
    s.filas = {conVariantes, oferta};
    d->secciones.push_back(s);
    const PdfEnDisco pdf(pdfDeSol(d));
    capturasDeSol(pdf, "lista");
    EXPECT_EQ(correr("qpdf", {"--check", pdf.ruta()}).codigo, 0);
    const QString adentro = pdf.textoEnOrden(2);
    EXPECT_TRUE(adentro.contains("costeño"));
    EXPECT_TRUE(adentro.contains("Roja"));
    EXPECT_TRUE(adentro.contains("agotado"));
    EXPECT_TRUE(adentro.contains("Agotado"));
    EXPECT_TRUE(adentro.contains("−25%"));
    EXPECT_TRUE(adentro.contains("$12,00"));

    std::map<QString, PdfEnDisco::Palabra> palabras;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        if (p.pagina == 2) {
            palabras.emplace(p.texto, p);
        }
    }
    // Without photos the names start past the 70 pt placeholder and its gap; the price sits
    // in the right-hand column.
    ASSERT_TRUE(palabras.count("Gorra1") && palabras.count("Gorra2") && palabras.count("$9,00"));
    EXPECT_NEAR(palabras.at("Gorra1").xMin, 34 + 70 + 12, 1);
    EXPECT_NEAR(palabras.at("Gorra2").xMin, 34 + 70 + 12, 1);
    EXPECT_GT(palabras.at("$9,00").xMin, 595.28 - 34 - 90);
    EXPECT_LT(palabras.at("Agotado").xMin, 595.28 - 34 - 90);

    // 80 variant rows: the row stands alone, cut at the bottom, and the build goes on.
    for (int i = 0; i < 80; ++i) {
        d->secciones[0].filas[0].variantes.push_back(FilaVariante{.nombre = QString("T%1").arg(i)});
    }
    const PdfEnDisco largo(pdfDeSol(d));
    EXPECT_TRUE(largo.textoEnOrden(paginasDe(largo)).contains("¿Te gustó algo?"));
    EXPECT_TRUE(largo.texto().contains("Gorra2"));
}

}  // namespace
