/*
 * Provides the closing block of a copy to be signed and records on the page where the signature
 * goes. The block holds a `LugarDeLaFirma` inside a box whose bottom border is the visible rule;
 * when painted, that element passes its rectangle to `marcarLugaresDeFirma`.
 */
#include "core/pdf/copia_firmada.h"

void marcarLugaresDeFirma(PaginaPdf& pagina, const QList<QRectF>& cajas) {
    // The corners are mapped while the page still has the transformation under which the boxes
    // were given; later it may be another.
    const QTransform& t = pagina.transformacion();
    QList<double> numeros;
    for (const QRectF& caja : cajas) {
        // Lower-left and upper-right corners; y grows downward here.
        const QPointF abajo = t.map(caja.bottomLeft());
        const QPointF arriba = t.map(caja.topRight());
        numeros << abajo.x() << abajo.y() << arriba.x() << arriba.y();
    }
    pagina.ponerNumeros("VelarixFirma", numeros);
}

void LugarDeLaFirma::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    // Uses only the top left corner of the box, so a larger one does not stretch the place.
    marcarLugaresDeFirma(pagina, {QRectF(caja.topLeft(), QSizeF(kAncho, kAlto))});
}

Bloque copiaFirmada(const Tema& tema) {
    const QColor suave(0x6b, 0x72, 0x80);
    const QColor tinta(0x1f, 0x29, 0x37);
    EstiloDeParrafo texto;
    texto.tam = 8;
    texto.color = suave;
    texto.interlineado = 2.5;
    EstiloDeParrafo rotulo = texto;
    rotulo.tam = 7.5;
    rotulo.alineado = Alineado::centro;

    EstiloDeCaja marco;
    marco.ancho = LugarDeLaFirma::kAncho;
    marco.relleno.abajo = 2;
    Trazo regla;
    regla.color = tinta;
    regla.grosor = 0.7;
    marco.abajo = regla;

    // Centres the fixed-width box, since the column around it has no alignment of its own.
    auto centrado = [](Bloque b) {
        return std::make_shared<Columna>(std::vector<Bloque>{std::move(b)}, Alineado::centro);
    };
    return entero(std::make_shared<Columna>(std::vector<Bloque>{
        std::make_shared<Espacio>(18),
        std::make_shared<Parrafo>(
            tema,
            QStringLiteral("Copia fiel de la historia clínica que consta en este consultorio, "
                           "firmada electrónicamente por quien la entrega. La firma se valida "
                           "en FirmaEC."),
            texto),
        std::make_shared<Espacio>(6),
        centrado(std::make_shared<Caja>(std::make_shared<LugarDeLaFirma>(), marco)),
        std::make_shared<Espacio>(4),
        std::make_shared<Parrafo>(
            tema, QStringLiteral("Firma electrónica de quien entrega la copia"), rotulo),
    }));
}
