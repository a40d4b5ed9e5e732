#include "acciones_demo.h"

#include "datos_demo.h"
#include "recursos_demo.h"

#include <QUuid>

#include <algorithm>

// The supervisors' network: a hand-over offered, and one accepted, refused or taken back, which
// the next read of the hand-overs and of the month shows. A named namespace of its own: the
// demo's files are compiled together.
namespace acciones_red {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kCesiones = "/api/supervisor/cesiones";
constexpr const char* kResumen = "/api/supervisor/resumen";

RespuestaDemo cesionDada(const Json& cesion) {
    return respuestaJson(200, {{"data", cesion}});
}

// The business `id` of the supervisor's month; null when it is none of theirs.
Json empresaDelResumen(ContextoDemo& c, const std::string& id) {
    const std::optional<Json> resumen = c.recursos.documento(kResumen);
    if (!resumen || !resumen->contains("data") || !(*resumen)["data"].is_object()) {
        return nullptr;
    }
    for (const Json& empresa : (*resumen)["data"].value("empresas", Json::array())) {
        if (empresa.is_object() && empresa.value("id", "") == id) {
            return empresa;
        }
    }
    return nullptr;
}

// POST {"tenantId", "correo"}: a new hand-over of one of the own businesses, waiting.
RespuestaDemo ceder(const PeticionDemo& p, ContextoDemo& c) {
    if (!p.json.is_object() || !p.json.value("tenantId", Json()).is_string() ||
        !p.json.value("correo", Json()).is_string()) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    const std::string correo = p.json["correo"].get<std::string>();
    if (correo.find('@') == std::string::npos) {
        return respuestaJson(422, {{"message", "Revisa los datos marcados."},
                                   {"errors", {{"correo", "Ese correo no es válido."}}}});
    }
    const Json empresa = empresaDelResumen(c, p.json["tenantId"].get<std::string>());
    if (empresa.is_null()) {
        return respuestaDeError(404, "Esa empresa no es tuya.");
    }
    std::optional<Json> cesiones = c.recursos.documento(kCesiones);
    if (!cesiones || !cesiones->is_object() || !(*cesiones)["data"].is_array()) {
        cesiones = Json{{"data", Json::array()}};
    }
    for (const Json& otra : (*cesiones)["data"]) {
        if (otra.value("empresa", "") == empresa.value("nombre", "") &&
            otra.value("estado", "") == "pendiente" && otra.value("sentido", "") == "hecha") {
            return respuestaDeError(409, "Esa empresa ya tiene una cesión esperando.");
        }
    }
    const Json cesion = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                         {"empresa", empresa.value("nombre", "")},
                         {"estado", "pendiente"},
                         {"sentido", "hecha"},
                         {"deNombre", p.cuentaNombre},
                         {"aNombre", correo}};
    (*cesiones)["data"].push_back(cesion);
    c.recursos.guardar(kCesiones, *cesiones);
    return cesionDada(cesion);
}

// A hand-over still waiting answered: the receiver accepts or refuses it, the giver takes it
// back. Accepted, the business joins the receiver's month, unpaid so far.
RespuestaDemo resolver(const PeticionDemo& p, ContextoDemo& c, bool deQuienDa, const char* estado) {
    const std::optional<Json> cesion = c.recursos.elemento(kCesiones, p.partes[0]);
    if (!cesion) {
        return respuestaDeError(404, "Esa cesión no existe.");
    }
    if (cesion->value("estado", "") != "pendiente") {
        return respuestaDeError(409, "Esa cesión ya no está esperando.");
    }
    if ((cesion->value("sentido", "") == "hecha") != deQuienDa) {
        return respuestaDeError(403, deQuienDa ? "Solo quien la cede puede retirarla."
                                               : "Solo quien la recibe puede responderla.");
    }
    c.recursos.cambiarElemento(kCesiones, p.partes[0],
                               [&](Json& cambiada) { cambiada["estado"] = estado; });
    if (std::string(estado) == "aceptada") {
        std::optional<Json> resumen = c.recursos.documento(kResumen);
        if (resumen && resumen->contains("data") && (*resumen)["data"].is_object()) {
            Json& empresas = (*resumen)["data"]["empresas"];
            if (!empresas.is_array()) {
                empresas = Json::array();
            }
            empresas.push_back({{"id", "cedida-" + p.partes[0]},
                                {"nombre", cesion->value("empresa", "")},
                                {"pagoEsteMesCents", nullptr},
                                {"activa", false}});
            c.recursos.guardar(kResumen, *resumen);
        }
    }
    return cesionDada(*c.recursos.elemento(kCesiones, p.partes[0]));
}

}  // namespace
}  // namespace acciones_red

std::vector<FilaDeAccion> accionesDeLaRed() {
    using namespace acciones_red;
    return {
        {"POST", "/api/supervisor/cesiones",
         "offers one of the own businesses to another supervisor, waiting for them", ceder},
        {"POST", "/api/supervisor/cesiones/{}/aceptar",
         "the receiver takes the business: it joins their month",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return resolver(p, c, false, "aceptada");
         }},
        {"POST", "/api/supervisor/cesiones/{}/rechazar", "the receiver refuses the business",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return resolver(p, c, false, "rechazada");
         }},
        {"POST", "/api/supervisor/cesiones/{}/retirar", "the giver takes the offer back",
         [](const PeticionDemo& p, ContextoDemo& c) {
             return resolver(p, c, true, "retirada");
         }},
    };
}
