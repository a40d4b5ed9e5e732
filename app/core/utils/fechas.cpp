/*
 * Writes dates in Spanish from letter patterns and reads ISO texts as instants. To write,
 * formatear splits the pattern into literals and runs of one letter, and escribirCampo fills each
 * run from the tables here, whatever the system's language. To read, conZona takes texts that name
 * their zone and horaDePared the others; leerInstanteIso then sets that wall time at an offset its
 * caller gives, and leerInstanteLocal in the device's zone. Input that cannot be read gives an
 * empty text, the same text back or nullopt, depending on the function.
 */
#include "core/utils/fechas.h"

#include <QStringList>
#include <QTime>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char16_t*, 7> kDias = {u"lunes",   u"martes", u"miércoles", u"jueves",
                                                  u"viernes", u"sábado", u"domingo"};
constexpr std::array<const char16_t*, 7> kDiasCortos = {u"lun", u"mar", u"mié", u"jue",
                                                        u"vie", u"sáb", u"dom"};
constexpr std::array<const char16_t*, 12> kMeses = {
    u"enero", u"febrero", u"marzo",      u"abril",   u"mayo",      u"junio",
    u"julio", u"agosto",  u"septiembre", u"octubre", u"noviembre", u"diciembre"};
constexpr std::array<const char16_t*, 12> kMesesCortos = {
    u"ene", u"feb", u"mar", u"abr", u"may", u"jun", u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"};

// Numbers count from 1, as QDate counts months and weekdays from Monday. Anything outside the
// table, such as the 0 of an invalid date, gives an empty text.
template <std::size_t N>
QString deTabla(const std::array<const char16_t*, N>& tabla, int numero) {
    if (numero < 1 || numero > int(N)) {
        return {};
    }
    return QString::fromUtf16(tabla[std::size_t(numero - 1)]);
}

// The width is a minimum: a longer number is not cut, so 2025 at width 1 stays 2025.
QString conCeros(int valor, qsizetype ancho) {
    return QString::number(valor).rightJustified(ancho, u'0');
}

// The length of the run picks the form. For Tuesday 1 July 2025, "EEEE" writes martes and "EEE"
// mar, while "M", "MM", "MMM" and "MMMM" write 7, 07, jul and julio.
void escribirCampo(QString& salida, QChar letra, qsizetype veces, const QDate& d, const QTime& t) {
    switch (letra.unicode()) {
        case u'E':
            salida += veces >= 4 ? nombreDeDia(d.dayOfWeek()) : diaCorto(d.dayOfWeek());
            return;
        case u'd':
            salida += conCeros(d.day(), veces);
            return;
        case u'M':
        case u'L':
            if (veces >= 4) {
                salida += nombreDeMes(d.month());
            } else if (veces == 3) {
                salida += mesCorto(d.month());
            } else {
                salida += conCeros(d.month(), veces);
            }
            return;
        case u'y':
            // Only a run of two shortens the year: "yy" writes 25, while "y" and "yyyy" both write
            // 2025.
            salida += veces == 2 ? conCeros(d.year() % 100, 2) : conCeros(d.year(), veces);
            return;
        case u'H':
            salida += conCeros(t.hour(), veces);
            return;
        case u'h':
            // The twelve-hour clock has no zero: hours 0 and 12 both write 12, and 13 writes 1.
            salida += conCeros(t.hour() % 12 == 0 ? 12 : t.hour() % 12, veces);
            return;
        case u'm':
            salida += conCeros(t.minute(), veces);
            return;
        case u's':
            salida += conCeros(t.second(), veces);
            return;
        case u'a':
            salida += t.hour() < 12 ? u"a. m." : u"p. m.";
            return;
        default:
            // A letter without a meaning here is copied as it came, as many times as it was
            // written.
            salida += QString(veces, letra);
    }
}

// Words in a pattern need quotes, because their letters may be fields: on 1 July "d 'de' MMMM"
// writes "1 de julio", while a bare "de" would write "1e". Only ASCII letters form fields; blanks,
// signs and accented letters are copied.
QString formatear(const QDate& d, const QTime& t, QStringView patron) {
    QString salida;
    const qsizetype n = patron.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = patron[i];
        if (c == u'\'') {
            // A doubled quote has to be looked for before a literal is opened, or it would pass
            // for an empty literal and write nothing.
            if (i + 1 < n && patron[i + 1] == u'\'') {
                salida += u'\'';
                i += 2;
                continue;
            }
            // Quoted literal; inside it '' stands for one quote. An unclosed quote runs to the end.
            for (++i; i < n; ++i) {
                if (patron[i] == u'\'') {
                    if (i + 1 < n && patron[i + 1] == u'\'') {
                        salida += u'\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                salida += patron[i];
            }
            continue;
        }
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            qsizetype fin = i + 1;
            while (fin < n && patron[fin] == c) {
                ++fin;
            }
            escribirCampo(salida, c, fin - i, d, t);
            i = fin;
            continue;
        }
        salida += c;
        ++i;
    }
    return salida;
}

}  // namespace

QString nombreDeDia(int dia) {
    return deTabla(kDias, dia);
}
QString diaCorto(int dia) {
    return deTabla(kDiasCortos, dia);
}
QString nombreDeMes(int mes) {
    return deTabla(kMeses, mes);
}
QString mesCorto(int mes) {
    return deTabla(kMesesCortos, mes);
}

// "2025-07" gives "julio de 2025". Pieces after the month are ignored, so "2025-07-15" gives the
// same, and a text without a month from 1 to 12 comes back unchanged.
QString mesLegible(const QString& mes) {
    const QStringList piezas = mes.split(u'-');
    if (piezas.size() < 2) {
        return mes;
    }
    bool esNumero = false;
    const int numero = piezas[1].toInt(&esNumero);
    if (!esNumero || numero < 1 || numero > 12) {
        return mes;
    }
    return nombreDeMes(numero) + QStringLiteral(" de ") + piezas[0];
}

QString formatearFecha(const QDateTime& fecha, QStringView patron) {
    if (!fecha.isValid()) {
        return {};
    }
    // The date and time are taken in the zone that fecha carries, with no conversion; a caller who
    // wants local time converts first.
    return formatear(fecha.date(), fecha.time(), patron);
}

QString formatearFecha(const QDate& fecha, QStringView patron) {
    if (!fecha.isValid()) {
        return {};
    }
    return formatear(fecha, QTime(0, 0), patron);
}

QString claveDeDia(const QDate& dia) {
    return dia.toString(u"yyyy-MM-dd");
}

QString diaEnPalabras(const QString& clave, QStringView patron) {
    const QDate dia = clave.size() == 10 ? QDate::fromString(clave, u"yyyy-MM-dd") : QDate();
    return dia.isValid() ? formatearFecha(dia, patron) : clave;
}

QString isoUtc(const QDateTime& instante) {
    if (!instante.isValid()) {
        return {};
    }
    // Converted to UTC first, so that the text ends in "Z" whatever zone the instant came in.
    return instante.toUTC().toString(Qt::ISODateWithMs);
}

namespace {

// A text with a zone designator, as the instant it names.
std::optional<QDateTime> conZona(const QString& texto) {
    const QDateTime leido = QDateTime::fromString(texto, Qt::ISODateWithMs);
    // Qt gives a text without a designator the LocalTime spec, and that tells the two kinds apart.
    if (leido.isValid() && leido.timeSpec() != Qt::LocalTime) {
        return leido;
    }
    return std::nullopt;
}

// The wall time of a text without a designator (a date alone is its midnight), held as UTC.
// Qt reads such a text in the device's zone, where a wall time inside a daylight-saving gap
// does not exist. With a designator already there, the added "Z" makes the text unreadable.
std::optional<QDateTime> horaDePared(const QString& texto) {
    const QDateTime comoUtc = QDateTime::fromString(texto + u'Z', Qt::ISODateWithMs);
    if (comoUtc.isValid()) {
        return comoUtc;
    }
    // Qt reads the date at the head of a longer text, "2025-07-01T25:00:00" included.
    const QDate dia = texto.size() == 10 ? QDate::fromString(texto, Qt::ISODate) : QDate();
    if (dia.isValid()) {
        return QDateTime(dia, QTime(0, 0), Qt::UTC);
    }
    return std::nullopt;
}

// The device's offset from UTC, in seconds, at an instant.
int desfaseLocalEn(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
}

}  // namespace

std::optional<QDateTime> leerInstanteIso(const QString& texto, int desfaseSinZona) {
    if (const std::optional<QDateTime> leido = conZona(texto)) {
        return leido;
    }
    const std::optional<QDateTime> pared = horaDePared(texto);
    if (!pared) {
        return std::nullopt;
    }
    // Keeps the digits of the wall time and replaces the UTC they were held in: with an offset of
    // -18000, "2025-07-01T08:00:00" is 13:00 UTC. A text with its own zone has returned above,
    // untouched by desfaseSinZona.
    return QDateTime(pared->date(), pared->time(), Qt::OffsetFromUTC, desfaseSinZona);
}

std::optional<QDateTime> leerInstanteLocal(const QString& texto) {
    if (const std::optional<QDateTime> leido = conZona(texto)) {
        return leido->toLocalTime();
    }
    const std::optional<QDateTime> pared = horaDePared(texto);
    if (!pared) {
        return std::nullopt;
    }
    // The wall time counted as if it were UTC; taking the zone's offset away from it gives the
    // real instant.
    const qint64 ms = pared->toMSecsSinceEpoch();
    // The offsets a day and a half either side: they differ only around a change of offset.
    constexpr qint64 kHolgura = 36LL * 3600 * 1000;
    // ms can lie as far from the real instant as the zone lies from UTC, about 14 hours at most,
    // so 36 hours either way is enough to land on both sides of it.
    const int antes = desfaseLocalEn(ms - kHolgura);
    const int despues = desfaseLocalEn(ms + kHolgura);
    const qint64 conAntes = ms - qint64(antes) * 1000;
    const qint64 conDespues = ms - qint64(despues) * 1000;
    // Stands when the offset does not change nearby, when only the earlier offset fits, and when
    // neither does.
    qint64 instante = conAntes;
    if (antes != despues) {
        // A candidate holds only if the zone really has the assumed offset at that instant. Take a
        // change from +3600 to +7200 at 01:00 UTC: the skipped 02:30 gives 01:30 UTC and 00:30
        // UTC, neither of which fits, so conAntes stands and reads 03:30 on the clock.
        const bool valeAntes = desfaseLocalEn(conAntes) == antes;
        const bool valeDespues = desfaseLocalEn(conDespues) == despues;
        // A wall time the change repeats is its first time; one it skips is read with the
        // offset of before the change.
        if (valeAntes && valeDespues) {
            // With a change back from +7200 to +3600 at 01:00 UTC, 02:30 happens at 00:30 UTC and
            // again at 01:30 UTC; the smaller is the first.
            instante = std::min(conAntes, conDespues);
        } else if (valeDespues) {
            // The change has already passed at this wall time, though the offset from 36 hours
            // earlier is still the old one.
            instante = conDespues;
        }
    }
    return QDateTime::fromMSecsSinceEpoch(instante, Qt::LocalTime);
}
