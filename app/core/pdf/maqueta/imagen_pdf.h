#pragma once

#include "core/pdf/maqueta/elementos.h"

#include <QByteArray>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <optional>

class QImage;

// A picture ready for a PDF. A JPEG goes in as it came (its size, colour components and EXIF
// orientation read from its header); any other picture is decoded into RGB with an 8-bit
// alpha mask when it has transparency.
class ImagenPdf {
public:
    // Throws std::invalid_argument when the bytes are no picture Qt can read, or one larger
    // than the decoding limit.
    static std::shared_ptr<const ImagenPdf> desdeBytes(const QByteArray& bytes);
    static std::shared_ptr<const ImagenPdf> desdeImagen(const QImage& imagen);

    bool esJpeg() const { return jpeg_; }
    // The stored pixels: the JPEG's bytes, else 8-bit RGB rows.
    const QByteArray& datos() const { return datos_; }
    // 8-bit alpha rows; empty when the picture is opaque.
    const QByteArray& alfa() const { return alfa_; }
    int pixelesDeAncho() const { return ancho_; }
    int pixelesDeAlto() const { return alto_; }
    int componentes() const { return componentes_; }
    bool invertida() const { return invertida_; }     // an Adobe CMYK JPEG, stored inverted
    int orientacion() const { return orientacion_; }  // EXIF, 1 to 8
    // The size as it shows, turned by its orientation, in pixels.
    QSizeF tamano() const;
    // From the picture's unit square (origin at its lower left, as a PDF draws it) to
    // `destino` in top-left coordinates, its orientation applied.
    QTransform haciaCaja(const QRectF& destino) const;

private:
    ImagenPdf() = default;
    bool jpeg_ = false;
    QByteArray datos_;
    QByteArray alfa_;
    int ancho_ = 0, alto_ = 0, componentes_ = 3, orientacion_ = 1;
    bool invertida_ = false;
};

enum class Ajuste { cubrir, contener };

// A picture fitted to its box, centred: `cubrir` fills the box and cuts what overflows,
// `contener` shows it whole. With no size it takes the width it is given and the height of
// `proporcion` × that width, or else of the picture's own proportion.
class Imagen : public ElementoPdf {
public:
    Imagen(std::shared_ptr<const ImagenPdf> imagen, Ajuste ajuste,
           std::optional<QSizeF> tamano = std::nullopt,
           std::optional<double> proporcion = std::nullopt);

    double alto(double ancho) const override;
    double anchoNatural(double ancho) const override;
    void pintar(PaginaPdf& pagina, const QRectF& caja) const override;

private:
    std::shared_ptr<const ImagenPdf> imagen_;
    Ajuste ajuste_;
    std::optional<QSizeF> tamano_;
    std::optional<double> proporcion_;
};
