#pragma once

#include "core/errors/error_de_formato.h"
#include "core/utils/json.h"

#include <functional>
#include <string>

// The shop block of the catalogue tests' data.
inline Json tiendaDeLuna() {
    return Json::parse(R"({"nombre":"Bisutería Luna","colores":{"fondo":"#FFFFFF",
        "principal":"#111111","secundario":"#EEEEEE","acento":"#D97706","bordes":"#DDDDDD",
        "disponible":"#16A34A"},"whatsapp":"+593 99 123 4567","direccion":"https://luna.tienda.ec",
        "contacto":{},"entrega":{}})");
}

// The sentence ErrorDeFormato carries, or "" when nothing was thrown.
inline std::string errorDeFormatoAl(const std::function<void()>& leer) {
    try {
        leer();
    } catch (const ErrorDeFormato& e) {
        return e.what();
    }
    return {};
}
