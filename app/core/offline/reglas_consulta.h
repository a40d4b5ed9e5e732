#pragma once

#include "core/errors/api_exception.h"
#include "core/utils/json.h"

#include <QString>

// What the national consultation form requires before a consultation is finalised and before
// prescriptions are issued. Each check gives a missing-data map (field key → message) in check
// order; an empty map means nothing is missing.

// Identification of a patient: names, birth date, sex, ethnicity and the allergy question.
FieldErrors faltaEnElPaciente(const Json& paciente);

// A consultation as stored in the patient file.
FieldErrors faltaEnLaConsulta(const Json& consulta);

// Upper-cased, without blanks, with an empty or "X" subcode dropped: "j 03 9" → "J03.9",
// "A09X" → "A09". Text that does not look like a code comes back cleaned but unchanged.
QString normalizarCie10(const QString& codigo);
