/*
 * Reads the data the till works with and sums up the day's sales. tienda::Caja::fromJson is the
 * way in: it builds products, members, held stock, sales and combos from one answer. Afterwards
 * apartado looks up the held units, and ResumenDelDia::de totals a list of sales by payment
 * method.
 */
#include "domain/entities/caja.h"

#include "core/utils/numeros.h"
#include "domain/entities/lectura_tienda.h"

#include <algorithm>

// The dash fills the place of a missing variant: product "a" alone gives "a:-", with variant "b"
// it gives "a:b".
QString claveDeLinea(const QString& productoId, const std::optional<QString>& varianteId) {
    return productoId + u':' + varianteId.value_or(QStringLiteral("-"));
}

QString sinCeros(double dolares) {
    // Deciding on whole cents avoids comparing fractions of a double: 500 cents is written "5",
    // while 550 keeps its two decimals.
    const qint64 c = Dinero(dolares).centavos();
    return c % 100 == 0 ? QString::number(c / 100) : conPunto(c, 2);
}

std::vector<ComboAplicado> combosEnVenta(const Json& venta) {
    return ComboAplicado::listaDe(venta, "combos");
}

std::optional<QDateTime> diaComoEscrito(const Json& valor) {
    if (!valor.is_string() || valor.get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    // Nothing is converted to local time, so the day and hour stay as the text has them.
    const QDateTime dia = QDateTime::fromString(textoDeValor(valor), Qt::ISODateWithMs);
    return dia.isValid() ? std::optional<QDateTime>(dia) : std::nullopt;
}

VarianteCaja VarianteCaja::fromJson(const Json& json) {
    // The values go by position and must follow the order in which the struct declares its fields.
    // A missing price becomes 0, while the other two prices stay none.
    return {comoTexto(json, "id"),
            comoTexto(json, "nombre"),
            comoTextoOpcional(json, "codigo"),
            tienda::decimalOpcional(json, "precio").value_or(0),
            tienda::decimalOpcional(json, "precioAntes"),
            tienda::decimalOpcional(json, "precioSocia"),
            tienda::enteroO(json, "stock", 0)};
}

ProductoCaja ProductoCaja::fromJson(const Json& json) {
    return {comoTexto(json, "id"),
            comoTexto(json, "nombre"),
            comoTextoOpcional(json, "categoriaId"),
            comoTextoOpcional(json, "codigo"),
            comoTextoOpcional(json, "foto"),
            tienda::decimalOpcional(json, "precio").value_or(0),
            tienda::decimalOpcional(json, "precioAntes"),
            tienda::decimalOpcional(json, "precioSocia"),
            tienda::soloTrue(json, "controlaStock"),
            tienda::enteroO(json, "stock", 0),
            tienda::registrosDe<VarianteCaja>(json, "variantes")};
}

ApartadoCaja ApartadoCaja::fromJson(const Json& json) {
    return {comoTexto(json, "productoId"), comoTextoOpcional(json, "varianteId"),
            tienda::enteroO(json, "cantidad", 0)};
}

tienda::Caja tienda::Caja::fromJson(const Json& data) {
    tienda::Caja c;
    c.nombre = comoTexto(objeto(data, "tienda"), "nombre");
    const Json& palabra = miembro(data, "sociosPalabra");
    // The type check must come first, because get_ref throws on a value that is not a string.
    // Anything but exactly "socia" gives "socio".
    c.sociosPalabra = palabra.is_string() && palabra.get_ref<const std::string&>() == "socia"
                          ? QStringLiteral("socia")
                          : QStringLiteral("socio");
    // An empty array is stored as an empty list; without an array, the field keeps its initial
    // value.
    if (miembro(data, "socias").is_array()) {
        std::vector<SociaCaja> socias;
        for (const Json& s : lista(data, "socias")) {
            if (s.is_object()) {
                const QString numero = comoTexto(s, "numero");
                // The member's number stands in when there is no phone.
                socias.push_back(
                    {comoTextoOpcional(s, "nombre"), numero, comoTexto(s, "telefono", numero)});
            }
        }
        c.socias = std::move(socias);
    }
    c.productos = tienda::registrosDe<ProductoCaja>(data, "productos");
    for (const Json& cat : lista(data, "categorias")) {
        if (cat.is_object()) {
            c.categorias.push_back({comoTexto(cat, "id"), comoTexto(cat, "nombre")});
        }
    }
    for (ApartadoCaja& a : tienda::registrosDe<ApartadoCaja>(data, "apartados")) {
        // Entries of zero or fewer units hold nothing back and are dropped.
        if (a.cantidad > 0) {
            c.apartados.push_back(std::move(a));
        }
    }
    c.ventas = tienda::registrosDe<VentaCaja>(objeto(data, "hoy"), "ventas");
    c.combos = tienda::registrosDe<ComboVigente>(data, "combos");
    return c;
}

qint64 tienda::Caja::apartado(const QString& productoId,
                              const std::optional<QString>& varianteId) const {
    // Variants compare as optionals, so asking without a variant finds just the entry that has
    // none, not those of the product's variants.
    const auto it = std::find_if(apartados.begin(), apartados.end(), [&](const ApartadoCaja& a) {
        return a.productoId == productoId && a.varianteId == varianteId;
    });
    return it == apartados.end() ? 0 : it->cantidad;
}

ResumenDelDia ResumenDelDia::de(const std::vector<VentaCaja>& ventas) {
    ResumenDelDia r;
    SumaDeDinero total;
    for (const VentaCaja& v : ventas) {
        // A voided sale counts neither in the number of sales nor in any sum.
        if (v.anulada()) {
            continue;
        }
        ++r.cuantas;
        total.sumar(v.total);
        auto forma = std::find_if(r.porForma.begin(), r.porForma.end(),
                                  [&](const auto& f) { return f.first == v.formaPago; });
        // Methods stay in order of first appearance. The iterator is taken again because
        // emplace_back may move the storage.
        if (forma == r.porForma.end()) {
            r.porForma.emplace_back(v.formaPago, 0.0);
            forma = r.porForma.end() - 1;
        }
        // Goes through SumaDeDinero instead of adding doubles, where 0.1 + 0.2 is not exactly 0.3.
        forma->second = SumaDeDinero().sumar(forma->second).sumar(v.total).total().enDolares();
    }
    r.total = total.total().enDolares();
    return r;
}
