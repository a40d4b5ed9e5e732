#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Ecuadorian identity-card number (cédula), as the civil registry checks it: province code,
// third digit and a modulo-10 check digit. Only the digits of the text count, so blanks,
// dashes and dots typed by the person are ignored.

bool esCedulaValida(const QString& texto);

// The civil registry's rule itself, on a text that must be exactly ten digits 0-9 and nothing
// else: province code, third digit below 6, modulo-10 check digit.
bool cumpleLaReglaDeCedula(QStringView diezDigitos);

// A province code of the registry: 1 to 24, or 30 (born abroad).
bool esCodigoDeProvincia(int codigo);

// Only the digits 0-9 of a text.
QString soloDigitos(const QString& texto);

// The text to show under the field while the person types, or nothing when there is nothing
// to say (an empty field included: whether it is required is the caller's business).
std::optional<QString> errorDeCedula(const QString& texto);
