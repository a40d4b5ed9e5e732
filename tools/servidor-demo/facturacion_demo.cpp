#include "facturacion_demo.h"

#include "datos_demo.h"
#include "emitidos_demo.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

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

// An issuer's data as the editor sends it, in its order; the id, the owner's name, the test
// verdict, the warning and "usable" are the server's.
enum class ClaseFiscal { texto, entero, booleano };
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
            return valor.is_null() || valor.is_boolean();
    }
    return false;
}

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
    if (miembroDeDocumento(emisor, "activo") == Json(false)) {
        return false;
    }
    if (modo == u"ambos") {
        return true;
    }
    return esDelConsultorioFiscal(emisor) == (modo == u"consultorio");
}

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
    if (!config["emisores"].is_array()) {
        config["emisores"] = Json::array();
    }
    return config;
}

void guardarConfigFiscal(DatosDemo& datos, Json config) {
    alModoFiscal(config);
    datos.guardar(kConfigFiscal, Json{{"data", std::move(config)}}.dump());
}

RespuestaDemo conErroresFiscales(const std::vector<std::pair<std::string, std::string>>& errores) {
    Json porCampo = Json::object();
    for (const auto& [campo, mensaje] : errores) {
        porCampo[campo] = Json::array({mensaje});
    }
    return respuestaJson(422, {{"message", errores.front().second}, {"errors", porCampo}});
}

// The professional of that id in the configuration; null when there is none.
Json profesionalFiscal(const Json& config, const QString& id) {
    const Json profesionales = miembroDeDocumento(config, "profesionales");
    for (const Json& profesional : profesionales.is_array() ? profesionales : Json::array()) {
        if (textoDeDocumento(profesional, "id") == id) {
            return profesional;
        }
    }
    return nullptr;
}

// Whether an issuer of the configuration is that owner's (the practice's for the empty id).
bool tieneEmisorFiscal(const Json& config, const QString& profesionalId) {
    for (const Json& emisor : config.at("emisores")) {
        if (textoDeDocumento(emisor, "profesionalId") == profesionalId) {
            return true;
        }
    }
    return false;
}

// What the tax authority would refuse of an issuer's data, by field, in the body's order;
// `anterior` is the stored issuer a change replaces (null for a new one).
std::vector<std::pair<std::string, std::string>> erroresDelEmisor(const Json& dato,
                                                                  const Json& config,
                                                                  const Json& anterior) {
    std::vector<std::pair<std::string, std::string>> errores;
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
    const Json regimenes = miembroDeDocumento(miembroDeDocumento(config, "catalogos"), "regimenes");
    if (!regimenes.is_object() ||
        !regimenes.contains(textoDeDocumento(dato, "regimen").toStdString())) {
        errores.emplace_back("regimen", "Elige el régimen del RUC.");
    }
    const Json ambiente = miembroDeDocumento(dato, "ambiente");
    const bool probado = miembroDeDocumento(anterior, "probadoEnPruebas") == Json(true) ||
                         miembroDeDocumento(anterior, "ambiente") == Json(2);
    if (ambiente != Json(1) && ambiente != Json(2)) {
        errores.emplace_back("ambiente", "El ambiente es 1 (Pruebas) o 2 (Producción).");
    } else if (ambiente == Json(2) && !probado) {
        errores.emplace_back("ambiente",
                             "Producción se desbloquea cuando este RUC tenga una factura "
                             "autorizada por el SRI en Pruebas.");
    }
    const Json desde = miembroDeDocumento(dato, "facturaDesde");
    if (desde.is_number_integer() && desde.get<std::int64_t>() < 1) {
        errores.emplace_back("facturaDesde", "El primer número de factura va desde 1.");
    }
    return errores;
}

// The issuer as stored: the server's members around the data sent.
Json emisorGuardado(const Json& dato, const Json& config, const Json& anterior) {
    Json emisor = Json::object();
    const QString dueno = anterior.is_null() ? textoDeDocumento(dato, "profesionalId")
                                             : textoDeDocumento(anterior, "profesionalId");
    const Json profesional = profesionalFiscal(config, dueno);
    if (anterior.is_null()) {
        emisor["id"] = "em-" + (dueno.isEmpty() ? std::string("consultorio") : dueno.toStdString());
    } else {
        emisor["id"] = miembroDeDocumento(anterior, "id");
    }
    emisor["profesionalId"] = textoONulo(dueno);
    emisor["profesionalNombre"] = profesional.is_null()
                                      ? miembroDeDocumento(anterior, "profesionalNombre")
                                      : textoONulo(textoDeDocumento(profesional, "nombre"));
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
    emisor["usable"] = usableFiscal(emisor, textoDeDocumento(config, "modo"));
    emisor["probadoEnPruebas"] = miembroDeDocumento(anterior, "probadoEnPruebas") == Json(true);
    emisor["aviso"] = miembroDeDocumento(anterior, "aviso");
    return emisor;
}

// The check digit of an access key: modulo 11 with the weights 2 to 7 from the right.
char digitoDeLaClave(std::string_view clave) {
    int suma = 0;
    int peso = 2;
    for (auto c = clave.rbegin(); c != clave.rend(); ++c) {
        suma += (*c - '0') * peso;
        peso = peso == 7 ? 2 : peso + 1;
    }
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
    if (!fecha.isValid() || numero.size() != 3 || !soloDigitos(numero[0], 3) ||
        !soloDigitos(numero[1], 3) || !soloDigitos(numero[2], 9) || !soloDigitos(ruc, 13) ||
        !(ambiente == Json(1) || ambiente == Json(2))) {
        return std::nullopt;
    }
    // The code stays the same for the same document.
    std::uint32_t codigo = 2166136261u;
    for (const char c : textoDeDocumento(comprobante, "id").toStdString()) {
        codigo = (codigo ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    const QString codigoEnCifras =
        QStringLiteral("%1").arg(codigo % 100000000u, 8, 10, QLatin1Char('0'));
    std::string clave = fecha.toString(QStringLiteral("ddMMyyyy")).toStdString() + "01" +
                        ruc.toStdString() + std::to_string(ambiente.get<int>()) +
                        numero.join(QString()).toStdString() + codigoEnCifras.toStdString() + "1";
    clave += digitoDeLaClave(clave);
    return clave;
}

}  // namespace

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
    if (metodo == "PUT") {
        if (const auto id = idDeDocumentoCon(ruta, std::string(kEmisoresFiscal) + '/', "")) {
            const std::lock_guard lock(mutex_);
            return guardarEmisor(*id, cuerpo);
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
    if (!terminos.is_object() || miembroDeDocumento(terminos, "version") != version) {
        return respuestaDeError(
            409, "Los términos cambiaron mientras los leías: léelos otra vez antes de aceptarlos.");
    }
    terminos["aceptados"] = true;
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
    guardarConfigFiscal(datos_, std::move(*config));
    return respuestaJson(200, {{"data", {{"modo", modo}}}});
}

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
    const auto cambiado = id ? conIdEnLista(emisores, *id) : emisores.end();
    if (id && cambiado == emisores.end()) {
        return noExisteDemo();
    }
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
    guardarConfigFiscal(datos_, std::move(*config));
    return respuestaJson(200, {{"data", emisor}});
}

std::optional<RespuestaDemo> FacturacionDemo::comprobantes(const std::string& ruta) const {
    if (ruta != kComprobantesFiscal) {
        return std::nullopt;
    }
    Json respuesta = leerJsonDeDocumento(datos_, ruta);
    const std::optional<Json> config = configFiscal(datos_);
    if (!respuesta.is_object() || !respuesta["data"].is_array() || !config) {
        return std::nullopt;
    }
    Json emisores = config->at("emisores");
    for (Json& comprobante : respuesta["data"]) {
        const bool autorizado = textoDeDocumento(comprobante, "autorizadoAt").size() > 0;
        if (!comprobante.is_object() || !autorizado ||
            !miembroDeDocumento(comprobante, "numeroAutorizacion").is_null()) {
            continue;
        }
        const std::string emisorId = textoDeDocumento(comprobante, "emisorId").toStdString();
        const auto emisor = conIdEnLista(emisores, emisorId);
        if (emisor == emisores.end()) {
            continue;
        }
        if (const auto clave = claveDeAcceso(comprobante, *emisor)) {
            comprobante["numeroAutorizacion"] = *clave;
        }
    }
    return respuestaJson(200, respuesta);
}
