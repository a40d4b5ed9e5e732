/*
 * Spells whole numbers from 1 to 999999 in Spanish words. numeroEnLetras splits the number into
 * thousands and a remainder, has menosDeMil spell each group from the tables, and joins them with
 * "mil". Only the group before "mil" is shortened afterwards, so 21021 gives "veintiún mil
 * veintiuno".
 */
#include "core/utils/numeros_en_letras.h"

#include <QStringList>

#include <array>

namespace {

// Indexed by the number itself, 0 to 29, because these are single words that do not follow the
// "tens y units" pattern. Entry 0 only keeps the index aligned.
constexpr std::array<const char16_t*, 30> kHastaTreinta = {u"",
                                                           u"uno",
                                                           u"dos",
                                                           u"tres",
                                                           u"cuatro",
                                                           u"cinco",
                                                           u"seis",
                                                           u"siete",
                                                           u"ocho",
                                                           u"nueve",
                                                           u"diez",
                                                           u"once",
                                                           u"doce",
                                                           u"trece",
                                                           u"catorce",
                                                           u"quince",
                                                           u"dieciséis",
                                                           u"diecisiete",
                                                           u"dieciocho",
                                                           u"diecinueve",
                                                           u"veinte",
                                                           u"veintiuno",
                                                           u"veintidós",
                                                           u"veintitrés",
                                                           u"veinticuatro",
                                                           u"veinticinco",
                                                           u"veintiséis",
                                                           u"veintisiete",
                                                           u"veintiocho",
                                                           u"veintinueve"};

// Indexed by the tens digit. The first three entries are blank because numbers below 30 come from
// kHastaTreinta.
constexpr std::array<const char16_t*, 10> kDecenas = {
    u"",          u"",        u"",        u"treinta", u"cuarenta",
    u"cincuenta", u"sesenta", u"setenta", u"ochenta", u"noventa"};

// Indexed by the hundreds digit. "ciento" serves 101 to 199; an exact 100 is handled in
// menosDeMil.
constexpr std::array<const char16_t*, 10> kCentenas = {
    u"",           u"ciento",      u"doscientos",  u"trescientos", u"cuatrocientos",
    u"quinientos", u"seiscientos", u"setecientos", u"ochocientos", u"novecientos"};

// 1 to 999; empty for 0.
QString menosDeMil(int n) {
    QStringList partes;
    const int centenas = n / 100;
    const int resto = n % 100;
    if (centenas > 0) {
        // Compares the whole number, not the hundreds digit: 100 is "cien", but 101 is "ciento
        // uno".
        partes << (n == 100 ? QStringLiteral("cien") : QString::fromUtf16(kCentenas[centenas]));
    }
    if (resto > 0 && resto < 30) {
        partes << QString::fromUtf16(kHastaTreinta[resto]);
    } else if (resto >= 30) {
        QString decena = QString::fromUtf16(kDecenas[resto / 10]);
        if (resto % 10 > 0) {
            // The units follow "y" only when there are any: 45 gives "cuarenta y cinco", 40 just
            // "cuarenta".
            decena += QStringLiteral(" y ") + QString::fromUtf16(kHastaTreinta[resto % 10]);
        }
        partes << decena;
    }
    return partes.join(u' ');
}

}  // namespace

QString numeroEnLetras(qint64 numero) {
    // Zero, negative numbers and anything from a million up give an empty text, so the caller must
    // handle that case. The limit also keeps both groups below 1000, within the tables.
    if (numero < 1 || numero > 999'999) {
        return {};
    }
    const int miles = int(numero / 1000);
    const int resto = int(numero % 1000);
    QStringList partes;
    if (miles == 1) {
        // One thousand is plain "mil", without "uno" or "un" before it.
        partes << QStringLiteral("mil");
    } else if (miles > 1) {
        QString palabras = menosDeMil(miles);
        // Before "mil" the number takes its short form: "veintiún mil", "treinta y un mil".
        if (palabras.endsWith(u"veintiuno")) {
            // This case must come before the plain "uno" one, which would also match and leave
            // "veintiun" without its accent. The 9 is the length of "veintiuno", so what precedes
            // it stays: 121000 gives "ciento veintiún mil".
            palabras.chop(9);
            palabras += u"veintiún";
        } else if (palabras.endsWith(u"uno")) {
            // Drops just the final "o": 101000 goes from "ciento uno" to "ciento un mil".
            palabras.chop(1);
        }
        partes << palabras + QStringLiteral(" mil");
    }
    // An exact thousand ends at "mil": 2000 gives "dos mil", with no trailing space.
    if (resto > 0) {
        partes << menosDeMil(resto);
    }
    return partes.join(u' ');
}
