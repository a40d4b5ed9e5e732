#pragma once

#include "core/errors/error_de_formato.h"
#include "core/utils/json.h"
#include "domain/entities/privacidad.h"

#include <QDateTime>

#include <stdexcept>
#include <vector>

// The "data" object of a search answer (an empty one when the answer or "data" is not an
// object). Missing counts are 0, a real number is cut to its integer part; a count of any
// other type throws ErrorDeFormato.
LoQueHay leerLoQueHay(const Json& respuesta);

// The list itself or the one under "data"; anything else gives none. Elements that are not
// objects are skipped; a missing or unreadable "cuando" is `ahora`.
std::vector<BorradoHecho> leerBorrados(const Json& respuesta, const QDateTime& ahora);
