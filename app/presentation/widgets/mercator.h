#pragma once

#include "domain/entities/punto_en_el_mapa.h"

#include <QPointF>
#include <QSizeF>

#include <vector>

// Web Mercator (EPSG:3857) over square tiles of 256 pixels: the world at zoom z is a square of
// 256 · 2^z pixels, x growing east from the antimeridian and y south from the top.

inline constexpr int kLadoDeTesela = 256;
// The latitude where the square world ends, north and south.
inline constexpr double kLatitudMaxima = 85.05112878;
inline constexpr int kNivelMaximoDeTeselas = 19;

// The point's world pixel at a zoom that may be fractional; the latitude is held within
// ±kLatitudMaxima first.
QPointF pixelDelMundo(const PuntoEnElMapa& punto, double zoom);
// The inverse: the longitude wrapped into [-180, 180), the latitude held as above.
PuntoEnElMapa puntoDelPixel(const QPointF& pixel, double zoom);

// One tile of the square grid of its level.
struct Tesela {
    int z = 0;
    int x = 0;
    int y = 0;

    bool operator==(const Tesela&) const = default;
};

// A tile as the view shows it: `columna` is its column before wrapping around the
// antimeridian, so a view across it places column 0 to the right of the last one.
struct TeselaColocada {
    Tesela tesela;
    int columna = 0;

    bool operator==(const TeselaColocada&) const = default;
};

// The level whose tiles draw `zoom`: its floor, held within 0..nivelMaximo (a server whose
// tiles stop below 19 has its last level drawn larger).
int nivelDeTeselas(double zoom, int nivelMaximo = kNivelMaximoDeTeselas);

// The tiles of nivelDeTeselas(zoom) that a view of `vista` pixels centred on `centro` covers
// (with a rotation, those covering the rotated view's bounding box), nearest to the centre
// first. Columns wrap around the antimeridian; rows outside the world are left out.
std::vector<TeselaColocada> teselasColocadas(const PuntoEnElMapa& centro, double zoom, QSizeF vista,
                                             double rotacionGrados = 0,
                                             int nivelMaximo = kNivelMaximoDeTeselas);
// The same tiles, each once.
std::vector<Tesela> teselasQueCubren(const PuntoEnElMapa& centro, double zoom, QSizeF vista,
                                     double rotacionGrados = 0);
