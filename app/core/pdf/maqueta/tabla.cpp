/*
 * Lays out a table: it works out column widths from the width on offer, row heights from those
 * widths, and then measures, splits or paints. Nothing is cached; alto, partir and pintar each
 * call anchos again, so they agree only when given the same width. Splitting builds new tables and
 * leaves this one unchanged.
 */
#include "core/pdf/maqueta/tabla.h"

#include <algorithm>
#include <numeric>

Tabla::Tabla(std::vector<AnchoDeColumna> columnas, std::vector<FilaDeTabla> filas,
             EstiloDeTabla estilo)
    : columnas_(std::move(columnas)), filas_(std::move(filas)), estilo_(std::move(estilo)) {
    // Every row gets exactly one cell per column: short rows are filled with empty cells and extra
    // cells are dropped. The other methods index cells and widths by column without checking, so
    // they depend on this.
    for (FilaDeTabla& f : filas_) {
        f.celdas.resize(columnas_.size());
    }
    // Keeps the header within the rows, so partir can use it as an offset into filas_.
    estilo_.filasDeCabecera = std::clamp(estilo_.filasDeCabecera, 0, int(filas_.size()));
}

// Cells are asked with the padding taken off and it is added back to the result, so a column of
// empty cells is as wide as its padding.
double Tabla::natural(size_t columna, double ancho) const {
    const double dentro = estilo_.relleno.horizontal();
    double mayor = 0;
    for (const FilaDeTabla& f : filas_) {
        if (f.celdas[columna]) {
            mayor = std::max(mayor, f.celdas[columna]->anchoNatural(std::max(0.0, ancho - dentro)));
        }
    }
    return mayor + dentro;
}

std::vector<double> Tabla::anchos(double ancho) const {
    const size_t n = columnas_.size();
    std::vector<double> r(n, 0);
    double fijos = 0, contenidos = 0, pesos = 0;
    for (size_t i = 0; i < n; ++i) {
        switch (columnas_[i].tipo) {
            case AnchoDeColumna::fijo:
                r[i] = columnas_[i].valor;
                fijos += r[i];
                break;
            case AnchoDeColumna::contenido:
                r[i] = natural(i, ancho);
                contenidos += r[i];
                break;
            case AnchoDeColumna::relativo:
                pesos += columnas_[i].valor;
                break;
        }
    }
    double libre = ancho - fijos;
    // Content columns share what the fixed ones leave in proportion to their natural widths,
    // shrunk when they ask too much and grown only when nothing else takes the rest.
    if (contenidos > 0 && (contenidos > libre || (pesos == 0 && estilo_.llenarAncho))) {
        // With a width of 500, a fixed column of 100 and contents of 300 and 200, libre is 400 and
        // k is 0.8, giving 240 and 160. Relative columns then get nothing.
        const double k = std::max(0.0, libre) / contenidos;
        for (size_t i = 0; i < n; ++i) {
            if (columnas_[i].tipo == AnchoDeColumna::contenido) {
                r[i] *= k;
            }
        }
        contenidos *= k;
    }
    libre -= contenidos;
    for (size_t i = 0; i < n; ++i) {
        if (columnas_[i].tipo == AnchoDeColumna::relativo && pesos > 0) {
            // Shares what is left by weight: 300 with weights 1 and 2 gives 100 and 200. The max
            // covers fixed columns wider than the table, which leave libre negative.
            r[i] = std::max(0.0, libre) * columnas_[i].valor / pesos;
        }
    }
    return r;
}

// The tallest cell sets the height. The widths must come from anchos, and the padding comes off
// them just as in pintar, so that cells are measured at the width they are painted with.
double Tabla::altoDeFila(const FilaDeTabla& fila, const std::vector<double>& anchos) const {
    double mayor = 0;
    for (size_t i = 0; i < fila.celdas.size(); ++i) {
        if (fila.celdas[i]) {
            mayor = std::max(mayor, fila.celdas[i]->alto(
                                        std::max(0.0, anchos[i] - estilo_.relleno.horizontal())));
        }
    }
    return mayor + estilo_.relleno.vertical();
}

double Tabla::alto(double ancho) const {
    const std::vector<double> w = anchos(ancho);
    double suma = 0;
    for (const FilaDeTabla& f : filas_) {
        suma += altoDeFila(f, w);
    }
    return suma;
}

double Tabla::anchoNatural(double ancho) const {
    const std::vector<double> w = anchos(ancho);
    return std::min(ancho, std::accumulate(w.begin(), w.end(), 0.0));
}

// Gives nothing when no useful part fits, and a null second part when the whole table fits.
// Otherwise both parts are tables with the same columns.
std::optional<std::pair<Bloque, Bloque>> Tabla::partir(double ancho, double alto,
                                                       bool alMenosUno) const {
    const std::vector<double> w = anchos(ancho);
    const size_t cabecera = size_t(estilo_.filasDeCabecera);
    double y = 0;
    size_t caben = 0;
    while (caben < filas_.size()) {
        const double a = altoDeFila(filas_[caben], w);
        // A row may pass the limit by up to kHolgura and still count as fitting.
        if (y + a > alto + kHolgura) {
            break;
        }
        y += a;
        ++caben;
    }
    // A part with no row beyond the header is no part.
    if (caben <= cabecera) {
        if (!alMenosUno) {
            return std::nullopt;
        }
        // Forces one body row through even if it is too tall, so the remainder is always shorter
        // than the table and repeated splitting comes to an end.
        caben = std::min(filas_.size(), cabecera + 1);
    }
    if (caben >= filas_.size()) {
        return std::pair<Bloque, Bloque>{std::make_shared<Tabla>(*this), nullptr};
    }
    std::vector<FilaDeTabla> primeras(filas_.begin(), filas_.begin() + qsizetype(caben));
    std::vector<FilaDeTabla> resto;
    EstiloDeTabla estiloDelResto = estilo_;
    // With 10 rows, a header of 1 and 4 rows fitting, the first part has 4 rows and the rest has
    // 7: the header again and the 6 left. Without repetition the rest has no header, and its count
    // must be 0 so that body rows aren't taken for one.
    if (estilo_.repetirCabecera) {
        resto.assign(filas_.begin(), filas_.begin() + qsizetype(cabecera));
    } else {
        estiloDelResto.filasDeCabecera = 0;
    }
    resto.insert(resto.end(), filas_.begin() + qsizetype(caben), filas_.end());
    return std::pair<Bloque, Bloque>{
        std::make_shared<Tabla>(columnas_, std::move(primeras), estilo_),
        std::make_shared<Tabla>(columnas_, std::move(resto), estiloDelResto)};
}

void Tabla::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    const std::vector<double> w = anchos(caja.width());
    const double total = std::accumulate(w.begin(), w.end(), 0.0);
    const Lados& r = estilo_.relleno;
    const BordesDeTabla& b = estilo_.bordes;
    // Collects the top of the table and the bottom of each row. The lines are drawn from it after
    // all the rows, so that no background covers them.
    std::vector<double> bordesDeFila{caja.top()};
    double y = caja.top();
    for (const FilaDeTabla& f : filas_) {
        const double a = altoDeFila(f, w);
        if (f.fondo) {
            pagina.caja(QRectF(caja.left(), y, total, a), f.fondo);
        }
        double x = caja.left();
        for (size_t i = 0; i < f.celdas.size(); ++i) {
            if (f.celdas[i]) {
                const double dentro = std::max(0.0, w[i] - r.horizontal());
                f.celdas[i]->pintar(pagina, QRectF(x + r.izquierda, y + r.arriba, dentro,
                                                   f.celdas[i]->alto(dentro)));
            }
            x += w[i];
        }
        y += a;
        bordesDeFila.push_back(y);
    }
    const double izquierda = caja.left(), derecha = caja.left() + total;
    const double arriba = caja.top(), abajo = y;
    // The first and last edges are left out, as they belong to the frame painted at the end.
    for (size_t i = 1; i + 1 < bordesDeFila.size(); ++i) {
        if (b.entreFilas) {
            pagina.linea({izquierda, bordesDeFila[i]}, {derecha, bordesDeFila[i]}, *b.entreFilas);
        }
    }
    if (b.entreColumnas) {
        double x = izquierda;
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            x += w[i];
            pagina.linea({x, arriba}, {x, abajo}, *b.entreColumnas);
        }
    }
    EstiloDeCaja marco;
    marco.arriba = b.arriba;
    marco.abajo = b.abajo;
    marco.izquierda = b.izquierda;
    marco.derecha = b.derecha;
    // The frame encloses the sum of the columns, which may be narrower than caja.
    pintarMarco(pagina, QRectF(izquierda, arriba, total, abajo - arriba), marco);
}
