#pragma once

#include <QString>

#include <optional>

// Ecuadorian identity-card number (cédula), as the civil registry checks it: province code,
// third digit and a modulo-10 check digit. Only the digits of the text count, so blanks,
// dashes and dots typed by the person are ignored.

bool esCedulaValida(const QString& texto);

// Only the digits 0-9 of a text.
QString soloDigitos(const QString& texto);

// The text to show under the field while the person types, or nothing when there is nothing
// to say (an empty field included: whether it is required is the caller's business).
std::optional<QString> errorDeCedula(const QString& texto);
