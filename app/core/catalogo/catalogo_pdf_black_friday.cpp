/*
 * Builds a black and yellow sale flyer as a tree of layout blocks and hands it to a document.
 * _blackFriday creates one BlackFriday over the kit and calls armar, which gives entreTapas a
 * cover, a running header, the inner blocks from paginas and a back page. paginas turns each
 * section into rows of cards and puts the combos after them. The discount text in sello is read
 * once, in the constructor, and decides whether the cover carries a seal. The stripes and the seal
 * are SVG text from _franjas and _sello, which _dibujo turns into blocks.
 */
#include "core/catalogo/catalogo_pdf.h"
#include "core/catalogo/catalogo_temporada.h"

#include "core/pdf/maqueta/disposicion.h"

namespace catalogo {

namespace {

// Palette for the flat fills and the text. The seal repeats the red of kRojoBF as a literal inside
// _sello, so the two have to change together.
const QColor kAmarilloBF{0xF2, 0xFF, 0x3D};
const QColor kNegroBF{0x0B, 0x0B, 0x0C};
const QColor kTarjetaBF{0x18, 0x18, 0x1B};
const QColor kApagadoBF{0x9A, 0x9A, 0xA3};
const QColor kTintaDeEtiquetaBF{0x55, 0x55, 0x2A};
const QColor kRojoBF{0xFF, 0x3B, 0x5C};
const QColor kBordeDeTarjetaBF{0x2C, 0x2C, 0x30};
// Text forms of kAmarilloBF and kNegroBF, because the SVG fragments take a colour as a string: F2,
// FF, 3D becomes #F2FF3D. Changing one form without the other leaves stripes that no longer match
// the fills beside them.
const QString kAmarilloBFSvg = QStringLiteral("#F2FF3D");
const QString kNegroBFSvg = QStringLiteral("#0B0B0C");
const QString kMontserratBF = QStringLiteral("Montserrat");

// With no child to measure, the box gets its size from ancho and alto alone, which gives a solid
// 60 by 5 bar.
Bloque barraBF() {
    EstiloDeCaja caja;
    caja.fondo = kAmarilloBF;
    caja.ancho = 60;
    caja.alto = 5;
    return std::make_shared<Caja>(nullptr, caja);
}

// The stripes are generated for the same width and height that _dibujo receives. The 30 appears
// twice and has to stay equal, or the stripes no longer fit their box.
Bloque bandaBF(const QString& fondo, const QString& franjas) {
    return _dibujo(_franjas(fondo, franjas, kA4AnchoExacto, 30), kA4AnchoExacto, 30);
}

// The values one flyer shares among its pages.
class BlackFriday : ModeloDeTemporada {
public:
    // The base is initialised before the members, so sello can already read the data through the
    // inherited k.
    explicit BlackFriday(const _Pincel& kit)
        : ModeloDeTemporada(kit), sello(k.datos->rebajaMayor()) {}

    // The cover, the inner blocks and the back page are built as arguments, so all the blocks
    // exist before entreTapas starts to fill the document.
    void armar(Flujo& documento) const {
        // The flexible cell takes the spare width and pushes the shop name and the sale name to
        // opposite edges. The trailing 12 keeps the page content away from the header.
        const Bloque cabecera = std::make_shared<Columna>(std::vector<Bloque>{
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{natural(escrito(k.datos->tienda.nombre.toUpper(),
                                                         montserrat(9, _Pincel::blanco, 2))),
                                         resto(flexible()),
                                         natural(escrito(QStringLiteral("BLACK FRIDAY"),
                                                         montserrat(9, kAmarilloBF, 2)))},
                0, Vertical::centro),
            alto(12)});
        entreTapas(documento, portada(),
                   {{36, 34, 36, 30},
                    _paginaDe(kNegroBF, {}),
                    cabecera,
                    kApagadoBF,
                    kAmarilloBF,
                    paginas()},
                   contraportada());
    }

private:
    // Gives the bold display style. Spacing and height stay empty optionals unless the caller
    // passes them, so k.letra can tell "not set" from zero.
    EstiloDeLetra montserrat(double tam, const QColor& color, std::optional<double> espacio = {},
                             std::optional<double> alto = {}) const {
        return k.letra(kMontserratBF, color, tam,
                       {.alto = alto, .espacio = espacio, .negrita = true});
    }

    // Works on its own copy of the style, so centring a text on a seal or a band doesn't alter the
    // style the caller holds.
    static EstiloDeLetra alCentro(EstiloDeLetra e) {
        e.parrafo.alineado = Alineado::centro;
        return e;
    }

    // The seal drawing of a b × b box with `texto` over it (and "HASTA" above on the cover).
    Bloque conSello(double b, std::vector<Bloque> textos) const {
        // The star gets half the side as its radius: a 150 box asks _sello for 75, and the drawing
        // fills the box. The texts come second in the stack so that they lie over the star.
        EstiloDeCaja caja;
        caja.ancho = caja.alto = b;
        return std::make_shared<Caja>(
            std::make_shared<Pila>(
                std::vector<HijoDePila>{
                    {_dibujo(_sello(b / 2), b, b), std::nullopt},
                    {std::make_shared<Columna>(std::move(textos), Alineado::centro), std::nullopt}},
                b, Alineado::centro, Vertical::centro),
            caja);
    }

    // Layers go from back to front, so the full black sheet has to be first or it would cover the
    // others. Each position is an offset from a page edge; the lower band and the QR row hang from
    // the bottom through abajo, so longer text above doesn't move them.
    Bloque portada() const {
        const DatosCatalogo& datos = *k.datos;
        std::vector<HijoDePila> capas{
            {hoja(kNegroBF), Posicion{.izquierda = 0, .arriba = 0}},
            {bandaBF(kAmarilloBFSvg, kNegroBFSvg), Posicion{.izquierda = 0, .arriba = 0}},
            {bandaBF(kAmarilloBFSvg, kNegroBFSvg), Posicion{.izquierda = 0, .abajo = 0}},
            {std::make_shared<Fila>(
                 std::vector<CeldaDeFila>{natural(k.logo(26)), hueco(8),
                                          natural(escrito(datos.tienda.nombre.toUpper(),
                                                          montserrat(12, _Pincel::blanco, 3)))},
                 0, Vertical::centro),
             Posicion{.izquierda = 44, .arriba = 70}},
            {escrito(QStringLiteral("BLACK"), montserrat(132, _Pincel::blanco, -5)),
             Posicion{.izquierda = 36, .arriba = 140}}};
        // Offsets of 0 on both sides stretch the yellow box over the page width. Its left padding
        // of 36 equals the left offset of BLACK, which lines the two words up; move both together.
        EstiloDeCaja friday;
        friday.fondo = kAmarilloBF;
        friday.relleno = {36, 2, 0, 0};
        capas.push_back(
            {std::make_shared<Caja>(
                 escrito(QStringLiteral("FRIDAY"), montserrat(132, kNegroBF, -5)), friday),
             Posicion{.izquierda = 0, .arriba = 306, .derecha = 0}});
        // Without a discount the cover has no seal at all. It is pushed after the title because
        // the two share height: the seal spans 104 to 254 before turning, and BLACK starts at 140.
        if (sello) {
            capas.push_back(
                {std::make_shared<Girado>(
                     conSello(150,
                              {escrito(QStringLiteral("HASTA"), montserrat(14, _Pincel::blanco, 2)),
                               escrito(*sello, montserrat(38, _Pincel::blanco, -1))}),
                     0.2),
                 Posicion{.arriba = 104, .derecha = 40}});
        }
        // An end date gives "OFERTAS " plus that date in capitals; with no date a general phrase
        // takes its place, so the line is never blank.
        const std::optional<QString> hasta = datos.ofertasHasta();
        std::vector<Bloque> oferta{barraBF(), alto(14),
                                   escrito(hasta ? QStringLiteral("OFERTAS ") + hasta->toUpper()
                                                 : QStringLiteral("LAS MEJORES OFERTAS DEL AÑO"),
                                           montserrat(26, _Pincel::blanco)),
                                   alto(8)};
        // The shop's text is optional. Its 420 box is narrower than the column around it, so long
        // text wraps early instead of running to the right margin.
        if (datos.texto) {
            EstiloDeCaja ancho;
            ancho.ancho = 420;
            oferta.push_back(std::make_shared<Caja>(
                escrito(*datos.texto, k.t(12, {.color = kApagadoBF})), ancho));
        }
        capas.push_back({std::make_shared<Columna>(std::move(oferta), Alineado::izquierda),
                         Posicion{.izquierda = 44, .arriba = 520, .derecha = 44}});
        const Bloque precios = std::make_shared<Columna>(
            std::vector<Bloque>{
                escrito(QStringLiteral("PRECIOS EN VIVO"), montserrat(9, kAmarilloBF, 2)),
                escrito(datos.tienda.direccionCorta(), montserrat(13, _Pincel::blanco)),
                escrito(k.alDia(), k.t(8.5, {.color = kApagadoBF}))},
            Alineado::izquierda);
        // The QR code is also a link to the same address it encodes, for readers on a screen. Its
        // cell is 1.12 times the size passed to k.qr, 71.68 for 64, so both numbers have to change
        // together.
        capas.push_back(
            {std::make_shared<Fila>(
                 std::vector<CeldaDeFila>{fija(std::make_shared<AreaDeEnlace>(
                                                   k.qr(datos.enlaceBase, 64), datos.enlaceBase),
                                               1.12 * 64),
                                          hueco(14), natural(precios)},
                 0, Vertical::centro),
             Posicion{.izquierda = 44, .abajo = 66}});
        // The stack has the exact page height, which is what makes the abajo offsets count from
        // the foot of the page.
        return std::make_shared<Pila>(std::move(capas), kA4AltoExacto);
    }

    // The yellow tag of a price, the before-price in tag ink.
    Bloque etiquetaDePrecio(const PrecioEscrito& precio, double x, double lados,
                            double arribaYAbajo) const {
        EstiloDeCaja etiqueta;
        etiqueta.fondo = kAmarilloBF;
        etiqueta.relleno = {lados, arribaYAbajo, lados, arribaYAbajo};
        return std::make_shared<Caja>(
            k.precioEn(precio, kTintaDeEtiquetaBF, kNegroBF, kMontserratBF, x), etiqueta);
    }

    // The stripes fill what the title leaves free. The row aligns at the bottom, and the spacer of
    // 8 under the stripes lifts them from the foot of the large letters.
    Bloque tituloBF(const QString& titulo) const {
        EstiloDeCaja fuera;
        fuera.margen.arriba = 6;
        fuera.margen.abajo = 12;
        return std::make_shared<Caja>(
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    natural(escrito(titulo.toUpper(), montserrat(26, kAmarilloBF, -0.5))),
                    hueco(12),
                    resto(std::make_shared<Columna>(
                        std::vector<Bloque>{
                            _dibujo(_franjas(kAmarilloBFSvg, kNegroBFSvg, 300, 8, 6), 300, 8),
                            alto(8)},
                        Alineado::izquierda))},
                0, Vertical::abajo),
            fuera);
    }

    // Sold out wins over the price: such a variant shows AGOTADO in the muted colour even if it
    // has a price. One that is neither sold out nor priced shows its name alone.
    Bloque varianteOscura(const FilaVariante& v, double x) const {
        std::vector<CeldaDeFila> celdas{
            resto(escrito(v.nombre, k.t(x, {.color = v.agotado ? kApagadoBF : _Pincel::blanco})))};
        if (v.agotado) {
            celdas.push_back(
                natural(escrito(QStringLiteral("AGOTADO"), montserrat(0.8 * x, kApagadoBF))));
        } else if (v.precio) {
            celdas.push_back(
                natural(k.precioEn(*v.precio, kApagadoBF, kAmarilloBF, kMontserratBF, x)));
        }
        EstiloDeCaja caja;
        caja.relleno.arriba = caja.relleno.abajo = 0.2 * x;
        return std::make_shared<AreaDeEnlace>(
            std::make_shared<Caja>(std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro),
                                   caja),
            v.enlace);
    }

    // Sizes derive from the base letter size, 11 for large cards and 8.5 for small ones: the price
    // is 1.6 times that, so 17.6 or 13.6. The isEmpty test guards front(), and a product without
    // photos passes nullopt to k.foto.
    Bloque tarjeta(const FilaProducto& p, bool grande) const {
        const double a = grande ? 11 : 8.5;
        std::vector<HijoDePila> capas{
            {k.foto(p.fotos.isEmpty() ? std::nullopt : std::optional(p.fotos.front()), 0,
                    {.agotado = p.agotado}),
             std::nullopt}};
        // This seal uses the product's own discount, not the flyer-wide sello.
        if (p.precio && p.precio->rebaja) {
            const double b = grande ? 64 : 46;
            capas.push_back(
                {conSello(b, {escrito(*p.precio->rebaja,
                                      alCentro(montserrat(grande ? 13 : 9.5, _Pincel::blanco)))}),
                 Posicion{.arriba = 6, .derecha = 6}});
        }
        // A sold-out product keeps its discount seal, so the band starts below it: the large seal
        // ends at 6 + 64 = 70 and the band begins at 100; the small one ends at 52 and the band
        // begins at 60.
        if (p.agotado) {
            EstiloDeCaja banda;
            banda.fondo = kNegroBF;
            banda.relleno.arriba = banda.relleno.abajo = 4;
            capas.push_back(
                {std::make_shared<Caja>(
                     escrito(QStringLiteral("AGOTADO"), alCentro(montserrat(a, kAmarilloBF, 3))),
                     banda),
                 Posicion{.izquierda = 0, .arriba = grande ? 100.0 : 60.0, .derecha = 0}});
        }
        const Bloque foto =
            std::make_shared<AreaDeEnlace>(std::make_shared<Pila>(std::move(capas)), p.enlace);

        EstiloDeLetra nombre = montserrat(1.05 * a, _Pincel::blanco);
        nombre.parrafo.maxLineas = 2;
        std::vector<Bloque> col{
            std::make_shared<AreaDeEnlace>(escrito(p.nombre.toUpper(), nombre), p.enlace),
            alto(0.4 * a)};
        // With variants the prices appear on their own rows, so the product's tag is left out to
        // avoid a second, competing price.
        if (p.precio && p.variantes.empty()) {
            col.push_back(etiquetaDePrecio(*p.precio, 1.6 * a, 0.6 * a, 0.25 * a));
        }
        for (const FilaVariante& v : p.variantes) {
            col.push_back(varianteOscura(v, 0.95 * a));
        }
        // The end date depends on the product's price alone, so it also appears under a list of
        // variants, where the tag is omitted.
        if (p.precio && p.precio->hasta) {
            col.push_back(alto(3));
            col.push_back(escrito(p.precio->hasta->toUpper(), montserrat(0.7 * a, kApagadoBF, 1)));
        }
        EstiloDeCaja texto;
        texto.relleno = Lados::todos(0.8 * a);
        EstiloDeCaja caja;
        caja.fondo = kTarjetaBF;
        Trazo borde;
        borde.color = kBordeDeTarjetaBF;
        borde.grosor = 0.8;
        caja.bordes(borde);
        // The padding belongs to the inner text box, not to the card, so the photo reaches the
        // card's border on both sides.
        return std::make_shared<Caja>(
            std::make_shared<Columna>(
                std::vector<Bloque>{
                    foto,
                    std::make_shared<Caja>(
                        std::make_shared<Columna>(std::move(col), Alineado::izquierda), texto)},
                Alineado::justificado),
            caja);
    }

    // Shows at most two photos, each 64 wide with a gap of 6, then a further gap of 8: two photos
    // put the text 148 from the row's start, and none puts it at 8.
    Bloque caja(const FilaCombo& c) const {
        std::vector<CeldaDeFila> fila;
        for (int i = 0; i < std::min<int>(2, int(c.fotos.size())); ++i) {
            fila.push_back(fija(k.foto(c.fotos[i], 0, {.lado = 64}), 64));
            fila.push_back(hueco(6));
        }
        fila.push_back(hueco(8));
        fila.push_back(resto(std::make_shared<Columna>(
            std::vector<Bloque>{escrito(c.nombre.toUpper(), montserrat(14, _Pincel::blanco)),
                                escrito(c.contenido, k.t(9, {.color = kApagadoBF}))},
            Alineado::izquierda)));
        // The saving is nested under the price, so a combo without a price shows neither.
        if (c.precio) {
            std::vector<Bloque> precio{etiquetaDePrecio(*c.precio, 18, 8, 3)};
            if (c.ahorro) {
                precio.push_back(escrito(c.ahorro->toUpper(), montserrat(9, kRojoBF)));
            }
            fila.push_back(
                natural(std::make_shared<Columna>(std::move(precio), Alineado::derecha)));
        }
        EstiloDeCaja marco;
        marco.fondo = kTarjetaBF;
        Trazo borde;
        borde.color = kAmarilloBF;
        borde.grosor = 1;
        marco.bordes(borde);
        marco.relleno = Lados::todos(10);
        marco.margen.abajo = 10;
        return std::make_shared<AreaDeEnlace>(
            std::make_shared<Caja>(std::make_shared<Fila>(std::move(fila), 0, Vertical::centro),
                                   marco),
            c.enlace);
    }

    // The first section is the showcase, with large cards two to a row; later sections use small
    // cards three to a row. Blocks are moved into one flat list whose order is the reading order,
    // with the combos last.
    std::vector<Bloque> paginas() const {
        const DatosCatalogo& datos = *k.datos;
        std::vector<Bloque> todo;
        for (size_t i = 0; i < datos.secciones.size(); ++i) {
            const bool grande = i == 0;
            std::vector<Bloque> tarjetas;
            for (const FilaProducto& p : datos.secciones[i].filas) {
                tarjetas.push_back(tarjeta(p, grande));
            }
            std::vector<Bloque> filas = _enFilas(tarjetas, grande ? 2 : 3, 12);
            filas.push_back(alto(8));
            for (Bloque& b : _conTitulo(tituloBF(datos.secciones[i].titulo), std::move(filas))) {
                todo.push_back(std::move(b));
            }
        }
        // The test keeps a Combos heading from appearing with nothing under it.
        if (!datos.combos.empty()) {
            std::vector<Bloque> cajas;
            for (const FilaCombo& c : datos.combos) {
                cajas.push_back(caja(c));
            }
            for (Bloque& b : _conTitulo(tituloBF(QStringLiteral("Combos")), std::move(cajas))) {
                todo.push_back(std::move(b));
            }
        }
        return todo;
    }

    Bloque contraportada() const {
        std::vector<Bloque> col{
            escrito(QStringLiteral("¿TE LO\nVAS A\nPERDER?"), montserrat(64, kNegroBF, -2, -6)),
            alto(18),
            escrito(QStringLiteral("Escríbenos ya: las ofertas vuelan."), montserrat(15, kNegroBF)),
            alto(28), k.whatsappGrande(kNegroBF, {.qr = 100})};
        // Completes the column with the closing contact lines, so it has to run before col is
        // moved into the stack below.
        cerrarContratapa(col, {24, kNegroBF, 2, kNegroBF, montserrat(11, kNegroBF),
                               k.t(9, {.color = kNegroBF})});
        // The column's height repeats its offsets, page height less 90 above and 70 below; change
        // them in both places. The band swaps its two colours because this page is yellow.
        return std::make_shared<Pila>(
            std::vector<HijoDePila>{
                {hoja(kAmarilloBF), Posicion{.izquierda = 0, .arriba = 0}},
                {bandaBF(kNegroBFSvg, kAmarilloBFSvg), Posicion{.izquierda = 0, .abajo = 0}},
                {std::make_shared<Columna>(std::move(col), Alineado::izquierda,
                                           kA4AltoExacto - 90 - 70),
                 Posicion{.izquierda = 50, .arriba = 90, .derecha = 50, .abajo = 70}}},
            kA4AltoExacto);
    }

    // Empty when there is no discount to announce; portada tests it before dereferencing.
    const std::optional<QString> sello;
};

}  // namespace

// Paints the ground, then slanted stripes over it. Each stripe is paso wide with a gap of paso
// after it, and its foot lies alto to the left of its top, a 45 degree slant. paso has to be above
// zero, or the loop never reaches its end.
QString _franjas(const QString& fondo, const QString& franjas, double ancho, double alto,
                 double paso) {
    QString svg = QStringLiteral("<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"%3\"/>")
                      .arg(_n(ancho), _n(alto), fondo);
    // Runs past the right edge because the slant brings a stripe's foot back inside. For 300 by 8
    // with paso 6, x goes -8, 4, 16 and so on to 304; that last stripe starts outside at the top,
    // yet its foot spans 296 to 302 and fills the corner.
    for (double x = -alto; x < ancho + alto; x += 2 * paso) {
        svg += QStringLiteral("<polygon points=\"%1,0.0 %2,0.0 %3,%4 %5,%4\" fill=\"%6\"/>")
                   .arg(_n(x), _n(x + paso), _n(x + paso - alto), _n(alto), _n(x - alto), franjas);
    }
    return svg;
}

// Centre and radius are all r, so the star occupies a square of side 2r starting at the origin,
// the size conSello gives its drawing.
QString _sello(double r) {
    return _estrella(QStringLiteral("#FF3B5C"), r, r, r, {.interior = 0.84, .puntas = 22});
}

void _blackFriday(Flujo& documento, const _Pincel& kit) {
    BlackFriday(kit).armar(documento);
}

}  // namespace catalogo
