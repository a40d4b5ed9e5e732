/*
 * Lays out the whole catalogue as a magazine of hand-sized A4 pages. The Revista constructor plans
 * up front: it splits each section into pages, fixes the page numbers for the contents list and
 * picks the lead product and the lowest price. armar then adds cover, letter, section pages,
 * combos and back page in the order those numbers assume. The inner pages go through fija, whose
 * footer callbacks keep the Revista alive after _revista returns. The kit and its data are held
 * only by reference, so they must last as long as those callbacks are used.
 */
#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"
#include "core/utils/fechas.h"

#include <cmath>
#include <map>

namespace catalogo {

namespace {

const QString kPlayfair = QStringLiteral("Playfair Display");
const QString kInterDeRevista = QStringLiteral("Inter");
const QString kBienvenidaDeRevista = QStringLiteral("Bienvenida a nuestra edición de temporada.");

// Every page of the magazine holds exactly what the model put on it.
constexpr Lados kMargenesDeCarta{46, 46, 46, 34};
// Only the inner pages have margins. The two covers fill the sheet and are themed with an empty
// Lados instead.
constexpr Lados kMargenesDeRevista{40, 36, 40, 30};

Bloque huecoDeRevista(double alto, double ancho = 0) {
    return std::make_shared<Espacio>(alto, ancho);
}

CeldaDeFila fijaEnRevista(Bloque b, double ancho) {
    return {std::move(b), {AnchoEnFila::fijo, ancho}};
}

CeldaDeFila naturalEnRevista(Bloque b) {
    return {std::move(b), {AnchoEnFila::natural, 0}};
}

CeldaDeFila restoEnRevista(Bloque b) {
    return {std::move(b), {AnchoEnFila::resto, 0}};
}

Bloque reglaDeRevista(const QColor& color, double grosor, double arriba, double abajo) {
    Trazo t;
    t.color = color;
    t.grosor = grosor;
    EstiloDeCaja caja;
    caja.margen.arriba = arriba;
    caja.margen.abajo = abajo;
    return std::make_shared<Caja>(std::make_shared<Regla>(t), caja);
}

// Pads to two digits but does not cut: 7 gives "07", 12 gives "12" and 123 stays "123".
QString dosCifras(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

// "$12,50" as 12.5; every printed price has that form.
double valorDePrecio(const QString& texto) {
    QString t = texto.trimmed();
    if (t.startsWith(QLatin1Char('$'))) {
        t.remove(0, 1);
    }
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

// One planned section page: up to 5 products when it opens the section, up to 6 when it continues
// it. The constructor plans none without products, and paginaDeSeccion relies on that when it
// reads the first row.
struct PaginaDeRevista {
    std::vector<FilaProducto> filas;
    bool primera = false;
    int seccion = 0;  // index in `secciones`
};

// Must be owned by a shared_ptr before armar runs, because fija calls shared_from_this, which
// throws bad_weak_ptr on a plain object. The constructor does the planning and the drawing methods
// are const, so footers can be drawn later without changing the plan.
class Revista : public std::enable_shared_from_this<Revista> {
public:
    // The sections and the WhatsApp number are checked here, before armar runs, so these errors
    // surface while the document has not yet received a page.
    explicit Revista(const _Pincel& k) : k(k), datos(*k.datos) {
        const QDate dia = datos.fecha.date();
        edicion = nombreDeMes(dia.month()).toUpper() + QLatin1Char(' ') +
                  QStringLiteral("%1").arg(dia.year(), 4, 10, QChar(u'0'));
        numero = k.numero();  // without it no page of this model can be laid out

        for (size_t s = 0; s < datos.secciones.size(); ++s) {
            const std::vector<FilaProducto>& filas = datos.secciones[s].filas;
            // An empty section would leave its contents entry with no page to point at and the
            // lead product with no row to come from, so it stops the build.
            if (filas.empty()) {
                throw ErrorDeCatalogo(
                    QStringLiteral("La sección «%1» no tiene productos para la revista.")
                        .arg(datos.secciones[s].titulo));
            }
            // The opening page takes 5 rows and the rest go in groups of 6. With 14 products the
            // plan gets pages of 5, 6 and 3; with 5 or fewer the loop below adds none.
            const size_t primeras = std::min<size_t>(5, filas.size());
            plan.push_back({{filas.begin(), filas.begin() + long(primeras)}, true, int(s)});
            for (size_t i = primeras; i < filas.size(); i += 6) {
                const size_t hasta = std::min(filas.size(), i + 6);
                plan.push_back(
                    {{filas.begin() + long(i), filas.begin() + long(hasta)}, false, int(s)});
            }
        }
        // The cover is page 1 and the letter page 2, so plan entry 0 prints as page 3. emplace
        // ignores a title it already holds, which keeps the number of the opening page and not
        // that of a "(sigue)" page.
        for (size_t i = 0; i < plan.size(); ++i) {
            contenidos.emplace(datos.secciones[size_t(plan[i].seccion)].titulo, int(i) + 3);
        }
        // The combos follow the last section page: with three planned pages, numbered 3, 4 and 5,
        // they land on 6.
        numeroDeCombos = int(plan.size()) + 3;
        // The first section supplies both the lead product and the lowest price on the cover. Its
        // first row exists because empty sections were refused above.
        if (!datos.secciones.empty()) {
            piezaDelMes = datos.secciones.front().filas.front();
            std::optional<double> menor;
            for (const FilaProducto& f : datos.secciones.front().filas) {
                // A "desde" price goes before the plain one. The comparison uses the parsed
                // number, but the original text is kept, since that is what gets printed; on a tie
                // the earlier product's text stays.
                std::optional<QString> texto = f.desde;
                if (!texto && f.precio) {
                    texto = f.precio->precio;
                }
                if (texto && (!menor || valorDePrecio(*texto) < *menor)) {
                    menor = valorDePrecio(*texto);
                    precioMenor = texto;
                }
            }
        }
        // A text the emoji filter left empty reads as none: the drop cap needs a character.
        introduccion = datos.texto && !datos.texto->trimmed().isEmpty() ? datos.texto->trimmed()
                                                                        : kBienvenidaDeRevista;
    }

    // The order has to match the page numbers set in the constructor: one cover, one letter, the
    // plan in sequence, then the combos. A page added in between would shift the numbers of the
    // pages after it away from the contents list.
    void armar(Flujo& documento) const {
        documento.anadir(k.tema({kA4AnchoExacto, kA4AltoExacto}, Lados{}).grupo({portada()}));
        documento.anadir(fija(kMargenesDeCarta, fondoDeCarta(), {carta()}));
        for (const PaginaDeRevista& p : plan) {
            documento.anadir(fija(kMargenesDeRevista, fondoLiso(), paginaDeSeccion(p)));
        }
        if (!datos.combos.empty()) {
            documento.anadir(fija(kMargenesDeRevista, fondoLiso(), paginaDeCombos()));
        }
        documento.anadir(k.tema({kA4AnchoExacto, kA4AltoExacto}, Lados{}).grupo({contraportada()}));
    }

    EstiloDeLetra serif(double tam, std::optional<QColor> color = std::nullopt,
                        std::optional<double> espacio = std::nullopt, bool negrita = true) const {
        return k.letra(kPlayfair, color.value_or(k.principal), tam,
                       {.espacio = espacio, .negrita = negrita});
    }

    // Drawn at the foot of the inner pages, and also built with a blank Folio by fija and carta
    // just to measure its height. A given colour replaces the three defaults used below.
    Bloque pieRevista(const Folio& folio, std::optional<QColor> color = std::nullopt) const {
        const Bloque chat = std::make_shared<AreaDeEnlace>(
            escrito(QStringLiteral("Pídelo por WhatsApp: ") + numero,
                    k.t(7, {.color = color.value_or(k.principal), .negrita = true})),
            datos.whatsapp);
        return std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                naturalEnRevista(escrito(
                    datos.tienda.nombre.toUpper() + QStringLiteral("   ·   ") + edicion,
                    k.t(7,
                        {.color = color.value_or(_Pincel::gris), .espacio = 2, .negrita = true}))),
                restoEnRevista(flexible()), naturalEnRevista(chat),
                fijaEnRevista(huecoDeRevista(0, 12), 12),
                naturalEnRevista(escrito(QString::number(folio.numero),
                                         serif(11, color.value_or(k.principal))))},
            0, Vertical::centro);
    }

    // n: the badge's number; alLado: the photo beside the text, for a page of one product.
    Bloque grande(int n, const FilaProducto& f, double w, double h, bool alLado = false) const {
        std::vector<Bloque> texto{
            std::make_shared<AreaDeEnlace>(escrito(f.nombre, serif(alLado ? 30 : 20)), f.enlace),
            huecoDeRevista(4)};
        // A product with variants gets its variant lines in place of the single price, so these
        // two tests put at most one of them on the page. The other product layouts in this class
        // keep the same rule.
        if (f.precio && f.variantes.empty()) {
            texto.push_back(k.precioEn(*f.precio, _Pincel::gris, k.principal, kInterDeRevista,
                                       alLado ? 18 : 15, true));
        }
        if (!f.variantes.empty()) {
            EstiloDeCaja ancho;
            ancho.ancho = 220;
            texto.push_back(std::make_shared<Caja>(lineasDeVariantes(f, 9.5), ancho));
        }
        if (f.agotado) {
            texto.push_back(
                escrito(QStringLiteral("Agotado por ahora"), k.t(9.5, {.color = _Pincel::gris})));
        }
        if (f.descripcion) {
            texto.push_back(huecoDeRevista(12));
            texto.push_back(cita(*f.descripcion, alLado ? 17 : 13));
        }
        texto.push_back(huecoDeRevista(12));
        texto.push_back(k.pedir(f.enlace, 8.5));
        const Bloque columna = std::make_shared<Columna>(std::move(texto), Alineado::izquierda);
        const Bloque foto = fotoConNumero(f, w, h, n);
        // Side by side, the photo cell is followed by a gap of 26 and the text gets the rest,
        // starting 40 below the top of the photo. Otherwise the text goes under the photo in a box
        // of the photo's width, so that two of these blocks can stand next to each other.
        if (alLado) {
            return std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    fijaEnRevista(foto, w), fijaEnRevista(huecoDeRevista(0, 26), 26),
                    restoEnRevista(std::make_shared<Columna>(
                        std::vector<Bloque>{huecoDeRevista(40), columna}, Alineado::justificado))},
                0, Vertical::arriba);
        }
        EstiloDeCaja ancho;
        ancho.ancho = w;
        return std::make_shared<Caja>(
            std::make_shared<Columna>(std::vector<Bloque>{foto, huecoDeRevista(12), columna},
                                      Alineado::izquierda),
            ancho);
    }

    // i: the row's index among the page's list rows; numerados from `primero`.
    Bloque enLista(int i, const FilaProducto& f, int primero) const {
        std::vector<Bloque> col{
            std::make_shared<AreaDeEnlace>(escrito(f.nombre, serif(13)), f.enlace)};
        if (f.descripcion) {
            // Two lines at most, which bounds the row height that a long description could take.
            // That matters because the page is cut at the bottom and not continued on another.
            EstiloDeLetra e = k.t(8.5, {.color = _Pincel::gris});
            e.parrafo.maxLineas = 2;
            col.push_back(escrito(*f.descripcion, e));
        }
        if (!f.variantes.empty()) {
            col.push_back(escrito(k.variantesEnLinea(f), k.t(8.5, {.color = k.principal})));
        }
        if (f.agotado) {
            col.push_back(
                escrito(QStringLiteral("Agotado por ahora"), k.t(8.5, {.color = _Pincel::gris})));
        }
        // The number is i + primero. Next to a highlighted product primero is 2, so row 0 reads
        // "02" and follows on from that product's "01".
        std::vector<CeldaDeFila> celdas{
            fijaEnRevista(escrito(dosCifras(i + primero), serif(15, k.acento)), 26),
            fijaEnRevista(std::make_shared<AreaDeEnlace>(
                              k.fotoEn(primeraFoto(f), 62, 62, {.agotado = f.agotado}), f.enlace),
                          62),
            fijaEnRevista(huecoDeRevista(0, 10), 10),
            restoEnRevista(std::make_shared<Columna>(std::move(col), Alineado::izquierda))};
        // The price cell is added only when there is a single price to show; without it the text
        // column takes the freed width.
        if (f.precio && f.variantes.empty()) {
            std::vector<Bloque> precio{
                k.precioEn(*f.precio, _Pincel::gris, k.principal, kInterDeRevista, 12, false)};
            if (f.precio->rebaja) {
                precio.push_back(
                    escrito(*f.precio->rebaja, k.t(8, {.color = k.acento, .negrita = true})));
            }
            celdas.push_back(
                naturalEnRevista(std::make_shared<Columna>(std::move(precio), Alineado::derecha)));
        }
        Trazo raya;
        raya.color = k.bordes;
        raya.grosor = 0.5;
        EstiloDeCaja caja;
        caja.arriba = raya;
        caja.relleno.arriba = caja.relleno.abajo = 8;
        return std::make_shared<Caja>(std::make_shared<Fila>(std::move(celdas), 0), caja);
    }

private:
    static std::optional<QString> primeraFoto(const FilaProducto& f) {
        return f.fotos.isEmpty() ? std::nullopt : std::optional(f.fotos.first());
    }

    // A fixed page: what the model put on it, cut at the room above the footer.
    GrupoDePaginas fija(const Lados& m, Marco fondo, std::vector<Bloque> hijos) const {
        GrupoDePaginas g;
        g.ancho = kA4AnchoExacto;
        g.alto = kA4AltoExacto;
        g.margenes = m;
        g.fondo = std::move(fondo);
        // The footer callback outlives the call to _revista, where the only other owner is a
        // temporary. Capturing a shared_ptr keeps this object, with the edition and number that
        // the footer prints, alive as long as the callback exists.
        const std::shared_ptr<const Revista> yo = shared_from_this();
        g.pie = [yo](const Folio& folio) {
            return yo->pieRevista(folio);
        };
        const double ancho = kA4AnchoExacto - m.horizontal();
        // The room for content is the sheet less the margins and the footer, which is measured by
        // building one with a blank folio at the real width. This takes the footer to be equally
        // high whatever page number it shows.
        const double alto = kA4AltoExacto - m.vertical() - pieRevista(Folio{})->alto(ancho);
        EstiloDeCaja caja;
        caja.ancho = ancho;
        caja.alto = alto;
        // Content taller than the box is cut and not carried over, which keeps each group to the
        // single page that the numbering counts on.
        caja.recortar = true;
        g.contenido = {std::make_shared<Caja>(
            std::make_shared<Columna>(std::move(hijos), Alineado::justificado, alto), caja)};
        return g;
    }

    Marco fondoLiso() const {
        const QColor fondo = k.fondo;
        return [fondo](const Folio&) {
            return _paginaDe(fondo, {});
        };
    }

    Marco fondoDeCarta() const {
        // Blends 35 % of the secondary colour with 65 % of the background, channel by channel: 100
        // and 200 give 35 + 130 = 165.
        const auto mezcla = [](int s, int f) {
            return int(std::lround(0.35 * s + 0.65 * f));
        };
        const QColor banda(mezcla(k.secundario.red(), k.fondo.red()),
                           mezcla(k.secundario.green(), k.fondo.green()),
                           mezcla(k.secundario.blue(), k.fondo.blue()));
        const QColor fondo = k.fondo;
        return [fondo, banda](const Folio&) {
            EstiloDeCaja caja;
            caja.fondo = banda;
            // The band runs along the right edge behind the contents column. That column is 150
            // wide and stands 46 from the edge, 196 in all, so it fits inside the 200.
            caja.ancho = 200;
            caja.alto = kA4AltoExacto;
            return _paginaDe(fondo, {{std::make_shared<Caja>(nullptr, caja),
                                      Posicion{.arriba = 0, .derecha = 0}}});
        };
    }

    Bloque lineasDeVariantes(const FilaProducto& f, double x) const {
        std::vector<Bloque> lineas;
        for (const FilaVariante& v : f.variantes) {
            lineas.push_back(k.variante(v, x));
        }
        return std::make_shared<Columna>(std::move(lineas), Alineado::justificado);
    }

    // Prints only the opening mark, large and in the accent colour. The mark has a cell of its
    // own, so wrapped lines of the quote stay clear of it.
    Bloque cita(const QString& texto, double tam) const {
        return std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                naturalEnRevista(escrito(QStringLiteral("«"), serif(30, k.acento))),
                fijaEnRevista(huecoDeRevista(0, 4), 4),
                restoEnRevista(escrito(texto, serif(tam, std::nullopt, std::nullopt, false)))},
            0, Vertical::arriba);
    }

    // The link covers photo and badge together. The badge sits in the top left corner with the
    // page colour behind it, so the digits do not lie directly on the picture.
    Bloque fotoConNumero(const FilaProducto& f, double w, double h, int n) const {
        EstiloDeCaja placa;
        placa.fondo = k.fondo;
        placa.relleno = {8, 2, 8, 2};
        return std::make_shared<AreaDeEnlace>(
            std::make_shared<Pila>(std::vector<HijoDePila>{
                {k.fotoEn(primeraFoto(f), w, h, {.agotado = f.agotado}), std::nullopt},
                {std::make_shared<Caja>(escrito(dosCifras(n), serif(20, k.acento)), placa),
                 Posicion{.izquierda = 0, .arriba = 0}}}),
            f.enlace);
    }

    Bloque portada() const {
        // The shop's cover photo goes first, then the first photo of the lead product. Both may be
        // missing, and fotoEn then gets an empty optional.
        std::optional<QString> foto = datos.tienda.portada;
        if (!foto && piezaDelMes) {
            foto = primeraFoto(*piezaDelMes);
        }
        std::vector<HijoDePila> capas{
            {k.fotoEn(foto, kA4AnchoExacto, kA4AltoExacto), Posicion{.izquierda = 0, .arriba = 0}}};

        const EstiloDeLetra franja =
            k.t(7.5, {.color = k.principal, .espacio = 2, .negrita = true});
        Trazo raya;
        raya.color = k.principal;
        raya.grosor = 0.8;
        EstiloDeCaja tira;
        tira.arriba = tira.abajo = raya;
        tira.relleno.arriba = tira.relleno.abajo = 4;
        tira.margen.izquierda = tira.margen.derecha = 40;
        // The edition is the one layer without a position and is centred; the title and the issue
        // text are pinned to the left and right ends. As these are layers and not cells of a row,
        // a long title does not push the edition off centre.
        const Bloque textosDeTira = std::make_shared<Pila>(
            std::vector<HijoDePila>{
                {escrito(edicion, franja), std::nullopt},
                {escrito(datos.titulo.toUpper(), franja), Posicion{.izquierda = 0, .arriba = 0}},
                {escrito(QStringLiteral("N.º 1  ·  GRATIS"), franja),
                 Posicion{.arriba = 0, .derecha = 0}}},
            std::nullopt, Alineado::centro);
        EstiloDeLetra nombre = serif(104, k.principal, -3);
        nombre.parrafo.alineado = Alineado::centro;
        capas.push_back({std::make_shared<Columna>(
                             std::vector<Bloque>{escrito(datos.tienda.nombre, nombre),
                                                 std::make_shared<Caja>(textosDeTira, tira)},
                             Alineado::justificado),
                         Posicion{.izquierda = 0, .arriba = 26, .derecha = 0}});

        if (Bloque destacados = cajaDeDestacados()) {
            capas.push_back({std::move(destacados), Posicion{.izquierda = 36, .abajo = 120}});
        }
        capas.push_back({cajaDeEnlace(), Posicion{.derecha = 36, .abajo = 40}});
        return std::make_shared<Pila>(std::move(capas), kA4AltoExacto);
    }

    // None when the catalogue has nothing to highlight.
    Bloque cajaDeDestacados() const {
        // Gathers up to three groups: the first section, the largest discount and the first combo.
        // Each goes in only if its data exists. With 12 products and a lowest price of "$5,00" the
        // first group reads "12 modelos desde $5,00".
        std::vector<Bloque> lineas;
        if (!datos.secciones.empty()) {
            const Seccion& s = datos.secciones.front();
            QString cuantos = QString::number(s.filas.size()) + QStringLiteral(" modelos");
            if (precioMenor) {
                cuantos += QStringLiteral(" desde ") + *precioMenor;
            }
            lineas.push_back(escrito(s.titulo.toUpper(),
                                     k.t(9, {.color = k.acento, .espacio = 2.5, .negrita = true})));
            lineas.push_back(escrito(cuantos, serif(26)));
            lineas.push_back(huecoDeRevista(14));
        }
        if (const auto rebaja = datos.rebajaMayor()) {
            QString elegidas = QStringLiteral("en piezas elegidas");
            if (const auto hasta = datos.ofertasHasta()) {
                elegidas += QStringLiteral(", ") + *hasta;
            }
            lineas.push_back(escrito(*rebaja, serif(46, k.acento)));
            lineas.push_back(escrito(elegidas, k.t(10, {.color = k.principal, .negrita = true})));
            lineas.push_back(huecoDeRevista(14));
        }
        // Only the first combo is looked at: if it has no price the group is left out, even when a
        // later one has a price.
        if (!datos.combos.empty() && datos.combos.front().precio) {
            const FilaCombo& c = datos.combos.front();
            lineas.push_back(escrito(QStringLiteral("COMBOS"),
                                     k.t(9, {.color = k.acento, .espacio = 2.5, .negrita = true})));
            lineas.push_back(
                escrito(c.nombre + QStringLiteral(" por ") + c.precio->precio, serif(17)));
        }
        if (lineas.empty()) {
            return nullptr;
        }
        EstiloDeCaja caja;
        caja.ancho = 262;
        caja.fondo = k.fondo;
        caja.relleno = {16, 14, 16, 14};
        return std::make_shared<Caja>(
            std::make_shared<Columna>(std::move(lineas), Alineado::justificado), caja);
    }

    Bloque cajaDeEnlace() const {
        Bloque qr;
        // The code is black on the white box set below, whatever the theme colours are, which
        // keeps a strong contrast for scanning. The invalid_argument thrown for a link that does
        // not fit is turned into ErrorDeCatalogo, so it reaches the shop like the other data
        // errors.
        try {
            qr = std::make_shared<CodigoQrPdf>(datos.enlaceBase.toUtf8(), 46, Qt::black);
        } catch (const std::invalid_argument&) {
            throw ErrorDeCatalogo(
                QStringLiteral("El enlace es demasiado largo para un código QR."));
        }
        const Bloque textos = std::make_shared<Columna>(
            std::vector<Bloque>{
                escrito(QStringLiteral("LÉELA AL DÍA"),
                        k.t(6.5, {.color = _Pincel::tinta, .espacio = 1.5, .negrita = true})),
                escrito(datos.tienda.direccionCorta(),
                        k.t(7.5, {.color = _Pincel::tinta, .negrita = true})),
                escrito(k.alDia(), k.t(6.5, {.color = _Pincel::gris}))},
            Alineado::izquierda);
        EstiloDeCaja caja;
        caja.fondo = _Pincel::blanco;
        caja.relleno = Lados::todos(6);
        return std::make_shared<Caja>(
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    fijaEnRevista(std::make_shared<AreaDeEnlace>(qr, datos.enlaceBase), 46),
                    fijaEnRevista(huecoDeRevista(0, 6), 6), naturalEnRevista(textos)},
                0, Vertical::centro),
            caja);
    }

    Bloque carta() const {
        // QString counts UTF-16 units, so a first character outside the basic plane takes two.
        // Cutting after one would split the pair and spoil both halves. "Hola" gives "H" as the
        // drop cap and "ola" as the text. The constructor leaves the introduction non-empty, so
        // there is a first character to take.
        const qsizetype largo =
            introduccion.size() > 1 && introduccion.at(0).isHighSurrogate() ? 2 : 1;
        const Bloque letra = std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                naturalEnRevista(escrito(introduccion.left(largo), serif(64, k.acento))),
                fijaEnRevista(huecoDeRevista(0, 6), 6),
                restoEnRevista(std::make_shared<Columna>(
                    std::vector<Bloque>{huecoDeRevista(8),
                                        escrito(introduccion.mid(largo),
                                                serif(18, std::nullopt, std::nullopt, false))},
                    Alineado::justificado))},
            0, Vertical::arriba);
        // The flexible block at the end pushes the lead product to the foot of the column. This
        // needs the set height that the column is given at the end of the method.
        std::vector<Bloque> izquierda{
            escrito(QStringLiteral("CARTA DE LA TIENDA"),
                    k.t(8, {.color = k.acento, .espacio = 2.5, .negrita = true})),
            huecoDeRevista(10),
            letra,
            huecoDeRevista(14),
            escrito(QStringLiteral("— ") + datos.tienda.nombre,
                    k.letra(QStringLiteral("Caveat"), k.principal, 26)),
            flexible()};
        if (piezaDelMes) {
            const FilaProducto& f = *piezaDelMes;
            izquierda.push_back(
                escrito(QStringLiteral("LA PIEZA DEL MES"),
                        k.t(8, {.color = k.acento, .espacio = 2.5, .negrita = true})));
            izquierda.push_back(huecoDeRevista(8));
            izquierda.push_back(
                std::make_shared<Columna>(std::vector<Bloque>{std::make_shared<AreaDeEnlace>(
                                              k.fotoEn(primeraFoto(f), 290, 300), f.enlace)},
                                          Alineado::izquierda));
            izquierda.push_back(huecoDeRevista(6));
            std::vector<Bloque> linea{
                std::make_shared<AreaDeEnlace>(escrito(f.nombre, serif(14)), f.enlace)};
            if (f.precio && f.variantes.empty()) {
                linea.push_back(
                    escrito(f.precio->precio, k.t(11, {.color = k.acento, .negrita = true})));
            }
            izquierda.push_back(
                std::make_shared<Envoltura>(std::move(linea), 10, 0, Vertical::abajo));
        }

        std::vector<Bloque> derecha{escrito(QStringLiteral("En esta\nedición"), serif(30)),
                                    huecoDeRevista(16)};
        const auto entrada = [&](int pagina, const QString& titulo, const QString& debajo) {
            derecha.push_back(escrito(dosCifras(pagina), serif(22, k.acento)));
            derecha.push_back(escrito(titulo, k.t(11, {.color = k.principal, .negrita = true})));
            derecha.push_back(escrito(debajo, k.t(8.5, {.color = _Pincel::gris})));
            derecha.push_back(huecoDeRevista(10));
        };
        for (const Seccion& s : datos.secciones) {
            const size_t n = s.filas.size();
            // The lookup with at finds its key: each section has at least one planned page, so the
            // constructor stored its title.
            entrada(contenidos.at(s.titulo), s.titulo,
                    QString::number(n) +
                        (n == 1 ? QStringLiteral(" pieza") : QStringLiteral(" piezas")));
        }
        if (!datos.combos.empty()) {
            entrada(numeroDeCombos, QStringLiteral("El dúo perfecto"), QStringLiteral("Combos"));
        }
        // The same sum as in fija, with the letter's margins, so the left column ends where the
        // page box ends. If only one of the two changes, the lead product is cut off or sits too
        // high.
        const double alto =
            kA4AltoExacto - kMargenesDeCarta.vertical() -
            pieRevista(Folio{})->alto(kA4AnchoExacto - kMargenesDeCarta.horizontal());
        return std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                restoEnRevista(
                    std::make_shared<Columna>(std::move(izquierda), Alineado::justificado, alto)),
                fijaEnRevista(huecoDeRevista(0, 40), 40),
                fijaEnRevista(std::make_shared<Columna>(std::move(derecha), Alineado::justificado),
                              150)},
            0, Vertical::arriba);
    }

    std::vector<Bloque> paginaDeSeccion(const PaginaDeRevista& p) const {
        const Seccion& s = datos.secciones[size_t(p.seccion)];
        const Bloque titulo = p.primera ? escrito(s.titulo, serif(58, k.principal, -1.5))
                                        : escrito(s.titulo + QStringLiteral(" (sigue)"),
                                                  serif(34, k.principal, -1.5));
        std::vector<Bloque> pagina{
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    naturalEnRevista(
                        escrito(QStringLiteral("N.º ") + dosCifras(p.seccion + 1),
                                k.t(9, {.color = k.acento, .espacio = 2, .negrita = true}))),
                    fijaEnRevista(huecoDeRevista(0, 10), 10), restoEnRevista(titulo)},
                0, Vertical::abajo),
            reglaDeRevista(k.principal, 1.2, 2, 16)};

        // An opening page is laid out by the number of its products: 1 gets a large photo with the
        // text beside it, 2 stand side by side, 245 + 25 + 245 = 515 wide, and 3 to 5 put the
        // first in a highlighted column and list the others from number 2. A continuing page is a
        // plain list numbered from 1.
        const size_t n = p.filas.size();
        if (p.primera && n == 1) {
            pagina.push_back(grande(1, p.filas[0], 290, 420, true));
        } else if (p.primera && n == 2) {
            pagina.push_back(std::make_shared<Fila>(
                std::vector<CeldaDeFila>{fijaEnRevista(grande(1, p.filas[0], 245, 320), 245),
                                         fijaEnRevista(huecoDeRevista(0, 25), 25),
                                         fijaEnRevista(grande(2, p.filas[1], 245, 320), 245)},
                0, Vertical::arriba));
        } else if (p.primera) {
            pagina.push_back(std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    fijaEnRevista(columnaDestacada(p.filas[0]), 236),
                    fijaEnRevista(huecoDeRevista(0, 24), 24),
                    restoEnRevista(columnaDeLista(s, {p.filas.begin() + 1, p.filas.end()}, 2))},
                0, Vertical::arriba));
        } else {
            pagina.push_back(columnaDeLista(s, p.filas, 1));
        }
        return pagina;
    }

    // A narrower relative of grande for the 236 wide column. Its badge is fixed at 1, which is why
    // the list beside it starts at 2.
    Bloque columnaDestacada(const FilaProducto& f) const {
        std::vector<Bloque> col{
            fotoConNumero(f, 236, 330, 1), huecoDeRevista(10),
            std::make_shared<AreaDeEnlace>(escrito(f.nombre, serif(20)), f.enlace)};
        if (f.precio && f.variantes.empty()) {
            col.push_back(huecoDeRevista(2));
            col.push_back(
                k.precioEn(*f.precio, _Pincel::gris, k.principal, kInterDeRevista, 15, true));
        }
        if (!f.variantes.empty()) {
            col.push_back(lineasDeVariantes(f, 9));
        }
        if (f.descripcion) {
            col.push_back(huecoDeRevista(12));
            col.push_back(cita(*f.descripcion, 13));
        }
        col.push_back(huecoDeRevista(10));
        col.push_back(k.pedir(f.enlace, 8));
        return std::make_shared<Columna>(std::move(col), Alineado::izquierda);
    }

    Bloque columnaDeLista(const Seccion& s, const std::vector<FilaProducto>& filas,
                          int primero) const {
        std::vector<Bloque> col;
        if (!filas.empty()) {
            col.push_back(escrito(QStringLiteral("TAMBIÉN EN ") + s.titulo.toUpper(),
                                  k.t(8, {.color = k.acento, .espacio = 2, .negrita = true})));
            col.push_back(huecoDeRevista(6));
        }
        for (size_t i = 0; i < filas.size(); ++i) {
            col.push_back(enLista(int(i), filas[i], primero));
        }
        return std::make_shared<Columna>(std::move(col), Alineado::justificado);
    }

    std::vector<Bloque> paginaDeCombos() const {
        std::vector<Bloque> pagina{
            escrito(QStringLiteral("COMBOS"),
                    k.t(9, {.color = k.acento, .espacio = 2, .negrita = true})),
            escrito(QStringLiteral("El dúo perfecto"), serif(58, k.principal, -1.5)),
            reglaDeRevista(k.principal, 1.2, 2, 18)};
        // Two combos fill the page; later ones are left out of this model.
        for (size_t i = 0; i < std::min<size_t>(2, datos.combos.size()); ++i) {
            const FilaCombo& c = datos.combos[i];
            std::vector<CeldaDeFila> celdas;
            // Takes at most two photos, with a "+" added only before the second. Two photos give
            // 150 + 6 + the sign + 6 + 150 and then a gap of 18 before the text; with no photo the
            // gap goes too and the text has the full row.
            for (int j = 0; j < std::min<int>(2, int(c.fotos.size())); ++j) {
                if (j > 0) {
                    celdas.push_back(fijaEnRevista(huecoDeRevista(0, 6), 6));
                    celdas.push_back(
                        naturalEnRevista(escrito(QStringLiteral("+"), serif(30, k.acento))));
                    celdas.push_back(fijaEnRevista(huecoDeRevista(0, 6), 6));
                }
                celdas.push_back(fijaEnRevista(k.fotoEn(c.fotos[j], 150, 190), 150));
            }
            if (!celdas.empty()) {
                celdas.push_back(fijaEnRevista(huecoDeRevista(0, 18), 18));
            }
            std::vector<Bloque> col{
                std::make_shared<AreaDeEnlace>(escrito(c.nombre, serif(22)), c.enlace),
                escrito(c.contenido, k.t(9.5, {.color = _Pincel::gris})), huecoDeRevista(8)};
            if (c.precio) {
                col.push_back(
                    k.precioEn(*c.precio, _Pincel::gris, k.principal, kInterDeRevista, 18, false));
            }
            if (c.ahorro) {
                col.push_back(escrito(*c.ahorro, k.t(9.5, {.color = k.acento, .negrita = true})));
            }
            col.push_back(huecoDeRevista(8));
            col.push_back(k.pedir(c.enlace, 8));
            celdas.push_back(
                restoEnRevista(std::make_shared<Columna>(std::move(col), Alineado::izquierda)));
            EstiloDeCaja debajo;
            debajo.margen.abajo = 22;
            pagina.push_back(std::make_shared<Caja>(
                std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro), debajo));
        }
        return pagina;
    }

    Bloque contraportada() const {
        // The sheet is filled with the main colour, so the serif texts are given this colour
        // explicitly; the default of serif is the main colour itself and would not show here.
        const QColor contraste = _sobre(k.principal);
        std::vector<Bloque> col{escrito(QStringLiteral("DÓNDE COMPRAR"),
                                        k.t(9, {.color = k.acento, .espacio = 3, .negrita = true})),
                                huecoDeRevista(6),
                                escrito(QStringLiteral("Encuéntranos"), serif(60, contraste, -1.5)),
                                huecoDeRevista(30),
                                k.whatsappGrande(contraste, {.qrTinta = k.principal}),
                                huecoDeRevista(26),
                                reglaDeRevista(k.acento, 0.6, 0, 10)};
        for (Bloque& fila : k.filasDeContacto(contraste)) {
            col.push_back(std::move(fila));
        }
        col.push_back(flexible());
        col.push_back(escrito(datos.tienda.nombre, serif(40, contraste, -1)));
        col.push_back(escrito(datos.tienda.direccionCorta() + QStringLiteral("   ·   ") + k.alDia(),
                              k.t(9, {.color = contraste})));
        EstiloDeCaja caja;
        caja.fondo = k.principal;
        caja.ancho = kA4AnchoExacto;
        caja.alto = kA4AltoExacto;
        // The 70 above and the 46 below are the two figures subtracted from the column height
        // under this. Keep them in step, so that the shop's name and the date stay inside the
        // clipped box.
        caja.relleno = {54, 70, 54, 46};
        caja.recortar = true;
        return std::make_shared<Caja>(
            std::make_shared<Columna>(std::move(col), Alineado::justificado,
                                      kA4AltoExacto - 70 - 46),
            caja);
    }

    // Both references lead to objects owned by the caller. The footer callbacks still use them
    // after _revista has returned, and the shared_ptr they hold does not extend the life of the
    // kit or its data.
    const _Pincel& k;
    const DatosCatalogo& datos;
    QString edicion;
    QString numero;
    // Kept in print order: entry i is page i + 3, which the contents list and armar both depend
    // on.
    std::vector<PaginaDeRevista> plan;
    std::map<QString, int> contenidos;  // a title to the first page that bears it
    int numeroDeCombos = 3;
    // A copy of the first row of the first section. It is empty when the catalogue has no
    // sections, and the letter then leaves out its lead product block.
    std::optional<FilaProducto> piezaDelMes;
    // The price as printed, such as "$12,50", not the number it was compared by.
    std::optional<QString> precioMenor;
    // Trimmed and never empty, so carta can split off the first character without a check.
    QString introduccion;
};

}  // namespace

void _revista(Flujo& documento, const _Pincel& kit) {
    // make_shared is what lets shared_from_this work inside armar. The pointer is a temporary, so
    // once this statement ends the footer callbacks are the only owners left.
    std::make_shared<const Revista>(kit)->armar(documento);
}

}  // namespace catalogo
