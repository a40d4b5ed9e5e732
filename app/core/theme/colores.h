#pragma once

#include <QColor>
#include <QString>

#include <optional>

// Colours as the server and the users write them: "#RRGGBB", opaque.

// The colour of `texto` trimmed and without its first "#" (wherever it stands), when what is
// left is exactly six hexadecimal digits of either case; none otherwise.
std::optional<QColor> colorDeHex(const QString& texto);

// "#" or a hexadecimal digit of either case: what a colour's code is written with.
bool esCaracterDeColor(QChar c);

// "#" and the red, green and blue channels as two upper-case hexadecimal digits each (each
// channel times 255, rounded half up and kept within 0 to 255); transparency is ignored.
QString hexDe(const QColor& color);

// Relative luminance after WCAG 2.0, from 0 (black) to 1 (white).
double luminancia(const QColor& color);

// Contrast ratio of two colours, from 1 to 21, in either order.
double contraste(const QColor& a, const QColor& b);

// The colour for text on `fondo`: #111111 when its luminance is above 0.179, else white.
QColor textoSobre(const QColor& fondo);
