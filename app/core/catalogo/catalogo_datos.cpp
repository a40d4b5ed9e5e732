/*
 * Reads the shop's catalogue and the saved settings of one catalogue from JSON, and combines them
 * into the texts, prices, rows and links that a catalogue shows. The readers check types as they
 * go and throw ErrorDeFormato naming the offending key, so the builder works on typed values.
 * armarCatalogo then runs an ArmadorDeCatalogo once: it builds rows by section, regroups them by
 * offer or by budget, and adds the combos and the cover texts. The notice about removed emoji is
 * written after these, because its labels pile up while the texts are cleaned. The queries on
 * DatosCatalogo work by walking the finished rows.
 */
#include "core/catalogo/catalogo_datos.h"

#include "core/errors/error_de_formato.h"
#include "core/navegador/abrir_whatsapp.h"
#include "core/network/encoding.h"
#include "core/utils/fechas.h"
#include "core/utils/lectores.h"
#include "core/utils/numeros.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// `falta` picks between two sentences: with true, «precio» and "un número" give "falta «precio» o
// no es un número", which covers an absent key and a wrong type alike; with false the key is known
// to be there and only its type is blamed.
[[noreturn]] void catalogoIlegible(std::string_view clave, const char* que, bool falta) {
    std::string frase = "El catálogo no se puede leer: ";
    frase += falta ? "falta «" : "«";
    frase += clave;
    frase += falta ? "» o no es " : "» no es ";
    frase += que;
    frase += '.';
    throw ErrorDeFormato(frase);
}

// The caller works out `cumple` on the member before calling, so the get<>() chained onto the
// returned reference is reached only when the type already matched; otherwise the throw comes
// first.
const Json& exigido(const Json& json, std::string_view clave, bool cumple, const char* que) {
    if (!cumple) {
        catalogoIlegible(clave, que, true);
    }
    return miembro(json, clave);
}

QString textoExigido(const Json& json, std::string_view clave) {
    const Json& v = miembro(json, clave);
    return QString::fromStdString(
        exigido(json, clave, v.is_string(), "un texto").get<std::string>());
}

double numeroExigido(const Json& json, std::string_view clave) {
    const Json& v = miembro(json, clave);
    return exigido(json, clave, v.is_number(), "un número").get<double>();
}

bool booleanoExigido(const Json& json, std::string_view clave) {
    const Json& v = miembro(json, clave);
    return exigido(json, clave, v.is_boolean(), "sí o no").get<bool>();
}

const Json& mapaExigido(const Json& json, std::string_view clave) {
    const Json& v = miembro(json, clave);
    return exigido(json, clave, v.is_object(), "un mapa");
}

// Hands back a reference into `json`, not a copy, so the document has to outlive the loop that
// walks the list.
const Json& listaExigida(const Json& json, std::string_view clave) {
    const Json& v = miembro(json, clave);
    return exigido(json, clave, v.is_array(), "una lista");
}

// Each element must be a map.
const Json& listaDeMapas(const Json& json, std::string_view clave) {
    const Json& l = listaExigida(json, clave);
    for (const Json& e : l) {
        if (!e.is_object()) {
            catalogoIlegible(clave, "una lista de mapas", false);
        }
    }
    return l;
}

// A single element that is not text rejects the whole list; comoTextos below is the lenient
// counterpart, which converts each element instead of checking it.
QStringList textosExigidos(const Json& json, std::string_view clave) {
    QStringList textos;
    for (const Json& e : listaExigida(json, clave)) {
        if (!e.is_string()) {
            catalogoIlegible(clave, "una lista de textos", false);
        }
        textos << QString::fromStdString(e.get<std::string>());
    }
    return textos;
}

// Null or missing gives nullptr; any other value must pass `cumple`.
const Json* siEsta(const Json& json, std::string_view clave, bool (*cumple)(const Json&),
                   const char* que) {
    const Json& v = miembro(json, clave);
    if (v.is_null()) {
        return nullptr;
    }
    if (!cumple(v)) {
        catalogoIlegible(clave, que, false);
    }
    return &v;
}

std::optional<QString> textoOpcional(const Json& json, std::string_view clave) {
    const Json* v = siEsta(
        json, clave, [](const Json& j) { return j.is_string(); }, "un texto");
    return v ? std::optional(QString::fromStdString(v->get<std::string>())) : std::nullopt;
}

std::optional<double> numeroOpcional(const Json& json, std::string_view clave) {
    const Json* v = siEsta(
        json, clave, [](const Json& j) { return j.is_number(); }, "un número");
    return v ? std::optional(v->get<double>()) : std::nullopt;
}

// Null or missing gives an empty list.
const Json& listaOpcional(const Json& json, std::string_view clave) {
    // Static, because the function returns a reference: a local empty array would be gone before
    // the caller could loop over it.
    static const Json vacia = Json::array();
    const Json* v = siEsta(
        json, clave, [](const Json& j) { return j.is_array(); }, "una lista");
    return v ? *v : vacia;
}

// Used for the id lists of the saved settings. The list itself must be an array, null or missing,
// but its elements go through textoDeValor with no type check.
QStringList comoTextos(const Json& json, std::string_view clave) {
    QStringList textos;
    for (const Json& e : listaOpcional(json, clave)) {
        textos << textoDeValor(e);
    }
    return textos;
}

// One row per model: the name it is saved under, the default fonts for text and titles, and its
// own palette. A model without a palette takes the shop's colours unless the settings bring some.
struct DatosDeModelo {
    Modelo modelo;
    const char16_t* nombre;
    const char16_t* texto;
    const char16_t* titulos;
    // By position: fondo, principal, secundario, acento, bordes, disponible, the order in which
    // ColoresCat::de fills the same aggregate. Swapping two entries compiles and silently paints
    // the wrong parts.
    std::optional<std::array<const char16_t*, 6>> colores;
};

// Row order matters: datosDe indexes this table with the numeric value of the enumerator, so a new
// model needs its row at the matching position and the array size raised. The saved names are
// matched exactly by ajustesDesdeServidor, so renaming one makes stored catalogues fall back to
// the default model.
const std::array<DatosDeModelo, 10>& modelos() {
    static const std::array<DatosDeModelo, 10> tabla = {{
        {Modelo::cuadricula, u"cuadricula", u"Inter", u"Gelasio", std::nullopt},
        {Modelo::lista, u"lista", u"Montserrat", u"Montserrat", std::nullopt},
        {Modelo::destacado, u"destacado", u"Inter", u"Playfair Display", std::nullopt},
        {Modelo::minimalista, u"minimalista", u"Inter", u"Inter", std::nullopt},
        {Modelo::navidad, u"navidad", u"Inter", u"Playfair Display",
         std::array{u"#FBF6EC", u"#0E3B2E", u"#E9D8A6", u"#C9A24A", u"#C9A24A", u"#3F8A5A"}},
        {Modelo::sanValentin, u"sanValentin", u"Inter", u"Playfair Display",
         std::array{u"#FFF7F8", u"#7A1C3A", u"#F7D9DE", u"#D9465F", u"#EFC3CB", u"#4E9A6E"}},
        {Modelo::diaDeLaMadre, u"diaDeLaMadre", u"Inter", u"Gelasio",
         std::array{u"#FAF6F0", u"#4F6B55", u"#E7EEE4", u"#C9826B", u"#D9CFC2", u"#6E9B76"}},
        {Modelo::blackFriday, u"blackFriday", u"Montserrat", u"Montserrat",
         std::array{u"#0B0B0C", u"#F2FF3D", u"#18181B", u"#FF3B5C", u"#2C2C30", u"#3DDC84"}},
        {Modelo::revista, u"revista", u"Inter", u"Playfair Display", std::nullopt},
        {Modelo::album, u"album", u"Inter", u"Caveat", std::nullopt},
    }};
    return tabla;
}

// No bounds check: `modelo` must be one of the enumerators that have a row in the table.
const DatosDeModelo& datosDe(Modelo modelo) {
    return modelos()[size_t(modelo)];
}

}  // namespace

ColoresCat ColoresCat::de(const Json& json) {
    return {textoExigido(json, "fondo"),      textoExigido(json, "principal"),
            textoExigido(json, "secundario"), textoExigido(json, "acento"),
            textoExigido(json, "bordes"),     textoExigido(json, "disponible")};
}

TiendaCat TiendaCat::de(const Json& json) {
    TiendaCat t;
    t.nombre = textoExigido(json, "nombre");
    t.aviso = textoOpcional(json, "aviso");
    t.logo = textoOpcional(json, "logo");
    t.portada = textoOpcional(json, "portada");
    t.colores = ColoresCat::de(mapaExigido(json, "colores"));
    t.whatsapp = textoExigido(json, "whatsapp");
    t.direccion = textoExigido(json, "direccion");
    t.contacto = mapaExigido(json, "contacto");
    t.entrega = mapaExigido(json, "entrega");
    return t;
}

// An absent argument keeps the shop's own picture, so this can replace an image but not remove
// one. It works on a copy and leaves the shop as it was.
TiendaCat TiendaCat::conImagenes(const std::optional<QString>& otroLogo,
                                 const std::optional<QString>& otraPortada) const {
    TiendaCat t = *this;
    if (otroLogo) {
        t.logo = otroLogo;
    }
    if (otraPortada) {
        t.portada = otraPortada;
    }
    return t;
}

// Takes off the scheme for display; the test is case-sensitive, and an address that starts with
// neither scheme comes back whole.
QString TiendaCat::direccionCorta() const {
    for (const QStringView esquema : {u"https://", u"http://"}) {
        if (direccion.startsWith(esquema)) {
            return direccion.mid(esquema.size());
        }
    }
    return direccion;
}

VarianteCat VarianteCat::de(const Json& json) {
    VarianteCat v;
    v.id = textoExigido(json, "id");
    // The option values become one name: "Rojo" and "M" give "Rojo / M". An empty list gives an
    // empty name.
    v.nombre = textosExigidos(json, "valores").join(u" / "_s);
    v.precio = numeroExigido(json, "precio");
    v.precioAntes = numeroOpcional(json, "precioAntes");
    v.disponible = booleanoExigido(json, "disponible");
    v.fotos = textosExigidos(json, "fotos");
    v.precioMayorista = numeroOpcional(json, "precioMayorista");
    textoOpcional(json, "codigo");  // checked, not kept
    return v;
}

ProductoCat ProductoCat::de(const Json& json) {
    ProductoCat p;
    p.id = textoExigido(json, "id");
    p.nombre = textoExigido(json, "nombre");
    p.descripcion = textoOpcional(json, "descripcion");
    p.precio = numeroExigido(json, "precio");
    p.precioAntes = numeroOpcional(json, "precioAntes");
    p.promoHasta = textoOpcional(json, "promoHasta");
    p.rebaja = textoOpcional(json, "rebaja");
    p.categoriaId = textoOpcional(json, "categoriaId");
    p.disponible = booleanoExigido(json, "disponible");
    p.fotos = textosExigidos(json, "fotos");
    const Json& ejes = listaDeMapas(json, "ejes");
    // Only the name of the first axis is kept. Later axes need only be maps, and a product without
    // axes leaves `eje` at its default.
    if (!ejes.empty()) {
        p.eje = textoExigido(ejes.front(), "nombre");
    }
    for (const Json& v : listaDeMapas(json, "variantes")) {
        p.variantes.push_back(VarianteCat::de(v));
    }
    p.codigo = textoOpcional(json, "codigo");
    p.precioMayorista = numeroOpcional(json, "precioMayorista");
    return p;
}

ComboCat ComboCat::de(const Json& json) {
    ComboCat c;
    c.id = textoExigido(json, "id");
    c.nombre = textoExigido(json, "nombre");
    c.precio = numeroExigido(json, "precio");
    // Required here, while products and variants may lack it: filaDeCombo writes the earlier price
    // and the saving without testing for either.
    c.precioAntes = numeroExigido(json, "precioAntes");
    c.hasta = textoOpcional(json, "hasta");
    for (const Json& item : listaDeMapas(json, "items")) {
        c.items.push_back(
            {numeroTruncado(
                 exigido(item, "cantidad", miembro(item, "cantidad").is_number(), "un número")),
             textoExigido(item, "productoId")});
    }
    return c;
}

// The shop, categories, combos and products are required, and one malformed element makes the
// whole read throw. The date and the fingerprints are read more loosely: `huellas` that is not a
// map simply leaves the table empty.
CatalogoDeLaTienda CatalogoDeLaTienda::de(const Json& json) {
    CatalogoDeLaTienda c;
    c.fecha = leerInstanteLocal(textoDeValor(miembro(json, "fecha")));
    const Json& huellas = miembro(json, "huellas");
    if (huellas.is_object()) {
        for (auto it = huellas.begin(); it != huellas.end(); ++it) {
            c.huellas.insert(QString::fromStdString(it.key()), textoDeValor(it.value()));
        }
    }
    c.tienda = TiendaCat::de(mapaExigido(json, "tienda"));
    for (const Json& categoria : listaDeMapas(json, "categorias")) {
        c.categorias.push_back({textoExigido(categoria, "id"), textoExigido(categoria, "nombre")});
    }
    for (const Json& combo : listaDeMapas(json, "combos")) {
        c.combos.push_back(ComboCat::de(combo));
    }
    for (const Json& producto : listaDeMapas(json, "productos")) {
        c.productos.push_back(ProductoCat::de(producto));
    }
    return c;
}

SeccionElegida SeccionElegida::de(const Json& json) {
    SeccionElegida s;
    s.categoriaId = textoExigido(json, "categoriaId");
    s.nombre = textoOpcional(json, "nombre");
    // Only a literal false keeps new products out. A missing key, null or a value of another type
    // counts as yes.
    s.nuevosEntran = miembro(json, "nuevosEntran") != Json(false);
    s.productos = comoTextos(json, "productos");
    s.fuera = comoTextos(json, "fuera");
    return s;
}

QString nombreDeModelo(Modelo modelo) {
    return QString::fromUtf16(datosDe(modelo).nombre);
}

QString letraDeTextoDe(Modelo modelo) {
    return QString::fromUtf16(datosDe(modelo).texto);
}

QString letraDeTitulosDe(Modelo modelo) {
    return QString::fromUtf16(datosDe(modelo).titulos);
}

std::optional<ColoresCat> coloresDeModelo(Modelo modelo) {
    const auto& c = datosDe(modelo).colores;
    if (!c) {
        return std::nullopt;
    }
    const auto t = [&c](size_t i) {
        return QString::fromUtf16((*c)[i]);
    };
    return ColoresCat{t(0), t(1), t(2), t(3), t(4), t(5)};
}

// Settings saved with keys missing are still readable: each absent key falls back to a default.
// The model is settled first because the colours and both fonts take their defaults from it.
AjustesCatalogo ajustesDesdeServidor(const Json& guardado) {
    AjustesCatalogo a;
    const Json& modelo = miembro(guardado, "modelo");
    // A name that matches no row, or a value that is not text, leaves the model that
    // AjustesCatalogo starts with.
    for (const DatosDeModelo& m : modelos()) {
        if (modelo.is_string() && textoDeValor(modelo) == QStringView(m.nombre)) {
            a.modelo = m.modelo;
            break;
        }
    }
    const Json& colores = miembro(guardado, "colores");
    // A saved palette must hold the six colours or ColoresCat::de throws. Without one the model's
    // palette applies, and if the model has none either the value stays empty and armar takes the
    // shop's colours.
    a.colores =
        colores.is_object() ? std::optional(ColoresCat::de(colores)) : coloresDeModelo(a.modelo);

    // The cuts are read and checked even when another order is chosen, so an element that is not a
    // number throws in that case too.
    std::vector<double> cortes;
    for (const Json& e : listaOpcional(guardado, "cortes")) {
        if (!e.is_number()) {
            catalogoIlegible("cortes", "una lista de números", false);
        }
        cortes.push_back(e.get<double>());
    }
    const Json& orden = miembro(guardado, "orden");
    // Stored only when not empty, which porPresupuesto relies on: it reads the first and last cut
    // without checking. As `orden` holds one value, budget bands and offers first are never both
    // on from here.
    if (orden == Json("presupuesto") && !cortes.empty()) {
        a.cortes = std::move(cortes);
    }
    a.ofertasPrimero = orden == Json("ofertas");

    a.nombre = comoTexto(guardado, "nombre", a.nombre);
    a.enlace = comoTexto(guardado, "enlace", a.enlace);
    a.titulo = textoOpcional(guardado, "titulo");
    a.texto = textoOpcional(guardado, "texto");
    a.condicionMayorista = textoOpcional(guardado, "condicionMayorista");
    a.logo = textoOpcional(guardado, "logo");
    a.portada = textoOpcional(guardado, "portada");

    for (const Json& s : listaOpcional(guardado, "secciones")) {
        if (!s.is_object()) {
            catalogoIlegible("secciones", "una lista de mapas", false);
        }
        a.secciones.push_back(SeccionElegida::de(s));
    }
    a.comboIds = comoTextos(guardado, "comboIds");

    // Two ways to read a switch: salvoFalse is on unless the server says exactly false, soloTrue
    // is off unless it says exactly true. A missing key therefore shows prices, descriptions and
    // variants but hides the code and the list.
    const auto salvoFalse = [&guardado](std::string_view clave) {
        return miembro(guardado, clave) != Json(false);
    };
    const auto soloTrue = [&guardado](std::string_view clave) {
        return miembro(guardado, clave) == Json(true);
    };
    a.mostrarPrecios = salvoFalse("mostrarPrecios");
    a.verDescripcion = salvoFalse("verDescripcion");
    a.verVariantes = salvoFalse("verVariantes");
    a.verCodigo = soloTrue("verCodigo");
    a.conLista = soloTrue("conLista");
    a.ocultarAgotados = miembro(guardado, "agotados") == Json("ocultar");
    a.mayorista = miembro(guardado, "precios") == Json("mayorista");

    a.letraTitulos =
        comoTextoOpcional(guardado, "letraTitulos").value_or(letraDeTitulosDe(a.modelo));
    a.letraTexto = comoTextoOpcional(guardado, "letraTexto").value_or(letraDeTextoDe(a.modelo));
    return a;
}

// The content builder.

namespace {

// Besides the pictures, the joiner, the variation selector and the keycap mark are dropped, since
// they would stay behind as stray marks: the keycap sequence for 1 is three code points and is
// left as the plain digit "1". The ranges also hold simple symbols such as ✓ (U+2713), which go as
// well.
bool esEmoji(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0xE0020 && c <= 0xE007F) || c == 0xFE0F ||
           c == 0x200D || c == 0x20E3;
}

// The whole text must first read as an instant, so one that merely begins with ten date-like
// characters gives none.
std::optional<QDate> diaIso(const QString& texto) {
    if (!leerInstanteLocal(texto)) {
        return std::nullopt;
    }
    // The day as written, whatever zone follows it.
    const QDate dia = QDate::fromString(texto.left(10), Qt::ISODate);
    return dia.isValid() ? std::optional(dia) : std::nullopt;
}

// The subtraction goes through SumaDeDinero instead of plain doubles, where 0.3 - 0.1 comes out as
// 0.19999999999999998.
QString restaEnPlata(double a, double b) {
    return plata(SumaDeDinero().sumar(a).sumar(b, -1).total().enDolares());
}

// Builds one catalogue and is then thrown away: armar fills the shop, the link base, the product
// index and the minimum prices in that order, and the other methods read them. The labels
// accumulate and are not cleared, so a second armar on the same object would carry over the first
// one's.
class ArmadorDeCatalogo {
public:
    ArmadorDeCatalogo(const CatalogoDeLaTienda& datos, const AjustesCatalogo& ajustes,
                      const QDateTime& fecha)
        : datos_(datos),
          ajustes_(ajustes),
          fecha_(fecha),
          precios_(ajustes.mostrarPrecios),
          mayorista_(ajustes.mayorista && ajustes.mostrarPrecios) {}

    DatosCatalogo armar();

private:
    // The text without its emoji; when it had some, `etiqueta` joins the notice.
    QString limpio(const QString& texto, const QString& etiqueta);
    void anotar(const QString& etiqueta);
    std::optional<QString> hastaQueSeLee(const std::optional<QString>& fin) const;
    std::optional<PrecioEscrito> precio(double valor, std::optional<double> antes,
                                        const std::optional<QString>& rebaja,
                                        const std::optional<QString>& fin) const;
    double deVenta(const VarianteCat& v) const;
    // The lowest selling price among the available variants; none without one.
    std::optional<double> minimoDisponible(const ProductoCat& p) const;
    FilaProducto fila(const ProductoCat& p, const QString& seccion);
    std::vector<Seccion> secciones();
    void ofertasPrimero(std::vector<Seccion>& secciones) const;
    void porPresupuesto(std::vector<Seccion>& secciones) const;
    FilaCombo filaDeCombo(const ComboCat& combo);
    QString pregunta(const QString& mensaje, const QString& productoId) const;

    // References, not copies: the catalogue and the settings must outlive the builder. The
    // pointers in `indice_` lead into this same catalogue.
    const CatalogoDeLaTienda& datos_;
    const AjustesCatalogo& ajustes_;
    const QDateTime fecha_;
    const bool precios_;
    const bool mayorista_;  // wholesale prices, and shown
    TiendaCat tienda_{};
    QString base_{};
    QHash<QString, const ProductoCat*> indice_{};
    // Product id to the price that decides its budget band. It is filled by armar before
    // porPresupuesto, which would read a missing id as 0 and put it in the lowest band.
    QHash<QString, double> minimos_{};
    QStringList etiquetas_{};  // in the order they came, once each
};

// The check for an existing label keeps the notice short: a product that appears in its section
// and in two combos does not repeat the same label for the same place.
void ArmadorDeCatalogo::anotar(const QString& etiqueta) {
    if (!etiquetas_.contains(etiqueta)) {
        etiquetas_ << etiqueta;
    }
}

QString ArmadorDeCatalogo::limpio(const QString& texto, const QString& etiqueta) {
    auto [cambio, resultado] = sinEmojis(texto);
    if (cambio) {
        anotar(etiqueta);
    }
    return resultado;
}

// One bad date leaves its price without an end rather than every catalogue unbuilt.
std::optional<QString> ArmadorDeCatalogo::hastaQueSeLee(const std::optional<QString>& fin) const {
    if (!fin) {
        return std::nullopt;
    }
    try {
        return hastaEl(*fin, fecha_);
    } catch (const ErrorDeFormato&) {
        return std::nullopt;
    }
}

// Gives none when prices are hidden. Without an earlier price the discount and the end date are
// dropped too, so a row has `hasta` only when it also has `antes`.
std::optional<PrecioEscrito> ArmadorDeCatalogo::precio(double valor, std::optional<double> antes,
                                                       const std::optional<QString>& rebaja,
                                                       const std::optional<QString>& fin) const {
    if (!precios_) {
        return std::nullopt;
    }
    if (!antes) {
        return PrecioEscrito{plata(valor)};
    }
    return PrecioEscrito{plata(valor), plata(*antes), rebaja, hastaQueSeLee(fin)};
}

// In a wholesale catalogue a variant without a wholesale price of its own sells at its normal one.
double ArmadorDeCatalogo::deVenta(const VarianteCat& v) const {
    return mayorista_ ? v.precioMayorista.value_or(v.precio) : v.precio;
}

// Sold-out variants do not count: with 12 and 15 available and 9 sold out the result is 12, so the
// "desde" price is one that can be bought.
std::optional<double> ArmadorDeCatalogo::minimoDisponible(const ProductoCat& p) const {
    std::optional<double> minimo;
    for (const VarianteCat& v : p.variantes) {
        if (v.disponible) {
            minimo = std::min(minimo.value_or(deVenta(v)), deVenta(v));
        }
    }
    return minimo;
}

// The message ends with the product's place in the shop's page. The id is encoded so that its
// characters cannot alter the fragment. Needs `tienda_` and `base_`, which armar sets before any
// row is built.
QString ArmadorDeCatalogo::pregunta(const QString& mensaje, const QString& productoId) const {
    return enlaceWhatsApp(tienda_.whatsapp,
                          mensaje + base_ + u"#p/"_s + codificarRfc3986(productoId));
}

FilaProducto ArmadorDeCatalogo::fila(const ProductoCat& p, const QString& seccion) {
    FilaProducto f;
    f.id = p.id;
    // The label quotes the name as it came, emoji included, so that the owner recognises the
    // product in the notice.
    f.nombre = limpio(p.nombre, u"el nombre de «"_s + p.nombre + u"»"_s);
    const QString hola = u"Hola "_s + tienda_.nombre + u", me interesa: "_s + f.nombre;

    for (const VarianteCat& v : p.variantes) {
        if (ajustes_.ocultarAgotados && !v.disponible) {
            continue;
        }
        FilaVariante fv;
        fv.nombre = limpio(v.nombre, u"una variante de «"_s + p.nombre + u"»"_s);
        // The wholesale branch skips precio() and its test for hidden prices; this holds because
        // `mayorista_` is true only when prices are shown. It also carries no earlier price,
        // discount or end date.
        fv.precio = mayorista_
                        ? std::optional(PrecioEscrito{plata(v.precioMayorista.value_or(v.precio))})
                        : precio(v.precio, v.precioAntes, p.rebaja, p.promoHasta);
        fv.agotado = !v.disponible;
        if (!v.fotos.isEmpty()) {
            fv.foto = v.fotos.front();
        }
        fv.enlace = pregunta(hola + u" ("_s + v.nombre + u"). "_s, p.id);
        if (ajustes_.verVariantes) {
            f.variantes.push_back(std::move(fv));
        }
    }
    if (ajustes_.verDescripcion && p.descripcion) {
        f.descripcion = limpio(*p.descripcion, u"la descripción de «"_s + p.nombre + u"»"_s);
    }
    f.precio = mayorista_
                   ? std::optional(PrecioEscrito{plata(p.precioMayorista.value_or(p.precio))})
                   : precio(p.precio, p.precioAntes, p.rebaja, p.promoHasta);
    // Set whenever prices are shown and some variant is available, even if that minimum equals the
    // product's own price.
    if (const std::optional<double> minimo = minimoDisponible(p); precios_ && minimo) {
        f.desde = plata(*minimo);
    }
    f.enlace = pregunta(hola + u". "_s, p.id);
    if (ajustes_.verCodigo) {
        f.codigo = p.codigo;
    }
    f.eje = p.eje;
    f.fotos = p.fotos;
    // A product with no photo of its own borrows one, the first photo of the first variant that
    // has any.
    if (f.fotos.isEmpty()) {
        for (const VarianteCat& v : p.variantes) {
            if (!v.fotos.isEmpty()) {
                f.fotos << v.fotos.front();
                break;
            }
        }
    }
    f.agotado = !p.disponible;
    // The row remembers the section it was built for; it keeps this title when offers or budget
    // bands later move it under another heading.
    f.seccion = seccion;
    return f;
}

std::vector<Seccion> ArmadorDeCatalogo::secciones() {
    std::vector<Seccion> secciones;
    for (const SeccionElegida& elegida : ajustes_.secciones) {
        const auto categoria =
            std::find_if(datos_.categorias.begin(), datos_.categorias.end(),
                         [&elegida](const CategoriaCat& c) { return c.id == elegida.categoriaId; });
        // The saved settings may name a category that the shop no longer has; its section is left
        // out instead of failing.
        if (categoria == datos_.categorias.end()) {
            continue;
        }
        const QString comoVino = elegida.nombre.value_or(categoria->nombre);
        const auto [cambio, titulo] = sinEmojis(comoVino);

        const auto deLaCategoria = [&elegida](const ProductoCat& p) {
            return p.categoriaId == elegida.categoriaId;
        };
        // Hand-picked products come first in their saved order, then the newcomers in catalogue
        // order. With `productos` B, A, `fuera` C and a category holding A, B, C and D, the
        // section is B, A, D. An id that is unknown or now belongs to another category is skipped.
        std::vector<const ProductoCat*> elegidos;
        for (const QString& id : elegida.productos) {
            const ProductoCat* p = indice_.value(id);
            if (p != nullptr && deLaCategoria(*p) && !elegida.fuera.contains(id)) {
                elegidos.push_back(p);
            }
        }
        if (elegida.nuevosEntran) {
            for (const ProductoCat& p : datos_.productos) {
                if (deLaCategoria(p) && !elegida.productos.contains(p.id) &&
                    !elegida.fuera.contains(p.id)) {
                    elegidos.push_back(&p);
                }
            }
        }

        // Remembers where this section's labels begin. The section's own label is added only once
        // it is known to have rows, yet must read before those of its products: with two labels
        // already present, it goes in at index 2 and pushes the products' labels after it.
        const qsizetype antes = etiquetas_.size();
        Seccion seccion{titulo, {}};
        for (const ProductoCat* p : elegidos) {
            if (!(ajustes_.ocultarAgotados && !p->disponible)) {
                seccion.filas.push_back(fila(*p, titulo));
            }
        }
        // Can happen with no product chosen or, when sold-out ones are hidden, with none
        // available. No label is lost, because labels come only from rows that were built.
        if (seccion.filas.empty()) {
            continue;
        }
        const QString etiqueta = u"la sección «"_s + comoVino + u"»"_s;
        if (cambio && !etiquetas_.contains(etiqueta)) {
            etiquetas_.insert(antes, etiqueta);
        }
        secciones.push_back(std::move(seccion));
    }
    return secciones;
}

// Takes the rows with an earlier price out of their sections into one leading section, keeping
// their relative order, and drops the sections left empty. Wholesale rows have no earlier price,
// so such a catalogue keeps its sections.
void ArmadorDeCatalogo::ofertasPrimero(std::vector<Seccion>& secciones) const {
    const auto enOferta = [](const FilaProducto& f) {
        return f.precio && f.precio->antes;
    };
    Seccion ofertas{u"Las ofertas"_s, {}};
    std::vector<Seccion> resto;
    for (Seccion& s : secciones) {
        Seccion sin{s.titulo, {}};
        for (FilaProducto& f : s.filas) {
            (enOferta(f) ? ofertas.filas : sin.filas).push_back(std::move(f));
        }
        if (!sin.filas.empty()) {
            resto.push_back(std::move(sin));
        }
    }
    if (ofertas.filas.empty()) {
        // Every row went back to its own section.
        secciones = std::move(resto);
        return;
    }
    secciones.clear();
    secciones.push_back(std::move(ofertas));
    std::move(resto.begin(), resto.end(), std::back_inserter(secciones));
}

// Replaces the sections by price bands, n cuts making n + 1 bands. Requires `cortes` to be set and
// not empty.
void ArmadorDeCatalogo::porPresupuesto(std::vector<Seccion>& secciones) const {
    std::vector<double> limites = *ajustes_.cortes;
    // The cuts may be saved in any order, while upper_bound and the band titles need them
    // ascending.
    std::sort(limites.begin(), limites.end());
    const size_t n = limites.size();
    std::vector<Seccion> bandas(n + 1);
    bandas[0].titulo = u"Menos de "_s + plata(limites[0]);
    for (size_t k = 1; k < n; ++k) {
        bandas[k].titulo = u"De "_s + plata(limites[k - 1]) + u" a "_s + plata(limites[k]);
    }
    bandas[n].titulo = u"Desde "_s + plata(limites[n - 1]);
    for (const Seccion& s : secciones) {
        for (const FilaProducto& f : s.filas) {
            // A price equal to a cut goes to the band above it: with cuts 10 and 20, 9.99 falls in
            // band 0 ("Menos de"), 10 in band 1 and 20 in band 2 ("Desde"). A repeated cut makes a
            // band that no price can reach, and it is dropped with the other empty ones.
            const double minimo = minimos_.value(f.id);
            const size_t banda =
                size_t(std::upper_bound(limites.begin(), limites.end(), minimo) - limites.begin());
            bandas[banda].filas.push_back(f);
        }
    }
    secciones.clear();
    for (Seccion& b : bandas) {
        if (!b.filas.empty()) {
            secciones.push_back(std::move(b));
        }
    }
}

FilaCombo ArmadorDeCatalogo::filaDeCombo(const ComboCat& combo) {
    const QString etiqueta = u"el combo «"_s + combo.nombre + u"»"_s;
    FilaCombo f;
    f.nombre = limpio(combo.nombre, etiqueta);
    QStringList partes;
    for (const ItemDeComboCat& item : combo.items) {
        const ProductoCat* p = indice_.value(item.productoId);
        QString nombre = p != nullptr ? limpio(p->nombre, etiqueta) : QString();
        // A quantity is written only from two up, so two coffees and one bread read "2 × Café +
        // Pan".
        if (item.cantidad >= 2) {
            nombre = QString::number(item.cantidad) + u" × "_s + nombre;
        }
        partes << nombre;
        // One photo per product that has its own, so the list can be shorter than the items and
        // its positions do not match theirs.
        if (p != nullptr && !p->fotos.isEmpty()) {
            f.fotos << p->fotos.front();
        }
    }
    f.contenido = partes.join(u" + "_s);
    if (precios_) {
        f.precio = PrecioEscrito{plata(combo.precio), plata(combo.precioAntes), std::nullopt,
                                 hastaQueSeLee(combo.hasta)};
        f.ahorro = u"Ahorras "_s + restaEnPlata(combo.precioAntes, combo.precio);
    }
    f.enlace = enlaceWhatsApp(tienda_.whatsapp, u"Hola "_s + tienda_.nombre +
                                                    u", me interesa el combo: "_s + combo.nombre +
                                                    u". "_s + base_);
    return f;
}

DatosCatalogo ArmadorDeCatalogo::armar() {
    // Must come first: the links, greetings and cover texts below read `tienda_` and `base_`, and
    // both the sections and the combos look products up in the index.
    tienda_ = ajustes_.logo || ajustes_.portada
                  ? datos_.tienda.conImagenes(ajustes_.logo, ajustes_.portada)
                  : datos_.tienda;
    base_ = tienda_.direccion + u'/';
    for (const ProductoCat& p : datos_.productos) {
        // On a repeated id the later product replaces the earlier one in the index.
        indice_.insert(p.id, &p);
    }

    DatosCatalogo d;
    std::vector<Seccion> secciones = this->secciones();
    for (const ProductoCat& p : datos_.productos) {
        // The lowest available price, or the product's own one when it has no available variant,
        // so a sold-out product still lands in a band.
        minimos_.insert(p.id, minimoDisponible(p).value_or(
                                  mayorista_ ? p.precioMayorista.value_or(p.precio) : p.precio));
    }
    if (ajustes_.ofertasPrimero && precios_) {
        ofertasPrimero(secciones);
    }
    // The band titles spell out amounts, so with prices hidden the sections stay as they are.
    if (ajustes_.cortes && precios_) {
        porPresupuesto(secciones);
    }
    // A wholesale catalogue carries no combos. In the others they follow the shop's order, not the
    // order of the chosen ids.
    if (!mayorista_) {
        for (const ComboCat& combo : datos_.combos) {
            if (ajustes_.comboIds.contains(combo.id)) {
                d.combos.push_back(filaDeCombo(combo));
            }
        }
    }
    // The catalogue's own text wins over the shop's notice, and an empty text counts as set, so it
    // also keeps the notice from showing.
    if (ajustes_.texto) {
        d.texto = limpio(*ajustes_.texto, u"el texto de la portada"_s);
    } else if (tienda_.aviso) {
        d.texto = limpio(*tienda_.aviso, u"el aviso de la tienda"_s);
    }
    d.colores = ajustes_.colores.value_or(tienda_.colores);
    d.titulo = limpio(ajustes_.titulo.value_or(ajustes_.nombre), u"el título"_s);
    // After the last call to limpio, since a label added later would be missing from this
    // sentence.
    if (!etiquetas_.isEmpty()) {
        d.avisos << u"Se quitaron los emojis ("_s + etiquetas_.join(u", "_s) +
                        u"): en el PDF saldrían como cuadritos."_s;
    }
    // Not passed through limpio: the emoji belongs to the chat message inside the link, not to the
    // text drawn on the page.
    d.whatsapp = enlaceWhatsApp(tienda_.whatsapp, u"Hola "_s + tienda_.nombre + u" 👋"_s);
    d.tienda = tienda_;
    d.ajustes = ajustes_;
    d.fecha = fecha_;
    d.secciones = std::move(secciones);
    d.enlaceBase = base_;
    return d;
}

}  // namespace

std::vector<FilaProducto> DatosCatalogo::productos() const {
    std::vector<FilaProducto> filas;
    for (const Seccion& s : secciones) {
        filas.insert(filas.end(), s.filas.begin(), s.filas.end());
    }
    return filas;
}

// Tests the same two settings that switch the builder to wholesale prices, so the line appears
// only when those prices do. A condition made only of blanks is ignored; otherwise it is added
// untrimmed.
std::optional<QString> DatosCatalogo::lineaMayorista() const {
    if (!ajustes.mayorista || !ajustes.mostrarPrecios) {
        return std::nullopt;
    }
    QString linea = QStringLiteral("Precios por mayor");
    if (ajustes.condicionMayorista && !ajustes.condicionMayorista->trimmed().isEmpty()) {
        linea += QStringLiteral(" · ") + *ajustes.condicionMayorista;
    }
    return linea;
}

// Gives the date of the first row that has one, in section order, not the earliest or the latest.
// Variants and combos are not looked at.
std::optional<QString> DatosCatalogo::ofertasHasta() const {
    for (const Seccion& s : secciones) {
        for (const FilaProducto& f : s.filas) {
            if (f.precio && f.precio->hasta) {
                return f.precio->hasta;
            }
        }
    }
    return std::nullopt;
}

// Finds the largest percentage among the product rows by reading it back from the written
// discount. A discount without a percentage is skipped, and a largest value of 0 gives none.
std::optional<QString> DatosCatalogo::rebajaMayor() const {
    static const QRegularExpression porcentaje(QStringLiteral("([0-9]+(?:,[0-9]+)?) %"));
    std::optional<double> mayor;
    for (const Seccion& s : secciones) {
        for (const FilaProducto& f : s.filas) {
            if (!f.precio || !f.precio->rebaja) {
                continue;
            }
            const QRegularExpressionMatch m = porcentaje.match(*f.precio->rebaja);
            if (m.hasMatch()) {
                const double valor = m.captured(1).replace(u',', u'.').toDouble();
                mayor = std::max(mayor.value_or(valor), valor);
            }
        }
    }
    if (!mayor || *mayor == 0) {
        return std::nullopt;
    }
    // A whole number is written without decimals, anything else with one: between 10 and 12.5 the
    // latter wins and keeps its decimal.
    const QString cifra = *mayor == std::floor(*mayor) ? conComa(*mayor, 0) : conComa(*mayor, 1);
    return u"\u2212"_s + cifra + u" %"_s;
}

DatosCatalogo armarCatalogo(const CatalogoDeLaTienda& datos, const AjustesCatalogo& ajustes,
                            const QDateTime& fecha) {
    return ArmadorDeCatalogo(datos, ajustes, fecha).armar();
}

// The flag tells whether something was removed. If nothing was, the text returns untouched, double
// spaces included; a text made only of emoji gives an empty string.
std::pair<bool, QString> sinEmojis(const QString& texto) {
    QString sin;
    bool cambio = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        char32_t c = texto[i].unicode();
        qsizetype largo = 1;
        // Characters beyond U+FFFF take two QChars and must be joined before the test. A lone half
        // is tested by itself, matches no range and is kept.
        if (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(texto[i], texto[i + 1]);
            largo = 2;
        }
        if (esEmoji(c)) {
            cambio = true;
        } else {
            sin += texto.mid(i, largo);
        }
        i += largo - 1;
    }
    if (!cambio) {
        return {false, texto};
    }
    static const QRegularExpression blancos(QStringLiteral(" {2,}"));
    // Removing an emoji between words leaves two spaces: "Café ☕ frío" would become "Café  frío",
    // so runs of spaces shrink to one and the ends are trimmed.
    return {true, sin.replace(blancos, QStringLiteral(" ")).trimmed()};
}

// The year is written only when it differs from the catalogue's: an end on 5 December 2025 reads
// "hasta el 5-dic" in a 2025 catalogue and "hasta el 5-dic-2025" in a 2024 one. Throws for an
// unreadable date, which hastaQueSeLee turns into a price without an end.
QString hastaEl(const QString& fin, const QDateTime& fechaDelCatalogo) {
    const std::optional<QDate> dia = diaIso(fin);
    if (!dia) {
        throw ErrorDeFormato("La fecha «" + fin.toStdString() + "» no es una fecha ISO 8601.");
    }
    const QString diaYMes = QString::number(dia->day()) + u'-' + mesCorto(dia->month());
    return u"hasta el "_s +
           (dia->year() == fechaDelCatalogo.date().year() ? diaYMes : fechaCorta(*dia));
}

QString fechaCorta(const QDate& dia) {
    return QString::number(dia.day()) + u'-' + mesCorto(dia.month()) + u'-' +
           QString::number(dia.year());
}

QString enlaceWhatsApp(const QString& numero, const QString& mensaje) {
    // Only the number's digits go into the address: a "/", "?" or "#" would change it.
    return AbrirWhatsApp::enlaceWeb(numero, mensaje);
}

// An absent change means "leave as it is", so clearing the name needs its own flag, which wins
// when a new name is given as well. The category cannot be changed this way.
SeccionElegida SeccionElegida::copiar(const Cambios& cambios) const {
    SeccionElegida copia = *this;
    if (cambios.quitarNombre) {
        copia.nombre.reset();
    } else if (cambios.nombre) {
        copia.nombre = cambios.nombre;
    }
    copia.nuevosEntran = cambios.nuevosEntran.value_or(nuevosEntran);
    copia.productos = cambios.productos.value_or(productos);
    copia.fuera = cambios.fuera.value_or(fuera);
    return copia;
}

QString textoDe(Modelo modelo) {
    return QStringLiteral("Modelo.") + nombreDeModelo(modelo);
}

// Any value other than unProducto is named deACuatro, so a further enumerator would need its own
// case here.
QString nombreDeQueLleva(QueLleva que) {
    return que == QueLleva::unProducto ? QStringLiteral("unProducto") : QStringLiteral("deACuatro");
}

QString textoDe(QueLleva que) {
    return QStringLiteral("QueLleva.") + nombreDeQueLleva(que);
}
