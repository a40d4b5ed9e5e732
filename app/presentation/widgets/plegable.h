#pragma once

#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

// A row with a question glyph and a title that unfolds and folds what lies under it. Closed at
// first; being open is all it keeps. The owner fills `cuerpo()`.
class Plegable : public QWidget {
    Q_OBJECT
public:
    // `nombre` names the row `nombre + "-cabecera"` and what folds `nombre + "-pasos"`.
    Plegable(const QString& titulo, const QString& nombre, QWidget* parent = nullptr);

    bool abierta() const;
    void setAbierta(bool abierta);
    // The row that folds and unfolds.
    QToolButton* cabecera() const { return cabecera_; }

protected:
    // What folds, and its column.
    QWidget* cuerpo() const { return cuerpo_; }
    QVBoxLayout* columnaDelCuerpo() const { return columna_; }

private:
    QToolButton* cabecera_;
    QWidget* cuerpo_;
    QVBoxLayout* columna_;
};
