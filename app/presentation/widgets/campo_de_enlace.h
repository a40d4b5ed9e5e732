#pragma once

#include <QLineEdit>
#include <QString>

enum class Icono;

class QProgressBar;
class QToolButton;

// A line field for a pasted link, with a reading button (an arrow) at its end. Enter in the
// field or the button asks for the link to be read (`leer`); Enter goes no further, so it never
// presses a sheet's default button. While `leyendo` the button shows a small spinner instead
// of its arrow and is disabled.
class CampoDeEnlace : public QLineEdit {
    Q_OBJECT
public:
    // The button is named `claveDelBoton` with `ayuda` as its tooltip; its spinner
    // `claveDelGiro`.
    CampoDeEnlace(const QString& ayuda, const QString& claveDelBoton, const QString& claveDelGiro,
                  QWidget* parent = nullptr);

    // A glyph before the text, in the muted colour.
    void ponerGlifoDelante(Icono glifo);
    void ponerLeyendo(bool leyendo);
    bool leyendo() const { return leyendo_; }
    QToolButton* boton() const { return boton_; }

Q_SIGNALS:
    void leer();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* boton_ = nullptr;
    QProgressBar* girando_ = nullptr;
    bool leyendo_ = false;
};
