#pragma once

#include "respuesta_demo.h"

#include <cstdint>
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
// prescriber data, and what it still lacks is worked out again, as the server does.
//
// POST ".../recetas/<id>/emitir" with the "revision" read issues a draft that lacks nothing: the
// next number of the demo's counter, issued now and valid for its days (a few fixed ones with
// an antimicrobial line); 400 with what it lacks as field errors otherwise. POST
// ".../recetas/<id>/anular" annuls an issued one with its {"motivo"}, and discards a draft (it
// leaves the file's rows and reads no more). GET ".../recetas/<id>/pdf" (and with
// "?version=firmada" for a signed one) gives a sample PDF. Safe to use from several threads.
class RecetasDemo {
public:
    explicit RecetasDemo(DatosDemo& datos) : datos_(datos) {}

    // The answer for a prescription write; none when the request is not one.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& cuerpo);
    // The bytes of a prescription's PDF for a GET of `ruta`; none when the path is not one.
    std::optional<RespuestaDemo> pdf(const std::string& ruta, bool firmada);

    // The samples' highest prescription number: the first issued here takes the next.
    static constexpr std::int64_t kUltimoNumeroDeMuestra = 123;

private:
    RespuestaDemo crear(const std::string& pacienteId, const std::string& cuerpo);
    RespuestaDemo guardar(const std::string& id, const std::string& cuerpo);
    RespuestaDemo emitir(const std::string& id, const std::string& cuerpo);
    RespuestaDemo anular(const std::string& id, const std::string& cuerpo);

    DatosDemo& datos_;
    std::mutex mutex_;
    std::int64_t ultimoNumero_ = kUltimoNumeroDeMuestra;
};
