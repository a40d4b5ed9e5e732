/*
 * Caps the end date of an offer with calendar arithmetic on month numbers.
 */
#include "core/tienda/ofertas.h"

#include <QDate>
#include <QTime>

QDateTime topeDeOferta(const QDateTime& fecha) {
    const QDate dia = fecha.date();
    // Counted from zero: November gives 10 + 3 = 13, so one year on and month 13 % 12 + 1 = 2.
    const int meses = dia.month() - 1 + 3;
    const QDate primero(dia.year() + meses / 12, meses % 12 + 1, 1);
    return QDateTime(primero.addDays(dia.day() - 1), QTime(0, 0));
}

QDateTime dentroDelTope(const QDateTime& fecha, const QDateTime& tope) {
    return fecha > tope ? tope : fecha;
}
