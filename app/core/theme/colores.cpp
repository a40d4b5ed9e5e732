/*
 * Converts colours between hexadecimal text and QColor, and measures how light a colour is so that
 * legible text can be put on it. Each channel is made linear and weighted into a luminance, which
 * both the contrast ratio and the choice of text colour then read. Nothing here keeps state.
 */
#include "core/theme/colores.h"

#include <algorithm>
#include <cmath>

namespace {

double canalLineal(int ocho) {
    const double c = ocho / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int canalDeOcho(double fraccion) {
    return std::clamp(int(std::floor(fraccion * 255.0 + 0.5)), 0, 255);
}

}  // namespace

bool esCaracterDeColor(QChar c) {
    return c == u'#' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
           (c >= u'A' && c <= u'F');
}

std::optional<QColor> colorDeHex(const QString& texto) {
    QString limpio = texto.trimmed();
    // Only one "#" goes, so "##123456" still has seven characters and fails the length test.
    if (const qsizetype almohadilla = limpio.indexOf(u'#'); almohadilla >= 0) {
        limpio.remove(almohadilla, 1);
    }
    if (limpio.size() != 6) {
        return std::nullopt;
    }
    bool bien = false;
    const uint valor = limpio.toUInt(&bien, 16);
    // toUInt takes a sign and blanks that six hex digits never hold.
    const bool soloHex = std::all_of(limpio.cbegin(), limpio.cend(),
                                     [](QChar c) { return c != u'#' && esCaracterDeColor(c); });
    if (!bien || !soloHex) {
        return std::nullopt;
    }
    // Six digits reach at most 0xFFFFFF, which leaves the alpha byte free to be set to opaque.
    return QColor::fromRgb(QRgb(0xFF000000u | valor));
}

QString hexDe(const QColor& color) {
    const QColor rgb = color.toRgb();
    const auto dos = [](double canal) {
        return QStringLiteral("%1").arg(canalDeOcho(canal), 2, 16, QLatin1Char('0'));
    };
    return (QStringLiteral("#") + dos(rgb.redF()) + dos(rgb.greenF()) + dos(rgb.blueF()))
        .toUpper();
}

double luminancia(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * canalLineal(rgb.red()) + 0.7152 * canalLineal(rgb.green()) +
           0.0722 * canalLineal(rgb.blue());
}

double contraste(const QColor& a, const QColor& b) {
    const double la = luminancia(a);
    const double lb = luminancia(b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor textoSobre(const QColor& fondo) {
    return luminancia(fondo) > 0.179 ? QColor(0x11, 0x11, 0x11) : QColor(Qt::white);
}
