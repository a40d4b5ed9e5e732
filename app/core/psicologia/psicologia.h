#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/json.h"

// The psychology section of a consultation.

// True when any of the mental-state texts is filled in; false for anything but an object.
bool tieneExamenMental(const Json& seccion);

// The missing informed consent of a filled section ("psicologia.consentimiento"); empty
// otherwise, also for a value that is not an object or an empty one.
FieldErrors faltaEnPsicologia(const Json& seccion);
