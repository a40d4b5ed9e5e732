/*
 * Lays out the Christmas form of the catalogue: a cover, framed content pages with product cards,
 * an optional wish-list page and a back page. _navidad makes a short-lived Navidad, whose armar
 * builds one GrupoDePaginas per part and adds them to the Flujo in reading order. The class holds
 * the _Pincel by reference and the frame drawing as shared state; its methods only read them. The
 * functions after the class produce the ornaments, mostly as SVG text that _dibujo turns into a
 * Bloque, and the cover and back page share the same night background and hanging ornaments.
 */
#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"

namespace catalogo {

namespace {

// The model's own colours, whatever the catalogue's palette.
const QColor kOroNavidad{0xC9, 0xA2, 0x4A};
const QColor kCremaNavidad{0xFB, 0xF6, 0xEC};
const QColor kVerdeNavidad{0x0E, 0x3B, 0x2E};
const QColor kRojoNavidad{0xA3, 0x26, 0x2A};
const QColor kOroPalidoNavidad{0xE9, 0xD8, 0xA6};
// The same gold as kOroNavidad, written out for the SVG strings. A change to one needs the same
// change to the other, or frames and borders drift apart.
const QString kOroSvgNavidad = QStringLiteral("#C9A24A");
// The SVG twin of kCremaNavidad, to be kept equal to it.
const QString kCremaSvgNavidad = QStringLiteral("#FBF6EC");

const QString kPlayfairNavidad = QStringLiteral("Playfair Display");
const QString kCaveatNavidad = QStringLiteral("Caveat");

// The shortest decimal form: 0.25, 0.2, 1.
QString cortoNavidad(double v) {
    // Fifteen digits drop the binary tail of a double: 0.18 gives "0.18", where seventeen digits
    // would give "0.17999999999999999".
    return QString::number(v, 'g', 15);
}

Bloque altoNavidad(double alto) {
    return std::make_shared<Espacio>(alto);
}

// The height is 0, so the spacer widens a row without making it taller.
Bloque anchoNavidad(double ancho) {
    return std::make_shared<Espacio>(0, ancho);
}

CeldaDeFila fijaNavidad(Bloque b, double ancho) {
    return {std::move(b), {AnchoEnFila::fijo, ancho}};
}

CeldaDeFila naturalNavidad(Bloque b) {
    return {std::move(b), {AnchoEnFila::natural, 0}};
}

CeldaDeFila restoNavidad(Bloque b) {
    return {std::move(b), {AnchoEnFila::resto, 0}};
}

// Works on a copy, so a style held by the caller keeps its own alignment.
EstiloDeLetra alCentro(EstiloDeLetra e) {
    e.parrafo.alineado = Alineado::centro;
    return e;
}

// The element cut to the A4 page.
Bloque enLaHojaNavidad(Bloque b) {
    EstiloDeCaja recorte;
    recorte.recortar = true;
    recorte.ancho = kA4AnchoExacto;
    recorte.alto = kA4AltoExacto;
    return std::make_shared<Caja>(std::move(b), recorte);
}

Bloque conEnlaceNavidad(Bloque b, const QString& enlace) {
    return std::make_shared<AreaDeEnlace>(std::move(b), enlace);
}

// The double gold frame of a content page with a star on each corner of the outer line.
QString marcoNavidad(double w, double h) {
    // Each rectangle loses twice its offset, which centres it on the page: 18 on both sides gives
    // w - 36, and 23 gives w - 46. The lines therefore stay 5 apart all round.
    QString svg = QStringLiteral(
                      "<rect x=\"18\" y=\"18\" width=\"%1\" height=\"%2\" fill=\"none\" "
                      "stroke=\"%5\" stroke-width=\"0.9\"/>"
                      "<rect x=\"23\" y=\"23\" width=\"%3\" height=\"%4\" fill=\"none\" "
                      "stroke=\"%5\" stroke-width=\"0.35\"/>")
                      .arg(_n(w - 36), _n(h - 36), _n(w - 46), _n(h - 46), kOroSvgNavidad);
    const OpcionesDeEstrella esquina{.giro = 0, .interior = 0.3, .puntas = 4};
    // These offsets must equal the 18 of the outer rectangle, or the stars leave its corners.
    for (const QPointF& p :
         {QPointF(18, 18), QPointF(w - 18, 18), QPointF(18, h - 18), QPointF(w - 18, h - 18)}) {
        svg += _estrella(kOroSvgNavidad, p.x(), p.y(), 7, esquina);
    }
    return svg;
}

// Gives the line under a section title by the section's position, and nothing when the cortes
// setting is off.
std::optional<QString> subtituloNavidad(const DatosCatalogo& d, size_t i) {
    if (!d.ajustes.cortes) {
        return std::nullopt;
    }
    const size_t n = d.secciones.size();
    // Tested before i == 0, so a single section counts as the last one: i = 0 and n = 1 give the
    // "regalo inolvidable" text. Writing i + 1 also avoids n - 1, which would wrap around for an
    // unsigned 0.
    if (i + 1 == n) {
        return QStringLiteral("para un regalo inolvidable");
    }
    if (i == 0) {
        return QStringLiteral("detalles para el amigo secreto");
    }
    return QStringLiteral("para los que más quieres");
}

// The values one Christmas catalogue shares among its pages.
class Navidad {
public:
    // Keeps a reference to the caller's _Pincel, so the object must not outlive it. The frame is
    // built once here because the content pages and the list page use the same drawing.
    explicit Navidad(const _Pincel& k) : k(k), marco(marcoNavidad(kA4AnchoExacto, kA4AltoExacto)) {}

    void armar(Flujo& documento) const {
        // The back page needs the WhatsApp number: fail before laying out anything.
        GrupoDePaginas atras =
            k.tema({kA4AnchoExacto, kA4AltoExacto}, Lados{}).grupo({contratapa()});
        // Lados{} leaves the spacing to the page itself: tapa places its layers by position, and
        // contratapa brings its own padding.
        documento.anadir(k.tema({kA4AnchoExacto, kA4AltoExacto}, Lados{}).grupo({tapa()}));
        documento.anadir(paginas());
        if (k.datos->ajustes.conLista) {
            documento.anadir(lista());
        }
        documento.anadir(std::move(atras));
    }

    // Builds a product card: the photo on top, then name, price or variants, and the order button.
    // Photo, name and button each carry the product's link.
    Bloque tarjeta(const FilaProducto& p) const {
        std::vector<HijoDePila> capas;
        capas.reserve(2);
        // A product without photos passes nullopt to k.foto, so front() is not called on an empty
        // list and the card keeps its photo layer.
        capas.push_back(
            {k.foto(p.fotos.isEmpty() ? std::nullopt : std::optional(p.fotos.front()), 0),
             std::nullopt});
        // The sale tag is pushed after the photo so that it lies on top of it, 5 in from the left
        // and top edges.
        if (p.precio && p.precio->rebaja) {
            capas.push_back({k.etiqueta(*p.precio->rebaja, kRojoNavidad, 7),
                             Posicion{.izquierda = 5, .arriba = 5}});
        }
        EstiloDeLetra nombre = alCentro(letra(kPlayfairNavidad, kVerdeNavidad, 10.5, true));
        // Caps the name at two lines, so a long one cannot stretch its card far beyond its
        // neighbours in the row.
        nombre.parrafo.maxLineas = 2;
        std::vector<Bloque> col{
            altoNavidad(7), conEnlaceNavidad(escrito(p.nombre, nombre), p.enlace), altoNavidad(3)};
        // A product with variants shows their prices in the loop below and not its own, which
        // leaves one place to read each price.
        if (p.precio && p.variantes.empty()) {
            col.push_back(
                k.precioEn(*p.precio, _Pincel::gris, kRojoNavidad, QStringLiteral("Inter"), 12));
        }
        for (const FilaVariante& v : p.variantes) {
            EstiloDeCaja lados;
            lados.relleno.izquierda = lados.relleno.derecha = 2;
            col.push_back(std::make_shared<Caja>(k.variante(v, 7.8), lados));
        }
        col.push_back(altoNavidad(6));
        col.push_back(k.pedir(p.enlace, 7.2, {.lleno = true, .texto = QStringLiteral("Pedir")}));

        EstiloDeCaja caja;
        caja.fondo = _Pincel::blanco;
        Trazo borde;
        borde.color = kOroNavidad;
        borde.grosor = 0.7;
        caja.bordes(borde);
        caja.relleno = Lados::todos(6);
        return std::make_shared<Caja>(
            std::make_shared<Columna>(
                std::vector<Bloque>{
                    conEnlaceNavidad(std::make_shared<Pila>(std::move(capas)), p.enlace),
                    std::make_shared<Columna>(std::move(col), Alineado::centro)},
                Alineado::justificado),
            caja);
    }

    Bloque tituloNavidad(const QString& titulo, const std::optional<QString>& subtitulo) const {
        const auto estrella = [] {
            return _dibujo(_estrella(kOroSvgNavidad, 7, 7, 7), 14, 14);
        };
        // The title cell has its natural width, so the two stars stay 10 away from the text
        // whether the title is short or long.
        std::vector<Bloque> col{std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                fijaNavidad(estrella(), 14), fijaNavidad(anchoNavidad(10), 10),
                naturalNavidad(
                    escrito(titulo, alCentro(letra(kPlayfairNavidad, kVerdeNavidad, 22, true)))),
                fijaNavidad(anchoNavidad(10), 10), fijaNavidad(estrella(), 14)},
            0, Vertical::centro)};
        if (subtitulo) {
            col.push_back(escrito(*subtitulo, alCentro(letra(kCaveatNavidad, kRojoNavidad, 17))));
        }
        col.push_back(altoNavidad(4));
        col.push_back(_separador(160, 8));
        EstiloDeCaja caja;
        caja.relleno.arriba = 4;
        caja.relleno.abajo = 12;
        return std::make_shared<Caja>(std::make_shared<Columna>(std::move(col), Alineado::centro),
                                      caja);
    }

private:
    EstiloDeLetra letra(const QString& familia, const QColor& color, double tam,
                        bool negrita = false) const {
        return k.letra(familia, color, tam, {.negrita = negrita});
    }

    // Gives a cream page with the gold frame, plus any extra layers. The list page passes its
    // snowflake this way; the content pages pass nothing.
    Bloque hojaDeNavidad(std::vector<HijoDePila> encima = {}) const {
        // The frame goes in at the front, which puts it beneath the layers the caller supplied.
        encima.insert(encima.begin(), HijoDePila{_dibujo(marco, kA4AnchoExacto, kA4AltoExacto),
                                                 Posicion{.izquierda = 0, .arriba = 0}});
        return _paginaDe(kCremaNavidad, std::move(encima));
    }

    // Stacks four layers: night background, hanging ornaments, the title column and the block with
    // QR code and address.
    Bloque tapa() const {
        const DatosCatalogo& d = *k.datos;
        std::vector<Bloque> col;
        // Asks the resources for the picture first, so a shop whose logo is not there gets neither
        // an empty ring nor the gap below it.
        if (k.recursos->foto(d.tienda.logo)) {
            EstiloDeCaja aro;
            aro.circulo = true;
            aro.relleno = Lados::todos(3);
            Trazo oro;
            oro.color = kOroNavidad;
            oro.grosor = 1;
            aro.bordes(oro);
            // The 40 logo plus 3 of padding on both sides makes 46. All three numbers change
            // together.
            aro.ancho = aro.alto = 46;
            col.push_back(std::make_shared<Caja>(k.logo(40), aro));
            col.push_back(altoNavidad(10));
        }
        col.push_back(
            escrito(d.tienda.nombre.toUpper(),
                    alCentro(k.t(10, {.color = kOroNavidad, .espacio = 4, .negrita = true}))));
        col.push_back(altoNavidad(14));
        col.push_back(
            escrito(d.titulo, alCentro(letra(kPlayfairNavidad, kCremaNavidad, 88, true))));
        // Turned clockwise as seen: the layer turns counter-clockwise for positive angles.
        col.push_back(std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                fijaNavidad(anchoNavidad(150), 150),
                naturalNavidad(std::make_shared<Girado>(
                    escrito(QStringLiteral("Felices fiestas"),
                            letra(kCaveatNavidad, kOroPalidoNavidad, 40, true)),
                    -0.06))},
            0, Vertical::arriba));
        col.push_back(altoNavidad(18));
        col.push_back(_separador(220));
        col.push_back(altoNavidad(14));
        if (d.texto) {
            EstiloDeCaja caja;
            caja.ancho = 360;
            col.push_back(std::make_shared<Caja>(
                escrito(*d.texto, alCentro(k.t(12, {.color = kCremaNavidad}))), caja));
        }
        col.push_back(altoNavidad(12));
        col.push_back(
            escrito(QStringLiteral("GUÍA DE REGALOS ") + QString::number(d.fecha.date().year()),
                    alCentro(k.t(9, {.color = kOroNavidad, .espacio = 3, .negrita = true}))));

        const Bloque direccion = std::make_shared<Columna>(
            std::vector<Bloque>{
                escrito(QStringLiteral("Míralo al día en"), k.t(9, {.color = kCremaNavidad})),
                conEnlaceNavidad(escrito(d.tienda.direccionCorta(),
                                         k.t(12, {.color = kCremaNavidad, .negrita = true})),
                                 d.enlaceBase),
                escrito(k.alDia(), k.t(8.5, {.color = kOroPalidoNavidad}))},
            Alineado::izquierda);
        // This is 64.96, and it follows the 58 passed to k.qr in the row below.
        const double ladoQr = 1.12 * 58;  // the kit's QR box with its white border
        const Bloque abajo = std::make_shared<Columna>(
            std::vector<Bloque>{std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    fijaNavidad(conEnlaceNavidad(k.qr(d.enlaceBase, 58), d.enlaceBase), ladoQr),
                    fijaNavidad(anchoNavidad(14), 14), naturalNavidad(direccion)},
                0, Vertical::centro)},
            Alineado::centro);

        // The title column starts at 268, below the 230 band of ornaments, and the address block
        // is anchored 44 above the bottom edge. Both set left and right to 0 so that their
        // centring refers to the whole page width.
        return std::make_shared<Pila>(
            std::vector<HijoDePila>{{_fondoNavidadAfuera(), Posicion{.izquierda = 0, .arriba = 0}},
                                    {_dibujo(_bolasColgando(kA4AnchoExacto), kA4AnchoExacto, 230),
                                     Posicion{.izquierda = 0, .arriba = 0}},
                                    {std::make_shared<Columna>(std::move(col), Alineado::centro),
                                     Posicion{.izquierda = 0, .arriba = 268, .derecha = 0}},
                                    {abajo, Posicion{.izquierda = 0, .derecha = 0, .abajo = 44}}},
            kA4AltoExacto);
    }

    // Joins the shop name and catalogue title in capitals for the line at the top of each content
    // page.
    QString cabecera() const {
        const DatosCatalogo& d = *k.datos;
        const QString anio = QString::number(d.fecha.date().year());
        QString linea = d.tienda.nombre.toUpper() + QStringLiteral("   ·   ") + d.titulo.toUpper();
        // The year is added only if the title does not contain it already, so a title that ends in
        // the year does not show it twice. The digits are unaffected by toUpper, so checking the
        // original title is enough.
        if (!d.titulo.contains(anio)) {
            linea += QLatin1Char(' ') + anio;
        }
        return linea;
    }

    // Collects the flowing content: combos first, then each section as a heading followed by rows
    // of cards.
    std::vector<Bloque> cuerpo() const {
        const DatosCatalogo& d = *k.datos;
        std::vector<Bloque> bloques;
        // Without combos the whole part is skipped, its heading and closing gap included.
        if (!d.combos.empty()) {
            bloques.push_back(tituloNavidad(QStringLiteral("Combos para regalar"),
                                            QStringLiteral("dos regalos, un mejor precio")));
            for (const FilaCombo& c : d.combos) {
                bloques.push_back(_comboAncho(k, c));
            }
            bloques.push_back(altoNavidad(8));
        }
        for (size_t i = 0; i < d.secciones.size(); ++i) {
            const Seccion& s = d.secciones[i];
            std::vector<Bloque> tarjetas;
            for (const FilaProducto& p : s.filas) {
                tarjetas.push_back(tarjeta(p));
            }
            std::vector<Bloque> filas = _enFilas(tarjetas, 3, 12);
            // The gap after the section rides on its last row, so it never opens a page alone.
            EstiloDeCaja despues;
            despues.margen.abajo = 8;
            // A section without products yields no rows, and back() on an empty vector would be
            // undefined.
            if (!filas.empty()) {
                filas.back() = std::make_shared<Caja>(filas.back(), despues);
            }
            // Runs after the margin has been wrapped around the last row, so entero covers row and
            // gap together.
            for (Bloque& b : filas) {
                b = entero(std::move(b));
            }
            // Heading and rows go through _conTitulo together instead of being pushed one after
            // the other, so it can treat them as a unit.
            for (Bloque& b :
                 _conTitulo(tituloNavidad(s.titulo, subtituloNavidad(d, i)), std::move(filas))) {
                bloques.push_back(std::move(b));
            }
        }
        return bloques;
    }

    // Describes the content pages: the background, header and footer are functions of the Folio,
    // while the body is a list of blocks for the Flujo to spread over pages.
    GrupoDePaginas paginas() const {
        GrupoDePaginas g;
        g.ancho = kA4AnchoExacto;
        g.alto = kA4AltoExacto;
        g.margenes = {44, 40, 44, 36};
        // Built once and captured by value, so the pages share one block and the lambda keeps it
        // alive after this method returns. The header below works the same way.
        const Bloque fondo = hojaDeNavidad();
        g.fondo = [fondo](const Folio&) {
            return fondo;
        };
        EstiloDeCaja debajo;
        debajo.relleno.abajo = 10;
        const Bloque cabeza = std::make_shared<Caja>(
            escrito(cabecera(),
                    alCentro(k.t(7.5, {.color = kOroNavidad, .espacio = 2.5, .negrita = true}))),
            debajo);
        g.cabecera = [cabeza](const Folio&) {
            return cabeza;
        };
        // Takes the address of the _Pincel behind the reference and does not capture this. The
        // Navidad object is gone once _navidad returns, so a lambda that captured it would be left
        // dangling.
        const _Pincel* kit = &k;
        g.pie = [kit](const Folio& folio) {
            return kit->pieEn(folio, _Pincel::gris, kVerdeNavidad);
        };
        g.contenido = cuerpo();
        return g;
    }

    // One line of the wish list: an empty tick box, the name and, on the right, the price. A
    // product with variants gets them listed under its name, and no price.
    Bloque lineaDeDeseo(const FilaProducto& p) const {
        EstiloDeCaja casilla;
        Trazo verde;
        verde.color = kVerdeNavidad;
        verde.grosor = 1;
        casilla.bordes(verde);
        casilla.ancho = casilla.alto = 12;
        std::vector<Bloque> texto{escrito(p.nombre, k.t(10.5, {.negrita = true}))};
        if (!p.variantes.empty()) {
            texto.push_back(escrito(QStringLiteral("Elige: ") + k.variantesEnLinea(p),
                                    k.t(8.5, {.color = _Pincel::gris})));
        }
        // The box is a Caja without content: its set size of 12 and its border are what make it
        // visible.
        std::vector<CeldaDeFila> celdas{
            fijaNavidad(std::make_shared<Caja>(nullptr, casilla), 12),
            fijaNavidad(anchoNavidad(10), 10),
            restoNavidad(std::make_shared<Columna>(std::move(texto), Alineado::izquierda))};
        if (p.precio && p.variantes.empty()) {
            celdas.push_back(naturalNavidad(
                escrito(p.precio->precio, k.t(10.5, {.color = kVerdeNavidad, .negrita = true}))));
        }
        EstiloDeCaja caja;
        caja.relleno.arriba = caja.relleno.abajo = 5.5;
        Trazo raya;
        raya.color = kOroPalidoNavidad;
        raya.grosor = 0.6;
        caja.abajo = raya;
        return std::make_shared<Caja>(
            std::make_shared<Fila>(std::move(celdas), 0, Vertical::arriba), caja);
    }

    // One fixed page: the WhatsApp block keeps its room, and product lines go in while they fit.
    GrupoDePaginas lista() const {
        const Lados margenes{56, 52, 56, 44};
        // The area inside the margins. Lines are measured against this width and height, and the
        // final column gets the same height, so the fit test below matches what is laid out.
        const double ancho = kA4AnchoExacto - margenes.horizontal();
        const double alto = kA4AltoExacto - margenes.vertical();

        const auto escribir = [this](const QString& nombre) {
            return restoNavidad(escrito(nombre, letra(kCaveatNavidad, kVerdeNavidad, 18)));
        };
        const auto renglon = [] {
            EstiloDeCaja caja;
            caja.alto = 16;
            Trazo oro;
            oro.color = kOroNavidad;
            oro.grosor = 1;
            caja.abajo = oro;
            return restoNavidad(std::make_shared<Caja>(nullptr, caja));
        };
        std::vector<CeldaDeFila> paraDe{escribir(QStringLiteral("Para: ")), renglon(),
                                        fijaNavidad(anchoNavidad(20), 20),
                                        escribir(QStringLiteral("De: ")), renglon()};
        // Both lambdas return cells that take the remaining width. Cells 0 and 3, the labels
        // "Para: " and "De: ", are switched to natural width here, which leaves the rest of the
        // row to the two writing lines. The indices depend on the order of paraDe.
        for (size_t i : {size_t(0), size_t(3)}) {
            paraDe[i].ancho = {AnchoEnFila::natural, 0};
        }
        std::vector<Bloque> col{
            escrito(QStringLiteral("Mi lista para Santa"),
                    letra(kCaveatNavidad, kRojoNavidad, 46, true)),
            escrito(QStringLiteral("Marca lo que te gustaría, tómale una foto y mándanosla por "
                                   "WhatsApp. ¡Nosotros nos encargamos del resto!"),
                    k.t(10.5)),
            altoNavidad(14), std::make_shared<Fila>(std::move(paraDe), 0, Vertical::abajo),
            altoNavidad(16)};
        const Bloque whatsapp = std::make_shared<Columna>(
            std::vector<Bloque>{k.whatsappGrande(
                kVerdeNavidad,
                {.qr = 70, .titulo = QStringLiteral("Mándanos tu lista por WhatsApp")})},
            Alineado::centro);
        // The WhatsApp block is counted first although it is placed last, so the product lines
        // cannot use up its room.
        double usado = whatsapp->alto(ancho);
        for (const Bloque& b : col) {
            usado += b->alto(ancho);
        }
        for (const FilaProducto& p : k.datos->productos()) {
            Bloque linea = lineaDeDeseo(p);
            // The height is added before the test, and the loop ends at the first line that does
            // not fit. With alto 700 and 660 used, a line of 30 gives 690 and goes in; the next
            // gives 720 and ends the loop, unless kHolgura covers the 20. Shorter products further
            // on are not tried, so the list is an unbroken start of the product order.
            usado += linea->alto(ancho);
            if (usado > alto + kHolgura) {
                break;
            }
            col.push_back(std::move(linea));
        }
        // Takes up the height left after the last product line and so pushes the WhatsApp block to
        // the foot of the page.
        col.push_back(flexible());
        col.push_back(whatsapp);

        GrupoDePaginas g;
        g.ancho = kA4AnchoExacto;
        g.alto = kA4AltoExacto;
        g.margenes = margenes;
        EstiloDeCaja lugar;
        lugar.ancho = lugar.alto = 150;
        // The snowflake is centred at 75, 75 in a 150 box. Its arms of 60 and a stroke of 5.4 stay
        // inside that box.
        const Bloque fondo =
            hojaDeNavidad({{_dibujo(_copo(kOroSvgNavidad, 75, 75, 60, 0.18), 150, 150),
                            Posicion{.arriba = 30, .derecha = 30, .ancho = 150, .alto = 150}}});
        g.fondo = [fondo](const Folio&) {
            return fondo;
        };
        // The whole page is a single column of exactly alto. That fixed height is what gives
        // flexible() something to fill.
        g.contenido = {std::make_shared<Columna>(std::move(col), Alineado::justificado, alto)};
        return g;
    }

    // Greeting, large WhatsApp block and contact rows on the night background. The catalogue
    // address and the date are pushed to the bottom by flexible().
    Bloque contratapa() const {
        const DatosCatalogo& d = *k.datos;
        Trazo raya;
        raya.color = kOroNavidad;
        raya.grosor = 0.6;
        std::vector<Bloque> col{escrito(QStringLiteral("¡Felices fiestas!"),
                                        letra(kCaveatNavidad, kOroPalidoNavidad, 54, true)),
                                escrito(QStringLiteral("Escríbenos y envolvemos tus regalos."),
                                        k.t(13, {.color = kCremaNavidad})),
                                altoNavidad(24),
                                k.whatsappGrande(kCremaNavidad, {.qr = 96}),
                                altoNavidad(22),
                                std::make_shared<Regla>(raya),
                                altoNavidad(10)};
        for (Bloque& fila : k.filasDeContacto(kCremaNavidad)) {
            col.push_back(std::move(fila));
        }
        col.push_back(flexible());
        col.push_back(conEnlaceNavidad(
            escrito(QStringLiteral("Todo el catálogo, al día: ") + d.tienda.direccionCorta(),
                    k.t(11, {.color = kCremaNavidad, .negrita = true})),
            d.enlaceBase));
        col.push_back(escrito(k.alDia(), k.t(9, {.color = kOroPalidoNavidad})));

        EstiloDeCaja hoja;
        hoja.ancho = kA4AnchoExacto;
        hoja.alto = kA4AltoExacto;
        // The 250 at the top clears the 230 band of ornaments. Together with 50 at the bottom it
        // makes the 300 that is subtracted from the column's height below, so these numbers change
        // together.
        hoja.relleno = {60, 250, 60, 50};
        return enLaHojaNavidad(std::make_shared<Pila>(
            std::vector<HijoDePila>{{_fondoNavidadAfuera(), Posicion{.izquierda = 0, .arriba = 0}},
                                    {_dibujo(_bolasColgando(kA4AnchoExacto), kA4AnchoExacto, 230),
                                     Posicion{.izquierda = 0, .arriba = 0}},
                                    {std::make_shared<Caja>(std::make_shared<Columna>(
                                                                std::move(col), Alineado::izquierda,
                                                                kA4AltoExacto - 300),
                                                            hoja),
                                     std::nullopt}},
            kA4AltoExacto));
    }

    const _Pincel& k;
    // Holds SVG text and not a finished block; hojaDeNavidad turns it into a drawing on each call.
    const QString marco;
};

}  // namespace

// Draws the night sky for the cover and back page: a box filled with a radial gradient, lighter
// green at the centre and darker outside, with snow and four larger flakes above it, all cut to
// the page.
Bloque _fondoNavidadAfuera() {
    const double w = kA4AnchoExacto, h = kA4AltoExacto;
    Degradado noche;
    noche.tipo = Degradado::radial;
    noche.enCaja = false;
    noche.centro = noche.foco = QPointF(w / 2, 0.675 * h);
    // On a portrait page std::min picks the width, so the glow is sized by the narrow side.
    noche.radio = 0.95 * std::min(w, h);
    noche.paradas = {{0, QColor(0x1D, 0x60, 0x49)}, {1, QColor(0x0A, 0x2A, 0x20)}};
    EstiloDeCaja cielo;
    cielo.ancho = w;
    cielo.alto = h;
    cielo.degradado = noche;
    const QString adornos = _nieve(w, h) + _copo(kCremaSvgNavidad, 70, 420, 16, 0.25) +
                            _copo(kCremaSvgNavidad, 530, 470, 22, 0.2) +
                            _copo(kCremaSvgNavidad, 480, 690, 12, 0.25) +
                            _copo(kCremaSvgNavidad, 110, 720, 20, 0.18);
    return enLaHojaNavidad(std::make_shared<Pila>(
        std::vector<HijoDePila>{{std::make_shared<Caja>(nullptr, cielo), std::nullopt},
                                {_dibujo(adornos, w, h), Posicion{.izquierda = 0, .arriba = 0}}},
        h));
}

// The seed is fixed, so two calls with the same size ask for the same pattern; the cover and the
// back page do just that.
QString _nieve(double ancho, double alto) {
    return _puntitos(ancho, alto,
                     {.semilla = 11,
                      .cuantos = 140,
                      .radio = {0.6, 1.8},
                      .opacidad = {0.12, 0.43},
                      .color = kCremaSvgNavidad});
}

// Draws a snowflake centred at cx, cy with arms of length s and opacity op. All its measures are
// fractions of s, so it keeps its proportions at any size.
QString _copo(const QString& color, double cx, double cy, double s, double op) {
    // The group is moved to the centre first, so the arm can be drawn from 0, 0 and each rotation
    // turns around the middle of the flake.
    QString svg = QStringLiteral(
                      "<g transform=\"translate(%1 %2)\" stroke=\"%3\" stroke-width=\"%4\" "
                      "stroke-linecap=\"round\" fill=\"none\" opacity=\"%5\">")
                      .arg(_n(cx), _n(cy), color, _n(0.09 * s), cortoNavidad(op));
    // One arm pointing up, since SVG's y grows downwards, with two side twigs. For s = 20 it runs
    // from 0 to -20, and the twigs go from -11 to -15.6, 4.8 out to either side.
    const QString brazo =
        QStringLiteral(
            "<line x1=\"0.0\" y1=\"0.0\" x2=\"0.0\" y2=\"%1\"/>"
            "<line x1=\"0.0\" y1=\"%2\" x2=\"%3\" y2=\"%4\"/>"
            "<line x1=\"0.0\" y1=\"%2\" x2=\"%5\" y2=\"%4\"/>")
            .arg(_n(-s), _n(-0.55 * s), _n(0.24 * s), _n(-0.78 * s), _n(-0.24 * s));
    // Six copies of the arm, at 0, 60 and so on up to 300 degrees.
    for (int giro = 0; giro < 360; giro += 60) {
        svg += QStringLiteral("<g transform=\"rotate(%1)\">").arg(giro) + brazo +
               QStringLiteral("</g>");
    }
    return svg + QStringLiteral("</g>");
}

// Draws a bauble of radius r centred at x, y, hanging on a thread from the top edge. The id names
// its gradient and must be unique within the drawing, because the circle finds its fill through
// url(#id).
QString _bola(const QString& id, const QString& claro, const QString& medio, const QString& oscuro,
              double x, double y, double r) {
    // For x = 64, y = 128 and r = 26 the thread ends at 96 and the cap spans 95 to 103, while the
    // ball begins at 102. These overlaps of 1 leave no gap between the parts. The ball comes after
    // the cap and covers its lower edge, then the gold band and the white highlight are drawn over
    // the ball.
    return QStringLiteral(
               "<defs><radialGradient id=\"%1\" cx=\"0.36\" cy=\"0.32\" r=\"0.78\">"
               "<stop offset=\"0\" stop-color=\"%2\"/><stop offset=\"0.45\" stop-color=\"%3\"/>"
               "<stop offset=\"1\" stop-color=\"%4\"/></radialGradient></defs>")
               .arg(id, claro, medio, oscuro) +
           QStringLiteral(
               "<line x1=\"%1\" y1=\"0.0\" x2=\"%1\" y2=\"%2\" stroke=\"%3\" stroke-width=\"0.9\" "
               "opacity=\"0.85\"/>"
               "<rect x=\"%4\" y=\"%5\" width=\"%6\" height=\"8.0\" rx=\"1.5\" fill=\"%3\"/>")
               .arg(_n(x), _n(y - r - 6), kOroSvgNavidad, _n(x - 0.22 * r), _n(y - r - 7),
                    _n(0.44 * r)) +
           QStringLiteral(
               "<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"url(#%4)\"/>"
               "<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%5\" fill=\"none\" stroke=\"%6\" "
               "stroke-width=\"1.1\" opacity=\"0.7\"/>")
               .arg(_n(x), _n(y), _n(r), id, _n(0.28 * r), kOroSvgNavidad) +
           QStringLiteral(
               "<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"#FFFFFF\" "
               "opacity=\"0.45\"/>")
               .arg(_n(x - 0.38 * r), _n(y - 0.42 * r), _n(0.2 * r), _n(0.11 * r));
}

// Hangs five baubles and a star from the top of a page of width w. Those on the right are placed
// from w, so they keep their distance from that edge. The lowest ends at 176 + 30 = 206, inside
// the height of 230 that the callers give the drawing.
QString _bolasColgando(double w) {
    const QString oro[] = {QStringLiteral("#FFF3C8"), QStringLiteral("#C9A24A"),
                           QStringLiteral("#6E5014")};
    const QString rojo[] = {QStringLiteral("#F07A72"), QStringLiteral("#A3262A"),
                            QStringLiteral("#4E0E10")};
    const QString perla[] = {QStringLiteral("#FFFFFF"), QStringLiteral("#E9D8A6"),
                             QStringLiteral("#9E8A4E")};
    QString svg = _bola(QStringLiteral("b1"), oro[0], oro[1], oro[2], 64, 128, 26) +
                  _bola(QStringLiteral("b2"), rojo[0], rojo[1], rojo[2], 150, 64, 18) +
                  _bola(QStringLiteral("b3"), perla[0], perla[1], perla[2], w - 150, 104, 22) +
                  _bola(QStringLiteral("b4"), rojo[0], rojo[1], rojo[2], w - 62, 176, 30) +
                  _bola(QStringLiteral("b5"), oro[0], oro[1], oro[2], w / 2 + 120, 40, 14);
    // The star's x lies 130 left of the middle. Its thread stops at 58, which is the star's centre
    // at 74 less its size of 16, so moving or resizing the star means changing the 58 too.
    const double x = w / 2 - 130;
    svg += QStringLiteral(
               "<line x1=\"%1\" y1=\"0.0\" x2=\"%1\" y2=\"58.0\" stroke=\"%2\" "
               "stroke-width=\"0.9\"/>")
               .arg(_n(x), kOroSvgNavidad);
    return svg + _estrella(kOroSvgNavidad, x, 74, 16);
}

// Draws a gold rule broken in the middle by a four-pointed star. At 160 by 8 the lines run from 0
// to 68 and from 92 to 160, with the star at 80, 4.
Bloque _separador(double ancho, double alto) {
    // Half the height serves both as the centre line and as the star's size, so the star fills the
    // height exactly.
    const double y = alto / 2;
    const QString svg =
        QStringLiteral(
            "<line x1=\"0.0\" y1=\"%1\" x2=\"%2\" y2=\"%1\" stroke=\"%5\" stroke-width=\"0.8\"/>"
            "<line x1=\"%3\" y1=\"%1\" x2=\"%4\" y2=\"%1\" stroke=\"%5\" stroke-width=\"0.8\"/>")
            .arg(_n(y), _n(ancho / 2 - 12), _n(ancho / 2 + 12), _n(ancho), kOroSvgNavidad) +
        _estrella(kOroSvgNavidad, ancho / 2, y, y, {.giro = 0, .interior = 0.3, .puntas = 4});
    return _dibujo(svg, ancho, alto);
}

// The Navidad object lives only for this call, but the footer it leaves in the document still
// points to kit. The caller must keep kit alive as long as the document may ask for footers.
void _navidad(Flujo& documento, const _Pincel& kit) {
    Navidad(kit).armar(documento);
}

}  // namespace catalogo
