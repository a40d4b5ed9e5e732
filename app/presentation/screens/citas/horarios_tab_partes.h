// What the files of the working-hours tab share.
#pragma once

#include <QMargins>

class QPushButton;
class QString;
class QWidget;
enum class Icono;

// The inner spacing of the tab's cards.
inline const QMargins kDentroDeLasFichas(20, 20, 20, 20);

// A compact text button with a glyph in the primary colour.
QPushButton* botonCompactoDeHorarios(Icono glifo, const QString& texto, const QString& clave,
                                     QWidget* parent);
