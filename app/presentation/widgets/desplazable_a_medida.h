#pragma once

#include <QScrollArea>

// A sheet's scrolling body as tall as its content at the sheet's width: the sheet fits what it
// shows, also when a line or a box comes later, and scrolls only when the window is too short.
// Below `altoMinimo` it scrolls rather than shrinks. The sheet's surface shows through.
class DesplazableAMedida final : public QScrollArea {
public:
    DesplazableAMedida(QWidget* cuerpo, QWidget* parent, int altoMinimo = 180);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* vigilado, QEvent* evento) override;

private:
    int altoMinimo_;
};
