/*
 * Builds the shop's products, with their photos, axes and variants, as well as categories and
 * stock movements, from JSON. Producto::fromJson reads the plain members itself and leaves the
 * nested lists to registrosDe, which calls each record's own fromJson. Afterwards agotadoAhora
 * works on the fields already read to tell whether the product is sold out.
 */
#include "domain/entities/producto.h"

#include "core/utils/lectores.h"
#include "domain/entities/lectura_tienda.h"

#include <algorithm>

using namespace tienda;

namespace {

// Only a text: a bare day is that day at local midnight; a date-time keeps the offset it was
// written with.
std::optional<QDateTime> diaDePromocion(const Json& valor) {
    if (!valor.is_string()) {
        return std::nullopt;
    }
    // Trimmed first because the next step goes by length: a day with a space on each side has 12
    // characters and would miss the ten-character test.
    const QString texto = textoDeValor(valor).trimmed();
    // QDate also takes the day of a longer date-time.
    const QDate dia = texto.size() == 10 ? QDate::fromString(texto, Qt::ISODate) : QDate();
    if (dia.isValid()) {
        return QDateTime(dia, QTime(0, 0));
    }
    // Text that does not parse gives none, the same as if no date had been sent.
    const QDateTime instante = QDateTime::fromString(texto, Qt::ISODateWithMs);
    return instante.isValid() ? std::optional<QDateTime>(instante) : std::nullopt;
}

QStringList etiquetasDeBotones(const Json& json) {
    QStringList etiquetas;
    for (const Json& boton : lista(json, "botones")) {
        if (boton.is_object()) {
            // A button without a label still adds an entry, so the list has one text for each
            // button object.
            etiquetas.append(comoTexto(boton, "label"));
        }
    }
    return etiquetas;
}

}  // namespace

FotoProducto FotoProducto::fromJson(const Json& json) {
    return {comoTexto(json, "id"), comoTexto(json, "url")};
}

EjeVariante EjeVariante::fromJson(const Json& json) {
    return {comoTexto(json, "nombre"), textosDe(json, "valores")};
}

Json EjeVariante::toJson() const {
    // Writes the same two keys that fromJson reads; a field added to one must be added to the
    // other to survive a round trip.
    return Json{{"nombre", utf8(nombre)}, {"valores", listaDeTextos(valores)}};
}

VarianteProducto VarianteProducto::fromJson(const Json& json) {
    VarianteProducto v;
    v.id = comoTexto(json, "id");
    v.valores = textosDe(json, "valores");
    v.fotos = registrosDe<FotoProducto>(json, "fotos");
    // A variant's missing price stays none, while a product's becomes 0.
    v.precio = decimalOpcional(json, "precio");
    v.costo = decimalOpcional(json, "costo");
    v.precioMayorista = decimalOpcional(json, "precioMayorista");
    v.codigo = comoTextoOpcional(json, "codigo");
    v.stock = enteroO(json, "stock", 0);
    v.stockMinimo = enteroOpcional(json, "stockMinimo");
    // A missing flag means active, but a missing pocoStock means false. The product's flags follow
    // the same split: activo and enCatalogo default to true, the others to false.
    v.activo = salvoFalse(json, "activo");
    v.pocoStock = soloTrue(json, "pocoStock");
    return v;
}

Producto Producto::fromJson(const Json& json) {
    Producto p;
    p.id = comoTexto(json, "id");
    p.nombre = comoTexto(json, "nombre");
    p.descripcion = comoTextoOpcional(json, "descripcion");
    p.frases = textosDe(json, "frases");
    p.precio = decimalOpcional(json, "precio").value_or(0);
    p.precioPromo = decimalOpcional(json, "precioPromo");
    p.promoHasta = diaDePromocion(miembro(json, "promoHasta"));
    // Taken as sent, not worked out from promoHasta and the clock.
    p.promoVigente = soloTrue(json, "promoVigente");
    p.promoPorcentaje = decimalOpcional(json, "promoPorcentaje");
    p.agotado = soloTrue(json, "agotado");
    p.activo = salvoFalse(json, "activo");
    p.fotos = registrosDe<FotoProducto>(json, "fotos");
    p.botones = etiquetasDeBotones(json);
    p.categoriaId = comoTextoOpcional(json, "categoriaId");
    p.categoria = comoTextoOpcional(json, "categoria");
    p.costo = decimalOpcional(json, "costo");
    p.precioMayorista = decimalOpcional(json, "precioMayorista");
    p.codigo = comoTextoOpcional(json, "codigo");
    p.destacado = soloTrue(json, "destacado");
    p.enCatalogo = salvoFalse(json, "enCatalogo");
    p.controlaStock = soloTrue(json, "controlaStock");
    p.stock = enteroO(json, "stock", 0);
    // None says that no minimum was sent, which a 0 would hide; the stock itself does fall back to
    // 0.
    p.stockMinimo = enteroOpcional(json, "stockMinimo");
    p.pocoStock = soloTrue(json, "pocoStock");
    p.ejes = registrosDe<EjeVariante>(json, "ejes");
    p.variantes = registrosDe<VarianteProducto>(json, "variantes");
    return p;
}

// Picks one source, in this order: the agotado flag when stock is not controlled, then the
// variants when the product has axes, and finally its own stock.
bool Producto::agotadoAhora() const {
    if (!controlaStock) {
        return agotado;
    }
    if (!ejes.empty()) {
        // The product's own stock is ignored here. An active variant with 0 units and an inactive
        // one with 5 make it sold out, and so does an empty list of variants, since none_of is
        // true for it.
        return std::none_of(variantes.begin(), variantes.end(),
                            [](const VarianteProducto& v) { return v.activo && v.stock > 0; });
    }
    return stock < 1;
}

CategoriaProducto CategoriaProducto::fromJson(const Json& json) {
    return {comoTexto(json, "id"), comoTexto(json, "nombre"), enteroO(json, "productos", 0)};
}

MovimientoStock MovimientoStock::fromJson(const Json& json) {
    MovimientoStock m;
    m.id = comoTexto(json, "id");
    m.tipo = comoTexto(json, "tipo");
    // The quantity and both stock levels are read as sent; none is worked out from the others.
    m.cantidad = enteroO(json, "cantidad", 0);
    m.stockAntes = enteroO(json, "stockAntes", 0);
    m.stockDespues = enteroO(json, "stockDespues", 0);
    // A movement without a readable date takes the moment of reading, so it will look recent.
    m.fecha = fechaLeida(miembro(json, "fecha")).value_or(QDateTime::currentDateTime());
    m.variante = comoTextoOpcional(json, "variante");
    m.costoUnitario = decimalOpcional(json, "costoUnitario");
    m.nota = comoTextoOpcional(json, "nota");
    m.quien = comoTextoOpcional(json, "quien");
    return m;
}
