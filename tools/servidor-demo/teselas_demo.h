#pragma once

#include <QByteArray>

#include <optional>
#include <string_view>

// The map tiles of the demo: an invented town drawn with shapes only (the server has no
// fonts), the same bytes for the same tile every time. Streets, the river and the parks are laid
// out in world coordinates, so they run on across the tiles' edges and stay where they are from
// one zoom to the next.

// The highest zoom served.
inline constexpr int kZoomMaximoDemo = 19;

struct TeselaPedida {
    int z = 0;
    int x = 0;
    int y = 0;
};

// The tile of "/teselas/{z}/{x}/{y}.png" as sent (digits only, z within 0..kZoomMaximoDemo, x
// and y within the level's grid); none for any other path.
std::optional<TeselaPedida> teselaDeLaRuta(std::string_view ruta);

// The 256 × 256 PNG of tile (z, x, y) of the Web Mercator grid.
QByteArray teselaDeMuestra(int z, int x, int y);
