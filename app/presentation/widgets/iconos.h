#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

// The handful of glyphs the shared views draw, painted from paths so that they look the same
// on every desktop (no icon theme is assumed).
enum class Icono {
    chat,               // chat bubble
    facebook,           // round "f" logo
    camara,             // camera
    musica,             // music note
    enviar,             // paper plane
    globo,              // globe
    circulo,            // plain dot
    foro,               // two speech bubbles
    nubeApagada,        // cloud, struck through
    refrescar,          // circular arrow
    mas,                // plus
    checkCirculo,       // filled circle with a tick
    errorContorno,      // circle outline with "!"
    hub,                // hub with spokes
    derecha,            // chevron to the right
    huella,             // fingerprint arcs
    pin,                // keypad of nine dots
    ojo,                // open eye
    ojoTachado,         // open eye, struck through
    nubeSubida,         // cloud with an upward arrow
    candado,            // padlock
    candadoReinicio,    // padlock inside a circular arrow
    llave,              // key
    visto,              // tick
    chispas,            // three sparkles
    rayo,               // lightning bolt
    estrella,           // five-pointed star
    campanaSonando,     // bell with ringing marks
    pausa,              // two upright bars
    reproducir,         // triangle pointing right
    robot,              // robot head
    microfono,          // microphone on its stand
    microfonoApagado,   // microphone, struck through
    telefono,           // telephone handset
    colgar,             // telephone handset laid down (hang up)
    clip,               // paper clip, turned 45 degrees
    papelera,           // waste bin
    flechaArriba,       // arrow pointing up
    computadora,        // monitor on a stand
    auricular,          // person with a headset
    pregunta,           // question mark in a circle
    imagen,             // picture with a mountain and a sun
    imagenRota,         // the same picture, struck through (one that could not be read)
    ondaDeSonido,       // bars of a sound wave
    pelicula,           // film strip
    pdf,                // page with a folded corner and "PDF" bars
    archivo,            // page with a folded corner
    archivoTachado,     // page, struck through
    expandir,           // two arrows pointing to opposite corners
    borradoAutomatico,  // clock with a ring that ends in a dash
    descargar,          // arrow down onto a tray
    abrirFuera,         // box with an arrow leaving its corner
    cerrar,             // cross
    persona,            // head and shoulders
    personaMas,         // head and shoulders with a plus beside
    mano,               // open hand, raised
    relojDeArena,       // hourglass
    flechaAbajo,        // arrow pointing down
    lapiz,              // pencil, slanted
    guardar,            // floppy disk
    subopcion,          // arrow that goes down and turns right
    informacion,        // "i" in a circle
    enlace,             // two chain links
    ubicacion,          // map pin
    miUbicacion,        // dot inside a ring with four ticks (where I am)
    direcciones,        // diamond with a turn arrow (driving directions)
    mapa,               // folded map
    boton,              // rounded button with a pointer on it
    diapositivas,       // slides stacked
    izquierda,          // chevron to the left
    reloj,              // clock face
    calendario,         // calendar page, outlined
    calendarioListo,    // calendar page with a tick
    pastel,             // layered cake with a candle (birthday)
    checkContorno,      // circle outline with a tick
    prohibido,          // circle struck through from corner to corner
    quitarContorno,     // circle outline with a minus
    masContorno,        // circle outline with a plus
    lista,              // three lines, each led by a dot
    detener,            // rounded square (stop)
    bandejaDeSalida,    // arrow up out of a tray (outbox)
    lupa,               // magnifying glass
    personaTachada,     // head and shoulders, struck through
    maletinMedico,      // case with a cross on it
    corazon,            // heart, outlined
    corazonLleno,       // heart, filled
    paleta,             // painter's palette with three dots of paint
    pincel,             // paint brush, slanted
    marcador,           // bookmark ribbon
    advertencia,        // triangle with "!"
    copiar,             // two pages, one over the other
    matraz,             // lab flask, its lower part filled
    jeringa,            // syringe, slanted, needle down to the left
    porcentaje,         // percent sign
    pipeta,             // colour dropper, slanted, tip down to the left
    // The navigation glyphs: each has an outlined and a filled form (TrazoDeIcono).
    tienda,             // storefront
    arbol,              // account tree
    recibo,             // long receipt
    etiqueta,           // price tag
    ajustes,            // gear
    billetes,           // banknote
    calculadora,        // calculator
    agenda,             // calendar page with notes
    carpetaCompartida,  // folder with a person
    tablero,            // four tiles of a dashboard
    conversaciones,     // two speech bubbles
    buscarPersona,      // person with a magnifier
    caja,               // point-of-sale register
    inventario,         // storage box
    bolsa,              // shopping bag
    personas,           // two people
    tendencia,          // rising line with points
    camion,             // delivery truck
    libro,              // open book
    envioProgramado,    // paper plane with a clock
    megafono,           // megaphone
    grupo,              // three people
    billetera,          // wallet
    masHorizontal,      // three dots in a row
    salir,              // door with an arrow out
};

// The outlined (idle) or filled (selected) form of a navigation glyph; the other glyphs have
// one form only.
enum class TrazoDeIcono { lleno, contorno };

// Paints `icono` into `caja` in `color`.
void pintarIcono(QPainter& painter, Icono icono, const QRectF& caja, const QColor& color,
                 TrazoDeIcono trazo = TrazoDeIcono::lleno);

// A QIcon that paints `icono` at any size.
QIcon icono(Icono icono, const QColor& color, TrazoDeIcono trazo = TrazoDeIcono::lleno);
