#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The money of a document as the server works it out from its lines, in cents. A line's
// subtotal is the editor's: the quantity in hundredths times the price, rounded half away from
// zero, less its discount, never below 0. The VAT is worked out per rate over the sum of its
// lines, rounded half up.
struct ImpuestoDemo {
    std::string codigo;  // the VAT code of the catalogue ("0", "4", ...)
    int tarifa = 0;      // the rate in percent
    std::int64_t base = 0;
    std::int64_t valor = 0;
};
struct TotalesDemo {
    std::int64_t sinImpuestos = 0;
    // The discounts as entered, also where one exceeds its line.
    std::int64_t descuentos = 0;
    std::int64_t iva = 0;
    std::int64_t total = 0;
    // One per VAT code, in the order the lines first use them.
    std::vector<ImpuestoDemo> impuestos;
};
// `conIva` false (a sales note) counts every line at 0 %.
TotalesDemo totalesDemo(const nlohmann::ordered_json& detalles, bool conIva);

// The unsigned invoice XML (format 1.1.0) of a stored document with its number and issue date,
// for its issuer and with its access key `clave`: the declaration, then the root "factura" with
// id="comprobante", the node the signature refers to. The rest is written in Canonical XML
// (no blanks between tags, every element with its end tag, texts escaped), so that the signer
// keeps it byte for byte.
std::string xmlDeFacturaDemo(const nlohmann::ordered_json& comprobante,
                             const nlohmann::ordered_json& emisor, const std::string& clave);
