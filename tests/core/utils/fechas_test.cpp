/*
 * Checks how dates are written with patterns and read from text. The first half goes from a
 * QDateTime or QDate to Spanish words, day keys and UTC ISO text; the second goes from keys and
 * ISO texts back to words or instants. Writing uses the clock fields the value carries, without
 * converting zones, while reading a text with no zone depends on the device's zone, which the
 * tests replace with a ZonaDelEquipo. Unreadable input has two outcomes: the functions that turn
 * keys into words return it unchanged, and the instant reader gives an empty optional.
 */
#include "core/utils/fechas.h"

#include "zona_del_equipo.h"

#include <QTimeZone>

#include <utility>

#include <gtest/gtest.h>

namespace {

// The time parts default to zero, so utc(2025, 7, 1, 8) is 08:00:00.000.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(FechasTest, FormatearFechaWithThePatternsOfTheTexts) {
    // Single-digit day, month, minute and second, so that padded and unpadded fields give
    // different texts: mm writes 05 where m writes 5.
    const QDateTime martes = utc(2025, 3, 4, 14, 5, 9);
    // The number of letters sets the width: year 987 is 987 with y, 0987 with yyyy and 87 with yy.
    // Text between single quotes is copied, two quotes in a row write one, and a quote left open
    // runs to the end of the pattern. On the 12-hour clock 00:30 is 12:30 a. m. and noon is 12:00
    // p. m. An invalid date gives an empty text.
    const struct {
        QDateTime fecha;
        const char16_t* patron;
        const char16_t* esperado;
    } casos[] = {
        {martes, u"EEEE d 'de' MMMM", u"martes 4 de marzo"},
        {martes, u"EEEE d 'de' MMMM 'a las' HH:mm", u"martes 4 de marzo a las 14:05"},
        {martes, u"EEEE d 'de' MMMM, HH:mm", u"martes 4 de marzo, 14:05"},
        {martes, u"EEEE d 'a las' HH:mm", u"martes 4 a las 14:05"},
        {utc(2024, 12, 3, 14, 5), u"d 'de' MMMM 'a las' HH:mm", u"3 de diciembre a las 14:05"},
        {martes, u"d 'de' MMMM 'de' y, HH:mm", u"4 de marzo de 2025, 14:05"},
        {martes, u"d 'de' MMMM 'de' y", u"4 de marzo de 2025"},
        {utc(2025, 5, 5), u"d 'de' MMMM", u"5 de mayo"},
        {martes, u"d 'de' MMM", u"4 de mar"},
        {martes, u"d 'de' MMM, HH:mm", u"4 de mar, 14:05"},
        {martes, u"d 'de' MMM 'de' y", u"4 de mar de 2025"},
        {martes, u"MMM 'de' y", u"mar de 2025"},
        {utc(2025, 9, 9, 8, 3), u"d MMM", u"9 sep"},
        {utc(2025, 9, 9, 8, 3), u"d MMM y", u"9 sep 2025"},
        {utc(2025, 9, 9, 8, 3), u"d MMM y, HH:mm", u"9 sep 2025, 08:03"},
        {utc(2025, 9, 9, 8, 3), u"d MMM HH:mm", u"9 sep 08:03"},
        {utc(2025, 9, 9, 8, 3), u"d MMM, HH:mm", u"9 sep, 08:03"},
        {martes, u"d MMM yyyy, HH:mm", u"4 mar 2025, 14:05"},
        {martes, u"dd MMM yyyy", u"04 mar 2025"},
        {martes, u"dd/MM HH:mm", u"04/03 14:05"},
        {utc(2025, 3, 5), u"EEE d", u"mié 5"},
        {martes, u"yyyy-MM-dd", u"2025-03-04"},
        {martes, u"d/M/yy H:m:s", u"4/3/25 14:5:9"},
        {utc(2025, 3, 4, 9, 7, 3), u"HH:mm:ss", u"09:07:03"},
        {utc(987, 1, 2), u"y|yyyy|yy", u"987|0987|87"},
        // 12-hour clock.
        {utc(2025, 3, 4, 0, 30), u"h:mm a", u"12:30 a. m."},
        {utc(2025, 3, 4, 11, 59), u"hh:mm a", u"11:59 a. m."},
        {utc(2025, 3, 4, 12, 0), u"h:mm a", u"12:00 p. m."},
        {utc(2025, 3, 4, 13, 5), u"hh:mm a", u"01:05 p. m."},
        // Quoting.
        {martes, u"'o''clock' '' d", u"o'clock ' 4"},
        {martes, u"d 'de", u"4 de"},
        {martes, u"'EEEE' · d", u"EEEE · 4"},
        {QDateTime(), u"d MMM", u""},
    };
    for (const auto& c : casos) {
        const QString patron = QString::fromUtf16(c.patron);
        EXPECT_EQ(formatearFecha(c.fecha, patron), QString::fromUtf16(c.esperado))
            << patron.toStdString();
    }
}

TEST(FechasTest, DayAndMonthNamesHaveNoDots) {
    // Monday first, to match the walk from lunes below: entry i is the weekday i days after it.
    // The first column is the EEEE form, the second the EEE form.
    const char16_t* dias[][2] = {{u"lunes", u"lun"},  {u"martes", u"mar"},  {u"miércoles", u"mié"},
                                 {u"jueves", u"jue"}, {u"viernes", u"vie"}, {u"sábado", u"sáb"},
                                 {u"domingo", u"dom"}};
    const char16_t* meses[][2] = {
        {u"enero", u"ene"},   {u"febrero", u"feb"},   {u"marzo", u"mar"},
        {u"abril", u"abr"},   {u"mayo", u"may"},      {u"junio", u"jun"},
        {u"julio", u"jul"},   {u"agosto", u"ago"},    {u"septiembre", u"sep"},
        {u"octubre", u"oct"}, {u"noviembre", u"nov"}, {u"diciembre", u"dic"}};
    // 3 March 2025 is a Monday, so the seven days that follow from i = 0 to 6 line up with the
    // table.
    const QDate lunes(2025, 3, 3);
    for (int i = 0; i < 7; ++i) {
        const QDate dia = lunes.addDays(i);
        EXPECT_EQ(formatearFecha(dia, u"EEEE|EEE"),
                  QString::fromUtf16(dias[i][0]) + u'|' + QString::fromUtf16(dias[i][1]));
    }
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(formatearFecha(QDate(2025, m, 1), u"MMMM|MMM"),
                  QString::fromUtf16(meses[m - 1][0]) + u'|' + QString::fromUtf16(meses[m - 1][1]));
    }
    // QDate counts months from 1 to 12 and weekdays from 1 to 7, so 13 and 0 name nothing and give
    // an empty text.
    EXPECT_EQ(nombreDeMes(13), "");
    EXPECT_EQ(diaCorto(0), "");
}

TEST(FechasTest, FormatearFechaOfADateHasMidnight) {
    EXPECT_EQ(formatearFecha(QDate(2025, 3, 4), u"EEEE d 'de' MMMM HH:mm"),
              QString::fromUtf16(u"martes 4 de marzo 00:00"));
    // An invalid date gives an empty text, as an invalid QDateTime does.
    EXPECT_EQ(formatearFecha(QDate(), u"d"), "");
}

TEST(FechasTest, WritesTheZoneItCarries) {
    // The same instant under two offsets: 09:00 at five hours behind UTC is 14:00 UTC. The text
    // follows the offset of the value passed in, so callers choose the zone before formatting.
    const QDateTime enQuito(QDate(2025, 3, 4), QTime(9, 0), QTimeZone(-5 * 3600));
    EXPECT_EQ(formatearFecha(enQuito, u"HH:mm"), "09:00");
    EXPECT_EQ(formatearFecha(enQuito.toUTC(), u"HH:mm"), "14:00");
}

TEST(FechasTest, ClaveDeDia) {
    EXPECT_EQ(claveDeDia(QDate(2025, 3, 4)), "2025-03-04");
    // The year is padded to four digits, which keeps keys of a fixed width and makes their text
    // order the date order.
    EXPECT_EQ(claveDeDia(QDate(987, 12, 31)), "0987-12-31");
}

TEST(FechasTest, ADayKeyInWordsAndAnyOtherTextAsItCame) {
    // A null patron means the call without a pattern, which uses the default one. 2026-02-30 has
    // the shape of a key but is not a date, and a key followed by a time is not a key either, so
    // both come back untouched.
    const struct {
        const char* clave;
        const char16_t* patron;
        const char16_t* esperado;
    } casos[] = {
        {"2026-12-28", nullptr, u"28 de diciembre de 2026"},
        {"2026-01-05", u"EEE d MMM", u"lun 5 ene"},
        {"2026-02-30", nullptr, u"2026-02-30"},
        {"2026-12-28T10:00:00", nullptr, u"2026-12-28T10:00:00"},
        {"28/12/2026", nullptr, u"28/12/2026"},
        {"", nullptr, u""},
    };
    for (const auto& c : casos) {
        const QString clave = QString::fromLatin1(c.clave);
        EXPECT_EQ(c.patron ? diaEnPalabras(clave, c.patron) : diaEnPalabras(clave),
                  QString::fromUtf16(c.esperado))
            << c.clave;
    }
}

TEST(FechasTest, AMonthKeyInWordsAndAnyOtherTextAsItCame) {
    // Months 13 and 00 have the right shape but name no month, so the text returns as it came
    // instead of with a blank name.
    const std::pair<const char*, const char*> casos[] = {
        {"2026-03", "marzo de 2026"}, {"2026-12", "diciembre de 2026"},
        {"2026-13", "2026-13"},       {"2026-00", "2026-00"},
        {"marzo", "marzo"},           {"", ""},
    };
    for (const auto& [mes, esperado] : casos) {
        EXPECT_EQ(mesLegible(QString::fromUtf8(mes)).toStdString(), esperado) << mes;
    }
}

TEST(FechasTest, IsoUtcHasMillisecondsAndZ) {
    // The third instant crosses midnight on conversion: 21:30 on 31 December, five hours behind
    // UTC, is 02:30 on 1 January, so day, month and year change too. Milliseconds are written even
    // when zero.
    const struct {
        QDateTime instante;
        const char* esperado;
    } casos[] = {
        {utc(2025, 3, 4, 17, 5, 9, 120), "2025-03-04T17:05:09.120Z"},
        {utc(2025, 3, 4), "2025-03-04T00:00:00.000Z"},
        {QDateTime(QDate(2025, 12, 31), QTime(21, 30, 0, 5), QTimeZone(-5 * 3600)),
         "2026-01-01T02:30:00.005Z"},
        {QDateTime(), ""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(isoUtc(c.instante), c.esperado);
    }
}

// A time without a zone is the device's wall time at that date's own offset; with a zone, the
// instant it names. The expected instants are those of the IANA tables for each zone (a wall
// time a change repeats is its first time, one it skips goes on by the jump).
TEST(FechasTest, ATimeWithoutAZoneIsTheDevicesWallTimeOfThatDate) {
    // Madrid skips 02:30 on 30 March: read with the winter offset of one hour it is 01:30 UTC,
    // which its clocks show as 03:30. On 26 October 02:30 happens twice, and the first, still two
    // hours ahead, is 00:30 UTC. In New York on 9 March the skipped 02:30 and the real 03:30 are
    // the same instant, 07:30 UTC. A date alone is local midnight, so 1 July in Madrid begins at
    // 22:00 UTC on 30 June.
    const struct {
        const char* zona;
        const char* texto;
        QDateTime instante;
    } casos[] = {
        {"Europe/Madrid", "2025-07-01T10:00:00", utc(2025, 7, 1, 8)},
        {"Europe/Madrid", "2025-01-15T10:00:00", utc(2025, 1, 15, 9)},
        // 30 March: 02:00 becomes 03:00.
        {"Europe/Madrid", "2025-03-30T01:59:59", utc(2025, 3, 30, 0, 59, 59)},
        {"Europe/Madrid", "2025-03-30T02:30:00", utc(2025, 3, 30, 1, 30)},
        {"Europe/Madrid", "2025-03-30T03:00:00", utc(2025, 3, 30, 1)},
        // 26 October: 03:00 becomes 02:00 again.
        {"Europe/Madrid", "2025-10-26T02:30:00", utc(2025, 10, 26, 0, 30)},
        {"Europe/Madrid", "2025-10-26T03:30:00", utc(2025, 10, 26, 2, 30)},
        {"Europe/Madrid", "2025-07-01", utc(2025, 6, 30, 22)},
        {"Europe/Madrid", "2025-07-01T10:00:00.250", utc(2025, 7, 1, 8, 0, 0, 250)},
        {"America/New_York", "2025-07-01T10:00:00", utc(2025, 7, 1, 14)},
        {"America/New_York", "2025-01-15T10:00:00", utc(2025, 1, 15, 15)},
        {"America/New_York", "2025-03-09T01:30:00", utc(2025, 3, 9, 6, 30)},
        {"America/New_York", "2025-03-09T02:30:00", utc(2025, 3, 9, 7, 30)},
        {"America/New_York", "2025-03-09T03:30:00", utc(2025, 3, 9, 7, 30)},
        {"America/New_York", "2025-11-02T01:30:00", utc(2025, 11, 2, 5, 30)},
        {"America/New_York", "2025-11-02T02:30:00", utc(2025, 11, 2, 7, 30)},
        {"America/Guayaquil", "2025-07-01T10:00:00", utc(2025, 7, 1, 15)},
        {"America/Guayaquil", "2025-01-15T10:00:00", utc(2025, 1, 15, 15)},
        // A zone or an offset in the text decides, whatever the device's.
        {"Europe/Madrid", "2025-07-01T10:00:00Z", utc(2025, 7, 1, 10)},
        {"America/New_York", "2025-07-01T10:00:00-05:00", utc(2025, 7, 1, 15)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.zona) + " " + c.texto);
        // Must be in place before the text is read and stay alive through the checks: the result
        // is in local time, so toUTC() below also depends on the zone in force.
        const ZonaDelEquipo zona(c.zona);
        const std::optional<QDateTime> leido = leerInstanteLocal(QString::fromLatin1(c.texto));
        // Stops the test here when nothing was read, since the next lines dereference the
        // optional.
        ASSERT_TRUE(leido);
        EXPECT_EQ(leido->toUTC(), c.instante);
        // The result is in local time even when the text carried its own Z or offset.
        EXPECT_EQ(leido->timeSpec(), Qt::LocalTime);
    }
    // Month 13 and hour 25 are refused, not rolled over into the next year or day. The zone also
    // matters for the last check: 10:00 on the device's Madrid clock would be 08:00 UTC, while
    // with Ecuador's offset it must be 15:00.
    const ZonaDelEquipo zona("Europe/Madrid");
    for (const char* malo : {"", "ayer", "2025-13-01T10:00:00", "2025-07-01T25:00:00"}) {
        EXPECT_EQ(leerInstanteLocal(QString::fromLatin1(malo)), std::nullopt) << malo;
    }
    // A time meant on Ecuador's clock stays on it.
    EXPECT_EQ(leerInstanteIso(QStringLiteral("2025-07-01T10:00:00"), kDesfaseEcuador)->toUTC(),
              utc(2025, 7, 1, 15));
}

}  // namespace
