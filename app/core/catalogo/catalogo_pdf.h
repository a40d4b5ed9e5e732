#pragma once

#include "core/catalogo/catalogo_datos.h"
#include "core/pdf/maqueta/elementos.h"
#include "core/pdf/maqueta/flujo.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

class FuenteTrueType;
class ImagenPdf;

// In a namespace of its own: the signature stamp has an `_n` of another rounding.
namespace catalogo {

// The drawing kit of every catalogue model and of the images for the assistant: colours, text
// styles, the page theme and the pieces that recur. It returns layout elements and draws
// nothing until a model puts them on a page.

// A catalogue that cannot be drawn; `mensaje` is the sentence the user sees.
class ErrorDeCatalogo : public std::runtime_error {
public:
    explicit ErrorDeCatalogo(const QString& mensaje);
    QString mensaje() const { return QString::fromUtf8(what()); }
};

struct ParDeLetras {
    std::shared_ptr<const FuenteTrueType> negrita;
    std::shared_ptr<const FuenteTrueType> normal;
};

// The fonts and photos a build draws with, filled before it and only read during it.
struct Recursos {
    std::map<QString, ParDeLetras> letras;                      // by family name
    std::map<QString, std::shared_ptr<const ImagenPdf>> fotos;  // by address; a failed one has none

    std::shared_ptr<const ImagenPdf> foto(const std::optional<QString>& direccion) const;
};

// A text style: the faces (with the fallback) and the paragraph's look.
struct EstiloDeLetra {
    Tema letras;
    EstiloDeParrafo parrafo;
};
Bloque escrito(const QString& texto, const EstiloDeLetra& estilo);

// A kit page's size, margins, faces and background.
struct TemaDePagina {
    double ancho = kA4AnchoExacto;
    double alto = kA4AltoExacto;
    Lados margenes;
    Tema letras;
    Marco fondo;

    GrupoDePaginas grupo(std::vector<Bloque> contenido) const;
};

struct OpcionesDeLetra {
    std::optional<QColor> color{};  // none: `tinta`
    std::optional<double> espacio{};
    bool negrita = false;
    bool titulo = false;  // the bold face of the title family
};
struct OpcionesDePrecio {
    std::optional<QColor> color{};  // none: `principal`
    bool conHasta = true;
    bool etiquetaRebaja = false;
};
struct OpcionesDeFoto {
    bool agotado = false;
    std::optional<double> lado{};  // none: a square as wide as it is given
};
struct OpcionesDePedir {
    bool lleno = false;
    QString texto = QStringLiteral("Pídelo por WhatsApp");
};

class _Pincel {
public:
    // Throws ErrorDeCatalogo when the title or the text family is not loaded. A colour that
    // is not "#RRGGBB" takes its role's default.
    _Pincel(std::shared_ptr<const DatosCatalogo> datos, std::shared_ptr<const Recursos> recursos);

    std::shared_ptr<const DatosCatalogo> datos;
    std::shared_ptr<const Recursos> recursos;
    QColor fondo, principal, secundario, acento, bordes, disponible;
    ParDeLetras titulos, texto;

    static const QColor tinta, gris, oscuro, blanco, grisEtiqueta, grisClaro;
    static constexpr Lados kMargenes{34, 30, 34, 30};

    // "Precios al 3-dic-2025", or "Catálogo al …" when prices are hidden.
    QString alDia() const;
    // `principal` made safe on white.
    QColor principalEnBlanco() const;

    EstiloDeLetra t(double tam, const OpcionesDeLetra& o = {}) const;

    Bloque wa(const QColor& color, double x) const;
    Bloque etiqueta(const QString& texto, const QColor& color, double x) const;
    Bloque precio(const PrecioEscrito& precio, double x, const OpcionesDePrecio& o = {}) const;
    Bloque foto(const std::optional<QString>& direccion, double radio,
                const OpcionesDeFoto& o = {}) const;
    Bloque pedir(const QString& enlace, double x, const OpcionesDePedir& o = {}) const;
    Bloque variante(const FilaVariante& fila, double x, bool conFoto = false) const;
    // Throws ErrorDeCatalogo for a text too long for a QR code.
    Bloque qr(const QString& texto, double x, std::optional<QColor> color = std::nullopt) const;
    Bloque tituloDeSeccion(const QString& texto, double tam = 17) const;
    Bloque logo(double x) const;
    // Throws ErrorDeCatalogo without the shop's WhatsApp number.
    Bloque bandaDeContacto(double s, double extraAbajo) const;
    // Throws ErrorDeCatalogo when "DejaVu Sans" is not loaded.
    TemaDePagina tema(QSizeF formato = {kA4AnchoExacto, kA4AltoExacto},
                      std::optional<Lados> margen = std::nullopt) const;

    // The shop's WhatsApp number as printed; throws ErrorDeCatalogo without it.
    QString whatsappBonito() const;

private:
    EstiloDeLetra conLetra(const ParDeLetras& par, double tam, const QColor& color,
                           bool negrita) const;
};

// The opaque colour of a "#RRGGBB" text; an invalid colour for any other text.
QColor _c(const QString& texto);
// "#" and six lower-case hexadecimal digits.
QString _hex(const QColor& color);
bool _claro(const QColor& color);
// The text colour on that colour.
QColor _sobre(const QColor& color);
// The number with exactly one decimal, as SVG text takes it.
QString _n(double v);
// An SVG drawing of the content, width × height, its view box "0 0 width height".
Bloque _dibujo(const QString& contenido, double ancho, double alto);
// The WhatsApp glyph in a 32 × 32 view box, in that colour.
QString _svgWhatsApp(const QString& color);

// Reproducible decorative noise.
class _Azar {
public:
    explicit _Azar(qint64 semilla) : semilla(semilla) {}
    // From 0 to 1.
    double siguiente();
    qint64 semilla;
};

}  // namespace catalogo
