/*
 * Draws a gift-themed catalogue: front cover, inner pages of round product photos and a back
 * cover, decorated with flowering branches written as SVG. _diaDeLaMadre builds a DiaDeLaMadre,
 * whose constructor prepares the cover photo and the corner branches, and armar then hands both
 * covers and the pages to entreTapas. The branches come from _rama, which places leaves along a
 * curve and calls _flor for its flowers. Their sizes and turns are drawn from a seed in the
 * options, so the order of the draws shapes the picture.
 */
#include "core/catalogo/catalogo_pdf.h"
#include "core/catalogo/catalogo_temporada.h"

#include "core/pdf/maqueta/disposicion.h"

#include <cmath>
#include <numbers>

namespace catalogo {

namespace {

const QColor kVerdeMadre{0x4F, 0x6B, 0x55};
const QColor kTerracotaMadre{0xC9, 0x82, 0x6B};
const QColor kCremaMadre{0xFA, 0xF6, 0xF0};
const QColor kAnilloMadre{0xD9, 0xCF, 0xC2};
// The same colour as kFlorClara, here as a QColor for text and lines and there as a string for
// SVG; a change to one needs the other.
const QColor kRosaPalidoMadre{0xF7, 0xDC, 0xD3};
const QColor kAgotadoMadre{0x75, 0x75, 0x75};
// These colours are strings because they are spliced into SVG attributes as they stand.
const QString kTallo = QStringLiteral("#6E8C70");
const QString kHojasMadre[] = {QStringLiteral("#8FA58C"), QStringLiteral("#A9BBA4"),
                               QStringLiteral("#6E8C70")};
const QString kFlorRosa = QStringLiteral("#F2C6BC");
const QString kFlorClara = QStringLiteral("#F7DCD3");
const QString kGelasio = QStringLiteral("Gelasio");
const QString kCaveatMadre = QStringLiteral("Caveat");

// QString::number ignores the user's locale, so the decimal sign is the point that SVG needs.
QString opacidadMadre(double v) {
    return QString::number(v, 'f', 2);
}

// SVG's rotate takes degrees but std::cos and std::sin take radians, so angles stay in degrees and
// are converted only for the trigonometry.
double radianesMadre(double grados) {
    return grados * std::numbers::pi / 180.0;
}

// The values a gift catalogue shares among its pages.
class DiaDeLaMadre : ModeloDeTemporada {
public:
    // The base is built before the members, so their initialisers can already read the kit's data
    // through it. The corner branches are made twice, because the opacity is written into the SVG
    // text and the back cover wants a fainter 0.35.
    explicit DiaDeLaMadre(const _Pincel& kit)
        : ModeloDeTemporada(kit),
          destacada(fotoDeTapa(*k.datos)),
          esquinas(_ramasEsquinas(kA4AnchoExacto, kA4AltoExacto)),
          esquinasDeAtras(_ramasEsquinas(kA4AnchoExacto, kA4AltoExacto, 0.35)) {}

    void armar(Flujo& documento) const {
        // The branch starts at x 230 in a drawing 220 wide whose right side lies on the page edge,
        // so it seems to grow in from outside the page.
        const Bloque fondo =
            _paginaDe(kCremaMadre, {{_dibujo(_rama(230, 150, 180, 160, 140, 200, 90, 222, kFlorRosa,
                                                   {.semilla = 12, .op = 0.45}),
                                             220, 220),
                                     Posicion{.derecha = 0, .abajo = 0}}});
        const Bloque cabecera = std::make_shared<Columna>(std::vector<Bloque>{
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    natural(escrito(k.datos->tienda.nombre,
                                    k.letra(kGelasio, kVerdeMadre, 10, {.negrita = true}))),
                    resto(flexible()),
                    natural(escrito(k.datos->titulo + QStringLiteral(" · Día de la Madre"),
                                    k.letra(kCaveatMadre, kTerracotaMadre, 15)))},
                0, Vertical::centro),
            alto(8)});
        // The covers carry their own full-page backgrounds, while the margins, background and
        // header in the braces go with the inner pages.
        entreTapas(documento, portada(),
                   {{50, 40, 50, 34}, fondo, cabecera, _Pincel::gris, kVerdeMadre, paginas()},
                   contraportada());
    }

private:
    Bloque portada() const {
        const DatosCatalogo& datos = *k.datos;
        // The photo sits centred in the ring: (290 - 260) / 2 = 15 on each side. The ring's radius
        // of 143 plus half its stroke stays within the 145 available, so the line is not cut.
        const Bloque foto = std::make_shared<Pila>(std::vector<HijoDePila>{
            {_dibujo(QStringLiteral("<circle cx=\"145.0\" cy=\"145.0\" r=\"143.0\" fill=\"none\" "
                                    "stroke=\"%1\" stroke-width=\"1.0\"/>")
                         .arg(_hex(kTerracotaMadre)),
                     290, 290),
             std::nullopt},
            {k.fotoEn(destacada, 260, 260, {.circulo = true}),
             Posicion{.izquierda = 15, .arriba = 15}}});
        // This column is moved into the stack further down, so optional blocks have to be added
        // before that.
        std::vector<Bloque> centro{
            foto,
            alto(26),
            escrito(QStringLiteral("DÍA DE LA MADRE"),
                    k.t(10, {.color = kTerracotaMadre, .espacio = 4, .negrita = true})),
            alto(6),
            escrito(datos.titulo, alineado(k.letra(kGelasio, kVerdeMadre, 58, {.negrita = true}),
                                           Alineado::centro)),
            std::make_shared<Girado>(escrito(QStringLiteral("con todo nuestro cariño"),
                                             k.letra(kCaveatMadre, kTerracotaMadre, 30)),
                                     -0.04),
            alto(12)};
        // The width of 340 makes a long text wrap into a narrow block under the title instead of
        // running across the page.
        if (datos.texto) {
            EstiloDeCaja ancho;
            ancho.ancho = 340;
            centro.push_back(std::make_shared<Caja>(
                escrito(*datos.texto,
                        alineado(k.t(11.5, {.color = kVerdeMadre}), Alineado::centro)),
                ancho));
        }
        const Bloque tienda = std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                natural(k.logo(30)), hueco(8),
                natural(std::make_shared<Columna>(
                    std::vector<Bloque>{
                        escrito(datos.tienda.nombre,
                                k.letra(kGelasio, kVerdeMadre, 13, {.negrita = true})),
                        escrito(datos.tienda.direccionCorta(), k.t(9, {.color = kVerdeMadre})),
                        escrito(k.alDia(), k.t(8, {.color = _Pincel::gris}))},
                    Alineado::izquierda))},
            0, Vertical::centro);
        // The code is requested at 50, but its cell is 1.12 * 50 = 56 wide.
        const Bloque alDia = std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                natural(escrito(QStringLiteral("Míralo al día"),
                                k.letra(kCaveatMadre, kTerracotaMadre, 17))),
                hueco(8),
                fija(std::make_shared<AreaDeEnlace>(k.qr(datos.enlaceBase, 50, kVerdeMadre),
                                                    datos.enlaceBase),
                     1.12 * 50)},
            0, Vertical::centro);
        // The order of the layers matters: the coloured sheet comes first, since it fills the page
        // and would hide whatever was put before it. The column is held at both left and right,
        // which gives it the full page width to centre in.
        return std::make_shared<Pila>(
            std::vector<HijoDePila>{{hoja(kCremaMadre), Posicion{.izquierda = 0, .arriba = 0}},
                                    {_dibujo(esquinas, kA4AnchoExacto, kA4AltoExacto),
                                     Posicion{.izquierda = 0, .arriba = 0}},
                                    {std::make_shared<Columna>(std::move(centro), Alineado::centro),
                                     Posicion{.izquierda = 0, .arriba = 120, .derecha = 0}},
                                    {tienda, Posicion{.izquierda = 60, .abajo = 46}},
                                    {alDia, Posicion{.derecha = 60, .abajo = 46}}},
            kA4AltoExacto);
    }

    Bloque tituloMadre(const QString& texto) const {
        const Bloque ramita = _dibujo(
            _rama(0, 14, 12, 14, 24, 8, 38, 6, kFlorRosa, {.tamFlor = 5, .tamHoja = 4}), 40, 20);
        // The first branch mirrored, with each x replaced by 40 - x: 0, 12, 24, 38 become 40, 28,
        // 16, 2, and the heights stay the same. A change to one curve has to be repeated in the
        // other.
        const Bloque espejo = _dibujo(_rama(40, 14, 28, 14, 16, 8, 2, 6, kFlorRosa,
                                            {.semilla = 9, .tamFlor = 5, .tamHoja = 4}),
                                      40, 20);
        EstiloDeCaja fuera;
        fuera.margen.arriba = 6;
        fuera.margen.abajo = 14;
        return std::make_shared<Caja>(
            std::make_shared<Columna>(
                std::vector<Bloque>{std::make_shared<Fila>(
                    std::vector<CeldaDeFila>{
                        fija(ramita, 40), hueco(10),
                        natural(
                            escrito(texto, k.letra(kGelasio, kVerdeMadre, 22, {.negrita = true}))),
                        hueco(10), fija(espejo, 40)},
                    0, Vertical::centro)},
                Alineado::centro),
            fuera);
    }

    // Builds one product card: the ringed photo with at most one label, the name, the description,
    // then variants or price, and the order button.
    Bloque redonda(const FilaProducto& p) const {
        EstiloDeCaja anillo;
        anillo.circulo = true;
        Trazo borde;
        borde.color = kAnilloMadre;
        borde.grosor = 0.8;
        anillo.bordes(borde);
        anillo.relleno = Lados::todos(4);
        std::vector<HijoDePila> capas{
            {std::make_shared<Caja>(
                 k.fotoEn(p.fotos.isEmpty() ? std::nullopt : std::optional(p.fotos.first()), 128,
                          128, {.agotado = p.agotado, .circulo = true}),
                 anillo),
             std::nullopt}};
        // A sold-out product shows only that label, even if it also has a discount, because both
        // would take the same place.
        if (p.agotado) {
            capas.push_back({k.etiqueta(QStringLiteral("Agotado"), kAgotadoMadre, 7.5),
                             Posicion{.izquierda = 0, .arriba = 6}});
        } else if (p.precio && p.precio->rebaja) {
            capas.push_back({k.etiqueta(*p.precio->rebaja, kTerracotaMadre, 7.5),
                             Posicion{.izquierda = 0, .arriba = 6}});
        }
        std::vector<Bloque> col{
            std::make_shared<AreaDeEnlace>(std::make_shared<Pila>(std::move(capas)), p.enlace),
            alto(8),
            std::make_shared<AreaDeEnlace>(
                escrito(p.nombre, alineado(k.letra(kGelasio, kVerdeMadre, 12.5, {.negrita = true}),
                                           Alineado::centro)),
                p.enlace)};
        if (p.descripcion) {
            EstiloDeLetra desc = alineado(k.t(8.5, {.color = _Pincel::gris}), Alineado::centro);
            // Two lines at most, so that one long description does not make its card much taller
            // than its neighbours.
            desc.parrafo.maxLineas = 2;
            col.push_back(escrito(*p.descripcion, desc));
        }
        col.push_back(alto(4));
        // Variants take the place of the product's own price, and sold-out ones are listed too. A
        // product with neither gets just the spacing.
        if (!p.variantes.empty()) {
            std::vector<Bloque> lineas;
            for (const FilaVariante& v : p.variantes) {
                lineas.push_back(k.variante(v, 8.5));
            }
            EstiloDeCaja ancho;
            ancho.ancho = 150;
            col.push_back(
                std::make_shared<Caja>(std::make_shared<Columna>(std::move(lineas)), ancho));
        } else if (p.precio) {
            col.push_back(
                k.precioEn(*p.precio, _Pincel::gris, kTerracotaMadre, QStringLiteral("Inter"), 13));
        }
        col.push_back(alto(6));
        col.push_back(k.pedir(p.enlace, 7.5, {.texto = QStringLiteral("Pedir")}));
        return std::make_shared<Columna>(std::move(col), Alineado::centro);
    }

    // Returns the inner blocks in reading order: the combos under one heading, then each section
    // under its own title.
    std::vector<Bloque> paginas() const {
        const DatosCatalogo& datos = *k.datos;
        std::vector<Bloque> todo;
        // The test keeps the heading from appearing with no combos below it.
        if (!datos.combos.empty()) {
            std::vector<Bloque> tarjetas;
            for (const FilaCombo& c : datos.combos) {
                tarjetas.push_back(_comboAncho(k, c));
            }
            // The space is added before the list goes to _conTitulo, so it is part of the titled
            // content and parts it from the next section.
            tarjetas.push_back(alto(8));
            for (Bloque& b :
                 _conTitulo(tituloMadre(QStringLiteral("Para regalarle")), std::move(tarjetas))) {
                todo.push_back(std::move(b));
            }
        }
        for (const Seccion& s : datos.secciones) {
            std::vector<Bloque> tarjetas;
            for (const FilaProducto& p : s.filas) {
                tarjetas.push_back(redonda(p));
            }
            std::vector<Bloque> filas = _enFilas(tarjetas, 3, 16);
            filas.push_back(alto(6));
            for (Bloque& b : _conTitulo(tituloMadre(s.titulo), std::move(filas))) {
                todo.push_back(std::move(b));
            }
        }
        return todo;
    }

    Bloque contraportada() const {
        std::vector<Bloque> col{
            escrito(QStringLiteral("Gracias por consentir a mamá"),
                    k.letra(kCaveatMadre, kRosaPalidoMadre, 40, {.negrita = true})),
            alto(6),
            escrito(
                QStringLiteral("Escríbenos: te ayudamos a elegir y lo preparamos para regalar."),
                k.t(12.5, {.color = _Pincel::blanco})),
            alto(28), k.whatsappGrande(_Pincel::blanco, {.qrTinta = kVerdeMadre})};
        // `col` has to be complete before it is moved into the stack, so this closing part comes
        // first.
        cerrarContratapa(col, {24, kRosaPalidoMadre, 0.6, _Pincel::blanco,
                               k.t(11, {.color = _Pincel::blanco, .negrita = true}),
                               k.t(9, {.color = kRosaPalidoMadre})});
        // The column's height is the page less the 200 above and the 60 below given in its
        // position; these numbers have to change together.
        return std::make_shared<Pila>(
            std::vector<HijoDePila>{
                {hoja(kVerdeMadre), Posicion{.izquierda = 0, .arriba = 0}},
                {_dibujo(esquinasDeAtras, kA4AnchoExacto, kA4AltoExacto),
                 Posicion{.izquierda = 0, .arriba = 0}},
                {std::make_shared<Columna>(std::move(col), Alineado::izquierda,
                                           kA4AltoExacto - 200 - 60),
                 Posicion{.izquierda = 70, .arriba = 200, .derecha = 70, .abajo = 60}}},
            kA4AltoExacto);
    }

    // Worked out once in the constructor and const from then on, so the drawing methods can all be
    // const. It is empty when there is no cover photo.
    const std::optional<QString> destacada;
    // SVG fragments without a root element; _dibujo receives them together with the size of the
    // drawing.
    const QString esquinas, esquinasDeAtras;
};

}  // namespace

// Draws a flower around the origin of a group that is then moved to (cx, cy) and turned by `giro`
// degrees. Petals come first, then the disc over their inner ends, then the dots on the disc.
QString _flor(const QString& color, double cx, double cy, double tam, double giro) {
    QString svg = QStringLiteral("<g transform=\"translate(%1 %2) rotate(%3)\" opacity=\"1.00\">")
                      .arg(_n(cx), _n(cy), _n(giro));
    for (int petalo = 0; petalo < 5; ++petalo) {
        // The petal is drawn above the origin and rotated about it, five times by 72 degrees. With
        // `tam` 16 its centre is 8.32 up and its half height 8.64, so it passes the middle by 0.32
        // and reaches out to 16.96.
        svg += QStringLiteral(
                   "<ellipse cx=\"0.0\" cy=\"%1\" rx=\"%2\" ry=\"%3\" fill=\"%4\" "
                   "transform=\"rotate(%5)\"/>")
                   .arg(_n(-0.52 * tam), _n(0.36 * tam), _n(0.54 * tam), color, _n(72.0 * petalo));
    }
    svg += QStringLiteral("<circle cx=\"0.0\" cy=\"0.0\" r=\"%1\" fill=\"#E39A84\"/>")
               .arg(_n(0.24 * tam));
    for (int i = 0; i < 6; ++i) {
        // Six dots, 60 degrees apart. They reach 0.13 + 0.04 = 0.17 of `tam` from the middle,
        // inside the disc's 0.24.
        const double a = radianesMadre(60.0 * i);
        svg += QStringLiteral(
                   "<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#FFFFFF\" opacity=\"0.70\"/>")
                   .arg(_n(std::cos(a) * 0.13 * tam), _n(std::sin(a) * 0.13 * tam), _n(0.04 * tam));
    }
    return svg + QStringLiteral("</g>");
}

// Draws a branch along the cubic Bézier curve from (x0, y0) to (x3, y3), with the other two points
// as controls. The stem goes first, so leaves, flowers and bud lie over it.
QString _rama(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
              double y3, const QString& flor, const OpcionesDeRama& o) {
    // The curve's point at t and the direction of its tangent, in degrees.
    const auto punto = [&](double t) {
        const double u = 1 - t;
        const double x = u * u * u * x0 + 3 * t * u * u * x1 + 3 * t * t * u * x2 + t * t * t * x3;
        const double y = u * u * u * y0 + 3 * t * u * u * y1 + 3 * t * t * u * y2 + t * t * t * y3;
        // The derivative of the curve, needed for its direction. For the points (0, 14), (12, 14),
        // (24, 8), (38, 6) at t = 0 it is (36, 0), which gives an angle of 0.
        const double dx = 3 * u * u * (x1 - x0) + 6 * u * t * (x2 - x1) + 3 * t * t * (x3 - x2);
        const double dy = 3 * u * u * (y1 - y0) + 6 * u * t * (y2 - y1) + 3 * t * t * (y3 - y2);
        return std::array{x, y, std::atan2(dy, dx) * 180.0 / std::numbers::pi};
    };
    // In SVG a group's opacity applies to the finished group, so overlapping leaves and petals do
    // not show through each other.
    QString svg = QStringLiteral("<g opacity=\"%1\">").arg(opacidadMadre(o.op));
    svg += QStringLiteral(
               "<path d=\"M%1 %2 C%3 %4 %5 %6 %7 %8\" fill=\"none\" stroke=\"%9\" "
               "stroke-width=\"1.4\" stroke-linecap=\"round\"/>")
               .arg(_n(x0), _n(y0), _n(x1), _n(y1), _n(x2), _n(y2), _n(x3), _n(y3), kTallo);
    // One generator serves the whole branch, in a fixed order: eight leaf sizes, then the turns of
    // the two flowers. An extra draw in between would change all that follow it.
    _Azar azar(o.semilla);
    // Eight leaves from t = 0.12 in steps of 0.11, turning away on alternate sides.
    for (int hoja = 0; hoja < 8; ++hoja) {
        // The last leaf is at 0.12 + 0.11 * 7 = 0.89, short of the end of the curve, where the
        // large flower goes.
        const auto [x, y, a] = punto(0.12 + 0.11 * hoja);
        // With a draw of 0.5 and `tamHoja` 4 the leaf's half length is (0.8 + 0.175) * 4 = 3.9.
        const double s = (0.8 + 0.35 * azar.siguiente()) * o.tamHoja;
        const double v = hoja % 2 == 0 ? a + 55 : a - 55;
        // The centre lies 0.85 of the half length from the stem, so the leaf's near end overlaps
        // the stem by 0.15 and no gap shows.
        const double cx = x + std::cos(radianesMadre(v)) * 0.85 * s;
        const double cy = y + std::sin(radianesMadre(v)) * 0.85 * s;
        // A single arg call fills all the places at once, and %1 and %2 are used twice: the leaf
        // turns about its own centre, not about the drawing's origin.
        svg += QStringLiteral(
                   "<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\" "
                   "transform=\"rotate(%6 %1 %2)\"/>")
                   .arg(_n(cx), _n(cy), _n(s), _n(0.42 * s), kHojasMadre[hoja % 3], _n(v));
        // The vein runs from the stem to 1.6 times the half length, short of the tip at 1.85.
        svg += QStringLiteral(
                   "<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                   "stroke-width=\"0.5\" opacity=\"0.60\"/>")
                   .arg(_n(x), _n(y), _n(x + std::cos(radianesMadre(v)) * 1.6 * s),
                        _n(y + std::sin(radianesMadre(v)) * 1.6 * s), kTallo);
    }
    // The petals repeat every 72 degrees, so turns within that range already cover all their
    // positions.
    svg += _flor(flor, x3, y3, o.tamFlor, 72 * azar.siguiente());
    const auto medio = punto(0.55);
    // The second flower has 0.62 of the size and is shifted off the stem, slightly past the middle
    // of the curve.
    svg += _flor(flor, medio[0] + 6, medio[1] - 4, 0.62 * o.tamFlor, 72 * azar.siguiente());
    const auto boton = punto(0.3);
    svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>")
               .arg(_n(boton[0] - 5), _n(boton[1] + 3), _n(0.22 * o.tamFlor), flor);
    return svg + QStringLiteral("</g>");
}

// Two branches for the top left corner and two for the bottom right. Those of the second pair are
// measured from `w` and `h`, so they follow the page size. All start 10 outside the page, which
// hides the cut end of the stem.
QString _ramasEsquinas(double w, double h, double op) {
    return _rama(-10, 150, 40, 120, 90, 60, 150, 18, kFlorRosa,
                 {.semilla = 3, .tamFlor = 16, .op = op}) +
           _rama(-10, 230, 60, 230, 70, 170, 110, 130, kFlorClara,
                 {.semilla = 4, .tamFlor = 12, .op = op}) +
           _rama(w + 10, h - 170, w - 50, h - 140, w - 100, h - 70, w - 170, h - 22, kFlorRosa,
                 {.semilla = 5, .tamFlor = 16, .op = op}) +
           _rama(w + 10, h - 250, w - 70, h - 250, w - 80, h - 190, w - 120, h - 150, kFlorClara,
                 {.semilla = 6, .tamFlor = 12, .op = op});
}

// The object lives only for this statement, so what armar leaves in `documento` must own its data
// and not point back into it.
void _diaDeLaMadre(Flujo& documento, const _Pincel& kit) {
    DiaDeLaMadre(kit).armar(documento);
}

}  // namespace catalogo
