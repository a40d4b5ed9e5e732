/*
 * Judges the identification number a customer types by its length first: ten digits go to the
 * cédula check, thirteen to the RUC check, and what is left falls to the passport rule. The check
 * digit and the province codes come from core/utils/cedula.h; the endings of a RUC are tested
 * here. problemaDeIdentificacion cleans the text itself, while esCedulaValida and esRucValido take
 * it as it stands, so a direct caller cleans it with limpiarIdentificacion beforehand.
 */
#include "core/tienda/identificacion.h"

#include "core/utils/cedula.h"

#include <algorithm>

namespace identificacion {

namespace {

// Compares with 0-9 instead of asking Unicode, because provincia_ subtracts u'0' from these
// characters and digits of other scripts would give wrong numbers.
bool soloCifras(QStringView texto, qsizetype cuantas) {
    return texto.size() == cuantas &&
           std::all_of(texto.begin(), texto.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool esDePasaporte(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

}  // namespace

QString limpiarIdentificacion(const QString& texto) {
    QString limpio;
    for (const QChar c : texto.toUpper()) {
        // The white space of a regular expression's \s: Unicode's, and the byte-order mark.
        if (!c.isSpace() && c != QChar(0xFEFF) && c != u'.' && c != u'-') {
            limpio += c;
        }
    }
    return limpio;
}

std::optional<QString> problemaDeIdentificacion(const QString& texto) {
    const QString limpio = limpiarIdentificacion(texto);
    if (limpio.isEmpty()) {
        return std::nullopt;
    }
    // Comes before the passport rule, which would let a mistyped cédula through, since ten digits
    // are also ten characters of 0-9.
    if (soloCifras(limpio, 10)) {
        if (esCedulaValida(limpio)) {
            return std::nullopt;
        }
        return QStringLiteral("Esa cédula no es válida: revisa los números.");
    }
    if (soloCifras(limpio, 13)) {
        if (esRucValido(limpio)) {
            return std::nullopt;
        }
        return QStringLiteral("Ese RUC no es válido: revisa los números.");
    }
    if (limpio.size() < 5 || limpio.size() > 20 ||
        !std::all_of(limpio.begin(), limpio.end(), esDePasaporte)) {
        return QStringLiteral("Escribe la cédula (10 números), el RUC (13) o el pasaporte.");
    }
    return std::nullopt;
}

bool esCedulaValida(QStringView texto) {
    return cumpleLaReglaDeCedula(texto);
}

bool esRucValido(QStringView texto) {
    if (!soloCifras(texto, 13) || !provincia_(texto)) {
        return false;
    }
    const QStringView final3 = texto.right(3);
    switch (texto[2].unicode()) {
        case u'6':
            // Four digits are tested here, so an ending of 1000 passes for a public body although
            // its last three are 000.
            return texto.right(4) != u"0000";
        case u'7':
        case u'8':
            return false;
        case u'9':
            return final3 != u"000";
        default:
            // 0102030459001 passes: its first ten digits meet the cédula rule and it ends in 001.
            return cumpleLaReglaDeCedula(texto.left(10)) && final3 != u"000";
    }
}

bool provincia_(QStringView texto) {
    if (texto.size() < 2 || !soloCifras(texto.left(2), 2)) {
        return false;
    }
    return esCodigoDeProvincia((texto[0].unicode() - u'0') * 10 + (texto[1].unicode() - u'0'));
}

}  // namespace identificacion
