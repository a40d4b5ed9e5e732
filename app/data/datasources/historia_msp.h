#pragma once

// The clinical norm's small helpers that documents and forms share. The number in words and
// the ICD-10 form already serve the offline rules, so they are reached from here, not copied.
#include "core/nutricion/nutricion.h"      // numeroNutricional
#include "core/offline/reglas_consulta.h"  // normalizarCie10
#include "core/utils/numeros_en_letras.h"  // numeroEnLetras

#include <QString>

#include <optional>

// The body-mass index of a typed weight (kilograms, above 0 and at most 400) and height
// (centimetres, 30 to 250), with one decimal and a decimal comma: "22,9". None when either
// does not read as a number or is out of range.
std::optional<QString> calcularImc(const std::optional<QString>& peso,
                                   const std::optional<QString>& talla);
