#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A child's age from the birth date written at the start of its text ("2024-03-15", trailing
// text ignored) and a reference instant, counted on the instant's local calendar day. A day or
// month beyond the calendar carries over (2023-02-30 is 2 March 2023). A birth after the
// reference, an unreadable date or an invalid instant gives none.

// Whole days of life.
std::optional<int> diasDeVida(const QString& nacimiento, const QDateTime& referencia);
// Completed months.
std::optional<int> mesesCumplidos(const QString& nacimiento, const QDateTime& referencia);
// The age as the Ministry's texts write it: "0 días", "5 semanas", "3 meses", "2 años 3 meses".
std::optional<QString> edadComoMsp(const QString& nacimiento, const QDateTime& referencia);
