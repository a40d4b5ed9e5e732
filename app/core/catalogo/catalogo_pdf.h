#pragma once

#include "core/catalogo/catalogo_datos.h"
#include "core/pdf/maqueta/disposicion.h"
#include "core/pdf/maqueta/elementos.h"
#include "core/pdf/maqueta/flujo.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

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

struct OpcionesDeLetraEn {
    std::optional<double> alto{};
    std::optional<double> espacio{};
    bool negrita = false;
};
struct OpcionesDeFotoEn {
    bool agotado = false;
    bool circulo = false;
    std::optional<std::array<double, 4>> esquinas{};
};
struct OpcionesDeWhatsappGrande {
    double qr = 92;
    std::optional<QColor> qrTinta{};
    QString titulo = QStringLiteral("WhatsApp");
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
    QString numero() const { return whatsappBonito(); }

    // A style in one of the loaded families, without a fallback; line spacing `alto`, else
    // 0.12 × the size. Throws ErrorDeCatalogo for a family that is not loaded.
    EstiloDeLetra letra(const QString& familia, const QColor& color, double tam,
                        const OpcionesDeLetraEn& o = {}) const;
    // The price in a named family; the discount label is never shown.
    Bloque precioEn(const PrecioEscrito& precio, const QColor& apagado, const QColor& color,
                    const QString& familia, double x, bool conHasta = false) const;
    // A photo box of exactly that size, filled with `secundario` under the picture.
    Bloque fotoEn(const std::optional<QString>& direccion, double ancho, double alto,
                  const OpcionesDeFotoEn& o = {}) const;
    // The standard footer: the date, the chat link with the number, "n / total".
    Bloque pieEn(const Folio& folio, const QColor& apagado, const QColor& acento) const;
    Bloque whatsappGrande(const QColor& color, const OpcionesDeWhatsappGrande& o = {}) const;
    // The back pages' contact rows, to be put in a column; empty without any detail.
    std::vector<Bloque> filasDeContacto(const QColor& color) const;
    // "Talla M agotado  ·  Talla L $12,00".
    QString variantesEnLinea(const FilaProducto& fila) const;

    // The pages the grid, list and featured models share. The back page and the footer throw
    // ErrorDeCatalogo without the WhatsApp number or with a contact entry of the wrong kind.
    GrupoDePaginas portada() const;
    GrupoDePaginas contraportada() const;
    Bloque cabecera(const Folio& folio) const;
    Bloque pie(const Folio& folio) const;
    // A flowing section over the default margins with the running header and footer.
    GrupoDePaginas seccionCorrida(std::vector<Bloque> contenido) const;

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

// Blocks that several models share.

// The big product block over the product's variants (only those not sold out with
// `soloDisponibles`).
Bloque _destacado(const _Pincel& k, const FilaProducto& p, int maximo, double lado, double u,
                  bool boton = true, bool soloDisponibles = false);
// The same over the variants given; a product with variants never shows its own price.
Bloque _destacadoCon(const _Pincel& k, const FilaProducto& p,
                     const std::vector<FilaVariante>& variantes, bool boton, int maximo,
                     double lado, double u);
Bloque _comboDestacado(const _Pincel& k, const FilaCombo& c, double x, bool boton = true);
// A full-width combo card of fixed sizes.
Bloque _comboAncho(const _Pincel& k, const FilaCombo& c);
// The elements in rows of `n` cells of equal width, `hueco` apart and `hueco` below each row.
std::vector<Bloque> _enFilas(const std::vector<Bloque>& elementos, int n, double hueco = 10);
// The title kept together with the first block, so that it never ends a page alone.
std::vector<Bloque> _conTitulo(Bloque titulo, std::vector<Bloque> bloques);
// A whole A4 page of that colour under the elements, margins ignored.
Bloque _paginaDe(const QColor& color, std::vector<HijoDePila> capas);

// The album model: a cover, flowing scrapbook pages and a back page.
void _album(Flujo& documento, const _Pincel& kit);
// The basic models' pieces: the "Combos" title over one wide card per combo; a section's title
// kept with its first block, every block kept whole, the gap after the section carried by its
// last block (so a block cut at the foot of its page never leaves the gap alone on the next);
// and the cover, the flowing content under the running header and footer, and the back page.
std::vector<Bloque> _combosAnchos(const _Pincel& k);
std::vector<Bloque> _seccionEntera(const _Pincel& k, const QString& titulo,
                                   std::vector<Bloque> bloques, double despues);
void _entreTapas(Flujo& documento, const _Pincel& k, std::vector<Bloque> contenido);

// The grid model: the cover, the combos and the sections' cards three to a row, the back page.
void _cuadricula(Flujo& documento, const _Pincel& kit);
Bloque _tarjeta(const _Pincel& k, const FilaProducto& p);
// The list model: the same pages with one product to a row, its price on the right.
void _lista(Flujo& documento, const _Pincel& kit);
Bloque _filaDeLista(const _Pincel& k, const FilaProducto& p);
// The featured model: the cover, a page for each combo and for each product, the back page.
void _destacados(Flujo& documento, const _Pincel& kit);
// The minimal model: a price list under the footer alone, closed by the contact block.
void _minimalista(Flujo& documento, const _Pincel& kit);
struct OpcionesDeFilaMinima {
    bool agotado = false;
    std::optional<PrecioEscrito> precio{};
    bool sangria = false;  // a variant's or a combo's second line
};
Bloque _filaMinima(const _Pincel& k, const QString& texto, const QString& enlace,
                   const OpcionesDeFilaMinima& o = {});
// Throws ErrorDeCatalogo as the back page does.
Bloque _contactoCompacto(const _Pincel& k);
// The magazine model: a photo cover, the shop's letter with the contents, fixed section pages,
// the combos page and the back cover.
void _revista(Flujo& documento, const _Pincel& kit);
// The Christmas model: the night cover, the framed content pages, the wish list when the
// catalogue asks for it, the night back page.
void _navidad(Flujo& documento, const _Pincel& kit);

// The Black Friday model: a black flyer cover, the cards on black pages, a yellow back page.
void _blackFriday(Flujo& documento, const _Pincel& kit);
// A band of ground `fondo` with stripes leaning left, `paso` wide along the top edge.
QString _franjas(const QString& fondo, const QString& franjas, double ancho, double alto,
                 double paso = 18);
// The red burst seal of a 2r × 2r drawing.
QString _sello(double r);

// The Mother's Day model: a cream cover with branches, round cards, a green back cover.
void _diaDeLaMadre(Flujo& documento, const _Pincel& kit);
struct OpcionesDeRama {
    qint64 semilla = 7;
    double tamFlor = 16;
    double tamHoja = 12;
    double op = 1;
};
// A flowering branch along the cubic curve P0 P1 P2 P3, its leaves from its own seed.
QString _rama(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
              double y3, const QString& flor, const OpcionesDeRama& o = {});
// A five-petal flower about (cx, cy), turned by `giro` degrees.
QString _flor(const QString& color, double cx, double cy, double tam, double giro);
// Two branches in the top-left corner of a w × h drawing and two in the bottom-right one.
QString _ramasEsquinas(double w, double h, double op = 1);

// The Valentine's Day model: a pink cover with an arch photo, every combo and product beside an
// arch photo, alternating sides, and a wine back cover.
void _sanValentin(Flujo& documento, const _Pincel& kit);
// The corner radii of an arch photo `ancho` wide: a half circle on top, square at the bottom.
std::array<double, 4> _arco(double ancho);
// `n` hearts scattered over a drawing, from the seed, filled or outlined.
QString _corazones(int n, qint64 semilla, double ancho, double alto,
                   const QString& color = QStringLiteral("#D9465F"));

// The profile addresses the back page links a handle to.
extern const QString kPerfilInstagram;
extern const QString kPerfilTikTok;
extern const QString kPerfilFacebook;

// The shop's contact and delivery as the basic models print them, read strictly: throws
// ErrorDeCatalogo for a present entry of the wrong kind.
struct ContactoImpreso {
    struct Telefono {
        QString bonito;
        std::optional<QString> enlace;  // "tel:+" and the digits of the number
    };
    struct Lugar {
        std::optional<QString> texto;
        std::optional<QString> enlace;  // only a web address
    };
    struct Retiro {
        std::optional<QString> donde, plazo;
    };
    struct Envio {
        std::optional<QString> nota;
    };
    std::optional<Telefono> telefono;
    std::optional<QString> instagram, tiktok;  // without the leading "@"
    std::optional<QString> facebook, correo;
    std::optional<Lugar> ubicacion;
    std::optional<Retiro> retiro;
    std::optional<Envio> envio;
};
ContactoImpreso _contactoImpreso(const DatosCatalogo& datos);
// The address, encoded, when it is an http or https one; none otherwise.
std::optional<QString> _siEsWeb(const QString& direccion);
// One path segment of a profile address, percent-encoded.
QString _segmentoDeEnlace(const QString& texto);
// A handle without its blanks and leading "@"s.
QString _sinArroba(QString usuario);

// Ornaments, as SVG elements for `_dibujo`.
// Reproducible dots: from `semilla`, four values a dot (x, y, radius, opacity), each range
// being its lowest value and its span; centre and radius with one decimal, opacity with two.
struct Puntitos {
    qint64 semilla = 0;
    int cuantos = 0;
    std::pair<double, double> radio{}, opacidad{};
    QString color;
};
QString _puntitos(double ancho, double alto, const Puntitos& p);
// The paper grain: 420 dots, the same on every page.
QString _grano(double ancho, double alto);
struct OpcionesDeCorazon {
    double giro = 0;  // degrees
    double op = 1;
    QString relleno = QStringLiteral("none");
    QString trazo = QStringLiteral("none");
};
// A heart one unit wide, its notch at (x, y + 0.28 × escala).
QString _corazon(double x, double y, double escala, const OpcionesDeCorazon& o = {});
// A strip of tape with white diagonal stripes.
QString _cinta(const QString& color, double ancho, double alto);
// A wave of period 20 around y = 6.
QString _subrayado(const QString& color, double largo, double grosor);
struct OpcionesDeEstrella {
    double giro = -90;  // degrees; the default points up
    double interior = 0.45;
    int puntas = 5;
};
QString _estrella(const QString& color, double cx, double cy, double r,
                  const OpcionesDeEstrella& o = {});

// The Christmas night over a whole A4 page: the radial gradient, the snow and four snowflakes.
Bloque _fondoNavidadAfuera();
// 140 snow dots, the same on every page.
QString _nieve(double ancho, double alto);
QString _copo(const QString& color, double cx, double cy, double tam, double opacidad);
// A hanging bauble whose string starts at the top edge; `id` names its gradient.
QString _bola(const QString& id, const QString& claro, const QString& medio, const QString& oscuro,
              double x, double y, double radio);
// Five baubles and a hanging star across the top of a drawing that wide and 230 high.
QString _bolasColgando(double ancho);
// Two gold lines with a small star between them.
Bloque _separador(double ancho, double alto = 12);

// A model's page builder: adds the model's pages to the document in order.
using ConstructorDeModelo = void (*)(Flujo& documento, const _Pincel& kit);
// None for a model whose pages this panel cannot lay out yet.
ConstructorDeModelo constructorDe(Modelo modelo);

// The PDF of the content drawn with those fonts and photos: author the shop, title the shop and
// the catalogue's title. Throws ErrorDeCatalogo; no bytes come out of a failed build.
QByteArray catalogoPdf(std::shared_ptr<const DatosCatalogo> datos,
                       std::shared_ptr<const Recursos> recursos);

}  // namespace catalogo
