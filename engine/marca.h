#pragma once

#include <QRgb>

class QColor;
class QPainter;
class QRectF;

// The product's mark and the pages' background, painted alike by the host's splash, before
// app.so is loaded, and by the application's own widgets.
namespace marca {

// The brand gradient, from the top-left corner of the mark to the bottom-right one.
constexpr QRgb kDegradadoDesde = 0x5B5BD6;
constexpr QRgb kDegradadoHasta = 0x4038B8;
// The pages' background in the light and the dark theme.
constexpr QRgb kFondoClaro = 0xF6F7FB;
constexpr QRgb kFondoOscuro = 0x0F1117;

// Whether the desktop's own palette, the one Qt starts with, is dark.
bool escritorioOscuro();

// The hub (a centre joined to three points) on a 24 × 24 grid, in `color`.
void dibujarHub(QPainter& p, const QColor& color);

// The rounded square with the brand gradient and the white hub, filling `cuadro`.
void pintarMarca(QPainter& p, const QRectF& cuadro);

}  // namespace marca
