#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// Fixed Spanish names, in lower case and without dots. QLocale is not used for these: its
// data writes "sept." and abbreviations with dots.

// 1 = lunes ... 7 = domingo (Qt's day numbers); "" outside that range.
QString nombreDeDia(int dia);
QString diaCorto(int dia);
// 1 = enero ... 12 = diciembre; "" outside that range.
QString nombreDeMes(int mes);
QString mesCorto(int mes);
// A month key "2026-03" as "marzo de 2026": the month's name, " de " and the year as written.
// A text whose second piece at "-" is no month from 1 to 12 comes back as it is.
QString mesLegible(const QString& mes);

// Writes a date or date-time with a date pattern:
//   EEEE full day name, E/EE/EEE short day name,
//   d dd day, M MM month number, MMM short month name, MMMM full month name,
//   y yyyy year, yy two-digit year, H HH hour 0-23, h hh hour 1-12, m mm minute, s ss second,
//   a "a. m." or "p. m.",
//   'text' literal text, '' a single quote. Other characters are copied as they are.
// "EEEE d 'de' MMMM 'a las' HH:mm" gives "lunes 5 de enero a las 14:05".
// The date-time is written in the zone it carries; convert it to local time first to show it.
QString formatearFecha(const QDateTime& fecha, QStringView patron);
QString formatearFecha(const QDate& fecha, QStringView patron);

// "yyyy-MM-dd".
QString claveDeDia(const QDate& dia);

// A day key as the server writes it ("2026-12-28") shown in words with `patron`: "28 de
// diciembre de 2026". Any other text is given as it came.
QString diaEnPalabras(const QString& clave, QStringView patron = u"d 'de' MMMM 'de' y");

// The instant in UTC as ISO 8601 with milliseconds and "Z": "2025-03-04T17:05:09.120Z".
QString isoUtc(const QDateTime& instante);

// An ISO 8601 date-time ("2024-03-10T02:30:00.000Z", "2024-03-10T02:30:00-05:00") or date. A
// text without a zone designator is the wall time at `desfaseSinZona` seconds from UTC (Ecuador
// is -18000), read without the device's zone: an hour the device skips for daylight saving
// still reads. Nothing for any other text. Only for texts meant on Ecuador's clock.
std::optional<QDateTime> leerInstanteIso(const QString& texto, int desfaseSinZona);

// The same for a text that counts as local time when it has no zone designator, in local time:
// the device's wall time at that date's own offset (summer or winter). A wall time a change of
// offset repeats is its first time; one it skips is read with the offset of before the change,
// so "02:30" of a night that jumps from 02:00 to 03:00 is 03:30.
std::optional<QDateTime> leerInstanteLocal(const QString& texto);

// Ecuador's offset from UTC, in seconds; it keeps no daylight-saving time.
inline constexpr int kDesfaseEcuador = -5 * 3600;
