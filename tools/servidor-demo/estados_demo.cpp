/*
 * Turns an upload request into a scheduled status and appends it to the stored board. The handler
 * first parses and checks the query values with small helpers that give none or an empty list for
 * what they cannot use, then builds the whole status, its Spanish wording included. Only after
 * that does it take the lock, read the board from the shared data store, add the status and write
 * the board back.
 */
#include "estados_demo.h"

#include "datos_demo.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kTableroDeEstadosDemo = "/api/admin/status";
constexpr std::array<std::string_view, 4> kTiposDeEstado = {"image/jpeg", "image/png", "image/webp",
                                                            "video/mp4"};
constexpr std::array<const char*, 7> kDiasDelEstado = {"lunes",   "martes", "miércoles", "jueves",
                                                       "viernes", "sábado", "domingo"};

// The whole text has to be the number: "09" gives 9, while "9a", " 9", an empty text and a value
// too large for a long give none.
std::optional<long> numeroDelEstado(const std::string& texto) {
    long numero = 0;
    const auto [fin, fallo] = std::from_chars(texto.data(), texto.data() + texto.size(), numero);
    if (fallo != std::errc{} || fin != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return numero;
}

std::vector<std::string> partirPorComasDelEstado(const std::string& texto) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (inicio <= texto.size()) {
        // Without another comma the end of the text closes the last part; inicio then becomes one
        // past the size and the loop ends. Empty parts are skipped, so "2,,5," gives "2" and "5".
        const std::size_t coma = std::min(texto.find(',', inicio), texto.size());
        if (coma > inicio) {
            partes.push_back(texto.substr(inicio, coma - inicio));
        }
        inicio = coma + 1;
    }
    return partes;
}

std::string dosCifrasDelEstado(long valor) {
    return (valor < 10 ? "0" : "") + std::to_string(valor);
}

}  // namespace

std::string horarioDelEstado(const std::string& frecuencia, const nlohmann::ordered_json& dias,
                             long hora, long minuto) {
    const std::string aLas = "a las " + dosCifrasDelEstado(hora) + ":" + dosCifrasDelEstado(minuto);
    if (frecuencia == "daily") {
        return "Todos los días " + aLas;
    }
    if (frecuencia != "weekly") {
        return "Una vez, " + aLas;
    }
    std::string nombres;
    for (std::size_t i = 0; i < dias.size(); ++i) {
        const long dia = dias[i].get<long>();
        // Nothing goes before the first name, " y " before the last and ", " before the others: 1,
        // 3 and 5 give "lunes, miércoles y viernes".
        nombres += i == 0 ? "" : i + 1 == dias.size() ? " y " : ", ";
        // A number outside 1 to 7 is written as it is, which also keeps the index inside the
        // array.
        nombres += dia >= 1 && dia <= 7 ? kDiasDelEstado[dia - 1] : std::to_string(dia);
    }
    return "Cada " + nombres + " " + aLas;
}

std::optional<RespuestaDemo> EstadosDemo::atender(
    const std::string& metodo, const std::string& ruta, const std::string& tipo,
    const std::multimap<std::string, std::string>& consulta, const std::string& cuerpo) {
    if (metodo != "POST" || ruta != kTableroDeEstadosDemo) {
        return std::nullopt;
    }
    // Keeps a missing setting apart from one sent empty. The caption depends on it: missing it is
    // stored as null, sent empty as an empty text.
    const auto valor = [&consulta](const char* clave) -> std::optional<std::string> {
        const auto donde = consulta.find(clave);
        return donde == consulta.end() ? std::nullopt : std::optional(donde->second);
    };
    const std::optional<long> hora = numeroDelEstado(valor("hour").value_or(""));
    const std::optional<long> minuto = numeroDelEstado(valor("minute").value_or(""));
    const std::string titulo = valor("title").value_or("");
    const std::string frecuencia = valor("frequency").value_or("");
    const std::vector<std::string> destinos =
        partirPorComasDelEstado(valor("targets").value_or(""));
    const bool tipoConocido =
        std::find(kTiposDeEstado.begin(), kTiposDeEstado.end(), tipo) != kTiposDeEstado.end();
    if (cuerpo.empty() || !tipoConocido || titulo.empty() || destinos.empty() || !hora || !minuto ||
        (frecuencia != "once" && frecuencia != "daily" && frecuencia != "weekly")) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    Json dias = Json::array();
    // Parts that are not numbers are dropped without refusing the upload: "1,x,4" stores 1 and 4.
    for (const std::string& dia : partirPorComasDelEstado(valor("weekdays").value_or(""))) {
        if (const std::optional<long> numero = numeroDelEstado(dia)) {
            dias.push_back(*numero);
        }
    }
    const std::optional<long> dia = numeroDelEstado(valor("weekday").value_or(""));
    const Json estado = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                         {"title", titulo},
                         {"caption", valor("caption") ? Json(*valor("caption")) : Json()},
                         {"url", ""},
                         {"isVideo", tipo == "video/mp4"},
                         {"targets", destinos},
                         {"frequency", frecuencia},
                         {"hour", *hora},
                         {"minute", *minuto},
                         {"weekday", dia ? Json(*dia) : Json()},
                         {"weekdays", dias},
                         {"isActive", true},
                         {"schedule", horarioDelEstado(frecuencia, dias, *hora, *minuto)},
                         {"lastRunAt", nullptr}};

    // Covers reading, changing and saving the board as one step. Otherwise two uploads at once
    // could start from the same board, and the later save would drop the other's status.
    const std::lock_guard lock(mutex_);
    // With exceptions turned off, text that is not JSON gives a discarded value, which is not an
    // object and so is replaced by an empty one below.
    Json tablero = Json::parse(datos_.leer(kTableroDeEstadosDemo).value_or(""), nullptr, false);
    if (!tablero.is_object()) {
        tablero = Json::object();
    }
    // On an object, operator[] adds a missing member as null, so this test covers both a missing
    // "data" and one of another type. The board's other members stay.
    if (!tablero["data"].is_array()) {
        tablero["data"] = Json::array();
    }
    tablero["data"].push_back(estado);
    datos_.guardar(kTableroDeEstadosDemo, tablero.dump());
    return respuestaJson(200, {{"data", estado}});
}
