/*
 * Converts between points in degrees and world pixels, and works out which tiles a view needs.
 * teselasColocadas picks a whole level, projects the centre there, widens the half view for the
 * rotation, and turns the pixel bounds into columns and rows sorted by distance; teselasQueCubren
 * runs it and drops the repeats. No state is kept between calls, so each result depends on the
 * arguments alone.
 */
#include "presentation/widgets/mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double ladoDelMundo(double zoom) {
    return kLadoDeTesela * std::exp2(zoom);
}

// The projection's y grows without bound towards the poles, so a latitude must pass through here
// before its tangent is taken.
double latitudAcotada(double latitud) {
    return std::clamp(latitud, -kLatitudMaxima, kLatitudMaxima);
}

double radianes(double grados) {
    return grados * std::numbers::pi / 180.0;
}

}  // namespace

QPointF pixelDelMundo(const PuntoEnElMapa& punto, double zoom) {
    const double lado = ladoDelMundo(zoom);
    const double fi = radianes(latitudAcotada(punto.latitud));
    const double x = (punto.longitud + 180.0) / 360.0 * lado;
    // On the equator tan is 0 and 1/cos is 1, so the logarithm is 0 and y is half the side:
    // latitude 0, longitude 0 at zoom 0 gives (128, 128).
    const double y =
        (1.0 - std::log(std::tan(fi) + 1.0 / std::cos(fi)) / std::numbers::pi) / 2.0 * lado;
    return {x, y};
}

PuntoEnElMapa puntoDelPixel(const QPointF& pixel, double zoom) {
    const double lado = ladoDelMundo(zoom);
    double longitud = pixel.x() / lado * 360.0 - 180.0;
    // At zoom 0, x = 300 gives 241.875 degrees; adding 180, taking the remainder of 360 and
    // subtracting 180 leaves -118.125. fmod keeps the sign of its dividend, hence the extra 360
    // for negatives.
    if (longitud < -180.0 || longitud >= 180.0) {
        longitud = std::fmod(longitud + 180.0, 360.0);
        if (longitud < 0) {
            longitud += 360.0;
        }
        longitud -= 180.0;
    }
    const double fi = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * pixel.y() / lado)));
    return {latitudAcotada(fi * 180.0 / std::numbers::pi), longitud};
}

int nivelDeTeselas(double zoom, int nivelMaximo) {
    // The limit is clamped first so that the outer clamp never gets an upper bound below 0. Zoom
    // 15.7 gives 15; zoom 18.5 with a limit of 17 gives 17.
    return std::clamp(static_cast<int>(std::floor(zoom)), 0,
                      std::clamp(nivelMaximo, 0, kNivelMaximoDeTeselas));
}

std::vector<TeselaColocada> teselasColocadas(const PuntoEnElMapa& centro, double zoom, QSizeF vista,
                                             double rotacionGrados, int nivelMaximo) {
    std::vector<TeselaColocada> teselas;
    if (vista.isEmpty()) {
        return teselas;
    }
    const int nivel = nivelDeTeselas(zoom, nivelMaximo);
    const int porLado = 1 << nivel;
    // The view in pixels of the tiles' level, which a fractional zoom draws scaled up.
    const double escala = std::exp2(zoom - nivel);
    const QPointF medio = pixelDelMundo(centro, nivel);
    // At zoom 15.5 the scale is about 1.414, so a view 1000 pixels wide spans some 707 pixels of
    // level 15, half of them on each side.
    const double ancho = vista.width() / 2.0 / escala;
    const double alto = vista.height() / 2.0 / escala;
    const double giro = radianes(rotacionGrados);
    const double coseno = std::abs(std::cos(giro));
    const double seno = std::abs(std::sin(giro));
    // Half sides of the upright box around the turned view. At 90 degrees the width and the height
    // swap; the absolute values make it hold in every quadrant.
    const double medioAncho = ancho * coseno + alto * seno;
    const double medioAlto = ancho * seno + alto * coseno;

    const auto primera = [](double desde) {
        return static_cast<int>(std::floor(desde / kLadoDeTesela));
    };
    const auto ultima = [](double hasta) {
        // A view ending exactly on a tile's edge does not take the next tile: 512 gives column 1,
        // while 513 gives column 2.
        return static_cast<int>(std::ceil(hasta / kLadoDeTesela)) - 1;
    };
    const int columnaInicial = primera(medio.x() - medioAncho);
    const int columnaFinal = ultima(medio.x() + medioAncho);
    // Rows stop at the world's edges, while columns run on freely because the world repeats from
    // east to west.
    const int filaInicial = std::max(0, primera(medio.y() - medioAlto));
    const int filaFinal = std::min(porLado - 1, ultima(medio.y() + medioAlto));
    // An empty range must leave here: a negative count cast to size_t below would become a huge
    // reserve.
    if (columnaFinal < columnaInicial || filaFinal < filaInicial) {
        return teselas;
    }
    teselas.reserve(std::size_t(columnaFinal - columnaInicial + 1) *
                    std::size_t(filaFinal - filaInicial + 1));
    for (int fila = filaInicial; fila <= filaFinal; ++fila) {
        for (int columna = columnaInicial; columna <= columnaFinal; ++columna) {
            // The remainder of a negative column is negative in C++, so the side is added before a
            // second remainder: with 8 tiles per side, column -1 becomes 7 and column 8 becomes 0.
            const int x = ((columna % porLado) + porLado) % porLado;
            teselas.push_back({{nivel, x, fila}, columna});
        }
    }
    // Measured from the unwrapped column, so a tile across the antimeridian counts as near as it
    // is drawn. The square root is not needed to compare.
    const auto distancia = [&medio](const TeselaColocada& t) {
        const double dx = (t.columna + 0.5) * kLadoDeTesela - medio.x();
        const double dy = (t.tesela.y + 0.5) * kLadoDeTesela - medio.y();
        return dx * dx + dy * dy;
    };
    // Rows then columns break ties, so the order does not depend on the sort.
    std::stable_sort(teselas.begin(), teselas.end(),
                     [&distancia](const TeselaColocada& a, const TeselaColocada& b) {
                         return distancia(a) < distancia(b);
                     });
    return teselas;
}

std::vector<Tesela> teselasQueCubren(const PuntoEnElMapa& centro, double zoom, QSizeF vista,
                                     double rotacionGrados) {
    std::vector<Tesela> unicas;
    for (const TeselaColocada& colocada : teselasColocadas(centro, zoom, vista, rotacionGrados)) {
        // A view wider than the world holds the same tile in several columns. The first one found
        // is the nearest, so the order by distance survives.
        if (std::find(unicas.begin(), unicas.end(), colocada.tesela) == unicas.end()) {
            unicas.push_back(colocada.tesela);
        }
    }
    return unicas;
}
