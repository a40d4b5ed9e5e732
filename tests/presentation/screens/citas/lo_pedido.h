#pragma once

// What the agenda's screen tests read of the loopback server's log.

#include "bombear.h"
#include "en_pantalla.h"
#include "entorno.h"

#include <cstddef>
#include <optional>
#include <string>

// The body of the last `metodo` request to `ruta` (null when it had none), or none when no such
// request was made.
inline std::optional<Json> cuerpoPedido(const FakeServer& servidor, const char* metodo,
                                        const std::string& ruta) {
    const std::optional<Peticion> p = ultimaPeticion(
        servidor, [&](const Peticion& q) { return q.method == metodo && q.path == ruta; });
    return p ? std::optional<Json>(p->body.empty() ? Json() : Json::parse(p->body)) : std::nullopt;
}

// Whether `servidor` is asked for `metodo` `ruta` at least `veces` times within 10 s.
inline bool pedidaAlServidor(const FakeServer& servidor, const char* metodo,
                             const std::string& ruta, std::size_t veces = 1) {
    return bombearHasta([&] { return en_pantalla::pedidasA(servidor, metodo, ruta) >= veces; },
                        10000);
}
