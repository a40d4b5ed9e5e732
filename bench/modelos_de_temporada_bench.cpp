// Laying out and writing a 120-product catalogue (four sections, two combos, one shared
// 600-pixel JPEG) in each seasonal model, next to the grid model over the same content: what
// their ornaments (stripes, seals, branches, hearts as SVG) and larger pieces cost.
#include "core/catalogo/armar_pdf.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace catalogo;

namespace {

// Builds a catalogue and its resources in memory, then times only the call that turns them into
// PDF bytes. All the benchmarks go through enModelo and differ just in the Modelo they pass, so
// the content stays equal between them. This address links the two halves: products and combos
// name it as their photo, and the resources store the generated picture under it. Changing it in
// one place only would leave the photos without a match.
const QString kFotoDeTemporada = QStringLiteral("https://luna.tienda.ec/foto.jpg");

std::shared_ptr<const Recursos> recursosDeTemporada() {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    QImage imagen(600, 600, QImage::Format_RGB32);
    imagen.fill(QColor("#C9A24A"));
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted on when it is saved below.
    QPainter(&imagen).fillRect(100, 100, 300, 200, QColor("#0E3B2E"));
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    imagen.save(&b, "JPG", 85);
    // One encoded picture serves every product and combo, since they all look it up by this key.
    r->fotos[kFotoDeTemporada] = ImagenPdf::desdeBytes(jpeg);
    return r;
}

// Apart from the model, everything here is fixed, including the date, so neither the day of the
// run nor chance changes the content.
DatosCatalogo catalogoDeTemporada(Modelo modelo) {
    DatosCatalogo d;
    d.ajustes.modelo = modelo;
    d.colores = {"#FFFFFF", "#0E3B2E", "#E5E7EB", "#D9465F", "#DDDDDD", "#16A34A"};
    d.fecha = QDateTime(QDate(2026, 11, 20), QTime(10, 0));
    d.titulo = QStringLiteral("Temporada");
    d.tienda.nombre = QStringLiteral("Bisutería Luna");
    d.tienda.direccion = QStringLiteral("https://luna.tienda.ec");
    d.tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d.enlaceBase = QStringLiteral("https://luna.tienda.ec/");
    d.whatsapp = QStringLiteral("https://wa.me/593991234567?text=Hola");
    for (int c = 0; c < 2; ++c) {
        d.combos.push_back({.nombre = QStringLiteral("Combo %1").arg(c),
                            .contenido = QStringLiteral("2 × Aro + Collar"),
                            .fotos = {kFotoDeTemporada, kFotoDeTemporada},
                            .precio = PrecioEscrito{"$24,00", "$27,50", {}, {}},
                            .ahorro = QStringLiteral("Ahorras $3,50"),
                            .enlace = QStringLiteral("https://wa.me/593991234567?text=Combo")});
    }
    // Four sections of 30 rows make the 120 products.
    for (int s = 0; s < 4; ++s) {
        Seccion seccion{QStringLiteral("Sección %1").arg(s), {}};
        for (int i = 0; i < 30; ++i) {
            FilaProducto f;
            f.id = QStringLiteral("%1-%2").arg(s).arg(i);
            f.nombre = QStringLiteral("Aretes de plata %1").arg(i);
            f.descripcion = QStringLiteral("Plata 925 con cierre de presión.");
            f.fotos = {kFotoDeTemporada};
            // Rows 0, 3, 6 and so on to 27, ten in each section, fill all four price texts; the
            // others fill only the first.
            f.precio = i % 3 == 0 ? PrecioEscrito{"$12,00", "$15,00", "−20 %", "hasta el 30-nov"}
                                  : PrecioEscrito{"$12,00", {}, {}, {}};
            // Six rows in each section (0, 5, 10, 15, 20, 25) carry two variants, the second one
            // sold out and without a price of its own.
            if (i % 5 == 0) {
                f.variantes = {{.nombre = QStringLiteral("Dorado"),
                                .precio = PrecioEscrito{"$13,00", {}, {}, {}}},
                               {.nombre = QStringLiteral("Plateado"), .agotado = true}};
            }
            // Sold out are rows 6, 13, 20 and 27 of each section; row 20 has variants as well, so
            // that combination is covered too.
            f.agotado = i % 7 == 6;
            f.enlace = QStringLiteral("https://wa.me/593991234567?text=") + f.id;
            // Copied into each row while the section still holds its title; the section is moved
            // away only after its last row.
            f.seccion = seccion.titulo;
            seccion.filas.push_back(std::move(f));
        }
        d.secciones.push_back(std::move(seccion));
    }
    return d;
}

// Fonts, photo and data are prepared once and shared as const, so each iteration lays out the same
// input and produces a new byte array.
void enModelo(benchmark::State& estado, Modelo modelo) {
    const auto recursos = recursosDeTemporada();
    const auto datos = std::make_shared<const DatosCatalogo>(catalogoDeTemporada(modelo));
    for (auto _ : estado) {
        QByteArray bytes = catalogoPdf(datos, recursos);
        benchmark::DoNotOptimize(bytes);
    }
}

void blackFriday(benchmark::State& estado) {
    enModelo(estado, Modelo::blackFriday);
}
void diaDeLaMadre(benchmark::State& estado) {
    enModelo(estado, Modelo::diaDeLaMadre);
}
void sanValentin(benchmark::State& estado) {
    enModelo(estado, Modelo::sanValentin);
}
void cuadricula(benchmark::State& estado) {
    enModelo(estado, Modelo::cuadricula);
}

}  // namespace

BENCHMARK(blackFriday)->Unit(benchmark::kMillisecond);
BENCHMARK(diaDeLaMadre)->Unit(benchmark::kMillisecond);
BENCHMARK(sanValentin)->Unit(benchmark::kMillisecond);
BENCHMARK(cuadricula)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
