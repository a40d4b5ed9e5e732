#pragma once

#include "respuesta_demo.h"

#include <mutex>
#include <optional>
#include <string>

class DatosDemo;

// The prescriptions of the patient files, read by path ("/api/admin/historia/recetas/<id>") like
// any sample file, and written here. POST "/api/admin/historia/pacientes/<id>/recetas" with
// {"consultaId", "id"} makes a draft of that consultation's diagnoses and weight, puts its row
// first in the file's "recetas" and answers {"data": {"id"}}. PUT
// "/api/admin/historia/recetas/<id>" with the "revision" it was read at stores the editable
// fields of a draft and answers {"data": <the prescription>} with the next revision. At every
// write a draft takes the patient, the allergies and the prescriber anew from the file and the
// prescriber data, and what it still lacks is worked out again, as the server does. Safe to use
// from several threads.
class RecetasDemo {
public:
    explicit RecetasDemo(DatosDemo& datos) : datos_(datos) {}

    // The answer for a prescription write; none when the request is not one.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& cuerpo);

private:
    RespuestaDemo crear(const std::string& pacienteId, const std::string& cuerpo);
    RespuestaDemo guardar(const std::string& id, const std::string& cuerpo);

    DatosDemo& datos_;
    std::mutex mutex_;
};
