#include "sesiones_demo.h"

#include <QRandomGenerator>

#include <array>
#include <cstdint>
#include <cstdio>

std::string textoAleatorio() {
    std::array<std::uint32_t, 8> bloques{};
    QRandomGenerator::system()->fillRange(bloques.data(), bloques.size());
    std::string texto;
    for (const auto bloque : bloques) {
        std::array<char, 9> hex{};
        std::snprintf(hex.data(), hex.size(), "%08x", bloque);
        texto += hex.data();
    }
    return texto;
}

std::string SesionesDemo::abrir(const std::string& cuenta) {
    std::string token = textoAleatorio();
    const std::lock_guard lock(mutex_);
    cuentas_.emplace(token, cuenta);
    return token;
}

bool SesionesDemo::valida(const std::string& token) const {
    return cuentaDe(token).has_value();
}

std::optional<std::string> SesionesDemo::cuentaDe(const std::string& token) const {
    const std::lock_guard lock(mutex_);
    const auto en = cuentas_.find(token);
    return en != cuentas_.end() ? std::optional(en->second) : std::nullopt;
}

void SesionesDemo::cerrar(const std::string& token) {
    const std::lock_guard lock(mutex_);
    cuentas_.erase(token);
}
