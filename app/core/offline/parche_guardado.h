#pragma once

#include "core/utils/json.h"

#include <QString>

// One local change to one cached answer: the answer's cache key, the patch kind and the
// kind's data. Kept inside queued changes and re-applied to fresh answers while pending.
struct ParcheGuardado {
    QString clave;
    QString tipo;
    Json datos = Json::object();

    // {"clave": …, "tipo": …, "datos": …}, in this order.
    Json toJson() const;
    // Missing or non-text "clave"/"tipo" are read as their text form ("" when absent);
    // "datos" that is not an object becomes an empty object.
    static ParcheGuardado fromJson(const Json& objeto);

    bool operator==(const ParcheGuardado&) const = default;
};
