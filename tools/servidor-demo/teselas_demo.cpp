#include "teselas_demo.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr int kLado = 256;

// The town is laid out in world pixels of this zoom; other zooms scale it by 2^(z - 15).
constexpr int kZoomDeLaTraza = 15;
// A block from street to street; every fifth street is an avenue, every twentieth a highway.
constexpr double kManzana = 48;
constexpr int kCallesPorAvenida = 5;
constexpr int kCallesPorAutopista = 20;
// The river's middle line runs near Quito (y ≈ 4198513 at zoom 15), across its centre.
constexpr double kRioY = 4198640;
constexpr double kRioAncho = 42;
constexpr double kRioVaiven = 150 + 55;

const QColor kTierra(0xF2, 0xEF, 0xE9);
const QColor kParque(0xCD, 0xEB, 0xB0);
const QColor kAgua(0xAA, 0xD3, 0xDF);
const QColor kEdificio(0xDD, 0xD6, 0xCE);
const QColor kCalle(0xFF, 0xFF, 0xFF);
const QColor kBordeDeCalle(0xD6, 0xD1, 0xC8);
const QColor kAvenida(0xFC, 0xE5, 0xA7);
const QColor kBordeDeAvenida(0xE3, 0xC5, 0x7E);
const QColor kAutopista(0xF7, 0xB9, 0x8A);
const QColor kBordeDeAutopista(0xD9, 0x92, 0x5E);

// A well-mixed number from two indices (splitmix64), the same on every machine.
std::uint64_t mezcla(std::int64_t a, std::int64_t b) {
    std::uint64_t z =
        std::uint64_t(a) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(b) + 0x632BE59BD9B4E019ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The river's middle line at x, both in pixels of the layout's zoom.
double rioEn(double x) {
    constexpr double dosPi = 2 * std::numbers::pi;
    return kRioY + 150 * std::sin(dosPi * x / 2600) + 55 * std::sin(dosPi * x / 900 + 1.3);
}

// Where street `i` runs across axis `eje` (0: the streets at constant x, 1: at constant y), in
// layout pixels: avenues on the regular grid, the streets between them a little off it, so the
// blocks are not all alike.
double calleEn(std::int64_t i, int eje) {
    if (i % kCallesPorAvenida == 0) {
        return double(i) * kManzana;
    }
    return double(i) * kManzana + double(mezcla(i, eje) % 15) - 7;
}

// One tile being drawn: the layout's coordinates into the tile's pixels.
struct Lienzo {
    double escala;   // tile pixels per layout pixel
    double origenX;  // the tile's corner, in pixels of its zoom
    double origenY;

    double x(double traza) const { return traza * escala - origenX; }
    double y(double traza) const { return traza * escala - origenY; }
    // The first and last line of a grid of `paso` layout pixels that may touch the tile, with
    // `holgura` tile pixels around it.
    std::pair<std::int64_t, std::int64_t> lineas(double origen, double paso, double holgura) const {
        const double enTesela = paso * escala;
        return {std::int64_t(std::floor((origen - holgura) / enTesela)) - 1,
                std::int64_t(std::ceil((origen + kLado + holgura) / enTesela)) + 1};
    }
};

double anchoDeVia(double base, double escala, double minimo, double maximo) {
    return std::clamp(base * escala, minimo, maximo);
}

void pintarVias(QPainter& p, const Lienzo& l, int cadaCuantas, double ancho, const QColor& relleno,
                const QColor& borde) {
    const double paso = kManzana * cadaCuantas;
    const auto [x0, x1] = l.lineas(l.origenX, paso, ancho);
    const auto [y0, y1] = l.lineas(l.origenY, paso, ancho);
    const double fuera = ancho + 4;
    for (const bool esBorde : {true, false}) {
        if (esBorde && ancho < 3) {
            continue;
        }
        QPen pluma(esBorde ? borde : relleno, esBorde ? ancho + 2 : ancho);
        pluma.setCapStyle(Qt::FlatCap);
        p.setPen(pluma);
        for (std::int64_t i = x0; i <= x1; ++i) {
            const double x = l.x(calleEn(i * cadaCuantas, 0));
            p.drawLine(QPointF(x, -fuera), QPointF(x, kLado + fuera));
        }
        for (std::int64_t j = y0; j <= y1; ++j) {
            const double y = l.y(calleEn(j * cadaCuantas, 1));
            p.drawLine(QPointF(-fuera, y), QPointF(kLado + fuera, y));
        }
    }
}

// A square between avenues that is one park.
bool esGranParque(std::int64_t i, std::int64_t j) {
    return mezcla(i, j + 7919) % 17 == 0;
}

// Parks on some blocks, buildings on the others (close up); the big parks come later, over the
// streets that would cross them.
void pintarManzanas(QPainter& p, const Lienzo& l, int z, double medioAnchoDeCalle) {
    const auto [i0, i1] = l.lineas(l.origenX, kManzana, 0);
    const auto [j0, j1] = l.lineas(l.origenY, kManzana, 0);
    p.setPen(Qt::NoPen);
    for (std::int64_t j = j0; j < j1; ++j) {
        for (std::int64_t i = i0; i < i1; ++i) {
            if (esGranParque(i / kCallesPorAvenida, j / kCallesPorAvenida)) {
                continue;
            }
            const QRectF cuadra(QPointF(l.x(calleEn(i, 0)), l.y(calleEn(j, 1))),
                                QPointF(l.x(calleEn(i + 1, 0)), l.y(calleEn(j + 1, 1))));
            const QRectF dentro = cuadra.adjusted(medioAnchoDeCalle, medioAnchoDeCalle,
                                                  -medioAnchoDeCalle, -medioAnchoDeCalle);
            if (dentro.isEmpty()) {
                continue;
            }
            if (mezcla(i, j) % 9 == 0) {
                p.fillRect(dentro, kParque);
                continue;
            }
            if (z < 16) {
                continue;
            }
            // Four lots, some built on, each building a little in from its lot.
            const std::uint64_t lotes = mezcla(j, i);
            const double ancho = dentro.width() / 2;
            const double alto = dentro.height() / 2;
            for (int lote = 0; lote < 4; ++lote) {
                if (((lotes >> (lote * 3)) & 7) < 2) {
                    continue;
                }
                const QRectF sitio(dentro.left() + (lote % 2) * ancho,
                                   dentro.top() + (lote / 2) * alto, ancho, alto);
                const double margen =
                    std::min(ancho, alto) * (0.08 + 0.04 * double((lotes >> (20 + lote)) & 1));
                p.fillRect(sitio.adjusted(margen, margen, -margen, -margen), kEdificio);
            }
        }
    }
}

void pintarGrandesParques(QPainter& p, const Lienzo& l, double medioAnchoDeAvenida) {
    const double paso = kManzana * kCallesPorAvenida;
    const auto [i0, i1] = l.lineas(l.origenX, paso, 0);
    const auto [j0, j1] = l.lineas(l.origenY, paso, 0);
    for (std::int64_t j = j0; j < j1; ++j) {
        for (std::int64_t i = i0; i < i1; ++i) {
            if (!esGranParque(i, j)) {
                continue;
            }
            const QRectF cuadro(l.x(double(i) * paso), l.y(double(j) * paso), paso * l.escala,
                                paso * l.escala);
            p.fillRect(cuadro.adjusted(medioAnchoDeAvenida, medioAnchoDeAvenida,
                                       -medioAnchoDeAvenida, -medioAnchoDeAvenida),
                       kParque);
        }
    }
}

void pintarRio(QPainter& p, const Lienzo& l) {
    const double ancho = std::max(2.0, kRioAncho * l.escala);
    const double arriba = l.y(kRioY - kRioVaiven) - ancho;
    const double abajo = l.y(kRioY + kRioVaiven) + ancho;
    if (abajo < 0 || arriba > kLado) {
        return;
    }
    // Sampled every few tile pixels, from a little before the tile to a little after it.
    QPainterPath cauce;
    constexpr double kPaso = 3;
    for (double px = -ancho - kPaso; px <= kLado + ancho + kPaso; px += kPaso) {
        const double traza = (px + l.origenX) / l.escala;
        const QPointF punto(px, l.y(rioEn(traza)));
        if (cauce.elementCount() == 0) {
            cauce.moveTo(punto);
        } else {
            cauce.lineTo(punto);
        }
    }
    QPen pluma(kAgua, ancho);
    pluma.setCapStyle(Qt::FlatCap);
    pluma.setJoinStyle(Qt::RoundJoin);
    p.setPen(pluma);
    p.setBrush(Qt::NoBrush);
    p.drawPath(cauce);
}

bool leerNumero(std::string_view texto, int& valor) {
    if (texto.empty() || texto.size() > 7 ||
        !std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return error == std::errc{} && fin == texto.data() + texto.size();
}

}  // namespace

std::optional<TeselaPedida> teselaDeLaRuta(std::string_view ruta) {
    constexpr std::string_view kPrefijo = "/teselas/";
    constexpr std::string_view kFin = ".png";
    if (!ruta.starts_with(kPrefijo) || !ruta.ends_with(kFin)) {
        return std::nullopt;
    }
    ruta.remove_prefix(kPrefijo.size());
    ruta.remove_suffix(kFin.size());
    const std::size_t primera = ruta.find('/');
    const std::size_t segunda =
        primera == std::string_view::npos ? primera : ruta.find('/', primera + 1);
    if (segunda == std::string_view::npos) {
        return std::nullopt;
    }
    TeselaPedida t;
    if (!leerNumero(ruta.substr(0, primera), t.z) ||
        !leerNumero(ruta.substr(primera + 1, segunda - primera - 1), t.x) ||
        !leerNumero(ruta.substr(segunda + 1), t.y) || t.z > kZoomMaximoDemo) {
        return std::nullopt;
    }
    const int porLado = 1 << t.z;
    if (t.x >= porLado || t.y >= porLado) {
        return std::nullopt;
    }
    return t;
}

QByteArray teselaDeMuestra(int z, int x, int y) {
    QImage imagen(kLado, kLado, QImage::Format_RGB32);
    imagen.fill(kTierra);
    {
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        const Lienzo l{std::exp2(z - kZoomDeLaTraza), double(x) * kLado, double(y) * kLado};

        const double manzana = kManzana * l.escala;
        const bool conCalles = manzana >= 12;
        const bool conAvenidas = manzana * kCallesPorAvenida >= 24;
        const bool conAutopistas = manzana * kCallesPorAutopista >= 24;
        const double calle = anchoDeVia(6.5, l.escala, 1.2, 18);
        const double avenida = anchoDeVia(10, l.escala, 2.5, 26);
        const double autopista = anchoDeVia(14, l.escala, 3, 34);

        if (conCalles) {
            pintarManzanas(p, l, z, calle / 2 + 1);
            pintarVias(p, l, 1, calle, kCalle, kBordeDeCalle);
        }
        if (manzana * kCallesPorAvenida >= 12) {
            pintarGrandesParques(p, l, conAvenidas ? avenida / 2 + 1 : 0);
        }
        pintarRio(p, l);
        if (conAvenidas) {
            pintarVias(p, l, kCallesPorAvenida, avenida, kAvenida, kBordeDeAvenida);
        }
        if (conAutopistas) {
            pintarVias(p, l, kCallesPorAutopista, autopista, kAutopista, kBordeDeAutopista);
        }
    }
    QByteArray png;
    QBuffer salida(&png);
    salida.open(QIODevice::WriteOnly);
    imagen.save(&salida, "PNG");
    return png;
}
