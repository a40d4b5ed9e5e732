/*
 * Checks identity-card numbers with a modulo-10 check digit. The rule itself wants ten bare
 * digits, so esCedulaValida and errorDeCedula pass the typed text through soloDigitos before they
 * reach it.
 */
#include "core/utils/cedula.h"

#include <algorithm>

QString soloDigitos(const QString& texto) {
    QString digitos;
    for (const QChar c : texto) {
        if (c >= u'0' && c <= u'9') {
            digitos += c;
        }
    }
    return digitos;
}

bool esCodigoDeProvincia(int codigo) {
    return (codigo >= 1 && codigo <= 24) || codigo == 30;
}

bool cumpleLaReglaDeCedula(QStringView digitos) {
    if (digitos.size() != 10 || !std::all_of(digitos.begin(), digitos.end(),
                                             [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return false;
    }
    const auto digito = [&digitos](int i) {
        return digitos[i].unicode() - u'0';
    };
    if (!esCodigoDeProvincia(digito(0) * 10 + digito(1)) || digito(2) > 5) {
        return false;
    }
    int suma = 0;
    // Digits at even indexes count double, and a double of 10 or more loses 9, which is the sum of
    // its two digits. 0102030459 adds up to 1 + 2 + 3 + 4 + 1 = 11, the last 1 being 5 * 2 - 9.
    for (int i = 0; i < 9; ++i) {
        int producto = digito(i) * (i % 2 == 0 ? 2 : 1);
        if (producto >= 10) {
            producto -= 9;
        }
        suma += producto;
    }
    // A sum of 11 asks for a last digit of 9. The outer % 10 serves sums that are multiples of
    // ten: 0102030400 adds up to 10 and asks for 0, not 10.
    return (10 - suma % 10) % 10 == digito(9);
}

bool esCedulaValida(const QString& texto) {
    return cumpleLaReglaDeCedula(soloDigitos(texto));
}

std::optional<QString> errorDeCedula(const QString& texto) {
    const QString digitos = soloDigitos(texto);
    if (digitos.isEmpty()) {
        return std::nullopt;
    }
    // Tested before the rule, so a person halfway through typing sees the count and not that the
    // number is wrong.
    if (digitos.size() != 10) {
        return QStringLiteral("Son 10 dígitos (van %1).").arg(digitos.size());
    }
    if (!esCedulaValida(digitos)) {
        return QStringLiteral("Esa cédula no es válida. Revisa los dígitos.");
    }
    return std::nullopt;
}
