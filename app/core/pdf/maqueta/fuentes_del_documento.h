#pragma once

#include "core/pdf/maqueta/fuente_true_type.h"

#include <QByteArray>
#include <QHash>

#include <map>
#include <memory>
#include <vector>

class ImagenPdf;

namespace PoDoFo {
class PdfMemDocument;
class PdfObject;
}  // namespace PoDoFo

// The faces and graphics states one document uses, named as page resources. PoDoFo 0.9.8
// turns a character beyond U+FFFF into two .notdef glyphs, so glyph strings and ToUnicode
// entries are written here from the faces' own character maps.
class FuentesDelDocumento {
public:
    // Other resources (pictures, gradients, groups) under a new name of the prefix ("Im1").
    QByteArray reservar(const QByteArray& prefijo);
    void poner(const QByteArray& nombre, PoDoFo::PdfObject* objeto);
    // The name a picture was written under, kept with the picture; empty when not yet.
    QByteArray imagen(const std::shared_ptr<const ImagenPdf>& imagen) const;
    void anotarImagen(const std::shared_ptr<const ImagenPdf>& imagen, const QByteArray& nombre);

    // Resource name of the face ("F1", ...).
    QByteArray nombre(const std::shared_ptr<const FuenteTrueType>& fuente);
    // The text as a hex string of two-byte glyph indices; remembers each glyph's code point.
    QByteArray glifos(const std::shared_ptr<const FuenteTrueType>& fuente, QStringView texto);
    // Resource name of the graphics state with these opacities ("G1", ...).
    QByteArray estado(double relleno, double trazo);

    // Writes every face as a Type0 font over a CIDFontType2 subset; afterwards `objeto` gives
    // the object of a resource name.
    void incrustar(PoDoFo::PdfMemDocument& documento);
    PoDoFo::PdfObject* objeto(const QByteArray& nombre) const;

private:
    struct Usada {
        std::shared_ptr<const FuenteTrueType> fuente;
        QByteArray nombre;
        std::map<std::uint16_t, char32_t> codigos;
    };
    std::vector<Usada> fuentes_;
    std::vector<std::pair<std::pair<double, double>, QByteArray>> estados_;
    QHash<QByteArray, PoDoFo::PdfObject*> objetos_;
    std::vector<std::pair<std::shared_ptr<const ImagenPdf>, QByteArray>> imagenes_;
    QHash<QByteArray, int> cuentas_;
};
