#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The colour of hue `tono` (degrees, 360 is 0), saturation and value (0 to 1) by the HSV
// formula on doubles, each channel rounded to the nearest step, halves up. QColor::fromHsvF
// goes through 16-bit steps and is sometimes one step off.
QColor colorDeHsv(double tono, double saturacion, double valor);

// The colour palette over `sobre`: `titulo` on its first line (cut to one line), a
// saturation-value square ("paleta-cuadro"), a hue bar ("paleta-tono"), 24 ready swatches
// ("paleta-rapido-#RRGGBB"), a sample ("paleta-muestra") and the code field ("paleta-hex"),
// starting at `inicial` (#665865 when that is no colour; the field shows `inicial` in upper
// case either way). Gives the colour as upper-case "#RRGGBB" on "Listo" ("paleta-listo",
// enabled while the field holds a colour), or none when it is cancelled or dismissed.
QCoro::Task<std::optional<QString>> elegirColor(QWidget* sobre, QString inicial, QString titulo);
