// A 300-product grid catalogue, each product with a photo of its own (600-pixel JPEGs held in
// memory, as a build has them after the download), laid out and written, next to the minimal
// model of the same content, which prints no photo: what the cards and their pictures cost over
// a price list.
#include "core/catalogo/armar_pdf.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace catalogo;

namespace {

// Must equal the rows datosDeModelo builds, 10 sections of 30. recursosDeModelos makes one photo
// per index up to this count, so changing it alone leaves rows without a photo or photos without a
// row.
constexpr int kProductosDelBanco = 300;

// The one place where a photo's address is formed: the same string is the key in Recursos::fotos
// and the entry in each row's fotos, so the two sides match for the same i.
QString fotoDelBanco(int i) {
    return QStringLiteral("https://luna.tienda.ec/f/%1.jpg").arg(i);
}

// Each background takes hue i, and with i below 300 no hue repeats, so every product gets a
// different picture. Photo 100 has background hue 100 and a centre square of hue 700 % 360 = 340.
std::shared_ptr<const Recursos> recursosDeModelos() {
    auto r = std::make_shared<Recursos>();
    r->letras = cargarLetras();
    for (int i = 0; i < kProductosDelBanco; ++i) {
        QImage imagen(600, 600, QImage::Format_RGB32);
        imagen.fill(QColor::fromHsv(i % 360, 150, 210));
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the image is saved below.
        QPainter(&imagen).fillRect(150, 150, 300, 300, QColor::fromHsv((i * 7) % 360, 90, 120));
        QByteArray jpeg;
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        imagen.save(&b, "JPG", 85);
        r->fotos[fotoDelBanco(i)] = ImagenPdf::desdeBytes(jpeg);
    }
    return r;
}

// Both models get identical content and a fixed date; only ajustes.modelo differs, so a difference
// in time comes from the model.
std::shared_ptr<const DatosCatalogo> datosDeModelo(Modelo modelo) {
    auto d = std::make_shared<DatosCatalogo>();
    d->ajustes.modelo = modelo;
    d->colores = {"#FFFFFF", "#1F3A5F", "#E8EEF5", "#D9465F", "#DDDDDD", "#16A34A"};
    d->fecha = QDateTime(QDate(2025, 12, 3), QTime(10, 0));
    d->titulo = QStringLiteral("Temporada");
    d->tienda.nombre = QStringLiteral("Bisutería Luna");
    d->tienda.direccion = QStringLiteral("https://luna.tienda.ec");
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d->enlaceBase = QStringLiteral("https://luna.tienda.ec/");
    d->whatsapp = QStringLiteral("https://wa.me/593991234567?text=Hola");
    for (int s = 0; s < 10; ++s) {
        Seccion seccion;
        seccion.titulo = QStringLiteral("Colección %1").arg(s + 1);
        // Ids run on across sections: section 2 holds products 60 to 89, which also picks their
        // photos.
        for (int i = s * 30; i < (s + 1) * 30; ++i) {
            FilaProducto f;
            f.id = QString::number(i);
            f.nombre = QStringLiteral("Aretes de plata %1").arg(i);
            f.fotos = {fotoDelBanco(i)};
            f.precio = PrecioEscrito{.precio = QStringLiteral("$12,00")};
            // One row in five carries an old price and a discount, six per section and 60 in all.
            if (i % 5 == 0) {
                f.precio->antes = QStringLiteral("$15,00");
                f.precio->rebaja = QStringLiteral("−20 %");
            }
            f.enlace = QStringLiteral("https://luna.tienda.ec/#p/%1").arg(i);
            f.seccion = seccion.titulo;
            seccion.filas.push_back(f);
        }
        d->secciones.push_back(seccion);
    }
    return d;
}

void construir(benchmark::State& estado, Modelo modelo) {
    // Static, so the photos are drawn and encoded once, on the first call, and shared by both
    // models and all repetitions. Being outside the loop, that work is not timed.
    static const std::shared_ptr<const Recursos> recursos = recursosDeModelos();
    const auto datos = datosDeModelo(modelo);
    for (auto _ : estado) {
        QByteArray pdf = catalogoPdf(datos, recursos);
        benchmark::DoNotOptimize(pdf);
    }
}

void cuadricula(benchmark::State& estado) {
    construir(estado, Modelo::cuadricula);
}

void minimalista(benchmark::State& estado) {
    construir(estado, Modelo::minimalista);
}

}  // namespace

BENCHMARK(cuadricula)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(minimalista)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
