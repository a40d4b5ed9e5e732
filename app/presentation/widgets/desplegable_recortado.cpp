/*
 * Paints the combo box in two steps, frame and arrow first and then the label, so that the text
 * can be shortened in between to the width the style leaves for it.
 */
#include "presentation/widgets/desplegable_recortado.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

void DesplegableRecortado::paintEvent(QPaintEvent*) {
    QStylePainter pintor(this);
    pintor.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opcion;
    initStyleOption(&opcion);
    // As QComboBox paints it: with no choice, its placeholder in the placeholder's colour.
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        // The style draws the label in the button text colour, so the placeholder's colour has to
        // be put there.
        opcion.palette.setBrush(QPalette::ButtonText, opcion.palette.placeholderText());
        opcion.currentText = placeholderText();
    }
    pintor.drawComplexControl(QStyle::CC_ComboBox, opcion);
    const QRect texto =
        style()->subControlRect(QStyle::CC_ComboBox, &opcion, QStyle::SC_ComboBoxEditField, this);
    // Only this paint's option is shortened; the combo box keeps the full text of its choice.
    opcion.currentText =
        opcion.fontMetrics.elidedText(opcion.currentText, Qt::ElideRight, texto.width());
    pintor.drawControl(QStyle::CE_ComboBoxLabel, opcion);
}
