#pragma once

#include "respuesta_demo.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class DatosDemo;
class RecursosDemo;

// A request as an action of the demo sees it.
struct PeticionDemo {
    std::string metodo{};
    // Decoded, without its query.
    std::string ruta{};
    // The values that stood at the pattern's "{}", in order.
    std::vector<std::string> partes{};
    std::multimap<std::string, std::string> parametros{};
    std::string tipo{};
    // As sent: JSON, or the bytes of a file.
    std::string cuerpo{};
    // The body read as JSON; null when it is empty or not JSON.
    nlohmann::ordered_json json{};
    // The signed-in account.
    std::string cuentaId{};
    std::string cuentaNombre{};

    // The query's value of `clave`; empty when absent.
    std::string parametro(const std::string& clave) const;
};

// What an action may read and change: the business's data.
struct ContextoDemo {
    RecursosDemo& recursos;
    DatosDemo& datos;
};

using AccionDemo = std::function<RespuestaDemo(const PeticionDemo&, ContextoDemo&)>;

// One row of the table: a method, a path pattern whose "{}" stands for one segment, what the
// service does there, and the action that does it on the demo's data.
struct FilaDeAccion {
    const char* metodo;
    const char* patron;
    const char* queHace;
    AccionDemo accion;
};

// Every action and computed read of the demo, by area.
const std::vector<FilaDeAccion>& tablaDeAcciones();

// The answer of the first row that fits the request; none when none does.
std::optional<RespuestaDemo> atenderAccion(PeticionDemo peticion, ContextoDemo contexto);

// The rows of each area, each in its own file.
std::vector<FilaDeAccion> accionesDeConversaciones();
std::vector<FilaDeAccion> accionesDeLaAgenda();
std::vector<FilaDeAccion> accionesDeLaHistoria();
std::vector<FilaDeAccion> accionesDelNegocio();
std::vector<FilaDeAccion> accionesDeLaPlataforma();
std::vector<FilaDeAccion> accionesDelSaldo();
std::vector<FilaDeAccion> accionesDeLaRed();
std::vector<FilaDeAccion> accionesDeLosPagos();
std::vector<FilaDeAccion> accionesDeVentaDirecta();
std::vector<FilaDeAccion> accionesDeLaTienda();
std::vector<FilaDeAccion> accionesDeLaFlota();
