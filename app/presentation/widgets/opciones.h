#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QColor;
class QLabel;
class QPushButton;
enum class Icono;

// One choice of a chip row or a segmented control: the value it stands for, its label and
// the key that flows address it by (its objectName; none when empty).
struct Opcion {
    QString valor{};
    QString etiqueta{};
    QString clave{};
};

// A row of choice chips, 8 apart. Single choice by default: a click selects that chip; with
// `multiple` each chip toggles on its own.
class ChoiceChips : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceChips(const QList<Opcion>& opciones, bool multiple = false,
                         QWidget* parent = nullptr);

    // Single choice: the value chosen, or empty.
    QString seleccion() const;
    QStringList seleccionados() const;
    void setSeleccion(const QString& valor);
    void setSeleccionados(const QStringList& valores);

    QPushButton* chip(const QString& valor) const;
    // Lays the chips on as many lines as the width needs (`hueco` apart both ways) instead of
    // one row.
    void partirEnLineas(int hueco = 6);

Q_SIGNALS:
    // After a click changed the choice (not after setSeleccion).
    void seleccionCambiada(const QString& valor);

private:
    QList<QPushButton*> chips_;
    QButtonGroup grupo_;
    bool multiple_;
};

// Joined buttons for one choice out of a few, the chosen one tinted (with a check mark when
// `showSelectedIcon`).
class SegmentedButton : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedButton(const QList<Opcion>& segmentos, bool showSelectedIcon = true,
                             QWidget* parent = nullptr);

    QString seleccion() const;
    int indiceSeleccionado() const;
    void setSeleccion(const QString& valor);

    QPushButton* segmento(int indice) const { return segmentos_.value(indice); }
    int count() const { return int(segmentos_.size()); }

Q_SIGNALS:
    // After a click chose another segment.
    void cambiado(int indice, const QString& valor);

private:
    void marcar();

    QList<QPushButton*> segmentos_;
    QButtonGroup grupo_;
    bool conMarca_;
};

// A switch drawn as a track with a knob.
class AppSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A titled row with a switch at its end; a click anywhere on the row flips it.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& titulo, const QString& subtitulo = {}, QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool encendido);
    // For a title or a subtitle that follows the value; an empty subtitle hides it.
    void setTitulo(const QString& titulo);
    void setSubtitulo(const QString& subtitulo);
    // A glyph before the title, in `color`.
    void ponerGlifo(Icono glifo, const QColor& color);
    QString subtitulo() const;
    AppSwitch* interruptor() const { return interruptor_; }

Q_SIGNALS:
    // Also after setChecked, like QAbstractButton::toggled.
    void toggled(bool encendido);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* subtitulo_;
    AppSwitch* interruptor_;
};
