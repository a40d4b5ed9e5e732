/*
 * Lays out a Valentine's Day catalogue as A4 pages: a cover, inner pages that list combos and
 * products, and a back cover. Control enters at _sanValentin, which builds a short-lived
 * SanValentin. Its constructor first flattens combos and sections into one list of pieces, and
 * armar then turns that list into blocks and hands them to entreTapas with both covers. Drawing
 * methods are const and read only that prepared list, the cover photo and the kit, so construction
 * has to finish before any layout. Arch corners and scattered hearts come from two free functions
 * at the end, which sit outside the anonymous namespace.
 */
#include "core/catalogo/catalogo_pdf.h"
#include "core/catalogo/catalogo_temporada.h"

#include "core/pdf/maqueta/disposicion.h"

namespace catalogo {

namespace {

const QColor kVinoSV{0x7A, 0x1C, 0x3A};
const QColor kRosaSV{0xD9, 0x46, 0x5F};
const QColor kRuborSV{0xFF, 0xF7, 0xF8};
const QColor kRosaPalidoSV{0xF7, 0xD9, 0xDE};
// Same colour as kRosaSV, spelled as text because the heart drawings take their colour as an SVG
// string; change both together.
const QString kRosaSVSvg = QStringLiteral("#D9465F");
const QString kPlayfairSV = QStringLiteral("Playfair Display");
const QString kCaveatSV = QStringLiteral("Caveat");
const QString kInterSV = QStringLiteral("Inter");

// The hearts are scattered over the same width and height as the canvas they are drawn on. Giving
// the two calls different sizes would crop the pattern or leave part of the page bare.
Bloque corazonesSV(int n, qint64 semilla, const QString& color = kRosaSVSvg) {
    return _dibujo(_corazones(n, semilla, kA4AnchoExacto, kA4AltoExacto, color), kA4AnchoExacto,
                   kA4AltoExacto);
}

// Yields no value when the list is too short, so a combo with one photo simply gets no small
// second picture.
std::optional<QString> primeraSV(const QStringList& fotos, int i = 0) {
    return fotos.size() > i ? std::optional(fotos[i]) : std::nullopt;
}

// One combo or product as the inner pages show it beside its arch photo.
struct PiezaSV {
    // The constructor fills this struct by position. The two photos share a type, as do several of
    // the texts, so reordering fields would still compile and quietly swap content.
    std::optional<QString> foto;
    std::optional<QString> fotoChica;
    // Small line above the name: a fixed phrase for combos, the section title for products. pieza
    // upper-cases it.
    QString antes;
    QString nombre;
    std::optional<QString> descripcion;
    QString enlace;
    bool agotado = false;
    Bloque precioYMas;  // none: nothing between the description and the button
};

// The values a Valentine's catalogue shares among its pages.
class SanValentin : ModeloDeTemporada {
public:
    explicit SanValentin(const _Pincel& kit) : ModeloDeTemporada(kit) {
        const DatosCatalogo& datos = *k.datos;
        for (const FilaCombo& c : datos.combos) {
            Bloque precio;
            // Without a price the block stays null and the saving is dropped too, since it only
            // appears beneath a price.
            if (c.precio) {
                std::vector<Bloque> col{
                    k.precioEn(*c.precio, _Pincel::gris, kVinoSV, kInterSV, 18)};
                if (c.ahorro) {
                    col.push_back(escrito(*c.ahorro, k.t(10, {.color = kRosaSV, .negrita = true})));
                }
                precio = std::make_shared<Columna>(std::move(col), Alineado::izquierda);
            }
            piezas.push_back({primeraSV(c.fotos), primeraSV(c.fotos, 1),
                              QStringLiteral("Combo para regalar"), c.nombre, c.contenido, c.enlace,
                              false, precio});
        }
        // Products follow all the combos in the same list, so the left-right alternation in pieza
        // runs on across section boundaries instead of restarting at each one.
        for (const Seccion& s : datos.secciones) {
            for (const FilaProducto& f : s.filas) {
                Bloque precio;
                // Variants win over the product's own price: when there is at least one, f.precio
                // is not consulted. With neither, precio stays null and pieza leaves it out.
                if (!f.variantes.empty()) {
                    std::vector<Bloque> lineas;
                    for (const FilaVariante& v : f.variantes) {
                        lineas.push_back(k.variante(v, 9.5));
                    }
                    EstiloDeCaja ancho;
                    ancho.ancho = 230;
                    precio =
                        std::make_shared<Caja>(std::make_shared<Columna>(std::move(lineas)), ancho);
                } else if (f.precio) {
                    precio = k.precioEn(*f.precio, _Pincel::gris, kVinoSV, kInterSV, 18, true);
                }
                piezas.push_back({primeraSV(f.fotos), std::nullopt, s.titulo, f.nombre,
                                  f.descripcion, f.enlace, f.agotado, precio});
            }
        }
        destacada = fotoDeTapa(datos);
    }

    void armar(Flujo& documento) const {
        const Bloque cabecera = std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                natural(escrito(k.datos->tienda.nombre,
                                k.letra(kPlayfairSV, kVinoSV, 10, {.negrita = true}))),
                resto(flexible()),
                natural(escrito(k.datos->titulo, k.letra(kCaveatSV, kRosaSV, 16)))},
            0, Vertical::centro);
        std::vector<Bloque> contenido;
        // The position in the list is passed along because its parity decides which side the photo
        // goes on.
        for (size_t i = 0; i < piezas.size(); ++i) {
            contenido.push_back(pieza(int(i), piezas[i]));
        }
        entreTapas(
            documento, portada(),
            {{52, 40, 52, 34},
             _paginaDe(kRuborSV, {{corazonesSV(10, 23), Posicion{.izquierda = 0, .arriba = 0}}}),
             cabecera,
             _Pincel::gris,
             kVinoSV,
             std::move(contenido)},
            contraportada());
    }

private:
    // Draws an arch outline shifted 10 right and 10 down from the photo, so it shows along the
    // right and bottom edges. The box is therefore 10 larger each way: a 200 by 255 photo occupies
    // 210 by 265, and callers must reserve that larger size.
    Bloque fotoEnArco(const std::optional<QString>& foto, double a, double b,
                      bool agotado = false) const {
        // The inset of 0.6 keeps the 1.1-wide stroke, 0.55 on each side of the path, inside the
        // canvas. For a = 200 the radius is 99.4, and the arc runs from x 0.6 to 199.4, exactly
        // two radii, with its top at y 0.6.
        const double r = a / 2 - 0.6;
        const QString contorno =
            QStringLiteral(
                "<path d=\"M0.6 %1 L0.6 %2 A%3 %3 0 0 1 %4 %2 L%4 %1 Z\" fill=\"none\" "
                "stroke=\"%5\" stroke-width=\"1.1\"/>")
                .arg(_n(b - 0.6), _n(a / 2), _n(r), _n(a - 0.6), _hex(kVinoSV));
        // Must grow by the same 10 as the outline's offset below.
        EstiloDeCaja caja;
        caja.ancho = a + 10;
        caja.alto = b + 10;
        return std::make_shared<Caja>(
            std::make_shared<Pila>(
                std::vector<HijoDePila>{
                    {_dibujo(contorno, a, b), Posicion{.izquierda = 10, .arriba = 10}},
                    {k.fotoEn(foto, a, b, {.agotado = agotado, .esquinas = _arco(a)}),
                     Posicion{.izquierda = 0, .arriba = 0}}},
                b + 10),
            caja);
    }

    Bloque pieza(int i, const PiezaSV& p) const {
        const bool fotoALaIzquierda = i % 2 == 0;
        // Text aligns towards the photo: left when the photo is on its left, right when it is on
        // its right.
        const Alineado lado = fotoALaIzquierda ? Alineado::izquierda : Alineado::derecha;
        std::vector<HijoDePila> capas{{fotoEnArco(p.foto, 200, 255, p.agotado), std::nullopt}};
        // The second photo sits in the bottom right corner on a white disc; 3 of padding around 86
        // makes it 92 across.
        if (p.fotoChica) {
            EstiloDeCaja blanco;
            blanco.circulo = true;
            blanco.fondo = _Pincel::blanco;
            blanco.relleno = Lados::todos(3);
            capas.push_back(
                {std::make_shared<Caja>(k.fotoEn(p.fotoChica, 86, 86, {.circulo = true}), blanco),
                 Posicion{.derecha = 0, .abajo = 0}});
        }
        const Bloque fotos = std::make_shared<Pila>(std::move(capas));

        // The name and the order button both lead to p.enlace. Names of up to 18 UTF-16 units are
        // set at 24, and from 19 on at 20, to leave long names more room.
        std::vector<Bloque> texto{
            _dibujo(_corazon(11, 6, 20, {.relleno = kRosaSVSvg}), 22, 20), alto(4),
            escrito(p.antes.toUpper(),
                    k.t(8.5, {.color = kRosaSV, .espacio = 2.5, .negrita = true})),
            alto(2),
            std::make_shared<AreaDeEnlace>(
                escrito(p.nombre,
                        alineado(k.letra(kPlayfairSV, kVinoSV, p.nombre.size() <= 18 ? 24 : 20,
                                         {.negrita = true}),
                                 lado)),
                p.enlace)};
        if (p.descripcion) {
            texto.push_back(alto(4));
            texto.push_back(
                escrito(*p.descripcion, alineado(k.t(10, {.color = _Pincel::gris}), lado)));
        }
        // Both gaps are added even when there is no price block, leaving 18 between the text above
        // and the button.
        texto.push_back(alto(8));
        if (p.precioYMas) {
            texto.push_back(p.precioYMas);
        }
        texto.push_back(alto(10));
        texto.push_back(k.pedir(p.enlace, 8.5, {.lleno = true}));
        const CeldaDeFila columna{std::make_shared<Columna>(std::move(texto), lado),
                                  {AnchoEnFila::resto, 0}};
        // The photo cell is 210 wide, matching the box fotoEnArco returns for a 200-wide photo,
        // and the text takes what remains after the 30 gap. Mirroring the layout only reverses the
        // cell order.
        std::vector<CeldaDeFila> celdas;
        if (fotoALaIzquierda) {
            celdas = {fija(fotos, 210), hueco(30), columna};
        } else {
            celdas = {columna, hueco(30), fija(fotos, 210)};
        }
        EstiloDeCaja fuera;
        fuera.margen.arriba = fuera.margen.abajo = 16;
        return entero(std::make_shared<Caja>(
            std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro), fuera));
    }

    Bloque portada() const {
        const DatosCatalogo& datos = *k.datos;
        EstiloDeCaja cielo;
        cielo.ancho = kA4AnchoExacto;
        cielo.alto = kA4AltoExacto;
        cielo.degradado =
            Degradado{.desde = {0, 0},
                      .hasta = {0, 1},
                      .paradas = {{0, QColor(0xF6, 0xD3, 0xDA)}, {1, QColor(0xFF, 0xF6, 0xF7)}}};
        std::vector<CeldaDeFila> tienda;
        // When the logo has no loaded picture, its gap is skipped as well, so the shop name stays
        // centred by itself.
        if (k.recursos->foto(datos.tienda.logo)) {
            tienda.push_back(fija(k.logo(26), 26));
            tienda.push_back(hueco(8));
        }
        tienda.push_back(natural(
            escrito(datos.tienda.nombre, k.letra(kPlayfairSV, kVinoSV, 14, {.negrita = true}))));
        std::vector<Bloque> titulo{
            escrito(datos.titulo,
                    alineado(k.letra(kCaveatSV, kVinoSV, 96, {.negrita = true}), Alineado::centro)),
            escrito(QStringLiteral("SAN VALENTÍN  ·  14 DE FEBRERO"),
                    k.t(10, {.color = kRosaSV, .espacio = 3.5, .negrita = true}))};
        if (datos.texto) {
            EstiloDeCaja ancho;
            ancho.ancho = 340;
            titulo.push_back(alto(12));
            titulo.push_back(std::make_shared<Caja>(
                escrito(*datos.texto, alineado(k.t(11.5, {.color = kVinoSV}), Alineado::centro)),
                ancho));
        }
        // The code and its link share one address, so scanning and clicking lead to the same
        // place. The cell width derives from the code's size, 1.12 * 52 = 58.24, so change both
        // 52s together.
        const Bloque alDia = std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                fija(std::make_shared<AreaDeEnlace>(k.qr(datos.enlaceBase, 52, kVinoSV),
                                                    datos.enlaceBase),
                     1.12 * 52),
                hueco(12),
                natural(std::make_shared<Columna>(
                    std::vector<Bloque>{
                        escrito(QStringLiteral("Míralo al día en"), k.t(9, {.color = kVinoSV})),
                        escrito(datos.tienda.direccionCorta(),
                                k.t(11.5, {.color = kVinoSV, .negrita = true})),
                        escrito(k.alDia(), k.t(8.5, {.color = kVinoSV}))},
                    Alineado::izquierda))},
            0, Vertical::centro);
        // Layers go from back to front, with the gradient first. The left offset 147.64 centres
        // the 300-wide arch box on a 595.28-wide page: (595.28 - 300) / 2. The title starts at
        // 470, above the photo's lower edge at 110 + 380 = 490, so it overlaps the photo by design
        // of these offsets and has to come after it.
        return std::make_shared<Pila>(
            std::vector<HijoDePila>{
                {std::make_shared<Caja>(nullptr, cielo), Posicion{.izquierda = 0, .arriba = 0}},
                {corazonesSV(34, 5), Posicion{.izquierda = 0, .arriba = 0}},
                {std::make_shared<Columna>(std::vector<Bloque>{std::make_shared<Fila>(
                                               std::move(tienda), 0, Vertical::centro)},
                                           Alineado::centro),
                 Posicion{.izquierda = 0, .arriba = 40, .derecha = 0}},
                {fotoEnArco(destacada, 290, 380), Posicion{.izquierda = 147.64, .arriba = 110}},
                {std::make_shared<Columna>(std::move(titulo), Alineado::centro),
                 Posicion{.izquierda = 0, .arriba = 470, .derecha = 0}},
                {std::make_shared<Columna>(std::vector<Bloque>{alDia}, Alineado::centro),
                 Posicion{.izquierda = 0, .derecha = 0, .abajo = 40}}},
            kA4AltoExacto);
    }

    Bloque contraportada() const {
        std::vector<Bloque> col{
            escrito(QStringLiteral("Escríbenos"),
                    k.letra(kCaveatSV, kRosaPalidoSV, 60, {.negrita = true})),
            escrito(QStringLiteral("con amor"),
                    k.letra(kPlayfairSV, _Pincel::blanco, 34, {.negrita = true})),
            alto(12),
            escrito(QStringLiteral("Te ayudamos a elegir y lo envolvemos para regalar."),
                    k.t(12.5, {.color = _Pincel::blanco})),
            alto(30),
            k.whatsappGrande(_Pincel::blanco, {.qrTinta = kVinoSV})};
        // Adds the closing blocks to col, so it has to run before col is moved into the page
        // below.
        cerrarContratapa(col, {26, kRosaPalidoSV, 0.6, _Pincel::blanco,
                               k.t(11, {.color = _Pincel::blanco, .negrita = true}),
                               k.t(9, {.color = kRosaPalidoSV})});
        // The column's height is the page minus its top offset of 120 and bottom offset of 50;
        // altering either offset means altering that subtraction. The hearts use the text form of
        // kRosaPalidoSV.
        return std::make_shared<Pila>(
            std::vector<HijoDePila>{
                {hoja(kVinoSV), Posicion{.izquierda = 0, .arriba = 0}},
                {corazonesSV(30, 9, QStringLiteral("#F7D9DE")),
                 Posicion{.izquierda = 0, .arriba = 0}},
                {std::make_shared<Columna>(std::move(col), Alineado::izquierda,
                                           kA4AltoExacto - 120 - 50),
                 Posicion{.izquierda = 60, .arriba = 120, .derecha = 60, .abajo = 50}}},
            kA4AltoExacto);
    }

    std::vector<PiezaSV> piezas;
    std::optional<QString> destacada;
};

}  // namespace

// Rounds two corners by half the width so they meet in a semicircle, and leaves the other two
// square: a width of 200 gives {100, 100, 0, 0}.
std::array<double, 4> _arco(double ancho) {
    return {ancho / 2, ancho / 2, 0, 0};
}

QString _corazones(int n, qint64 semilla, double ancho, double alto, const QString& color) {
    // The generator starts afresh from semilla on each call, so one page's hearts do not depend on
    // what was drawn before.
    _Azar azar(semilla);
    QString svg;
    for (int i = 0; i < n; ++i) {
        // Six draws are taken per heart, in separate statements, because C++ does not fix the
        // order in which function arguments are evaluated. Adding, removing or reordering a draw
        // changes the whole pattern for a given seed.
        const double r1 = azar.siguiente();
        const double r2 = azar.siguiente();
        const double r3 = azar.siguiente();
        const double r4 = azar.siguiente();
        const double r5 = azar.siguiente();
        const double r6 = azar.siguiente();
        // For draws between 0 and 1, the turn spans -25 to 25, the opacity 0.12 to 0.40 and the
        // size below 10 to 34. A draw of 0.5 gives 0, 0.26 and 22.
        OpcionesDeCorazon o{.giro = -25 + 50 * r6, .op = 0.12 + 0.28 * r5};
        // Above 0.6 the heart is filled; at 0.6 or less it is only outlined.
        if (r1 > 0.6) {
            o.relleno = color;
        } else {
            o.trazo = color;
        }
        svg += _corazon(r2 * ancho, r3 * alto, 10 + 24 * r4, o);
    }
    return svg;
}

void _sanValentin(Flujo& documento, const _Pincel& kit) {
    SanValentin(kit).armar(documento);
}

}  // namespace catalogo
