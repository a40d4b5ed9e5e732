#pragma once

#include "core/utils/json.h"
#include "domain/entities/privacidad.h"

#include <QDateTime>

#include <stdexcept>
#include <vector>

// A count that is present but not a number: the answer cannot be read.
class RespuestaIlegible : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The "data" object of a search answer (an empty one when the answer or "data" is not an
// object). Missing counts are 0, a real number is cut to its integer part; a count of any
// other type throws RespuestaIlegible.
LoQueHay leerLoQueHay(const Json& respuesta);

// The list itself or the one under "data"; anything else gives none. Elements that are not
// objects are skipped; a missing or unreadable "cuando" is `ahora`.
std::vector<BorradoHecho> leerBorrados(const Json& respuesta, const QDateTime& ahora);
