#pragma once

#include <QAbstractButton>

enum class Icono;
class QString;

// One option of a choice shown as a card: its glyph, name and explanation, an optional piece
// of the caller's before a radio mark (a "Ver" button, which keeps its own clicks), the mark on
// when it is the chosen one, which also has a border twice as wide in the primary colour. A
// click anywhere else, or Space with the focus, is the card's `clicked`.
class TarjetaDeEleccion final : public QAbstractButton {
    Q_OBJECT
public:
    TarjetaDeEleccion(Icono glifo, const QString& nombre, const QString& explicacion, bool elegida,
                      QWidget* alFinal = nullptr, QWidget* parent = nullptr);

    bool elegida() const { return elegida_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool elegida_;
    bool conTeclado_ = false;
};
