/*
 * Reads the invoicing answers into plain structs and writes document lines back as JSON. An answer
 * is first unwrapped with lecturaFiscal::data and, where an object is needed, lecturaFiscal::mapa;
 * the result then goes to the fromJson of the type wanted, which calls the fromJson of the types
 * nested in it. The small helpers at the top hold the reading rules, so the choice of helper for a
 * key decides what happens when that key is absent, empty or of another type.
 */
#include "domain/entities/facturacion.h"

#include "core/errors/lectura_estricta.h"
#include "core/utils/json.h"
#include "core/utils/lectores.h"

namespace {

// The text form, "" when absent or null.
QString texto(const Json& json, std::string_view clave) {
    return textoDeValor(miembro(json, clave));
}

// The text form, none when absent, null or empty.
std::optional<QString> opcional(const Json& json, std::string_view clave) {
    std::optional<QString> valor = comoTextoOpcional(json, clave);
    // An empty text counts as absent, so a has_value test on a field read this way also means that
    // there is something in it.
    if (valor && valor->isEmpty()) {
        return std::nullopt;
    }
    return valor;
}

// True only for the literal true.
bool si(const Json& json, std::string_view clave) {
    return booleano(json, clave, false);
}

// False only for the literal false.
bool salvoNo(const Json& json, std::string_view clave) {
    return booleano(json, clave, true);
}

// The default stands in only for a number that is not there; a value of another type throws inside
// numeroEstricto instead of turning into the default.
qint64 enteroFiscal(const Json& json, std::string_view clave, qint64 def) {
    return numeroEstricto(json, clave).value_or(def);
}

const Json& listaDe(const Json& json, std::string_view clave) {
    // Static because the function returns a reference: a local empty array would be gone by the
    // time the caller walks it.
    static const Json vacia = Json::array();
    const Json& valor = miembro(json, clave);
    if (valor.is_null()) {
        return vacia;
    }
    if (!valor.is_array()) {
        // Ends the reading by throwing, so the return below is reached only with an array.
        noEs("una lista", clave);
    }
    return valor;
}

// An element that is not an object is read as an empty one and yields a T with default values, so
// the result has as many elements as the list sent.
template <class T>
std::vector<T> listaFiscal(const Json& json, std::string_view clave) {
    return lecturaFiscal::elementos<T>(listaDe(json, clave));
}

const Json& objetoDe(const Json& json, std::string_view clave) {
    return objeto(json, clave);
}

std::optional<QDateTime> momento(const Json& json, std::string_view clave) {
    const Json& valor = miembro(json, clave);
    if (valor.is_null()) {
        return std::nullopt;
    }
    // The value is turned into its text form and wrapped as JSON again, so fechaLeida receives a
    // JSON string whatever type the server sent.
    return fechaLeida(Json(textoDeValor(valor).toStdString()));
}

// Each key of the object is a code and its value the label. Pairs in a vector keep the order in
// which the object is walked, which a sorted map would lose.
CatalogoFiscal catalogo(const Json& catalogos, std::string_view clave) {
    CatalogoFiscal leido;
    for (const auto& [codigo, etiqueta] : objetoDe(catalogos, clave).items()) {
        leido.emplace_back(QString::fromStdString(codigo), textoDeValor(etiqueta));
    }
    return leido;
}

}  // namespace

// Compares codes exactly, case included. A code whose label is empty gives an empty text, which
// differs from the none of an unknown code.
std::optional<QString> etiquetaDe(const CatalogoFiscal& catalogo, const QString& codigo) {
    for (const auto& [clave, etiqueta] : catalogo) {
        if (clave == codigo) {
            return etiqueta;
        }
    }
    return std::nullopt;
}

FactTerminos FactTerminos::fromJson(const Json& json) {
    // Designated initializers must follow the order in which the struct declares its fields, here
    // and in the other readers, and a field left out silently takes its default from the header.
    return {.version = comoTexto(json, "version"),
            .titulo = comoTexto(json, "titulo", QStringLiteral("Antes de facturar")),
            .puntos = lecturaFiscal::textos(json, "puntos"),
            .aceptados = si(json, "aceptados")};
}

FactProfesional FactProfesional::fromJson(const Json& json) {
    return {.id = texto(json, "id"), .nombre = texto(json, "nombre")};
}

bool FactEmisor::negocioPopular() const {
    return regimen == QLatin1String("rimpe_negocio_popular");
}

// Needs both conditions: an authorization under the "general" regime is not enough, nor is the
// popular regime without an authorization. An authorization sent as "" was read as none and so
// does not count.
bool FactEmisor::puedeNotaDeVenta() const {
    return negocioPopular() && notaVentaAutorizacion.has_value();
}

FactEmisor FactEmisor::fromJson(const Json& json) {
    // The defaults differ by field: without its key an issuer is usable, since only a literal
    // false makes it unusable, while ambiente falls back to 1, tests, so production has to be
    // stated by the server.
    return {.id = texto(json, "id"),
            .profesionalId = opcional(json, "profesionalId"),
            .profesionalNombre = opcional(json, "profesionalNombre"),
            .ruc = comoTexto(json, "ruc"),
            .razonSocial = comoTexto(json, "razonSocial"),
            .nombreComercial = opcional(json, "nombreComercial"),
            .dirMatriz = comoTexto(json, "dirMatriz"),
            .dirEstablecimiento = opcional(json, "dirEstablecimiento"),
            .estab = comoTexto(json, "estab", QStringLiteral("001")),
            .ptoEmi = comoTexto(json, "ptoEmi", QStringLiteral("001")),
            .obligadoContabilidad = si(json, "obligadoContabilidad"),
            .regimen = comoTexto(json, "regimen", QStringLiteral("general")),
            .contribuyenteEspecial = opcional(json, "contribuyenteEspecial"),
            .agenteRetencion = opcional(json, "agenteRetencion"),
            .ambiente = enteroFiscal(json, "ambiente", 1),
            .notaVentaAutorizacion = opcional(json, "notaVentaAutorizacion"),
            .notaVentaVence = opcional(json, "notaVentaVence"),
            .usable = salvoNo(json, "usable"),
            .facturaDesde = enteroFiscal(json, "facturaDesde", 1),
            .probadoEnPruebas = si(json, "probadoEnPruebas"),
            .aviso = opcional(json, "aviso")};
}

// Returns copies, so changing them leaves emisores as it was; the result is empty when no issuer
// is usable.
std::vector<FactEmisor> FactConfig::usables() const {
    std::vector<FactEmisor> elegidos;
    for (const FactEmisor& emisor : emisores) {
        if (emisor.usable) {
            elegidos.push_back(emisor);
        }
    }
    return elegidos;
}

FactConfig FactConfig::fromJson(const Json& json) {
    const Json& terminos = miembro(json, "terminos");
    const Json& catalogos = objetoDe(json, "catalogos");
    // Terms that are absent or not an object give none, which means that there is nothing to
    // accept; an empty object gives terms that are still not accepted.
    return {.terminos = terminos.is_object()
                            ? std::optional<FactTerminos>(FactTerminos::fromJson(terminos))
                            : std::nullopt,
            .modo = comoTexto(json, "modo", QStringLiteral("profesional")),
            .puedeElegirModo = si(json, "puedeElegirModo"),
            .puedeEditarConsultorio = si(json, "puedeEditarConsultorio"),
            .miProfesionalId = opcional(json, "miProfesionalId"),
            .emisores = listaFiscal<FactEmisor>(json, "emisores"),
            .profesionales = listaFiscal<FactProfesional>(json, "profesionales"),
            .formasPago = catalogo(catalogos, "formasPago"),
            .tiposId = catalogo(catalogos, "tiposId"),
            .iva = catalogo(catalogos, "iva"),
            .regimenes = catalogo(catalogos, "regimenes")};
}

FactLinea FactLinea::fromJson(const Json& json) {
    // The quantity may have decimals, while price and discount are whole cents: a cantidad of 1.5
    // with a precioCents of 1200 is one and a half units at 12.00 each. A line without a quantity
    // counts as one unit.
    return {.servicioId = opcional(json, "servicioId"),
            .codigo = opcional(json, "codigo"),
            .descripcion = comoTexto(json, "descripcion"),
            .cantidad = realEstricto(json, "cantidad").value_or(1.0),
            .precioCents = enteroFiscal(json, "precioCents", 0),
            .descuentoCents = enteroFiscal(json, "descuentoCents", 0),
            .ivaCodigo = comoTexto(json, "ivaCodigo", QStringLiteral("0"))};
}

Json FactLinea::toJson() const {
    Json json = Json::object();
    // An absent optional is left out instead of written as null. FactLinea::fromJson reads a
    // missing key as none, so a line it has read keeps its meaning when written and read again.
    if (servicioId) {
        json["servicioId"] = servicioId->toStdString();
    }
    if (codigo) {
        json["codigo"] = codigo->toStdString();
    }
    json["descripcion"] = descripcion.toStdString();
    json["cantidad"] = cantidad;
    json["precioCents"] = precioCents;
    json["descuentoCents"] = descuentoCents;
    json["ivaCodigo"] = ivaCodigo.toStdString();
    return json;
}

// For example "35", "Archivo no válido" and "falta el RUC" give "35 · Archivo no válido: falta el
// RUC".
QString MensajeSri::texto() const {
    QString escrito = identificador + QStringLiteral(" · ") + mensaje;
    if (informacionAdicional) {
        escrito += QStringLiteral(": ") + *informacionAdicional;
    }
    return escrito;
}

MensajeSri MensajeSri::fromJson(const Json& json) {
    return {.identificador = comoTexto(json, "identificador"),
            .mensaje = comoTexto(json, "mensaje"),
            .informacionAdicional = opcional(json, "informacionAdicional")};
}

RespuestaSri RespuestaSri::fromJson(const Json& json) {
    return {.error = opcional(json, "error"), .mensajes = listaFiscal<MensajeSri>(json, "mensajes")};
}

// An exact comparison: a document that came without estado holds "" and is not a draft.
bool FactComprobante::esBorrador() const {
    return estado == QLatin1String("borrador");
}

bool FactComprobante::esFactura() const {
    return tipo == QLatin1String("factura");
}

FactComprobante FactComprobante::fromJson(const Json& json) {
    // The buyer arrives as a nested object and is flattened into the comprador fields.
    const Json& comprador = objetoDe(json, "comprador");
    const Json& sri = miembro(json, "sri");
    // Here ambiente has no default, unlike in FactEmisor, so a document that does not state it
    // stays at none instead of passing for a test. The total is taken as sent, not added up from
    // the lines. Without an sri object there is no answer yet, which differs from an answer
    // without error or messages.
    return {.id = texto(json, "id"),
            .emisorId = texto(json, "emisorId"),
            .tipo = texto(json, "tipo"),
            .estado = texto(json, "estado"),
            .numero = opcional(json, "numero"),
            .fechaEmision = opcional(json, "fechaEmision"),
            .compradorTipoId = comoTexto(comprador, "tipoId", QStringLiteral("05")),
            .compradorId = comoTexto(comprador, "id"),
            .compradorNombre = comoTexto(comprador, "nombre"),
            .compradorCorreo = opcional(comprador, "correo"),
            .compradorTelefono = opcional(comprador, "telefono"),
            .compradorDireccion = opcional(comprador, "direccion"),
            .formaPago = opcional(json, "formaPago"),
            .totalCents = enteroFiscal(json, "totalCents", 0),
            .observacion = opcional(json, "observacion"),
            .detalles = listaFiscal<FactLinea>(json, "detalles"),
            .createdAt = momento(json, "createdAt"),
            .ambiente = numeroEstricto(json, "ambiente"),
            .firmante = opcional(json, "firmante"),
            .numeroAutorizacion = opcional(json, "numeroAutorizacion"),
            .autorizadoAt = momento(json, "autorizadoAt"),
            .pendiente = si(json, "pendiente"),
            .sri = sri.is_object() ? std::optional<RespuestaSri>(RespuestaSri::fromJson(sri))
                                   : std::nullopt};
}

FactServicio FactServicio::fromJson(const Json& json) {
    // An empty profesionalId becomes none, so such a service counts as offered by the whole
    // practice.
    return {.id = texto(json, "id"),
            .nombre = comoTexto(json, "nombre"),
            .precioCents = enteroFiscal(json, "precioCents", 0),
            .profesionalId = opcional(json, "profesionalId")};
}

namespace lecturaFiscal {

// For example {"data": [1]} gives [1], a bare [1] gives itself and {"ok": true} gives none.
// {"data": null} gives a JSON null, which is a present value and not none.
std::optional<Json> data(const Json& respuesta) {
    if (!respuesta.is_object()) {
        return respuesta;
    }
    if (!respuesta.contains("data")) {
        return std::nullopt;
    }
    return respuesta.at("data");
}

// Covers none, null and lists alike, so that a fromJson can follow without a test and fill in its
// defaults.
Json mapa(const std::optional<Json>& valor) {
    return valor && valor->is_object() ? *valor : Json::object();
}

QStringList textos(const Json& json, std::string_view clave) {
    QStringList leidos;
    // Nothing is filtered out: an element that is null or empty keeps its place as an empty text.
    for (const Json& elemento : listaDe(json, clave)) {
        leidos.append(textoDeValor(elemento));
    }
    return leidos;
}

}  // namespace lecturaFiscal
