#pragma once

// The catalogue benches' fonts and photo, read from the packaged assets and made in memory.

#include "core/catalogo/catalogo_pdf.h"
#include "core/pdf/maqueta/fuente_true_type.h"
#include "core/pdf/maqueta/imagen_pdf.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <memory>

// DejaVu Sans under the title, text and fallback family names the benches' catalogues use.
inline std::shared_ptr<catalogo::Recursos> recursosConDejaVu() {
    auto cara = [](const char* nombre) {
        QFile f(QStringLiteral(MARVESSA_FUENTES "/") + nombre);
        f.open(QIODevice::ReadOnly);
        return FuenteTrueType::desdeBytes(f.readAll());
    };
    auto r = std::make_shared<catalogo::Recursos>();
    const catalogo::ParDeLetras par{cara("DejaVuSans-Bold.ttf"), cara("DejaVuSans.ttf")};
    for (const char* f : {"Gelasio", "Inter", "DejaVu Sans", "Playfair Display", "Caveat"}) {
        r->letras[f] = par;
    }
    return r;
}

// A square JPEG of that side, gold with a green block, as a photo reduced for the catalogue.
inline std::shared_ptr<const ImagenPdf> fotoDeBench(int lado) {
    QImage imagen(lado, lado, QImage::Format_RGB32);
    imagen.fill(QColor("#C9A24A"));
    QPainter(&imagen).fillRect(lado / 6, lado / 6, lado / 2, lado / 3, QColor("#0E3B2E"));
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    imagen.save(&b, "JPG", 85);
    return ImagenPdf::desdeBytes(jpeg);
}
