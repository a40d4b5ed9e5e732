#pragma once

#include "core/pdf/maqueta/elementos.h"

struct AnchoDeColumna {
    // fijo: points; relativo: a weight over what the other columns leave; contenido: the
    // widest cell's natural width.
    enum Tipo { fijo, relativo, contenido } tipo = relativo;
    double valor = 1;
};

struct FilaDeTabla {
    std::vector<Bloque> celdas;  // one per column; a missing one is empty
    std::optional<QColor> fondo;
};

struct BordesDeTabla {
    std::optional<Trazo> arriba, abajo, izquierda, derecha;
    std::optional<Trazo> entreFilas, entreColumnas;
    static BordesDeTabla todos(const Trazo& t) { return {t, t, t, t, t, t}; }
};

struct EstiloDeTabla {
    Lados relleno;  // inset of every cell
    BordesDeTabla bordes;
    int filasDeCabecera = 0;
    bool repetirCabecera = true;  // the header rows again at the top of each later page
    // Content widths grow in proportion to fill the width when no column is relative.
    bool llenarAncho = true;
};

// Rows are kept whole; a table splits between them.
class Tabla : public ElementoPdf {
public:
    Tabla(std::vector<AnchoDeColumna> columnas, std::vector<FilaDeTabla> filas,
          EstiloDeTabla estilo = {});

    double alto(double ancho) const override;
    double anchoNatural(double ancho) const override;
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;
    std::optional<std::pair<Bloque, Bloque>> partir(double ancho, double alto,
                                                    bool alMenosUno) const override;

    std::vector<double> anchos(double ancho) const;

private:
    double altoDeFila(const FilaDeTabla& fila, const std::vector<double>& anchos) const;
    double natural(size_t columna, double ancho) const;

    std::vector<AnchoDeColumna> columnas_;
    std::vector<FilaDeTabla> filas_;
    EstiloDeTabla estilo_;
};
