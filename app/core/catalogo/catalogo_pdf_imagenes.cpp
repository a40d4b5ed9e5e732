/*
 * Builds a PDF of fixed-size pages, each showing one product, a group of products or a combo.
 * imagenesPdf makes one kit and one theme, hands the kit and the page size to a builder for each
 * entry, collects the results in a Flujo and writes them to the document at the end. Each builder
 * asks _esAlta which layout to use and passes header, body and contact band to paginaDeImagen,
 * which sets them in a column as tall as the page. The pages share only the const kit, so none
 * depends on another.
 */
#include "core/catalogo/catalogo_pdf_imagenes.h"

#include "core/pdf/maqueta/disposicion.h"
#include "core/pdf/maqueta/documento_pdf.h"

namespace catalogo {

namespace {

Bloque altoDeImagen(double alto) {
    return std::make_shared<Espacio>(alto);
}

CeldaDeFila celdaDeImagen(Bloque b, double ancho) {
    return {std::move(b), {AnchoEnFila::fijo, ancho}};
}

// Narrows a block by the same padding on both sides: with a `lado` of 40, a 540 wide page leaves
// it 460.
Bloque conLados(Bloque b, double lado) {
    EstiloDeCaja caja;
    caja.relleno.izquierda = caja.relleno.derecha = lado;
    return std::make_shared<Caja>(std::move(b), caja);
}

// The page: the header, the body in the middle of what is left, the contact band.
Bloque paginaDeImagen(std::vector<Bloque> arriba, Bloque cuerpo, Bloque banda, QSizeF formato) {
    // The two flexible blocks share the spare height, which keeps the body in the middle. This
    // works only because the column has the fixed height of the page, so `formato` must be the
    // size the theme was built with.
    std::vector<Bloque> col = std::move(arriba);
    col.push_back(flexible());
    col.push_back(std::move(cuerpo));
    col.push_back(flexible());
    col.push_back(std::move(banda));
    return std::make_shared<Columna>(std::move(col), Alineado::justificado, formato.height());
}

// An empty list gives nullopt, because first() must not be called on one; callers pass the result
// straight to the kit's photo call.
std::optional<QString> primeraFoto(const QStringList& fotos) {
    return fotos.isEmpty() ? std::nullopt : std::optional(fotos.first());
}

}  // namespace

// The comparison is strict, so a 540 by 540 page does not count as portrait and takes the other
// layout.
bool _esAlta(QSizeF formato) {
    return formato.height() > formato.width();
}

Bloque _cabeceraDeImagen(const _Pincel& k, const QString& derecha, double s, double extraArriba) {
    std::vector<CeldaDeFila> celdas;
    // The logo and its gap are added together, and only if the resources hold that photo;
    // otherwise the name starts at the left padding.
    if (k.recursos->foto(k.datos->tienda.logo)) {
        celdas.push_back(celdaDeImagen(k.logo(30 * s), 30 * s));
        celdas.push_back(celdaDeImagen(std::make_shared<Espacio>(0, 8 * s), 8 * s));
    }
    // One line at most, so a long shop name cannot make the header taller and take height from the
    // body.
    EstiloDeLetra nombre = k.t(13 * s, {.color = k.principal, .negrita = true, .titulo = true});
    nombre.parrafo.maxLineas = 1;
    celdas.push_back({escrito(k.datos->tienda.nombre, nombre), {AnchoEnFila::resto, 0}});
    // An empty text adds neither the gap nor the cell, which leaves the name all the remaining
    // width. The portrait pages rely on this.
    if (!derecha.isEmpty()) {
        EstiloDeLetra texto = k.t(11 * s, {.color = _Pincel::gris});
        texto.parrafo.maxLineas = 1;
        celdas.push_back(celdaDeImagen(std::make_shared<Espacio>(0, 8 * s), 8 * s));
        celdas.push_back({escrito(derecha, texto), {AnchoEnFila::natural, 0}});
    }
    EstiloDeCaja caja;
    caja.relleno = {30 * s, 24 * s + extraArriba, 30 * s, 12 * s};
    return std::make_shared<Caja>(std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro),
                                  caja);
}

Bloque _imagenUno(const _Pincel& k, const FilaProducto& p, QSizeF formato) {
    if (_esAlta(formato)) {
        // From three variants on, sold-out ones included, the side drops from 420 to 300 and
        // leaves height for their lines. Even 420 fits in the 460 that the side padding leaves on
        // a 540 wide page.
        const double lado = p.variantes.size() < 3 ? 420 : 300;
        return paginaDeImagen({_cabeceraDeImagen(k, {}, 1.2, 56)},
                              conLados(_destacado(k, p, 4, lado, 16, false, true), 40),
                              k.bandaDeContacto(1.3, 64), formato);
    }
    std::vector<Bloque> col;
    if (p.precio && p.precio->rebaja) {
        col.push_back(k.etiqueta(*p.precio->rebaja, k.acento, 11));
        col.push_back(altoDeImagen(8));
    }
    col.push_back(
        escrito(p.seccion.toUpper(), k.t(9, {.color = k.acento, .espacio = 2, .negrita = true})));
    col.push_back(
        escrito(p.nombre, k.t(26, {.color = k.principal, .negrita = true, .titulo = true})));
    // The product's own price is written only when it has no variants; otherwise the variant lines
    // below stand in its place.
    if (p.precio && p.variantes.empty()) {
        col.push_back(altoDeImagen(6));
        col.push_back(k.precio(*p.precio, 26));
    }
    if (p.descripcion) {
        col.push_back(altoDeImagen(8));
        col.push_back(escrito(*p.descripcion, k.t(12, {.color = _Pincel::gris})));
    }
    // Counts the lines written, not the variants seen, so sold-out ones use up none of the four
    // places: if the first two of six are sold out, the other four all appear.
    int variantes = 0;
    for (const FilaVariante& v : p.variantes) {
        if (!v.agotado && variantes < 4) {
            col.push_back(k.variante(v, 12));
            ++variantes;
        }
    }
    // On a 540 wide page the side padding leaves 480; the photo and the gap take 292 of it, so the
    // text column gets 188.
    auto fila = std::make_shared<Fila>(
        std::vector<CeldaDeFila>{
            celdaDeImagen(k.foto(primeraFoto(p.fotos), 12, {.lado = 270}), 270),
            celdaDeImagen(std::make_shared<Espacio>(0, 22), 22),
            {std::make_shared<Columna>(std::move(col), Alineado::izquierda),
             {AnchoEnFila::resto, 0}}},
        0, Vertical::centro);
    return paginaDeImagen({_cabeceraDeImagen(k, p.seccion, 0.85, 0)}, conLados(fila, 30),
                          k.bandaDeContacto(0.85, 0), formato);
}

Bloque _imagenCombo(const _Pincel& k, const FilaCombo& c, QSizeF formato) {
    if (_esAlta(formato)) {
        return paginaDeImagen(
            {_cabeceraDeImagen(k, {}, 1.2, 56)},
            conLados(std::make_shared<Columna>(
                         std::vector<Bloque>{_comboDestacado(k, c, 17, false)}, Alineado::centro),
                     40),
            k.bandaDeContacto(1.3, 64), formato);
    }
    // Free room on both sides keeps the photos in the middle of the left-aligned column.
    std::vector<CeldaDeFila> fotos{{flexible(), {AnchoEnFila::resto, 0}}};
    // At most two photos, with the plus sign placed before the second, so a single photo has none.
    // Two photos take 350 of the 420 left between the side paddings of a 540 wide page; the sign
    // and the free ends share the other 70.
    for (int i = 0; i < std::min<int>(2, int(c.fotos.size())); ++i) {
        if (i > 0) {
            EstiloDeLetra mas = k.t(30, {.color = k.acento, .negrita = true});
            mas.parrafo.interlineado = 4.5;
            EstiloDeCaja lados;
            lados.relleno.izquierda = lados.relleno.derecha = 10;
            fotos.push_back({std::make_shared<Caja>(escrito(QStringLiteral("+"), mas), lados),
                             {AnchoEnFila::natural, 0}});
        }
        fotos.push_back(celdaDeImagen(k.foto(c.fotos[i], 12, {.lado = 175}), 175));
    }
    fotos.push_back({flexible(), {AnchoEnFila::resto, 0}});
    std::vector<Bloque> col;
    // Without photos the row would hold nothing but its two flexible ends, so it is left out.
    if (!c.fotos.isEmpty()) {
        col.push_back(std::make_shared<Fila>(std::move(fotos), 0, Vertical::centro));
    }
    col.push_back(altoDeImagen(16));
    col.push_back(k.etiqueta(QStringLiteral("COMBO"), k.acento, 10));
    col.push_back(altoDeImagen(4));
    std::vector<CeldaDeFila> abajo{
        {std::make_shared<Columna>(
             std::vector<Bloque>{
                 escrito(c.nombre,
                         k.t(26, {.color = k.principal, .negrita = true, .titulo = true})),
                 escrito(c.contenido, k.t(12, {.color = _Pincel::gris}))},
             Alineado::izquierda),
         {AnchoEnFila::resto, 0}}};
    // The saving belongs to the price column, so it is written only for a combo that has a price.
    if (c.precio) {
        std::vector<Bloque> precio{k.precio(*c.precio, 26, {.conHasta = false})};
        if (c.ahorro) {
            precio.push_back(escrito(*c.ahorro, k.t(12, {.color = k.principal, .negrita = true})));
        }
        abajo.push_back({std::make_shared<Columna>(std::move(precio), Alineado::derecha),
                         {AnchoEnFila::natural, 0}});
    }
    col.push_back(std::make_shared<Fila>(std::move(abajo), 0, Vertical::abajo));
    return paginaDeImagen(
        {_cabeceraDeImagen(k, QStringLiteral("Combo"), 0.85, 0)},
        conLados(std::make_shared<Columna>(std::move(col), Alineado::izquierda), 60),
        k.bandaDeContacto(0.85, 0), formato);
}

Bloque _celdaChica(const _Pincel& k, const FilaProducto& p, double s, double w) {
    std::vector<HijoDePila> capas{{k.foto(primeraFoto(p.fotos), 10 * s, {.lado = w}), {}}};
    if (p.precio && p.precio->rebaja) {
        capas.push_back({k.etiqueta(*p.precio->rebaja, k.acento, 9 * s),
                         Posicion{.izquierda = 8 * s, .arriba = 8 * s}});
    }
    EstiloDeLetra nombre = k.t(12 * s, {.negrita = true});
    nombre.parrafo.maxLineas = 1;
    std::vector<Bloque> texto{escrito(p.nombre, nombre)};
    if (p.precio) {
        if (p.variantes.empty()) {
            // A light main colour would fade on the white cell, so the ink colour replaces it.
            const QColor color = _claro(k.principal) ? _Pincel::tinta : k.principal;
            texto.push_back(k.precio(*p.precio, 13 * s, {.color = color, .conHasta = false}));
        } else if (p.desde) {
            // Without an available variant there is no lowest price: nothing is written.
            texto.push_back(
                escrito(QStringLiteral("desde ") + *p.desde,
                        k.t(13 * s, {.color = k.principalEnBlanco(), .negrita = true})));
        }
    }
    EstiloDeCaja relleno;
    relleno.relleno = {10 * s, 7 * s, 10 * s, 9 * s};
    // The outer box fixes the width and clips to the rounded corners. The text has its padding in
    // a box of its own, so the photo can still reach the edges of the cell.
    EstiloDeCaja celda;
    celda.ancho = w;
    celda.fondo = _Pincel::blanco;
    celda.radio = 10 * s;
    celda.recortar = true;
    return std::make_shared<Caja>(
        std::make_shared<Columna>(
            std::vector<Bloque>{
                std::make_shared<Pila>(std::move(capas)),
                std::make_shared<Caja>(
                    std::make_shared<Columna>(std::move(texto), Alineado::izquierda), relleno)},
            Alineado::justificado),
        celda);
}

// Sets the products in rows of two and ignores those after the fourth, so a longer section has to
// be split before it gets here.
Bloque _imagenCuatro(const _Pincel& k, const GrupoDeImagen& g, QSizeF formato) {
    const bool alta = _esAlta(formato);
    const double s = alta ? 1.15 : 0.8;
    // Two cells and their gap must fit the page width: 2 * 200 + 14 * 1.15 = 416.1 in portrait and
    // 2 * 150 + 14 * 0.8 = 311.2 otherwise, both under 540.
    const double w = alta ? 200 : 150;
    const int n = std::min<int>(4, int(g.productos.size()));
    // A lone last cell keeps the left place: its neighbour is an empty box.
    const auto fila = [&](int i) -> Bloque {
        std::vector<CeldaDeFila> celdas{
            celdaDeImagen(_celdaChica(k, g.productos[size_t(i)], s, w), w)};
        // A single product gets no second cell, so the centred column puts it in the middle. With
        // three, fila(2) finds 3 < 3 false and adds the empty box.
        if (n >= 2) {
            celdas.push_back(celdaDeImagen(std::make_shared<Espacio>(0, 14 * s), 14 * s));
            celdas.push_back(celdaDeImagen(i + 1 < n
                                               ? _celdaChica(k, g.productos[size_t(i + 1)], s, w)
                                               : Bloque(std::make_shared<Espacio>(0, w)),
                                           w));
        }
        return std::make_shared<Fila>(std::move(celdas), 0, Vertical::arriba);
    };
    std::vector<Bloque> cuerpo;
    if (n > 0) {
        cuerpo.push_back(fila(0));
    }
    if (n > 2) {
        cuerpo.push_back(altoDeImagen(14 * s));
        cuerpo.push_back(fila(2));
    }
    // The group's title appears once in either layout: at the right of the header, or in portrait
    // on a line of its own below it.
    std::vector<Bloque> arriba{_cabeceraDeImagen(k, alta ? QString() : g.titulo, s, alta ? 56 : 0)};
    if (alta) {
        EstiloDeCaja titulo;
        titulo.relleno = {34, 18, 34, 6};
        arriba.push_back(std::make_shared<Caja>(k.tituloDeSeccion(g.titulo, 36), titulo));
    }
    return paginaDeImagen(std::move(arriba),
                          std::make_shared<Columna>(std::move(cuerpo), Alineado::centro),
                          k.bandaDeContacto(alta ? 1.3 : 0.85, alta ? 64 : 0), formato);
}

// `datos` must not be null, as it is read at once. The lists come in the reverse of the page
// order, and an empty one adds nothing.
QByteArray imagenesPdf(std::shared_ptr<const DatosCatalogo> datos,
                       std::shared_ptr<const Recursos> recursos, QSizeF formato,
                       const std::vector<FilaCombo>& combos,
                       const std::vector<GrupoDeImagen>& grupos,
                       const std::vector<FilaProducto>& productos) {
    DatosDelDocumento info;
    info.autor = datos->tienda.nombre;
    info.titulo = datos->titulo;
    const _Pincel kit(datos, std::move(recursos));
    // The theme gets the same `formato` as the builders, whose columns are exactly that tall.
    const TemaDePagina tema = kit.tema(formato, Lados{});
    Flujo flujo;
    for (const FilaProducto& p : productos) {
        flujo.anadir(tema.grupo({_imagenUno(kit, p, formato)}));
    }
    for (const GrupoDeImagen& g : grupos) {
        flujo.anadir(tema.grupo({_imagenCuatro(kit, g, formato)}));
    }
    for (const FilaCombo& c : combos) {
        flujo.anadir(tema.grupo({_imagenCombo(kit, c, formato)}));
    }
    // Until here the pages are only collected in the Flujo; bytes() has to come after escribirEn,
    // which puts them in the document.
    DocumentoPdf documento(info);
    flujo.escribirEn(documento);
    return documento.bytes();
}

}  // namespace catalogo
