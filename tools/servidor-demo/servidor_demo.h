#pragma once

#include "acciones_demo.h"
#include "caja_demo.h"
#include "certificados_demo.h"
#include "consultas_demo.h"
#include "cuentas_demo.h"
#include "datos_demo.h"
#include "estados_demo.h"
#include "facturacion_demo.h"
#include "recetas_demo.h"
#include "recursos_demo.h"
#include "respuesta_demo.h"
#include "sedes_demo.h"
#include "sesiones_demo.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

// What one business holds while the demo runs: its data (the shared files under its own) and
// the services that change it as the real service would.
struct NegocioDemo {
    NegocioDemo(const std::filesystem::path& carpeta, const std::optional<std::string>& id)
        : datos(carpeta, id) {}

    DatosDemo datos;
    RecursosDemo recursos{datos};
    EstadosDemo estados{datos};
    SedesDemo sedes{datos};
    ConsultasDemo consultas{datos};
    RecetasDemo recetas{datos};
    CertificadosDemo certificados{datos};
    FacturacionDemo facturacion{datos};
    CajaDemo caja{datos};
};

// The demo's HTTP API on 127.0.0.1: the sample accounts (CuentasDemo), reads of the data folder
// by path and writes kept in memory, all under "/api/admin/". Each business sees its own data.
class ServidorDemo {
public:
    // Throws std::runtime_error when the data folder does not exist, or the sessions' key can
    // be neither read from `claveDeSesiones` nor written there.
    ServidorDemo(const std::filesystem::path& datos, const std::filesystem::path& claveDeSesiones);
    ~ServidorDemo();

    ServidorDemo(const ServidorDemo&) = delete;
    ServidorDemo& operator=(const ServidorDemo&) = delete;

    // Binds the port (0: any free one) and gives the one bound; none when it cannot.
    std::optional<int> escuchar(int puerto);
    // Writes a line for each request answered to `archivo`: method, target as sent (path and
    // query) and status. For tests that look at what a client asked.
    void registrarEn(const std::filesystem::path& archivo);
    // Serves on the calling thread until detener().
    void atender();
    void detener();

    using Respondida = RespuestaDemo;

    // The largest body read, the panel's largest upload; a larger one is refused before it is
    // read.
    static constexpr std::size_t kCuerpoMaximo = 15 << 20;
    // The most a request line and its headers may take together.
    static constexpr std::size_t kCabeceraMaxima = 64 << 10;

private:
    // What the request line and headers alone decide, before any body is read: an unknown
    // path, a body too large, of no declared length or where none is read, no session. None
    // lets it through.
    std::optional<Respondida> sinLeerElCuerpo(const httplib::Request& req) const;
    // For a request that sinLeerElCuerpo() let through, its body read.
    Respondida responder(const httplib::Request& req);
    Respondida leer(const httplib::Request& req, const std::string& ruta, NegocioDemo& negocio);
    Respondida escribir(const httplib::Request& req, const std::string& ruta,
                        NegocioDemo& negocio);
    // The signed-in account of the request, as the consultations name their author.
    ConsultasDemo::Autor autorDe(const httplib::Request& req);
    PeticionDemo peticionDe(const httplib::Request& req, const std::string& ruta);
    static ContextoDemo contextoDe(NegocioDemo& negocio);
    // The data of the request's business (the platform's for its own users).
    NegocioDemo& negocioDe(const httplib::Request& req);

    std::filesystem::path carpeta_;
    SesionesDemo sesiones_;
    CuentasDemo cuentas_{sesiones_};
    std::mutex negociosMutex_;
    // By business id; "" for the platform's users.
    std::map<std::string, std::unique_ptr<NegocioDemo>> negocios_;
    std::mutex escrituras_;
    std::mutex registroMutex_;
    std::unique_ptr<std::ofstream> registro_;
    // Answers already given, by "Idempotency-Key".
    std::map<std::string, Respondida> porClave_;
    std::unique_ptr<httplib::Server> servidor_;
};
