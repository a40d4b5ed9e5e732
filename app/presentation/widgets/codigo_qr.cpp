/*
 * Encodes bytes into a small image, one pixel per module, and paints it enlarged on a white card.
 * The encoding runs once in setDatos and each paint reuses the stored image, so a resize only
 * changes the scale. With a null image just the card is drawn.
 */
#include "presentation/widgets/codigo_qr.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace {

constexpr int kMargen = 4;

struct QrBorrado {
    // The code is allocated by libqrencode and has to go back through its own free function.
    void operator()(QRcode* c) const { QRcode_free(c); }
};

}  // namespace

QImage imagenQr(const QByteArray& datos) {
    // The length is passed along, so zero bytes inside the data are kept; version 0 lets the
    // library pick the size.
    const std::unique_ptr<QRcode, QrBorrado> qr(QRcode_encodeData(
        int(datos.size()), reinterpret_cast<const unsigned char*>(datos.constData()), 0,
        QR_ECLEVEL_M));
    if (!qr) {
        return {};
    }
    const int lado = qr->width + 2 * kMargen;
    QImage imagen(lado, lado, QImage::Format_Grayscale8);
    imagen.fill(Qt::white);
    for (int y = 0; y < qr->width; ++y) {
        for (int x = 0; x < qr->width; ++x) {
            // The lowest bit of each module says dark.
            if (qr->data[y * qr->width + x] & 1) {
                imagen.setPixel(x + kMargen, y + kMargen, qRgb(0, 0, 0));
            }
        }
    }
    return imagen;
}

CodigoQr::CodigoQr(QWidget* parent) : QWidget(parent) {
    setMinimumSize(180, 180);
}

void CodigoQr::setDatos(const QByteArray& datos) {
    imagen_ = imagenQr(datos);
    update();
}

void CodigoQr::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(rect(), 12, 12);
    if (imagen_.isNull()) {
        return;
    }
    const int lado = std::min(width(), height()) - 16;
    // Whole pixels per module keep the modules sharp.
    const int porModulo = std::max(1, lado / imagen_.width());
    const int medida = porModulo * imagen_.width();
    const QRect destino((width() - medida) / 2, (height() - medida) / 2, medida, medida);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(destino, imagen_);
}
