#pragma once

#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/elementos.h"

#include <functional>
#include <optional>
#include <vector>

inline constexpr double kA4Ancho = 595.28;
inline constexpr double kA4Alto = 841.89;
// 210 × 297 mm exactly.
inline constexpr double kA4AnchoExacto = 595.275590551181;
inline constexpr double kA4AltoExacto = 841.8897637795275;

// Where a page stands in the document.
struct Folio {
    int numero = 1;   // in the document, from 1
    int total = 0;    // pages of the whole document
    int enGrupo = 1;  // in its group, from 1
};

// Builds a page's background, header or footer; nullptr: none, taking no room.
using Marco = std::function<Bloque(const Folio&)>;

// Pages of one size and margins over which `contenido` flows.
struct GrupoDePaginas {
    double ancho = kA4Ancho;
    std::optional<double> alto = kA4Alto;  // none: one page exactly as tall as what it holds
    Lados margenes;
    Marco fondo;     // over the whole page, margins ignored, under everything else
    Marco cabecera;  // from the top margin, above the content
    Marco pie;       // down to the bottom margin
    std::vector<Bloque> contenido;
};

// A document's flowing pages: the groups one after the other, counted as one document. The
// pages are laid out again once their total is known, so a footer may print it.
class Flujo {
public:
    void anadir(GrupoDePaginas grupo) { grupos_.push_back(std::move(grupo)); }

    // Lays out and paints every page into `documento`; gives the number of pages.
    int escribirEn(DocumentoPdf& documento) const;

private:
    struct Pieza {
        Bloque bloque;
        QRectF caja;
    };
    struct Hoja {
        size_t grupo;
        Folio folio;
        double alto;
        Bloque cabecera, pie;
        double altoDeCabecera, altoDePie;
        std::vector<Pieza> piezas;
    };
    std::vector<Hoja> armar(int total) const;

    std::vector<GrupoDePaginas> grupos_;
};
