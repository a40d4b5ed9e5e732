#pragma once

#include <QPushButton>

enum class Icono;

// An extended floating button: a filled pill with a glyph and a label that stays over the
// bottom right corner of its parent, 16 pixels in, above the parent's other children. Its
// parent leaves room under the last entry of a list so that the button covers nothing.
class BotonFlotante : public QPushButton {
    Q_OBJECT
public:
    BotonFlotante(Icono glifo, const QString& texto, const QString& clave, QWidget* parent);

    // The room a list keeps free below its last entry for the button.
    static constexpr int kHueco = 88;

protected:
    bool eventFilter(QObject* vigilado, QEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void colocar();
};
