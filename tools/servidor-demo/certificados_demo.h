#pragma once

#include "emitidos_demo.h"

#include <cstdint>

// The medical certificates of the patient files, the twins of the prescriptions
// (recetas_demo.h): read by path ("/api/admin/historia/certificados/<id>") like any sample file,
// and written here. POST "/api/admin/historia/pacientes/<id>/certificados" with {"consultaId",
// "tipo", "id"} makes a draft of that kind ("atencion" or "reposo") for the consultation's day,
// puts its row first in the file's "certificados" and answers {"data": {"id"}}. PUT
// "/api/admin/historia/certificados/<id>" with the "revision" it was read at stores the editable
// fields of a draft and answers {"data": <the certificate>} with the next revision; the patient
// and the prescriber are taken anew and what it lacks is worked out again, as the server does.
//
// POST ".../certificados/<id>/emitir" with the "revision" read issues a draft that lacks nothing
// with the next number of the demo's certificate counter; 400 with what it lacks as field
// errors otherwise. POST ".../certificados/<id>/anular" annuls an issued one with its
// {"motivo"}, and discards a draft. GET ".../certificados/<id>/pdf" (and "?version=firmada" for
// a signed one) gives the sample PDF. Safe to use from several threads.
class CertificadosDemo : public EmitidosDemo {
public:
    explicit CertificadosDemo(DatosDemo& datos)
        : EmitidosDemo(
              datos, "certificados",
              {.borrador = "El certificado todavía es un borrador: emítelo para tener su PDF.",
               .sinFirmada = "Este certificado todavía no tiene una copia firmada."},
              kUltimoNumeroDeMuestra) {}

    // The samples' highest number: the first issued here takes the next.
    static constexpr std::int64_t kUltimoNumeroDeMuestra = 41;

private:
    RespuestaDemo crear(const std::string& pacienteId, const std::string& cuerpo) override;
    RespuestaDemo guardar(const std::string& id, const std::string& cuerpo) override;
    RespuestaDemo emitir(const std::string& id, const std::string& cuerpo) override;
    RespuestaDemo anular(const std::string& id, const std::string& cuerpo) override;
};
