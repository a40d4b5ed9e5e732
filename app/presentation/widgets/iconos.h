#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

// The handful of glyphs the shared views draw, painted from paths so that they look the same
// on every desktop (no icon theme is assumed).
enum class Icono {
    chat,             // chat bubble
    facebook,         // round "f" logo
    camara,           // camera
    musica,           // music note
    enviar,           // paper plane
    globo,            // globe
    circulo,          // plain dot
    foro,             // two speech bubbles
    nubeApagada,      // cloud, struck through
    refrescar,        // circular arrow
    mas,              // plus
    checkCirculo,     // filled circle with a tick
    errorContorno,    // circle outline with "!"
    hub,              // hub with spokes
    derecha,          // chevron to the right
    huella,           // fingerprint arcs
    pin,              // keypad of nine dots
    ojo,              // open eye
    nubeSubida,       // cloud with an upward arrow
    candado,          // padlock
    candadoReinicio,  // padlock inside a circular arrow
    llave,            // key
    visto,            // tick
};

// Paints `icono` into `caja` in `color`.
void pintarIcono(QPainter& painter, Icono icono, const QRectF& caja, const QColor& color);

// A QIcon that paints `icono` at any size.
QIcon icono(Icono icono, const QColor& color);
