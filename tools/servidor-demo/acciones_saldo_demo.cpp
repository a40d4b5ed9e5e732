#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QUuid>

// The business's balance: an announced top-up waits in the state's `pendingRecharges` until
// it is cancelled, the estimate works out what an amount buys from the state's per-message
// prices, and a plan request of the free version stands as a pending entry. A named namespace of
// its own: the demo's files are compiled together.
namespace acciones_saldo {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSaldo = "/api/admin/billing";
// The tax the demo's top-ups include.
constexpr qint64 kIvaPorCiento = 15;
constexpr const char* kEtiquetaDelIva = "IVA 15 %";
constexpr qint64 kMicrosPorCentavo = 10'000;

RespuestaDemo respuestaVacia() {
    return respuestaJson(200, {{"data", Json::object()}});
}

// The whole cents of `cuerpo`'s "amountCents"; none when it is missing or not a whole number.
std::optional<qint64> centavosDe(const Json& cuerpo) {
    if (!cuerpo.is_object() || !cuerpo.contains("amountCents") ||
        !cuerpo["amountCents"].is_number_integer()) {
        return std::nullopt;
    }
    return cuerpo["amountCents"].get<qint64>();
}

// The state's object, or null when the file is missing or not of its shape.
Json* estadoDe(Json& documento) {
    if (documento.is_object() && documento.contains("data") && documento["data"].is_object()) {
        return &documento["data"];
    }
    return nullptr;
}

Json& pendientesDe(Json& estado) {
    if (!estado.contains("pendingRecharges") || !estado["pendingRecharges"].is_array()) {
        estado["pendingRecharges"] = Json::array();
    }
    return estado["pendingRecharges"];
}

// Adds a pending entry of `micros` to the state; gives it, or none without a state.
std::optional<Json> anotarPendiente(ContextoDemo& c, qint64 micros) {
    std::optional<Json> documento = c.recursos.documento(kSaldo);
    Json* estado = documento ? estadoDe(*documento) : nullptr;
    if (!estado) {
        return std::nullopt;
    }
    const Json entrada = {
        {"id", "rec-" + QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString()},
        {"micros", micros},
        {"createdAt", c.recursos.ahora()}};
    pendientesDe(*estado).push_back(entrada);
    c.recursos.guardar(kSaldo, *documento);
    return entrada;
}

RespuestaDemo pedirRecarga(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<qint64> centavos = centavosDe(p.json);
    if (!centavos || *centavos < 100) {
        return respuestaDeError(422, "La recarga mínima es de 1 dólar.");
    }
    const std::optional<Json> entrada = anotarPendiente(c, *centavos * kMicrosPorCentavo);
    if (!entrada) {
        return respuestaDeError(404, "El saldo no está disponible.");
    }
    return respuestaJson(200, {{"data", *entrada}});
}

RespuestaDemo cancelarRecarga(const PeticionDemo& p, ContextoDemo& c) {
    std::optional<Json> documento = c.recursos.documento(kSaldo);
    Json* estado = documento ? estadoDe(*documento) : nullptr;
    if (!estado) {
        return respuestaDeError(404, "El saldo no está disponible.");
    }
    Json& pendientes = pendientesDe(*estado);
    for (auto it = pendientes.begin(); it != pendientes.end(); ++it) {
        const Json& id = it->is_object() && it->contains("id") ? (*it)["id"] : Json();
        const std::string texto = id.is_string() ? id.get<std::string>() : id.dump();
        if (texto == p.partes[0]) {
            pendientes.erase(it);
            c.recursos.guardar(kSaldo, *documento);
            return respuestaVacia();
        }
    }
    return respuestaDeError(404, "Esa recarga ya no está pendiente.");
}

// The tax is included: the subtotal is the amount ÷ 1.15, rounded half up to a micro-dollar.
RespuestaDemo estimar(const PeticionDemo& p, ContextoDemo& c) {
    const std::optional<qint64> centavos = centavosDe(p.json);
    if (!centavos || *centavos <= 0) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    const qint64 total = *centavos * kMicrosPorCentavo;
    const qint64 subtotal = (total * 100 * 2 + (100 + kIvaPorCiento)) / ((100 + kIvaPorCiento) * 2);
    std::optional<Json> documento = c.recursos.documento(kSaldo);
    Json* estado = documento ? estadoDe(*documento) : nullptr;
    Json lineas = Json::array();
    if (estado && estado->contains("estimaciones") && (*estado)["estimaciones"].is_array()) {
        for (const Json& tarifa : (*estado)["estimaciones"]) {
            if (!tarifa.is_object()) {
                continue;
            }
            Json linea = {{"label", tarifa.value("label", "")},
                          {"category", tarifa.value("category", "")},
                          {"micros", tarifa.value("micros", 0)}};
            const qint64 precio = tarifa.value("micros", qint64(0));
            if (precio > 0) {
                linea["mensajes"] = subtotal / precio;
            }
            lineas.push_back(linea);
        }
    }
    return respuestaJson(200, {{"data",
                                {{"totalMicros", total},
                                 {"impuesto",
                                  {{"subtotal", subtotal},
                                   {"impuesto", total - subtotal},
                                   {"etiqueta", kEtiquetaDelIva}}},
                                 {"estimaciones", lineas}}}});
}

// The free version's request stands as a pending entry, which the page reads as received.
RespuestaDemo pedirPlan(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object()) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    std::optional<Json> documento = c.recursos.documento(kSaldo);
    Json* estado = documento ? estadoDe(*documento) : nullptr;
    if (estado && estado->value("planStatus", "") == "prueba") {
        anotarPendiente(c, 0);
    }
    return respuestaVacia();
}

RespuestaDemo pedirAyuda(const PeticionDemo& p, ContextoDemo&) {
    if (!p.json.is_object() ||
        (p.json.contains("amountCents") && !centavosDe(p.json).has_value())) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    return respuestaVacia();
}

}  // namespace
}  // namespace acciones_saldo

std::vector<FilaDeAccion> accionesDelSaldo() {
    using namespace acciones_saldo;
    return {
        {"POST", "/api/admin/billing/recargas",
         "anota una recarga anunciada entre las pendientes del saldo", pedirRecarga},
        {"DELETE", "/api/admin/billing/recargas/{}", "quita una recarga pendiente",
         cancelarRecarga},
        {"POST", "/api/admin/billing/estimar",
         "calcula el IVA incluido y cuántos mensajes da una cantidad", estimar},
        {"POST", "/api/admin/billing/contratar",
         "recibe la solicitud de plan; en la versión gratis queda como pendiente", pedirPlan},
        {"POST", "/api/admin/billing/ayuda", "recibe la petición de llevar la cuenta de Meta",
         pedirAyuda},
    };
}
