#pragma once

#include <QWidget>

// The product's mark: a rounded square with the brand gradient and a white hub, and, with
// the wordmark, "Velarix" over "Console" to its right.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size = 40, bool withWordmark = false, QWidget* parent = nullptr);

    int markSize() const { return lado_; }
    bool withWordmark() const { return palabras_; }

private:
    int lado_;
    bool palabras_;
};
