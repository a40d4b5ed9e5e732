/*
 * Answers the demo's invoicing requests: accepting the terms, choosing who invoices, saving
 * issuers and documents, numbering, signing and reading. A change loads the stored JSON into a
 * copy, checks the request, edits the copy and saves it whole, so a refusal leaves the stored data
 * as it was. An invoice goes from draft to numbered draft to authorised: numerar gives the number
 * and the unsigned XML, firmado takes the signed XML back, and leerDelComprobante serves it. Until
 * the signing, the access key is not stored but worked out from the document and its issuer.
 */
#include "facturacion_demo.h"

#include "datos_demo.h"
#include "emitidos_demo.h"
#include "factura_xml_demo.h"

#include <QByteArray>
#include <QDate>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kConfigFiscal = "/api/admin/facturacion/config";
constexpr const char* kTerminosFiscal = "/api/admin/facturacion/terminos";
constexpr const char* kEmisoresFiscal = "/api/admin/facturacion/emisores";
constexpr const char* kComprobantesFiscal = "/api/admin/facturacion/comprobantes";
// The trailing slash keeps this prefix from matching the path of the list itself, so what follows
// it is a document's id and perhaps an action.
const std::string kUnComprobanteFiscal = std::string(kComprobantesFiscal) + '/';

// An issuer's data as the editor sends it, in its order; the id, the owner's name, the test
// verdict, the warning and "usable" are the server's.
enum class ClaseFiscal { texto, entero, booleano };
// Drives both the type check in guardarEmisor and the copy in emisorGuardado, so a field added
// here is checked and stored, and a member of the body that is not listed is ignored.
constexpr struct {
    const char* clave;
    ClaseFiscal clase;
} kCamposDelEmisor[] = {
    {"ruc", ClaseFiscal::texto},
    {"razonSocial", ClaseFiscal::texto},
    {"nombreComercial", ClaseFiscal::texto},
    {"dirMatriz", ClaseFiscal::texto},
    {"dirEstablecimiento", ClaseFiscal::texto},
    {"estab", ClaseFiscal::texto},
    {"ptoEmi", ClaseFiscal::texto},
    {"obligadoContabilidad", ClaseFiscal::booleano},
    {"regimen", ClaseFiscal::texto},
    {"contribuyenteEspecial", ClaseFiscal::texto},
    {"agenteRetencion", ClaseFiscal::texto},
    {"ambiente", ClaseFiscal::entero},
    {"notaVentaAutorizacion", ClaseFiscal::texto},
    {"notaVentaVence", ClaseFiscal::texto},
    {"activo", ClaseFiscal::booleano},
    {"facturaDesde", ClaseFiscal::entero},
};

bool deSuClaseFiscal(const Json& valor, ClaseFiscal clase) {
    switch (clase) {
        case ClaseFiscal::texto:
            return valeComo(valor, TipoGuardable::texto);
        case ClaseFiscal::entero:
            return valeComo(valor, TipoGuardable::entero);
        case ClaseFiscal::booleano:
            // Null passes for a flag because emisorGuardado replaces it with a default.
            return valor.is_null() || valor.is_boolean();
    }
    return false;
}

// Works on the text, so leading zeros count: "001" has the length 3 that a series part needs.
bool soloDigitos(const QString& texto, qsizetype largo) {
    static const QRegularExpression kDigitos(QStringLiteral("^[0-9]+$"));
    return texto.size() == largo && kDigitos.match(texto).hasMatch();
}

// The practice's issuer has no owner of its own.
bool esDelConsultorioFiscal(const Json& emisor) {
    return textoDeDocumento(emisor, "profesionalId").isEmpty();
}

// The server's verdict: in use, and its owner invoices under the mode.
bool usableFiscal(const Json& emisor, const QString& modo) {
    // Only a stored false takes an issuer out of use; one without the member counts as active.
    if (miembroDeDocumento(emisor, "activo") == Json(false)) {
        return false;
    }
    if (modo == u"ambos") {
        return true;
    }
    // Both sides have to agree: under "consultorio" only the practice's issuer passes, and under
    // any other mode left here only the issuers that have an owner.
    return esDelConsultorioFiscal(emisor) == (modo == u"consultorio");
}

// Writes the verdict into every issuer again. It depends on the mode as well as on the issuer, so
// a change of mode can turn all of them.
void alModoFiscal(Json& config) {
    const QString modo = textoDeDocumento(config, "modo");
    for (Json& emisor : config["emisores"]) {
        if (emisor.is_object()) {
            emisor["usable"] = usableFiscal(emisor, modo);
        }
    }
}

// The stored configuration's data; none when the file holds none, so nothing is written.
std::optional<Json> configFiscal(const DatosDemo& datos) {
    Json config = miembroDeDocumento(leerJsonDeDocumento(datos, kConfigFiscal), "data");
    if (!config.is_object()) {
        return std::nullopt;
    }
    // Callers append to this list and search it, so it is made an array here once and they need
    // not check.
    if (!config["emisores"].is_array()) {
        config["emisores"] = Json::array();
    }
    return config;
}

// Takes the configuration by value because it changes it before saving. Saving through here is
// what keeps each "usable" in step with the mode; a direct write to the store would leave the old
// verdicts.
void guardarConfigFiscal(DatosDemo& datos, Json config) {
    alModoFiscal(config);
    datos.guardar(kConfigFiscal, Json{{"data", std::move(config)}}.dump());
}

// Needs at least one error, since the first one is also the general message. It keeps one message
// per field: a second error for the same field would replace the first, and the two functions that
// collect errors add no more than one for each.
RespuestaDemo conErroresFiscales(const std::vector<std::pair<std::string, std::string>>& errores) {
    Json porCampo = Json::object();
    for (const auto& [campo, mensaje] : errores) {
        porCampo[campo] = Json::array({mensaje});
    }
    return respuestaJson(422, {{"message", errores.front().second}, {"errors", porCampo}});
}

// The first element of the configuration's list `lista` whose `clave` is `valor`; null when
// there is none.
Json elementoFiscal(const Json& config, const char* lista, const char* clave,
                    const QString& valor) {
    const Json elementos = miembroDeDocumento(config, lista);
    for (const Json& elemento : elementos.is_array() ? elementos : Json::array()) {
        if (textoDeDocumento(elemento, clave) == valor) {
            return elemento;
        }
    }
    return nullptr;
}

Json profesionalFiscal(const Json& config, const QString& id) {
    return elementoFiscal(config, "profesionales", "id", id);
}

Json emisorPorId(const Json& config, const QString& id) {
    return elementoFiscal(config, "emisores", "id", id);
}

// Whether an issuer of the configuration is that owner's (the practice's for the empty id).
bool tieneEmisorFiscal(const Json& config, const QString& profesionalId) {
    return !elementoFiscal(config, "emisores", "profesionalId", profesionalId).is_null();
}

// What the tax authority would refuse of an issuer's data, by field, in the body's order;
// `anterior` is the stored issuer a change replaces (null for a new one).
std::vector<std::pair<std::string, std::string>> erroresDelEmisor(const Json& dato,
                                                                  const Json& config,
                                                                  const Json& anterior) {
    std::vector<std::pair<std::string, std::string>> errores;
    // The owner is only checked for a new issuer. On a change emisorGuardado keeps the stored
    // owner whatever the body says, so there is nothing to refuse.
    if (anterior.is_null()) {
        const QString dueno = textoDeDocumento(dato, "profesionalId");
        if (dueno.isEmpty() && tieneEmisorFiscal(config, QString())) {
            errores.emplace_back("profesionalId",
                                 "El consultorio ya tiene sus datos de facturación.");
        } else if (!dueno.isEmpty() && profesionalFiscal(config, dueno).is_null()) {
            errores.emplace_back("profesionalId", "Ese profesional no es del consultorio.");
        } else if (!dueno.isEmpty() && tieneEmisorFiscal(config, dueno)) {
            errores.emplace_back("profesionalId",
                                 "Ese profesional ya tiene sus datos de facturación.");
        }
    }
    const QString ruc = textoDeDocumento(dato, "ruc");
    if (!soloDigitos(ruc, 13) || !ruc.endsWith(u"001")) {
        errores.emplace_back("ruc", "El RUC tiene 13 dígitos y termina en 001.");
    }
    if (textoDeDocumento(dato, "razonSocial").isEmpty()) {
        errores.emplace_back("razonSocial", "Falta la razón social.");
    }
    if (textoDeDocumento(dato, "dirMatriz").isEmpty()) {
        errores.emplace_back("dirMatriz", "Falta la dirección de la matriz.");
    }
    if (!soloDigitos(textoDeDocumento(dato, "estab"), 3)) {
        errores.emplace_back("estab", "El establecimiento tiene 3 dígitos.");
    }
    if (!soloDigitos(textoDeDocumento(dato, "ptoEmi"), 3)) {
        errores.emplace_back("ptoEmi", "El punto de emisión tiene 3 dígitos.");
    }
    // The regime has to be a key of the configuration's own catalogue; without that catalogue
    // every regime is refused.
    const Json regimenes = miembroDeDocumento(miembroDeDocumento(config, "catalogos"), "regimenes");
    if (!regimenes.is_object() ||
        !regimenes.contains(textoDeDocumento(dato, "regimen").toStdString())) {
        errores.emplace_back("regimen", "Elige el régimen del RUC.");
    }
    const Json ambiente = miembroDeDocumento(dato, "ambiente");
    // An issuer may use environment 2 once it is marked as tested, or when its stored record is in
    // 2 already, so editing one in production is not refused. A new issuer has no stored record
    // and therefore starts in 1.
    const bool probado = miembroDeDocumento(anterior, "probadoEnPruebas") == Json(true) ||
                         miembroDeDocumento(anterior, "ambiente") == Json(2);
    if (ambiente != Json(1) && ambiente != Json(2)) {
        errores.emplace_back("ambiente", "El ambiente es 1 (Pruebas) o 2 (Producción).");
    } else if (ambiente == Json(2) && !probado) {
        errores.emplace_back("ambiente",
                             "Producción se desbloquea cuando este RUC tenga una factura "
                             "autorizada por el SRI en Pruebas.");
    }
    // A missing number passes, because emisorGuardado stores it as 1.
    const Json desde = miembroDeDocumento(dato, "facturaDesde");
    if (desde.is_number_integer() && desde.get<std::int64_t>() < 1) {
        errores.emplace_back("facturaDesde", "El primer número de factura va desde 1.");
    }
    return errores;
}

// The issuer as stored: the server's members around the data sent.
Json emisorGuardado(const Json& dato, const Json& config, const Json& anterior) {
    Json emisor = Json::object();
    // A change cannot move an issuer to another owner: the stored owner wins over the one in the
    // body.
    const QString dueno = anterior.is_null() ? textoDeDocumento(dato, "profesionalId")
                                             : textoDeDocumento(anterior, "profesionalId");
    const Json profesional = profesionalFiscal(config, dueno);
    if (anterior.is_null()) {
        // The id comes from the owner, "em-consultorio" for the practice. It stays unique because
        // erroresDelEmisor refuses a second issuer for the same owner.
        emisor["id"] = "em-" + (dueno.isEmpty() ? std::string("consultorio") : dueno.toStdString());
    } else {
        emisor["id"] = miembroDeDocumento(anterior, "id");
    }
    emisor["profesionalId"] = textoONulo(dueno);
    // The name follows the current list of professionals; if the owner is no longer in it, the
    // name stored before is kept.
    emisor["profesionalNombre"] = profesional.is_null()
                                      ? miembroDeDocumento(anterior, "profesionalNombre")
                                      : textoONulo(textoDeDocumento(profesional, "nombre"));
    // Each listed field comes from the body alone, so a change replaces the whole issuer: a field
    // left out is not kept from the stored one. The flags and the first number get their defaults
    // below.
    for (const auto& campo : kCamposDelEmisor) {
        emisor[campo.clave] = miembroDeDocumento(dato, campo.clave);
    }
    if (emisor["obligadoContabilidad"].is_null()) {
        emisor["obligadoContabilidad"] = false;
    }
    if (emisor["activo"].is_null()) {
        emisor["activo"] = true;
    }
    if (emisor["facturaDesde"].is_null()) {
        emisor["facturaDesde"] = 1;
    }
    // Comes after the defaults, as the verdict reads "activo" and the owner from the finished
    // issuer.
    emisor["usable"] = usableFiscal(emisor, textoDeDocumento(config, "modo"));
    // The test verdict and the warning come from the stored issuer and not from the body, so an
    // editor cannot unlock production by sending them.
    emisor["probadoEnPruebas"] = miembroDeDocumento(anterior, "probadoEnPruebas") == Json(true);
    emisor["aviso"] = miembroDeDocumento(anterior, "aviso");
    return emisor;
}

// The check digit of an access key: modulo 11 with the weights 2 to 7 from the right.
char digitoDeLaClave(std::string_view clave) {
    // For "123" the sum is 3*2 + 2*3 + 1*4 = 16, the remainder 5 and the digit 11 - 5 = 6. The
    // text may hold digits only, since each character is turned into its value by subtracting '0'.
    int suma = 0;
    int peso = 2;
    for (auto c = clave.rbegin(); c != clave.rend(); ++c) {
        suma += (*c - '0') * peso;
        // After 7 the weight starts again at 2, so the seventh digit from the right weighs 2.
        peso = peso == 7 ? 2 : peso + 1;
    }
    // The difference runs from 1 to 11, and the two values that are not one digit are mapped:
    // remainder 0 gives 11, written as 0, and remainder 1 gives 10, written as 1.
    const int digito = 11 - suma % 11;
    return static_cast<char>('0' + (digito == 11 ? 0 : digito == 10 ? 1 : digito));
}

// The 49 digits of an invoice's access key, which an authorisation takes as its number: the
// issue date (ddMMyyyy), the kind "01", the RUC, the environment, the series, the sequence
// number, a code of eight digits, the emission "1" and the check digit. None when its data
// does not give one.
std::optional<std::string> claveDeAcceso(const Json& comprobante, const Json& emisor) {
    const QDate fecha =
        QDate::fromString(textoDeDocumento(comprobante, "fechaEmision"), Qt::ISODate);
    const QStringList numero = textoDeDocumento(comprobante, "numero").split(u'-');
    const QString ruc = textoDeDocumento(emisor, "ruc");
    const Json ambiente = miembroDeDocumento(comprobante, "ambiente");
    // Each part needs its fixed width because the key is a plain concatenation: 8 + 2 + 13 + 1 +
    // 15 + 8 + 1 = 48 digits, and the check digit makes 49. A draft without a number stops here,
    // as its number does not split into three parts.
    if (!fecha.isValid() || numero.size() != 3 || !soloDigitos(numero[0], 3) ||
        !soloDigitos(numero[1], 3) || !soloDigitos(numero[2], 9) || !soloDigitos(ruc, 13) ||
        !(ambiente == Json(1) || ambiente == Json(2))) {
        return std::nullopt;
    }
    // The code stays the same for the same document.
    std::uint32_t codigo = 2166136261u;
    for (const char c : textoDeDocumento(comprobante, "id").toStdString()) {
        // The unsigned product wraps around by definition, which is intended here. The cast makes
        // each byte count from 0 to 255 whether char is signed or not.
        codigo = (codigo ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    // The remainder has at most eight digits and is padded with zeros on the left: 4217 becomes
    // "00004217".
    const QString codigoEnCifras =
        QStringLiteral("%1").arg(codigo % 100000000u, 8, 10, QLatin1Char('0'));
    std::string clave = fecha.toString(QStringLiteral("ddMMyyyy")).toStdString() + "01" +
                        ruc.toStdString() + std::to_string(ambiente.get<int>()) +
                        numero.join(QString()).toStdString() + codigoEnCifras.toStdString() + "1";
    // The digit is worked out over the other 48, so it has to be added last.
    clave += digitoDeLaClave(clave);
    return clave;
}

struct CampoDelComprobante {
    const char* clave;
    TipoGuardable tipo;
};
// A document's data as the editor sends it; the rest of the stored document is the server's.
constexpr CampoDelComprobante kCamposDelComprobante[] = {
    {"tipo", TipoGuardable::texto},
    {"emisorId", TipoGuardable::texto},
    {"formaPago", TipoGuardable::texto},
    {"observacion", TipoGuardable::texto},
    {"detalles", TipoGuardable::listaDeMapas},
};
constexpr const char* kCamposDelComprador[] = {"tipoId",    "id",     "nombre",
                                               "direccion", "correo", "telefono"};
// The check of the body and the copy into the stored line both go through this list; a member of a
// line that is not in it is dropped.
constexpr CampoDelComprobante kCamposDeLaLinea[] = {
    {"servicioId", TipoGuardable::texto},   {"codigo", TipoGuardable::texto},
    {"descripcion", TipoGuardable::texto},  {"cantidad", TipoGuardable::numero},
    {"precioCents", TipoGuardable::entero}, {"descuentoCents", TipoGuardable::entero},
    {"ivaCodigo", TipoGuardable::texto},
};

// Every member of the body of the type a document holds there.
bool cuerpoDeComprobanteValido(const Json& dato) {
    if (!dato.is_object()) {
        return false;
    }
    for (const auto& campo : kCamposDelComprobante) {
        if (!valeComo(miembroDeDocumento(dato, campo.clave), campo.tipo)) {
            return false;
        }
    }
    // The type is required: a body without it is refused, since what is stored depends on it.
    const Json tipo = miembroDeDocumento(dato, "tipo");
    if (tipo != Json("factura") && tipo != Json("nota_venta")) {
        return false;
    }
    // The buyer may be left out; comprobanteGuardado then stores one with its defaults.
    const Json comprador = miembroDeDocumento(dato, "comprador");
    if (!comprador.is_null() && !comprador.is_object()) {
        return false;
    }
    for (const char* clave : kCamposDelComprador) {
        if (!valeComo(miembroDeDocumento(comprador, clave), TipoGuardable::texto)) {
            return false;
        }
    }
    // Comes after the first loop, which has already checked that "detalles" is of its own type.
    for (const Json& linea : miembroDeDocumento(dato, "detalles")) {
        for (const auto& campo : kCamposDeLaLinea) {
            if (!valeComo(miembroDeDocumento(linea, campo.clave), campo.tipo)) {
                return false;
            }
        }
    }
    return true;
}

// Both are needed: the regime that allows sales notes and the authorisation of the printed pad.
bool puedeNotaDeVentaFiscal(const Json& emisor) {
    return textoDeDocumento(emisor, "regimen") == u"rimpe_negocio_popular" &&
           !textoDeDocumento(emisor, "notaVentaAutorizacion").isEmpty();
}

// What the server refuses of a document's data, by field; `anterior` is the stored draft a
// change replaces (null for a new one), whose issuer stays acceptable.
std::vector<std::pair<std::string, std::string>> erroresDelComprobante(const Json& dato,
                                                                       const Json& config,
                                                                       const Json& anterior) {
    std::vector<std::pair<std::string, std::string>> errores;
    const QString emisorId = textoDeDocumento(dato, "emisorId");
    const Json emisor = emisorPorId(config, emisorId);
    // A draft may keep an issuer that is no longer usable, for example after a change of mode.
    // Without this, such a draft could not even be corrected; moving a document to an unusable
    // issuer is still refused.
    const bool suyo = !anterior.is_null() && textoDeDocumento(anterior, "emisorId") == emisorId;
    if (emisor.is_null()) {
        errores.emplace_back("emisorId", "Elige con qué RUC se emite.");
    } else if (!suyo && miembroDeDocumento(emisor, "usable") != Json(true)) {
        errores.emplace_back("emisorId", "Ese RUC no puede emitir ahora.");
    } else if (textoDeDocumento(dato, "tipo") == u"nota_venta" && !puedeNotaDeVentaFiscal(emisor)) {
        errores.emplace_back("emisorId", "Ese RUC no tiene un talonario de notas de venta.");
    }
    const Json lineas = miembroDeDocumento(dato, "detalles");
    if (!lineas.is_array() || lineas.empty()) {
        errores.emplace_back("detalles", "Agrega al menos una línea.");
        // Returns at once, as there are no lines to go through.
        return errores;
    }
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        const Json& linea = lineas[i];
        const Json cantidad = miembroDeDocumento(linea, "cantidad");
        // A missing amount is not negative: it is stored as 0 later.
        const auto negativo = [&](const char* clave) {
            const Json valor = miembroDeDocumento(linea, clave);
            return valor.is_number() && valor.get<std::int64_t>() < 0;
        };
        // A missing quantity passes and is stored as 1, but a quantity of 0 is refused.
        if (textoDeDocumento(linea, "descripcion").isEmpty() ||
            (cantidad.is_number() && cantidad.get<double>() <= 0) || negativo("precioCents") ||
            negativo("descuentoCents")) {
            errores.emplace_back("detalles",
                                 "Revisa la línea " + std::to_string(i + 1) + " del detalle.");
            // Only the first wrong line is named, because the answer holds one message for
            // "detalles".
            break;
        }
    }
    return errores;
}

// The document as stored: the server's members around the data sent, in the samples' order.
Json comprobanteGuardado(const Json& dato, const Json& anterior, const std::string& id,
                         const Json& emisor) {
    const bool esFactura = textoDeDocumento(dato, "tipo") == u"factura";
    // A number belongs to its issuer's series: another issuer takes another.
    const bool mismoEmisor =
        textoDeDocumento(anterior, "emisorId") == textoDeDocumento(dato, "emisorId");
    Json comprobante = Json::object();
    comprobante["id"] = id;
    comprobante["emisorId"] = miembroDeDocumento(dato, "emisorId");
    comprobante["tipo"] = miembroDeDocumento(dato, "tipo");
    // Fixed, because guardarComprobante only lets new documents and drafts get this far.
    comprobante["estado"] = "borrador";
    comprobante["numero"] = mismoEmisor ? miembroDeDocumento(anterior, "numero") : Json();
    comprobante["fechaEmision"] =
        mismoEmisor ? miembroDeDocumento(anterior, "fechaEmision") : Json();
    const Json enviado = miembroDeDocumento(dato, "comprador");
    Json comprador = Json::object();
    // Each buyer field is written, null when not sent, so a stored buyer has the same members in
    // every document.
    for (const char* clave : kCamposDelComprador) {
        comprador[clave] = miembroDeDocumento(enviado, clave);
    }
    if (comprador["tipoId"].is_null()) {
        comprador["tipoId"] = "05";
    }
    // These two are stored as empty texts instead of null.
    for (const char* clave : {"id", "nombre"}) {
        if (comprador[clave].is_null()) {
            comprador[clave] = "";
        }
    }
    comprobante["comprador"] = std::move(comprador);
    comprobante["formaPago"] = esFactura ? miembroDeDocumento(dato, "formaPago") : Json();
    Json detalles = Json::array();
    for (const Json& enviada : miembroDeDocumento(dato, "detalles")) {
        Json linea = Json::object();
        for (const auto& campo : kCamposDeLaLinea) {
            linea[campo.clave] = miembroDeDocumento(enviada, campo.clave);
        }
        if (linea["cantidad"].is_null()) {
            linea["cantidad"] = 1;
        }
        for (const char* clave : {"precioCents", "descuentoCents"}) {
            if (linea[clave].is_null()) {
                linea[clave] = 0;
            }
        }
        // A sales note carries no VAT, so its lines lose whatever code was sent. This agrees with
        // totalesDemo, which is called with VAT off for it.
        if (!esFactura || linea["ivaCodigo"].is_null()) {
            linea["ivaCodigo"] = "0";
        }
        detalles.push_back(std::move(linea));
    }
    // Has to run after the defaults are filled in and before the lines are moved into the document
    // below, which leaves detalles without them.
    const TotalesDemo totales = totalesDemo(detalles, esFactura);
    comprobante["subtotalCents"] = totales.sinImpuestos;
    comprobante["ivaCents"] = totales.iva;
    comprobante["totalCents"] = totales.total;
    comprobante["observacion"] = miembroDeDocumento(dato, "observacion");
    comprobante["detalles"] = std::move(detalles);
    // A change keeps the time of creation; only a new document takes the present one.
    const Json creado = miembroDeDocumento(anterior, "createdAt");
    comprobante["createdAt"] = creado.is_null() ? Json(ahoraConZona()) : creado;
    if (esFactura) {
        const Json ambiente = miembroDeDocumento(anterior, "ambiente");
        // A numbered draft keeps the environment it was numbered under, even if the issuer has
        // since changed. One without a number follows the issuer's current environment. A sales
        // note does not get this member.
        comprobante["ambiente"] = !comprobante["numero"].is_null() && !ambiente.is_null()
                                      ? ambiente
                                      : miembroDeDocumento(emisor, "ambiente");
    }
    // What a signing fills in starts empty; firmado sets these members.
    comprobante["firmante"] = nullptr;
    comprobante["numeroAutorizacion"] = nullptr;
    comprobante["autorizadoAt"] = nullptr;
    comprobante["pendiente"] = false;
    comprobante["sri"] = nullptr;
    return comprobante;
}

// The stored list of documents; none when the file holds none.
std::optional<Json> listaFiscal(const DatosDemo& datos) {
    // Gives the whole stored object and not just its list, so that guardarListaFiscal writes back
    // any members beside "data".
    Json respuesta = leerJsonDeDocumento(datos, kComprobantesFiscal);
    if (!respuesta.is_object() || !respuesta["data"].is_array()) {
        return std::nullopt;
    }
    return respuesta;
}

void guardarListaFiscal(DatosDemo& datos, const Json& lista) {
    datos.guardar(kComprobantesFiscal, lista.dump());
}

// The id of the next new document: "fc-" and the number after the highest of the list.
std::string nuevoIdFiscal(const Json& comprobantes) {
    // Compares numbers and not texts, so "fc-100" ranks above "fc-99". With "fc-02" and "fc-11"
    // stored the next is "fc-12"; with none it is "fc-01". Ids of another form are passed over.
    int mayor = 0;
    static const QRegularExpression kNumerado(QStringLiteral("^fc-(\\d+)$"));
    for (const Json& comprobante : comprobantes) {
        const auto hallado = kNumerado.match(textoDeDocumento(comprobante, "id"));
        if (hallado.hasMatch()) {
            mayor = std::max(mayor, hallado.captured(1).toInt());
        }
    }
    return QStringLiteral("fc-%1").arg(mayor + 1, 2, 10, QLatin1Char('0')).toStdString();
}

// The number the next invoice of the issuer's series takes: after the highest given, and from
// its first number on.
std::string siguienteNumeroFiscal(const Json& comprobantes, const Json& emisor) {
    const QString serie =
        textoDeDocumento(emisor, "estab") + u'-' + textoDeDocumento(emisor, "ptoEmi") + u'-';
    const Json desde = miembroDeDocumento(emisor, "facturaDesde");
    // Starts one below the issuer's first number, so that adding 1 at the end gives that number
    // when the series is empty. With a first number of 50 and a highest of 51 in series 001-002,
    // the next is "001-002-000000052"; with no invoice it is "001-002-000000050".
    std::int64_t mayor = desde.is_number_integer() ? desde.get<std::int64_t>() - 1 : 0;
    for (const Json& comprobante : comprobantes) {
        const QString numero = textoDeDocumento(comprobante, "numero");
        // Only invoices of this issuer and this exact series count, in whatever state, so a
        // numbered draft holds its number too. An issuer whose emission point changes starts again
        // from its first number.
        if (textoDeDocumento(comprobante, "tipo") == u"factura" &&
            textoDeDocumento(comprobante, "emisorId") == textoDeDocumento(emisor, "id") &&
            numero.startsWith(serie)) {
            mayor = std::max<std::int64_t>(mayor, numero.mid(serie.size()).toLongLong());
        }
    }
    return (serie + QStringLiteral("%1").arg(mayor + 1, 9, 10, QLatin1Char('0'))).toStdString();
}

// An invoice without a number takes the next of its issuer's series, today's date and the
// issuer's environment; one that has a number keeps them.
void numeradoFiscal(Json& comprobante, const Json& comprobantes, const Json& emisor) {
    // The early return makes numbering repeatable: asking twice uses up one number and does not
    // move the date.
    if (!textoDeDocumento(comprobante, "numero").isEmpty()) {
        return;
    }
    comprobante["numero"] = siguienteNumeroFiscal(comprobantes, emisor);
    comprobante["fechaEmision"] = QDate::currentDate().toString(Qt::ISODate).toStdString();
    comprobante["ambiente"] = miembroDeDocumento(emisor, "ambiente");
}

// The stored configuration and documents, and where the document of an id stands in them.
struct DocumentoFiscal {
    // Holds its own copies of what is stored, so changes made through comprobante() reach the
    // store only when the list is saved. The place is kept as an index because the object is moved
    // on its way out of documentoFiscal. The references it gives last only as long as it does.
    Json config;
    Json lista;  // {"data": [...]}
    std::size_t indice = 0;

    Json& comprobantes() { return lista["data"]; }
    Json& comprobante() { return lista["data"][indice]; }
    // Null when the configuration no longer has the document's issuer, which callers have to
    // expect.
    Json emisor() const {
        return emisorPorId(config, textoDeDocumento(lista.at("data").at(indice), "emisorId"));
    }
};

// None when the document is not stored.
std::optional<DocumentoFiscal> documentoFiscal(const DatosDemo& datos, const std::string& id) {
    std::optional<Json> config = configFiscal(datos);
    std::optional<Json> lista = listaFiscal(datos);
    if (!config || !lista) {
        return std::nullopt;
    }
    Json& comprobantes = (*lista)["data"];
    const auto encontrado = conIdEnLista(comprobantes, id);
    if (encontrado == comprobantes.end()) {
        return std::nullopt;
    }
    // Worked out before the list is moved in the next statement; after the move comprobantes and
    // encontrado no longer serve to find the document.
    const auto indice = static_cast<std::size_t>(encontrado - comprobantes.begin());
    return DocumentoFiscal{std::move(*config), std::move(*lista), indice};
}

// The numbered invoice's unsigned XML, declaration included; none when its data gives no
// access key.
std::optional<std::string> xmlDelComprobante(const Json& comprobante, const Json& emisor) {
    const std::optional<std::string> clave = claveDeAcceso(comprobante, emisor);
    if (!clave) {
        return std::nullopt;
    }
    return xmlDeFacturaDemo(comprobante, emisor, *clave);
}

// Who signed: the common name of the certificate the signature carries, else the issuer's name.
std::string firmanteDelXml(const std::string& xml, const Json& emisor) {
    // Takes the first certificate element and relies on the "ds" prefix. The content is base64 of
    // the DER form, and line breaks inside it do no harm because the decoder skips them.
    static const QRegularExpression kCertificado(
        QStringLiteral("<ds:X509Certificate>([^<]+)</ds:X509Certificate>"));
    const QRegularExpressionMatch hallado = kCertificado.match(QString::fromStdString(xml));
    if (hallado.hasMatch()) {
        const QSslCertificate certificado(QByteArray::fromBase64(hallado.captured(1).toLatin1()),
                                          QSsl::Der);
        const QStringList nombres = certificado.subjectInfo(QSslCertificate::CommonName);
        // A certificate that cannot be read has no subject names, so it falls through to the
        // issuer's name like an XML without one.
        if (!nombres.isEmpty() && !nombres.first().trimmed().isEmpty()) {
            return nombres.first().trimmed().toStdString();
        }
    }
    return textoDeDocumento(emisor, "razonSocial").toStdString();
}

// An invoice the tax authority authorised (and perhaps was annulled later): it has its XML
// and its printout.
bool autorizadoFiscal(const Json& comprobante) {
    return textoDeDocumento(comprobante, "tipo") == u"factura" &&
           !textoDeDocumento(comprobante, "autorizadoAt").isEmpty();
}

RespuestaDemo xmlComoRespuesta(std::string xml) {
    return RespuestaDemo{200, std::move(xml), "application/xml; charset=utf-8"};
}

// An authorised invoice of the samples without its authorisation number takes its access key,
// worked out from its data as the calendar dates it.
void conSuNumeroDeAutorizacion(Json& comprobante, const Json& config) {
    // Changes only the object it is given. The readers pass a copy, so the number is worked out at
    // each reading and not saved. A document that was not authorised or already has its number is
    // left alone.
    if (!comprobante.is_object() || textoDeDocumento(comprobante, "autorizadoAt").isEmpty() ||
        !miembroDeDocumento(comprobante, "numeroAutorizacion").is_null()) {
        return;
    }
    const Json emisor = emisorPorId(config, textoDeDocumento(comprobante, "emisorId"));
    if (emisor.is_null()) {
        return;
    }
    // If the data gives no key, the number stays null and the document is still shown.
    if (const auto clave = claveDeAcceso(comprobante, emisor)) {
        comprobante["numeroAutorizacion"] = *clave;
    }
}

}  // namespace

// Gives other files the numbering rule of this one, which is otherwise local to it.
std::string idDeComprobanteNuevoDemo(const Json& comprobantes) {
    return nuevoIdFiscal(comprobantes);
}

// Picks the handler by method and path. Each branch holds the lock while its handler reads,
// changes and saves, because the handlers take none themselves and two changes at once could
// overwrite each other. A request that matches no branch gives none, without locking.
std::optional<RespuestaDemo> FacturacionDemo::atender(const std::string& metodo,
                                                      const std::string& ruta,
                                                      const std::string& cuerpo) {
    if (metodo == "POST" && ruta == kTerminosFiscal) {
        const std::lock_guard lock(mutex_);
        return aceptarTerminos(cuerpo);
    }
    if (metodo == "PUT" && ruta == kConfigFiscal) {
        const std::lock_guard lock(mutex_);
        return elegirModo(cuerpo);
    }
    if (metodo == "POST" && ruta == kEmisoresFiscal) {
        const std::lock_guard lock(mutex_);
        return guardarEmisor(std::nullopt, cuerpo);
    }
    // The exact paths come first; here the id is taken from the path, and a path that fits neither
    // prefix goes on to the end.
    if (metodo == "PUT") {
        if (const auto id = idDeDocumentoCon(ruta, std::string(kEmisoresFiscal) + '/', "")) {
            const std::lock_guard lock(mutex_);
            return guardarEmisor(*id, cuerpo);
        }
        if (const auto id = idDeDocumentoCon(ruta, kUnComprobanteFiscal, "")) {
            const std::lock_guard lock(mutex_);
            return guardarComprobante(*id, cuerpo);
        }
    }
    if (metodo == "POST") {
        if (ruta == kComprobantesFiscal) {
            const std::lock_guard lock(mutex_);
            return guardarComprobante(std::nullopt, cuerpo);
        }
        if (const auto id = idDeDocumentoCon(ruta, kUnComprobanteFiscal, "/numerar")) {
            const std::lock_guard lock(mutex_);
            return numerar(*id);
        }
        if (const auto id = idDeDocumentoCon(ruta, kUnComprobanteFiscal, "/firmado")) {
            const std::lock_guard lock(mutex_);
            return firmado(*id, cuerpo);
        }
    }
    return std::nullopt;
}

RespuestaDemo FacturacionDemo::aceptarTerminos(const std::string& cuerpo) {
    const Json dato = cuerpoDeLaPeticion(cuerpo);
    const Json version = miembroDeDocumento(dato, "version");
    std::optional<Json> config = configFiscal(datos_);
    if (!version.is_string() || !config) {
        return invalidaDemo();
    }
    Json& terminos = (*config)["terminos"];
    // The version sent has to be the stored one, so nobody accepts a text other than the one they
    // read. Otherwise the answer is 409 and nothing is saved.
    if (!terminos.is_object() || miembroDeDocumento(terminos, "version") != version) {
        return respuestaDeError(
            409, "Los términos cambiaron mientras los leías: léelos otra vez antes de aceptarlos.");
    }
    terminos["aceptados"] = true;
    // terminos points into the configuration, which the next line moves away, so the answer needs
    // its own copy.
    const Json aceptados = terminos;
    guardarConfigFiscal(datos_, std::move(*config));
    return respuestaJson(200, {{"data", aceptados}});
}

RespuestaDemo FacturacionDemo::elegirModo(const std::string& cuerpo) {
    const Json modo = miembroDeDocumento(cuerpoDeLaPeticion(cuerpo), "modo");
    std::optional<Json> config = configFiscal(datos_);
    if (!config) {
        return invalidaDemo();
    }
    if (modo != Json("profesional") && modo != Json("consultorio") && modo != Json("ambos")) {
        return conErroresFiscales({{"modo", "Elige quién factura."}});
    }
    (*config)["modo"] = modo;
    // Saving also works out "usable" again for each issuer under the new mode.
    guardarConfigFiscal(datos_, std::move(*config));
    return respuestaJson(200, {{"data", {{"modo", modo}}}});
}

// Creates an issuer when there is no id and replaces the stored one when there is. The refusals go
// from the form of the body to an unknown id to errors by field, and the only save comes after all
// of them.
RespuestaDemo FacturacionDemo::guardarEmisor(const std::optional<std::string>& id,
                                             const std::string& cuerpo) {
    const Json dato = cuerpoDeLaPeticion(cuerpo);
    std::optional<Json> config = configFiscal(datos_);
    if (!dato.is_object() || !config ||
        !valeComo(miembroDeDocumento(dato, "profesionalId"), TipoGuardable::texto)) {
        return invalidaDemo();
    }
    for (const auto& campo : kCamposDelEmisor) {
        if (!deSuClaseFiscal(miembroDeDocumento(dato, campo.clave), campo.clase)) {
            return invalidaDemo();
        }
    }
    Json& emisores = (*config)["emisores"];
    // For a new issuer the iterator is only a placeholder and is not read. For a change it stays
    // valid until the assignment, since nothing is added to the list in between.
    const auto cambiado = id ? conIdEnLista(emisores, *id) : emisores.end();
    if (id && cambiado == emisores.end()) {
        return noExisteDemo();
    }
    // A copy, because the checks and the new issuer still need the old data.
    const Json anterior = id ? *cambiado : Json();
    const auto errores = erroresDelEmisor(dato, *config, anterior);
    if (!errores.empty()) {
        return conErroresFiscales(errores);
    }
    const Json emisor = emisorGuardado(dato, *config, anterior);
    if (id) {
        *cambiado = emisor;
    } else {
        emisores.push_back(emisor);
    }
    // emisor is a separate copy, so it can still be answered after the configuration is moved. Its
    // "usable" was worked out by the same rule that runs again on saving.
    guardarConfigFiscal(datos_, std::move(*config));
    return respuestaJson(200, {{"data", emisor}});
}

RespuestaDemo FacturacionDemo::guardarComprobante(const std::optional<std::string>& id,
                                                  const std::string& cuerpo) {
    const Json dato = cuerpoDeLaPeticion(cuerpo);
    const std::optional<Json> config = configFiscal(datos_);
    std::optional<Json> lista = listaFiscal(datos_);
    if (!cuerpoDeComprobanteValido(dato) || !config || !lista) {
        return invalidaDemo();
    }
    Json& comprobantes = (*lista)["data"];
    const auto cambiado = id ? conIdEnLista(comprobantes, *id) : comprobantes.end();
    if (id && cambiado == comprobantes.end()) {
        return noExisteDemo();
    }
    const Json anterior = id ? *cambiado : Json();
    // Only a draft can be changed, and its type is fixed from the start: an invoice cannot become
    // a sales note. A draft that already has a number can still be edited.
    if (id && (textoDeDocumento(anterior, "estado") != u"borrador" ||
               miembroDeDocumento(anterior, "tipo") != miembroDeDocumento(dato, "tipo"))) {
        return respuestaDeError(409, "Este comprobante ya no es un borrador: no se puede cambiar.");
    }
    const auto errores = erroresDelComprobante(dato, *config, anterior);
    if (!errores.empty()) {
        return conErroresFiscales(errores);
    }
    // Not null here, because erroresDelComprobante refuses a document whose issuer is not in the
    // configuration.
    const Json emisor = emisorPorId(*config, textoDeDocumento(dato, "emisorId"));
    const Json comprobante =
        comprobanteGuardado(dato, anterior, id ? *id : nuevoIdFiscal(comprobantes), emisor);
    if (id) {
        *cambiado = comprobante;
    } else {
        // New documents go to the front, so the list starts with the latest one created.
        comprobantes.insert(comprobantes.begin(), comprobante);
    }
    guardarListaFiscal(datos_, *lista);
    return respuestaJson(200, {{"data", comprobante}, {"avisos", Json::array()}});
}

// Gives the draft its number and answers the XML to be signed. The document stays a draft: only
// firmado changes its state.
RespuestaDemo FacturacionDemo::numerar(const std::string& id) {
    std::optional<DocumentoFiscal> documento = documentoFiscal(datos_, id);
    if (!documento) {
        return noExisteDemo();
    }
    // A reference into the loaded list, so the number set below is part of what guardarListaFiscal
    // writes.
    Json& comprobante = documento->comprobante();
    if (textoDeDocumento(comprobante, "tipo") != u"factura") {
        return respuestaDeError(409, "Una nota de venta se registra con el número del talonario.");
    }
    if (textoDeDocumento(comprobante, "estado") != u"borrador") {
        return respuestaDeError(409, "Esta factura ya se firmó.");
    }
    const Json emisor = documento->emisor();
    if (emisor.is_null()) {
        return respuestaDeError(409, "El RUC de esta factura ya no está.");
    }
    // Asked again (a signing that failed), it keeps the number it took.
    numeradoFiscal(comprobante, documento->comprobantes(), emisor);
    // Built before saving: when the data gives no access key the request ends here, the list is
    // not written and no number is used up.
    const std::optional<std::string> xml = xmlDelComprobante(comprobante, emisor);
    if (!xml) {
        return respuestaDeError(409, "Los datos del RUC no alcanzan para numerar la factura.");
    }
    const Json numerado = comprobante;
    guardarListaFiscal(datos_, documento->lista);
    return respuestaJson(200, {{"data", numerado}, {"xml", *xml}});
}

// Closes an invoice with its signed XML. Once the state is no longer draft, guardarComprobante and
// numerar refuse the document, so this step happens once per invoice.
RespuestaDemo FacturacionDemo::firmado(const std::string& id, const std::string& cuerpo) {
    const Json xml = miembroDeDocumento(cuerpoDeLaPeticion(cuerpo), "xml");
    std::optional<DocumentoFiscal> documento = documentoFiscal(datos_, id);
    if (!documento) {
        return noExisteDemo();
    }
    Json& comprobante = documento->comprobante();
    if (!xml.is_string()) {
        return invalidaDemo();
    }
    if (textoDeDocumento(comprobante, "tipo") != u"factura" ||
        textoDeDocumento(comprobante, "estado") != u"borrador") {
        return respuestaDeError(409, "Esta factura ya se firmó.");
    }
    const Json emisor = documento->emisor();
    // A draft not yet numbered gives no key, and neither does one whose issuer is gone, so this
    // one check covers both.
    const std::optional<std::string> clave = claveDeAcceso(comprobante, emisor);
    if (!clave) {
        return respuestaDeError(409, "Numera la factura antes de firmarla.");
    }
    const std::string firmadoXml = xml.get<std::string>();
    // The key is worked out from the invoice as it is now. If its number, date, environment or RUC
    // changed after the XML was handed out, the key inside that XML no longer matches and it is
    // refused.
    if (firmadoXml.find("<ds:Signature") == std::string::npos ||
        firmadoXml.find("<claveAcceso>" + *clave + "</claveAcceso>") == std::string::npos) {
        return conErroresFiscales({{"xml", "El XML firmado no es el de esta factura."}});
    }
    // The demo's tax authority authorises at once.
    comprobante["estado"] = "autorizado";
    comprobante["firmante"] = firmanteDelXml(firmadoXml, emisor);
    comprobante["numeroAutorizacion"] = *clave;
    comprobante["autorizadoAt"] = ahoraConZona();
    comprobante["pendiente"] = false;
    comprobante["sri"] = {{"estado", "AUTORIZADO"}, {"mensajes", Json::array()}};
    const Json autorizado = comprobante;
    // Kept as received, since writing the XML anew would not bring the signature back.
    // leerDelComprobante answers this text for "/xml".
    firmados_[id] = firmadoXml;
    guardarListaFiscal(datos_, documento->lista);
    return respuestaJson(200, {{"data", autorizado}});
}

std::optional<RespuestaDemo> FacturacionDemo::leer(const std::string& ruta) {
    if (ruta.starts_with(kUnComprobanteFiscal)) {
        // "fc-03/xml" is split into the id "fc-03" and "/xml", with the slash kept in the second
        // part. Without a slash the whole rest is the id and the second part is empty, which asks
        // for the document itself.
        const std::string resto = ruta.substr(kUnComprobanteFiscal.size());
        const std::size_t barra = resto.find('/');
        const std::lock_guard lock(mutex_);
        return leerDelComprobante(resto.substr(0, barra),
                                  barra == std::string::npos ? std::string() : resto.substr(barra));
    }
    if (ruta != kComprobantesFiscal) {
        return std::nullopt;
    }
    std::optional<Json> respuesta = listaFiscal(datos_);
    const std::optional<Json> config = configFiscal(datos_);
    if (!respuesta || !config) {
        return std::nullopt;
    }
    // Fills in the missing authorisation numbers in the answer only; the list is not saved.
    for (Json& comprobante : (*respuesta)["data"]) {
        conSuNumeroDeAutorizacion(comprobante, *config);
    }
    return respuestaJson(200, *respuesta);
}

RespuestaDemo FacturacionDemo::leerDelComprobante(const std::string& id, const std::string& que) {
    std::optional<DocumentoFiscal> documento = documentoFiscal(datos_, id);
    if (!documento) {
        return noExisteDemo();
    }
    // A copy, unlike the reference in numerar: the changes below are for the answer and must not
    // look as if they were stored.
    Json comprobante = documento->comprobante();
    conSuNumeroDeAutorizacion(comprobante, documento->config);
    const Json emisor = documento->emisor();
    const bool esFactura = textoDeDocumento(comprobante, "tipo") == u"factura";
    if (que.empty()) {
        return respuestaJson(200, {{"data", comprobante}});
    }
    if (que == "/xml-previo" && esFactura) {
        // A draft's preview carries the number it would take now.
        numeradoFiscal(comprobante, documento->comprobantes(), emisor);
        const std::optional<std::string> xml = xmlDelComprobante(comprobante, emisor);
        return xml ? xmlComoRespuesta(*xml)
                   : respuestaDeError(409, "Los datos del RUC no alcanzan para armar el XML.");
    }
    if (que == "/xml-previo") {
        return respuestaDeError(409, "Una nota de venta no lleva XML.");
    }
    // An unknown ending is answered as not existing before the state is looked at, so it does not
    // get the message about the authorisation.
    if (que != "/xml" && que != "/ride") {
        return noExisteDemo();
    }
    if (!autorizadoFiscal(comprobante)) {
        return respuestaDeError(409, "Todavía no está autorizada por el SRI.");
    }
    if (que == "/ride") {
        // The printout is a sample that does not depend on the document; only the check above
        // does.
        return pdfDeMuestraDemo(datos_);
    }
    // The signed text comes first, so an invoice signed here is answered exactly as it was
    // received.
    if (const auto firmado = firmados_.find(id); firmado != firmados_.end()) {
        return xmlComoRespuesta(firmado->second);
    }
    // The samples were authorised before this server started: their XML is built again.
    const std::optional<std::string> xml = xmlDelComprobante(comprobante, emisor);
    return xml ? xmlComoRespuesta(*xml) : noExisteDemo();
}
