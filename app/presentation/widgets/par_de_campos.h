#pragma once

#include <QWidget>

// Below this width the two fields of a pair stand one over the other.
inline constexpr int kAnchoDelPar = 380;
inline constexpr int kHuecoDelPar = 12;

// Two fields of a form side by side, of equal widths and kHuecoDelPar apart, where the row has
// kAnchoDelPar pixels; one over the other below that (a phone-wide sheet, where a date would not
// show whole). Each keeps its own height for its width, top-aligned; an error line that shows
// under one lays the row out again.
class ParDeCampos final : public QWidget {
public:
    // Both become children of the pair.
    ParDeCampos(QWidget* primero, QWidget* segundo, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    static bool juntos(int ancho) { return ancho >= kAnchoDelPar; }
    void colocar();

    QWidget* primero_;
    QWidget* segundo_;
};
