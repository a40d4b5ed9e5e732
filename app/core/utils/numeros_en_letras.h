#pragma once

#include <QString>
#include <QtGlobal>

// Spanish words of a whole number from 1 to 999 999, as a prescription writes a quantity:
// 21 000 is "veintiún mil", 1 001 is "mil uno". Empty text outside that range.
QString numeroEnLetras(qint64 numero);
