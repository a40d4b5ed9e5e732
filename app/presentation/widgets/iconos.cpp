#include "presentation/widgets/iconos.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <algorithm>

namespace {

QPainterPath contornoDeNube() {
    QPainterPath nube;
    nube.moveTo(7, 19);
    nube.cubicTo(3.5, 19, 2, 16.5, 2, 14.5);
    nube.cubicTo(2, 12, 4, 10.2, 6.3, 10.1);
    nube.cubicTo(7.2, 7, 9.6, 5, 12.6, 5);
    nube.cubicTo(16.4, 5, 19, 7.8, 19.2, 11);
    nube.cubicTo(21.2, 11.3, 22.5, 13, 22.5, 15);
    nube.cubicTo(22.5, 17.2, 20.8, 19, 18.5, 19);
    nube.closeSubpath();
    return nube;
}

// A filled body in `cuerpo` under a shackle drawn with `trazo`.
void dibujarCandado(QPainter& p, const QPen& trazo, const QRectF& cuerpo) {
    const qreal radio = cuerpo.width() * 0.3;
    p.setPen(trazo);
    p.setBrush(Qt::NoBrush);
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
    p.drawArc(caja, desde * 16, tramo * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(trazo.color());
    p.drawPolygon(punta);
}

// Every glyph is drawn on a 24 × 24 grid; pintarIcono scales the grid to the box.
void dibujar(QPainter& p, Icono icono, const QColor& color) {
    QPen trazo(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    auto soloTrazo = [&] {
        p.setPen(trazo);
        p.setBrush(Qt::NoBrush);
    };
    auto borrar = [&] {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
    };
    switch (icono) {
        case Icono::chat: {
            QPainterPath globo;
            globo.addRoundedRect(QRectF(3, 3, 18, 14), 4, 4);
            QPainterPath cola;
            cola.moveTo(6, 16);
            cola.lineTo(6, 21);
            cola.lineTo(11, 16);
            cola.closeSubpath();
            p.drawPath(globo.united(cola));
            break;
        }
        case Icono::facebook: {
            p.drawEllipse(QRectF(2, 2, 20, 20));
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
            dibujarGiro(p, trazo, QRectF(2, 2, 20, 20), 110, 300,
                        {QPointF(3.2, 3.5), QPointF(9.4, 4.2), QPointF(5.2, 8.8)});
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
        case Icono::refrescar:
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
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 9)}));
            break;
        case Icono::errorContorno:
            soloTrazo();
            p.drawEllipse(QRectF(3, 3, 18, 18));
            p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 16.5), 1.3, 1.3);
            break;
        case Icono::hub: {
            trazo.setWidthF(1.8);
            soloTrazo();
            const QPointF centro(12, 12);
            const QPointF puntas[] = {{12, 3.5}, {19.5, 16.5}, {4.5, 16.5}};
            for (const QPointF& punta : puntas) {
                p.drawLine(centro, punta);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(centro, 3.6, 3.6);
            for (const QPointF& punta : puntas) {
                p.drawEllipse(punta, 2.6, 2.6);
            }
            break;
        }
        case Icono::derecha:
            soloTrazo();
            p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
            break;
        case Icono::huella:
            soloTrazo();
            for (qreal r : {3.0, 6.0, 9.0}) {
                p.drawArc(QRectF(12 - r, 13 - r, 2 * r, 2 * r), 20 * 16, 220 * 16);
            }
            p.drawLine(QPointF(12, 13), QPointF(12, 20));
            break;
        case Icono::pin:
            for (int fila = 0; fila < 3; ++fila) {
                for (int col = 0; col < 3; ++col) {
                    p.drawEllipse(QPointF(6 + 6 * col, 5 + 6 * fila), 1.9, 1.9);
                }
            }
            p.drawEllipse(QPointF(12, 22), 1.6, 1.6);
            break;
        case Icono::ojo: {
            soloTrazo();
            QPainterPath contorno;
            contorno.moveTo(2, 12);
            contorno.quadTo(12, 2, 22, 12);
            contorno.quadTo(12, 22, 2, 12);
            p.drawPath(contorno);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            break;
        }
    }
}

class MotorDeIcono final : public QIconEngine {
public:
    MotorDeIcono(Icono icono, QColor color) : icono_(icono), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        if (mode == QIcon::Disabled) {
            color.setAlphaF(0.38);
        }
        pintarIcono(*painter, icono_, rect, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage lienzo(size, QImage::Format_ARGB32_Premultiplied);
        lienzo.fill(Qt::transparent);
        {
            QPainter p(&lienzo);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        return QPixmap::fromImage(lienzo);
    }

    QIconEngine* clone() const override { return new MotorDeIcono(icono_, color_); }

private:
    Icono icono_;
    QColor color_;
};

}  // namespace

// Glyphs cut holes (the "f", the tick), so they are drawn on a clear image of their own and
// only then onto the target.
void pintarIcono(QPainter& painter, Icono icono, const QRectF& caja, const QColor& color) {
    const qreal lado = std::min(caja.width(), caja.height());
    if (lado <= 0) {
        return;
    }
    const qreal escala = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixeles = qCeil(lado * escala);
    QImage lienzo(pixeles, pixeles, QImage::Format_ARGB32_Premultiplied);
    lienzo.fill(Qt::transparent);
    {
        QPainter p(&lienzo);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(pixeles / 24.0, pixeles / 24.0);
        dibujar(p, icono, color);
    }
    lienzo.setDevicePixelRatio(escala);
    const QRectF destino(caja.center().x() - lado / 2, caja.center().y() - lado / 2, lado, lado);
    painter.drawImage(destino, lienzo);
}

QIcon icono(Icono icono, const QColor& color) {
    return QIcon(new MotorDeIcono(icono, color));
}
