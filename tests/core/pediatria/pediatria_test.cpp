/*
 * Checks how an age is worked out from a birth date kept as text and a reference instant: in days,
 * in completed months and as a short Spanish phrase. The first test runs a table of inputs through
 * all three functions in UTC, so the three answers for one input can be compared side by side. The
 * second uses Ecuador's zone to show that the reference instant counts as a local calendar day.
 */
#include "core/pediatria/pediatria.h"

#include "zona_del_equipo.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Text that is not ISO gives an invalid QDateTime, not an error; the row with "no es un instante"
// relies on that.
QDateTime instante(const char* iso) {
    return QDateTime::fromString(QString::fromUtf8(iso), Qt::ISODate);
}

TEST(PediatriaTest, AgesFromBirthDateAndReference) {
    const ZonaDelEquipo utc("UTC");
    const struct {
        const char* nacimiento;
        const char* referencia;
        // No value means no age can be given: a birth after the reference day, a date such as
        // 15/03/2024 or an invalid instant.
        std::optional<int> dias;
        std::optional<int> meses;
        // Weeks round down, 13 days giving 1 week, and last until three months are complete: 70
        // days read as 10 weeks, 91 days as 3 months.
        std::optional<QString> texto;
    } casos[] = {
        {"2024-03-15T05:00:00Z", "2024-03-15T12:00:00Z", 0, 0, u"0 días"_qs},
        {"2024-03-15", "2024-03-16T00:00:00Z", 1, 0, u"1 día"_qs},
        {"2024-03-15", "2024-03-28T23:59:00Z", 13, 0, u"1 semana"_qs},
        {"2024-03-31", "2024-04-30T12:00:00Z", 30, 0, u"4 semanas"_qs},
        {"2024-03-31", "2024-05-01T12:00:00Z", 31, 1, u"4 semanas"_qs},
        {"2024-01-01", "2024-03-11T12:00:00Z", 70, 2, u"10 semanas"_qs},
        {"2024-01-01", "2024-04-01T12:00:00Z", 91, 3, u"3 meses"_qs},
        {"2023-01-01", "2024-01-01T12:00:00Z", 365, 12, u"1 año"_qs},
        {"2023-01-01", "2024-02-01T12:00:00Z", 396, 13, u"1 año 1 mes"_qs},
        {"2023-01-10", "2024-03-10T12:00:00Z", 425, 14, u"1 año 2 meses"_qs},
        {"2022-01-01", "2024-04-01T12:00:00Z", 821, 27, u"2 años 3 meses"_qs},
        // A day beyond the month carries over: 2 March 2023, for the days and the months.
        {"2023-02-30", "2023-04-01T12:00:00Z", 30, 0, u"4 semanas"_qs},
        {"2023-02-30", "2023-04-02T12:00:00Z", 31, 1, u"4 semanas"_qs},
        {"2024-03-16", "2024-03-15T12:00:00Z", std::nullopt, std::nullopt, std::nullopt},
        {"15/03/2024", "2024-03-15T12:00:00Z", std::nullopt, std::nullopt, std::nullopt},
        {"", "2024-03-15T12:00:00Z", std::nullopt, std::nullopt, std::nullopt},
        {"2024-03-15", "no es un instante", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : casos) {
        const QString nacimiento = QString::fromUtf8(c.nacimiento);
        const QDateTime referencia = instante(c.referencia);
        EXPECT_EQ(diasDeVida(nacimiento, referencia), c.dias)
            << c.nacimiento << " " << c.referencia;
        EXPECT_EQ(mesesCumplidos(nacimiento, referencia), c.meses)
            << c.nacimiento << " " << c.referencia;
        EXPECT_EQ(edadComoMsp(nacimiento, referencia), c.texto)
            << c.nacimiento << " " << c.referencia;
    }
}

// In Ecuador an evening instant is already the next UTC day; the child is not a day, a month
// or a year older until local midnight.
TEST(PediatriaTest, TheReferenceDayIsTheLocalDay) {
    const ZonaDelEquipo ecuador("America/Guayaquil");
    const QString nacimiento = u"2024-03-15"_qs;
    // Ecuador is five hours behind UTC, so this is 19:30 on 14 March.
    const QDateTime noche = instante("2025-03-15T00:30:00Z");
    EXPECT_EQ(diasDeVida(nacimiento, noche), 364);
    EXPECT_EQ(mesesCumplidos(nacimiento, noche), 11);
    EXPECT_EQ(edadComoMsp(nacimiento, noche), u"11 meses"_qs);

    // Exactly 00:00 on 15 March in Ecuador, the first instant of the birthday.
    const QDateTime manana = instante("2025-03-15T05:00:00Z");
    EXPECT_EQ(diasDeVida(nacimiento, manana), 365);
    EXPECT_EQ(edadComoMsp(nacimiento, manana), u"1 año"_qs);
}

}  // namespace
