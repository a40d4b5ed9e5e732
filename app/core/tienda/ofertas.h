#pragma once

#include <QDateTime>

// The latest end date an offer may take: three months on, at local midnight. A month past
// December carries into the next year and a day past the end of its month into the next
// month (30 November gives 2 March, or 1 March in a leap year). The time of day is dropped.
QDateTime topeDeOferta(const QDateTime& fecha);

// The date, or the cap when the date is after it.
QDateTime dentroDelTope(const QDateTime& fecha, const QDateTime& tope);
