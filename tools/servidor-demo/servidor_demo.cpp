#include "servidor_demo.h"

#include "acciones_demo.h"
#include "servidor_acotado.h"
#include "teselas_demo.h"

#include "core/utils/anidamiento_json.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kHost = "127.0.0.1";
constexpr const char* kPrefijo = "/api/admin/";
// The service's other APIs the panel reads with its session: payments and the supervisors'.
constexpr std::string_view kOtrasApis[] = {"/api/pagos/", "/api/supervisor/"};
// The update manifest and installer, read without a session.
constexpr const char* kDescargas = "/descargas/";
constexpr const char* kEntrar = "/api/admin/auth/login";
constexpr const char* kSalir = "/api/admin/auth/logout";
// Chat files, served to plain requests as the panel fetches them.
constexpr const char* kArchivos = "/archivos/";
// The map's generated tiles, also to plain requests.
constexpr const char* kTeselas = "/teselas/";
// Paths whose POST only works out an answer (the campaign estimate, a rule's send preview): it
// is the path's file, and nothing is kept.
constexpr std::string_view kCalculadas[] = {"/api/admin/campanas/calculo",
                                            "/api/admin/automations/preview",
                                            "/api/supervisor/simular"};

bool esCalculada(const httplib::Request& req, const std::string& ruta) {
    return req.method == "POST" &&
           std::find(std::begin(kCalculadas), std::end(kCalculadas), ruta) != std::end(kCalculadas);
}

bool esArchivoDeChat(const httplib::Request& req, const std::string& ruta) {
    return (req.method == "GET" || req.method == "HEAD") &&
           (ruta.starts_with(kArchivos) || ruta.starts_with(kDescargas));
}

bool esDeLaApi(const std::string& ruta) {
    // The payments' history is the folder's own path.
    return ruta.starts_with(kPrefijo) || ruta == "/api/pagos" ||
           std::any_of(std::begin(kOtrasApis), std::end(kOtrasApis),
                       [&](std::string_view otra) { return ruta.starts_with(otra); });
}

// The path as sent, still encoded: a tile's numbers are plain digits there.
std::string_view rutaCruda(const httplib::Request& req) {
    return std::string_view(req.target).substr(0, req.target.find('?'));
}

bool esDeTeselas(const httplib::Request& req) {
    return rutaCruda(req).starts_with(kTeselas);
}

// The tile a request asks for; none for anything else, under "/teselas/" too.
std::optional<TeselaPedida> teselaDe(const httplib::Request& req) {
    if (req.method != "GET" && req.method != "HEAD") {
        return std::nullopt;
    }
    return teselaDeLaRuta(rutaCruda(req));
}

ServidorDemo::Respondida error(int status, const std::string& mensaje) {
    return respuestaDeError(status, mensaje);
}

ServidorDemo::Respondida noExiste() {
    return error(404, "El recurso solicitado no existe.");
}

ServidorDemo::Respondida datosInvalidos() {
    return error(400, "La petición contiene datos inválidos.");
}

// A body nested this deep would overflow the stack once copied into the answer or written.
bool demasiadoHondo(const std::string& cuerpo) {
    return anidaMasDe(cuerpo, kAnidamientoMaximo);
}

// The decoded path of the request, without its query; none when it is unsafe.
std::optional<std::string> rutaDe(const httplib::Request& req) {
    // The target keeps the path as sent; the library's own path is already decoded.
    return DatosDemo::rutaSegura(req.target.substr(0, req.target.find('?')));
}

// The declared Content-Length; none when absent, repeated or not a number.
std::optional<std::uint64_t> largoDeclarado(const httplib::Request& req) {
    if (req.get_header_value_count("Content-Length") != 1) {
        return std::nullopt;
    }
    const std::string valor = req.get_header_value("Content-Length");
    std::uint64_t largo = 0;
    const auto [fin, fallo] = std::from_chars(valor.data(), valor.data() + valor.size(), largo);
    if (fallo != std::errc{} || fin != valor.data() + valor.size()) {
        return std::nullopt;
    }
    return largo;
}

// The methods whose body the library reads; it leaves any other's on the connection.
bool llevaCuerpo(const httplib::Request& req) {
    return req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
           req.method == "DELETE";
}

// A decoded query key or value that may stand in a file name: no separator, dot-only or
// control character.
bool valeParaArchivo(const std::string& parte) {
    if (parte.empty() || parte == "." || parte == "..") {
        return false;
    }
    return std::none_of(parte.begin(), parte.end(), [](char c) {
        return c == '/' || c == '\\' || c == '@' || static_cast<unsigned char>(c) < 0x20 ||
               c == 0x7f;
    });
}

void enviar(httplib::Response& res, const ServidorDemo::Respondida& respondida) {
    res.status = respondida.status;
    // A body of known length goes out uncompressed; the library would otherwise build a
    // compressor for each answer.
    res.set_content_provider(respondida.cuerpo.size(), respondida.tipo,
                             [cuerpo = respondida.cuerpo](std::size_t desde, std::size_t largo,
                                                          httplib::DataSink& sink) {
                                 return sink.write(cuerpo.data() + desde, largo);
                             });
}


std::string minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

std::string tokenDe(const httplib::Request& req) {
    const std::string valor = req.get_header_value("Authorization");
    const std::string esquema = "bearer ";
    if (valor.size() <= esquema.size() || minusculas(valor.substr(0, esquema.size())) != esquema) {
        return {};
    }
    return valor.substr(esquema.size());
}

}  // namespace

ServidorDemo::ServidorDemo(const std::filesystem::path& datos,
                           const std::filesystem::path& claveDeSesiones)
    : carpeta_(DatosDemo(datos).carpeta()),
      sesiones_(claveDeSesiones),
      servidor_(servidorAcotado(
          kCabeceraMaxima,
          error(431, "Las cabeceras de la petición son demasiado largas.").cuerpo)) {
    servidor_->set_tcp_nodelay(true);
    servidor_->set_payload_max_length(kCuerpoMaximo);
    // Runs before the library reads the body, so a refused request costs no more than its
    // headers, whatever length it declares.
    servidor_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<Respondida> respondida = sinLeerElCuerpo(req);
        if (!respondida) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        enviar(res, *respondida);
        // The server closes the connection after a refusal: an unread body would be taken for
        // the next request.
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    const auto atender = [this](const httplib::Request& req, httplib::Response& res) {
        enviar(res, responder(req));
    };
    servidor_->Get(".*", atender);
    servidor_->Post(".*", atender);
    servidor_->Put(".*", atender);
    servidor_->Patch(".*", atender);
    servidor_->Delete(".*", atender);
}

ServidorDemo::~ServidorDemo() = default;

std::optional<int> ServidorDemo::escuchar(int puerto) {
    if (puerto == 0) {
        const int elegido = servidor_->bind_to_any_port(kHost);
        return elegido > 0 ? std::optional(elegido) : std::nullopt;
    }
    return servidor_->bind_to_port(kHost, puerto) ? std::optional(puerto) : std::nullopt;
}

void ServidorDemo::registrarEn(const std::filesystem::path& archivo) {
    registro_ = std::make_unique<std::ofstream>(archivo, std::ios::app);
    if (!*registro_) {
        throw std::runtime_error("no se pudo abrir el registro " + archivo.string());
    }
    servidor_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const std::lock_guard lock(registroMutex_);
        *registro_ << req.method << ' ' << req.target << ' ' << res.status << std::endl;
    });
}

void ServidorDemo::atender() {
    servidor_->listen_after_bind();
}

void ServidorDemo::detener() {
    servidor_->stop();
}

std::optional<ServidorDemo::Respondida> ServidorDemo::sinLeerElCuerpo(
    const httplib::Request& req) const {
    const auto ruta = rutaDe(req);
    if (!ruta ||
        !(esDeLaApi(*ruta) || esArchivoDeChat(req, *ruta) || esDeTeselas(req))) {
        return noExiste();
    }
    if (esDeTeselas(req) && !teselaDe(req)) {
        return noExiste();
    }
    // A body of no declared length could only be measured by reading it, to the end of the
    // connection when it is not chunked either.
    const bool conLargo = req.has_header("Content-Length");
    if (req.has_header("Transfer-Encoding") || (llevaCuerpo(req) && !conLargo)) {
        return error(411, "La petición debe declarar el largo de su cuerpo.");
    }
    const std::optional<std::uint64_t> largo = largoDeclarado(req);
    if (conLargo && (!largo || (*largo > 0 && !llevaCuerpo(req)))) {
        return datosInvalidos();
    }
    if (largo.value_or(0) > kCuerpoMaximo) {
        return error(413, "El cuerpo de la petición es demasiado grande.");
    }
    const bool sinSesion = (req.method == "POST" && (*ruta == kEntrar || *ruta == kSalir)) ||
                           esArchivoDeChat(req, *ruta) || esDeTeselas(req);
    if (sinSesion) {
        return std::nullopt;
    }
    const auto titular = sesiones_.titularDe(tokenDe(req));
    if (!titular) {
        return error(401, "Sesión expirada o credenciales incorrectas.");
    }
    if (titular->soporte && req.method != "GET" && req.method != "HEAD") {
        return error(403, "Una visita de soporte solo puede mirar: no cambia nada del negocio.");
    }
    return std::nullopt;
}

ServidorDemo::Respondida ServidorDemo::responder(const httplib::Request& req) {
    const auto ruta = rutaDe(req);
    if (!ruta) {
        return noExiste();
    }
    if (esDeTeselas(req)) {
        const auto tesela = teselaDe(req);
        if (!tesela) {
            return noExiste();
        }
        return Respondida{200, teselaDeMuestra(tesela->z, tesela->x, tesela->y).toStdString(),
                          "image/png"};
    }
    if (esArchivoDeChat(req, *ruta)) {
        auto bytes = negocioDe(req).datos.leerArchivoDeChat(*ruta);
        if (!bytes) {
            // Fetched without a session: a file sent in any business's chat is found too.
            const std::lock_guard lock(negociosMutex_);
            for (const auto& [id, negocio] : negocios_) {
                if ((bytes = negocio->datos.leerArchivoDeChat(*ruta))) {
                    break;
                }
            }
        }
        return bytes ? Respondida{200, *bytes, DatosDemo::tipoPorExtension(*ruta)} : noExiste();
    }
    if (req.method != "GET" && demasiadoHondo(req.body)) {
        return datosInvalidos();
    }
    if (auto deLaCuenta = cuentas_.atender(req.method, *ruta, tokenDe(req), req.body)) {
        return *deLaCuenta;
    }
    NegocioDemo& negocio = negocioDe(req);
    if (auto sede = negocio.sedes.atender(req.method, *ruta, req.body)) {
        return *sede;
    }
    if (auto subida = negocio.estados.atender(req.method, *ruta,
                                              req.get_header_value("Content-Type"), req.params,
                                              req.body)) {
        return *subida;
    }
    if (req.method == "GET") {
        return leer(req, *ruta, negocio);
    }
    if (esCalculada(req, *ruta)) {
        const auto calculada = negocio.datos.leer(*ruta);
        return calculada ? Respondida{200, *calculada} : noExiste();
    }
    return escribir(req, *ruta, negocio);
}

ServidorDemo::Respondida ServidorDemo::leer(const httplib::Request& req, const std::string& ruta,
                                            NegocioDemo& negocio) {
    const bool firmada = req.get_param_value("version") == "firmada";
    if (auto pdf = negocio.recetas.pdf(ruta, firmada)) {
        return *pdf;
    }
    if (auto pdf = negocio.certificados.pdf(ruta, firmada)) {
        return *pdf;
    }
    if (auto calculada = atenderAccion(peticionDe(req, ruta), contextoDe(negocio))) {
        return *calculada;
    }
    const RecursosDemo::Parametros parametros(req.params.begin(), req.params.end());
    if (auto filtrada = negocio.recursos.leer(ruta, parametros)) {
        return *filtrada;
    }
    // A file for one of the query's pairs answers before the path's own.
    for (const auto& [clave, valor] : req.params) {
        if (valeParaArchivo(clave) && valeParaArchivo(valor)) {
            if (auto propio = negocio.datos.leer(ruta + '@' + clave + '=' + valor)) {
                return Respondida{200, *propio};
            }
        }
    }
    if (auto hallados = negocio.consultas.buscarCie10(ruta, req.get_param_value("buscar"))) {
        return *hallados;
    }
    if (auto fiscal = negocio.facturacion.leer(ruta)) {
        return *fiscal;
    }
    if (const auto guardado = negocio.datos.leer(ruta)) {
        return Respondida{200, *guardado};
    }
    if (auto item = negocio.recursos.elementoEnSuRuta(ruta)) {
        return respuestaJson(200, {{"data", *item}});
    }
    // A document's or a PDF's bytes, kept beside the JSON files under their own extension.
    auto archivo = negocio.datos.leerTipado(ruta);
    return archivo ? Respondida{200, std::move(archivo->bytes), std::move(archivo->tipo)}
                   : noExiste();
}

ServidorDemo::Respondida ServidorDemo::escribir(const httplib::Request& req,
                                                const std::string& ruta, NegocioDemo& negocio) {
    const std::string clave = req.get_header_value("Idempotency-Key");
    const std::lock_guard lock(escrituras_);
    if (!clave.empty()) {
        if (const auto anterior = porClave_.find(clave); anterior != porClave_.end()) {
            return anterior->second;
        }
    }
    // A consultation's, prescription's or certificate's writes share the keys, so a save sent
    // again is not taken for a stale one.
    Respondida respondida;
    if (auto deLaConsulta = negocio.consultas.atender(req.method, ruta, autorDe(req), req.body)) {
        respondida = std::move(*deLaConsulta);
    } else if (auto deLaReceta = negocio.recetas.atender(req.method, ruta, req.body)) {
        respondida = std::move(*deLaReceta);
    } else if (auto deLaCaja = negocio.caja.atender(req.method, ruta, req.body)) {
        respondida = std::move(*deLaCaja);
    } else if (auto delCertificado = negocio.certificados.atender(req.method, ruta, req.body)) {
        respondida = std::move(*delCertificado);
    } else if (auto deFacturacion = negocio.facturacion.atender(req.method, ruta, req.body)) {
        respondida = std::move(*deFacturacion);
    } else if (auto accion = atenderAccion(peticionDe(req, ruta), contextoDe(negocio))) {
        respondida = std::move(*accion);
    } else {
        respondida = negocio.recursos.escribir(req.method, ruta, req.body);
    }
    if (!clave.empty()) {
        porClave_.emplace(clave, respondida);
    }
    return respondida;
}

PeticionDemo ServidorDemo::peticionDe(const httplib::Request& req, const std::string& ruta) {
    const auto autor = autorDe(req);
    PeticionDemo peticion{.metodo = req.method,
                          .ruta = ruta,
                          .parametros = {req.params.begin(), req.params.end()},
                          .tipo = req.get_header_value("Content-Type"),
                          .cuerpo = req.body,
                          .cuentaId = autor.id,
                          .cuentaNombre = autor.nombre};
    if (!req.body.empty()) {
        peticion.json = nlohmann::ordered_json::parse(req.body, nullptr, false);
        if (peticion.json.is_discarded()) {
            peticion.json = nullptr;
        }
    }
    return peticion;
}

ContextoDemo ServidorDemo::contextoDe(NegocioDemo& negocio) {
    return {.recursos = negocio.recursos, .datos = negocio.datos};
}

NegocioDemo& ServidorDemo::negocioDe(const httplib::Request& req) {
    const auto titular = sesiones_.titularDe(tokenDe(req));
    const std::string id = titular ? titular->negocio.value_or(std::string()) : std::string();
    const std::lock_guard lock(negociosMutex_);
    auto& negocio = negocios_[id];
    if (!negocio) {
        negocio = std::make_unique<NegocioDemo>(
            carpeta_, id.empty() ? std::optional<std::string>() : std::optional(id));
    }
    return *negocio;
}

ConsultasDemo::Autor ServidorDemo::autorDe(const httplib::Request& req) {
    const std::string id = sesiones_.cuentaDe(tokenDe(req)).value_or(std::string());
    return {.id = id, .nombre = cuentas_.nombreDe(id).value_or(std::string())};
}
