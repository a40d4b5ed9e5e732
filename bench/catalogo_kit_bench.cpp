// Laying out and writing 100 A4 pages of the catalogue kit's pieces (photo tiles sharing one
// 600-pixel JPEG, prices, variant rows, a QR code a page), next to the same pages with empty
// tiles and no QR code: what the pictures and codes cost over the text and boxes. And a whole
// 300-product Christmas catalogue with its wish list, every card's photo the same JPEG.
#include "core/catalogo/catalogo_pdf.h"
#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include "recursos_de_bench.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace catalogo;

namespace {

constexpr int kPaginas = 100;
// Only a key here: recursosDelBanco stores the picture's bytes under it, and the tiles and cards
// refer to it.
const QString kFoto = QStringLiteral("https://luna.tienda.ec/foto.jpg");

// The resources are filled while still mutable and handed out as const, so the benchmarks can
// share them across passes without changing them.
std::shared_ptr<const Recursos> recursosDelBanco() {
    auto r = recursosConDejaVu();
    r->fotos[kFoto] = fotoDeBench(600);
    return r;
}

std::shared_ptr<const DatosCatalogo> datosDelBanco() {
    auto d = std::make_shared<DatosCatalogo>();
    d->colores = {"#FFFFFF", "#0E3B2E", "#E5E7EB", "#D9465F", "#DDDDDD", "#16A34A"};
    d->fecha = QDateTime(QDate(2025, 12, 3), QTime(10, 0));
    d->tienda.direccion = QStringLiteral("https://luna.tienda.ec");
    return d;
}

// Each pass rebuilds the blocks, lays them out and writes the document, so all three are timed;
// the brush, the price and the variant are made once, before the loop. The flag changes only the
// pictures and the QR code, so the gap between the two benchmarks is their cost.
void paginas(benchmark::State& estado, bool conFotosYQr) {
    const _Pincel p(datosDelBanco(), recursosDelBanco());
    const PrecioEscrito precio{"$12,00", "$15,00", "−20 %", "hasta el 5-dic"};
    const FilaVariante variante{"Rojo / M", PrecioEscrito{"$9,00", "$10,00", {}, {}}, false,
                                std::nullopt, "https://wa.me/593991234567?text=Rojo"};
    for (auto _ : estado) {
        std::vector<Bloque> contenido;
        for (int pagina = 0; pagina < kPaginas; ++pagina) {
            std::vector<CeldaDeFila> fotos;
            for (int i = 0; i < 4; ++i) {
                // Without photos the tile is still asked for, with no picture, so both variants
                // place the same four tiles a page, 400 in all.
                fotos.push_back({p.foto(conFotosYQr ? std::optional(kFoto) : std::nullopt, 8), {}});
            }
            std::vector<Bloque> bloque{std::make_shared<Fila>(std::move(fotos), 10)};
            // Six prices and six variant rows a page, 600 of each over the 100 pages, the same in
            // both variants.
            for (int i = 0; i < 6; ++i) {
                bloque.push_back(p.precio(precio, 14, {.etiquetaRebaja = true}));
                bloque.push_back(p.variante(variante, 10, i % 2 == 0));
            }
            // The address carries the page number, so the 100 codes all differ and one cannot
            // stand in for another.
            if (conFotosYQr) {
                bloque.push_back(std::make_shared<Fila>(std::vector<CeldaDeFila>{
                    {p.qr(QStringLiteral("https://luna.tienda.ec/#p/%1").arg(pagina), 80),
                     {AnchoEnFila::natural, 0}}}));
            }
            contenido.push_back(entero(std::make_shared<Columna>(std::move(bloque))));
        }
        Flujo flujo;
        // `contenido` is moved away here, which is why it has to be built again on every pass.
        flujo.anadir(p.tema().grupo(std::move(contenido)));
        DocumentoPdf documento;
        flujo.escribirEn(documento);
        QByteArray bytes = documento.bytes();
        benchmark::DoNotOptimize(bytes);
    }
}

void conFotosYQr(benchmark::State& estado) {
    paginas(estado, true);
}

void sinFotosNiQr(benchmark::State& estado) {
    paginas(estado, false);
}

void navidadConLista(benchmark::State& estado) {
    // datosDelBanco returns const data, so a copy is taken to be changed; the colours, date and
    // shop address come along with it.
    auto d = std::make_shared<DatosCatalogo>(*datosDelBanco());
    d->ajustes.modelo = Modelo::navidad;
    d->ajustes.conLista = true;
    // Two cuts, matched by the three sections filled below.
    d->ajustes.cortes = std::vector<double>{10, 20};
    d->titulo = QStringLiteral("Navidad");
    d->tienda.nombre = QStringLiteral("Bisutería Luna");
    d->tienda.contacto = Json::parse(R"({"whatsapp":{"bonito":"099 123 4567"}})");
    d->enlaceBase = QStringLiteral("https://luna.tienda.ec/");
    d->whatsapp = QStringLiteral("https://wa.me/593991234567?text=Hola");
    for (int s = 0; s < 3; ++s) {
        Seccion seccion;
        seccion.titulo = QStringLiteral("Banda %1").arg(s + 1);
        for (int i = 0; i < 100; ++i) {
            FilaProducto f;
            // Section and position together keep the 300 ids apart, from 0-0 to 2-99; the name and
            // the link are built from the id, so they differ too.
            f.id = QStringLiteral("%1-%2").arg(s).arg(i);
            f.nombre = QStringLiteral("Regalo %1").arg(f.id);
            f.precio = PrecioEscrito{"$12,00", "$15,00", "−20 %", {}};
            // All the cards share one photo, so this measures a catalogue with a single picture
            // used 300 times, not 300 pictures.
            f.fotos = {kFoto};
            f.enlace = QStringLiteral("https://wa.me/593991234567?text=") + f.id;
            seccion.filas.push_back(f);
        }
        d->secciones.push_back(seccion);
    }
    // Loaded before the loop, so that preparing the fonts and the photo stays out of the time.
    const auto recursos = recursosDelBanco();
    for (auto _ : estado) {
        QByteArray bytes = catalogoPdf(d, recursos);
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

// No iteration count is fixed here, so the library chooses how many passes each benchmark needs.
BENCHMARK(navidadConLista)->Unit(benchmark::kMillisecond);
BENCHMARK(conFotosYQr)->Unit(benchmark::kMillisecond);
BENCHMARK(sinFotosNiQr)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
