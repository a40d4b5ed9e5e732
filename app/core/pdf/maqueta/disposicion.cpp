/*
 * Places and paints blocks inside a box that the caller gives: piled up, wrapped into lines,
 * turned, covered by a link, or a QR code drawn as shapes. Heights and natural widths are worked
 * out for an offered width and not kept; painting measures again from the width of its box. A box
 * must therefore have the width its height was asked for, or the contents will not fill it as
 * planned.
 */
#include "core/pdf/maqueta/disposicion.h"

#include <QPainterPath>

#include <qrencode.h>

#include <cmath>
#include <memory>
#include <stdexcept>

// --- Pila

Pila::Pila(std::vector<HijoDePila> hijos, std::optional<double> alto, Alineado horizontal,
           Vertical vertical)
    : hijos_(std::move(hijos)), alto_(alto), horizontal_(horizontal), vertical_(vertical) {
    // The loops below dereference each block without a check, so null children must go here.
    std::erase_if(hijos_, [](const HijoDePila& h) { return h.bloque == nullptr; });
}

double Pila::alto(double ancho) const {
    if (alto_) {
        return *alto_;
    }
    // Placed children do not count: a stack that holds only those, without a height of its own, is
    // 0 tall.
    double mayor = 0;
    for (const HijoDePila& h : hijos_) {
        if (!h.posicion) {
            mayor = std::max(mayor, h.bloque->alto(h.bloque->anchoNatural(ancho)));
        }
    }
    return mayor;
}

double Pila::anchoNatural(double ancho) const {
    double mayor = 0;
    bool alguno = false;
    for (const HijoDePila& h : hijos_) {
        if (!h.posicion) {
            mayor = std::max(mayor, h.bloque->anchoNatural(ancho));
            alguno = true;
        }
    }
    // With placed children only there is nothing to measure, so the stack takes the whole width
    // offered and their offsets have room to act.
    return alguno ? mayor : ancho;
}

void Pila::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    for (const HijoDePila& h : hijos_) {
        // A child without a position goes on as one with no side set, so its size comes from the
        // block and its place from the alignment.
        const Posicion p = h.posicion.value_or(Posicion{});
        double w = 0;
        if (p.izquierda && p.derecha) {
            // Two opposite sides win over an explicit size: in a box 100 wide, 10 from the left
            // and 20 from the right give 70.
            w = std::max(0.0, caja.width() - *p.izquierda - *p.derecha);
        } else if (p.ancho) {
            w = *p.ancho;
        } else {
            w = h.bloque->anchoNatural(
                std::max(0.0, caja.width() - p.izquierda.value_or(0) - p.derecha.value_or(0)));
        }
        double a = 0;
        if (p.arriba && p.abajo) {
            a = std::max(0.0, caja.height() - *p.arriba - *p.abajo);
        } else if (p.alto) {
            a = *p.alto;
        } else {
            a = h.bloque->alto(w);
        }
        double x = caja.left();
        if (p.izquierda) {
            x += *p.izquierda;
        } else if (p.derecha) {
            x = caja.right() - *p.derecha - w;
        } else if (horizontal_ == Alineado::centro) {
            x += (caja.width() - w) / 2;
        } else if (horizontal_ == Alineado::derecha) {
            x = caja.right() - w;
        }
        double y = caja.top();
        if (p.arriba) {
            y += *p.arriba;
        } else if (p.abajo) {
            y = caja.bottom() - *p.abajo - a;
        } else if (vertical_ == Vertical::centro) {
            y += (caja.height() - a) / 2;
        } else if (vertical_ == Vertical::abajo) {
            y = caja.bottom() - a;
        }
        h.bloque->pintar(pagina, QRectF(x, y, w, a));
    }
}

// --- Envoltura

Envoltura::Envoltura(std::vector<Bloque> hijos, double espacio, double entreLineas,
                     Vertical vertical, Alineado horizontal)
    : hijos_(std::move(hijos)),
      espacio_(espacio),
      entreLineas_(entreLineas),
      vertical_(vertical),
      horizontal_(horizontal) {
    std::erase(hijos_, nullptr);
}

std::vector<Envoltura::Linea> Envoltura::lineas(double ancho, std::vector<double>& anchos) const {
    std::vector<Linea> r;
    anchos.assign(hijos_.size(), 0);
    for (size_t i = 0; i < hijos_.size(); ++i) {
        const double w = hijos_[i]->anchoNatural(ancho);
        anchos[i] = w;
        const double a = hijos_[i]->alto(w);
        // The first child of a line is taken even if it is too wide, so no line is empty. At width
        // 100 with `espacio` 10, children of 40, 40 and 30 give 40 + 10 + 40 = 90, and then 90 +
        // 10 + 30 = 130 opens a second line.
        if (r.empty() || r.back().ancho + espacio_ + w > ancho + kHolgura) {
            r.push_back({i, i + 1, w, a});
            continue;
        }
        Linea& l = r.back();
        l.hasta = i + 1;
        l.ancho += espacio_ + w;
        l.alto = std::max(l.alto, a);
    }
    return r;
}

double Envoltura::alto(double ancho) const {
    std::vector<double> anchos;
    const std::vector<Linea> ls = lineas(ancho, anchos);
    double suma = 0;
    for (const Linea& l : ls) {
        suma += l.alto;
    }
    return suma + entreLineas_ * double(ls.empty() ? 0 : ls.size() - 1);
}

double Envoltura::anchoNatural(double ancho) const {
    std::vector<double> anchos;
    double mayor = 0;
    for (const Linea& l : lineas(ancho, anchos)) {
        mayor = std::max(mayor, l.ancho);
    }
    return std::min(ancho, mayor);
}

void Envoltura::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    std::vector<double> anchos;
    double y = caja.top();
    for (const Linea& l : lineas(caja.width(), anchos)) {
        double x = caja.left();
        if (horizontal_ == Alineado::centro) {
            x += (caja.width() - l.ancho) / 2;
        } else if (horizontal_ == Alineado::derecha) {
            x = caja.right() - l.ancho;
        }
        for (size_t i = l.desde; i < l.hasta; ++i) {
            // The width must be the one `lineas` measured with; another could change the height
            // that `l.alto` was taken from.
            const double a = hijos_[i]->alto(anchos[i]);
            double yi = y;
            if (vertical_ == Vertical::centro) {
                yi += (l.alto - a) / 2;
            } else if (vertical_ == Vertical::abajo) {
                yi += l.alto - a;
            }
            hijos_[i]->pintar(pagina, QRectF(x, yi, anchos[i], a));
            x += anchos[i] + espacio_;
        }
        y += l.alto + entreLineas_;
    }
}

// --- Girado

void Girado::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    if (radianes_ == 0) {
        hijo_->pintar(pagina, caja);
        return;
    }
    // The rotation stays in the graphics state until it is restored, so without this pair it would
    // also turn what is painted next.
    pagina.guardar();
    // The page turns clockwise for positive degrees; ours turn the other way.
    pagina.rotar(-radianes_ * 180 / M_PI, caja.center());
    hijo_->pintar(pagina, caja);
    pagina.restaurar();
}

// --- AreaDeEnlace

void AreaDeEnlace::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    hijo_->pintar(pagina, caja);
    pagina.enlace(caja, direccion_);
}

// --- CodigoQrPdf

namespace {

struct BorrarQr {
    void operator()(QRcode* c) const { QRcode_free(c); }
};

}  // namespace

CodigoQrPdf::CodigoQrPdf(const QByteArray& datos, double lado, QColor color)
    : lado_(lado), color_(std::move(color)) {
    // Version 0 lets libqrencode choose the smallest symbol that holds the data. The owning
    // pointer frees the symbol even if resizing the vector throws.
    const std::unique_ptr<QRcode, BorrarQr> qr(QRcode_encodeData(
        int(datos.size()), reinterpret_cast<const unsigned char*>(datos.constData()), 0,
        QR_ECLEVEL_L));
    if (!qr) {
        throw std::invalid_argument("El texto no cabe en un código QR.");
    }
    modulos_ = qr->width;
    negros_.resize(size_t(modulos_) * size_t(modulos_));
    for (size_t i = 0; i < negros_.size(); ++i) {
        // Only the lowest bit of a libqrencode byte tells dark from light; the others mark the
        // module's role.
        negros_[i] = (qr->data[i] & 1) != 0;
    }
}

void CodigoQrPdf::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    if (modulos_ == 0) {
        return;
    }
    // Modules stay square and the code is centred: 21 modules in a box of 100 × 50 are 50 / 21 ≈
    // 2.38 wide, and the code starts 25 from the left.
    const double m = std::min(caja.width(), caja.height()) / modulos_;
    const QPointF origen(caja.left() + (caja.width() - m * modulos_) / 2,
                         caja.top() + (caja.height() - m * modulos_) / 2);
    // Each row's runs of dark modules as one rectangle, all in one path: no seams between
    // neighbours.
    QPainterPath camino;
    camino.setFillRule(Qt::WindingFill);
    for (int y = 0; y < modulos_; ++y) {
        int x = 0;
        while (x < modulos_) {
            if (!negros_[size_t(y) * size_t(modulos_) + size_t(x)]) {
                ++x;
                continue;
            }
            // Dark modules 3, 4 and 5 become one rectangle, 3m wide, starting at 3m; the search
            // goes on at 6.
            int fin = x;
            while (fin < modulos_ && negros_[size_t(y) * size_t(modulos_) + size_t(fin)]) {
                ++fin;
            }
            camino.addRect(origen.x() + x * m, origen.y() + y * m, (fin - x) * m, m);
            x = fin;
        }
    }
    pagina.forma(camino, color_);
}
