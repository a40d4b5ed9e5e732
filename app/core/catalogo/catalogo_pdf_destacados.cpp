#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"

namespace catalogo {

namespace {

constexpr Lados kMargenesDestacados{56, 40, 56, 30};
constexpr double kBaseDestacada = 14;
constexpr int kVariantesDestacadas = 6;
// A photo never gives up more than this to leave room for what is under it.
constexpr double kLadoMinimoDestacado = 200;

// What fits of the block in that height: the rest has no page to go on to, so it is left out,
// and a first part taller still is cut at the frame.
Bloque loQueCabeDestacado(const Bloque& bloque, double ancho, double alto) {
    if (bloque->alto(ancho) <= alto + kHolgura) {
        return bloque;
    }
    const auto partes = bloque->partir(ancho, alto, true);
    return partes ? partes->first : bloque;
}

// One fixed page: the frame, given the page's place, is the whole content of the page. It goes
// in the header's slot of a group with nothing to flow, so the group is exactly one page.
GrupoDePaginas paginaDestacada(const _Pincel& k, Bloque bloque) {
    GrupoDePaginas g = k.tema({kA4AnchoExacto, kA4AltoExacto}, kMargenesDestacados).grupo({});
    const double ancho = g.ancho - kMargenesDestacados.horizontal();
    const double alto = *g.alto - kMargenesDestacados.vertical();
    const _Pincel* kit = &k;
    g.cabecera = [kit, bloque = std::move(bloque), ancho, alto](const Folio& folio) -> Bloque {
        Bloque cabecera = kit->cabecera(folio);
        Bloque pie = kit->pie(folio);
        const double resto = std::max(0.0, alto - cabecera->alto(ancho) - pie->alto(ancho));
        EstiloDeCaja medio;
        medio.alto = resto;
        medio.recortar = true;
        // Centred at its own width, and cut at that width.
        EstiloDeCaja suAncho;
        suAncho.ancho = bloque->anchoNatural(ancho);
        Bloque centrado = std::make_shared<Columna>(
            std::vector<Bloque>{
                std::make_shared<Caja>(loQueCabeDestacado(bloque, *suAncho.ancho, resto), suAncho)},
            Alineado::centro);
        return std::make_shared<Columna>(
            std::vector<Bloque>{std::move(cabecera), std::make_shared<Caja>(centrado, medio),
                                std::move(pie)},
            Alineado::justificado, alto);
    };
    return g;
}

// The room a page's block has between the running header and footer, which are the same
// height on every page.
double altoParaDestacado(const _Pincel& k) {
    const double ancho = kA4AnchoExacto - kMargenesDestacados.horizontal();
    const Folio folio;
    return kA4AltoExacto - kMargenesDestacados.vertical() - k.cabecera(folio)->alto(ancho) -
           k.pie(folio)->alto(ancho);
}

// A product whose variants, text and button do not fit under its photo gets a smaller photo
// first; what still does not fit is cut at the footer.
Bloque productoDestacado(const _Pincel& k, const FilaProducto& p, double alto) {
    const double ancho = kA4AnchoExacto - kMargenesDestacados.horizontal();
    double lado = p.variantes.size() < 3 ? 440 : 360;
    Bloque bloque;
    for (int intento = 0; intento < 3; ++intento) {
        bloque = _destacadoCon(k, p, p.variantes, true, kVariantesDestacadas, lado, kBaseDestacada);
        const double sobra = bloque->alto(bloque->anchoNatural(ancho)) - alto;
        if (sobra <= kHolgura || lado <= kLadoMinimoDestacado) {
            break;
        }
        lado = std::max(kLadoMinimoDestacado, lado - sobra);
    }
    return bloque;
}

}  // namespace

void _destacados(Flujo& documento, const _Pincel& kit) {
    // The back page and the footers need the WhatsApp number: fail before laying out anything.
    GrupoDePaginas atras = kit.contraportada();
    documento.anadir(kit.portada());
    for (const FilaCombo& c : kit.datos->combos) {
        documento.anadir(paginaDestacada(kit, _comboDestacado(kit, c, kBaseDestacada)));
    }
    const double alto = altoParaDestacado(kit);
    for (const FilaProducto& p : kit.datos->productos()) {
        documento.anadir(paginaDestacada(kit, productoDestacado(kit, p, alto)));
    }
    documento.anadir(std::move(atras));
}

}  // namespace catalogo
