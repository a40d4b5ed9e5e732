#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

// One text made of parts with a look of their own (a state in amber, a mark in the primary
// colour), wrapping at spaces like a label. It is painted with QPainter::drawText, so no part
// is ever read as markup: parts may come from outside. Its accessible name is the whole text.
class TextoEnPartes : public QWidget {
    Q_OBJECT
public:
    struct Parte {
        QString texto{};
        // Invalid: the palette's text colour.
        QColor color{};
        bool seminegrita = false;
    };

    explicit TextoEnPartes(std::vector<Parte> partes, QWidget* parent = nullptr);

    const std::vector<Parte>& partes() const { return partes_; }
    // Every part, one after another.
    QString texto() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    // The whole text on one line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A word with the space after it, placed.
    struct Trozo {
        QString texto;
        std::size_t parte = 0;
        QPoint donde;
    };
    QFont fuenteDe(const Parte& parte) const;
    // The words laid out at `ancho`, and the height they take.
    std::vector<Trozo> colocar(int ancho, int* alto) const;

    std::vector<Parte> partes_;
};
