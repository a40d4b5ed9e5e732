#pragma once

#include <QString>
#include <QtGlobal>

// Rounds to `decimals` places, halves away from zero, taking the value as it is written
// (its shortest decimal form), so 1.005 gives 1.01 and 2.675 gives 2.68 although neither
// is exact in binary. A negative `decimals` counts as 0; infinities and NaN pass through.
double redondear(double value, int decimals);

// Whole cents of an amount in dollars, rounded as redondear(dolares, 2).
qint64 centavos(double dolares);

// Fixed-point text with exactly `decimals` places and a decimal comma, no thousands
// separator: conComa(24.218, 1) gives "24,2". Rounded from the double's exact value with
// exact ties away from zero (0.125 gives "0,13"). A result of zero carries no minus sign.
QString conComa(double value, int decimals);

// The shop's money text: "$" and the whole number when the amount has no fraction, else two
// decimals as conComa writes them: "$12", "$12,50", "$1500", "$-5,50".
QString dolares(double amount);
