/*
 * Builds the scrapbook catalogue: a cover, flowing pages of taped photos and notes, and a back
 * page, added to the document in that order. _album makes a short-lived Album over the kit, and
 * armar turns the catalogue's data into blocks: paginas calls notaDeCombo for the combos and
 * polaroid for the products, while tapa and contratapa stack their layers at fixed places on a
 * whole sheet. The pages share one paper grain, and the inner ones one running counter that picks
 * tilts and tapes. The free functions after the class return SVG text without touching the album,
 * so it is _dibujo that turns their result into a block.
 */
#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"
#include "core/pdf/maqueta/svg.h"

#include <cmath>
#include <numbers>

namespace catalogo {

namespace {

const QColor kPapel{0xE9, 0xDC, 0xC6};
const QColor kNota{0xFF, 0xF0, 0xA0};
const QColor kNotaDeAtras{0xFF, 0xF6, 0xC4};
const QColor kMarcoDeFoto{0xD8, 0xCB, 0xB6};
const QColor kTintaAlbum{0x3B, 0x2F, 0x2A};
const QColor kRojoAlbum{0xC0, 0x39, 0x2B};
// Indexed modulo 4 by polaroid, so a change in the number of colours has to be matched there.
const QString kCintas[] = {QStringLiteral("#D4B483"), QStringLiteral("#A79CB8"),
                           QStringLiteral("#E8A6AE"), QStringLiteral("#A7B3A4")};
// Indexed with n % 6 by notaDeCombo and paginas, so the seventh item (n = 6) is back at -0.045.
// The 6 is written out in both places and has to follow the length of this array.
constexpr double kGiros[] = {-0.045, 0.035, -0.02, 0.03, -0.035, 0.018};

// The shortest decimal form, always with a point: 1 gives "1.0".
QString corto(double v) {
    // Fifteen significant digits drop binary noise, so 0.1 + 0.2 comes out as "0.3". A value such
    // as 1e-07 already has its exponent and is left alone, because ".0" after it would not be a
    // number.
    QString t = QString::number(v, 'g', 15);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) {
        t += QStringLiteral(".0");
    }
    return t;
}

// Height comes first and width second: hueco(6) is a vertical gap, hueco(0, 6) a horizontal one.
Bloque hueco(double alto, double ancho = 0) {
    return std::make_shared<Espacio>(alto, ancho);
}

// Callers fill this with designated initializers, which C++ accepts only in declaration order, so
// moving a field breaks those calls. A null `pie` means no caption, and an empty `enlace` or
// `rebaja` means no link or no seal.
struct OpcionesDePolaroid {
    bool agotado = false;
    int cinta = 0;
    std::optional<QString> enlace{};
    double giro = 0;
    Bloque pie{};
    std::optional<QString> rebaja{};
};

// The values one album shares among its pages.
class Album {
public:
    // `k` is held by reference, so the kit must outlive the album. The grain is generated once
    // here and reused for the cover, the inner pages and the back.
    explicit Album(const _Pincel& k) : k(k), grano(_grano(kA4AnchoExacto, kA4AltoExacto)) {
        for (const FilaProducto& f : k.datos->productos()) {
            // Sold-out products are kept off the cover, and the catalogue's order is preserved,
            // which decides which photo tapa takes as the main one.
            if (!f.fotos.isEmpty() && !f.agotado) {
                conFoto.push_back(f);
            }
        }
    }

    void armar(Flujo& documento) {
        // tapa returns a stack as tall as the sheet and places its layers by page coordinates, so
        // margins are passed explicitly instead of letting the kit choose them.
        TemaDePagina portada = k.tema({kA4AnchoExacto, kA4AltoExacto}, Lados{});
        documento.anadir(portada.grupo({tapa()}));

        GrupoDePaginas contenido;
        contenido.ancho = kA4AnchoExacto;
        contenido.alto = kA4AltoExacto;
        contenido.margenes = {44, 36, 44, 30};
        // The background function is moved into the document and can outlive this object, so it
        // captures its own copy of the string rather than `this`.
        const QString granoDePagina = grano;
        contenido.fondo = [granoDePagina](const Folio&) {
            return _paginaDe(kPapel, {{_dibujo(granoDePagina, kA4AnchoExacto, kA4AltoExacto),
                                       Posicion{.izquierda = 0, .arriba = 0}}});
        };
        // The middle cell takes the remaining width, which pushes the catalogue's title to the
        // right edge. The row is built once and the same block is handed out for each page.
        const Bloque cabecera = std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                {escrito(k.datos->tienda.nombre, mano(17, k.principal, true)),
                 {AnchoEnFila::natural, 0}},
                {flexible(), {AnchoEnFila::resto, 0}},
                {escrito(k.datos->titulo, mano(17, _Pincel::gris)), {AnchoEnFila::natural, 0}}},
            0, Vertical::centro);
        contenido.cabecera = [cabecera](const Folio&) {
            return cabecera;
        };
        // Using `k` inside the lambda would capture `this`, and _album creates the Album as a
        // temporary that is gone when it returns. The pointer goes straight to the kit, which must
        // therefore stay alive for as long as the document may ask for a footer.
        const _Pincel* kit = &k;
        contenido.pie = [kit](const Folio& folio) {
            return kit->pieEn(folio, _Pincel::gris, kit->principal);
        };
        // Must come before paginas, which advances the counter: a second call to armar then gives
        // the same tilts and tapes as the first.
        giros = 0;
        contenido.contenido = paginas();
        documento.anadir(std::move(contenido));

        TemaDePagina atras = k.tema({kA4AnchoExacto, kA4AltoExacto}, Lados{});
        documento.anadir(atras.grupo({contratapa()}));
    }

private:
    // Without a colour, or with {} in its place, the text takes kTintaAlbum. Since letra throws
    // for a family that is not loaded, an album cannot be built without "Caveat".
    EstiloDeLetra mano(double tam, std::optional<QColor> color = std::nullopt,
                       bool negrita = false) const {
        return k.letra(QStringLiteral("Caveat"), color.value_or(kTintaAlbum), tam,
                       {.negrita = negrita});
    }

    // The height of 10 just holds the wave: its curves swing between y = 3.5 and 8.5, and the
    // thickest stroke used here, 3, adds 1.5 on each side, giving 2 to 10.
    Bloque subrayado(double largo, double grosor) const {
        return _dibujo(_subrayado(_hex(k.acento), largo, grosor), largo, 10);
    }

    Bloque tituloAlbum(const QString& texto) const {
        EstiloDeCaja caja;
        caja.margen.arriba = 6;
        caja.margen.abajo = 22;
        return std::make_shared<Caja>(
            std::make_shared<Columna>(
                std::vector<Bloque>{escrito(texto, mano(40, k.principal, true)),
                                    subrayado(180, 2.6)},
                Alineado::izquierda),
            caja);
    }

    Bloque pieDe(const FilaProducto& f) const {
        EstiloDeLetra nombre = mano(17, std::nullopt, true);
        nombre.parrafo.maxLineas = 2;
        std::vector<Bloque> col{escrito(f.nombre, nombre)};
        // A product with variants shows the line of variants instead of its own price, so the two
        // are never printed together. With neither, the caption is the name alone.
        if (f.precio && f.variantes.empty()) {
            col.push_back(
                k.precioEn(*f.precio, _Pincel::gris, k.principal, QStringLiteral("Caveat"), 19));
        }
        if (!f.variantes.empty()) {
            col.push_back(escrito(k.variantesEnLinea(f), mano(13.5, k.principal)));
        }
        return std::make_shared<Columna>(std::move(col), Alineado::izquierda);
    }

    // Works outwards from the card width `s`: photo, optional stamp and caption, white card, tape,
    // optional seal, then the tilt and the link around it all. For s = 150 the frame `d` is 9 and
    // the photo side 132, so the photo fills the width left by the padding; the fourth side gets
    // 1.4 × 9 = 12.6.
    Bloque polaroid(const std::optional<QString>& url, double s,
                    const OpcionesDePolaroid& o = {}) const {
        const double d = 0.06 * s;
        const double lado = s - 2 * d;
        Bloque foto = k.fotoEn(url, lado, lado, {.agotado = o.agotado});
        // The stamp's text size and position scale with the card: at s = 150 the letters are 15
        // and the stamp starts 18 from the left and 48 from the top of the photo.
        if (o.agotado) {
            EstiloDeLetra sello =
                k.letra(QStringLiteral("Montserrat"), kRojoAlbum, 0.1 * s, {.negrita = true});
            EstiloDeCaja marco;
            Trazo rojo;
            rojo.color = kRojoAlbum;
            rojo.grosor = 2;
            marco.bordes(rojo);
            marco.relleno = {8, 2, 8, 2};
            Bloque estampa = std::make_shared<Girado>(
                std::make_shared<Caja>(escrito(QStringLiteral("AGOTADO"), sello), marco), -0.3);
            // The stamp is turned and may reach past the photo, so both are clipped to a box of
            // exactly the photo's side, which also keeps the card's measures the same as for a
            // product in stock.
            EstiloDeCaja recorte;
            recorte.recortar = true;
            recorte.ancho = recorte.alto = lado;
            foto = std::make_shared<Caja>(
                std::make_shared<Pila>(std::vector<HijoDePila>{
                    {foto, std::nullopt},
                    {estampa, Posicion{.izquierda = 0.12 * s, .arriba = 0.32 * s}}}),
                recorte);
        }
        std::vector<Bloque> col{foto};
        if (o.pie) {
            col.push_back(hueco(0.6 * d));
            col.push_back(o.pie);
        }
        EstiloDeCaja tarjeta;
        tarjeta.fondo = _Pincel::blanco;
        Trazo linea;
        linea.color = kMarcoDeFoto;
        linea.grosor = 0.5;
        tarjeta.bordes(linea);
        tarjeta.sombra = Sombra{QColor(0, 0, 0, 77), 3, {2, 3}, 0};
        tarjeta.relleno = {d, d, d, 1.4 * d};
        tarjeta.ancho = s;
        // Later layers lie over earlier ones, so the tape has to follow the card. It is 56 wide,
        // hence s / 2 - 28 to centre it. Its own turn of -3 × giro is added to the turn of the
        // whole card: with giro 0.03 it ends at -0.09 + 0.03 = -0.06, leaning against the photo.
        // The double modulo keeps the index within 0 to 3 for a negative `cinta` too: -1 gives 3.
        std::vector<HijoDePila> capas{
            {std::make_shared<Caja>(std::make_shared<Columna>(std::move(col), Alineado::izquierda),
                                    tarjeta),
             std::nullopt},
            {std::make_shared<Girado>(
                 _dibujo(_cinta(kCintas[((o.cinta % 4) + 4) % 4], 56, 16), 56, 16), -3 * o.giro),
             Posicion{.izquierda = s / 2 - 28, .arriba = -9}}};
        // The seal is pushed last so that it covers the photo's corner, and the negative offsets
        // let it stick out 10 beyond the card. _sobre picks the text colour because the accent
        // comes from the shop's own palette.
        if (o.rebaja) {
            EstiloDeCaja redondo;
            redondo.circulo = true;
            redondo.fondo = k.acento;
            redondo.ancho = redondo.alto = 44;
            redondo.centrado = true;
            capas.push_back({std::make_shared<Caja>(
                                 std::make_shared<Girado>(
                                     escrito(*o.rebaja, mano(15, _sobre(k.acento), true)), 0.2),
                                 redondo),
                             Posicion{.arriba = -10, .derecha = -10}});
        }
        // Tilting the finished stack keeps tape, photo and seal together as one object; the link
        // goes outside the turn and so covers them all.
        Bloque todo = std::make_shared<Girado>(std::make_shared<Pila>(std::move(capas)), o.giro);
        return o.enlace ? std::make_shared<AreaDeEnlace>(todo, *o.enlace) : todo;
    }

    static std::optional<QString> primera(const FilaProducto& f) {
        return f.fotos.isEmpty() ? std::nullopt : std::optional(f.fotos.first());
    }

    // Lowest layer of the cover and the back page. The inner pages get the same paper through
    // their group's background function.
    Bloque capaDePapel() const {
        return _paginaDe(kPapel, {{_dibujo(grano, kA4AnchoExacto, kA4AltoExacto),
                                   Posicion{.izquierda = 0, .arriba = 0}}});
    }

    Bloque tapa() const {
        const DatosCatalogo& datos = *k.datos;
        std::vector<HijoDePila> capas{{capaDePapel(), std::nullopt}};
        // conFoto[0] is kept for the main picture, so the side photos start at index 1 and each
        // asks for one product more than its index needs. Two products give no side photo, three
        // give the left one, four give both.
        if (conFoto.size() >= 3) {
            capas.push_back({polaroid(primera(conFoto[1]), 170, {.cinta = 1, .giro = -0.12}),
                             Posicion{.izquierda = 36, .arriba = 70}});
        }
        if (conFoto.size() >= 4) {
            capas.push_back({polaroid(primera(conFoto[2]), 160, {.cinta = 2, .giro = 0.1}),
                             Posicion{.arriba = 60, .derecha = 30}});
        }
        // The shop's own cover picture wins over the first product in stock. With neither,
        // polaroid receives no address and the card is still drawn with its caption.
        std::optional<QString> principal = datos.tienda.portada;
        if (!principal && !conFoto.empty()) {
            principal = primera(conFoto.front());
        }
        capas.push_back({polaroid(principal, 330,
                                  {.cinta = 0,
                                   .giro = -0.03,
                                   .pie = escrito(datos.tienda.nombre + QStringLiteral(" · ") +
                                                      QString::number(datos.fecha.date().year()),
                                                  mano(22))}),
                         Posicion{.izquierda = 130, .arriba = 200}});

        std::vector<Bloque> titulo{escrito(datos.titulo, mano(52, k.principal, true)),
                                   subrayado(300, 3), hueco(6)};
        if (datos.texto) {
            // The fixed width makes a long text wrap under the title instead of running across the
            // sheet.
            EstiloDeCaja ancho;
            ancho.ancho = 330;
            titulo.push_back(std::make_shared<Caja>(escrito(*datos.texto, mano(19)), ancho));
        }
        capas.push_back(
            {std::make_shared<Girado>(
                 std::make_shared<Columna>(std::move(titulo), Alineado::izquierda), -0.05),
             Posicion{.izquierda = 50, .arriba = 620}});

        EstiloDeCaja nota;
        nota.ancho = 130;
        nota.fondo = kNota;
        nota.relleno = Lados::todos(10);
        // The code and the link around it carry the same address, so the note works both scanned
        // from paper and clicked on a screen.
        capas.push_back(
            {std::make_shared<Girado>(
                 std::make_shared<Caja>(
                     std::make_shared<Columna>(
                         std::vector<Bloque>{
                             escrito(QStringLiteral("¡Escanéame!"), centrado(mano(18, {}, true))),
                             std::make_shared<AreaDeEnlace>(
                                 qrSinCaja(datos.enlaceBase, 76, kTintaAlbum), datos.enlaceBase),
                             hueco(4), escrito(QStringLiteral("todo al día"), centrado(mano(14)))},
                         Alineado::centro),
                     nota),
                 0.06),
             Posicion{.derecha = 40, .abajo = 50}});
        capas.push_back(
            {escrito(k.alDia(), mano(15, _Pincel::gris)), Posicion{.izquierda = 60, .abajo = 40}});
        capas.push_back({_dibujo(_corazon(20, 10, 34, {.trazo = _hex(k.acento)}), 40, 40),
                         Posicion{.izquierda = 470, .arriba = 300}});
        capas.push_back({_dibujo(_estrella(_hex(k.acento), 15, 15, 14, {.interior = 0.5}), 30, 30),
                         Posicion{.izquierda = 70, .arriba = 300}});
        // The explicit height makes the stack fill the sheet, which the layers placed by `abajo`
        // rely on to land near the foot of the page.
        return std::make_shared<Pila>(std::move(capas), kA4AltoExacto);
    }

    // Takes the style by value, so the caller's copy keeps its alignment.
    static EstiloDeLetra centrado(EstiloDeLetra e) {
        e.parrafo.alineado = Alineado::centro;
        return e;
    }

    // The modules straight on the note, without the kit's white box.
    static Bloque qrSinCaja(const QString& texto, double lado, const QColor& color) {
        // A text that does not fit in a code is reported by the constructor as
        // std::invalid_argument. It is turned into ErrorDeCatalogo here because that is the error
        // whose message reaches the user.
        try {
            return std::make_shared<CodigoQrPdf>(texto.toUtf8(), lado, color);
        } catch (const std::invalid_argument&) {
            throw ErrorDeCatalogo(
                QStringLiteral("El enlace es demasiado largo para un código QR."));
        }
    }

    // Not const, because each note takes the next number from the shared counter. The tilt is
    // softened to 0.6 of the table's value: the first note gets 0.6 × -0.045 = -0.027.
    Bloque notaDeCombo(const FilaCombo& c) {
        const int n = giros++;
        std::vector<CeldaDeFila> fotos;
        // At most two photos are shown. Each takes 56 plus a gap of 6, so two use 124 of the 212
        // left inside the note's padding.
        for (int i = 0; i < std::min<int>(2, int(c.fotos.size())); ++i) {
            fotos.push_back(
                {k.fotoEn(c.fotos[i], 56, 56, {.circulo = true}), {AnchoEnFila::fijo, 56}});
            fotos.push_back({hueco(0, 6), {AnchoEnFila::fijo, 6}});
        }
        std::vector<Bloque> col;
        if (!fotos.empty()) {
            col.push_back(std::make_shared<Fila>(std::move(fotos)));
        }
        col.push_back(hueco(6));
        col.push_back(escrito(QStringLiteral("¡Combo ") + c.nombre + QStringLiteral("!"),
                              mano(21, k.principal, true)));
        col.push_back(escrito(c.contenido, mano(15)));
        if (c.precio) {
            col.push_back(
                k.precioEn(*c.precio, _Pincel::gris, k.principal, QStringLiteral("Caveat"), 22));
        }
        if (c.ahorro) {
            col.push_back(escrito(*c.ahorro, mano(15, kRojoAlbum, true)));
        }
        EstiloDeCaja caja;
        caja.ancho = 236;
        caja.fondo = kNota;
        caja.relleno = Lados::todos(12);
        return std::make_shared<AreaDeEnlace>(
            std::make_shared<Girado>(
                std::make_shared<Caja>(
                    std::make_shared<Columna>(std::move(col), Alineado::izquierda), caja),
                0.6 * kGiros[n % 6]),
            c.enlace);
    }

    // Block order is page order: combos first, then the sections. The counter runs on through
    // both, so with two combos the first product has n = 2, which gives it tilt -0.02 and tape 3.
    std::vector<Bloque> paginas() {
        const DatosCatalogo& datos = *k.datos;
        std::vector<Bloque> todo;
        if (!datos.combos.empty()) {
            todo.push_back(tituloAlbum(QStringLiteral("Combos")));
            std::vector<Bloque> notas;
            for (const FilaCombo& c : datos.combos) {
                notas.push_back(notaDeCombo(c));
            }
            // Two notes of 236 with a gap of 24 need 496, which fits the roughly 507 between the
            // side margins; a third wraps to the next line.
            todo.push_back(std::make_shared<Envoltura>(std::move(notas), 24, 24));
            todo.push_back(hueco(20));
        }
        for (const Seccion& seccion : datos.secciones) {
            std::vector<Bloque> fotos;
            for (const FilaProducto& f : seccion.filas) {
                const int n = giros++;
                std::optional<QString> rebaja;
                // The seal needs a price that carries a discount label and is left out for a
                // sold-out product, whose photo already has the stamp.
                if (!f.agotado && f.precio && f.precio->rebaja) {
                    rebaja = f.precio->rebaja;
                }
                // The tape stands 9 pt above its photo: the room is kept inside the row, so a
                // row that opens a page leaves it clear of the running header.
                fotos.push_back(
                    std::make_shared<Columna>(std::vector<Bloque>{hueco(9), polaroid(primera(f), 150,
                                                                           {.agotado = f.agotado,
                                                                            .cinta = n + 1,
                                                                            .enlace = f.enlace,
                                                                            .giro = kGiros[n % 6],
                                                                            .pie = pieDe(f),
                                                                            .rebaja = rebaja})},
                                              Alineado::centro));
            }
            // Three cards of 150 and two gaps of 26 take 502 of the roughly 507 available, so a
            // wider card or gap would need fewer cards to a row.
            std::vector<Bloque> filas = _enFilas(fotos, 3, 26);
            // Besides spacing the sections, this gap guarantees that _conTitulo gets at least one
            // block, even for a section without products.
            filas.push_back(hueco(8));
            // The loop keeps the returned vector alive until it ends, so its blocks can be moved
            // out instead of copied.
            for (Bloque& b : _conTitulo(tituloAlbum(seccion.titulo), std::move(filas))) {
                todo.push_back(std::move(b));
            }
        }
        return todo;
    }

    Bloque contratapa() const {
        const DatosCatalogo& datos = *k.datos;
        std::vector<Bloque> col{
            escrito(QStringLiteral("¿Te gustó algo?"), mano(48, k.principal, true)),
            escrito(QStringLiteral("Escríbenos, que te lo guardamos."), mano(24)), hueco(22),
            k.whatsappGrande(kTintaAlbum, {.qr = 92}), hueco(20)};
        // The shop may have no contact details, in which case this adds nothing and the closing
        // lines follow the WhatsApp block directly.
        for (Bloque& fila : k.filasDeContacto(kTintaAlbum)) {
            col.push_back(std::move(fila));
        }
        col.push_back(hueco(14));
        col.push_back(
            escrito(QStringLiteral("Todo el catálogo, al día: ") + datos.tienda.direccionCorta(),
                    mano(19, {}, true)));
        col.push_back(escrito(k.alDia(), mano(15, _Pincel::gris)));
        EstiloDeCaja nota;
        nota.ancho = 450;
        nota.fondo = kNotaDeAtras;
        nota.sombra = Sombra{QColor(0, 0, 0, 64), 4, {3, 4}, 0};
        nota.relleno = {34, 40, 34, 34};
        // The tape is stacked on the note before the turn is applied, so both tilt together in the
        // page's stack below.
        const Bloque conCinta = std::make_shared<Pila>(std::vector<HijoDePila>{
            {std::make_shared<Caja>(std::make_shared<Columna>(std::move(col), Alineado::izquierda),
                                    nota),
             std::nullopt},
            {_dibujo(_cinta(QStringLiteral("#D4B483"), 80, 22), 80, 22),
             Posicion{.izquierda = 190, .arriba = -10}}});
        return std::make_shared<Pila>(
            std::vector<HijoDePila>{
                {capaDePapel(), std::nullopt},
                {std::make_shared<Girado>(conCinta, -0.03),
                 Posicion{.izquierda = 70, .arriba = 120}},
                {_dibujo(_corazon(30, 14, 52, {.trazo = _hex(k.acento)}), 60, 60),
                 Posicion{.derecha = 60, .abajo = 80}}},
            kA4AltoExacto);
    }

    const _Pincel& k;
    const QString grano;
    // Copies of the products in stock that have a photo, used only by the cover.
    std::vector<FilaProducto> conFoto;
    // Next number to hand out, shared by combo notes and product photos; each takes one in the
    // order it is built.
    int giros = 0;
};

}  // namespace

// The pairs are a lowest value and a span, not two limits: radii run from 0.3 to 1.0 and opacities
// from 0.05 to 0.16. The fixed seed makes equal sizes give equal grain.
QString _grano(double ancho, double alto) {
    return _puntitos(ancho, alto,
                     {.semilla = 21,
                      .cuantos = 420,
                      .radio = {0.3, 0.7},
                      .opacidad = {0.05, 0.11},
                      .color = QStringLiteral("#7A6040")});
}

QString _corazon(double x, double y, double escala, const OpcionesDeCorazon& o) {
    // SVG applies the rightmost transform first, so the heart is scaled and turned about its own
    // origin and only then moved to (x, y). The stroke scales too: 0.05 at scale 34 is 1.7 wide.
    // Opacity goes through `corto` because _n keeps a single decimal and would turn 0.78 into 0.8.
    return QStringLiteral(
               "<g transform=\"translate(%1 %2) rotate(%3) scale(%4)\" "
               "opacity=\"%5\"><path d=\"M0 0.28 C0 -0.08 -0.5 -0.1 -0.5 0.22 "
               "C-0.5 0.52 -0.12 0.72 0 0.9 C0.12 0.72 0.5 0.52 0.5 0.22 "
               "C0.5 -0.1 0 -0.08 0 0.28 Z\" fill=\"%6\" stroke=\"%7\" "
               "stroke-width=\"0.05\"/></g>")
        .arg(_n(x), _n(y), _n(o.giro), _n(escala), corto(o.op), o.relleno, o.trazo);
}

QString _cinta(const QString& color, double ancho, double alto) {
    QString svg = QStringLiteral(
                      "<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"%3\" "
                      "opacity=\"0.78\"/>")
                      .arg(_n(ancho), _n(alto), color);
    // Each stripe leans 4 to the left on its way down, so starting at 4 puts the foot of the first
    // one at x = 0, inside the tape. A tape 56 wide gets eight stripes, at 4, 11 and so on up to
    // 53.
    for (double d = 4; d < ancho; d += 7) {
        svg += QStringLiteral(
                   "<line x1=\"%1\" y1=\"0.0\" x2=\"%2\" y2=\"%3\" stroke=\"#FFFFFF\" "
                   "stroke-width=\"1.6\" opacity=\"0.28\"/>")
                   .arg(_n(d), _n(d - 4), _n(alto));
    }
    return svg;
}

QString _subrayado(const QString& color, double largo, double grosor) {
    QString d = QStringLiteral("M2 6");
    // One pass draws a whole wave: Q bends up to the middle point and T mirrors it downwards. A
    // new wave starts only while more than 10 of the length remains, so 180 gives nine, starting
    // at 2 to 162.
    for (double c = 2; c < largo - 10; c += 20) {
        d += QStringLiteral(" Q%1 1.0 %2 6.0 T%3 6.0").arg(_n(c + 5), _n(c + 10), _n(c + 20));
    }
    return QStringLiteral(
               "<path d=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"%3\" "
               "stroke-linecap=\"round\"/>")
        .arg(d, color, _n(grosor));
}

QString _estrella(const QString& color, double cx, double cy, double r,
                  const OpcionesDeEstrella& o) {
    QStringList puntos;
    // Walks 2 × puntas corners, even ones at radius `r` and odd ones at interior × r. Five points
    // make steps of 36 degrees. SVG's y axis grows downwards, so the default -90 puts the first
    // corner at the top: centre (15, 15) with r = 14 gives (15, 1).
    for (int i = 0; i < 2 * o.puntas; ++i) {
        const double angulo = (i * 180.0 / o.puntas + o.giro) * std::numbers::pi / 180.0;
        const double distancia = i % 2 == 0 ? r : o.interior * r;
        puntos << _n(cx + std::cos(angulo) * distancia) + QLatin1Char(',') +
                      _n(cy + std::sin(angulo) * distancia);
    }
    return QStringLiteral("<polygon points=\"%1\" fill=\"%2\" opacity=\"1.0\"/>")
        .arg(puntos.join(QLatin1Char(' ')), color);
}

void _album(Flujo& documento, const _Pincel& kit) {
    // The Album lives only for this statement, so whatever it leaves in the document must hold its
    // own data or point to `kit`, never to the Album.
    Album(kit).armar(documento);
}

}  // namespace catalogo
