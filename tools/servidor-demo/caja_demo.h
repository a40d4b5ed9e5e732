#pragma once

#include "respuesta_demo.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class DatosDemo;

// The register's sales, written here over the register read ("/api/admin/tienda/caja"). POST
// "/api/admin/tienda/caja/ventas" with {"id", "lineas": [{"productoId", "varianteId",
// "cantidad"}], "formaPago", "recibido", "cliente", "telefono", "socia", "descuentoManual"}
// prices each line from the register (the partner price with "socia"), takes the manual
// discount off, numbers the sale with the next of the demo's counter, lowers the stock of the
// products that count it, puts the sale first among today's and answers {"data": <the sale>}
// with its "vuelto" for cash. A line of a product the register lacks, or more units than there
// are, answers 422 with the line's field error. Safe to use from several threads.
class CajaDemo {
public:
    explicit CajaDemo(DatosDemo& datos) : datos_(datos) {}

    // The samples' highest number: the first sale made here takes the next.
    static constexpr std::int64_t kUltimoNumeroDeMuestra = 14;
    static constexpr const char* kRutaDeCaja = "/api/admin/tienda/caja";
    static constexpr const char* kRutaDeVentas = "/api/admin/tienda/caja/ventas";

    // None for a request that is not the register's.
    std::optional<RespuestaDemo> atender(const std::string& metodo, const std::string& ruta,
                                         const std::string& cuerpo);

private:
    RespuestaDemo vender(const std::string& cuerpo);

    DatosDemo& datos_;
    std::mutex mutex_;
    std::int64_t numero_ = kUltimoNumeroDeMuestra;
};
