#pragma once

#include "core/utils/decimal.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Rounds to `decimals` places as the server does: the value times 10^decimals, rounded to
// the nearest whole number with halves away from zero, divided back. The product is taken in
// binary, so 1.005 gives 1.0 (100.4999…) and 2.675 gives 2.68 (267.5). A negative `decimals`
// counts as 0; infinities and NaN pass through; a result of zero carries no minus sign.
// For measures; money goes through Dinero and Decimal.
double redondear(double value, int decimals);

// A JSON number as a whole count: truncated toward zero and clamped to ±9e15, beyond which no
// count reaches and every double is already whole. NaN gives 0.
qint64 truncar(double valor);

// An amount of money in dollars, rounded once to whole cents with halves away from zero, as
// the server rounds: the double is taken as the decimal text it came as (its shortest form,
// see Decimal::deDoble), so 1.005 gives 1.01 although its binary value lies below the half.
// Every money check and money text goes through it, so a check, the amount it stores and the
// text that shows it agree with each other and with the server.
class Dinero {
public:
    explicit Dinero(double dolares);
    static Dinero deCentavos(qint64 centavos);

    // The rounded amount in dollars: what the server keeps.
    double enDolares() const;
    // Whole cents, clamped as truncar clamps.
    qint64 centavos() const;
    // Exactly two decimals with a decimal comma, written from the whole cents, no thousands
    // separator: "12,50", "-5,50", "0,05".
    QString texto() const;

private:
    Dinero() = default;

    // A whole number (or an infinity or NaN passed through).
    double centavos_ = 0.0;
};

// Money summed exactly, each amount in dollars taken as Dinero takes it and multiplied by its
// whole quantity, and rounded once, at the end: 2 × 0.5025 gives 1.01. A sum past what Decimal
// holds falls back to the binary sum, which only amounts beyond any real price reach.
class SumaDeDinero {
public:
    SumaDeDinero& sumar(double dolares, qint64 cantidad = 1);
    Dinero total() const;

private:
    std::optional<Decimal> exacta_ = Decimal();
    double binaria_ = 0.0;
};

// Fixed-point text with exactly `decimals` places and a decimal comma, no thousands
// separator: conComa(24.218, 1) gives "24,2". Rounded from the double's exact value with
// exact ties away from zero (0.125 gives "0,13"). A result of zero carries no minus sign.
// Not for money: amounts go through Dinero.
QString conComa(double value, int decimals);

// "$" and Dinero's text: "$12,50", "$12,00", "$-5,50".
QString plata(double amount);

// The shop's money text: "$" and the whole number when the amount has no fraction, else plata:
// "$12", "$12,50", "$1500", "$-5,50". The wholeness test looks at the amount itself, so 12.999
// gives "$13,00".
QString dolares(double amount);

// A number as typed: trimmed, every "," read as the decimal point (" 1,5 " gives 1.5); none
// when that is not a decimal number.
std::optional<double> decimalTecleado(const QString& texto);

// Money as typed, read as an exact decimal (Decimal::leer) and rounded once to whole cents with
// halves away from zero ("10,01" gives 1001, "1,005" 101); none when the text is not a number
// or the number is negative. Throws NumeroFueraDeRango past kCuentaMaxima cents or Decimal's
// digits.
std::optional<qint64> leerCentavos(const QString& texto);

// A whole number of units of the `lugares`-th place after the point, written with a point and
// exactly that many decimals, no thousands separator and no "-0": (1234, 2) gives "12.34",
// (-5, 2) "-0.05", (7, 0) "7".
QString conPunto(qint64 unidades, int lugares);

// The invoicing money text of an amount in cents: "$0,00", "$0,05", "$1234,56".
QString dinero(qint64 centavos);

// The supervisors' money text of an amount in cents: "$" and the whole dollars, then "," and
// two digits only when there are cents; no thousands separator. "$0", "$12", "$12,05",
// "$1234,56", and a negative amount as the panel's other texts write it: "$-12,50".
QString centavos(qint64 centavos);
