#pragma once

#include "respuesta_demo.h"

#include <map>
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
// The documents live in the list "/api/admin/facturacion/comprobantes", newest first; the
// authorised invoices' authorisation numbers are worked out from their data (the access key),
// so that they agree with the dates that follow the calendar. GET ".../comprobantes/<id>"
// gives one. POST ".../comprobantes" stores a new draft ("fc-" + the next number) first in the
// list, PUT ".../comprobantes/<id>" replaces a draft's data; both answer {"data": <the stored
// document>, "avisos": []} with the totals worked out from the lines. POST ".../<id>/numerar"
// gives a draft invoice the next number of its issuer's series (once) and answers it with
// {"xml"}: the unsigned invoice of that issuer and buyer; GET ".../<id>/xml-previo" is the same
// XML, under the number it would take. POST ".../<id>/firmado" with the signed {"xml"} of a
// numbered draft authorises it at once. GET ".../<id>/ride" and ".../<id>/xml" give an
// authorised invoice's sample PDF and its XML (the signed one when it was signed here). Safe to
// use from several threads.
// The id of a new document of the list ({"data": [...]}'s items): "fc-" and the number after the
// highest one.
std::string idDeComprobanteNuevoDemo(const nlohmann::ordered_json& comprobantes);

class FacturacionDemo {
public:
    explicit FacturacionDemo(DatosDemo& datos) : datos_(datos) {}

    // The answer for an invoicing write; none when the request is not one.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& cuerpo);
    // The answer for a GET of the documents, one of them, or its XML or PDF; none for any other
    // path, or when what is stored there is no list.
    std::optional<RespuestaDemo> leer(const std::string& ruta);

private:
    RespuestaDemo aceptarTerminos(const std::string& cuerpo);
    RespuestaDemo elegirModo(const std::string& cuerpo);
    RespuestaDemo guardarEmisor(const std::optional<std::string>& id, const std::string& cuerpo);
    RespuestaDemo guardarComprobante(const std::optional<std::string>& id,
                                     const std::string& cuerpo);
    RespuestaDemo numerar(const std::string& id);
    RespuestaDemo firmado(const std::string& id, const std::string& cuerpo);
    RespuestaDemo leerDelComprobante(const std::string& id, const std::string& que);

    DatosDemo& datos_;
    std::mutex mutex_;
    // The signed XML of each invoice signed here, by id.
    std::map<std::string, std::string> firmados_;
};
