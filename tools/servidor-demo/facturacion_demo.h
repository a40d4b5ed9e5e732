#pragma once

#include "respuesta_demo.h"

#include <mutex>
#include <optional>
#include <string>

class DatosDemo;

// The invoicing configuration ("/api/admin/facturacion/config", read like any sample file) and
// the writes that change it:
// - POST "/api/admin/facturacion/terminos" with the terms' {"version"} marks them accepted; a
//   version other than the one in force answers 409, as the terms changed meanwhile.
// - PUT "/api/admin/facturacion/config" with {"modo"} changes the mode alone.
// - POST "/api/admin/facturacion/emisores" adds an issuer for a professional without one, or
//   for the practice while it has none (its id "em-" + the professional's id, or
//   "em-consultorio"); PUT ".../emisores/<id>" replaces that issuer's data but its owner. Both
//   check the data as the tax authority asks it (422 with the errors by field) and answer
//   {"data": <the stored issuer>}.
// After every write each issuer's "usable" is worked out again: in use, and its owner one who
// invoices under the mode.
//
// GET "/api/admin/facturacion/comprobantes" gives the sample documents with the authorisation
// numbers of the authorised invoices worked out from their data (the access key), so that they
// agree with the dates that follow the calendar. Safe to use from several threads.
class FacturacionDemo {
public:
    explicit FacturacionDemo(DatosDemo& datos) : datos_(datos) {}

    // The answer for an invoicing write; none when the request is not one.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& cuerpo);
    // The answer for a GET of the documents' list; none for any other path, or when what is
    // stored there is no list.
    std::optional<RespuestaDemo> comprobantes(const std::string& ruta) const;

private:
    RespuestaDemo aceptarTerminos(const std::string& cuerpo);
    RespuestaDemo elegirModo(const std::string& cuerpo);
    RespuestaDemo guardarEmisor(const std::optional<std::string>& id, const std::string& cuerpo);

    DatosDemo& datos_;
    std::mutex mutex_;
};
