#pragma once

#include "core/pdf/maqueta/elementos.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// Where a child of a `Pila` goes, from the stack's edges; a side left out takes the child's
// own size, placed by the stack's alignment.
struct Posicion {
    std::optional<double> izquierda{}, arriba{}, derecha{}, abajo{};
    std::optional<double> ancho{}, alto{};
};
struct HijoDePila {
    Bloque bloque;
    std::optional<Posicion> posicion;  // none: laid in the stack's flow, sizing it
};

// Children one over the other, the first underneath. The stack is as tall as its tallest
// unplaced child (or `alto`); placed children go where their position says.
class Pila : public ElementoPdf {
public:
    explicit Pila(std::vector<HijoDePila> hijos, std::optional<double> alto = std::nullopt,
                  Alineado horizontal = Alineado::izquierda, Vertical vertical = Vertical::arriba);

    double alto(double ancho) const override;
    double anchoNatural(double ancho) const override;
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;

private:
    std::vector<HijoDePila> hijos_;
    std::optional<double> alto_;
    Alineado horizontal_;
    Vertical vertical_;
};

// Children in lines that break when the width runs out, each child at its natural width,
// `espacio` apart in a line and `entreLineas` between lines.
class Envoltura : public ElementoPdf {
public:
    explicit Envoltura(std::vector<Bloque> hijos, double espacio = 0, double entreLineas = 0,
                       Vertical vertical = Vertical::arriba,
                       Alineado horizontal = Alineado::izquierda);

    double alto(double ancho) const override;
    double anchoNatural(double ancho) const override;
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;

private:
    struct Linea {
        size_t desde, hasta;
        double ancho, alto;
    };
    std::vector<Linea> lineas(double ancho, std::vector<double>& anchos) const;
    std::vector<Bloque> hijos_;
    double espacio_, entreLineas_;
    Vertical vertical_;
    Alineado horizontal_;
};

// An element that takes the room of the one it holds.
class Envuelto : public ElementoPdf {
public:
    explicit Envuelto(Bloque hijo) : hijo_(std::move(hijo)) {}
    double alto(double ancho) const override { return hijo_->alto(ancho); }
    double anchoNatural(double ancho) const override { return hijo_->anchoNatural(ancho); }

protected:
    Bloque hijo_;
};

// The element turned about its centre by `radianes`, positive counter-clockwise, taking the
// same room as unturned.
class Girado : public Envuelto {
public:
    Girado(Bloque hijo, double radianes) : Envuelto(std::move(hijo)), radianes_(radianes) {}
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;

private:
    double radianes_;
};

// The element with a link over the box it is finally painted in. An address that
// `PaginaPdf::enlaceAdmitido` refuses is drawn without a link.
class AreaDeEnlace : public Envuelto {
public:
    AreaDeEnlace(Bloque hijo, QString direccion)
        : Envuelto(std::move(hijo)), direccion_(std::move(direccion)) {}
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;

private:
    QString direccion_;
};

// A QR code of the bytes at error-correction level L, `lado` × `lado`, its modules drawn as
// shapes in `color` with no quiet zone of its own. Throws std::invalid_argument for data too
// long for any QR code.
class CodigoQrPdf : public ElementoPdf {
public:
    CodigoQrPdf(const QByteArray& datos, double lado, QColor color = Qt::black);
    double alto(double) const override { return lado_; }
    double anchoNatural(double ancho) const override { return std::min(ancho, lado_); }
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;
    int modulos() const { return modulos_; }

private:
    double lado_;
    QColor color_;
    int modulos_ = 0;
    std::vector<bool> negros_;
};
