/*
 * Keeps sample JSON documents as a small REST store, with filtered reads of lists and with adding,
 * editing, replacing and removing. A list is a bare array or an object whose "data" is an array,
 * and an item may also have a document of its own at "<list>/<id>"; editing or removing a single
 * item reaches both. The first read of a path merges its query variants into the list and records
 * which fields filter it, and leer() depends on that record. Helpers that take no lock expect
 * their caller to hold the mutex, which guards the stored data and both records.
 */
#include "recursos_demo.h"

#include "datos_demo.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace {

using Json = RecursosDemo::Json;

RespuestaDemo formaInvalida(const std::string& mensaje) {
    return respuestaDeError(400, mensaje);
}

std::string nuevoIdDemo() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// The items of a list document ({"data": [...]} or a bare array); null for anything else.
Json* itemsDe(Json& documento) {
    // The result points into `documento`, so callers edit the list in place; it must not be used
    // after that document is gone or moved.
    if (documento.is_array()) {
        return &documento;
    }
    if (documento.is_object()) {
        const auto data = documento.find("data");
        if (data != documento.end() && data->is_array()) {
            return &*data;
        }
    }
    return nullptr;
}

// The member that names an item: "id", or "_id" where the list's items carry that one.
std::string claveDeId(const Json& items) {
    // One such item settles the key for the whole list, and an empty list gives "id".
    const bool conGuion = std::any_of(items.begin(), items.end(), [](const Json& item) {
        return item.is_object() && item.contains("_id") && !item.contains("id");
    });
    return conGuion ? "_id" : "id";
}

// Ids are compared as text, so a numeric 7 in the data matches the "7" taken from a path. A
// missing or null id gives none.
std::optional<std::string> idDe(const Json& item, const std::string& clave) {
    if (!item.is_object()) {
        return std::nullopt;
    }
    const auto id = item.find(clave);
    if (id == item.end() || id->is_null()) {
        return std::nullopt;
    }
    return textoDeValor(*id);
}

// Gives the first match, or end() when there is none. Items without an id are passed over, since
// an empty optional equals no string.
Json::iterator buscar(Json& items, const std::string& id) {
    const std::string clave = claveDeId(items);
    return std::find_if(items.begin(), items.end(),
                        [&](const Json& item) { return idDe(item, clave) == id; });
}

// The parent list and the last segment: "/a/b/c" gives "/a/b" and "c".
std::optional<std::pair<std::string, std::string>> partir(const std::string& ruta) {
    const std::size_t barra = ruta.rfind('/');
    // "/c" has no parent list and "/a/b/" names no item, so both give none.
    if (barra == std::string::npos || barra == 0 || barra + 1 >= ruta.size()) {
        return std::nullopt;
    }
    return std::pair(ruta.substr(0, barra), ruta.substr(barra + 1));
}

// The fields of `cambios` replace the item's own; its name stays.
void mezclar(Json& item, const Json& cambios, const std::string& claveId) {
    // The merge is shallow: a nested object or array is replaced whole, and a null is stored as
    // null and does not remove the field.
    for (const auto& [clave, valor] : cambios.items()) {
        if (clave != claveId) {
            item[clave] = valor;
        }
    }
}

// The object a single file's document holds: its "data" object, else the document itself.
Json* objetoDe(Json& documento) {
    if (!documento.is_object()) {
        return nullptr;
    }
    const auto data = documento.find("data");
    // Once "data" exists it decides: if it is a list or null the result is null, with no return to
    // the outer object.
    if (data != documento.end()) {
        return data->is_object() ? &*data : nullptr;
    }
    return &documento;
}

bool esTodas(const std::string& valor) {
    return valor == "todas" || valor == "todos";
}

}  // namespace

// Strings come out without quotes and other values as their JSON text: 7 gives "7", true gives
// "true". Ids and query values can so be compared with fields of any JSON type.
std::string textoDeValor(const nlohmann::ordered_json& valor) {
    if (valor.is_string()) {
        return valor.get<std::string>();
    }
    return valor.dump();
}

// An empty `reloj` is replaced by the system clock, so ahora() can call it without a check.
RecursosDemo::RecursosDemo(DatosDemo& datos, Reloj reloj)
    : datos_(datos),
      reloj_(reloj ? std::move(reloj) : Reloj([] { return std::chrono::system_clock::now(); })) {}

// Writes the time in UTC with milliseconds, as "2026-01-05T09:30:00.000Z". Dates in this form sort
// as text in the order of time, which is how alta() compares them.
std::string RecursosDemo::ahora() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        reloj_().time_since_epoch())
                        .count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

std::optional<Json> RecursosDemo::documento(const std::string& ruta) {
    const std::lock_guard lock(mutex_);
    return documentoSinCerrojo(ruta);
}

// The caller must hold the mutex. A path without text starts as null, so that unirVariantes() can
// still build the list from variants alone; if it is null after that, the path has no document.
// Text that is not valid JSON also reads as none, and its variants are left unmerged.
std::optional<Json> RecursosDemo::documentoSinCerrojo(const std::string& ruta) {
    const std::optional<std::string> texto = datos_.leer(ruta);
    Json documento = texto ? Json::parse(*texto, nullptr, false) : Json();
    if (documento.is_discarded()) {
        return std::nullopt;
    }
    // Each path is merged once. Merging again on a later read would bring back items that had been
    // removed from the list since.
    if (!unidas_.contains(ruta)) {
        unidas_.insert(ruta);
        unirVariantes(ruta, documento);
    }
    if (documento.is_null()) {
        return std::nullopt;
    }
    return documento;
}

void RecursosDemo::guardar(const std::string& ruta, const Json& documento) {
    const std::lock_guard lock(mutex_);
    // Marking the path keeps a later read from merging variants into a document that was stored
    // whole.
    unidas_.insert(ruta);
    datos_.guardar(ruta, documento.dump());
}

// A variant "<key>=<value>" is a filter when every item of it holds that value in that field
// ("todas" holds all): its items join the list's own, once each, and the list is stored whole.
void RecursosDemo::unirVariantes(const std::string& ruta, Json& documento) {
    Json* propios = itemsDe(documento);
    // A missing document goes on, since variants may supply the list, but an existing one that is
    // not a list is left as it is.
    if (!documento.is_null() && !propios) {
        return;
    }
    Json unidos = propios ? *propios : Json::array();
    Filtros filtros;
    for (const DatosDemo::Variante& variante : datos_.variantes(ruta)) {
        Json otra = Json::parse(variante.texto, nullptr, false);
        Json* suyos = otra.is_discarded() ? nullptr : itemsDe(otra);
        if (!suyos) {
            continue;
        }
        const bool filtra =
            esTodas(variante.valor) ||
            std::all_of(suyos->begin(), suyos->end(), [&](const Json& item) {
                return item.is_object() && item.contains(variante.clave) &&
                       textoDeValor(item.at(variante.clave)) == variante.valor;
            });
        // An empty variant passes the test above without proving anything, so its field must
        // appear in some item gathered so far. Otherwise any query with an empty result would be
        // taken for a filter.
        const bool campoConocido = !suyos->empty() || std::any_of(
            unidos.begin(), unidos.end(),
            [&](const Json& item) { return item.is_object() && item.contains(variante.clave); });
        if (!filtra || !campoConocido) {
            continue;
        }
        filtros.emplace(variante.clave, std::nullopt);
        // The key comes from the list once it has items, and from the variant while it is still
        // empty.
        const std::string clave = claveDeId(unidos.empty() ? *suyos : unidos);
        for (const Json& item : *suyos) {
            const auto id = idDe(item, clave);
            // The copy met first wins, so the list's own item prevails over a variant's. Items
            // without an id cannot be compared and are all added.
            if (!id || buscar(unidos, *id) == unidos.end()) {
                unidos.push_back(item);
            }
        }
        if (documento.is_null()) {
            // With no file of its own, the list takes the wrapper of the first variant accepted,
            // emptied of items. This waits until the loop above has copied them, because `suyos`
            // points into `otra`.
            documento = std::move(otra);
            propios = itemsDe(documento);
            propios->clear();
        }
    }
    if (filtros.empty()) {
        return;
    }
    // The list's own file answers the query without that field: its items' common value.
    const Json base = propios ? *propios : Json::array();
    // If the list's own items all had "estado" as "activo", that becomes the default, and a
    // request without the field still answers only those although others have joined. Two
    // different values, or an empty list, leave no default, and the field then filters only when
    // asked for.
    for (auto& [campo, porOmision] : filtros) {
        std::set<std::string> valores;
        for (const Json& item : base) {
            if (item.is_object() && item.contains(campo)) {
                valores.insert(textoDeValor(item.at(campo)));
            }
        }
        if (valores.size() == 1 && !base.empty()) {
            porOmision = *valores.begin();
        }
    }
    *propios = std::move(unidos);
    filtros_[ruta] = std::move(filtros);
    datos_.guardar(ruta, documento.dump());
}

std::optional<RespuestaDemo> RecursosDemo::leer(const std::string& ruta,
                                                const Parametros& parametros) {
    const std::lock_guard lock(mutex_);
    std::optional<Json> documento = documentoSinCerrojo(ruta);
    // Looked up after the document is read, because that first read is what fills `filtros_`.
    const auto filtros = filtros_.find(ruta);
    if (!documento || filtros == filtros_.end()) {
        return std::nullopt;
    }
    Json* items = itemsDe(*documento);
    Json filtrados = Json::array();
    for (const Json& item : *items) {
        bool queda = true;
        for (const auto& [campo, porOmision] : filtros->second) {
            const auto dado = parametros.find(campo);
            const std::optional<std::string> valor =
                dado != parametros.end() ? std::optional(dado->second) : porOmision;
            if (valor && !esTodas(*valor)) {
                queda = queda && item.is_object() && item.contains(campo) &&
                        textoDeValor(item.at(campo)) == *valor;
            }
        }
        if (queda) {
            filtrados.push_back(item);
        }
    }
    // Only this reply's copy is changed: "total" counts the filtered items, while the stored list
    // keeps its own.
    if (documento->is_object()) {
        if (auto meta = documento->find("meta"); meta != documento->end() && meta->is_object() &&
                                                 meta->contains("total")) {
            (*meta)["total"] = filtrados.size();
        }
    }
    *items = std::move(filtrados);
    return respuestaJson(200, *documento);
}

// Cases run from the narrowest to the widest: removing, adding to a list, replacing a list,
// editing an item inside its parent list, merging into a single document, and at last storing the
// body as a new document. An empty body is read as null, while a malformed one is refused before
// the mutex is taken.
RespuestaDemo RecursosDemo::escribir(const std::string& metodo, const std::string& ruta,
                                     const std::string& cuerpo) {
    Json dato = cuerpo.empty() ? Json() : Json::parse(cuerpo, nullptr, false);
    if (dato.is_discarded()) {
        return formaInvalida("El cuerpo de la petición no es JSON válido.");
    }
    const std::lock_guard lock(mutex_);
    if (metodo == "DELETE") {
        // baja() also answers when the parent list exists but lacks the item, with a 404. Only a
        // path without a parent list goes on to the plain deletion below.
        if (auto hecha = baja(ruta)) {
            return *hecha;
        }
        datos_.borrar(ruta);
        return respuestaJson(200, {{"message", "Eliminado."}});
    }
    std::optional<Json> documento = documentoSinCerrojo(ruta);
    if (metodo == "POST" && documento && itemsDe(*documento)) {
        if (!dato.is_object()) {
            return formaInvalida("Esta lista solo acepta un objeto por elemento.");
        }
        return alta(ruta, *documento, std::move(dato));
    }
    if (metodo == "PUT" || metodo == "PATCH") {
        if (documento && itemsDe(*documento)) {
            // A whole list sent again (a new order, say) replaces the one stored.
            const Json* nuevos = dato.is_array() ? &dato : nullptr;
            // The new items may come bare or under "data". Only the items are replaced, so the
            // stored wrapper, if there is one, stays.
            if (dato.is_object() && dato.contains("data") && dato.at("data").is_array()) {
                nuevos = &dato.at("data");
            }
            if (!nuevos) {
                return formaInvalida("Esta lista solo se reemplaza con otra lista.");
            }
            *itemsDe(*documento) = *nuevos;
            datos_.guardar(ruta, documento->dump());
            return respuestaJson(200, {{"data", *nuevos}});
        }
        if (!dato.is_null() && !dato.is_object()) {
            return formaInvalida("El cuerpo de la petición debe ser un objeto.");
        }
        // An empty body becomes an empty object: no field changes, but an item that has
        // "updatedAt" still gets a new time.
        if (auto cambiado = cambio(ruta, dato.is_null() ? Json::object() : dato)) {
            return *cambiado;
        }
    }
    // A POST to a single document lands here too, and merges its fields without replacing the
    // rest. A document whose "data" is neither a list nor an object gives no target and is
    // overwritten below.
    if (documento && documento->is_object() && dato.is_object()) {
        if (Json* objeto = objetoDe(*documento)) {
            mezclar(*objeto, dato, std::string());
            datos_.guardar(ruta, documento->dump());
            return respuestaJson(200, {{"data", *objeto}});
        }
    }
    // Anything else stands at its path as written, with a name of its own.
    if (dato.is_null()) {
        dato = Json::object();
    }
    // Only an object can carry an id, and a null one is replaced like a missing one. Other JSON
    // values are stored without it.
    if (dato.is_object() && (!dato.contains("id") || dato["id"].is_null())) {
        dato["id"] = nuevoIdDemo();
    }
    const Json respondido = {{"data", dato}};
    datos_.guardar(ruta, respondido.dump());
    return respuestaJson(200, respondido);
}

// Expects the mutex held and a document that itemsDe() accepts, which escribir() has checked. The
// item gets an id and its dates where they are missing, and the answer returns it with them.
RespuestaDemo RecursosDemo::alta(const std::string& ruta, Json& documento, Json item) {
    Json& items = *itemsDe(documento);
    const std::string clave = claveDeId(items);
    if (!idDe(item, clave)) {
        item[clave] = nuevoIdDemo();
    }
    // Checked before anything is stored: buscar() stops at the first match, so a second item with
    // the same id could not be reached by its path.
    if (buscar(items, *idDe(item, clave)) != items.end()) {
        return respuestaDeError(409, "Ya existe un elemento con ese identificador.");
    }
    const std::string cuando = ahora();
    if (!item.contains("createdAt")) {
        item["createdAt"] = cuando;
    }
    // "updatedAt" is added only if some item of the list already carries it.
    const bool conCambio = std::any_of(items.begin(), items.end(), [](const Json& otro) {
        return otro.is_object() && otro.contains("updatedAt");
    });
    if (conCambio && !item.contains("updatedAt")) {
        item["updatedAt"] = cuando;
    }
    // A list kept newest first takes the new item first.
    const auto fecha = [](const Json& otro) {
        return otro.is_object() && otro.contains("createdAt") && otro["createdAt"].is_string()
                   ? otro["createdAt"].get<std::string>()
                   : std::string();
    };
    // The first two items decide. With fewer than two, with equal dates or with no date on the
    // first, the new item goes at the end.
    const bool recientesPrimero =
        items.size() >= 2 && !fecha(items[0]).empty() && fecha(items[0]) > fecha(items[1]);
    if (recientesPrimero) {
        items.insert(items.begin(), item);
    } else {
        items.push_back(item);
    }
    if (auto meta = documento.find("meta"); documento.is_object() && meta != documento.end() &&
                                            meta->is_object() && meta->contains("total")) {
        (*meta)["total"] = items.size();
    }
    datos_.guardar(ruta, documento.dump());
    return respuestaJson(200, {{"data", item}});
}

bool RecursosDemo::cambiarElemento(const std::string& lista, const std::string& id,
                                   const std::function<void(Json&)>& cambio) {
    const std::lock_guard lock(mutex_);
    // `cambio` runs while the mutex is held.
    return cambiarSinCerrojo(lista, id, cambio, nullptr);
}

std::optional<Json> RecursosDemo::elemento(const std::string& lista, const std::string& id) {
    const std::lock_guard lock(mutex_);
    std::optional<Json> documento = documentoSinCerrojo(lista);
    Json* items = documento ? itemsDe(*documento) : nullptr;
    if (!items) {
        return std::nullopt;
    }
    const auto item = buscar(*items, id);
    // The item is copied out, so the caller can go on using it once the lock is released.
    return item == items->end() ? std::nullopt : std::optional(*item);
}

// elemento() takes the lock itself; splitting the path touches no shared state.
std::optional<Json> RecursosDemo::elementoEnSuRuta(const std::string& ruta) {
    const auto partes = partir(ruta);
    return partes ? elemento(partes->first, partes->second) : std::nullopt;
}

bool RecursosDemo::cambiarSinCerrojo(const std::string& lista, const std::string& id,
                                     const std::function<void(Json&)>& cambio, Json* resultado) {
    std::optional<Json> documento = documentoSinCerrojo(lista);
    Json* items = documento ? itemsDe(*documento) : nullptr;
    if (!items) {
        return false;
    }
    const auto item = buscar(*items, id);
    if (item == items->end()) {
        return false;
    }
    // `cambio` runs on the list's item and, if the item has a document of its own, a second time
    // on that object. It must therefore suit both and not count on being called once.
    cambio(*item);
    if (resultado) {
        *resultado = *item;
    }
    datos_.guardar(lista, documento->dump());
    const std::string suyo = lista + '/' + id;
    if (std::optional<Json> propio = documentoSinCerrojo(suyo)) {
        if (Json* objeto = objetoDe(*propio)) {
            cambio(*objeto);
            datos_.guardar(suyo, propio->dump());
        }
    }
    return true;
}

std::optional<RespuestaDemo> RecursosDemo::cambio(const std::string& ruta, const Json& cuerpo) {
    const auto partes = partir(ruta);
    if (!partes) {
        return std::nullopt;
    }
    const auto& [lista, id] = *partes;
    Json cambiado;
    // The naming key is chosen for each object, as the list's item and its own document may differ
    // in it. That member is never overwritten by the body.
    const auto aplicar = [&](Json& item) {
        const std::string clave = item.contains("_id") && !item.contains("id") ? "_id" : "id";
        mezclar(item, cuerpo, clave);
        // Set after the merge, so the clock's time prevails over an "updatedAt" sent in the body.
        if (item.contains("updatedAt")) {
            item["updatedAt"] = ahora();
        }
    };
    if (cambiarSinCerrojo(lista, id, aplicar, &cambiado)) {
        return respuestaJson(200, {{"data", cambiado}});
    }
    return std::nullopt;
}

std::optional<RespuestaDemo> RecursosDemo::baja(const std::string& ruta) {
    const auto partes = partir(ruta);
    if (!partes) {
        return std::nullopt;
    }
    const auto& [lista, id] = *partes;
    std::optional<Json> documento = documentoSinCerrojo(lista);
    Json* items = documento ? itemsDe(*documento) : nullptr;
    if (!items) {
        return std::nullopt;
    }
    const auto item = buscar(*items, id);
    if (item == items->end()) {
        return respuestaDeError(404, "El recurso solicitado no existe.");
    }
    // Copied first, because erase() invalidates the iterator and the answer still needs the item.
    Json quitado = *item;
    items->erase(item);
    if (auto meta = documento->find("meta"); documento->is_object() &&
                                              meta != documento->end() && meta->is_object() &&
                                              meta->contains("total")) {
        (*meta)["total"] = items->size();
    }
    datos_.guardar(lista, documento->dump());
    // The item's own document goes as well; otherwise its path would still be readable after it
    // left the list.
    if (datos_.leer(ruta)) {
        datos_.borrar(ruta);
    }
    return respuestaJson(200, {{"data", quitado}});
}
