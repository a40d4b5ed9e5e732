#pragma once

#include "emitidos_demo.h"

#include <cstdint>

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
class RecetasDemo : public EmitidosDemo {
public:
    explicit RecetasDemo(DatosDemo& datos)
        : EmitidosDemo(datos, "recetas",
                       {.borrador = "La receta todavía es un borrador: emítela para tener su PDF.",
                        .sinFirmada = "Esta receta todavía no tiene una copia firmada."},
                       kUltimoNumeroDeMuestra) {}

    // The samples' highest number: the first issued here takes the next.
    static constexpr std::int64_t kUltimoNumeroDeMuestra = 123;

private:
    RespuestaDemo crear(const std::string& pacienteId, const std::string& cuerpo) override;
    RespuestaDemo guardar(const std::string& id, const std::string& cuerpo) override;
    RespuestaDemo emitir(const std::string& id, const std::string& cuerpo) override;
    RespuestaDemo anular(const std::string& id, const std::string& cuerpo) override;
};
