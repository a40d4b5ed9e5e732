#pragma once

// A page of a PDF made in memory, rasterised with QtPdf, and the colours read off it in PDF
// points from the top-left corner.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPointF>

class PaginaRasterizada {
public:
    PaginaRasterizada(const QByteArray& pdf, int pagina, double puntosPorPunto = 4) {
        QBuffer buffer;
        buffer.setData(pdf);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument documento;
        documento.load(&buffer);
        const QSizeF tamano = documento.pagePointSize(pagina);
        escala_ = puntosPorPunto;
        const QImage hecha = documento.render(pagina, (tamano * escala_).toSize());
        // On white paper, as a viewer shows it.
        imagen_ = QImage(hecha.size(), QImage::Format_RGB32);
        imagen_.fill(Qt::white);
        QPainter p(&imagen_);
        p.drawImage(0, 0, hecha);
    }
    bool valida() const { return !imagen_.isNull(); }
    QColor en(QPointF punto) const {
        return imagen_.pixelColor(int(punto.x() * escala_), int(punto.y() * escala_));
    }
    const QImage& imagen() const { return imagen_; }
    double escala() const { return escala_; }

private:
    QImage imagen_;
    double escala_ = 4;
};

// Within `tolerancia` on each channel.
inline bool parecido(const QColor& a, const QColor& b, int tolerancia = 6) {
    return std::abs(a.red() - b.red()) <= tolerancia &&
           std::abs(a.green() - b.green()) <= tolerancia &&
           std::abs(a.blue() - b.blue()) <= tolerancia;
}
