#include "core/catalogo/catalogo_datos.h"

#include "core/errors/error_de_formato.h"
#include "core/utils/fechas.h"
#include "core/utils/lectores.h"

#include <array>
#include <string>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void catalogoIlegible(std::string_view clave, const char* que, bool falta) {
    std::string frase = "El catálogo no se puede leer: ";
    frase += falta ? "falta «" : "«";
    frase += clave;
    frase += falta ? "» o no es " : "» no es ";
    frase += que;
    frase += '.';
    throw ErrorDeFormato(frase);
}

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
    static const Json vacia = Json::array();
    const Json* v = siEsta(
        json, clave, [](const Json& j) { return j.is_array(); }, "una lista");
    return v ? *v : vacia;
}

QStringList comoTextos(const Json& json, std::string_view clave) {
    QStringList textos;
    for (const Json& e : listaOpcional(json, clave)) {
        textos << textoDeValor(e);
    }
    return textos;
}

struct DatosDeModelo {
    Modelo modelo;
    const char16_t* nombre;
    const char16_t* texto;
    const char16_t* titulos;
    std::optional<std::array<const char16_t*, 6>> colores;
};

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

AjustesCatalogo ajustesDesdeServidor(const Json& guardado) {
    AjustesCatalogo a;
    const Json& modelo = miembro(guardado, "modelo");
    for (const DatosDeModelo& m : modelos()) {
        if (modelo.is_string() && textoDeValor(modelo) == QStringView(m.nombre)) {
            a.modelo = m.modelo;
            break;
        }
    }
    const Json& colores = miembro(guardado, "colores");
    a.colores =
        colores.is_object() ? std::optional(ColoresCat::de(colores)) : coloresDeModelo(a.modelo);

    std::vector<double> cortes;
    for (const Json& e : listaOpcional(guardado, "cortes")) {
        if (!e.is_number()) {
            catalogoIlegible("cortes", "una lista de números", false);
        }
        cortes.push_back(e.get<double>());
    }
    const Json& orden = miembro(guardado, "orden");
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

