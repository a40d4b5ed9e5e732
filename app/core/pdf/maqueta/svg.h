#pragma once

#include "core/pdf/maqueta/elementos.h"

#include <QRectF>
#include <QString>

#include <memory>

// A drawing read from SVG text, `ancho` × `alto`, its view box fitted inside keeping its
// proportions, centred and cut to the box. It reads paths (M L H V C S Q T A Z, absolute and
// relative; arcs as cubic curves), circles, ellipses, rectangles with rounded corners, lines,
// polygons and polylines, groups with translate, rotate, scale and matrix, fill, stroke, its
// width and line caps, opacities, and linear and radial gradients named by id. A group's
// opacity applies to the group as one. It follows no reference but "#id" inside the same text
// and refuses a document type declaration or an entity.
class DibujoSvg : public ElementoPdf {
public:
    // Throws std::invalid_argument saying why when the text is no SVG it reads.
    DibujoSvg(const QString& svg, double ancho, double alto);
    ~DibujoSvg() override;

    double alto(double) const override { return alto_; }
    double anchoNatural(double ancho) const override { return std::min(ancho, ancho_); }
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;

    QRectF vista() const;

    struct Lectura;

private:
    std::shared_ptr<const Lectura> lectura_;
    double ancho_, alto_;
};
