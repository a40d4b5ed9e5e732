#pragma once

#include "core/utils/json.h"

#include <QDateTime>

#include <optional>

// Readers of single JSON values shared by the models: each gives nothing for a value it does
// not take, and never throws.

// A JSON number truncated toward zero (as numeroTruncado), or a text that holds a whole number
// of the signed 64-bit range: blanks around it, an optional sign, then decimal digits or "0x"
// and hexadecimal ones. "12" gives 12, "-0x1A" -26, "12.0", "doce" and "9223372036854775808"
// nothing.
std::optional<qint64> enteroLeido(const Json& valor);

// A JSON number, or a text that holds a decimal number with a decimal point (blanks around it
// allowed): " 0.5 " gives 0.5, "0,5" nothing. Infinities and NaN are no number.
std::optional<double> realLeido(const Json& valor);

// An ISO 8601 date-time text, in local time; one written without an offset counts as local
// time already (leerInstanteLocal).
std::optional<QDateTime> fechaLeida(const Json& valor);

// Only a JSON number, truncated toward zero; anything else gives `def`.
qint64 numeroTruncado(const Json& valor, qint64 def = 0);

// An answer's "data" when that is an object, else the answer itself when it is one, else an
// empty object.
Json desenvuelto(const Json& respuesta);
