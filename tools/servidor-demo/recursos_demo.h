#pragma once

#include "respuesta_demo.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class DatosDemo;

// The data folder's resources kept as the service keeps them: a list file at path P
// ({"data": [...]}) takes new items by POST P, changes to one item by PUT or PATCH P/{id}, and
// loses only that item by DELETE P/{id}; an object file ({"data": {...}}) takes the fields a
// write sends. Query variants of a list in the folder ("citas@estado=atendida.json") are read
// as items of the one list, and the query is answered by filtering it on that field, so a
// change shows under every filter. Safe to use from several threads.
class RecursosDemo {
public:
    using Json = nlohmann::ordered_json;
    using Reloj = std::function<std::chrono::system_clock::time_point()>;
    using Parametros = std::multimap<std::string, std::string>;

    explicit RecursosDemo(DatosDemo& datos, Reloj reloj = {});

    // A GET of a list whose folder has filter variants: the one list filtered by the query's
    // values of those fields (or by the value the list's own file holds); none for any other.
    std::optional<RespuestaDemo> leer(const std::string& ruta, const Parametros& parametros);

    // A write to `ruta`; a body that is not JSON, or not of the shape the resource takes,
    // answers 400 and changes nothing.
    RespuestaDemo escribir(const std::string& metodo, const std::string& ruta,
                           const std::string& cuerpo);

    // The stored JSON of a path, its variants joined first when it is a list; none when there
    // is none or it is not JSON.
    std::optional<Json> documento(const std::string& ruta);
    void guardar(const std::string& ruta, const Json& documento);

    // The item `id` of the list at `lista`, changed by `cambio` and stored; false when the list
    // has no such item. Also changes the item's own file ("<lista>/<id>") when there is one.
    bool cambiarElemento(const std::string& lista, const std::string& id,
                         const std::function<void(Json&)>& cambio);
    // The item `id` of the list at `lista`.
    std::optional<Json> elemento(const std::string& lista, const std::string& id);
    // For "<list>/<id>": that item of the list, read at its own path.
    std::optional<Json> elementoEnSuRuta(const std::string& ruta);

    // Now as the service writes times: ISO 8601 in UTC with milliseconds.
    std::string ahora() const;

private:
    // What a list's variants filter by: the field and the value its own file holds (none when
    // its items differ).
    using Filtros = std::map<std::string, std::optional<std::string>>;

    std::optional<Json> documentoSinCerrojo(const std::string& ruta);
    void unirVariantes(const std::string& ruta, Json& documento);
    RespuestaDemo alta(const std::string& ruta, Json& documento, Json item);
    std::optional<RespuestaDemo> cambio(const std::string& ruta, const Json& cuerpo);
    std::optional<RespuestaDemo> baja(const std::string& ruta);
    bool cambiarSinCerrojo(const std::string& lista, const std::string& id,
                           const std::function<void(Json&)>& cambio, Json* resultado);

    DatosDemo& datos_;
    Reloj reloj_;
    std::recursive_mutex mutex_;
    std::set<std::string> unidas_;
    std::map<std::string, Filtros> filtros_;
};

// The text form of a JSON value as a query compares it: a text as it is, true and false, a
// number as written.
std::string textoDeValor(const nlohmann::ordered_json& valor);
