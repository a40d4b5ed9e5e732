#pragma once

#include "core/catalogo/catalogo_pdf.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace catalogo {

// The pages of the images for stories, posts and the assistant: one product, up to four of a
// section, or one combo on a page of the image's size, drawn with the catalogue's kit.

// Up to four rows of one section, on one image.
struct GrupoDeImagen {
    std::vector<FilaProducto> productos;
    QString titulo;
};

inline constexpr QSizeF kImagenAlta{540, 960};
inline constexpr QSizeF kImagenCuadrada{540, 540};

// Portrait when it is taller than wide; every size of the pages depends on it.
bool _esAlta(QSizeF formato);

// The header of every image: the logo, the shop's name and `derecha` at the right.
Bloque _cabeceraDeImagen(const _Pincel& k, const QString& derecha, double s, double extraArriba);
Bloque _imagenUno(const _Pincel& k, const FilaProducto& p, QSizeF formato);
Bloque _imagenCombo(const _Pincel& k, const FilaCombo& c, QSizeF formato);
Bloque _imagenCuatro(const _Pincel& k, const GrupoDeImagen& g, QSizeF formato);
// One product of a group: its photo tile, its name and its price, `w` wide.
Bloque _celdaChica(const _Pincel& k, const FilaProducto& p, double s, double w);

// The intermediate PDF of the images, one page each: the single products, the groups, then the
// combos. Author the shop, title the catalogue's. Throws ErrorDeCatalogo.
QByteArray imagenesPdf(std::shared_ptr<const DatosCatalogo> datos,
                       std::shared_ptr<const Recursos> recursos, QSizeF formato,
                       const std::vector<FilaCombo>& combos,
                       const std::vector<GrupoDeImagen>& grupos,
                       const std::vector<FilaProducto>& productos);

}  // namespace catalogo
