#pragma once

#include "core/utils/json.h"
#include "domain/entities/facturacion.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The document editor's rules that need no widget: the editable line and its money, the
// totals, the request body built from the form's values, and the texts of signing and sending.
// Money is whole cents throughout.

// One editable line, as typed.
struct Linea {
    // The billable service the line came from.
    std::optional<QString> servicioId{};
    QString descripcion{};
    QString cantidad = QStringLiteral("1");
    QString precio{};
    QString descuento{};
    // The VAT code; "4" is the 15 % rate, every other code 0 %.
    QString iva = QStringLiteral("0");

    // None when the quantity is not a number. What a save sends; the money reads the text.
    std::optional<double> cantidadNum() const;
    // None when the price is blank, not a number, negative or too large (leerCentavos).
    std::optional<qint64> precioCents() const;
    // The discount as entered; 0 when it cannot be read.
    qint64 descuentoCents() const;
    // The quantity rounded to hundredths times the price, rounded to whole cents, less the
    // discount; never below 0, and 0 when a part or the product is too large. Every value is
    // read from its text as an exact decimal and each rounding goes halves away from zero, as
    // the server's: 1,005 × 100 is 101 × 100 = 10100 cents.
    qint64 subtotalCents() const;

    // The stored line as editable texts. A price of 0 is written "0", so the line can be saved
    // again as it was stored.
    static Linea de(const FactLinea& linea);
};

// Cents as the editable money text: "" for 0, else "12,34", "0,05", "1000,00".
QString aTexto(qint64 centavos);

struct Totales {
    qint64 descuentos = 0;
    qint64 iva = 0;
    qint64 sub0 = 0;
    qint64 sub15 = 0;
    qint64 total = 0;
};

// Over the lines in order. The subtotals carry their discounts already; `descuentos` is the sum
// of the discounts entered, for information. The VAT is 15 % of `sub15` rounded once to whole
// cents, halves away from zero. A sum past kCuentaMaxima stays one past it, so it never
// overflows and a save refuses it.
Totales totales(const std::vector<Linea>& lineas);

// "dd/MM/yyyy HH:mm" in local time, the year as its plain number.
QString fechaHora(const QDateTime& momento);

// The editor's form values that a save sends.
struct FormularioDeFactura {
    // "factura" or "nota_venta".
    QString tipo = QStringLiteral("factura");
    std::optional<QString> emisorId{};
    // "07" is the final consumer.
    QString tipoId = QStringLiteral("05");
    QString ident{};
    QString nombre{};
    QString correo{};
    QString telefono{};
    QString direccion{};
    std::optional<QString> formaPago = QStringLiteral("01");
    QString observacion{};
    std::vector<Linea> lineas{};
};

// The body of a save, or the sentence of the first check that fails.
struct CuerpoArmado {
    std::optional<Json> cuerpo{};
    std::optional<QString> error{};
};

CuerpoArmado armar(const FormularioDeFactura& formulario);

// The buyer's identification as a save sends it.
QString identificacionDelComprador(const FormularioDeFactura& formulario);

// The title of the question whose text preguntaDeTitular gives.
inline const QString kTituloDeTitular = QStringLiteral("¿Es la firma de quien factura?");

// The question to ask before signing under a natural person's RUC with a certificate of another
// identity card; none when signing goes on without asking.
std::optional<QString> preguntaDeTitular(const QString& ruc, const QString& titular,
                                         const std::optional<QString>& documento);

// The sentence after sending a signed invoice, by the state the server answered.
QString textoDelSri(const FactComprobante& comprobante);
