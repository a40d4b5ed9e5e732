/*
 * Draws the icons as vector shapes on a grid of 24 by 24 units and offers them as QIcon. icono()
 * wraps a glyph in an engine that keeps its last rendering, and the engine calls pintarIcono(),
 * which can also be used directly for a single drawing. Both end in dibujar(), which first asks
 * glifo() for a shape with a filled and an outlined form and otherwise runs a drawing case of its
 * own. Many glyphs erase parts of themselves, so they need a transparent image to work on, which
 * pintarIcono() creates for each drawing.
 */
#include "presentation/widgets/iconos.h"

#include "marca.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <algorithm>
#include <optional>

namespace {

// A navigation glyph in both forms: the filled form fills the silhouette and cuts the holes
// and the cuts out of it; the outlined form strokes all three. Strokes and solids look the
// same in both.
struct Glifo {
    QPainterPath silueta;
    // Holes are closed areas, subtracted from the body before it is painted. Cuts are open lines,
    // erased with a pen after the body is there; an open line put among the holes would be taken
    // as a closed area.
    QPainterPath huecos;
    QPainterPath cortes;
    QPainterPath trazos;
    QPainterPath solidos;
};

QPainterPath redondeado(qreal x, qreal y, qreal ancho, qreal alto, qreal radio) {
    QPainterPath c;
    c.addRoundedRect(QRectF(x, y, ancho, alto), radio, radio);
    return c;
}

QPainterPath circulo(qreal x, qreal y, qreal radio) {
    QPainterPath c;
    c.addEllipse(QPointF(x, y), radio, radio);
    return c;
}

QPainterPath poligono(std::initializer_list<QPointF> puntos) {
    QPainterPath c;
    c.addPolygon(QPolygonF(QList<QPointF>(puntos)));
    // Joins the last corner to the first, so callers list each corner once. Without it the
    // outlined form would lack one side.
    c.closeSubpath();
    return c;
}

// The path stays open at its end. Filling it would close it by itself, so such paths have to be
// drawn with the brush off.
QPainterPath linea(std::initializer_list<QPointF> puntos) {
    QPainterPath c;
    bool primero = true;
    for (const QPointF& punto : puntos) {
        if (primero) {
            c.moveTo(punto);
            primero = false;
        } else {
            c.lineTo(punto);
        }
    }
    return c;
}

// Open lines and separate shapes side by side; `united` would close the lines.
QPainterPath juntar(std::initializer_list<QPainterPath> partes) {
    QPainterPath c;
    for (const QPainterPath& parte : partes) {
        c.addPath(parte);
    }
    return c;
}

// A head and the shoulders below it.
QPainterPath persona(qreal x, qreal y, qreal radio) {
    // The measures follow from the head's radius. For radius 3 at (12, 6.5) the head ends at y
    // 9.5, and the shoulders span x 6.3 to 17.7 and y 11.3 to 19.1, which leaves a gap of 0.6
    // radii between the two.
    QPainterPath c = circulo(x, y, radio);
    c.addRoundedRect(QRectF(x - radio * 1.9, y + radio * 1.6, radio * 3.8, radio * 2.6), radio,
                     radio);
    return c;
}

// Gives the shape of an icon that has two forms. An empty result isn't a failure: it tells
// dibujar() to use its own switch. Because this function is asked first, a case added here takes
// over from one for the same icon there.
std::optional<Glifo> glifo(Icono icono) {
    Glifo g;
    switch (icono) {
        case Icono::tienda:
            g.silueta = redondeado(3, 4, 18, 5, 1.5).united(redondeado(4.5, 9, 15, 11, 1));
            g.huecos = redondeado(10, 13.5, 4, 6.5, 0.5);
            g.cortes = juntar({linea({{9, 4.5}, {9, 8.5}}), linea({{15, 4.5}, {15, 8.5}})});
            break;
        case Icono::arbol:
            g.silueta = redondeado(3, 3, 8, 5.5, 1.2) + redondeado(14, 9.5, 7, 5, 1.2) +
                        redondeado(14, 16.5, 7, 5, 1.2);
            g.trazos = juntar({linea({{7, 8.5}, {7, 19}, {14, 19}}), linea({{7, 12}, {14, 12}})});
            break;
        case Icono::recibo:
            // The foot goes back and forth between y 21.5 and 20 in steps of 2.3 or 2.4, which
            // gives the torn edge. Both ends are at 21.5, so the two sides have the same length.
            g.silueta = poligono({{5, 2.5},
                                  {19, 2.5},
                                  {19, 21.5},
                                  {16.7, 20},
                                  {14.3, 21.5},
                                  {12, 20},
                                  {9.7, 21.5},
                                  {7.3, 20},
                                  {5, 21.5}});
            g.cortes =
                juntar({linea({{8.5, 7.5}, {15.5, 7.5}}),
                        linea({{8.5, 11.5}, {15.5, 11.5}}) + linea({{8.5, 15.5}, {13, 15.5}})});
            break;
        case Icono::etiqueta:
            g.silueta = poligono({{3, 3}, {12, 3}, {21, 12}, {12, 21}, {3, 12}});
            g.huecos = circulo(7.8, 7.8, 1.6);
            break;
        case Icono::ajustes: {
            // Each of the eight teeth is made around the origin, from y -10 to -5, and then turned
            // by a multiple of 45 degrees. Its inner end lies within the wheel of radius 7, so
            // uniting them leaves one outline whose teeth reach 10 from the centre.
            QPainterPath rueda = circulo(12, 12, 7);
            for (int i = 0; i < 8; ++i) {
                QPainterPath diente;
                diente.addRoundedRect(QRectF(-1.8, -10, 3.6, 5), 0.8, 0.8);
                QTransform giro;
                // Qt applies the transformation added last to the points first: the tooth is
                // turned around the origin and only then moved to the wheel's centre. In the other
                // order it would swing away from the wheel.
                giro.translate(12, 12);
                giro.rotate(45.0 * i);
                rueda = rueda.united(giro.map(diente));
            }
            g.silueta = rueda;
            g.huecos = circulo(12, 12, 3);
            break;
        }
        case Icono::billetes:
            g.silueta = redondeado(2, 5.5, 20, 13, 2);
            g.huecos = circulo(12, 12, 3.2);
            g.cortes = juntar({linea({{5.5, 9}, {5.5, 15}}), linea({{18.5, 9}, {18.5, 15}})});
            break;
        case Icono::calculadora:
            g.silueta = redondeado(5, 2, 14, 20, 2);
            g.huecos = redondeado(7.5, 4.5, 9, 4, 0.8);
            // Nine keys, 3.3 apart across and 3.5 down. With a radius of 1.1 that leaves 1.1
            // between neighbours in a row and 1.3 between rows, so the holes don't run into each
            // other.
            for (qreal y : {12.5, 16.0, 19.5}) {
                for (qreal x : {8.7, 12.0, 15.3}) {
                    g.huecos.addEllipse(QPointF(x, y), 1.1, 1.1);
                }
            }
            break;
        case Icono::agenda:
            g.silueta = redondeado(3, 5, 18, 16, 2);
            g.trazos = juntar({linea({{8, 2.5}, {8, 7}}), linea({{16, 2.5}, {16, 7}})});
            g.cortes = juntar({linea({{7, 12}, {17, 12}}), linea({{7, 16}, {13, 16}})});
            break;
        case Icono::carpetaCompartida:
            g.silueta = poligono({{2, 5}, {9, 5}, {11, 7}, {22, 7}, {22, 20}, {2, 20}});
            g.huecos = juntar({circulo(15, 11.5, 2.1), redondeado(11.2, 14.6, 7.6, 3.4, 1.7)});
            break;
        case Icono::tablero:
            g.silueta = redondeado(3, 3, 8, 11, 1.2) + redondeado(13, 3, 8, 6, 1.2) +
                        redondeado(13, 11, 8, 10, 1.2) + redondeado(3, 16, 8, 5, 1.2);
            break;
        case Icono::conversaciones: {
            QPainterPath atras = redondeado(2, 2, 14, 10.5, 3);
            atras = atras.united(poligono({{4, 11}, {4, 15.5}, {8.5, 11}}));
            QPainterPath delante = redondeado(9, 8.5, 13, 10, 3);
            delante = delante.united(poligono({{20, 17}, {20, 21.5}, {15.5, 17}}));
            // The area taken out of the back bubble is the front one's box grown by 1.5 on each
            // side: x 7.5 to 23.5 around 9 to 22, and y 7 to 20 around 8.5 to 18.5. This keeps a
            // clear band between both bubbles. The subtraction has to come before the front bubble
            // is united, or it would remove that one too.
            g.silueta = atras.subtracted(redondeado(7.5, 7, 16, 13, 4)).united(delante);
            break;
        }
        case Icono::buscarPersona:
            g.silueta = persona(8.5, 6.5, 3.8);
            g.trazos = juntar({circulo(17, 15.5, 3.3), linea({{19.4, 17.9}, {22, 20.5}})});
            break;
        case Icono::caja:
            g.silueta = redondeado(6, 2.5, 12, 6.5, 1) + redondeado(3, 11, 18, 10.5, 1.5);
            g.huecos = redondeado(8.5, 4.5, 7, 2.5, 0.5);
            g.cortes =
                juntar({linea({{6.5, 14.5}, {9.5, 14.5}}),
                        linea({{14.5, 14.5}, {17.5, 14.5}}) + linea({{6.5, 18}, {17.5, 18}})});
            // Bridges the space between the upper box, which ends at y 9, and the lower one, which
            // starts at 11. As a stroke it is drawn in both forms.
            g.trazos = linea({{12, 9}, {12, 11}});
            break;
        case Icono::inventario:
            g.silueta = redondeado(2.5, 3, 19, 5, 1) + redondeado(4, 9.5, 16, 11.5, 1);
            g.cortes = linea({{10, 13.5}, {14, 13.5}});
            break;
        case Icono::bolsa: {
            g.silueta = redondeado(4, 7.5, 16, 14, 2);
            QPainterPath asa;
            asa.moveTo(8.5, 10);
            asa.lineTo(8.5, 6.5);
            // Angles start at three o'clock and grow counter-clockwise, so going from 180 over
            // -180 runs across the top, from (8.5, 6.5) to (15.5, 6.5). Those are the ends of the
            // two straight sides, so the handle is one unbroken line.
            asa.arcTo(QRectF(8.5, 3, 7, 7), 180, -180);
            asa.lineTo(15.5, 10);
            g.trazos = asa;
            break;
        }
        case Icono::personas:
            // The shoulders overlap between about x 11.2 and 14.8. Uniting the figures removes the
            // edges inside the overlap, which the outlined form would otherwise show crossing each
            // other.
            g.silueta = persona(8.5, 7.5, 3.3).united(persona(16.5, 8.5, 2.8));
            break;
        case Icono::tendencia:
            g.trazos = linea({{3, 18}, {9, 12}, {13, 15}, {21, 6}});
            g.silueta = circulo(3, 18, 1.8) + circulo(9, 12, 1.8) + circulo(13, 15, 1.8) +
                        circulo(21, 6, 1.8);
            break;
        case Icono::camion:
            g.silueta = redondeado(2, 6, 12.5, 10, 1)
                            .united(poligono({{14, 9}, {18.5, 9}, {22, 12.5}, {22, 16}, {14, 16}}));
            // As solids, the wheels stay filled in the outlined form too, while the body is only
            // traced there.
            g.solidos = circulo(6.5, 18, 2.2) + circulo(17.5, 18, 2.2);
            break;
        case Icono::libro:
            g.silueta = poligono({{2, 5}, {11, 6.5}, {11, 20}, {2, 18.5}}) +
                        poligono({{13, 6.5}, {22, 5}, {22, 18.5}, {13, 20}});
            g.cortes = juntar({linea({{4.5, 9.5}, {8.5, 10.2}}),
                               linea({{4.5, 13}, {8.5, 13.7}}) + linea({{15.5, 10.2}, {19.5, 9.5}}),
                               linea({{15.5, 13.7}, {19.5, 13}})});
            break;
        case Icono::envioProgramado:
            g.silueta =
                poligono({{2, 3.5}, {16, 9.5}, {10, 12}, {2, 15}}).united(circulo(17, 17, 5));
            // The clock hands lie inside the circle of radius 5 around (17, 17). As cuts they are
            // cleared out of it in the filled form and drawn as lines in the outlined one.
            g.cortes = linea({{17, 14.3}, {17, 17.2}, {19, 18.4}});
            break;
        case Icono::megafono:
            g.silueta = poligono({{3, 9}, {8, 9}, {16, 4}, {16, 20}, {8, 15}, {3, 15}}) +
                        redondeado(6, 15, 3, 5, 1);
            g.trazos = juntar({linea({{19, 8.5}, {21.5, 7}}),
                               linea({{19, 12}, {22, 12}}) + linea({{19, 15.5}, {21.5, 17}})});
            break;
        case Icono::grupo:
            g.silueta = persona(12, 6.5, 3).united(persona(5, 9, 2.2)).united(persona(19, 9, 2.2));
            break;
        case Icono::billetera:
            g.silueta = redondeado(3, 5, 17, 15, 2.5).united(redondeado(12, 9, 9.5, 7, 1.5));
            g.huecos = circulo(16, 12.5, 1.4);
            break;
        case Icono::masHorizontal:
            // Solids alone, with no body, so both forms look the same.
            g.solidos = circulo(5, 12, 2) + circulo(12, 12, 2) + circulo(19, 12, 2);
            break;
        case Icono::salir:
            g.trazos = juntar(
                {linea({{10, 4}, {4.5, 4}, {4.5, 20}, {10, 20}}) + linea({{10, 12}, {20.5, 12}}),
                 linea({{16.5, 8}, {20.5, 12}, {16.5, 16}})});
            break;
        default:
            return std::nullopt;
    }
    return g;
}

void dibujarGlifo(QPainter& p, const Glifo& g, const QColor& color, TrazoDeIcono trazo) {
    const QPen pluma(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (trazo == TrazoDeIcono::lleno) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Holes are taken out of the path itself, so they stay transparent without erasing. The
        // cuts follow as a second step, because they are lines and have no area to subtract.
        p.drawPath(g.silueta.subtracted(g.huecos));
        // In this mode the pen wipes the pixels it covers whatever its colour is; only its width,
        // caps and joins count. The cuts are therefore as wide as the lines of the outlined form.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(g.cortes);
        // Left in the erasing mode, the strokes and solids below would remove pixels instead of
        // adding them. They also come after the cuts on purpose of order: drawn earlier, they
        // could be cut through where they cross.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.setPen(pluma);
        p.setBrush(Qt::NoBrush);
        p.drawPath(g.silueta);
        p.drawPath(g.huecos);
        p.drawPath(g.cortes);
    }
    p.setPen(pluma);
    p.setBrush(Qt::NoBrush);
    p.drawPath(g.trazos);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(g.solidos);
}

QPainterPath contornoDeNube() {
    QPainterPath nube;
    nube.moveTo(7, 19);
    nube.cubicTo(3.5, 19, 2, 16.5, 2, 14.5);
    nube.cubicTo(2, 12, 4, 10.2, 6.3, 10.1);
    nube.cubicTo(7.2, 7, 9.6, 5, 12.6, 5);
    nube.cubicTo(16.4, 5, 19, 7.8, 19.2, 11);
    nube.cubicTo(21.2, 11.3, 22.5, 13, 22.5, 15);
    nube.cubicTo(22.5, 17.2, 20.8, 19, 18.5, 19);
    // The curves run clockwise from the lower left, over the top, to (18.5, 19). Closing the path
    // adds the flat base back to (7, 19).
    nube.closeSubpath();
    return nube;
}

// A filled body in `cuerpo` under a shackle drawn with `trazo`.
void dibujarCandado(QPainter& p, const QPen& trazo, const QRectF& cuerpo) {
    // The shackle follows from the body's width. For the body of 14 by 11 at (5, 10) the radius is
    // 4.2, the arc ends at y 7.48, and the two short legs go from there to the body's top at 10.
    // With other factors for the arc and the legs, they would no longer meet.
    const qreal radio = cuerpo.width() * 0.3;
    p.setPen(trazo);
    p.setBrush(Qt::NoBrush);
    // drawArc() counts in sixteenths of a degree from three o'clock, so 0 to 180 * 16 is the upper
    // half.
    p.drawArc(QRectF(cuerpo.center().x() - radio, cuerpo.top() - radio * 1.6, 2 * radio, 2 * radio),
              0, 180 * 16);
    p.drawLine(QPointF(cuerpo.center().x() - radio, cuerpo.top() - radio * 0.6),
               QPointF(cuerpo.center().x() - radio, cuerpo.top()));
    p.drawLine(QPointF(cuerpo.center().x() + radio, cuerpo.top() - radio * 0.6),
               QPointF(cuerpo.center().x() + radio, cuerpo.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(trazo.color());
    p.drawRoundedRect(cuerpo, 2, 2);
}

// An arc drawn with `trazo` from `desde` degrees over `tramo`, and the filled arrowhead
// `punta` at its end.
void dibujarGiro(QPainter& p, const QPen& trazo, const QRectF& caja, int desde, int tramo,
                 const QPolygonF& punta) {
    p.setPen(trazo);
    p.setBrush(Qt::NoBrush);
    // The angles come in whole degrees and are turned into sixteenths here. The arrowhead isn't
    // worked out from them, so a caller that changes the arc has to move the points of `punta` as
    // well.
    p.drawArc(caja, desde * 16, tramo * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(trazo.color());
    p.drawPolygon(punta);
}

// A rounded bar of `largo` × `ancho` whose long side runs from `desde` along `angulo` degrees.
QPainterPath barraGirada(QPointF desde, qreal angulo, qreal largo, qreal ancho) {
    QPainterPath barra;
    // The bar starts at x 0 and is centred on y 0, so the turn below swings it around the middle
    // of its starting edge, and that point ends up on `desde`.
    barra.addRoundedRect(QRectF(0, -ancho / 2, largo, ancho), ancho / 2.4, ancho / 2.4);
    return QTransform().translate(desde.x(), desde.y()).rotate(angulo).map(barra);
}

// A handset from the top left to the bottom right, its curve to the bottom left, its ear and
// mouth pieces turned to the top right.
void dibujarAuricularDeTelefono(QPainter& p, const QColor& color) {
    QPainterPath mango;
    mango.moveTo(6, 5.5);
    mango.cubicTo(3.5, 12, 12, 20.5, 18.5, 18);
    // Turns the curve into an area 3.6 wide with round ends, so that it can form one shape with
    // the two end pieces and be filled with the brush.
    QPainterPathStroker grosor;
    grosor.setWidth(3.6);
    grosor.setCapStyle(Qt::RoundCap);
    QPainterPath silueta = grosor.createStroke(mango);
    // The two pieces differ by 90 degrees: -12 points to the right and slightly up, and -102
    // points up and slightly left. Each starts close to one end of the curve, so it overlaps the
    // handle.
    silueta.addPath(barraGirada(QPointF(4.6, 5.2), -12, 7.2, 4.6));
    silueta.addPath(barraGirada(QPointF(18.8, 19.4), -102, 7.2, 4.6));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(silueta.simplified());
}

// Every glyph is drawn on a 24 × 24 grid; pintarIcono scales the grid to the box.
void dibujar(QPainter& p, Icono icono, const QColor& color, TrazoDeIcono forma) {
    // Glyphs with two forms end here. `forma` has no effect on the icons below, which look the
    // same whichever form is asked for.
    if (const std::optional<Glifo> g = glifo(icono)) {
        dibujarGlifo(p, *g, color, forma);
        return;
    }
    // Each case below starts with the pen off and a solid brush, ready to fill shapes. The helpers
    // switch to lines or to erasing and don't switch back, so a case that goes on drawing
    // afterwards has to restore what it needs. What it leaves set at its end has no effect,
    // because the painter is used for a single icon.
    QPen trazo(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The painter copies the pen here, so a change to the width of `trazo` has to come before this
    // call or be followed by another setPen(). The composition mode stays as it was, so after
    // borrar() the lines are erased and not drawn.
    auto soloTrazo = [&] {
        p.setPen(trazo);
        p.setBrush(Qt::NoBrush);
    };
    // What is drawn from here on becomes transparent, whatever its colour, and shows the
    // background behind the icon.
    auto borrar = [&] {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
    };
    // A stroke across the glyph, with a gap cut on either side.
    auto tachar = [&] {
        borrar();
        p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(trazo);
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    };
    switch (icono) {
        case Icono::chat: {
            QPainterPath globo;
            globo.addRoundedRect(QRectF(3, 3, 18, 14), 4, 4);
            QPainterPath cola;
            // The tail begins at y 16, one unit inside the bubble, which ends at 17. They overlap,
            // so uniting them gives a single shape.
            cola.moveTo(6, 16);
            cola.lineTo(6, 21);
            cola.lineTo(11, 16);
            cola.closeSubpath();
            p.drawPath(globo.united(cola));
            break;
        }
        case Icono::facebook: {
            p.drawEllipse(QRectF(2, 2, 20, 20));
            // The letter is cut out of the disc instead of being painted in a second colour, so it
            // fits any background.
            borrar();
            QPainterPath f;
            f.moveTo(13.5, 22);
            f.lineTo(13.5, 13.5);
            f.lineTo(16.2, 13.5);
            f.lineTo(16.6, 10.5);
            f.lineTo(13.5, 10.5);
            f.lineTo(13.5, 8.7);
            f.cubicTo(13.5, 7.9, 13.8, 7.3, 15, 7.3);
            f.lineTo(16.7, 7.3);
            f.lineTo(16.7, 4.6);
            f.cubicTo(16.4, 4.6, 15.4, 4.5, 14.3, 4.5);
            f.cubicTo(11.9, 4.5, 10.3, 5.9, 10.3, 8.5);
            f.lineTo(10.3, 10.5);
            f.lineTo(7.6, 10.5);
            f.lineTo(7.6, 13.5);
            f.lineTo(10.3, 13.5);
            f.lineTo(10.3, 22);
            f.closeSubpath();
            p.drawPath(f);
            break;
        }
        case Icono::camara: {
            QPainterPath cuerpo;
            cuerpo.addRoundedRect(QRectF(2, 6, 20, 15), 3, 3);
            cuerpo.addRect(QRectF(8, 3.5, 8, 4));
            p.drawPath(cuerpo.simplified());
            borrar();
            // The lens is a clear ring 1.8 wide: a circle of radius 4.2 is erased, and one of 2.4
            // is painted back after returning to the normal mode.
            p.drawEllipse(QPointF(12, 13.5), 4.2, 4.2);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawEllipse(QPointF(12, 13.5), 2.4, 2.4);
            break;
        }
        case Icono::musica:
            p.drawEllipse(QPointF(7.5, 18), 3.5, 3);
            p.drawEllipse(QPointF(17.5, 16), 3.5, 3);
            p.drawRect(QRectF(9.2, 5, 1.8, 13));
            p.drawRect(QRectF(19.2, 3, 1.8, 13));
            {
                // The beam slopes from y 5 at the left stem to y 3 at the right one, which are the
                // tops of the two stems; moving one stem means moving this edge.
                QPainterPath barra;
                barra.moveTo(9.2, 5);
                barra.lineTo(21, 3);
                barra.lineTo(21, 6.5);
                barra.lineTo(9.2, 8.5);
                barra.closeSubpath();
                p.drawPath(barra);
            }
            break;
        case Icono::enviar: {
            QPainterPath avion;
            avion.moveTo(2, 21);
            avion.lineTo(23, 12);
            avion.lineTo(2, 3);
            avion.lineTo(2, 10);
            // The edge comes in from the tail to (17, 12) and goes back out, which leaves a narrow
            // open wedge between the two wings.
            avion.lineTo(17, 12);
            avion.lineTo(2, 14);
            avion.closeSubpath();
            p.drawPath(avion);
            break;
        }
        case Icono::globo:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawEllipse(QRectF(8, 3, 8, 18));
            p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
            p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
            break;
        case Icono::circulo:
            p.drawEllipse(QPointF(12, 12), 6, 6);
            break;
        case Icono::foro: {
            QPainterPath atras;
            atras.addRoundedRect(QRectF(2, 2, 14, 11), 3, 3);
            atras.moveTo(4, 12);
            atras.lineTo(4, 16);
            atras.lineTo(8, 12);
            p.drawPath(atras.simplified());
            QPainterPath delante;
            delante.addRoundedRect(QRectF(8, 8, 14, 11), 3, 3);
            delante.moveTo(20, 18);
            delante.lineTo(20, 22);
            delante.lineTo(16, 18);
            borrar();
            // Erasing with a pen 3 wide reaches 1.5 beyond the front bubble. Filling the same path
            // without a pen afterwards leaves that margin clear, so the two bubbles stay apart.
            p.setPen(QPen(Qt::black, 3));
            p.drawPath(delante.simplified());
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(Qt::NoPen);
            p.drawPath(delante.simplified());
            break;
        }
        case Icono::nubeApagada:
            soloTrazo();
            p.drawPath(contornoDeNube());
            // A plain line over the cloud, without the cleared margins that tachar() would leave.
            p.drawLine(QPointF(3, 3), QPointF(21, 21));
            break;
        case Icono::nubeSubida:
            soloTrazo();
            p.drawPath(contornoDeNube());
            p.drawLine(QPointF(12, 16.5), QPointF(12, 10));
            p.drawPolyline(QPolygonF({QPointF(9.2, 12.6), QPointF(12, 9.8), QPointF(14.8, 12.6)}));
            break;
        case Icono::candado:
            dibujarCandado(p, trazo, QRectF(5, 10, 14, 11));
            break;
        case Icono::candadoReinicio:
            // The arc starts at 110 degrees and covers 300, so it ends at 50 and leaves a gap of
            // 60 degrees at the top.
            dibujarGiro(p, trazo, QRectF(2, 2, 20, 20), 110, 300,
                        {QPointF(3.2, 3.5), QPointF(9.4, 4.2), QPointF(5.2, 8.8)});
            // Changed only after the arc, which was drawn at 2.0; the small lock inside it gets
            // thinner lines.
            trazo.setWidthF(1.6);
            dibujarCandado(p, trazo, QRectF(8.5, 11, 7, 5.5));
            break;
        case Icono::llave:
            soloTrazo();
            p.drawEllipse(QPointF(7.5, 12), 4.5, 4.5);
            p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(22, 12), QPointF(22, 15.5)}));
            p.drawLine(QPointF(18, 12), QPointF(18, 15));
            break;
        case Icono::visto:
            trazo.setWidthF(2.4);
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
            break;
        case Icono::chispas: {
            // A star of four points: the tips lie `r` from the centre along the axes, and the
            // inner corners 0.28 of `r` away in both directions. With 8, those corners are 2.24
            // across and 2.24 down from the centre.
            const auto chispa = [&](QPointF c, qreal r) {
                p.drawPolygon(QPolygonF(
                    {QPointF(c.x(), c.y() - r), QPointF(c.x() + r * 0.28, c.y() - r * 0.28),
                     QPointF(c.x() + r, c.y()), QPointF(c.x() + r * 0.28, c.y() + r * 0.28),
                     QPointF(c.x(), c.y() + r), QPointF(c.x() - r * 0.28, c.y() + r * 0.28),
                     QPointF(c.x() - r, c.y()), QPointF(c.x() - r * 0.28, c.y() - r * 0.28)}));
            };
            chispa(QPointF(10, 13), 8);
            chispa(QPointF(18.5, 5.5), 3.5);
            chispa(QPointF(19, 18.5), 2.8);
            break;
        }
        case Icono::rayo:
            p.drawPolygon(
                QPolygonF({QPointF(13.5, 2), QPointF(5, 13.5), QPointF(11, 13.5), QPointF(9.5, 22),
                           QPointF(19, 10), QPointF(13, 10), QPointF(13.5, 2)}));
            break;
        case Icono::estrella: {
            QPolygonF punta;
            // Ten points, 36 degrees apart and starting straight up, alternate between the outer
            // and the inner radius: the first is (12, 2.6), the second about (14.47, 9.2). The
            // lower tips reach only about 8.1 below the centre against 10 above it, and with the
            // centre at 12.6 that leaves 2.6 free at the top and 3.3 at the bottom.
            for (int i = 0; i < 10; ++i) {
                const qreal r = i % 2 == 0 ? 10.0 : 4.2;
                const qreal a = (-90.0 + i * 36.0) * M_PI / 180.0;
                punta << QPointF(12 + r * std::cos(a), 12.6 + r * std::sin(a));
            }
            p.drawPolygon(punta);
            break;
        }
        case Icono::campanaSonando: {
            QPainterPath campana;
            campana.moveTo(6, 17);
            campana.lineTo(6, 11);
            campana.cubicTo(6, 6.5, 9, 4.5, 12, 4.5);
            campana.cubicTo(15, 4.5, 18, 6.5, 18, 11);
            campana.lineTo(18, 17);
            campana.lineTo(19.5, 18.5);
            campana.lineTo(4.5, 18.5);
            campana.closeSubpath();
            p.drawPath(campana);
            p.drawEllipse(QRectF(10, 19, 4, 3));
            soloTrazo();
            trazo.setWidthF(1.6);
            // soloTrazo() has already handed over the pen at its old width, so the thinner one has
            // to be set again.
            p.setPen(trazo);
            // The arcs mirror each other: 100 to 180 degrees on the left and 0 to 80 on the right.
            p.drawArc(QRectF(1, 4, 6, 10), 100 * 16, 80 * 16);
            p.drawArc(QRectF(17, 4, 6, 10), 0, 80 * 16);
            break;
        }
        case Icono::pausa:
            p.drawRoundedRect(QRectF(6, 4.5, 4, 15), 1, 1);
            p.drawRoundedRect(QRectF(14, 4.5, 4, 15), 1, 1);
            break;
        case Icono::reproducir:
            p.drawPolygon(QPolygonF({QPointF(7, 4.5), QPointF(19.5, 12), QPointF(7, 19.5)}));
            break;
        case Icono::robot:
            p.drawRoundedRect(QRectF(4, 7, 16, 13), 3.5, 3.5);
            p.drawRoundedRect(QRectF(11, 2.5, 2, 4.5), 1, 1);
            p.drawEllipse(QPointF(12, 2.5), 1.6, 1.6);
            p.drawRoundedRect(QRectF(1.5, 11, 2, 5), 1, 1);
            p.drawRoundedRect(QRectF(20.5, 11, 2, 5), 1, 1);
            borrar();
            p.drawEllipse(QPointF(9, 12.5), 1.8, 1.8);
            p.drawEllipse(QPointF(15, 12.5), 1.8, 1.8);
            p.drawRoundedRect(QRectF(8.5, 16, 7, 1.6), 0.8, 0.8);
            break;
        case Icono::microfono:
        case Icono::microfonoApagado:
            p.drawRoundedRect(QRectF(8.5, 2, 7, 12.5), 3.5, 3.5);
            soloTrazo();
            // From 180 degrees over another 180 the arc passes through the bottom. Its lowest
            // point is y 17.5, where the stand begins.
            p.drawArc(QRectF(5, 6.5, 14, 11), 180 * 16, 180 * 16);
            p.drawLine(QPointF(12, 17.5), QPointF(12, 21));
            p.drawLine(QPointF(8.5, 21.5), QPointF(15.5, 21.5));
            if (icono == Icono::microfono) {
                break;
            }
            tachar();
            break;
        case Icono::telefono:
            dibujarAuricularDeTelefono(p, color);
            break;
        case Icono::colgar:
            // Turned so that the curve is on top and both pieces point down.
            p.translate(12, 13);
            p.rotate(135);
            // The steps reach the points in reverse order: the grid's centre goes to the origin,
            // the handset is turned, and the result is put back one unit lower, at (12, 13).
            p.translate(-12, -12);
            dibujarAuricularDeTelefono(p, color);
            break;
        case Icono::clip: {
            trazo.setWidthF(1.8);
            soloTrazo();
            // The clip is described upright and turned 45 degrees clockwise around the grid's
            // centre; the closing translate brings that centre to the origin first.
            p.translate(12, 12);
            p.rotate(45);
            p.translate(-12, -12);
            QPainterPath c;
            c.moveTo(15, 8);
            c.lineTo(15, 17);
            // Each arc begins where the line before it ended, here at (15, 17), and goes half a
            // turn to the next line, here at (9, 17). If a box is changed without its lines,
            // arcTo() joins the two with an extra straight segment.
            c.arcTo(QRectF(9, 14, 6, 6), 0, -180);
            c.lineTo(9, 5.5);
            c.arcTo(QRectF(9, 2, 8.5, 7), 180, -180);
            c.lineTo(17.5, 17.5);
            c.arcTo(QRectF(6.5, 12.5, 11, 10), 0, -180);
            c.lineTo(6.5, 8);
            p.drawPath(c);
            break;
        }
        case Icono::papelera:
            p.drawRoundedRect(QRectF(3.5, 5, 17, 2.2), 1, 1);
            p.drawRoundedRect(QRectF(9, 2.5, 6, 3), 1, 1);
            p.drawPath(poligono(
                {QPointF(5.5, 8.5), QPointF(18.5, 8.5), QPointF(17.3, 21.5), QPointF(6.7, 21.5)}));
            borrar();
            p.drawRoundedRect(QRectF(9.2, 11, 1.6, 8), 0.8, 0.8);
            p.drawRoundedRect(QRectF(13.2, 11, 1.6, 8), 0.8, 0.8);
            break;
        case Icono::flechaArriba:
            soloTrazo();
            p.drawLine(QPointF(12, 20), QPointF(12, 5));
            p.drawPolyline(QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)}));
            break;
        case Icono::refrescar:
            // From 60 degrees over 290 the arc ends at 350, which leaves 70 degrees open on the
            // right for the arrowhead.
            dibujarGiro(p, trazo, QRectF(4, 4, 16, 16), 60, 290,
                        {QPointF(21, 3), QPointF(21, 10.5), QPointF(13.5, 10.5)});
            break;
        case Icono::mas:
            p.drawRoundedRect(QRectF(11, 4, 2.2, 16), 1, 1);
            p.drawRoundedRect(QRectF(4, 11, 16, 2.2), 1, 1);
            break;
        case Icono::checkCirculo:
            p.drawEllipse(QRectF(2, 2, 20, 20));
            borrar();
            trazo.setWidthF(2.4);
            // Only the pen and the brush change here, not the mode, so the tick is a hole in the
            // disc and not a line on it.
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 9)}));
            break;
        case Icono::computadora:
            soloTrazo();
            p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
            p.drawLine(QPointF(12, 16), QPointF(12, 20));
            p.drawLine(QPointF(8, 20), QPointF(16, 20));
            break;
        case Icono::auricular:
            p.drawEllipse(QPointF(12, 10), 4, 4);
            p.drawPath(redondeado(5, 16, 14, 6, 3));
            soloTrazo();
            // From 20 to 160 degrees, the same distance from the vertical on both sides, so the
            // band sits evenly over the head.
            p.drawArc(QRectF(5.5, 3, 13, 13), 20 * 16, 140 * 16);
            p.drawLine(QPointF(18, 10), QPointF(18, 12.5));
            p.drawLine(QPointF(18, 12.5), QPointF(14.5, 14));
            break;
        case Icono::persona:
            p.drawEllipse(QPointF(12, 8), 4, 4);
            p.drawPath(redondeado(4, 14, 16, 7, 3.5));
            break;
        case Icono::personaMas:
            p.drawEllipse(QPointF(9.5, 8), 4, 4);
            p.drawPath(redondeado(2, 14, 15, 7, 3.5));
            soloTrazo();
            p.drawLine(QPointF(19.5, 5.5), QPointF(19.5, 12.5));
            p.drawLine(QPointF(16, 9), QPointF(23, 9));
            break;
        case Icono::mano: {
            // Four fingers and the thumb over a rounded palm.
            QPainterPath mano = redondeado(6, 11, 12.5, 11, 4);
            // The left edge and the top of each finger. They are 2.6 wide and 3 apart, which
            // leaves slits of 0.4, and 12 long, so the shortest reach, from y 3 to 15, still
            // enters the palm that starts at 11.
            const qreal dedos[][2] = {{6.3, 6}, {9.3, 3.5}, {12.3, 3}, {15.3, 4.5}};
            for (const auto& d : dedos) {
                mano = mano.united(redondeado(d[0], d[1], 2.6, 12, 1.3));
            }
            QPainterPath pulgar;
            pulgar.moveTo(6.5, 16);
            pulgar.lineTo(3.2, 12.2);
            pulgar.cubicTo(2.4, 11.2, 3.6, 9.8, 4.7, 10.6);
            pulgar.lineTo(8, 13.5);
            pulgar.closeSubpath();
            p.drawPath(mano.united(pulgar));
            break;
        }
        case Icono::relojDeArena: {
            soloTrazo();
            p.drawLine(QPointF(6, 3), QPointF(18, 3));
            p.drawLine(QPointF(6, 21), QPointF(18, 21));
            QPainterPath vidrio;
            vidrio.moveTo(7, 3);
            vidrio.cubicTo(7, 8, 11, 10, 11, 12);
            vidrio.cubicTo(11, 14, 7, 16, 7, 21);
            // Starts a second line for the other wall. With lineTo() the two would be joined
            // across the foot of the glass. At y 12 the walls are at x 11 and 13, which makes the
            // narrow neck.
            vidrio.moveTo(17, 3);
            vidrio.cubicTo(17, 8, 13, 10, 13, 12);
            vidrio.cubicTo(13, 14, 17, 16, 17, 21);
            p.drawPath(vidrio);
            // soloTrazo() turned the brush off, so it has to be set again before a solid part, and
            // the pen removed to keep that part from growing by half its width. Other cases that
            // mix lines and solid parts do the same.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            QPainterPath arena;
            arena.moveTo(8.5, 20);
            arena.lineTo(15.5, 20);
            arena.lineTo(12, 16);
            arena.closeSubpath();
            p.drawPath(arena);
            break;
        }
        case Icono::pregunta:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            // From -90 degrees over 270 the arc goes through the right and the top to the left,
            // leaving the lower left quarter open. It starts at (12, 12.5), exactly where the
            // short stem begins.
            p.drawArc(QRectF(9, 6.5, 6, 6), -90 * 16, 270 * 16);
            p.drawLine(QPointF(12, 12.5), QPointF(12, 14));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
            break;
        case Icono::imagen:
        case Icono::imagenRota:
            soloTrazo();
            p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(4, 18), QPointF(9.5, 12), QPointF(13, 15.5),
                                      QPointF(15.5, 13), QPointF(20, 17.5)}));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(15.5, 8.5), 1.8, 1.8);
            if (icono == Icono::imagenRota) {
                tachar();
            }
            break;
        case Icono::ondaDeSonido: {
            const qreal altos[] = {4, 9, 14, 8, 12, 5};
            for (int i = 0; i < 6; ++i) {
                // Bars 2 wide at steps of 3.2, each centred on y 12: the third, 14 high, runs from
                // 5 to 19. The last one starts at x 19 and ends at 21.
                p.drawPath(redondeado(3 + i * 3.2, 12 - altos[i] / 2, 2, altos[i], 1));
            }
            break;
        }
        case Icono::pelicula:
            p.drawPath(redondeado(3, 3, 18, 18, 2));
            borrar();
            p.drawRect(QRectF(7.5, 4.5, 9, 15));
            // Four square holes on each edge, 4 apart; the last row ends at y 19, within the strip
            // that ends at 21. The columns lie between the strip's sides and the cleared frame,
            // which spans x 7.5 to 16.5.
            for (int i = 0; i < 4; ++i) {
                p.drawRect(QRectF(4.2, 5 + i * 4, 2, 2));
                p.drawRect(QRectF(17.8, 5 + i * 4, 2, 2));
            }
            break;
        case Icono::pdf:
        case Icono::archivo:
        case Icono::archivoTachado: {
            QPainterPath hoja;
            hoja.moveTo(5, 2);
            hoja.lineTo(14, 2);
            hoja.lineTo(19, 7);
            hoja.lineTo(19, 22);
            hoja.lineTo(5, 22);
            hoja.closeSubpath();
            soloTrazo();
            p.drawPath(hoja);
            p.drawPolyline(QPolygonF({QPointF(14, 2), QPointF(14, 7), QPointF(19, 7)}));
            if (icono == Icono::pdf) {
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                // The band is 20 wide and the sheet 14, so it stands out by 3 on both sides.
                p.drawRoundedRect(QRectF(2, 11, 20, 7), 1.5, 1.5);
            } else if (icono == Icono::archivoTachado) {
                p.drawLine(QPointF(3, 3), QPointF(21, 21));
            }
            break;
        }
        case Icono::expandir:
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
            p.drawLine(QPointF(20, 4), QPointF(14, 10));
            p.drawPolyline(QPolygonF({QPointF(10, 20), QPointF(4, 20), QPointF(4, 14)}));
            p.drawLine(QPointF(4, 20), QPointF(10, 14));
            break;
        case Icono::borradoAutomatico:
            soloTrazo();
            // The dial is open between 330 and 30 degrees, a gap of 60 on the right.
            p.drawArc(QRectF(3, 3, 18, 18), 30 * 16, 300 * 16);
            p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
            p.drawLine(QPointF(17, 6), QPointF(22, 6));
            break;
        case Icono::descargar:
            soloTrazo();
            p.drawLine(QPointF(12, 3), QPointF(12, 15));
            p.drawPolyline(QPolygonF({QPointF(7, 10.5), QPointF(12, 15.5), QPointF(17, 10.5)}));
            p.drawPolyline(
                QPolygonF({QPointF(4, 16), QPointF(4, 20), QPointF(20, 20), QPointF(20, 16)}));
            break;
        case Icono::abrirFuera:
            soloTrazo();
            // The frame stops at (11, 4) and (20, 13), which leaves its top right corner open for
            // the arrow.
            p.drawPolyline(QPolygonF(
                {QPointF(11, 4), QPointF(4, 4), QPointF(4, 20), QPointF(20, 20), QPointF(20, 13)}));
            p.drawPolyline(QPolygonF({QPointF(14, 3.5), QPointF(20.5, 3.5), QPointF(20.5, 10)}));
            p.drawLine(QPointF(20.5, 3.5), QPointF(11, 13));
            break;
        case Icono::flechaAbajo:
            soloTrazo();
            p.drawLine(QPointF(12, 4), QPointF(12, 19));
            p.drawPolyline(QPolygonF({QPointF(6, 13), QPointF(12, 19), QPointF(18, 13)}));
            break;
        case Icono::lapiz:
            // Drawn upright with the point at the bottom, then turned 45 degrees clockwise, so the
            // point faces the lower left. One unit is left free between the end cap, the shaft and
            // the point.
            p.translate(12, 12);
            p.rotate(45);
            p.translate(-12, -12);
            p.drawRoundedRect(QRectF(9.5, 1.5, 5, 3), 1, 1);
            p.drawRect(QRectF(9.5, 5.5, 5, 12));
            p.drawPolygon(QPolygonF({QPointF(9.5, 18.5), QPointF(14.5, 18.5), QPointF(12, 23)}));
            break;
        case Icono::guardar:
            p.drawPath(poligono({QPointF(3, 3), QPointF(17.5, 3), QPointF(21, 6.5), QPointF(21, 21),
                                 QPointF(3, 21)}));
            borrar();
            p.drawRect(QRectF(6.5, 5.5, 9, 4.5));
            p.drawEllipse(QPointF(12, 15.5), 2.8, 2.8);
            break;
        case Icono::subopcion:
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(6, 3.5), QPointF(6, 15), QPointF(19, 15)}));
            p.drawPolyline(QPolygonF({QPointF(14.5, 10.5), QPointF(19, 15), QPointF(14.5, 19.5)}));
            break;
        case Icono::informacion:
            p.drawEllipse(QRectF(2, 2, 20, 20));
            borrar();
            p.drawRoundedRect(QRectF(10.9, 10.5, 2.2, 7.5), 1, 1);
            p.drawEllipse(QPointF(12, 7.3), 1.4, 1.4);
            break;
        case Icono::enlace:
            trazo.setWidthF(2.2);
            soloTrazo();
            // The links lie along a horizontal line, overlapping between x 11.5 and 12.5, and are
            // then turned so that the chain rises to the right. The width was set before
            // soloTrazo(), which copies the pen.
            p.translate(12, 12);
            p.rotate(-45);
            p.translate(-12, -12);
            p.drawRoundedRect(QRectF(1.5, 8.5, 11, 7), 3.5, 3.5);
            p.drawRoundedRect(QRectF(11.5, 8.5, 11, 7), 3.5, 3.5);
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            break;
        case Icono::ubicacion: {
            QPainterPath gota;
            gota.moveTo(12, 22);
            gota.cubicTo(7, 16, 4.5, 12.5, 4.5, 9.5);
            // Starts at (4.5, 9.5), the end of the left curve, and goes over the top to (19.5,
            // 9.5), where the right curve begins.
            gota.arcTo(QRectF(4.5, 2, 15, 15), 180, -180);
            gota.cubicTo(19.5, 12.5, 17, 16, 12, 22);
            p.drawPath(gota);
            borrar();
            p.drawEllipse(QPointF(12, 9.5), 2.8, 2.8);
            break;
        }
        case Icono::direcciones:
            p.drawPath(poligono(
                {QPointF(12, 1.5), QPointF(22.5, 12), QPointF(12, 22.5), QPointF(1.5, 12)}));
            borrar();
            trazo.setWidthF(2.2);
            // Still in the erasing mode, so the arrow below is cut out of the diamond.
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(9, 16.5), QPointF(9, 11.5), QPointF(15.5, 11.5)}));
            p.drawPolyline(QPolygonF({QPointF(13, 8.8), QPointF(15.7, 11.5), QPointF(13, 14.2)}));
            break;
        case Icono::miUbicacion:
            soloTrazo();
            p.drawEllipse(QPointF(12, 12), 7, 7);
            p.drawLine(QPointF(12, 2), QPointF(12, 5));
            p.drawLine(QPointF(12, 19), QPointF(12, 22));
            p.drawLine(QPointF(2, 12), QPointF(5, 12));
            p.drawLine(QPointF(19, 12), QPointF(22, 12));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 3.2, 3.2);
            break;
        case Icono::mapa:
            p.drawPath(poligono({QPointF(2.5, 5.5), QPointF(8.5, 3), QPointF(15.5, 5.5),
                                 QPointF(21.5, 3), QPointF(21.5, 18.5), QPointF(15.5, 21),
                                 QPointF(8.5, 18.5), QPointF(2.5, 21)}));
            borrar();
            // Narrow strips cleared over the folds at x 8.5 and 15.5, where the upper and lower
            // edges change direction.
            p.drawRect(QRectF(8.2, 4.5, 0.9, 13.5));
            p.drawRect(QRectF(15, 6, 0.9, 13.5));
            break;
        case Icono::boton:
            soloTrazo();
            p.drawRoundedRect(QRectF(2.5, 5.5, 19, 10), 5, 5);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPolygon(QPolygonF({QPointF(12.5, 10.5), QPointF(19.5, 17), QPointF(16, 17.5),
                                     QPointF(18, 21.5), QPointF(16.5, 22.3), QPointF(14.5, 18.3),
                                     QPointF(12.5, 20.5)}));
            break;
        case Icono::diapositivas:
            p.drawRoundedRect(QRectF(3, 9, 18, 12), 1.5, 1.5);
            soloTrazo();
            p.drawLine(QPointF(5, 6), QPointF(19, 6));
            p.drawLine(QPointF(7, 3), QPointF(17, 3));
            break;
        case Icono::cerrar:
            soloTrazo();
            p.drawLine(QPointF(5.5, 5.5), QPointF(18.5, 18.5));
            p.drawLine(QPointF(18.5, 5.5), QPointF(5.5, 18.5));
            break;
        case Icono::advertencia:
            soloTrazo();
            p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21.5, 20), QPointF(2.5, 20)}));
            p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
            break;
        case Icono::copiar:
            soloTrazo();
            p.drawRoundedRect(QRectF(8.5, 8.5, 12, 12.5), 2, 2);
            p.drawPolyline(QPolygonF({QPointF(15.5, 5), QPointF(15.5, 4.5), QPointF(14.5, 3.5),
                                      QPointF(5, 3.5), QPointF(3.5, 5), QPointF(3.5, 15),
                                      QPointF(5, 16.5), QPointF(5.5, 16.5)}));
            break;
        case Icono::errorContorno:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
            break;
        case Icono::hub:
            // Here the drawing is handed to code outside this file. It receives the painter
            // already scaled to the grid, with the pen off and a solid brush.
            marca::dibujarHub(p, color);
            break;
        case Icono::derecha:
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
            break;
        case Icono::izquierda:
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
            break;
        case Icono::reloj:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
            break;
        case Icono::calendario:
        case Icono::calendarioListo:
            soloTrazo();
            p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
            p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
            p.drawLine(QPointF(8, 2.5), QPointF(8, 6.5));
            p.drawLine(QPointF(16, 2.5), QPointF(16, 6.5));
            if (icono == Icono::calendarioListo) {
                p.drawPolyline(
                    QPolygonF({QPointF(8.5, 14.5), QPointF(11, 17), QPointF(15.5, 12.5)}));
            }
            break;
        case Icono::matraz: {
            soloTrazo();
            QPainterPath cuerpo;
            cuerpo.moveTo(9.5, 3);
            cuerpo.lineTo(9.5, 9);
            cuerpo.lineTo(4.2, 18.6);
            cuerpo.quadTo(3.4, 21, 6, 21);
            cuerpo.lineTo(18, 21);
            cuerpo.quadTo(20.6, 21, 19.8, 18.6);
            cuerpo.lineTo(14.5, 9);
            cuerpo.lineTo(14.5, 3);
            p.drawPath(cuerpo);
            p.drawLine(QPointF(8, 3), QPointF(16, 3));
            QPainterPath liquido;
            liquido.moveTo(6.9, 14);
            liquido.lineTo(17.1, 14);
            liquido.lineTo(19.3, 18.8);
            liquido.quadTo(19.6, 20, 18, 20);
            liquido.lineTo(6, 20);
            liquido.quadTo(4.4, 20, 4.7, 18.8);
            liquido.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(liquido);
            break;
        }
        case Icono::porcentaje:
            soloTrazo();
            p.drawEllipse(QPointF(7.5, 7.5), 2.5, 2.5);
            p.drawEllipse(QPointF(16.5, 16.5), 2.5, 2.5);
            p.drawLine(QPointF(18, 5), QPointF(6, 19));
            break;
        case Icono::pipeta:
            // There is no closing move back by 12 as in other turned icons, so the coordinates
            // below count from the grid's centre and can be negative. After the turn the tip at
            // (0, 9) faces the lower left.
            p.translate(12, 12);
            p.rotate(45);
            p.drawRoundedRect(QRectF(-3, -10, 6, 5), 2, 2);
            p.drawRect(QRectF(-4.5, -5.5, 9, 2));
            soloTrazo();
            p.drawPath(poligono({QPointF(-2, -3.5), QPointF(2, -3.5), QPointF(2, 6), QPointF(0, 9),
                                 QPointF(-2, 6)}));
            break;
        case Icono::jeringa:
            soloTrazo();
            p.translate(12, 12);
            p.rotate(45);
            p.drawRoundedRect(QRectF(-3, -6, 6, 11), 1, 1);
            p.drawLine(QPointF(-5, -6), QPointF(5, -6));
            p.drawLine(QPointF(0, -6), QPointF(0, -10));
            p.drawLine(QPointF(-2.5, -10), QPointF(2.5, -10));
            p.drawLine(QPointF(0, 5), QPointF(0, 10));
            // A thinner pen of its own for the scale marks; the last lines of the case, so `trazo`
            // itself isn't changed.
            p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(-3, -2), QPointF(-1, -2));
            p.drawLine(QPointF(-3, 1), QPointF(-1, 1));
            break;
        case Icono::pastel:
            soloTrazo();
            p.drawRoundedRect(QRectF(4, 11, 16, 9.5), 1.5, 1.5);
            p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
            p.drawPolyline(
                QPolygonF({QPointF(4, 15), QPointF(6.7, 16.5), QPointF(9.3, 15), QPointF(12, 16.5),
                           QPointF(14.7, 15), QPointF(17.3, 16.5), QPointF(20, 15)}));
            p.drawLine(QPointF(12, 7.5), QPointF(12, 11));
            p.drawEllipse(QPointF(12, 5), 1.2, 1.6);
            break;
        case Icono::huella:
            soloTrazo();
            for (qreal r : {3.0, 6.0, 9.0}) {
                // Three arcs around the same centre, (12, 13), each from 20 to 240 degrees and
                // therefore open at the lower right.
                p.drawArc(QRectF(12 - r, 13 - r, 2 * r, 2 * r), 20 * 16, 220 * 16);
            }
            p.drawLine(QPointF(12, 13), QPointF(12, 20));
            break;
        case Icono::pin:
            for (int fila = 0; fila < 3; ++fila) {
                for (int col = 0; col < 3; ++col) {
                    // The dots stand 6 apart, at x 6, 12 and 18 and at y 5, 11 and 17; a single
                    // one follows below the middle column.
                    p.drawEllipse(QPointF(6 + 6 * col, 5 + 6 * fila), 1.9, 1.9);
                }
            }
            p.drawEllipse(QPointF(12, 22), 1.6, 1.6);
            break;
        case Icono::ojo:
        case Icono::ojoTachado: {
            soloTrazo();
            QPainterPath contorno;
            contorno.moveTo(2, 12);
            // A quadratic curve gets only halfway to its control point: with controls at y 2 and
            // 22 the lids reach y 7 and 17.
            contorno.quadTo(12, 2, 22, 12);
            contorno.quadTo(12, 22, 2, 12);
            p.drawPath(contorno);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            if (icono == Icono::ojo) {
                break;
            }
            tachar();
            break;
        }
        case Icono::checkContorno:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(10.8, 15.2), QPointF(16, 9.5)}));
            break;
        case Icono::prohibido:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawLine(QPointF(6.6, 17.4), QPointF(17.4, 6.6));
            break;
        case Icono::quitarContorno:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            break;
        case Icono::masContorno:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawLine(QPointF(8, 12), QPointF(16, 12));
            p.drawLine(QPointF(12, 8), QPointF(12, 16));
            break;
        case Icono::lista:
            for (const qreal y : {6.0, 12.0, 18.0}) {
                p.drawEllipse(QPointF(4.5, y), 1.5, 1.5);
                p.drawRoundedRect(QRectF(8, y - 1.1, 13, 2.2), 1.1, 1.1);
            }
            break;
        case Icono::detener:
            p.drawRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
            break;
        case Icono::bandejaDeSalida:
            soloTrazo();
            p.drawLine(QPointF(12, 15), QPointF(12, 3.5));
            p.drawPolyline(QPolygonF({QPointF(7, 8.5), QPointF(12, 3.5), QPointF(17, 8.5)}));
            p.drawPolyline(
                QPolygonF({QPointF(4, 14), QPointF(4, 20), QPointF(20, 20), QPointF(20, 14)}));
            break;
        case Icono::lupa:
            soloTrazo();
            p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
            p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
            break;
        case Icono::personaTachada:
            p.drawEllipse(QPointF(12, 8), 4, 4);
            p.drawPath(redondeado(4, 14, 16, 7, 3.5));
            tachar();
            break;
        case Icono::maletinMedico:
            soloTrazo();
            p.drawRoundedRect(QRectF(9, 3.5, 6, 4), 1, 1);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(QRectF(2.5, 7, 19, 14), 2.5, 2.5);
            borrar();
            // Two overlapping bars clear a cross out of the filled case; where they cross, wiping
            // twice changes nothing.
            p.drawRect(QRectF(11, 10, 2, 8));
            p.drawRect(QRectF(8, 13, 8, 2));
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            break;
        case Icono::corazon:
        case Icono::corazonLleno: {
            // The only difference between the two hearts: one switches to lines, and the other
            // keeps the solid brush set at the start.
            if (icono == Icono::corazon) {
                soloTrazo();
            }
            QPainterPath corazon;
            corazon.moveTo(12, 20);
            corazon.cubicTo(5, 15, 2.5, 11.5, 2.5, 8.5);
            corazon.cubicTo(2.5, 5.5, 5, 3.5, 7.5, 3.5);
            corazon.cubicTo(9.5, 3.5, 11, 4.7, 12, 6.5);
            corazon.cubicTo(13, 4.7, 14.5, 3.5, 16.5, 3.5);
            corazon.cubicTo(19, 3.5, 21.5, 5.5, 21.5, 8.5);
            corazon.cubicTo(21.5, 11.5, 19, 15, 12, 20);
            corazon.closeSubpath();
            p.drawPath(corazon);
            break;
        }
        case Icono::paleta: {
            QPainterPath tabla;
            tabla.moveTo(12, 2.5);
            tabla.cubicTo(6.5, 2.5, 2.5, 6.5, 2.5, 12);
            tabla.cubicTo(2.5, 17.5, 6.5, 21.5, 12, 21.5);
            tabla.cubicTo(13.5, 21.5, 14, 20.5, 13.5, 19.2);
            tabla.cubicTo(13, 17.8, 14, 16.5, 15.5, 16.5);
            tabla.lineTo(17.5, 16.5);
            tabla.cubicTo(19.8, 16.5, 21.5, 14.8, 21.5, 12.5);
            tabla.cubicTo(21.5, 7, 17.3, 2.5, 12, 2.5);
            tabla.closeSubpath();
            p.drawPath(tabla);
            borrar();
            for (const QPointF& punto :
                 {QPointF(7.5, 11.5), QPointF(10, 7), QPointF(15, 7), QPointF(17.5, 11.5)}) {
                p.drawEllipse(punto, 1.6, 1.6);
            }
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            break;
        }
        case Icono::pincel:
            p.translate(12, 12);
            p.rotate(45);
            p.translate(-12, -12);
            p.drawRoundedRect(QRectF(10.5, 1, 3, 11), 1.5, 1.5);
            p.drawRect(QRectF(9.5, 12, 5, 2.5));
            p.drawPath(poligono({QPointF(9, 15.5), QPointF(15, 15.5), QPointF(15, 18),
                                 QPointF(12, 23), QPointF(9, 18)}));
            break;
        case Icono::marcador:
            soloTrazo();
            p.drawPath(poligono({QPointF(6, 3), QPointF(18, 3), QPointF(18, 21), QPointF(12, 16.5),
                                 QPointF(6, 21)}));
            break;
        // An icon known neither here nor to glifo() draws nothing, and the image stays
        // transparent.
        default:
            break;
    }
}

// Makes a glyph usable as a QIcon at any size. It keeps one rendered image together with the size,
// pixel ratio and mode it was made for, and renders again when one of them differs. An icon
// painted by turns in two sizes is therefore rendered anew each time.
class MotorDeIcono final : public QIconEngine {
public:
    MotorDeIcono(Icono icono, QColor color, TrazoDeIcono trazo)
        : icono_(icono), color_(color), trazo_(trazo) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        if (rect.isEmpty()) {
            return;
        }
        const qreal escala = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Drawn once per size and look: a long list paints the same glyph in every row.
        if (hecho_.isNull() || tamano_ != rect.size() || escala_ != escala || modo_ != mode) {
            QColor color = color_;
            // Only the disabled mode looks different. setAlphaF() replaces the opacity of the
            // colour instead of multiplying it, so a colour that was already translucent also ends
            // up at 38 %.
            if (mode == QIcon::Disabled) {
                color.setAlphaF(0.38);
            }
            // Rendered in device pixels: 18 by 18 at a ratio of 2 makes an image of 36 by 36. The
            // ratio is set on it before painting, so pintarIcono() gets the plain size of 18 and
            // reads the ratio from the image.
            hecho_ = QImage(rect.size() * escala, QImage::Format_ARGB32_Premultiplied);
            hecho_.setDevicePixelRatio(escala);
            hecho_.fill(Qt::transparent);
            {
                QPainter p(&hecho_);
                pintarIcono(p, icono_, QRectF(QPointF(0, 0), QSizeF(rect.size())), color, trazo_);
            }
            // The key of the kept image; a new property that changes the look has to be stored
            // here and compared above, or an old rendering would be shown.
            tamano_ = rect.size();
            escala_ = escala;
            modo_ = mode;
        }
        painter->drawImage(rect, hecho_);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A style asks for an empty size when a button has no room for its icon.
        if (size.isEmpty()) {
            return QPixmap();
        }
        // This image keeps a pixel ratio of 1, so `size` counts its own pixels. The drawing goes
        // through paint() and therefore also replaces the rendering kept for the screen when size,
        // ratio or mode differ.
        QImage lienzo(size, QImage::Format_ARGB32_Premultiplied);
        lienzo.fill(Qt::transparent);
        {
            QPainter p(&lienzo);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        return QPixmap::fromImage(lienzo);
    }

    // The copy gets the glyph, colour and form but not the kept image, so it renders its own at
    // its first paint.
    QIconEngine* clone() const override { return new MotorDeIcono(icono_, color_, trazo_); }

private:
    Icono icono_;
    QColor color_;
    TrazoDeIcono trazo_;
    // Null until the first paint, which is what makes that paint render whatever the other keys
    // hold.
    QImage hecho_;
    QSize tamano_;
    qreal escala_ = 0;
    QIcon::Mode modo_ = QIcon::Normal;
};

}  // namespace

// Glyphs cut holes (the "f", the tick), so they are drawn on a clear image of their own and
// only then onto the target.
void pintarIcono(QPainter& painter, Icono icono, const QRectF& caja, const QColor& color,
                 TrazoDeIcono trazo) {
    // The glyph takes the largest square that fits and is centred in the box: in one of 40 by 20
    // it is 20 wide, with 10 free on each side. An empty box draws nothing.
    const qreal lado = std::min(caja.width(), caja.height());
    if (lado <= 0) {
        return;
    }
    const qreal escala = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fraction isn't cut off: 18 at a ratio of 1.25 is 22.5 and gives 23
    // pixels. The grid is then stretched to all 23, and drawing into `destino` brings the image
    // back to 18 units.
    const int pixeles = qCeil(lado * escala);
    QImage lienzo(pixeles, pixeles, QImage::Format_ARGB32_Premultiplied);
    lienzo.fill(Qt::transparent);
    {
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(pixeles / 24.0, pixeles / 24.0);
        dibujar(p, icono, color, trazo);
    }
    // Set only after the glyph is drawn. The scale above already maps the grid to real pixels;
    // with the ratio set earlier, the painter would enlarge it a second time and the glyph would
    // run over the edges.
    lienzo.setDevicePixelRatio(escala);
    const QRectF destino(caja.center().x() - lado / 2, caja.center().y() - lado / 2, lado, lado);
    painter.drawImage(destino, lienzo);
}

QIcon icono(Icono icono, const QColor& color, TrazoDeIcono trazo) {
    // QIcon takes ownership of the engine and deletes it, so nothing has to be freed here.
    return QIcon(new MotorDeIcono(icono, color, trazo));
}
