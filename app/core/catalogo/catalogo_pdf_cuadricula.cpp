/*
 * Lays out the catalogue as a grid of product cards, three to a row. _cuadricula gathers one list
 * of blocks, wide combos first and then each section with its title, and passes it to _entreTapas,
 * which puts it in the document. _tarjeta builds a card from a linked photo above a padded column
 * of text.
 */
#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"

namespace catalogo {

namespace {

Bloque altoDeCuadricula(double alto) {
    return std::make_shared<Espacio>(alto);
}

}  // namespace

Bloque _tarjeta(const _Pincel& k, const FilaProducto& p) {
    std::vector<HijoDePila> capas{
        {k.foto(p.fotos.isEmpty() ? std::nullopt : std::optional(p.fotos.front()), 7.5,
                {.agotado = p.agotado}),
         std::nullopt}};
    // One label at most, since both use the same corner: sold out hides the discount.
    if (p.agotado) {
        capas.push_back({k.etiqueta(QStringLiteral("Agotado"), _Pincel::grisEtiqueta, 7.2),
                         Posicion{.izquierda = 6, .arriba = 6}});
    } else if (p.precio && p.precio->rebaja) {
        capas.push_back(
            {k.etiqueta(*p.precio->rebaja, k.acento, 7.2), Posicion{.izquierda = 6, .arriba = 6}});
    }
    Bloque foto =
        std::make_shared<AreaDeEnlace>(std::make_shared<Pila>(std::move(capas)), p.enlace);

    EstiloDeLetra nombre = k.t(9.9, {.negrita = true});
    nombre.parrafo.maxLineas = 2;
    std::vector<Bloque> col{std::make_shared<AreaDeEnlace>(escrito(p.nombre, nombre), p.enlace)};
    if (p.codigo) {
        col.push_back(
            escrito(QStringLiteral("Cód. ") + *p.codigo, k.t(6.75, {.color = _Pincel::gris})));
    }
    // A product without variants shows its description and price. With variants, both give way to
    // the axis name, if there is one, and a row per variant, so the card doesn't grow with
    // repeated details.
    if (p.variantes.empty()) {
        if (p.descripcion) {
            EstiloDeLetra desc = k.t(7.38, {.color = _Pincel::gris});
            desc.parrafo.maxLineas = 2;
            col.push_back(altoDeCuadricula(2));
            col.push_back(escrito(*p.descripcion, desc));
        }
        if (p.precio) {
            col.push_back(altoDeCuadricula(4));
            col.push_back(k.precio(*p.precio, 11.25));
        }
    } else {
        col.push_back(altoDeCuadricula(3));
        if (p.eje) {
            col.push_back(
                escrito(p.eje->toUpper(), k.t(6.12, {.color = _Pincel::gris, .espacio = 0.8})));
        }
        for (const FilaVariante& v : p.variantes) {
            col.push_back(k.variante(v, 7.92));
        }
    }
    // Added outside both branches, so a sold-out product keeps its order button too.
    col.push_back(altoDeCuadricula(6));
    col.push_back(k.pedir(p.enlace, 7.02, {.texto = QStringLiteral("Pedir")}));

    EstiloDeCaja texto;
    texto.relleno = {7.65, 6.75, 7.65, 7.65};
    EstiloDeCaja tarjeta;
    tarjeta.fondo = _Pincel::blanco;
    Trazo borde;
    borde.color = k.bordes;
    borde.grosor = 0.5;
    tarjeta.bordes(borde);
    tarjeta.radio = 8;
    return std::make_shared<Caja>(
        std::make_shared<Columna>(
            std::vector<Bloque>{
                foto, std::make_shared<Caja>(
                          std::make_shared<Columna>(std::move(col), Alineado::izquierda), texto)},
            Alineado::justificado),
        tarjeta);
}

// Combos and sections share one list, so they flow on without a forced break here. The spacer is
// added after combos and skipped when there are none, which keeps the first title from starting
// lower.
void _cuadricula(Flujo& documento, const _Pincel& kit) {
    std::vector<Bloque> contenido = _combosAnchos(kit);
    if (!contenido.empty()) {
        contenido.push_back(altoDeCuadricula(6));
    }
    for (const Seccion& s : kit.datos->secciones) {
        std::vector<Bloque> tarjetas;
        for (const FilaProducto& p : s.filas) {
            tarjetas.push_back(_tarjeta(kit, p));
        }
        for (Bloque& b : _seccionEntera(kit, s.titulo, _enFilas(tarjetas, 3), 6)) {
            contenido.push_back(std::move(b));
        }
    }
    _entreTapas(documento, kit, std::move(contenido));
}

}  // namespace catalogo
