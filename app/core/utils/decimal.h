#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <stdexcept>

// What a number too large or written with too many digits for Decimal throws; what() is the
// Spanish sentence to show.
class NumeroFueraDeRango : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    QString mensaje() const { return QString::fromUtf8(what()); }
};

// The largest whole count a rounding gives, in any unit (cents, hundredths of a unit): 15
// digits, so that every count also travels exactly as a JSON number.
inline constexpr qint64 kCuentaMaxima = 999'999'999'999'999;

// A decimal number held exactly, as whole units of its last place: "1,005" is 1005 thousandths.
// Money is read and multiplied through it and rounded once, halves away from zero, as the
// server rounds; as a binary double 1.005 lies below its half and would round down.
// At most 36 digits and 36 places; whatever needs more throws NumeroFueraDeRango.
class Decimal {
public:
    // Zero.
    Decimal() = default;
    // `unidades` of the place `lugares` after the point: Decimal(15, 2) is 0.15, Decimal(7) is 7.
    // `lugares` from 0 to 36.
    explicit Decimal(qint64 unidades, int lugares = 0);

    // A number as typed or stored: blanks around it, a sign, "," or "." as the decimal point, an
    // exponent ("1,5", "-0.25", ".5", "2e3"). None when the text is no number.
    static std::optional<Decimal> leer(QStringView texto);
    // A double as the shortest text that reads back as it, which is what a JSON number carried:
    // 1.005, not the binary 1.00499…. None for an infinity or NaN.
    static std::optional<Decimal> deDoble(double valor);

    // Exact.
    Decimal operator*(const Decimal& otro) const;
    Decimal operator+(const Decimal& otro) const;

    bool negativo() const { return unidades_ < 0; }
    bool cero() const { return unidades_ == 0; }

    // Whole units of the place `lugares` (0 to 36) after the point, halves away from zero:
    // Decimal::leer(u"1,005")->redondeado(2) is 101, Decimal(-25, 1).redondeado(0) is -3.
    // Throws NumeroFueraDeRango past ±kCuentaMaxima.
    qint64 redondeado(int lugares) const;

private:
    // Checks the limits and drops trailing zeros of the fraction.
    static Decimal normalizado(__int128 unidades, qint64 lugares);

    __int128 unidades_ = 0;
    int lugares_ = 0;
};
