/*
 * Works out an invoice's money from its lines and writes the invoice as XML text. Every amount
 * starts in lineaDe, which both the totals and the line elements use, so that the two agree on
 * each subtotal and discount. The section writers append to one shared EscritorXml in the order
 * they are called, and that order is the order of the elements in the document. Missing data gets
 * a default, an empty element or no element, depending on the field; nothing here reports an
 * error.
 */
#include "factura_xml_demo.h"

#include "emitidos_demo.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

// The rates the catalogue's VAT codes stand for; any other code is 0 %.
int tarifaDelCodigo(const std::string& codigo) {
    if (codigo == "4") {
        return 15;
    }
    if (codigo == "5") {
        return 5;
    }
    return 0;
}

// A missing member or one that is not a number counts as 0, so a line without a discount needs no
// special case.
std::int64_t enteroDeLinea(const Json& linea, const char* clave) {
    const Json valor = miembroDeDocumento(linea, clave);
    return valor.is_number() ? valor.get<std::int64_t>() : 0;
}

// The code "0" stands in both for a line without a code and for every line of a document without
// VAT.
std::string codigoDeIva(const Json& linea, bool conIva) {
    const QString codigo = textoDeDocumento(linea, "ivaCodigo");
    return conIva && !codigo.isEmpty() ? codigo.toStdString() : std::string("0");
}

// One line's money in cents. The discount actually applied is bruto less subtotal, which is
// smaller than descuento when the discount exceeds the line.
struct Linea {
    double cantidad = 0;
    std::int64_t bruto = 0;
    std::int64_t descuento = 0;  // as entered
    std::int64_t subtotal = 0;
};

// A line without a quantity counts as one unit. With quantity 1.5 and price 333, unidades is 150
// and 49950 / 100 = 499.5 rounds to a bruto of 500; a discount of 600 then leaves a subtotal of 0,
// not -100.
Linea lineaDe(const Json& detalle) {
    Linea linea;
    const Json cantidad = miembroDeDocumento(detalle, "cantidad");
    linea.cantidad = cantidad.is_number() ? cantidad.get<double>() : 1;
    // Rounding to whole hundredths first keeps the product with the price in integers, so the
    // binary error of a quantity such as 1.1 does not reach the cents.
    const std::int64_t unidades = std::llround(linea.cantidad * 100);
    linea.bruto = std::llround(double(enteroDeLinea(detalle, "precioCents") * unidades) / 100);
    linea.descuento = enteroDeLinea(detalle, "descuentoCents");
    linea.subtotal = std::max<std::int64_t>(0, linea.bruto - linea.descuento);
    return linea;
}

// Adding 50 before the integer division rounds half up: 10 cents at 15 % is (150 + 50) / 100 = 2.
// This holds for bases from 0 up, which is what lineaDe gives.
std::int64_t impuestoDe(std::int64_t base, int tarifa) {
    return (base * tarifa + 50) / 100;
}

// Cents as the XML writes money: "12.34".
std::string dinero(std::int64_t cents) {
    char texto[32];
    // The sign is written apart because the integer division loses it below one unit: -5 / 100 is
    // 0, yet the text has to be "-0.05".
    std::snprintf(texto, sizeof texto, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(cents) / 100),
                  static_cast<long long>(std::llabs(cents) % 100));
    return texto;
}

// Six decimals in every case: 1.5 becomes "1.500000".
std::string cantidadEnXml(double cantidad) {
    char texto[48];
    std::snprintf(texto, sizeof texto, "%.6f", cantidad);
    return texto;
}

// Text content as Canonical XML escapes it; a control character XML cannot hold becomes a blank.
std::string escapado(const std::string& texto) {
    std::string escrito;
    escrito.reserve(texto.size());
    for (const char c : texto) {
        switch (c) {
            case '&':
                escrito += "&amp;";
                break;
            case '<':
                escrito += "&lt;";
                break;
            case '>':
                escrito += "&gt;";
                break;
            case '\r':
                // Written as a reference because an XML parser turns a bare carriage return into a
                // line feed, and the text read back would differ from the text written.
                escrito += "&#xD;";
                break;
            default:
                // The cast matters where char is signed: the bytes of an accented letter in UTF-8
                // would be negative, count as below 0x20 and turn into blanks.
                const auto u = static_cast<unsigned char>(c);
                escrito += (u < 0x20 && c != '\t' && c != '\n') || u == 0x7f ? ' ' : c;
        }
    }
    return escrito;
}

// Collects the document as text. It does not track which elements are open, so callers have to
// pair each abrir with its cerrar in the right nesting. Only dato and opcional escape their
// values; element names go in as given.
class EscritorXml {
public:
    void abrir(const char* nombre) { texto_ += std::string("<") + nombre + '>'; }
    void cerrar(const char* nombre) { texto_ += std::string("</") + nombre + '>'; }
    void dato(const char* nombre, const std::string& valor) {
        abrir(nombre);
        texto_ += escapado(valor);
        cerrar(nombre);
    }
    // Left out when empty: the format has no empty elements.
    void opcional(const char* nombre, const QString& valor) {
        if (!valor.isEmpty()) {
            dato(nombre, valor.toStdString());
        }
    }
    // Adds text without escaping, for markup that is already complete; any data inside it has to
    // be escaped by the caller.
    void crudo(const std::string& texto) { texto_ += texto; }
    std::string texto() const { return texto_; }

private:
    std::string texto_;
};

std::string textoXml(const Json& objeto, const char* clave) {
    return textoDeDocumento(objeto, clave).toStdString();
}

void infoTributaria(EscritorXml& xml, const Json& comprobante, const Json& emisor,
                    const std::string& clave) {
    // "001-002-000000123" splits into establishment, emission point and sequence number. value()
    // gives an empty text for a part that is not there, so a document without a number still
    // writes the three elements, empty.
    const QStringList numero = textoDeDocumento(comprobante, "numero").split(u'-');
    const Json ambiente = miembroDeDocumento(comprobante, "ambiente");
    xml.abrir("infoTributaria");
    xml.dato("ambiente", ambiente.is_number_integer() ? std::to_string(ambiente.get<int>()) : "1");
    xml.dato("tipoEmision", "1");
    xml.dato("razonSocial", textoXml(emisor, "razonSocial"));
    xml.opcional("nombreComercial", textoDeDocumento(emisor, "nombreComercial"));
    xml.dato("ruc", textoXml(emisor, "ruc"));
    xml.dato("claveAcceso", clave);
    xml.dato("codDoc", "01");
    xml.dato("estab", numero.value(0).toStdString());
    xml.dato("ptoEmi", numero.value(1).toStdString());
    xml.dato("secuencial", numero.value(2).toStdString());
    xml.dato("dirMatriz", textoXml(emisor, "dirMatriz"));
    xml.opcional("agenteRetencion", textoDeDocumento(emisor, "agenteRetencion"));
    const QString regimen = textoDeDocumento(emisor, "regimen");
    // The element appears for these two regimes only; for any other it is left out whole.
    if (regimen == u"rimpe_negocio_popular") {
        xml.dato("contribuyenteRimpe", "CONTRIBUYENTE NEGOCIO POPULAR - RÉGIMEN RIMPE");
    } else if (regimen == u"rimpe_emprendedor") {
        xml.dato("contribuyenteRimpe", "CONTRIBUYENTE RÉGIMEN RIMPE");
    }
    xml.cerrar("infoTributaria");
}

void infoFactura(EscritorXml& xml, const Json& comprobante, const Json& emisor,
                 const TotalesDemo& totales) {
    const Json comprador = miembroDeDocumento(comprobante, "comprador");
    // The stored date is in ISO order, year first, while the XML wants day/month/year. A date that
    // does not parse is written as an empty text.
    const QDate fecha =
        QDate::fromString(textoDeDocumento(comprobante, "fechaEmision"), Qt::ISODate);
    xml.abrir("infoFactura");
    xml.dato("fechaEmision", fecha.toString(QStringLiteral("dd/MM/yyyy")).toStdString());
    xml.opcional("dirEstablecimiento", textoDeDocumento(emisor, "dirEstablecimiento"));
    xml.opcional("contribuyenteEspecial", textoDeDocumento(emisor, "contribuyenteEspecial"));
    // Only a stored true gives "SI"; null, a missing member or any other value gives "NO".
    xml.dato("obligadoContabilidad",
             miembroDeDocumento(emisor, "obligadoContabilidad") == Json(true) ? "SI" : "NO");
    const QString tipoId = textoDeDocumento(comprador, "tipoId");
    xml.dato("tipoIdentificacionComprador", tipoId.isEmpty() ? "05" : tipoId.toStdString());
    xml.dato("razonSocialComprador", textoXml(comprador, "nombre"));
    xml.dato("identificacionComprador", textoXml(comprador, "id"));
    xml.opcional("direccionComprador", textoDeDocumento(comprador, "direccion"));
    xml.dato("totalSinImpuestos", dinero(totales.sinImpuestos));
    // What the lines took off: a discount larger than its line takes the line only.
    std::int64_t aplicado = 0;
    // Goes through lineaDe again because the totals hold the discounts as entered. The sum here
    // matches the "descuento" elements that detalles writes line by line.
    for (const Json& detalle : miembroDeDocumento(comprobante, "detalles")) {
        const Linea linea = lineaDe(detalle);
        aplicado += linea.bruto - linea.subtotal;
    }
    xml.dato("totalDescuento", dinero(aplicado));
    xml.abrir("totalConImpuestos");
    // One element per VAT code, in the order totalesDemo grouped them, with the tax of the whole
    // group.
    for (const ImpuestoDemo& impuesto : totales.impuestos) {
        xml.abrir("totalImpuesto");
        xml.dato("codigo", "2");
        xml.dato("codigoPorcentaje", impuesto.codigo);
        xml.dato("baseImponible", dinero(impuesto.base));
        xml.dato("tarifa", std::to_string(impuesto.tarifa));
        xml.dato("valor", dinero(impuesto.valor));
        xml.cerrar("totalImpuesto");
    }
    xml.cerrar("totalConImpuestos");
    xml.dato("propina", "0.00");
    xml.dato("importeTotal", dinero(totales.total));
    xml.dato("moneda", "DOLAR");
    xml.abrir("pagos");
    xml.abrir("pago");
    const QString formaPago = textoDeDocumento(comprobante, "formaPago");
    xml.dato("formaPago", formaPago.isEmpty() ? "01" : formaPago.toStdString());
    // There is a single payment, so it carries the full amount.
    xml.dato("total", dinero(totales.total));
    xml.cerrar("pago");
    xml.cerrar("pagos");
    xml.cerrar("infoFactura");
}

// Writes one element per line. Here the tax is rounded line by line, while the totals round once
// per code, so the two can differ by cents: two lines of 10 cents at 15 % show 2 each, but their
// group of 20 gives (300 + 50) / 100 = 3.
void detalles(EscritorXml& xml, const Json& comprobante) {
    xml.abrir("detalles");
    int n = 0;
    for (const Json& detalle : miembroDeDocumento(comprobante, "detalles")) {
        ++n;
        const Linea linea = lineaDe(detalle);
        // VAT is on here, as in the totals xmlDeFacturaDemo asks for, so each line's code is one
        // of the groups in "totalConImpuestos".
        const std::string codigo = codigoDeIva(detalle, true);
        const int tarifa = tarifaDelCodigo(codigo);
        QString principal = textoDeDocumento(detalle, "codigo");
        if (principal.isEmpty()) {
            principal = textoDeDocumento(detalle, "servicioId");
        }
        xml.abrir("detalle");
        // The code falls back from the line's own to its service and then to its position, so a
        // third line with neither is "L3". A longer code is cut to 25 characters.
        xml.dato("codigoPrincipal",
                 principal.isEmpty() ? "L" + std::to_string(n) : principal.left(25).toStdString());
        xml.dato("descripcion", textoXml(detalle, "descripcion"));
        xml.dato("cantidad", cantidadEnXml(linea.cantidad));
        xml.dato("precioUnitario", dinero(enteroDeLinea(detalle, "precioCents")));
        xml.dato("descuento", dinero(linea.bruto - linea.subtotal));
        xml.dato("precioTotalSinImpuesto", dinero(linea.subtotal));
        xml.abrir("impuestos");
        xml.abrir("impuesto");
        xml.dato("codigo", "2");
        xml.dato("codigoPorcentaje", codigo);
        xml.dato("tarifa", std::to_string(tarifa));
        xml.dato("baseImponible", dinero(linea.subtotal));
        xml.dato("valor", dinero(impuestoDe(linea.subtotal, tarifa)));
        xml.cerrar("impuesto");
        xml.cerrar("impuestos");
        xml.cerrar("detalle");
    }
    xml.cerrar("detalles");
}

void infoAdicional(EscritorXml& xml, const Json& comprobante) {
    const Json comprador = miembroDeDocumento(comprobante, "comprador");
    const std::pair<const char*, QString> campos[] = {
        {"Correo", textoDeDocumento(comprador, "correo")},
        {"Teléfono", textoDeDocumento(comprador, "telefono")},
        {"Observación", textoDeDocumento(comprobante, "observacion")},
    };
    // The fields are gathered first, so that the surrounding element is only opened when at least
    // one has a value.
    std::string escritos;
    for (const auto& [nombre, valor] : campos) {
        if (!valor.isEmpty()) {
            // The names are constants of this function and need no escaping. The value is cut to
            // 300 characters before it is escaped; the other way round, the cut could split an
            // entity such as &amp; in two.
            escritos += std::string("<campoAdicional nombre=\"") + nombre + "\">" +
                        escapado(valor.left(300).toStdString()) + "</campoAdicional>";
        }
    }
    if (!escritos.empty()) {
        xml.abrir("infoAdicional");
        xml.crudo(escritos);
        xml.cerrar("infoAdicional");
    }
}

}  // namespace

// Groups the lines by VAT code and taxes each group once. Lines of 1000 and 200 under "4" and one
// of 500 under "0" give bases of 1200 and 500, taxes of 180 and 0, and a total of 1700 + 180 =
// 1880. Anything but an array counts as no lines and leaves all totals at 0.
TotalesDemo totalesDemo(const Json& detalles, bool conIva) {
    TotalesDemo totales;
    for (const Json& detalle : detalles.is_array() ? detalles : Json::array()) {
        const Linea linea = lineaDe(detalle);
        totales.sinImpuestos += linea.subtotal;
        totales.descuentos += linea.descuento;
        const std::string codigo = codigoDeIva(detalle, conIva);
        auto grupo = std::find_if(totales.impuestos.begin(), totales.impuestos.end(),
                                  [&](const ImpuestoDemo& i) { return i.codigo == codigo; });
        if (grupo == totales.impuestos.end()) {
            totales.impuestos.push_back({.codigo = codigo, .tarifa = tarifaDelCodigo(codigo)});
            // push_back may move the vector's elements and invalidate grupo, so the iterator is
            // taken anew.
            grupo = totales.impuestos.end() - 1;
        }
        grupo->base += linea.subtotal;
    }
    // A second pass, because the tax can only be rounded once a group has the subtotals of all its
    // lines.
    for (ImpuestoDemo& impuesto : totales.impuestos) {
        impuesto.valor = impuestoDe(impuesto.base, impuesto.tarifa);
        totales.iva += impuesto.valor;
    }
    totales.total = totales.sinImpuestos + totales.iva;
    return totales;
}

std::string xmlDeFacturaDemo(const Json& comprobante, const Json& emisor,
                             const std::string& clave) {
    EscritorXml xml;
    // Written raw because abrir cannot write attributes.
    xml.crudo(
        R"(<?xml version="1.0" encoding="UTF-8"?><factura id="comprobante" version="1.1.0">)");
    infoTributaria(xml, comprobante, emisor, clave);
    // The totals are worked out again from the lines; the cents stored with the document are not
    // read.
    infoFactura(xml, comprobante, emisor,
                totalesDemo(miembroDeDocumento(comprobante, "detalles"), true));
    detalles(xml, comprobante);
    infoAdicional(xml, comprobante);
    xml.cerrar("factura");
    return xml.texto();
}
