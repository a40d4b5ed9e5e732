/*
 * Turns the server's answer on a shop's accounts into one CuentasTienda. The reading is lenient:
 * an amount that is not there counts as 0, a period or day date that cannot be read becomes the
 * present moment, and list entries that are not objects are dropped. One helper for money and one
 * for dates carry these rules, and CuentasTienda::fromJson applies them across the sections of the
 * answer.
 */
#include "domain/entities/cuentas_tienda.h"

#include "core/utils/numeros.h"
#include "domain/entities/caja.h"
#include "domain/entities/lectura_tienda.h"

namespace {

// Goes through Dinero so that the amount comes out in dollars rounded to cents; a missing amount
// is 0.
double dineroDeCuentas(const Json& json, std::string_view clave) {
    return Dinero(tienda::decimalOpcional(json, clave).value_or(0)).enDolares();
}

// A date or date-time text as written; the moment of reading otherwise.
QDateTime fechaDeCuentas(const Json& valor) {
    if (valor.is_string()) {
        const QString texto = textoDeValor(valor);
        QDateTime leida = QDateTime::fromString(texto, Qt::ISODateWithMs);
        // A text that fails as a date-time gets a second try as a plain date, which stands for the
        // start of that day in local time.
        if (!leida.isValid()) {
            const QDate dia = QDate::fromString(texto, Qt::ISODate);
            if (dia.isValid()) {
                leida = dia.startOfDay();
            }
        }
        if (leida.isValid()) {
            return leida;
        }
    }
    // Reached for a value that is not text and for a text that neither attempt can read, so the
    // caller gets a date in these cases too.
    return QDateTime::currentDateTime();
}

}  // namespace

CuentasTienda CuentasTienda::fromJson(const Json& json) {
    CuentasTienda c;
    c.desde = fechaDeCuentas(miembro(json, "desde"));
    c.hasta = fechaDeCuentas(miembro(json, "hasta"));
    const Json& hoy = objeto(json, "hoy");
    c.ventasHoy = tienda::enteroO(hoy, "ventas", 0);
    c.totalHoy = dineroDeCuentas(hoy, "total");
    const Json& resumen = objeto(json, "resumen");
    c.ventas = tienda::enteroO(resumen, "ventas", 0);
    c.total = dineroDeCuentas(resumen, "total");
    c.descuentos = dineroDeCuentas(resumen, "descuentos");
    c.ticketPromedio = dineroDeCuentas(resumen, "ticketPromedio");
    // Unlike the other amounts, an absent margin stays none instead of 0, which would read as a
    // real margin of zero.
    if (const std::optional<double> margen = tienda::decimalOpcional(resumen, "margen")) {
        c.margen = Dinero(*margen).enDolares();
    }
    c.ventasSinCosto = tienda::enteroO(resumen, "ventasSinCosto", 0);
    for (const Json& d : lista(json, "porDia")) {
        if (d.is_object()) {
            c.porDia.push_back({fechaDeCuentas(miembro(d, "dia")), dineroDeCuentas(d, "total"),
                                tienda::enteroO(d, "ventas", 0)});
        }
    }
    // The keys are data here: each one names an origin, and its value holds that origin's figures.
    for (const auto& [clave, valor] : objeto(json, "porOrigen").items()) {
        const Json& o = comoObjeto(valor);
        c.porOrigen.push_back(
            {QString::fromStdString(clave),
             Origen{dineroDeCuentas(o, "total"), tienda::enteroO(o, "ventas", 0)}});
    }
    const Json& formas = objeto(json, "porFormaDePago");
    for (const auto& [clave, valor] : formas.items()) {
        // The value is the amount itself, not an object; one that is not a number counts as 0 and
        // its key stays in the list.
        c.porFormaDePago.push_back(
            {QString::fromStdString(clave),
             Dinero(valor.is_number() ? valor.get<double>() : 0).enDolares()});
    }
    for (const Json& v : lista(json, "masVendidos")) {
        if (v.is_object()) {
            c.masVendidos.push_back({textoDeValor(miembro(v, "nombre")),
                                     dineroDeCuentas(v, "total"),
                                     tienda::enteroO(v, "unidades", 0)});
        }
    }
    for (const Json& q : lista(json, "sinMovimiento")) {
        if (q.is_object()) {
            // The last sale stays optional and does not use fechaDeCuentas, whose fallback would
            // make a product without a known sale look sold just now.
            c.sinMovimiento.push_back({textoDeValor(miembro(q, "nombre")),
                                       tienda::enteroO(q, "stock", 0),
                                       diaComoEscrito(miembro(q, "ultimaVenta"))});
        }
    }
    const Json& inventario = objeto(json, "inventario");
    c.unidades = tienda::enteroO(inventario, "unidades", 0);
    c.valorCosto = dineroDeCuentas(inventario, "valorCosto");
    c.valorVenta = dineroDeCuentas(inventario, "valorVenta");
    c.productosSinCosto = tienda::enteroO(inventario, "productosSinCosto", 0);
    return c;
}
