#pragma once

// Helpers of the seasonal models' tests: a catalogue over the demo shop's data, fonts and
// plain photos, and the sample PDF with a PNG of its cover under the build's captures.

#include "core/catalogo/armar_pdf.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include "fechas_demo.h"
#include "herramientas_pdf.h"
#include "pdf_render/qt_pdf_renderer.h"
#include "rasterizar_pdf.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <chrono>

#include <gtest/gtest.h>

namespace pruebas_de_temporada {

using namespace catalogo;

// The demo shop's catalogue answer, its dates for 20 November 2026.
inline DatosCatalogo deLaDemo(Modelo modelo, const char* ajustes = "{}") {
    QFile f(QStringLiteral(MARVESSA_DATOS_DEMO) +
            "/negocios/bisuteria-luna/api/admin/tienda/catalogos/datos.json");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    std::tm dia{};
    dia.tm_year = 2026 - 1900;
    dia.tm_mon = 10;
    dia.tm_mday = 20;
    dia.tm_hour = 12;
    const auto ahora = std::chrono::system_clock::from_time_t(mktime(&dia));
    const Json respuesta = Json::parse(conFechasDemo(f.readAll().toStdString(), ahora));
    Json guardado = Json::parse(ajustes);
    guardado["modelo"] = nombreDeModelo(modelo).toStdString();
    if (!guardado.contains("secciones")) {
        guardado["secciones"] = Json::array();
        for (const Json& c : respuesta["data"]["categorias"]) {
            guardado["secciones"].push_back({{"categoriaId", c["id"]}});
        }
    }
    if (!guardado.contains("comboIds")) {
        guardado["comboIds"] = Json::array();
        for (const Json& c : respuesta["data"]["combos"]) {
            guardado["comboIds"].push_back(c["id"]);
        }
    }
    return armarCatalogo(CatalogoDeLaTienda::de(respuesta["data"]), ajustesDesdeServidor(guardado),
                         QDateTime(QDate(2026, 11, 20), QTime(12, 0)));
}

// A catalogue of the test shop in that model, without sections or combos.
inline DatosCatalogo deLuna(Modelo modelo, const QString& titulo,
                            const QString& tienda = "Bisutería Luna") {
    DatosCatalogo d;
    d.ajustes.modelo = modelo;
    d.colores = {"#FFFFFF", "#111111", "#EEEEEE", "#D97706", "#DDDDDD", "#16A34A"};
    d.fecha = QDateTime(QDate(2026, 11, 20), QTime(10, 0));
    d.titulo = titulo;
    d.tienda.nombre = tienda;
    d.tienda.direccion = "https://luna.tienda.ec";
    d.tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d.enlaceBase = "https://luna.tienda.ec/";
    d.whatsapp = "https://wa.me/593991234567?text=Hola";
    return d;
}

// A row priced $12,00 of the section "Aretes".
inline FilaProducto filaDeLuna(const QString& nombre, const QStringList& fotos = {},
                               const QString& precio = "$12,00") {
    FilaProducto f;
    f.id = nombre;
    f.nombre = nombre;
    f.fotos = fotos;
    f.precio = PrecioEscrito{.precio = precio};
    f.enlace = "https://luna.tienda.ec/#p/" + nombre;
    f.seccion = "Aretes";
    return f;
}

// A plain photo of that colour under "/f/<nombre>.png".
inline QString fotoDe(Recursos& r, const QString& nombre, const QColor& color) {
    QImage imagen(300, 300, QImage::Format_RGB32);
    imagen.fill(color);
    const QString direccion = "/f/" + nombre + ".png";
    r.fotos[direccion] = ImagenPdf::desdeImagen(imagen);
    return direccion;
}

inline std::shared_ptr<Recursos> soloLetras() {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    return r;
}

inline QByteArray pdfDe(const DatosCatalogo& d, std::shared_ptr<Recursos> r = soloLetras()) {
    return catalogoPdf(std::make_shared<const DatosCatalogo>(d), std::move(r));
}

// The sample under capturas/catalogos: "<modelo>.pdf" and "<modelo>-portada.png".
inline void guardarMuestra(const QString& modelo, const QByteArray& pdf) {
    const QString carpeta = QStringLiteral(MARVESSA_CAPTURAS) + "/catalogos";
    QDir().mkpath(carpeta);
    QFile f(carpeta + "/" + modelo + ".pdf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    // The cover as the panel's PDF plug-in renders it, on white paper.
    const PdfOpenResult abierto = QtPdfRenderer().open(pdf);
    ASSERT_TRUE(abierto.ok()) << abierto.message.toStdString();
    const QImage hecha = abierto.document->render(0, 1);
    QImage tapa(hecha.size(), QImage::Format_RGB32);
    tapa.fill(Qt::white);
    QPainter(&tapa).drawImage(0, 0, hecha);
    EXPECT_TRUE(tapa.save(carpeta + "/" + modelo + "-portada.png"));
}

inline std::map<QString, PdfEnDisco::Palabra> palabrasDePagina(const PdfEnDisco& pdf, int pagina) {
    std::map<QString, PdfEnDisco::Palabra> r;
    for (const PdfEnDisco::Palabra& p : pdf.palabras()) {
        if (p.pagina == pagina) {
            r.emplace(p.texto, p);
        }
    }
    return r;
}

// How many pixels of the page come within `tolerancia` of the colour.
inline int pixelesDe(const PaginaRasterizada& pagina, const QColor& color, int tolerancia = 6) {
    int n = 0;
    const QImage& img = pagina.imagen();
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            n += parecido(img.pixelColor(x, y), color, tolerancia);
        }
    }
    return n;
}

// The PDF's streams uncompressed, as qpdf --qdf writes them.
inline QByteArray flujosDe(const PdfEnDisco& pdf) {
    QTemporaryDir dir;
    const QString qdf = dir.filePath("qdf.pdf");
    correr("qpdf", {"--qdf", "--object-streams=disable", pdf.ruta(), qdf});
    QFile f(qdf);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

}  // namespace pruebas_de_temporada
