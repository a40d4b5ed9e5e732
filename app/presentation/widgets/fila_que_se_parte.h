#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

// A row of small pieces (chips) that wraps onto more lines when the width runs out, `hueco`
// apart (6 unless given) across and down, each at its preferred size (no wider than the row).
class FilaQueSeParte : public QWidget {
    Q_OBJECT
public:
    explicit FilaQueSeParte(QWidget* parent = nullptr, int hueco = 6);

    // The row takes the piece.
    void agregar(QWidget* pieza);
    // The row takes a piece that fills what its line leaves free, at least `anchoMinimo` wide
    // (the whole row when that is narrower), as tall as its height for that width (a text beside
    // its button: the button goes under it once the text would be narrower). The pieces of its
    // line are centred on the line's height.
    void agregarQueLlena(QWidget* pieza, int anchoMinimo);
    // Deletes every piece.
    void vaciar();
    const QList<QWidget*>& piezas() const { return piezas_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override { return colocar(ancho, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    // A piece whose size changed (a line shown or hidden inside it) asks for a new layout; a
    // piece deleted from outside leaves the row.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int colocar(int ancho, bool mover) const;

    QList<QWidget*> piezas_;
    // The least width of each piece that fills its line, by piece.
    QHash<const QWidget*, int> llenan_;
    int hueco_;
};
