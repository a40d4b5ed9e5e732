#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The identification number a shop customer gives: an Ecuadorian identity card (cédula, 10
// digits), a taxpayer number (RUC, 13 digits) or a passport. Unlike esCedulaValida of
// core/utils/cedula.h, which counts only the digits of any text, these judge the text as it
// is, once cleaned.
namespace identificacion {

// Upper case, without white space, "." or "-".
QString limpiarIdentificacion(const QString& texto);

// What is wrong with the typed number, to show under its field; nothing when it is acceptable
// or empty. A run of 10 or 13 digits is judged as a cédula or a RUC, never as a passport; any
// other run of 5 to 20 characters from A-Z and 0-9 passes as a passport.
std::optional<QString> problemaDeIdentificacion(const QString& texto);

// Exactly 10 digits with a province code, a third digit below 6 and the check digit.
bool esCedulaValida(QStringView texto);

// Exactly 13 digits with a province code; by the third digit: 0-5 a person's cédula and an
// ending other than 000, 6 a public body not ending 0000, 9 a company not ending 000, 7 and
// 8 never.
bool esRucValido(QStringView texto);

// The first two characters, read as a whole number, are a province code: 1 to 24, or 30.
bool provincia_(QStringView texto);

}  // namespace identificacion
