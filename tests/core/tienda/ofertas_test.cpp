/*
 * Checks the latest end date an offer may have and how a chosen date is held to it. A day the
 * target month lacks runs over into the next month, unlike QDate::addMonths, which would stop at
 * the month's last day.
 */
#include "core/tienda/ofertas.h"

#include "apoyo.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace {

TEST(OfertasTest, TheCapIsThreeMonthsOnAtMidnight) {
    const struct {
        QDate dia;
        QDate tope;
    } casos[] = {
        {{2025, 1, 15}, {2025, 4, 15}}, {{2024, 12, 31}, {2025, 3, 31}},  // into the next year
        {{2022, 11, 30}, {2023, 3, 2}},                                   // 30 February carries on
        {{2023, 11, 30}, {2024, 3, 1}},                                   // in a leap year
        {{2025, 8, 31}, {2025, 12, 1}},                                   // 31 November
        {{2025, 10, 5}, {2026, 1, 5}},
    };
    for (const auto& c : casos) {
        // The time of day is there to be dropped.
        const QDateTime tope = topeDeOferta(QDateTime(c.dia, QTime(15, 42, 7)));
        EXPECT_EQ(tope, QDateTime(c.tope, QTime(0, 0)))
            << c.dia.toString(Qt::ISODate).toStdString();
    }
}

TEST(OfertasTest, ADateStaysWithinItsCap) {
    const QDateTime tope(QDate(2025, 4, 15), QTime(0, 0));
    // A later date becomes the cap itself; the cap and earlier moments come back unchanged.
    EXPECT_EQ(dentroDelTope(tope.addDays(1), tope), tope);
    EXPECT_EQ(dentroDelTope(tope, tope), tope);
    EXPECT_EQ(dentroDelTope(tope.addSecs(-60), tope), tope.addSecs(-60));
}

}  // namespace
