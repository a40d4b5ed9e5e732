/*
 * Lays out the catalogue as a list, with one ruled row per product. _lista gathers the combos
 * first and then the sections, turning each product into a row with _filaDeLista and each
 * section's rows into titled blocks with _seccionEntera. The whole sequence goes to _entreTapas in
 * a single call, so the order in `contenido` is the order of the body.
 */
#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"

namespace catalogo {

namespace {

const QColor kAgotadoDeLista{0x75, 0x75, 0x75};

Bloque altoDeLista(double alto) {
    return std::make_shared<Espacio>(alto);
}

}  // namespace

Bloque _filaDeLista(const _Pincel& k, const FilaProducto& p) {
    // The photo and the name are separate link areas with the same target, so either can be
    // followed.
    Bloque foto = std::make_shared<AreaDeEnlace>(
        k.foto(p.fotos.isEmpty() ? std::nullopt : std::optional(p.fotos.front()), 6,
               {.agotado = p.agotado, .lado = 70}),
        p.enlace);

    std::vector<CeldaDeFila> cabeza{
        {std::make_shared<AreaDeEnlace>(escrito(p.nombre, k.t(11.5, {.negrita = true})), p.enlace),
         {AnchoEnFila::resto, 0}}};
    if (p.agotado) {
        cabeza.push_back(
            {k.etiqueta(QStringLiteral("Agotado"), kAgotadoDeLista, 7), {AnchoEnFila::natural, 0}});
    }
    std::vector<Bloque> col{std::make_shared<Fila>(std::move(cabeza), 0, Vertical::arriba)};
    if (p.codigo) {
        col.push_back(
            escrito(QStringLiteral("Cód. ") + *p.codigo, k.t(8, {.color = _Pincel::gris})));
    }
    if (p.descripcion) {
        col.push_back(altoDeLista(2));
        col.push_back(escrito(*p.descripcion, k.t(9, {.color = _Pincel::gris})));
    }
    if (!p.variantes.empty()) {
        std::vector<Bloque> variantes;
        for (const FilaVariante& v : p.variantes) {
            variantes.push_back(k.variante(v, 8.5));
        }
        // The variant lines are justified, so without this fixed width they would spread over the
        // whole text column.
        EstiloDeCaja ancho;
        ancho.ancho = 260;
        col.push_back(altoDeLista(4));
        col.push_back(std::make_shared<Caja>(
            std::make_shared<Columna>(std::move(variantes), Alineado::justificado), ancho));
    }
    col.push_back(altoDeLista(6));
    col.push_back(k.pedir(p.enlace, 7.5));

    // Fixed cells for the photo and the gap make the text of all rows start at the same place, 82
    // from the left.
    std::vector<CeldaDeFila> celdas{
        {foto, {AnchoEnFila::fijo, 70}},
        {altoDeLista(0), {AnchoEnFila::fijo, 12}},
        {std::make_shared<Columna>(std::move(col), Alineado::izquierda), {AnchoEnFila::resto, 0}}};
    // Only a product without variants gets the price cell. In the other rows the text column keeps
    // those 90 for itself.
    if (p.precio && p.variantes.empty()) {
        celdas.push_back({std::make_shared<Columna>(std::vector<Bloque>{k.precio(
                                                        *p.precio, 13, {.etiquetaRebaja = true})},
                                                    Alineado::derecha),
                          {AnchoEnFila::fijo, 90}});
    }
    EstiloDeCaja caja;
    caja.relleno.arriba = caja.relleno.abajo = 9;
    // The line is drawn below only, so neighbouring rows are parted by one line and not two.
    Trazo raya;
    raya.color = k.bordes;
    raya.grosor = 0.5;
    caja.abajo = raya;
    return std::make_shared<Caja>(std::make_shared<Fila>(std::move(celdas), 0, Vertical::arriba),
                                  caja);
}

void _lista(Flujo& documento, const _Pincel& kit) {
    std::vector<Bloque> contenido = _combosAnchos(kit);
    for (const Seccion& s : kit.datos->secciones) {
        std::vector<Bloque> filas;
        for (const FilaProducto& p : s.filas) {
            filas.push_back(_filaDeLista(kit, p));
        }
        // The blocks are moved one by one into the common list, so a section stays a run of
        // separate blocks and not one large one.
        for (Bloque& b : _seccionEntera(kit, s.titulo, std::move(filas), 14)) {
            contenido.push_back(std::move(b));
        }
    }
    _entreTapas(documento, kit, std::move(contenido));
}

}  // namespace catalogo
