#pragma once

#include "respuesta_demo.h"

#include <mutex>
#include <optional>
#include <string>

class DatosDemo;

// The venues as a collection: POST "/api/admin/sedes" adds the body as a new venue at the end
// of the list (its "_id", else a new id; the zone of the first venue; main only when it is the
// first), PUT "/api/admin/sedes/<id>" merges the body into that venue and DELETE removes it;
// the agenda's own copy ("/api/admin/agenda", "data.sedes") follows with the id, name and
// zone. POST "/api/admin/agenda/sede/desde-enlace" (and "/api/admin/tienda/punto-desde-enlace")
// reads "@lat,lng" or "q=lat,lng" out of the link ("enlace") and answers {"data": {"latitud",
// "longitud"}}, or {"data": {}} without them. Safe to use from several threads.
class SedesDemo {
public:
    explicit SedesDemo(DatosDemo& datos) : datos_(datos) {}

    // The answer for a venue write; none when the request is not one.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& cuerpo);

private:
    DatosDemo& datos_;
    std::mutex mutex_;
};
