/*
 * Turns a shop's catalogue data, with pictures and letter faces already loaded, into the bytes of
 * a PDF. The entry point at the end picks a page builder by model, gives it an empty flow and a
 * kit, and writes the filled flow into a document. The kit settles colours and faces once in its
 * constructor; after that its const methods only turn rows of data into layout blocks, most of
 * them scaled from one base size passed by the caller. The free functions build larger pieces out
 * of the kit's small ones. What cannot be printed, such as a missing face or WhatsApp number, is
 * thrown as ErrorDeCatalogo with a message in Spanish.
 */
#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"
#include "core/pdf/maqueta/documento_pdf.h"
#include "core/pdf/maqueta/imagen_pdf.h"
#include "core/pdf/maqueta/svg.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace catalogo {

namespace {

// The shop's colours when the server sends none that reads.
const QString kColoresDeLaTienda[] = {QStringLiteral("#FFFFFF"), QStringLiteral("#1F2937"),
                                      QStringLiteral("#E5E7EB"), QStringLiteral("#D97706"),
                                      QStringLiteral("#E5E7EB"), QStringLiteral("#16A34A")};

// conLetra manages without this face, but tema throws when it is not among the resources.
const QString kDejaVu = QStringLiteral("DejaVu Sans");

// `rol` is an index into the table above, 0 to 5, in the order the _Pincel constructor passes
// them. A text that _c cannot read, an empty one included, gives the default for that role.
QColor colorDelRol(const QString& texto, int rol) {
    const QColor c = _c(texto);
    return c.isValid() ? c : _c(kColoresDeLaTienda[rol]);
}

// Demands both faces of the pair, so whoever takes `normal` or `negrita` from the result needs no
// null check.
ParDeLetras familia(const Recursos& r, const QString& nombre) {
    const auto it = r.letras.find(nombre);
    if (it == r.letras.end() || !it->second.normal || !it->second.negrita) {
        throw ErrorDeCatalogo(QStringLiteral("Falta la letra «%1» para el catálogo.").arg(nombre));
    }
    return it->second;
}

// Espacio takes its height first, so this gap has width only and adds nothing to the height of its
// row.
Bloque espacioDe(double ancho) {
    return std::make_shared<Espacio>(0, ancho);
}

// The width is that of the cell, not of the block. Callers pass the block's own size a second
// time, and the two have to be changed together.
CeldaDeFila fija(Bloque b, double ancho) {
    return {std::move(b), {AnchoEnFila::fijo, ancho}};
}

CeldaDeFila natural(Bloque b) {
    return {std::move(b), {AnchoEnFila::natural, 0}};
}

}  // namespace

// toStdString gives UTF-8, so what() has to be read back as UTF-8 for the accents and the «» to
// survive.
ErrorDeCatalogo::ErrorDeCatalogo(const QString& mensaje)
    : std::runtime_error(mensaje.toStdString()) {}

std::shared_ptr<const ImagenPdf> Recursos::foto(const std::optional<QString>& direccion) const {
    if (!direccion) {
        return nullptr;
    }
    const auto it = fotos.find(*direccion);
    return it == fotos.end() ? nullptr : it->second;
}

Bloque escrito(const QString& texto, const EstiloDeLetra& estilo) {
    return std::make_shared<Parrafo>(estilo.letras, texto, estilo.parrafo);
}

// The theme stays as it was, so one theme can make several groups; only the content is moved.
GrupoDePaginas TemaDePagina::grupo(std::vector<Bloque> contenido) const {
    GrupoDePaginas g;
    g.ancho = ancho;
    g.alto = alto;
    g.margenes = margenes;
    g.fondo = fondo;
    g.contenido = std::move(contenido);
    return g;
}

// --- colours

const QColor _Pincel::tinta{0x2A, 0x25, 0x28};
const QColor _Pincel::gris{0x7A, 0x72, 0x76};
const QColor _Pincel::oscuro{0x1F, 0x1B, 0x1E};
const QColor _Pincel::blanco{0xFF, 0xFF, 0xFF};
// The same grey that _destacadoCon writes as #616161 for its «Agotado» tag; changing one does not
// change the other.
const QColor _Pincel::grisEtiqueta{0x61, 0x61, 0x61};
const QColor _Pincel::grisClaro{0xBD, 0xBD, 0xBD};

// Wants the long form: "#FFF" or a colour name gives an invalid QColor, which is how colorDelRol
// knows to use its default.
QColor _c(const QString& texto) {
    static const QRegularExpression re(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!re.match(texto).hasMatch()) {
        return {};
    }
    // Drops the "#" and reads the rest as one hexadecimal number: "#D97706" becomes 0xD97706, and
    // with the top byte set 0xFFD97706, which is opaque.
    return QColor::fromRgb(texto.mid(1).toUInt(nullptr, 16) | 0xFF000000u);
}

// Each channel is padded to two digits, so 10 is written "0a" and the result always has the seven
// characters that _c and SVG expect. Alpha is lost.
QString _hex(const QColor& color) {
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QChar(u'0'))
        .arg(color.green(), 2, 16, QChar(u'0'))
        .arg(color.blue(), 2, 16, QChar(u'0'));
}

// Judges a colour by its relative luminance, from 0 for black to 1 for white. The default accent
// #D97706 comes to about 0.33, under the limit of 0.36, so it counts as dark and _sobre puts white
// on it.
bool _claro(const QColor& color) {
    // The squared rule (not 2.4), as the catalogues have always judged it.
    auto lineal = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2);
    };
    // Green weighs most and blue least, so a pure green counts as light while a pure red or blue
    // does not.
    const double l = 0.2126 * lineal(color.redF()) + 0.7152 * lineal(color.greenF()) +
                     0.0722 * lineal(color.blueF());
    return l > 0.36;
}

// Gives the colour for text and icons laid on `color`. Callers that fill a box go through here,
// because the shop can choose any colour and a fixed one could vanish on it.
QColor _sobre(const QColor& color) {
    return _claro(color) ? _Pincel::oscuro : _Pincel::blanco;
}

// --- SVG

QString _n(double v) {
    // QString::number ignores the locale, so the decimal mark is a point, as SVG needs, even on a
    // system that writes commas.
    QString t = QString::number(v, 'f', 1);
    // A small negative such as -0.04 rounds to "-0.0"; it is written like any other zero.
    return t == u"-0.0" ? QStringLiteral("0.0") : t;
}

// The viewBox has the size of the block, so one unit inside `contenido` is one unit on the page.
// `contenido` goes in as it is and must already be valid SVG. It is joined with + rather than arg,
// so a "%1" inside it is left alone.
Bloque _dibujo(const QString& contenido, double ancho, double alto) {
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ") +
                        _n(ancho) + u' ' + _n(alto) + QStringLiteral("\">") + contenido +
                        QStringLiteral("</svg>");
    return std::make_shared<DibujoSvg>(svg, ancho, alto);
}

// The one arg fills both places marked %1, the outline and the handset, so the icon has a single
// colour. It must be written as SVG reads it, as _hex does.
QString _svgWhatsApp(const QString& color) {
    // The bubble: a circle of radius 13 about (16, 15), open at the lower left where its tail
    // ends at (3, 29); the handset inside it.
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">"
               "<path d=\"M4.7 21.5A13 13 0 1 1 9.5 26.3L3 29Z\" fill=\"none\" stroke=\"%1\" "
               "stroke-width=\"2.4\" stroke-linecap=\"round\"/>"
               "<path d=\"M11.5 9.5C12.2 9.2 12.8 9.3 13.1 9.9L14.4 12.9C14.6 13.5 14.4 14 14 "
               "14.4L13.1 15.3C13.9 17.1 15.3 18.5 17.1 19.3L18 18.4C18.4 18 18.9 17.8 19.5 "
               "18L22.5 19.3C23.1 19.6 23.2 20.2 22.9 20.9L22.3 22.2C21.8 23.1 20.7 23.5 19.6 "
               "23.2C14.8 21.8 10.6 17.6 9.2 12.8C8.9 11.7 9.3 10.6 10.2 10.1Z\" fill=\"%1\"/>"
               "</svg>")
        .arg(color);
}

// A linear congruential generator: the same seed gives the same series on every machine, so a page
// comes out alike each time. From a seed of 1 the next state is 1103527590 and the result about
// 0.514. With a seed that is not negative the result runs from 0 to 1, both included.
double _Azar::siguiente() {
    // In 64 bits: the product overflows 32.
    semilla = (semilla * 1103515245LL + 12345) % 2147483648LL;
    return double(semilla) / 2147483647.0;
}

// Scatters `cuantos` circles. `radio` and `opacidad` are a base and a span, not a minimum and a
// maximum: a radius of {1, 2} gives values from 1 to 3. Centres can fall on the very edge, so a
// circle may stick out of the area.
QString _puntitos(double ancho, double alto, const Puntitos& p) {
    _Azar azar(p.semilla);
    QString svg;
    for (int i = 0; i < p.cuantos; ++i) {
        // Four numbers are drawn per circle, in this order. Each has its own statement because the
        // order of evaluation of function arguments is not fixed; swapping or adding a draw would
        // move the dots of every existing seed.
        const double x = ancho * azar.siguiente();
        const double y = alto * azar.siguiente();
        const double r = p.radio.first + p.radio.second * azar.siguiente();
        const double op = p.opacidad.first + p.opacidad.second * azar.siguiente();
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\" opacity=\"%5\"/>")
                   .arg(_n(x), _n(y), _n(r), p.color, QString::number(op, 'f', 2));
    }
    return svg;
}

// --- the kit

_Pincel::_Pincel(std::shared_ptr<const DatosCatalogo> d, std::shared_ptr<const Recursos> r)
    : datos(std::move(d)), recursos(std::move(r)) {
    // Reads from the members: `d` and `r` have been moved from and are empty by now. Neither
    // pointer may be null.
    const ColoresCat& c = datos->colores;
    fondo = colorDelRol(c.fondo, 0);
    principal = colorDelRol(c.principal, 1);
    secundario = colorDelRol(c.secundario, 2);
    acento = colorDelRol(c.acento, 3);
    bordes = colorDelRol(c.bordes, 4);
    disponible = colorDelRol(c.disponible, 5);
    // Either of these throws when its face is missing, so a kit that exists has both pairs
    // complete.
    titulos = familia(*recursos, datos->ajustes.letraTitulos);
    texto = familia(*recursos, datos->ajustes.letraTexto);
}

QString _Pincel::alDia() const {
    const QString dia = fechaCorta(datos->fecha.date());
    return (datos->ajustes.mostrarPrecios ? QStringLiteral("Precios al ")
                                          : QStringLiteral("Catálogo al ")) +
           dia;
}

// For text laid straight on white: a light main colour would hardly be read there, so the ink
// takes its place.
QColor _Pincel::principalEnBlanco() const {
    return _claro(principal) ? tinta : principal;
}

// Builds the style from a pair already checked by familia. The space between lines grows with the
// letter: 1.5 for a size of 10.
EstiloDeLetra _Pincel::conLetra(const ParDeLetras& par, double tam, const QColor& color,
                                bool negrita) const {
    EstiloDeLetra e;
    e.letras.regular = par.normal;
    e.letras.negrita = par.negrita;
    // Every kit page falls back on DejaVu Sans for a character its faces lack.
    const auto dejavu = recursos->letras.find(kDejaVu);
    // The fallback is optional here: without DejaVu Sans the style is still made. It is not added
    // when it is the text face itself, where it could supply nothing new. Bold text falls back on
    // the normal face too, since only that one is added.
    if (dejavu != recursos->letras.end() && dejavu->second.normal &&
        dejavu->second.normal != par.normal) {
        e.letras.respaldo.push_back(dejavu->second.normal);
    }
    e.parrafo.tam = tam;
    e.parrafo.color = color;
    e.parrafo.negrita = negrita;
    e.parrafo.interlineado = 0.15 * tam;
    return e;
}

// `titulo` both chooses the title faces and forces bold, whatever `negrita` says. Without a colour
// the text is in ink.
EstiloDeLetra _Pincel::t(double tam, const OpcionesDeLetra& o) const {
    EstiloDeLetra e =
        conLetra(o.titulo ? titulos : texto, tam, o.color.value_or(tinta), o.titulo || o.negrita);
    e.parrafo.espaciado = o.espacio.value_or(0);
    return e;
}

Bloque _Pincel::wa(const QColor& color, double x) const {
    return std::make_shared<DibujoSvg>(_svgWhatsApp(_hex(color)), x, x);
}

// `x` is the letter size and the rest follows from it: at 10 the text has 7 free at each side and
// 3 above and below. The sides of `relleno` go left, top, right, bottom. The text colour is worked
// out from the background, so callers give only one colour.
Bloque _Pincel::etiqueta(const QString& texto, const QColor& color, double x) const {
    EstiloDeCaja caja;
    caja.fondo = color;
    caja.radio = x;
    caja.relleno = {0.7 * x, 0.3 * x, 0.7 * x, 0.3 * x};
    return std::make_shared<Caja>(escrito(texto, t(x, {.color = _sobre(color), .negrita = true})),
                                  caja);
}

// All sizes hang from `x`, the size of the current price. At 20 the old price is 15.6, the
// discount tag 12.4, the line underneath 12.4 and the gap between pieces 8.
Bloque _Pincel::precio(const PrecioEscrito& p, double x, const OpcionesDePrecio& o) const {
    std::vector<Bloque> linea{
        escrito(p.precio, t(x, {.color = o.color.value_or(principal), .negrita = true}))};
    if (p.antes) {
        EstiloDeLetra antes = t(0.78 * x, {.color = gris});
        antes.parrafo.tachado = true;
        EstiloDeCaja debajo;
        // The pieces of the line are aligned at the bottom, so this padding lifts the smaller old
        // price towards the baseline of the large one.
        debajo.relleno.abajo = 0.08 * x;
        linea.push_back(std::make_shared<Caja>(escrito(*p.antes, antes), debajo));
    }
    if (o.etiquetaRebaja && p.rebaja) {
        linea.push_back(etiqueta(*p.rebaja, acento, 0.62 * x));
    }
    std::vector<Bloque> columna{
        std::make_shared<Envoltura>(std::move(linea), 0.4 * x, 0, Vertical::abajo)};
    if (o.conHasta && p.hasta) {
        columna.push_back(escrito(*p.hasta, t(0.62 * x, {.color = gris})));
    }
    return std::make_shared<Columna>(std::move(columna), Alineado::izquierda);
}

// Draws a square picture with rounded corners. With `lado` the side is fixed; without it the
// proportion of 1 makes the height follow whatever width the cell gives.
Bloque _Pincel::foto(const std::optional<QString>& direccion, double radio,
                     const OpcionesDeFoto& o) const {
    EstiloDeCaja caja;
    caja.radio = radio;
    caja.recortar = true;
    caja.opacidad = o.agotado ? 0.45 : 1;
    if (o.lado) {
        caja.ancho = caja.alto = *o.lado;
    } else {
        caja.proporcion = 1;
    }
    Bloque dentro;
    if (const auto imagen = recursos->foto(direccion)) {
        // The size is passed on only when `lado` is known; otherwise it depends on the box, which
        // gets its width during layout.
        dentro = std::make_shared<Imagen>(
            imagen, Ajuste::cubrir, o.lado ? std::optional(QSizeF(*o.lado, *o.lado)) : std::nullopt,
            1.0);
    } else {
        // Without a picture the box keeps its shape and shows the secondary colour, so cards in a
        // row stay the same size.
        caja.fondo = secundario;
        caja.centrado = true;
        dentro = escrito(QStringLiteral(" "), t(8));
    }
    return std::make_shared<Caja>(dentro, caja);
}

// `lleno` swaps the colours: a box filled with the main colour and contrasting text, or else only
// an outline with text in the main colour. The link wraps the box, so its padding can be tapped
// too.
Bloque _Pincel::pedir(const QString& enlace, double x, const OpcionesDePedir& o) const {
    const QColor color = o.lleno ? _sobre(principal) : principal;
    auto fila = std::make_shared<Fila>(
        std::vector<CeldaDeFila>{
            fija(wa(color, 1.3 * x), 1.3 * x), fija(espacioDe(0.5 * x), 0.5 * x),
            natural(escrito(o.texto, t(x, {.color = color, .negrita = true})))},
        0, Vertical::centro);
    EstiloDeCaja caja;
    caja.relleno = {1.1 * x, 0.55 * x, 1.1 * x, 0.55 * x};
    caja.radio = 1.1 * x;
    if (o.lleno) {
        caja.fondo = principal;
    } else {
        Trazo borde;
        borde.color = principal;
        borde.grosor = 0.8;
        caja.bordes(borde);
    }
    return std::make_shared<AreaDeEnlace>(std::make_shared<Caja>(fila, caja), enlace);
}

// One line per variant: picture if asked for, availability dot, name, then price or «agotado». A
// sold-out variant shows no price even when it has one.
Bloque _Pincel::variante(const FilaVariante& v, double x, bool conFoto) const {
    std::vector<CeldaDeFila> celdas;
    if (conFoto) {
        // The picture cell is 3.2 times `x` whether or not the variant has a picture, so dots and
        // names line up from row to row.
        celdas.push_back(fija(foto(v.foto, 3, {.agotado = v.agotado, .lado = 3.2 * x}), 3.2 * x));
        celdas.push_back(fija(espacioDe(0.8 * x), 0.8 * x));
    }
    EstiloDeCaja punto;
    punto.circulo = true;
    punto.fondo = v.agotado ? grisClaro : disponible;
    punto.ancho = punto.alto = 0.55 * x;
    celdas.push_back(fija(std::make_shared<Caja>(nullptr, punto), 0.55 * x));
    celdas.push_back(fija(espacioDe(0.5 * x), 0.5 * x));
    // The name takes the width left over, which pushes what follows to the right edge.
    celdas.push_back(
        {escrito(v.nombre, t(x, {.color = v.agotado ? gris : tinta})), {AnchoEnFila::resto, 0}});
    if (v.agotado) {
        celdas.push_back(natural(escrito(QStringLiteral("agotado"), t(0.9 * x, {.color = gris}))));
    } else if (v.precio) {
        if (v.precio->antes) {
            EstiloDeLetra antes = t(0.85 * x, {.color = gris});
            antes.parrafo.tachado = true;
            celdas.push_back(natural(escrito(*v.precio->antes, antes)));
            celdas.push_back(fija(espacioDe(0.4 * x), 0.4 * x));
        }
        celdas.push_back(
            natural(escrito(v.precio->precio, t(x, {.color = principal, .negrita = true}))));
    }
    EstiloDeCaja caja;
    caja.relleno.arriba = caja.relleno.abajo = 0.22 * x;
    return std::make_shared<AreaDeEnlace>(
        std::make_shared<Caja>(std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro),
                               caja),
        v.enlace);
}

Bloque _Pincel::qr(const QString& texto, double x, std::optional<QColor> color) const {
    Bloque codigo;
    try {
        codigo = std::make_shared<CodigoQrPdf>(texto.toUtf8(), x, color.value_or(tinta));
    } catch (const std::invalid_argument&) {
        // The code cannot hold the text. The exception is changed into one of the catalogue's own,
        // with a message the shop can act on.
        throw ErrorDeCatalogo(QStringLiteral("El enlace es demasiado largo para un código QR."));
    }
    EstiloDeCaja caja;
    // White whatever the page colour, since scanners need a light field around the code.
    caja.fondo = blanco;
    caja.relleno = Lados::todos(0.06 * x);
    caja.radio = 0.06 * x;
    // The code plus its padding on both sides: for an `x` of 100, 6 + 100 + 6 = 112.
    // whatsappGrande repeats this 1.12 for its cell, so both must change together.
    caja.ancho = caja.alto = 1.12 * x;
    return std::make_shared<Caja>(codigo, caja);
}

// The accent bar under the text is 34 by 2.2 for any `tam`; only the letters scale.
Bloque _Pincel::tituloDeSeccion(const QString& texto, double tam) const {
    EstiloDeCaja barra;
    barra.fondo = acento;
    barra.ancho = 34;
    barra.alto = 2.2;
    EstiloDeCaja fuera;
    fuera.margen.arriba = 6;
    fuera.margen.abajo = 10;
    return std::make_shared<Caja>(
        std::make_shared<Columna>(
            std::vector<Bloque>{
                escrito(texto, t(tam, {.color = principal, .negrita = true, .titulo = true})),
                std::make_shared<Espacio>(4), std::make_shared<Caja>(nullptr, barra)},
            Alineado::izquierda),
        fuera);
}

Bloque _Pincel::logo(double x) const {
    const auto imagen = recursos->foto(datos->tienda.logo);
    if (!imagen) {
        // No logo leaves a gap as tall as the logo but without width, so what stands beside it
        // keeps its height and starts at the edge.
        return std::make_shared<Espacio>(x, 0);
    }
    EstiloDeCaja caja;
    caja.circulo = true;
    caja.recortar = true;
    caja.ancho = caja.alto = x;
    return std::make_shared<Caja>(std::make_shared<Imagen>(imagen, Ajuste::cubrir, QSizeF(x, x)),
                                  caja);
}

// The number as people read it, not the link. A blank text counts as missing, and a missing one
// throws: a catalogue that asks for orders by WhatsApp is not printed without its number.
QString _Pincel::whatsappBonito() const {
    const Json& contacto = datos->tienda.contacto;
    if (contacto.is_object() && contacto.contains("whatsapp")) {
        const Json& w = contacto["whatsapp"];
        if (w.is_object() && w.contains("bonito") && w["bonito"].is_string()) {
            const QString bonito = QString::fromStdString(w["bonito"].get<std::string>());
            if (!bonito.trimmed().isEmpty()) {
                return bonito;
            }
        }
    }
    throw ErrorDeCatalogo(QStringLiteral("Falta el número de WhatsApp de la tienda."));
}

// `s` scales every measure of the band except `extraAbajo`, which is added below as it comes. With
// `s` at 1 the icon is 40 and the number 20.
Bloque _Pincel::bandaDeContacto(double s, double extraAbajo) const {
    const QColor sobre = _sobre(principal);
    QString pie = datos->tienda.direccionCorta();
    // The date appears only when prices are shown, so alDia gives its «Precios al» form here.
    if (datos->ajustes.mostrarPrecios) {
        pie += QStringLiteral("  ·  ") + alDia();
    }
    auto textos = std::make_shared<Columna>(
        std::vector<Bloque>{
            escrito(QStringLiteral("Pídelo por WhatsApp"), t(10 * s, {.color = sobre})),
            escrito(whatsappBonito(), t(20 * s, {.color = sobre, .negrita = true})),
            escrito(pie, t(8.5 * s, {.color = sobre}))},
        Alineado::izquierda);
    EstiloDeCaja caja;
    caja.fondo = principal;
    caja.relleno = {30 * s, 16 * s, 30 * s, extraAbajo + 16 * s};
    return std::make_shared<Caja>(
        std::make_shared<Fila>(std::vector<CeldaDeFila>{fija(wa(sobre, 40 * s), 40 * s),
                                                        fija(espacioDe(12 * s), 12 * s),
                                                        {textos, {AnchoEnFila::resto, 0}}},
                               0, Vertical::centro),
        caja);
}

TemaDePagina _Pincel::tema(QSizeF formato, std::optional<Lados> margen) const {
    // Unlike conLetra, a theme cannot do without this face and throws when it is missing.
    const ParDeLetras dejavu = familia(*recursos, kDejaVu);
    TemaDePagina tema;
    tema.ancho = formato.width();
    tema.alto = formato.height();
    tema.margenes = margen.value_or(kMargenes);
    tema.letras = {texto.normal, texto.negrita, {dejavu.normal}};
    // The background is drawn later, once per page, when this function has returned. The closure
    // therefore holds copies; a reference to `tema` or to a member could outlive its owner.
    const QColor color = fondo;
    const double ancho = tema.ancho, alto = tema.alto;
    tema.fondo = [color, ancho, alto](const Folio&) -> Bloque {
        EstiloDeCaja caja;
        caja.fondo = color;
        caja.ancho = ancho;
        caja.alto = alto;
        return std::make_shared<Caja>(nullptr, caja);
    };
    return tema;
}

namespace {

// The text under `clave` of a JSON object; none when it is missing or no text.
std::optional<QString> textoEn(const Json& objeto, const char* clave) {
    // The order matters: `contains` comes before [], because reading a missing key of a const
    // object is undefined, and the type is checked before get, which throws on a value that is no
    // string.
    if (!objeto.is_object() || !objeto.contains(clave) || !objeto[clave].is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(objeto[clave].get<std::string>());
}

// Returns a reference, either into `objeto`, which has to live as long as it is used, or to a
// static empty object. Callers can pass the result to textoEn without checking whether the key was
// there.
const Json& objetoEn(const Json& objeto, const char* clave) {
    static const Json vacio = Json::object();
    if (!objeto.is_object() || !objeto.contains(clave) || !objeto[clave].is_object()) {
        return vacio;
    }
    return objeto[clave];
}

Bloque espacioAlto(double alto) {
    return std::make_shared<Espacio>(alto);
}

Bloque enlazado(Bloque b, const QString& enlace) {
    return std::make_shared<AreaDeEnlace>(std::move(b), enlace);
}

}  // namespace

// For pages that choose a face by name rather than the shop's two. The name is looked up on each
// call, so this can throw in the middle of a page. `alto` is the space between lines itself, not a
// factor: a size of 10 gets 1.2 when it is not given.
EstiloDeLetra _Pincel::letra(const QString& nombre, const QColor& color, double tam,
                             const OpcionesDeLetraEn& o) const {
    const ParDeLetras par = familia(*recursos, nombre);
    EstiloDeLetra e;
    e.letras.regular = par.normal;
    e.letras.negrita = par.negrita;
    e.parrafo.tam = tam;
    e.parrafo.color = color;
    e.parrafo.negrita = o.negrita;
    e.parrafo.espaciado = o.espacio.value_or(0);
    e.parrafo.interlineado = o.alto.value_or(0.12 * tam);
    return e;
}

// The price for pages with their own face and colours. It differs from precio in having no
// discount tag and in setting both prices in a plain row. At an `x` of 20 the old price is 14, the
// gap before it 7 and the line underneath 11.
Bloque _Pincel::precioEn(const PrecioEscrito& p, const QColor& apagado, const QColor& color,
                         const QString& nombre, double x, bool conHasta) const {
    std::vector<CeldaDeFila> linea{
        natural(escrito(p.precio, letra(nombre, color, x, {.negrita = true})))};
    if (p.antes) {
        EstiloDeLetra antes = letra(nombre, apagado, 0.7 * x);
        antes.parrafo.tachado = true;
        EstiloDeCaja debajo;
        debajo.relleno.abajo = 0.08 * x;
        linea.push_back(fija(espacioDe(0.35 * x), 0.35 * x));
        linea.push_back(natural(std::make_shared<Caja>(escrito(*p.antes, antes), debajo)));
    }
    std::vector<Bloque> columna{std::make_shared<Fila>(std::move(linea), 0, Vertical::abajo)};
    if (conHasta && p.hasta) {
        columna.push_back(escrito(*p.hasta, letra(nombre, apagado, 0.55 * x)));
    }
    return std::make_shared<Columna>(std::move(columna), Alineado::izquierda);
}

// A picture of any width and height, while foto makes squares. The secondary colour lies behind in
// both cases, so a missing picture leaves a plain box of the same size.
Bloque _Pincel::fotoEn(const std::optional<QString>& direccion, double ancho, double alto,
                       const OpcionesDeFotoEn& o) const {
    EstiloDeCaja caja;
    caja.fondo = secundario;
    caja.ancho = ancho;
    caja.alto = alto;
    caja.recortar = true;
    caja.opacidad = o.agotado ? 0.45 : 1;
    // The circle wins: `esquinas` is not looked at when both are given.
    if (o.circulo) {
        caja.circulo = true;
    } else if (o.esquinas) {
        caja.radios = o.esquinas;
    }
    Bloque dentro;
    if (const auto imagen = recursos->foto(direccion)) {
        dentro = std::make_shared<Imagen>(imagen, Ajuste::cubrir, QSizeF(ancho, alto), 1.0);
    }
    return std::make_shared<Caja>(dentro, caja);
}

// The foot of a page: date at the left, chat link and page number at the right. It needs the
// folio's total, so it can only be made once the number of pages is known.
Bloque _Pincel::pieEn(const Folio& folio, const QColor& apagado, const QColor& acentoDelPie) const {
    auto chat =
        enlazado(std::make_shared<Fila>(
                     std::vector<CeldaDeFila>{
                         fija(wa(acentoDelPie, 9), 9), fija(espacioDe(3), 3),
                         natural(escrito(QStringLiteral("Pídelo por WhatsApp: ") + numero(),
                                         t(7.5, {.color = acentoDelPie, .negrita = true})))},
                     0, Vertical::centro),
                 datos->whatsapp);
    auto fila = std::make_shared<Fila>(
        std::vector<CeldaDeFila>{
            natural(escrito(alDia(), t(7.5, {.color = apagado}))),
            {std::make_shared<Espacio>(0), {AnchoEnFila::resto, 0}},
            natural(chat),
            fija(espacioDe(12), 12),
            natural(escrito(QString::number(folio.numero) + QStringLiteral(" / ") +
                                QString::number(folio.total),
                            t(7.5, {.color = apagado})))},
        0, Vertical::centro);
    // The 10 above the row belongs to the foot, which keeps the page's content off it.
    return std::make_shared<Columna>(std::vector<Bloque>{espacioAlto(10), fila});
}

// The code and the printed number carry the same link: on paper the code is scanned, on a screen
// either can be tapped.
Bloque _Pincel::whatsappGrande(const QColor& c, const OpcionesDeWhatsappGrande& o) const {
    auto columna = std::make_shared<Columna>(
        std::vector<Bloque>{
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{fija(wa(c, 16), 16), fija(espacioDe(5), 5),
                                         natural(escrito(o.titulo, t(11, {.color = c})))},
                0, Vertical::centro),
            espacioAlto(2),
            enlazado(escrito(numero(), t(21, {.color = c, .negrita = true})), datos->whatsapp),
            espacioAlto(2),
            escrito(QStringLiteral("Apunta la cámara al código para escribirnos."),
                    t(8.5, {.color = c}))},
        Alineado::izquierda);
    const double lado = 1.12 * o.qr;  // the kit's QR box with its white border
    return std::make_shared<Fila>(
        std::vector<CeldaDeFila>{
            fija(enlazado(qr(datos->whatsapp, o.qr, o.qrTinta), datos->whatsapp), lado),
            fija(espacioDe(16), 16), natural(columna)},
        0, Vertical::centro);
}

// Makes a row for each way of contact whose data can be read, in a fixed order. Missing or
// mistyped data drops its row instead of throwing, so the list may come back empty.
std::vector<Bloque> _Pincel::filasDeContacto(const QColor& c) const {
    const Json& contacto = datos->tienda.contacto;
    const Json& entrega = datos->tienda.entrega;
    std::vector<Bloque> filas;
    const auto fila = [&](const QString& etiqueta, const QString& valor,
                          const std::optional<QString>& enlace) {
        EstiloDeCaja caja;
        caja.relleno.arriba = caja.relleno.abajo = 3.5;
        Bloque b = std::make_shared<Caja>(
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{fija(escrito(etiqueta, t(9.5, {.color = c})), 88),
                                         {escrito(valor, t(10.5, {.color = c, .negrita = true})),
                                          {AnchoEnFila::resto, 0}}},
                0, Vertical::arriba),
            caja);
        filas.push_back(enlace ? enlazado(b, *enlace) : b);
    };
    const Json& telefono = objetoEn(contacto, "telefono");
    if (const auto bonito = textoEn(telefono, "bonito")) {
        QString digitos;
        // Keeps only the digits 0 to 9, as the link takes no spaces or signs: "+00 (12) 345"
        // becomes "tel:+0012345". The plus is put back below, so the number has to begin with its
        // country code.
        for (const QChar ch : textoEn(telefono, "numero").value_or(QString())) {
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
                digitos += ch;
            }
        }
        // What is printed is `bonito`. Without digits to dial the row stays, but without a link.
        fila(QStringLiteral("Llámanos"), *bonito,
             digitos.isEmpty() ? std::nullopt : std::optional(QStringLiteral("tel:+") + digitos));
    }
    const auto usuario = [&](const char* clave) -> std::optional<QString> {
        const auto texto = textoEn(contacto, clave);
        // A name that is empty once _sinArroba has treated it makes no row, which would otherwise
        // show a lone «@».
        if (!texto || _sinArroba(*texto).isEmpty()) {
            return std::nullopt;
        }
        return _sinArroba(*texto);
    };
    if (const auto u = usuario("instagram")) {
        fila(QStringLiteral("Instagram"), QStringLiteral("@") + *u,
             kPerfilInstagram + _segmentoDeEnlace(*u) + QStringLiteral("/"));
    }
    if (const auto u = usuario("tiktok")) {
        // The «@» is part of the address here, so it is joined outside the escaped segment;
        // Instagram's link goes without it.
        fila(QStringLiteral("TikTok"), QStringLiteral("@") + *u,
             kPerfilTikTok + QStringLiteral("@") + _segmentoDeEnlace(*u));
    }
    // A page name that is no text is left out rather than failing the catalogue.
    if (const auto pagina = textoEn(contacto, "facebook")) {
        // The page is printed as the shop wrote it; only the link uses the cleaned and escaped
        // name.
        fila(QStringLiteral("Facebook"), *pagina,
             kPerfilFacebook + _segmentoDeEnlace(_sinArroba(*pagina)));
    }
    if (contacto.is_object() && contacto.contains("ubicacion") &&
        contacto["ubicacion"].is_object()) {
        const Json& ubicacion = contacto["ubicacion"];
        // Without a web map link the place is still printed, without a link.
        const auto enlace = textoEn(ubicacion, "enlace");
        fila(QStringLiteral("Estamos en"),
             textoEn(ubicacion, "texto").value_or(QStringLiteral("Ver en el mapa")),
             enlace ? _siEsWeb(*enlace) : std::nullopt);
    }
    if (entrega.is_object() && entrega.contains("retiro") && entrega["retiro"].is_object()) {
        const Json& retiro = entrega["retiro"];
        // A pickup without a place still gets its row, with a general text, and the time is added
        // after it when there is one.
        QString valor = textoEn(retiro, "donde").value_or(QStringLiteral("En el local"));
        if (const auto plazo = textoEn(retiro, "plazo")) {
            valor += QStringLiteral(" · ") + *plazo;
        }
        fila(QStringLiteral("Retiro"), valor, std::nullopt);
    }
    if (entrega.is_object() && entrega.contains("envio") && entrega["envio"].is_object()) {
        fila(QStringLiteral("Envío"),
             textoEn(entrega["envio"], "nota").value_or(QStringLiteral("A todo el país")),
             std::nullopt);
    }
    return filas;
}

// Joins the variants into one text, such as "Rojo 5,00  ·  Azul agotado  ·  Verde". Sold out goes
// before the price, and a variant with neither is only its name.
QString _Pincel::variantesEnLinea(const FilaProducto& fila) const {
    QStringList partes;
    for (const FilaVariante& v : fila.variantes) {
        if (v.agotado) {
            partes << v.nombre + QStringLiteral(" agotado");
        } else if (v.precio) {
            partes << v.nombre + QLatin1Char(' ') + v.precio->precio;
        } else {
            partes << v.nombre;
        }
    }
    return partes.join(QStringLiteral("  ·  "));
}

// Filters the variants and leaves the drawing to _destacadoCon. `p` is passed on whole, so that
// function can still tell a product without variants from one whose variants were filtered out.
Bloque _destacado(const _Pincel& k, const FilaProducto& p, int maximo, double lado, double u,
                  bool boton, bool soloDisponibles) {
    std::vector<FilaVariante> variantes;
    for (const FilaVariante& v : p.variantes) {
        if (!soloDisponibles || !v.agotado) {
            variantes.push_back(v);
        }
    }
    // The order of arguments changes here: `boton` goes before `maximo`.
    return _destacadoCon(k, p, variantes, boton, maximo, lado, u);
}

// Draws the product in a column: picture with its tag, section, name, price or variants, and
// button. `u` is the size of normal text, and the letters and most of the gaps are multiples of
// it.
Bloque _destacadoCon(const _Pincel& k, const FilaProducto& p,
                     const std::vector<FilaVariante>& variantes, bool boton, int maximo,
                     double lado, double u) {
    const std::optional<QString> primera =
        p.fotos.isEmpty() ? std::nullopt : std::optional(p.fotos.first());
    // Layers are painted in order, so the picture goes first and the tag lands on top of it.
    std::vector<HijoDePila> capas{{k.foto(primera, 14, {.agotado = p.agotado, .lado = lado}), {}}};
    Bloque marca;
    // One tag at most, and sold out wins over a discount.
    if (p.agotado) {
        marca = k.etiqueta(QStringLiteral("Agotado"), _c(QStringLiteral("#616161")), u);
    } else if (p.precio && p.precio->rebaja) {
        marca = k.etiqueta(*p.precio->rebaja, k.acento, u);
    }
    if (marca) {
        capas.push_back({marca, Posicion{.izquierda = 14, .arriba = 14}});
    }
    EstiloDeCaja recorte;
    recorte.recortar = true;
    recorte.radio = 14;
    recorte.ancho = recorte.alto = lado;
    auto fotoConMarca = enlazado(
        std::make_shared<Caja>(std::make_shared<Pila>(std::move(capas)), recorte), p.enlace);

    // Centred across the column, whatever the width of the texts under it.
    const CeldaDeFila aUnLado{flexible(), {AnchoEnFila::resto, 0}};
    std::vector<Bloque> col{
        std::make_shared<Fila>(std::vector<CeldaDeFila>{aUnLado, natural(fotoConMarca), aUnLado}),
        espacioAlto(1.6 * u),
        escrito(p.seccion.toUpper(),
                k.t(0.8 * u, {.color = k.acento, .espacio = 2, .negrita = true})),
        espacioAlto(0.3 * u),
        enlazado(escrito(p.nombre,
                         k.t(2.6 * u, {.color = k.principal, .negrita = true, .titulo = true})),
                 p.enlace)};
    // Asks the product's own list, not the filtered one: when a product has variants the prices
    // belong to their rows, and a single price above would contradict them.
    if (p.precio && p.variantes.empty()) {
        col.push_back(espacioAlto(0.4 * u));
        col.push_back(k.precio(*p.precio, 1.9 * u));
    }
    if (p.descripcion) {
        col.push_back(espacioAlto(0.7 * u));
        col.push_back(escrito(*p.descripcion, k.t(1.05 * u, {.color = _Pincel::gris})));
    }
    if (!variantes.empty()) {
        col.push_back(espacioAlto(u));
        if (p.eje) {
            col.push_back(escrito(QStringLiteral("Elige ") + p.eje->toLower(),
                                  k.t(0.85 * u, {.color = _Pincel::gris, .negrita = true})));
        }
        col.push_back(espacioAlto(0.3 * u));
        // With 8 variants and a `maximo` of 5, five rows are drawn and the line after them says «y
        // 3 opciones más». The count is taken from the list received, so variants already filtered
        // out are not in it.
        const int mostradas = std::min<int>(maximo, int(variantes.size()));
        for (int i = 0; i < mostradas; ++i) {
            col.push_back(k.variante(variantes[size_t(i)], u, true));
        }
        if (int(variantes.size()) > mostradas) {
            col.push_back(escrito(QStringLiteral("y %1 opciones más en la página")
                                      .arg(int(variantes.size()) - mostradas),
                                  k.t(0.8 * u, {.color = _Pincel::gris})));
        }
    }
    if (boton) {
        col.push_back(espacioAlto(1.4 * u));
        col.push_back(k.pedir(p.enlace, u, {.lleno = true}));
    }
    return std::make_shared<Columna>(std::move(col), Alineado::izquierda);
}

// Up to two pictures share the width, with 12 between them; a lone one takes all of it. A combo
// without pictures starts at its tag.
Bloque _comboDestacado(const _Pincel& k, const FilaCombo& c, double x, bool boton) {
    std::vector<CeldaDeFila> fotos;
    for (int i = 0; i < std::min<int>(2, int(c.fotos.size())); ++i) {
        if (i > 0) {
            fotos.push_back(fija(espacioDe(12), 12));
        }
        fotos.push_back({k.foto(c.fotos[i], 14), {AnchoEnFila::resto, 0}});
    }
    std::vector<Bloque> col;
    if (!fotos.empty()) {
        col.push_back(std::make_shared<Fila>(std::move(fotos)));
    }
    col.push_back(espacioAlto(1.6 * x));
    col.push_back(k.etiqueta(QStringLiteral("COMBO"), k.acento, 0.9 * x));
    col.push_back(espacioAlto(0.5 * x));
    col.push_back(
        escrito(c.nombre, k.t(2.6 * x, {.color = k.principal, .negrita = true, .titulo = true})));
    col.push_back(escrito(c.contenido, k.t(1.1 * x, {.color = _Pincel::gris})));
    if (c.precio) {
        col.push_back(espacioAlto(0.5 * x));
        col.push_back(k.precio(*c.precio, 1.9 * x));
        // The saving is shown only under a price, since on its own it would have nothing to refer
        // to.
        if (c.ahorro) {
            col.push_back(
                escrito(*c.ahorro, k.t(1.05 * x, {.color = k.principal, .negrita = true})));
        }
    }
    if (boton) {
        col.push_back(espacioAlto(1.4 * x));
        col.push_back(k.pedir(
            c.enlace, x, {.lleno = true, .texto = QStringLiteral("Pide el combo por WhatsApp")}));
    }
    return std::make_shared<Columna>(std::move(col), Alineado::izquierda);
}

// The combo as a card across the page, in fixed sizes. Each picture takes 62 and a gap of 6, so
// with three of them and the extra 6 the text starts 210 in from the padding.
Bloque _comboAncho(const _Pincel& k, const FilaCombo& c) {
    std::vector<CeldaDeFila> fila;
    for (int i = 0; i < std::min<int>(3, int(c.fotos.size())); ++i) {
        fila.push_back(
            fija(k.fotoEn(c.fotos[i], 62, 62, {.esquinas = std::array{5.0, 5.0, 5.0, 5.0}}), 62));
        fila.push_back(fija(espacioDe(6), 6));
    }
    fila.push_back(fija(espacioDe(6), 6));
    fila.push_back(
        {std::make_shared<Columna>(
             std::vector<Bloque>{
                 k.etiqueta(QStringLiteral("COMBO"), k.acento, 6.75), espacioAlto(4),
                 escrito(c.nombre,
                         k.t(12.15, {.color = k.principal, .negrita = true, .titulo = true})),
                 escrito(c.contenido, k.t(8.1, {.color = _Pincel::gris}))},
             Alineado::izquierda),
         {AnchoEnFila::resto, 0}});
    if (c.precio) {
        // The kit's own «hasta» line is turned off because it is added further down, after the
        // saving, where it follows the right alignment of this column.
        std::vector<Bloque> precio{k.precio(*c.precio, 13.5, {.conHasta = false})};
        if (c.ahorro) {
            precio.push_back(
                escrito(*c.ahorro, k.t(7.65, {.color = k.principal, .negrita = true})));
        }
        if (c.precio->hasta) {
            precio.push_back(escrito(*c.precio->hasta, k.t(6.75, {.color = _Pincel::gris})));
        }
        fila.push_back(natural(std::make_shared<Columna>(std::move(precio), Alineado::derecha)));
    }
    fila.push_back(fija(espacioDe(10), 10));
    fila.push_back(
        natural(k.pedir(c.enlace, 7.2, {.lleno = true, .texto = QStringLiteral("Pedir")})));
    EstiloDeCaja caja;
    caja.fondo = _Pincel::blanco;
    Trazo borde;
    borde.color = k.acento;
    borde.grosor = 1;
    caja.bordes(borde);
    caja.radio = 8;
    caja.relleno = Lados::todos(10);
    caja.margen.abajo = 10;
    return enlazado(
        std::make_shared<Caja>(std::make_shared<Fila>(std::move(fila), 0, Vertical::centro), caja),
        c.enlace);
}

// Deals the blocks out into rows of `n`, which has to be at least 1 because the loop advances by
// it. Seven blocks in threes give three rows.
std::vector<Bloque> _enFilas(const std::vector<Bloque>& elementos, int n, double hueco) {
    std::vector<Bloque> filas;
    for (size_t i = 0; i < elementos.size(); i += size_t(n)) {
        std::vector<CeldaDeFila> celdas;
        for (size_t j = i; j < i + size_t(n); ++j) {
            // Empty cells fill up the last row, so its blocks keep the width of those above
            // instead of stretching.
            Bloque b = j < elementos.size() ? elementos[j] : std::make_shared<Espacio>(0);
            celdas.push_back({std::move(b), {AnchoEnFila::resto, 0}});
        }
        EstiloDeCaja debajo;
        // `hueco` serves both between columns and under each row, the last one included.
        debajo.margen.abajo = hueco;
        filas.push_back(std::make_shared<Caja>(
            std::make_shared<Fila>(std::move(celdas), hueco, Vertical::arriba), debajo));
    }
    return filas;
}

// Joins the title and the first block into one piece, so a page break cannot leave the title alone
// at the foot of a page. The other blocks stay separate and can go on to the next page.
std::vector<Bloque> _conTitulo(Bloque titulo, std::vector<Bloque> bloques) {
    if (bloques.empty()) {
        return {std::move(titulo)};
    }
    std::vector<Bloque> lista{entero(std::make_shared<Columna>(
        std::vector<Bloque>{std::move(titulo), bloques.front()}, Alineado::justificado))};
    // Starts at the second block, as the first is already in the piece above. The early return
    // guarantees that there is a first one.
    lista.insert(lista.end(), std::make_move_iterator(bloques.begin() + 1),
                 std::make_move_iterator(bloques.end()));
    return lista;
}

// Builds a full A4 page out of layers. The coloured sheet is put in front of the list and so
// painted first, and the outer box cuts off whatever sticks out of the page.
Bloque _paginaDe(const QColor& color, std::vector<HijoDePila> capas) {
    EstiloDeCaja hoja;
    hoja.fondo = color;
    hoja.ancho = kA4AnchoExacto;
    hoja.alto = kA4AltoExacto;
    capas.insert(capas.begin(), HijoDePila{std::make_shared<Caja>(nullptr, hoja), {}});
    EstiloDeCaja recorte;
    recorte.recortar = true;
    recorte.ancho = kA4AnchoExacto;
    recorte.alto = kA4AltoExacto;
    return std::make_shared<Caja>(std::make_shared<Pila>(std::move(capas)), recorte);
}

ConstructorDeModelo constructorDe(Modelo modelo) {
    // In `Modelo` order.
    static const ConstructorDeModelo kConstructores[] = {
        _cuadricula,    // cuadricula
        _lista,         // lista
        _destacados,    // destacado
        _minimalista,   // minimalista
        _navidad,       // navidad
        _sanValentin,   // sanValentin
        _diaDeLaMadre,  // diaDeLaMadre
        _blackFriday,   // blackFriday
        _revista,       // revista
        _album,         // album
    };
    // Stops the build when the number of entries does not reach exactly to `album`. It cannot see
    // two entries that have changed places, so the order has to be kept by hand.
    static_assert(std::size(kConstructores) == size_t(Modelo::album) + 1);
    return kConstructores[size_t(modelo)];
}

// Both pointers must be set. The kit's constructor and the builders may throw ErrorDeCatalogo; no
// bytes are returned then.
QByteArray catalogoPdf(std::shared_ptr<const DatosCatalogo> datos,
                       std::shared_ptr<const Recursos> recursos) {
    const ConstructorDeModelo constructor = constructorDe(datos->ajustes.modelo);
    // A model whose entry is empty stops here with its name in the message, before any page is
    // laid out.
    if (!constructor) {
        throw ErrorDeCatalogo(
            QStringLiteral("El modelo «%1» todavía no se puede imprimir en este panel. "
                           "Elige otro modelo para el catálogo.")
                .arg(nombreDeModelo(datos->ajustes.modelo)));
    }
    DatosDelDocumento info;
    info.autor = datos->tienda.nombre;
    info.titulo = datos->tienda.nombre + QStringLiteral(" · ") + datos->titulo;
    // `datos` is copied and `recursos` moved, so the latter must not be used below. The kit is
    // declared before the flow and outlives it, so anything in the flow that refers to the kit
    // still holds while the pages are written.
    const _Pincel kit(datos, std::move(recursos));
    Flujo flujo;
    // The builder only fills the flow; the pages are written by escribirEn, which has to come
    // before bytes().
    constructor(flujo, kit);
    DocumentoPdf documento(info);
    flujo.escribirEn(documento);
    return documento.bytes();
}

}  // namespace catalogo
