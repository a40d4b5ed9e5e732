#pragma once

#include "core/pdf/maqueta/elementos.h"

// The place of a signature in a flowing document: 260 × 62 whatever room it is given. It draws
// nothing; painted, it writes its corners, mapped to the PDF's user space, as the page's
// "/VelarixFirma" [x1 y1 x2 y2], replacing an earlier place on that page.
class LugarDeLaFirma : public ElementoPdf {
public:
    static constexpr double kAncho = 260;
    static constexpr double kAlto = 62;

    double alto(double) const override { return kAlto; }
    double anchoNatural(double) const override { return kAncho; }
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;
};

// Names the page's signature places under "/VelarixFirma": each box, given in the page's current
// coordinates, as its corners in the PDF's user space, one group of four numbers per place. It
// replaces whatever places the page named before.
void marcarLugaresDeFirma(PaginaPdf& pagina, const QList<QRectF>& cajas);

// The closing block of a record copy to be signed: the statement, the signature place over its
// rule and the caption, never split.
Bloque copiaFirmada(const Tema& tema);
