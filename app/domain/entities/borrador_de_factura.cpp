/*
 * Works out an invoice's money from the texts typed in the editor and builds the request that
 * saves it. The money goes from brutoDe through subtotalCents to totales, and armar checks each
 * line with revisar before putting it in the body. A part too large raises NumeroFueraDeRango: the
 * methods of Linea turn it into 0 or none so the editor can go on showing figures, while revisar
 * repeats the same reads to catch it and give its sentence to the user.
 */
#include "domain/entities/borrador_de_factura.h"

#include "core/utils/numeros.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

const QString kConsumidorFinal = QStringLiteral("07");

bool enBlanco(const QString& texto) {
    return texto.trimmed().isEmpty();
}

// 15 % VAT.
const Decimal kTasaDeIva(15, 2);

// One past the largest amount: a running total held there can neither overflow nor pass a check.
qint64 sumaAcotada(qint64 a, qint64 b) {
    // The bound applies after the addition, so a + b must itself fit in 64 bits; passing the
    // bounded result back in as `a` keeps a long sum within that.
    return std::min(a + b, kCuentaMaxima + 1);
}

// The quantity rounded to hundredths, times the price in cents, rounded to whole cents: each
// rounding once, halves away from zero, from the exact decimals typed. An unreadable quantity or
// price counts as 0. Throws NumeroFueraDeRango for a part or a product too large.
qint64 brutoDe(const Linea& linea) {
    const std::optional<Decimal> cantidad = Decimal::leer(linea.cantidad);
    const qint64 centesimas = cantidad ? cantidad->redondeado(2) : 0;
    const qint64 precio = enBlanco(linea.precio) ? 0 : leerCentavos(linea.precio).value_or(0);
    // "2,5" at "3,33" is 250 hundredths times 333 cents, 832.5, which rounds to 833.
    return (Decimal(centesimas, 2) * Decimal(precio)).redondeado(0);
}

// The sentence of a part too large to be read, or none.
template <class Lectura>
std::optional<QString> sentenciaSiNoCabe(Lectura leer) {
    // What the read returns is dropped; only whether it throws matters here.
    try {
        leer();
    } catch (const NumeroFueraDeRango& e) {
        return e.mensaje();
    }
    return std::nullopt;
}

// The shortest decimal writing of a number, a whole one without a fraction.
QString cantidadEnTexto(double cantidad) {
    // Room for the largest double written in full, which takes 309 digits.
    std::array<char, 400> buf;
    // Whole numbers need the fixed format because the shortest one may use an exponent: 100000
    // would come out as "1e+05", which is no text to edit.
    const auto res = cantidad == std::trunc(cantidad)
                         ? std::to_chars(buf.data(), buf.data() + buf.size(), cantidad,
                                         std::chars_format::fixed, 0)
                         : std::to_chars(buf.data(), buf.data() + buf.size(), cantidad);
    QString texto = QString::fromLatin1(buf.data(), qsizetype(res.ptr - buf.data()));
    texto.replace(u'.', u',');
    return texto;
}

// Blank text becomes a JSON null, so the key is still sent.
Json textoONada(const QString& texto) {
    const QString limpio = texto.trimmed();
    return limpio.isEmpty() ? Json() : Json(limpio.toStdString());
}

QString deLaLinea(const char* inicio, int n, const char* fin) {
    return QString::fromUtf8(inicio) + QString::number(n) + QString::fromUtf8(fin);
}

// The sentence of the line's first fault, numbered from 1; none when the line can be sent.
std::optional<QString> revisar(const Linea& linea, int n) {
    // The order of the checks decides which sentence the user sees, since the first fault ends the
    // review.
    if (enBlanco(linea.descripcion)) {
        return deLaLinea("La línea ", n, " necesita su descripción.");
    }
    const QString cantidad = deLaLinea("Revisa la cantidad de la línea ", n, ".");
    const std::optional<double> numero = linea.cantidadNum();
    if (!numero || *numero <= 0) {
        return cantidad;
    }
    // Same reading and rounding as in brutoDe, so a quantity that would silently turn the subtotal
    // into 0 is reported here.
    const auto centesimas = [&linea] {
        if (const std::optional<Decimal> exacta = Decimal::leer(linea.cantidad)) {
            exacta->redondeado(2);
        }
    };
    if (auto e = sentenciaSiNoCabe(centesimas)) {
        return cantidad + u' ' + *e;
    }
    const QString precio = deLaLinea("Revisa el precio de la línea ", n, ".");
    // Must come before the precioCents check: that method answers none for a price too large as
    // well, and the more exact sentence would be lost.
    if (auto e = sentenciaSiNoCabe([&] { leerCentavos(linea.precio); })) {
        return precio + u' ' + *e;
    }
    if (!linea.precioCents()) {
        return precio;
    }
    const QString descuento = deLaLinea("Revisa el descuento de la línea ", n, ".");
    if (auto e = sentenciaSiNoCabe([&] { leerCentavos(linea.descuento); })) {
        return descuento + u' ' + *e;
    }
    // A blank discount means none and passes. Unreadable text has to be stopped here, because
    // descuentoCents would take it as 0 and the line would be sent without its discount.
    if (!enBlanco(linea.descuento) && !leerCentavos(linea.descuento)) {
        return descuento;
    }
    // Quantity and price can each fit while their product does not; subtotalCents would then show
    // 0.
    if (auto e = sentenciaSiNoCabe([&] { brutoDe(linea); })) {
        return deLaLinea("Revisa el importe de la línea ", n, ".") + u' ' + *e;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> Linea::cantidadNum() const {
    return decimalTecleado(cantidad);
}

std::optional<qint64> Linea::precioCents() const {
    if (enBlanco(precio)) {
        return std::nullopt;
    }
    // Too large and unreadable both end as none here; revisar tells them apart.
    try {
        return leerCentavos(precio);
    } catch (const NumeroFueraDeRango&) {
        return std::nullopt;
    }
}

qint64 Linea::descuentoCents() const {
    try {
        return leerCentavos(descuento).value_or(0);
    } catch (const NumeroFueraDeRango&) {
        return 0;
    }
}

qint64 Linea::subtotalCents() const {
    try {
        // A discount above the line's amount leaves 0, not a negative: 500 cents less 800 gives 0.
        return std::max<qint64>(brutoDe(*this) - descuentoCents(), 0);
    } catch (const NumeroFueraDeRango&) {
        return 0;
    }
}

Linea Linea::de(const FactLinea& linea) {
    // A discount of 0 can become the empty text, since descuentoCents reads that back as 0. A
    // price cannot: precioCents gives none for a blank, and revisar would refuse the line.
    return {.servicioId = linea.servicioId,
            .descripcion = linea.descripcion,
            .cantidad = cantidadEnTexto(linea.cantidad),
            .precio = linea.precioCents == 0 ? QStringLiteral("0") : aTexto(linea.precioCents),
            .descuento = aTexto(linea.descuentoCents),
            .iva = linea.ivaCodigo};
}

QString aTexto(qint64 centavos) {
    // Drops the leading character that dinero writes, leaving just the figure for the field.
    return centavos == 0 ? QString() : dinero(centavos).mid(1);
}

Totales totales(const std::vector<Linea>& lineas) {
    Totales t;
    for (const Linea& linea : lineas) {
        // Adds the discount as entered, even the part subtotalCents could not take off: 800 cents
        // on a line of 500 adds 800 here.
        t.descuentos = sumaAcotada(t.descuentos, linea.descuentoCents());
        qint64& subtotal = linea.iva == QLatin1String("4") ? t.sub15 : t.sub0;
        subtotal = sumaAcotada(subtotal, linea.subtotalCents());
    }
    // Rounding once over the sum differs from rounding line by line: two lines of 1003 cents give
    // 15 % of 2006, 300.9, so 301, while each alone would give 150.
    t.iva = (Decimal(t.sub15) * kTasaDeIva).redondeado(0);
    t.total = sumaAcotada(sumaAcotada(t.sub15, t.sub0), t.iva);
    return t;
}

QString fechaHora(const QDateTime& momento) {
    const QDateTime local = momento.toLocalTime();
    const QChar cero(u'0');
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(local.date().day(), 2, 10, cero)
        .arg(local.date().month(), 2, 10, cero)
        .arg(local.date().year())
        .arg(local.time().hour(), 2, 10, cero)
        .arg(local.time().minute(), 2, 10, cero);
}

QString identificacionDelComprador(const FormularioDeFactura& formulario) {
    // The final consumer gets thirteen nines whatever the identification field holds.
    return formulario.tipoId == kConsumidorFinal ? QStringLiteral("9999999999999")
                                                 : formulario.ident.trimmed();
}

// Stops at the first check that fails; the result carries either the body or the error, not both.
CuerpoArmado armar(const FormularioDeFactura& f) {
    if (!f.emisorId) {
        return {.error = QStringLiteral("Elige con qué RUC se emite.")};
    }
    if (f.lineas.empty()) {
        return {.error = QStringLiteral("Agrega al menos una línea.")};
    }
    const bool esFactura = f.tipo == QLatin1String("factura");
    Json detalles = Json::array();
    int n = 0;
    for (const Linea& linea : f.lineas) {
        // Has to pass before the line is read below: it guarantees that cantidadNum and
        // precioCents hold a value, and both are dereferenced without another check.
        if (std::optional<QString> error = revisar(linea, ++n)) {
            return {.error = std::move(error)};
        }
        Json objeto = Json::object();
        if (linea.servicioId) {
            // Left out when the line came from no service, unlike the buyer's blank fields, which
            // go as null.
            objeto["servicioId"] = linea.servicioId->toStdString();
        }
        objeto["descripcion"] = linea.descripcion.trimmed().toStdString();
        objeto["cantidad"] = *linea.cantidadNum();
        objeto["precioCents"] = *linea.precioCents();
        objeto["descuentoCents"] = linea.descuentoCents();
        // Any document other than an invoice sends code "0" on each line, whatever the line holds.
        objeto["ivaCodigo"] = esFactura ? linea.iva.toStdString() : std::string("0");
        detalles.push_back(std::move(objeto));
    }
    // totales bounds its sums at kCuentaMaxima + 1, so this comparison also catches the totals
    // that were cut there.
    if (totales(f.lineas).total > kCuentaMaxima) {
        return {.error = QStringLiteral("El total pasa del máximo que se puede facturar.")};
    }
    const bool consumidor = f.tipoId == kConsumidorFinal;
    Json comprador = Json::object();
    comprador["tipoId"] = f.tipoId.toStdString();
    comprador["id"] = identificacionDelComprador(f).toStdString();
    comprador["nombre"] =
        consumidor ? std::string("CONSUMIDOR FINAL") : f.nombre.trimmed().toStdString();
    comprador["direccion"] = textoONada(f.direccion);
    comprador["correo"] = textoONada(f.correo);
    comprador["telefono"] = textoONada(f.telefono);
    Json cuerpo = Json::object();
    cuerpo["tipo"] = f.tipo.toStdString();
    cuerpo["emisorId"] = f.emisorId->toStdString();
    cuerpo["comprador"] = std::move(comprador);
    // The payment method belongs to invoices alone; other documents send null.
    cuerpo["formaPago"] = esFactura ? aJson(f.formaPago) : Json();
    cuerpo["observacion"] = textoONada(f.observacion);
    cuerpo["detalles"] = std::move(detalles);
    return {.cuerpo = std::move(cuerpo)};
}

std::optional<QString> preguntaDeTitular(const QString& ruc, const QString& titular,
                                         const std::optional<QString>& documento) {
    // A third character that is no digit counts as 9.
    const bool personaNatural = ruc.size() == 13 && ruc.at(2) >= u'0' && ruc.at(2) < u'6';
    // The first ten digits of a natural person's RUC are the identity card number. Searching for
    // them inside the document lets it carry other characters around them. Without a document
    // there is nothing to compare, so nothing is asked.
    if (!personaNatural || !documento || documento->contains(ruc.left(10))) {
        return std::nullopt;
    }
    return QStringLiteral("La firma de este aparato es de ") + titular + QStringLiteral(" (") +
           *documento + QStringLiteral("), y el RUC ") + ruc +
           QStringLiteral(" es de otra cédula. El SRI puede no autorizarla.");
}

QString textoDelSri(const FactComprobante& comprobante) {
    if (comprobante.estado == QLatin1String("autorizado")) {
        return QStringLiteral("Factura ") + comprobante.numero.value_or(QString()) +
               QStringLiteral(" autorizada por el SRI.");
    }
    if (comprobante.estado == QLatin1String("no_autorizado")) {
        return QStringLiteral("El SRI no autorizó la factura: mira el motivo.");
    }
    // Any state other than the two above ends here, including one this code does not know.
    return QStringLiteral("Factura firmada. El SRI todavía no contesta: se reintenta sola.");
}
