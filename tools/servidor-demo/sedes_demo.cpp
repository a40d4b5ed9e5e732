/*
 * Answers writes to the venue list and pulls coordinates out of map links. Link requests are
 * settled first and touch no stored data. A venue write loads the stored answer, edits its list in
 * place, saves it whole and then rebuilds the agenda's shortened copy, all under one lock.
 * Requests that match neither kind get no answer, which leaves them to the caller.
 */
#include "sedes_demo.h"

#include "datos_demo.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSedesDemo = "/api/admin/sedes";
constexpr const char* kAgendaDemo = "/api/admin/agenda";
constexpr const char* kDesdeEnlaceDemo = "/api/admin/agenda/sede/desde-enlace";
// The shop's map point is read the same way.
constexpr const char* kPuntoDeLaTiendaDemo = "/api/admin/tienda/punto-desde-enlace";

// A path with no stored text and one whose text does not parse both give an empty object, so
// callers need no error handling.
Json leerJsonDemo(const DatosDemo& datos, const std::string& ruta) {
    const std::optional<std::string> texto = datos.leer(ruta);
    Json json = texto ? Json::parse(*texto, nullptr, false) : Json::object();
    return json.is_discarded() ? Json::object() : json;
}

// The list under `data` of a stored answer, made a list when it is not one.
Json& listaDemo(Json& respuesta) {
    if (!respuesta.is_object()) {
        respuesta = Json::object();
    }
    // Non-const indexing inserts a null "data" when the key is absent, so a missing list and one
    // of the wrong type are both replaced here.
    if (!respuesta["data"].is_array()) {
        respuesta["data"] = Json::array();
    }
    return respuesta["data"];
}

// The copy of the venue that the agenda's answer keeps.
Json enLaAgendaDemo(const Json& sede) {
    Json corta = Json::object();
    for (const char* clave : {"id", "nombre", "direccion", "zonaHoraria", "principal"}) {
        // Indexing a const object by an absent key is undefined, hence the check; a field the
        // venue lacks is left out rather than written as null.
        if (sede.contains(clave)) {
            corta[clave] = sede[clave];
        }
    }
    return corta;
}

// Rebuilds the agenda's whole venue list instead of patching it, so additions, edits and removals
// all come through the same way; the agenda's other fields stay.
void copiarALaAgendaDemo(DatosDemo& datos, const Json& sedes) {
    Json agenda = leerJsonDemo(datos, kAgendaDemo);
    if (!agenda.is_object() || !agenda["data"].is_object()) {
        return;
    }
    Json cortas = Json::array();
    for (const Json& sede : sedes) {
        cortas.push_back(enLaAgendaDemo(sede));
    }
    agenda["data"]["sedes"] = cortas;
    datos.guardar(kAgendaDemo, agenda.dump());
}

RespuestaDemo puntoDelEnlaceDemo(const Json& cuerpo) {
    const std::string enlace = cuerpo.is_object() && cuerpo.value("enlace", Json()).is_string()
                                   ? cuerpo["enlace"].get<std::string>()
                                   : std::string();
    // Compiled once. In "@-2.17,-79.92" the groups are "-2.17" and "-79.92"; the latitude takes up
    // to two whole digits and the longitude up to three.
    static const std::regex kPar(
        R"((?:@|[?&]q=|[?&]ll=)(-?\d{1,2}(?:\.\d+)?),(-?\d{1,3}(?:\.\d+)?))");
    std::smatch hallado;
    if (!std::regex_search(enlace, hallado, kPar)) {
        return respuestaJson(200, {{"data", Json::object()}});
    }
    const double latitud = std::stod(hallado[1].str());
    const double longitud = std::stod(hallado[2].str());
    // A point off the globe is no point.
    if (std::abs(latitud) > 90 || std::abs(longitud) > 180) {
        // The pattern alone would let "@95,10" through; its latitude is over 90, so it gets the
        // same empty answer as a link without a point.
        return respuestaJson(200, {{"data", Json::object()}});
    }
    return respuestaJson(200, {{"data", {{"latitud", latitud}, {"longitud", longitud}}}});
}

}  // namespace

std::optional<RespuestaDemo> SedesDemo::atender(const std::string& metodo, const std::string& ruta,
                                                const std::string& cuerpo) {
    // An empty body counts as {}, so a DELETE without one passes the object check below; malformed
    // JSON becomes a discarded value, which fails it.
    const Json dato = Json::parse(cuerpo.empty() ? std::string("{}") : cuerpo, nullptr, false);
    if (metodo == "POST" && (ruta == kDesdeEnlaceDemo || ruta == kPuntoDeLaTiendaDemo)) {
        return puntoDelEnlaceDemo(dato);
    }
    const std::string prefijo = std::string(kSedesDemo) + "/";
    const bool coleccion = metodo == "POST" && ruta == kSedesDemo;
    // Just one segment may follow the prefix: "/api/admin/sedes/a" matches, "/api/admin/sedes/a/b"
    // does not.
    const bool una = (metodo == "PUT" || metodo == "DELETE") && ruta.starts_with(prefijo) &&
                     ruta.find('/', prefijo.size()) == std::string::npos;
    if (!coleccion && !una) {
        return std::nullopt;
    }
    if (!dato.is_object()) {
        return respuestaDeError(400, "La petición contiene datos inválidos.");
    }
    // Held until the return, so two writes cannot load the same list and overwrite each other's
    // change.
    const std::lock_guard lock(mutex_);
    Json respuesta = leerJsonDemo(datos_, kSedesDemo);
    // A reference into the loaded answer: edits to the list are what gets saved at the end.
    Json& sedes = listaDemo(respuesta);
    Json resultado;
    if (coleccion) {
        Json nueva = dato;
        const Json idPropio = nueva.value("_id", Json());
        nueva.erase("_id");
        nueva["id"] = idPropio.is_string()
                          ? idPropio.get<std::string>()
                          : QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // The zone and the main flag depend on the list as it was before this venue, so both are
        // set ahead of the push. They replace whatever the body sent.
        nueva["zonaHoraria"] = sedes.empty()
                                   ? Json("America/Guayaquil")
                                   : sedes.front().value("zonaHoraria", Json("America/Guayaquil"));
        nueva["principal"] = sedes.empty();
        nueva["tramos"] = 0;
        nueva["citasProximas"] = 0;
        sedes.push_back(nueva);
        resultado = nueva;
    } else {
        const std::string id = ruta.substr(prefijo.size());
        auto sede = std::find_if(sedes.begin(), sedes.end(), [&](const Json& s) {
            // Compared as JSON strings: a stored numeric id 5 does not match "5".
            return s.is_object() && s.value("id", Json()) == Json(id);
        });
        if (sede == sedes.end()) {
            return respuestaDeError(404, "El recurso solicitado no existe.");
        }
        if (metodo == "DELETE") {
            resultado = {{"id", id}};
            sedes.erase(sede);
        } else {
            // A shallow merge: a nested object in the body replaces the stored one whole. The id
            // is set again afterwards so the body cannot change it.
            sede->update(dato);
            (*sede)["id"] = id;
            resultado = *sede;
        }
    }
    datos_.guardar(kSedesDemo, respuesta.dump());
    copiarALaAgendaDemo(datos_, sedes);
    return respuestaJson(200, {{"data", resultado}});
}
