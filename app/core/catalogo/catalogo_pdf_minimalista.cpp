/*
 * Lays out the plain price-list form of the catalogue as one group of A4 pages: a header, rows for
 * combos, products and variants, then a contact block. _minimalista drives it, gathering Bloques
 * in reading order and handing them to the Flujo as a GrupoDePaginas with a footer. The priced
 * rows come from _filaMinima, and ponerLineasMinimas adds them as separate blocks, so a long
 * section can run over several pages. The _Pincel is only read here and supplies the data, colours
 * and letter styles.
 */
#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"

namespace catalogo {

namespace {

constexpr Lados kMargenesMinimos{64, 40, 64, 28};

Bloque altoMinimo(double alto) {
    return std::make_shared<Espacio>(alto);
}

CeldaDeFila celdaMinimaFija(Bloque b, double ancho) {
    return {std::move(b), {AnchoEnFila::fijo, ancho}};
}

CeldaDeFila celdaMinimaNatural(Bloque b) {
    return {std::move(b), {AnchoEnFila::natural, 0}};
}

// Without a link the block comes back unwrapped, so callers can pass the optional from _siEsWeb
// straight in.
Bloque enlaceMinimo(Bloque b, const std::optional<QString>& enlace) {
    return enlace ? std::make_shared<AreaDeEnlace>(std::move(b), *enlace) : b;
}

// A heading of the list: "COMBOS" or a section's title, in capitals.
Bloque rotuloMinimo(const _Pincel& k, const QString& texto) {
    EstiloDeCaja caja;
    caja.margen.abajo = 4;
    return entero(std::make_shared<Caja>(
        escrito(texto.toUpper(), k.t(9, {.color = k.principal, .espacio = 2, .negrita = true})),
        caja));
}

// Every line its own block; the gap after a group is carried by its last line.
void ponerLineasMinimas(std::vector<Bloque>& contenido, std::vector<Bloque> lineas) {
    // back() on an empty vector is undefined, so a section without rows must leave here; its
    // heading has already been added by the caller.
    if (lineas.empty()) {
        return;
    }
    EstiloDeCaja despues;
    despues.margen.abajo = 12;
    // The margin goes on before entero, so the gap belongs to the same block as the last line and
    // moves with it.
    lineas.back() = std::make_shared<Caja>(lineas.back(), despues);
    for (Bloque& b : lineas) {
        contenido.push_back(entero(std::move(b)));
    }
}

Bloque cabezaMinima(const _Pincel& k) {
    const DatosCatalogo& d = *k.datos;
    std::vector<Bloque> col{
        escrito(d.tienda.nombre, k.t(10, {.color = _Pincel::gris, .espacio = 1.5})), altoMinimo(6),
        escrito(d.titulo, k.t(30, {.negrita = true, .titulo = true}))};
    if (d.texto) {
        col.push_back(escrito(*d.texto, k.t(10, {.color = _Pincel::gris})));
    }
    if (const auto linea = d.lineaMayorista()) {
        col.push_back(escrito(*linea, k.t(10, {.color = k.principal, .negrita = true})));
    }
    col.push_back(altoMinimo(4));
    col.push_back(escrito(k.alDia(), k.t(9, {.color = _Pincel::gris})));
    // 58 * 1.12 = 64.96. The fixed cell has to match the size passed to k.qr below, so the two 58s
    // change together.
    const double ladoQr = 58 * 1.12;  // the kit's QR box with its white border
    EstiloDeCaja caja;
    caja.margen.abajo = 16;
    return entero(std::make_shared<Caja>(
        std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                {std::make_shared<Columna>(std::move(col), Alineado::izquierda),
                 {AnchoEnFila::resto, 0}},
                celdaMinimaFija(enlaceMinimo(k.qr(d.enlaceBase, 58), _siEsWeb(d.enlaceBase)),
                                ladoQr)},
            0, Vertical::arriba),
        caja));
}

}  // namespace

// Builds one clickable row: the text takes the width left over, and the right side holds either
// the sold-out word or the prices. With sangria the row becomes a sub-line: size 9 instead of
// 10.5, not bold, indented by 14 and without the rule above.
Bloque _filaMinima(const _Pincel& k, const QString& texto, const QString& enlace,
                   const OpcionesDeFilaMinima& o) {
    const double tam = o.sangria ? 9 : 10.5;
    const bool negrita = !o.sangria;
    std::vector<CeldaDeFila> celdas{
        {escrito(texto, k.t(tam, {.color = o.agotado ? _Pincel::gris : _Pincel::tinta,
                                  .negrita = negrita})),
         {AnchoEnFila::resto, 0}}};
    // Sold out wins over price: a row with both set shows only "agotado".
    if (o.agotado) {
        celdas.push_back(celdaMinimaNatural(
            escrito(QStringLiteral("agotado"), k.t(9, {.color = _Pincel::gris}))));
    } else if (o.precio) {
        // The struck-through old price has its natural width and sits left of the fixed cells, so
        // its length eats into the text and does not shift the current price.
        if (o.precio->antes) {
            EstiloDeLetra antes = k.t(8.5, {.color = _Pincel::gris});
            antes.parrafo.tachado = true;
            celdas.push_back(celdaMinimaNatural(escrito(*o.precio->antes, antes)));
        }
        celdas.push_back(celdaMinimaFija(std::make_shared<Espacio>(0, 8), 8));
        // The fixed 52 with right alignment makes the prices of all rows end on the same edge,
        // whatever their number of digits.
        celdas.push_back(celdaMinimaFija(
            std::make_shared<Columna>(
                std::vector<Bloque>{escrito(o.precio->precio, k.t(tam, {.negrita = negrita}))},
                Alineado::derecha),
            52));
    }
    EstiloDeCaja caja;
    caja.relleno.arriba = caja.relleno.abajo = 4;
    // Only main rows draw the thin rule, so a product and its indented variants read as one group
    // between two rules.
    if (o.sangria) {
        caja.relleno.izquierda = 14;
    } else {
        Trazo raya;
        raya.color = k.bordes;
        raya.grosor = 0.4;
        caja.arriba = raya;
    }
    return std::make_shared<AreaDeEnlace>(
        std::make_shared<Caja>(std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro),
                               caja),
        enlace);
}

// Sets the QR code beside three lines of contact text and the short address. Instagram, location,
// pickup and delivery are joined into the middle line, and those the shop lacks are simply left
// out.
Bloque _contactoCompacto(const _Pincel& k) {
    const DatosCatalogo& d = *k.datos;
    const ContactoImpreso contacto = _contactoImpreso(d);
    QStringList partes;
    if (contacto.instagram) {
        partes << QStringLiteral("Instagram @") + *contacto.instagram;
    }
    if (contacto.ubicacion) {
        // A location without text still reads as a sentence: "Estamos en el mapa". Pickup below
        // falls back to "el local" in the same way.
        partes << QStringLiteral("Estamos en ") +
                      contacto.ubicacion->texto.value_or(QStringLiteral("el mapa"));
    }
    if (contacto.retiro) {
        partes << QStringLiteral("Retiro en ") +
                      contacto.retiro->donde.value_or(QStringLiteral("el local"));
    }
    if (contacto.envio) {
        partes << QStringLiteral("Envíos");
    }
    // Shared by the real middle line and by the "x" that is measured in its place, so the reserved
    // height is that of one line in this very style.
    const EstiloDeLetra apagado = k.t(9, {.color = _Pincel::gris});
    // An empty middle line keeps its height, so the block looks the same for every shop.
    Bloque medio = partes.isEmpty() ? altoMinimo(escrito(QStringLiteral("x"), apagado)->alto(1000))
                                    : escrito(partes.join(QStringLiteral("  ·  ")), apagado);
    auto textos = std::make_shared<Columna>(
        std::vector<Bloque>{
            escrito(QStringLiteral("Pídelo por WhatsApp"), apagado),
            std::make_shared<AreaDeEnlace>(
                escrito(k.whatsappBonito(), k.t(15, {.color = k.principal, .negrita = true})),
                d.whatsapp),
            altoMinimo(2), std::move(medio),
            enlaceMinimo(escrito(d.tienda.direccionCorta(), k.t(9, {.negrita = true})),
                         _siEsWeb(d.enlaceBase))},
        Alineado::izquierda);
    // The same 64.96 box as in cabezaMinima, again tied to the 58 given to k.qr.
    const double ladoQr = 58 * 1.12;
    EstiloDeCaja caja;
    Trazo raya;
    raya.color = k.principal;
    raya.grosor = 1;
    caja.arriba = raya;
    caja.margen.arriba = 6;
    caja.relleno.arriba = 14;
    return std::make_shared<Caja>(
        std::make_shared<Fila>(
            std::vector<CeldaDeFila>{
                celdaMinimaFija(std::make_shared<AreaDeEnlace>(k.qr(d.whatsapp, 58), d.whatsapp),
                                ladoQr),
                celdaMinimaFija(std::make_shared<Espacio>(0, 14), 14),
                {textos, {AnchoEnFila::resto, 0}}},
            0, Vertical::centro),
        caja);
}

// The order of building differs from the order on the page: the contact block is made first but
// pushed last, after the header, combos and sections.
void _minimalista(Flujo& documento, const _Pincel& kit) {
    // The contact block needs the WhatsApp number: fail before laying out anything.
    Bloque contacto = entero(_contactoCompacto(kit));
    std::vector<Bloque> contenido{cabezaMinima(kit)};
    if (!kit.datos->combos.empty()) {
        contenido.push_back(rotuloMinimo(kit, QStringLiteral("Combos")));
        std::vector<Bloque> lineas;
        for (const FilaCombo& c : kit.datos->combos) {
            // A combo takes two rows with the same link: its name with the price, then an indented
            // one with its contents and, if there is a saving, " · " and the saving.
            lineas.push_back(_filaMinima(kit, c.nombre, c.enlace, {.precio = c.precio}));
            QString contenidoDelCombo = c.contenido;
            if (c.ahorro) {
                contenidoDelCombo += QStringLiteral(" · ") + *c.ahorro;
            }
            lineas.push_back(_filaMinima(kit, contenidoDelCombo, c.enlace, {.sangria = true}));
        }
        ponerLineasMinimas(contenido, std::move(lineas));
    }
    for (const Seccion& s : kit.datos->secciones) {
        contenido.push_back(rotuloMinimo(kit, s.titulo));
        std::vector<Bloque> lineas;
        for (const FilaProducto& p : s.filas) {
            // A product with variants shows neither price nor sold-out mark on its own row,
            // because each variant row below carries its own. Without variants the product row
            // shows them itself.
            const bool sinVariantes = p.variantes.empty();
            lineas.push_back(_filaMinima(kit, p.nombre, p.enlace,
                                         {.agotado = p.agotado && sinVariantes,
                                          .precio = sinVariantes ? p.precio : std::nullopt}));
            for (const FilaVariante& v : p.variantes) {
                lineas.push_back(
                    _filaMinima(kit, v.nombre, v.enlace,
                                {.agotado = v.agotado, .precio = v.precio, .sangria = true}));
            }
        }
        ponerLineasMinimas(contenido, std::move(lineas));
    }
    contenido.push_back(std::move(contacto));

    GrupoDePaginas g =
        kit.tema({kA4AnchoExacto, kA4AltoExacto}, kMargenesMinimos).grupo(std::move(contenido));
    // The footer lambda stays in the group after this function returns and holds only a pointer,
    // so kit must outlive the last call to the footer.
    const _Pincel* k = &kit;
    g.pie = [k](const Folio& f) {
        return k->pie(f);
    };
    documento.anadir(std::move(g));
}

}  // namespace catalogo
