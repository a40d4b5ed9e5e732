/*
 * Builds the shop's discounts, coupons and combos from JSON and words them for display.
 * DescuentosYCupones::fromJson hands each list to the fromJson of its record type. Discounts and
 * coupons first fill their common part through leerAlcance and then add their own fields.
 */
#include "domain/entities/ofertas_tienda.h"

#include "core/utils/fechas.h"
#include "core/utils/numeros.h"
#include "domain/entities/caja.h"
#include "domain/entities/lectura_tienda.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Money rounds to cents as everywhere in the panel (1.005 is 1.01).
std::optional<double> plataDeOferta(const Json& json, std::string_view clave) {
    // A missing amount stays none and is not turned into 0, so the caller chooses what absence
    // means.
    const std::optional<double> valor = tienda::decimalOpcional(json, clave);
    return valor ? std::optional<double>(Dinero(*valor).enDolares()) : std::nullopt;
}

}  // namespace

std::optional<QDate> diaDeOferta(const Json& valor) {
    if (!valor.is_string()) {
        return std::nullopt;
    }
    const QString texto = textoDeValor(valor);
    const QDate dia = QDate::fromString(texto, Qt::ISODate);
    // The length is checked because QDate also accepts the start of a longer date-time.
    // "2025-03-05" ends here; anything longer goes on to diaComoEscrito.
    if (texto.size() == 10 && dia.isValid()) {
        return dia;
    }
    const std::optional<QDateTime> instante = diaComoEscrito(valor);
    // The date is taken without converting to local time, which could move the day: 23:30 on the
    // 5th at -05:00 is already the 6th in UTC.
    return instante ? std::optional<QDate>(instante->date()) : std::nullopt;
}

Json diaDeOfertaComoJson(const std::optional<QDate>& dia) {
    return dia ? aJson(claveDeDia(*dia)) : Json(nullptr);
}

ProductoElegido ProductoElegido::fromJson(const Json& json) {
    return {comoTexto(json, "id"), comoTexto(json, "nombre")};
}

// Tipo, alcance and estado pass their current value as the fallback, so the defaults declared in
// the struct hold when the member is missing. This relies on being called on a fresh object, as
// both fromJson do.
void ConAlcance::leerAlcance(const Json& json) {
    id = comoTexto(json, "id");
    tipo = comoTexto(json, "tipo", tipo);
    valor = tienda::decimalOpcional(json, "valor");
    alcance = comoTexto(json, "alcance", alcance);
    categoriaId = comoTextoOpcional(json, "categoriaId");
    categoria = comoTextoOpcional(json, "categoria");
    productos = tienda::registrosDe<ProductoElegido>(json, "productos");
    desde = diaDeOferta(miembro(json, "desde"));
    hasta = diaDeOferta(miembro(json, "hasta"));
    activo = tienda::salvoFalse(json, "activo");
    estado = comoTexto(json, "estado", estado);
}

QString ConAlcance::aQue() const {
    if (alcance == u"categoria") {
        // A category without a name, or with an empty one, gets the generic wording.
        return categoria && !categoria->isEmpty() ? *categoria : u"una categoría"_s;
    }
    if (alcance == u"productos") {
        // One product shows its name; any other number shows the count, so an empty list reads "0
        // productos".
        return productos.size() == 1 ? productos.front().nombre
                                     : QString::number(productos.size()) + u" productos"_s;
    }
    return u"toda la tienda"_s;
}

QString ConAlcance::cuanto() const {
    if (tipo == u"porcentaje") {
        return sinCeros(valor.value_or(0)) + u" %"_s;
    }
    if (tipo == u"monto") {
        // The decimal comma is for dollar amounts alone; percentages keep the point. A missing
        // value reads as 0 in both.
        return u"$"_s + sinCeros(valor.value_or(0)).replace(u'.', u',');
    }
    return u"Envío gratis"_s;
}

DescuentoTienda DescuentoTienda::fromJson(const Json& json) {
    DescuentoTienda d;
    d.leerAlcance(json);
    d.nombre = comoTexto(json, "nombre");
    return d;
}

CuponTienda CuponTienda::fromJson(const Json& json) {
    CuponTienda c;
    c.leerAlcance(json);
    c.codigo = comoTexto(json, "codigo");
    c.minimo = plataDeOferta(json, "minimo");
    // None must stay distinct from 0, since none means the coupon has no limit.
    c.limiteUsos = tienda::enteroOpcional(json, "limiteUsos");
    c.usos = tienda::enteroO(json, "usos", 0);
    c.unoPorCliente = tienda::soloTrue(json, "unoPorCliente");
    return c;
}

ProductoDelCombo ProductoDelCombo::fromJson(const Json& json) {
    // A missing quantity counts as one unit, so queLleva shows the bare name.
    return {comoTexto(json, "id"), comoTexto(json, "nombre"), tienda::enteroO(json, "cantidad", 1),
            plataDeOferta(json, "precio")};
}

QString ComboTienda::queLleva() const {
    QStringList partes;
    for (const ProductoDelCombo& p : productos) {
        // The count appears from 2 up; a quantity of 1, 0 or less gives the name alone.
        partes << (p.cantidad >= 2 ? QString::number(p.cantidad) + u" × "_s + p.nombre : p.nombre);
    }
    return partes.join(u" + "_s);
}

ComboTienda ComboTienda::fromJson(const Json& json) {
    ComboTienda c;
    c.id = comoTexto(json, "id");
    c.nombre = comoTexto(json, "nombre");
    c.tipo = comoTexto(json, "tipo", c.tipo);
    // Here a missing value becomes 0, while ConAlcance keeps it as none.
    c.valor = tienda::decimalOpcional(json, "valor").value_or(0);
    c.productos = tienda::registrosDe<ProductoDelCombo>(json, "productos");
    c.normal = plataDeOferta(json, "normal").value_or(0);
    c.desde = diaDeOferta(miembro(json, "desde"));
    c.hasta = diaDeOferta(miembro(json, "hasta"));
    c.activo = tienda::salvoFalse(json, "activo");
    c.estado = comoTexto(json, "estado", c.estado);
    return c;
}

DescuentosYCupones DescuentosYCupones::fromJson(const Json& data) {
    return {tienda::registrosDe<DescuentoTienda>(data, "descuentos"),
            tienda::registrosDe<CuponTienda>(data, "cupones"),
            tienda::registrosDe<ComboTienda>(data, "combos")};
}
