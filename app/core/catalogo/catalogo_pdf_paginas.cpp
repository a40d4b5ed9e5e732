/*
 * Draws the front and back covers of the PDF catalogue, the running header and footer, and the
 * section helpers used between them. Contact and delivery data arrive as JSON, pass through
 * _contactoImpreso, which checks them and turns them into optional values, and end in filasDeTapa
 * as one row per value present. Data of the wrong shape raises ErrorDeCatalogo with a message for
 * the shop, while an absent contact entry just drops its row. _entreTapas joins the parts in page
 * order. The header and footer callbacks hold a plain pointer to the _Pincel, so it has to outlive
 * the groups that carry them.
 */
#include "core/catalogo/catalogo_pdf.h"

#include "core/pdf/maqueta/disposicion.h"

#include <QUrl>

namespace catalogo {

const QString kPerfilInstagram = QStringLiteral("https://www.instagram.com/");
const QString kPerfilTikTok = QStringLiteral("https://www.tiktok.com/");
const QString kPerfilFacebook = QStringLiteral("https://www.facebook.com/");

namespace {

Bloque altoDeTapa(double alto) {
    return std::make_shared<Espacio>(alto);
}

Bloque anchoDeTapa(double ancho) {
    return std::make_shared<Espacio>(0, ancho);
}

CeldaDeFila celdaNatural(Bloque b) {
    return {std::move(b), {AnchoEnFila::natural, 0}};
}

CeldaDeFila celdaFija(Bloque b, double ancho) {
    return {std::move(b), {AnchoEnFila::fijo, ancho}};
}

CeldaDeFila celdaResto(Bloque b) {
    return {std::move(b), {AnchoEnFila::resto, 0}};
}

// With no link the block comes back as it was, so a caller can pass the result of _siEsWeb
// directly and still print the text when the address is not a web one.
Bloque conEnlace(Bloque b, const std::optional<QString>& enlace) {
    return enlace ? std::make_shared<AreaDeEnlace>(std::move(b), *enlace) : b;
}

Bloque marcaDeTienda(const _Pincel& k, double logo, double tam, const QColor& color) {
    std::vector<CeldaDeFila> celdas;
    // The logo and its gap of 10 go in together or not at all, so a shop without a logo photo gets
    // its name flush with the left edge.
    if (k.recursos->foto(k.datos->tienda.logo)) {
        celdas.push_back(celdaFija(k.logo(logo), logo));
        celdas.push_back(celdaFija(anchoDeTapa(10), 10));
    }
    celdas.push_back(celdaResto(escrito(
        k.datos->tienda.nombre, k.t(tam, {.color = color, .negrita = true, .titulo = true}))));
    return std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro);
}

// Takes a noun phrase that completes the sentence below. Being noreturn, it lets callers
// dereference an optional right after the check that calls it.
[[noreturn]] void contactoMalo(const QString& que) {
    throw ErrorDeCatalogo(
        QStringLiteral("El contacto de la tienda tiene %1. Corrígelo en los datos de la tienda "
                       "para imprimir el catálogo.")
            .arg(que));
}

// A present key that is no text stops the build: the data is not what the shop saved.
std::optional<QString> textoDeContacto(const Json& objeto, const char* clave, const QString& que) {
    // No object or no key means that the shop gave nothing, which is not an error. A key that
    // holds null does count as present and so fails the string test below.
    if (!objeto.is_object() || !objeto.contains(clave)) {
        return std::nullopt;
    }
    if (!objeto[clave].is_string()) {
        contactoMalo(que);
    }
    const QString texto = QString::fromStdString(objeto[clave].get<std::string>());
    // The blank test trims but the returned value is not trimmed: "  " gives no value, while " ana
    // " keeps its spaces for the caller to deal with.
    return texto.trimmed().isEmpty() ? std::nullopt : std::optional(texto);
}

// Returns a reference either into `objeto` or to the static empty object, so the result is valid
// only while `objeto` lives. The empty object lets callers go on reading keys with textoDeContacto
// and simply find none.
const Json& mapaDeContacto(const Json& objeto, const char* clave, const QString& que) {
    static const Json vacio = Json::object();
    if (!objeto.is_object() || !objeto.contains(clave)) {
        return vacio;
    }
    if (!objeto[clave].is_object()) {
        contactoMalo(que);
    }
    return objeto[clave];
}

std::vector<Bloque> filasDeTapa(const _Pincel& k, const QColor& c) {
    const ContactoImpreso contacto = _contactoImpreso(*k.datos);
    std::vector<Bloque> filas;
    const auto fila = [&](const QString& etiqueta, const QString& valor,
                          const std::optional<QString>& enlace) {
        EstiloDeCaja caja;
        caja.relleno.arriba = caja.relleno.abajo = 5;
        Bloque b = std::make_shared<Caja>(
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    celdaFija(escrito(etiqueta, k.t(10, {.color = c})), 92),
                    celdaResto(escrito(valor, k.t(11, {.color = c, .negrita = true})))},
                0, Vertical::arriba),
            caja);
        filas.push_back(conEnlace(b, enlace));
    };
    if (contacto.telefono) {
        fila(QStringLiteral("Llámanos"), contacto.telefono->bonito, contacto.telefono->enlace);
    }
    if (const auto& u = contacto.instagram) {
        fila(QStringLiteral("Instagram"), QStringLiteral("@") + *u,
             kPerfilInstagram + _segmentoDeEnlace(*u) + QStringLiteral("/"));
    }
    if (const auto& u = contacto.tiktok) {
        fila(QStringLiteral("TikTok"), QStringLiteral("@") + *u,
             kPerfilTikTok + QStringLiteral("@") + _segmentoDeEnlace(*u));
    }
    // The page name is printed as the shop stored it; the "@" and outer spaces are taken off only
    // for the link.
    if (const auto& pagina = contacto.facebook) {
        fila(QStringLiteral("Facebook"), *pagina,
             kPerfilFacebook + _segmentoDeEnlace(_sinArroba(*pagina)));
    }
    if (const auto& correo = contacto.correo) {
        fila(QStringLiteral("Correo"), *correo,
             QStringLiteral("mailto:") + _segmentoDeEnlace(correo->trimmed()));
    }
    if (const auto& lugar = contacto.ubicacion) {
        fila(QStringLiteral("Estamos en"), lugar->texto.value_or(QStringLiteral("Ver en el mapa")),
             lugar->enlace);
    }
    if (const auto& retiro = contacto.retiro) {
        QString valor = retiro->donde.value_or(QStringLiteral("En el local"));
        if (retiro->plazo) {
            valor += QStringLiteral(" · ") + *retiro->plazo;
        }
        fila(QStringLiteral("Retiro"), valor, std::nullopt);
    }
    if (const auto& envio = contacto.envio) {
        fila(QStringLiteral("Envío"), envio->nota.value_or(QStringLiteral("A todo el país")),
             std::nullopt);
    }
    return filas;
}

}  // namespace

// Accepts only an http or https address with a host and returns it fully encoded. "tienda.com" has
// no scheme and "mailto:ana" has no host, so both give no value.
std::optional<QString> _siEsWeb(const QString& direccion) {
    const QUrl url(direccion, QUrl::StrictMode);
    const QString esquema = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() &&
        (esquema == QLatin1String("http") || esquema == QLatin1String("https"))) {
        return url.toString(QUrl::FullyEncoded);
    }
    return std::nullopt;
}

// Encodes the UTF-8 bytes of the text, separators included: "a/b" becomes "a%2Fb", so a stored
// name stays one path segment of the link.
QString _segmentoDeEnlace(const QString& texto) {
    return QString::fromLatin1(QUrl::toPercentEncoding(texto));
}

// Trims first, so that an "@" behind leading spaces is found, then drops the leading "@" signs one
// by one: " @@ana" gives "ana". The result is empty when the text holds nothing else.
QString _sinArroba(QString usuario) {
    usuario = usuario.trimmed();
    while (usuario.startsWith(QLatin1Char('@'))) {
        usuario.remove(0, 1);
    }
    return usuario;
}

// Turns the raw contact and delivery JSON into the optional values that the back cover prints. It
// throws through contactoMalo at the first entry of the wrong type, so a caller that gets a result
// need not check types again.
ContactoImpreso _contactoImpreso(const DatosCatalogo& datos) {
    const Json& contacto = datos.tienda.contacto;
    const Json& entrega = datos.tienda.entrega;
    ContactoImpreso r;
    const QString telefonoMalo = QStringLiteral("un teléfono sin el número para mostrar");
    // Once the phone key exists, its display text is required: a missing or blank "bonito" stops
    // the build. The number is optional, and a phone without it prints with no link.
    if (contacto.is_object() && contacto.contains("telefono")) {
        const Json& telefono = mapaDeContacto(contacto, "telefono", telefonoMalo);
        const auto bonito = textoDeContacto(telefono, "bonito", telefonoMalo);
        if (!bonito) {
            contactoMalo(telefonoMalo);
        }
        QString digitos;
        // Keeps only ASCII digits, so "+54 9 11" yields "tel:+54911". The plus is put back in
        // front, which means that the stored number has to include its country code.
        for (const QChar ch :
             textoDeContacto(telefono, "numero", telefonoMalo).value_or(QString())) {
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
                digitos += ch;
            }
        }
        r.telefono = ContactoImpreso::Telefono{
            *bonito,
            digitos.isEmpty() ? std::nullopt : std::optional(QStringLiteral("tel:+") + digitos)};
    }
    // Serves Instagram and TikTok. A text such as " @ " is left empty by _sinArroba and counts as
    // no user, so no row with a bare "@" is printed.
    const auto usuario = [&](const char* clave, const QString& red) -> std::optional<QString> {
        const auto texto = textoDeContacto(
            contacto, clave, QStringLiteral("un usuario de %1 que no es texto").arg(red));
        if (!texto || _sinArroba(*texto).isEmpty()) {
            return std::nullopt;
        }
        return _sinArroba(*texto);
    };
    r.instagram = usuario("instagram", QStringLiteral("Instagram"));
    r.tiktok = usuario("tiktok", QStringLiteral("TikTok"));
    r.facebook = textoDeContacto(contacto, "facebook",
                                 QStringLiteral("una página de Facebook que no es texto"));
    r.correo = textoDeContacto(contacto, "correo", QStringLiteral("un correo que no es texto"));
    // A location needs its map link, or the build stops. A link that is present but not http or
    // https does not stop it: _siEsWeb drops the link and the text stays.
    if (contacto.is_object() && contacto.contains("ubicacion")) {
        const QString sinMapa = QStringLiteral("una ubicación sin el enlace del mapa");
        const Json& ubicacion = mapaDeContacto(contacto, "ubicacion", sinMapa);
        const auto enlace = textoDeContacto(ubicacion, "enlace", sinMapa);
        if (!enlace) {
            contactoMalo(sinMapa);
        }
        r.ubicacion = ContactoImpreso::Lugar{
            textoDeContacto(ubicacion, "texto", QStringLiteral("una ubicación que no es texto")),
            _siEsWeb(*enlace)};
    }
    const QString entregaMala = QStringLiteral("una forma de entrega que no es la esperada");
    // An empty object still counts as offering pickup: the struct is filled with absent fields and
    // filasDeTapa prints its default wording. The same goes for delivery below.
    if (entrega.is_object() && entrega.contains("retiro")) {
        const Json& retiro = mapaDeContacto(entrega, "retiro", entregaMala);
        r.retiro = ContactoImpreso::Retiro{textoDeContacto(retiro, "donde", entregaMala),
                                           textoDeContacto(retiro, "plazo", entregaMala)};
    }
    if (entrega.is_object() && entrega.contains("envio")) {
        const Json& envio = mapaDeContacto(entrega, "envio", entregaMala);
        r.envio = ContactoImpreso::Envio{textoDeContacto(envio, "nota", entregaMala)};
    }
    return r;
}

GrupoDePaginas _Pincel::portada() const {
    const QColor claro = _sobre(principal);
    // The upper band takes 11/20 of the page, or 55 %. The lower one is the remainder and not a
    // fraction of its own, so the two add up to the page height.
    const double altoArriba = kA4AltoExacto * 11 / 20;
    const double altoAbajo = kA4AltoExacto - altoArriba;

    EstiloDeCaja banda;
    banda.fondo = secundario;
    banda.ancho = kA4AnchoExacto;
    banda.alto = altoArriba;
    banda.recortar = true;
    // Stays null without a cover photo; the band then shows only its secondary colour, at the same
    // height.
    Bloque foto;
    if (const auto imagen = recursos->foto(datos->tienda.portada)) {
        foto = std::make_shared<Imagen>(imagen, Ajuste::cubrir, QSizeF(kA4AnchoExacto, altoArriba),
                                        1.0);
    }
    EstiloDeCaja marca;
    marca.ancho = kA4AnchoExacto - 80;
    Bloque arriba = std::make_shared<Pila>(
        std::vector<HijoDePila>{{std::make_shared<Caja>(foto, banda), std::nullopt},
                                {std::make_shared<Caja>(marcaDeTienda(*this, 46, 20, tinta), marca),
                                 Posicion{.izquierda = 40, .arriba = 40}}},
        altoArriba);

    std::vector<Bloque> col{
        escrito(QStringLiteral("CATÁLOGO"),
                t(10, {.color = acento, .espacio = 3, .negrita = true})),
        altoDeTapa(8),
        escrito(datos->titulo, t(38, {.color = claro, .negrita = true, .titulo = true}))};
    if (datos->texto) {
        EstiloDeCaja caja;
        caja.ancho = 330;
        col.push_back(altoDeTapa(12));
        col.push_back(
            std::make_shared<Caja>(escrito(*datos->texto, t(12, {.color = claro})), caja));
    }
    if (const auto linea = datos->lineaMayorista()) {
        col.push_back(altoDeTapa(14));
        col.push_back(etiqueta(*linea, acento, 10));
    }
    col.push_back(flexible());
    auto direccion = std::make_shared<Columna>(
        std::vector<Bloque>{escrito(QStringLiteral("Míralo al día en"), t(9, {.color = claro})),
                            conEnlace(escrito(datos->tienda.direccionCorta(),
                                              t(13, {.color = claro, .negrita = true})),
                                      _siEsWeb(datos->enlaceBase)),
                            altoDeTapa(6), escrito(alDia(), t(9, {.color = claro}))},
        Alineado::izquierda);
    // 74 * 1.12 is 82.88: the cell must be as wide as the bordered box, not as the bare code.
    const double ladoQr = 74 * 1.12;  // the kit's QR box with its white border
    col.push_back(std::make_shared<Fila>(
        std::vector<CeldaDeFila>{
            celdaResto(direccion),
            celdaFija(conEnlace(qr(datos->enlaceBase, 74), _siEsWeb(datos->enlaceBase)), ladoQr)},
        0, Vertical::abajo));
    EstiloDeCaja abajo;
    abajo.fondo = principal;
    abajo.ancho = kA4AnchoExacto;
    abajo.alto = altoAbajo;
    // The 34 above and the 34 below make the 68 taken off the column height under it. Change one
    // and the other has to follow, or the column no longer fits the band.
    abajo.relleno = {40, 34, 40, 34};
    Bloque bandaAbajo = std::make_shared<Caja>(
        std::make_shared<Columna>(std::move(col), Alineado::izquierda, altoAbajo - 68), abajo);

    TemaDePagina tapa = tema({kA4AnchoExacto, kA4AltoExacto}, Lados{});
    return tapa.grupo({std::make_shared<Columna>(std::vector<Bloque>{arriba, bandaAbajo},
                                                 Alineado::justificado, kA4AltoExacto)});
}

// Puts the WhatsApp invitation, the contact rows and the catalogue address on one coloured sheet.
// The same chat link serves the printed number, the QR and its click area, so paper and screen
// lead to the same chat.
GrupoDePaginas _Pincel::contraportada() const {
    const QColor c = _sobre(principal);
    const QString chat = datos->whatsapp;
    auto datosDeChat = std::make_shared<Columna>(
        std::vector<Bloque>{
            std::make_shared<Fila>(
                std::vector<CeldaDeFila>{
                    celdaFija(wa(c, 20), 20), celdaFija(anchoDeTapa(6), 6),
                    celdaNatural(escrito(QStringLiteral("WhatsApp"), t(12, {.color = c})))},
                0, Vertical::centro),
            altoDeTapa(4),
            conEnlace(escrito(whatsappBonito(), t(22, {.color = c, .negrita = true})), chat),
            altoDeTapa(4),
            escrito(QStringLiteral("Apunta la cámara al código para escribirnos."),
                    t(9, {.color = c}))},
        Alineado::izquierda);
    const double ladoQr = 104 * 1.12;
    std::vector<Bloque> col{
        marcaDeTienda(*this, 40, 18, c),
        altoDeTapa(50),
        escrito(QStringLiteral("¿Te gustó algo?"),
                t(34, {.color = c, .negrita = true, .titulo = true})),
        altoDeTapa(8),
        escrito(QStringLiteral("Escríbenos por WhatsApp y te ayudamos con tu pedido."),
                t(13, {.color = c})),
        altoDeTapa(26),
        std::make_shared<Fila>(
            std::vector<CeldaDeFila>{celdaFija(conEnlace(qr(chat, 104), chat), ladoQr),
                                     celdaFija(anchoDeTapa(22), 22), celdaResto(datosDeChat)},
            0, Vertical::centro),
        altoDeTapa(30)};
    EstiloDeCaja raya;
    raya.fondo = c;
    raya.alto = 0.6;
    col.push_back(std::make_shared<Caja>(nullptr, raya));
    col.push_back(altoDeTapa(12));
    for (Bloque& fila : filasDeTapa(*this, c)) {
        col.push_back(std::move(fila));
    }
    // Takes up the height left over, so the address and the date sit at the foot of the page
    // however many contact rows there are.
    col.push_back(flexible());
    col.push_back(conEnlace(
        escrito(QStringLiteral("Todo el catálogo, al día: ") + datos->tienda.direccionCorta(),
                t(11, {.color = c, .negrita = true})),
        _siEsWeb(datos->enlaceBase)));
    col.push_back(altoDeTapa(4));
    col.push_back(escrito(alDia(), t(9, {.color = c})));

    EstiloDeCaja hoja;
    hoja.fondo = principal;
    hoja.ancho = kA4AnchoExacto;
    hoja.alto = kA4AltoExacto;
    // 60 above and 48 below give the 108 subtracted from the column height.
    hoja.relleno = {48, 60, 48, 48};
    TemaDePagina atras = tema({kA4AnchoExacto, kA4AltoExacto}, Lados{});
    return atras.grupo({std::make_shared<Caja>(
        std::make_shared<Columna>(std::move(col), Alineado::justificado, kA4AltoExacto - 108),
        hoja)});
}

// Ignores the folio, so the header does not vary by page. The flexible cell between the two texts
// sends the shop's name to the left and the title to the right.
Bloque _Pincel::cabecera(const Folio&) const {
    std::vector<CeldaDeFila> celdas;
    if (recursos->foto(datos->tienda.logo)) {
        celdas.push_back(celdaFija(logo(16), 16));
        celdas.push_back(celdaFija(anchoDeTapa(6), 6));
    }
    celdas.push_back(celdaNatural(escrito(
        datos->tienda.nombre, t(9, {.color = principal, .negrita = true, .titulo = true}))));
    celdas.push_back(celdaResto(flexible()));
    celdas.push_back(celdaNatural(escrito(datos->titulo, t(8.5, {.color = gris}))));
    EstiloDeCaja caja;
    caja.relleno.abajo = 6;
    Trazo raya;
    raya.color = bordes;
    raya.grosor = 0.6;
    caja.abajo = raya;
    caja.margen.abajo = 14;
    return std::make_shared<Caja>(std::make_shared<Fila>(std::move(celdas), 0, Vertical::centro),
                                  caja);
}

Bloque _Pincel::pie(const Folio& folio) const {
    return pieEn(folio, gris, principal);
}

GrupoDePaginas _Pincel::seccionCorrida(std::vector<Bloque> contenido) const {
    GrupoDePaginas g = tema().grupo(std::move(contenido));
    // The callbacks capture a raw pointer and are stored in the returned group, so this _Pincel
    // must outlive the group.
    const _Pincel* kit = this;
    g.cabecera = [kit](const Folio& f) {
        return kit->cabecera(f);
    };
    g.pie = [kit](const Folio& f) {
        return kit->pie(f);
    };
    return g;
}

std::vector<Bloque> _combosAnchos(const _Pincel& k) {
    if (k.datos->combos.empty()) {
        return {};
    }
    std::vector<Bloque> bloques{k.tituloDeSeccion(QStringLiteral("Combos"))};
    for (const FilaCombo& c : k.datos->combos) {
        bloques.push_back(_comboAncho(k, c));
    }
    return bloques;
}

std::vector<Bloque> _seccionEntera(const _Pincel& k, const QString& titulo,
                                   std::vector<Bloque> bloques, double despues) {
    // The space after the section is a margin on its last block. It is put on before entero wraps
    // that block, so the margin belongs to the wrapped unit.
    if (!bloques.empty()) {
        EstiloDeCaja caja;
        caja.margen.abajo = despues;
        bloques.back() = std::make_shared<Caja>(bloques.back(), caja);
    }
    for (Bloque& b : bloques) {
        b = entero(std::move(b));
    }
    return _conTitulo(k.tituloDeSeccion(titulo), std::move(bloques));
}

void _entreTapas(Flujo& documento, const _Pincel& k, std::vector<Bloque> contenido) {
    // The back page and the footers need the WhatsApp number: fail before laying out anything.
    GrupoDePaginas atras = k.contraportada();
    // The back page was built first but goes in last, which gives the reader cover, contents and
    // back in that order.
    documento.anadir(k.portada());
    documento.anadir(k.seccionCorrida(std::move(contenido)));
    documento.anadir(std::move(atras));
}

}  // namespace catalogo
