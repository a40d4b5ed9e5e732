/*
 * Turns picture bytes into data a PDF can hold, and fits such a picture into a layout box. A
 * header scan decides the path: a suitable JPEG is kept byte for byte with its orientation noted,
 * and the rest is decoded by Qt into RGB rows and an optional alpha mask. Stored pixels of a JPEG
 * stay unturned; tamano and haciaCaja apply the orientation, so layout and painting work with the
 * picture as it shows. Imagen relies on that size to measure itself and to scale what it paints.
 */
#include "core/pdf/maqueta/imagen_pdf.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <stdexcept>

namespace {

// Pictures past this many megabytes once decoded are refused rather than allocated.
constexpr int kLimiteDeDecodificacionMb = 256;

// Callers check that the bytes exist. Bytes 01 12 read as 0x0112 with the big end first and 0x1201
// otherwise.
quint16 dosBytes(const QByteArray& b, qsizetype i, bool grande) {
    const auto a = quint8(b[i]), c = quint8(b[i + 1]);
    return grande ? quint16(a << 8 | c) : quint16(c << 8 | a);
}

quint32 cuatroBytes(const QByteArray& b, qsizetype i, bool grande) {
    return grande ? quint32(dosBytes(b, i, true)) << 16 | dosBytes(b, i + 2, true)
                  : quint32(dosBytes(b, i + 2, false)) << 16 | dosBytes(b, i, false);
}

// The orientation tag (0x0112) of IFD0 in an APP1 "Exif" segment; 1 when absent.
int orientacionExif(const QByteArray& tiff) {
    if (tiff.size() < 8) {
        return 1;
    }
    const bool grande = tiff.startsWith("MM");
    if (!grande && !tiff.startsWith("II")) {
        return 1;
    }
    // Offsets count from the start of the TIFF header, which is why the caller strips the Exif
    // prefix first.
    const quint32 ifd = cuatroBytes(tiff, 4, grande);
    if (qsizetype(ifd) + 2 > tiff.size()) {
        return 1;
    }
    const int entradas = dosBytes(tiff, ifd, grande);
    for (int e = 0; e < entradas; ++e) {
        // The directory is a two-byte count followed by 12-byte entries: with the directory at 8,
        // the second entry starts at 8 + 2 + 12 = 22. A truncated table ends the search.
        const qsizetype i = ifd + 2 + qsizetype(e) * 12;
        if (i + 12 > tiff.size()) {
            break;
        }
        if (dosBytes(tiff, i, grande) == 0x0112) {
            // The value field lies 8 bytes into the entry, and a 16-bit value fills its first two
            // bytes in either byte order. Values outside 1 to 8 count as upright.
            const int v = dosBytes(tiff, i + 8, grande);
            return v >= 1 && v <= 8 ? v : 1;
        }
    }
    return 1;
}

struct CabeceraJpeg {
    int ancho = 0, alto = 0, componentes = 0, orientacion = 1;
    bool adobe = false;
};

// The header a PDF reader needs, or none for a JPEG it may not read (arithmetic coding,
// 12-bit samples) or no JPEG at all.
std::optional<CabeceraJpeg> leerCabecera(const QByteArray& b) {
    if (b.size() < 4 || quint8(b[0]) != 0xFF || quint8(b[1]) != 0xD8) {
        return std::nullopt;
    }
    CabeceraJpeg c;
    qsizetype i = 2;
    // At each turn i stands on a marker, and four bytes are needed to read it together with its
    // length.
    while (i + 4 <= b.size()) {
        if (quint8(b[i]) != 0xFF) {
            return std::nullopt;
        }
        const quint8 marca = quint8(b[i + 1]);
        // Extra FF bytes may pad the space before a marker, so only one byte is skipped.
        if (marca == 0xFF) {
            ++i;
            continue;
        }
        // These markers stand alone, with no length field to read.
        if (marca == 0xD8 || (marca >= 0xD0 && marca <= 0xD7) || marca == 0x01) {
            i += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker: at i = 2 a length of 16 leaves
        // 14 bytes of payload and puts the next marker at 20.
        const int largo = dosBytes(b, i + 2, true);
        if (largo < 2 || i + 2 + largo > b.size()) {
            return std::nullopt;
        }
        const QByteArray segmento = b.mid(i + 4, largo - 2);
        // The explicit size keeps the two zero bytes, which would otherwise end the literal.
        if (marca == 0xE1 && segmento.startsWith(QByteArray("Exif\0\0", 6))) {
            c.orientacion = orientacionExif(segmento.mid(6));
        } else if (marca == 0xEE && segmento.startsWith("Adobe")) {
            c.adobe = true;
        } else if (marca == 0xC0 || marca == 0xC1 || marca == 0xC2) {
            // Huffman-coded frame headers, baseline, extended or progressive: sample precision,
            // height, width, then component count. The scan ends here, so Exif and Adobe segments
            // count only when they come earlier.
            if (segmento.size() < 6 || quint8(segmento[0]) != 8) {
                return std::nullopt;
            }
            c.alto = dosBytes(segmento, 1, true);
            c.ancho = dosBytes(segmento, 3, true);
            c.componentes = quint8(segmento[5]);
            if (c.ancho <= 0 || c.alto <= 0 ||
                (c.componentes != 1 && c.componentes != 3 && c.componentes != 4)) {
                return std::nullopt;
            }
            return c;
        } else if (marca >= 0xC3 && marca <= 0xCF && marca != 0xC4 && marca != 0xC8 &&
                   marca != 0xCC) {
            // The other frame types, lossless, hierarchical or arithmetic-coded, are turned down.
            // C4, C8 and CC lie in the same range but are not frame headers, so they are skipped
            // like ordinary segments.
            return std::nullopt;
        } else if (marca == 0xDA) {
            return std::nullopt;
        }
        i += 2 + largo;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const ImagenPdf> ImagenPdf::desdeBytes(const QByteArray& bytes) {
    // No header is not an error yet: a refused JPEG goes on to Qt like any other format.
    if (const auto c = leerCabecera(bytes)) {
        std::shared_ptr<ImagenPdf> i(new ImagenPdf);
        i->jpeg_ = true;
        i->datos_ = bytes;
        i->ancho_ = c->ancho;
        i->alto_ = c->alto;
        i->componentes_ = c->componentes;
        i->orientacion_ = c->orientacion;
        i->invertida_ = c->adobe && c->componentes == 4;
        return i;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader lector(&buffer);
    // Measured before decoding: Qt's own limit is process-wide and stays as it is.
    const QSize tamano = lector.size();
    // At four bytes per pixel the limit is 67,108,864 pixels: 8192 × 8192 just passes and one more
    // row is refused. The 64-bit product avoids overflow.
    if (tamano.isValid() && qint64(tamano.width()) * tamano.height() * 4 >
                                qint64(kLimiteDeDecodificacionMb) * 1024 * 1024) {
        throw std::invalid_argument("La imagen es demasiado grande.");
    }
    // Qt turns the pixels while decoding, so the orientation stays at 1 and is not applied twice.
    lector.setAutoTransform(true);
    const QImage imagen = lector.read();
    if (imagen.isNull()) {
        throw std::invalid_argument("La imagen no se puede leer.");
    }
    return desdeImagen(imagen);
}

std::shared_ptr<const ImagenPdf> ImagenPdf::desdeImagen(const QImage& original) {
    if (original.isNull()) {
        throw std::invalid_argument("La imagen está vacía.");
    }
    // This format has colours not multiplied by alpha, as the separate mask needs, and lets each
    // row be read as QRgb.
    const QImage imagen = original.convertToFormat(QImage::Format_ARGB32);
    std::shared_ptr<ImagenPdf> i(new ImagenPdf);
    i->ancho_ = imagen.width();
    i->alto_ = imagen.height();
    i->datos_.reserve(qsizetype(i->ancho_) * i->alto_ * 3);
    QByteArray alfa;
    alfa.reserve(qsizetype(i->ancho_) * i->alto_);
    bool transparente = false;
    for (int y = 0; y < imagen.height(); ++y) {
        const auto* fila = reinterpret_cast<const QRgb*>(imagen.constScanLine(y));
        for (int x = 0; x < imagen.width(); ++x) {
            const QRgb p = fila[x];
            i->datos_.append(char(qRed(p)));
            i->datos_.append(char(qGreen(p)));
            i->datos_.append(char(qBlue(p)));
            alfa.append(char(qAlpha(p)));
            transparente = transparente || qAlpha(p) != 255;
        }
    }
    // The mask is kept only if some pixel is not fully opaque; an empty one tells the writer there
    // is no transparency.
    if (transparente) {
        i->alfa_ = std::move(alfa);
    }
    return i;
}

QSizeF ImagenPdf::tamano() const {
    // Orientations 5 to 8 swap the axes: 4000 × 3000 stored with orientation 6 shows as 3000 ×
    // 4000.
    return orientacion_ >= 5 ? QSizeF(alto_, ancho_) : QSizeF(ancho_, alto_);
}

QTransform ImagenPdf::haciaCaja(const QRectF& d) const {
    // (u, v): the stored picture from its top-left corner, 0 to 1; `mostrado` gives where
    // that point shows once the orientation is applied.
    auto mostrado = [this](double u, double v) -> QPointF {
        switch (orientacion_) {
            case 2:
                return {1 - u, v};
            case 3:
                return {1 - u, 1 - v};
            case 4:
                return {u, 1 - v};
            case 5:
                return {v, u};
            case 6:
                return {1 - v, u};
            case 7:
                return {1 - v, 1 - u};
            case 8:
                return {v, 1 - u};
            default:
                return {u, v};
        }
    };
    // The unit square of the PDF has its origin at the picture's lower left (v = 1).
    auto destino = [&](double s, double t) {
        // PDF counts t upwards and v runs downwards, hence 1 - t. With orientation 6 the stored
        // lower-left corner, (0, 0) here, lands at the top left of the box.
        const QPointF p = mostrado(s, 1 - t);
        return QPointF(d.left() + p.x() * d.width(), d.top() + p.y() * d.height());
    };
    // Three corners settle the whole mapping: the origin gives the translation, and the steps to
    // the other two give the matrix rows.
    const QPointF o = destino(0, 0), a = destino(1, 0), b = destino(0, 1);
    return QTransform(a.x() - o.x(), a.y() - o.y(), b.x() - o.x(), b.y() - o.y(), o.x(), o.y());
}

Imagen::Imagen(std::shared_ptr<const ImagenPdf> imagen, Ajuste ajuste, std::optional<QSizeF> tamano,
               std::optional<double> proporcion)
    : imagen_(std::move(imagen)), ajuste_(ajuste), tamano_(tamano), proporcion_(proporcion) {}

double Imagen::anchoNatural(double ancho) const {
    return tamano_ ? std::min(ancho, tamano_->width()) : ancho;
}

double Imagen::alto(double ancho) const {
    // A fixed size wins over a proportion, and its height holds even where the width had to be
    // narrowed; pintar then fits the picture to that box.
    if (tamano_) {
        return tamano_->height();
    }
    if (proporcion_) {
        return ancho * *proporcion_;
    }
    const QSizeF t = imagen_->tamano();
    return t.width() > 0 ? ancho * t.height() / t.width() : 0;
}

void Imagen::pintar(PaginaPdf& pagina, const QRectF& caja) const {
    const QSizeF t = imagen_->tamano();
    // Also keeps the divisions below from meeting a zero size.
    if (t.isEmpty() || caja.isEmpty()) {
        return;
    }
    const double ex = caja.width() / t.width(), ey = caja.height() / t.height();
    // For a 400 × 200 picture in a 100 × 100 box the ratios are 0.25 and 0.5. Covering takes 0.5
    // and draws 200 × 100, losing 50 on each side; containing takes 0.25 and draws 100 × 50, with
    // 25 free above and below.
    const double escala = ajuste_ == Ajuste::cubrir ? std::max(ex, ey) : std::min(ex, ey);
    const QSizeF dibujo = t * escala;
    const QRectF destino(caja.center().x() - dibujo.width() / 2,
                         caja.center().y() - dibujo.height() / 2, dibujo.width(), dibujo.height());
    // Saving and restoring the state confines the clip to this picture; without them it would cut
    // whatever is painted next.
    pagina.guardar();
    pagina.recortar(caja);
    pagina.imagen(imagen_, destino);
    pagina.restaurar();
}
