#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>

// The QR code of `datos` in byte mode, one pixel per module with a four-module quiet zone,
// black on white; a null image when the data do not fit in a QR code.
QImage imagenQr(const QByteArray& datos);

// A QR code painted sharp at any size, on white.
class CodigoQr : public QWidget {
    Q_OBJECT
public:
    explicit CodigoQr(QWidget* parent = nullptr);

    void setDatos(const QByteArray& datos);
    const QImage& imagen() const { return imagen_; }

    QSize sizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage imagen_;
};
