#pragma once

#include <nlohmann/json.hpp>

#include <string>

// One answer of the demo server: its status, body and content type.
struct RespuestaDemo {
    int status = 200;
    std::string cuerpo;
    std::string tipo = "application/json";
};

inline RespuestaDemo respuestaJson(int status, const nlohmann::ordered_json& cuerpo) {
    return {status, cuerpo.dump()};
}

// The error body the panel reads: {"message": ...}.
inline RespuestaDemo respuestaDeError(int status, const std::string& mensaje) {
    return respuestaJson(status, {{"message", mensaje}});
}
