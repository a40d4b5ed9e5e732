#pragma once

#include "certificados_demo.h"
#include "consultas_demo.h"
#include "cuentas_demo.h"
#include "datos_demo.h"
#include "estados_demo.h"
#include "facturacion_demo.h"
#include "recetas_demo.h"
#include "respuesta_demo.h"
#include "sedes_demo.h"
#include "sesiones_demo.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

// The demo's HTTP API on 127.0.0.1: the sample accounts (CuentasDemo), reads of the data folder
// by path and writes kept in memory, all under "/api/admin/".
class ServidorDemo {
public:
    // Throws std::runtime_error when the data folder does not exist.
    explicit ServidorDemo(const std::filesystem::path& datos);
    ~ServidorDemo();

    ServidorDemo(const ServidorDemo&) = delete;
    ServidorDemo& operator=(const ServidorDemo&) = delete;

    // Binds the port (0: any free one) and gives the one bound; none when it cannot.
    std::optional<int> escuchar(int puerto);
    // Serves on the calling thread until detener().
    void atender();
    void detener();

    using Respondida = RespuestaDemo;

    // The largest body read; a larger one is refused before it is read.
    static constexpr std::size_t kCuerpoMaximo = 8 << 20;
    // The most a request line and its headers may take together.
    static constexpr std::size_t kCabeceraMaxima = 64 << 10;

private:
    // What the request line and headers alone decide, before any body is read: an unknown
    // path, a body too large, of no declared length or where none is read, no session. None
    // lets it through.
    std::optional<Respondida> sinLeerElCuerpo(const httplib::Request& req) const;
    // For a request that sinLeerElCuerpo() let through, its body read.
    Respondida responder(const httplib::Request& req);
    Respondida escribir(const httplib::Request& req, const std::string& ruta);
    // The signed-in account of the request, as the consultations name their author.
    ConsultasDemo::Autor autorDe(const httplib::Request& req);

    DatosDemo datos_;
    SesionesDemo sesiones_;
    CuentasDemo cuentas_{sesiones_};
    EstadosDemo estados_{datos_};
    SedesDemo sedes_{datos_};
    ConsultasDemo consultas_{datos_};
    RecetasDemo recetas_{datos_};
    CertificadosDemo certificados_{datos_};
    FacturacionDemo facturacion_{datos_};
    std::mutex escrituras_;
    // Answers already given, by "Idempotency-Key".
    std::map<std::string, Respondida> porClave_;
    std::unique_ptr<httplib::Server> servidor_;
};
